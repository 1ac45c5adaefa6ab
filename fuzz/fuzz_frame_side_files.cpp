// Feeds side files of the frame transformers to their readers. The input is read
// - as a blinker table (through the device form of the table reader) that is then applied
//   to a frame whose width and height (1 to 256 each) come from the first two bytes;
// - as the offset and the binning side file and as a transformer chain configuration,
//   each written to a file and read by its loader; whatever is read is applied to a frame.
// Each reader must give a result or an RTE exception; any other exception, a crash, a
// sanitizer report or an allocation beyond libFuzzer's limit is a finding.

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/Binner.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/ScmosBlinkerCorrection.h"
#include "Core/DataObjects/TransformerConfiguration.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <utility>

using namespace DataObjects;

namespace
{
//! A frame of the size with pixels that differ from their neighbours.
FrameData patternFrame(const QSize& size)
{
    FrameData frame(size);
    std::uint16_t value = 1;
    for (std::uint16_t& pixel : frame)
        pixel = value = static_cast<std::uint16_t>(value * 31 + 7);
    return frame;
}

void blinkerTable(const QSize& size, const QByteArray& bytes)
{
    QByteArray content = bytes;
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    ScmosBlinkerCorrection correction;
    if (!correction.loadCorrectionOffsets(device))
        return;
    try
    {
        const FrameData out = correction.transformed(patternFrame(size));
        if (out.frameSize() != size)
            __builtin_trap();
    }
    catch (const RTE::Exception&)
    {
        if (correction.imageSizeConsistent(size))
            __builtin_trap(); // refused a frame it reports as fitting
    }
}

//! The prefix of the side files in a folder that lives as long as the process.
const QString& prefix()
{
    static const QTemporaryDir folder;
    static const QString path = folder.path() + QStringLiteral("/side");
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

//! A step loaded from the input as its side file, then applied to a frame.
template <typename Step>
void sideFile(const QString& suffix, const QSize& size, const QByteArray& bytes)
{
    if (!writeFile(prefix() + suffix, bytes))
        return;
    Step step;
    try
    {
        step.load(prefix());
    }
    catch (const RTE::Exception&)
    {
        return;
    }
    try
    {
        const QSize predicted = step.transformed(size);
        const FrameData out = step.transformed(patternFrame(size));
        if (!out.empty() && out.frameSize() != predicted)
            __builtin_trap();
    }
    catch (const RTE::Exception&)
    {
    }
}

//! The configuration read from the input; the registered steps it names make a chain.
void chainConfiguration(const QSize& size, const QByteArray& bytes)
{
    QByteArray content = bytes;
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    try
    {
        const TransformerConfiguration configuration = TransformerConfiguration::load(device);
        FrameTransformerChain chain;
        for (const TransformerConfiguration::Entry& entry : configuration)
            if (auto step = frameTransformers().create(entry.id))
                chain = chain.with(std::move(*step));
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        configuration.store(written);
        (void)chain.transformed(patternFrame(size));
    }
    catch (const RTE::Exception&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QSize frameSize(1 + data[0], 1 + data[1]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    blinkerTable(frameSize, bytes);
    sideFile<AddOffset>(QStringLiteral("-offset.xml"), frameSize, bytes);
    sideFile<Binner>(QStringLiteral("-binning.xml"), frameSize, bytes);
    chainConfiguration(frameSize, bytes);
    return 0;
}
