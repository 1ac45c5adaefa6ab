// Feeds damaged stream sets to the stream set type. One small recording is written once per
// process through the stream writers: two cameras of two images (the first with a mask and
// a zlib-compressed scalar field), frame scales, attribute streams of every frame and of
// the whole image. The input is cut into up to four slices, each preceded by its length
// (two bytes, little-endian, taken modulo the bytes left), which change the index, the
// whole-image attribute stream, the first camera's table of contents and its first frame
// scale file, in that order. A missing or empty slice keeps the file; otherwise its first
// byte says what to do: 0 puts the rest of the slice in place of the file, 1 overwrites
// the file at the offset given by the next two bytes (little-endian) with what follows, 2
// cuts the file to the length given by the next two bytes.
//
// The set is then opened, every image read as a buffer, as a data object, plane by plane
// and as attributes, and the set repaired and read again. An RTE exception is an accepted
// answer; a crash, a sanitizer report, a hang or an oversized allocation is a finding.

#include "FileSlices.h"
#include "Core/Sets/StreamSetFixture.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/StreamSet.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace
{
//! A private folder of this process.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_stream_set_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

using Files = std::map<QString, QByteArray>;

struct Base
{
    Files files;
    QByteArray setFile;
    //! The file names the slices change, in order.
    std::vector<QString> replaced;
};

Files readFolder(const QString& path)
{
    Files files;
    for (const QString& name : QDir(path).entryList(QDir::Files))
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        files[name] = file.readAll();
    }
    return files;
}

const Base& base()
{
    static const Base stored = [] {
        using namespace StreamSetFixture;
        Spec spec;
        spec.imageCount = 2;
        Camera first;
        first.mask = true;
        first.scalarFields = {ScalarField{}};
        first.compressor = QStringLiteral("Zlib");
        Camera second;
        second.width = 3;
        second.height = 4;
        spec.cameras = {first, second};
        const Written written = write(spec, folder() + "/base");
        Base result;
        result.files = readFolder(written.folder);
        QFile set(written.setFile);
        if (!set.open(QIODevice::ReadOnly))
            std::abort();
        result.setFile = set.readAll();
        result.replaced = {QFileInfo(written.indexFile).fileName(), written.globalAttributes + ".attr",
                           written.cameras[0].frames + "-0.ims", written.cameras[0].scales[0] + ".scales"};
        for (const QString& name : result.replaced)
            if (result.files.count(name) == 0)
                std::abort();
        return result;
    }();
    return stored;
}

using FuzzSlices::apply;
using FuzzSlices::u16;

void writeSet(const QString& path, const Files& files)
{
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path))
        std::abort();
    for (const auto& [name, bytes] : files)
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    QFile set(path + ".set");
    if (!set.open(QIODevice::WriteOnly) || set.write(base().setFile) != base().setFile.size())
        std::abort();
}

template <typename Call>
void tolerate(Call&& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception&)
    {
    }
}

void readAll(SetApi::Private::StreamSet& set)
{
    unsigned int count = 0;
    tolerate([&] { count = set.getSize(); });
    for (unsigned int image = 0; image < count && image < 4; ++image)
    {
        tolerate([&] { (void)set.LoadBuffer(image); });
        tolerate([&] { (void)set.load(image); });
        tolerate([&] { (void)set.GetAttributes(image); });
        tolerate([&] {
            const DataObjects::BufferStructureInformation structure = set.GetBufferStructureInformation(image);
            for (unsigned int frame = 0; frame < structure.frameCount && frame < 8; ++frame)
                for (unsigned int plane = 0; plane < structure.depth && plane < 4; ++plane)
                    tolerate([&] { (void)set.loadPlane(image, frame, plane); });
        });
    }
    tolerate([&] { (void)set.loadTraces(); });
    tolerate([&] { (void)set.GetExternalDataFiles(); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The feature flags the reader asks on every opening are read through the application.
    static int argc = 1;
    static char name[] = "fuzz_stream_set";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    Files files = base().files;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype from = 0;
    for (const QString& name : base().replaced)
    {
        if (input.size() - from < 2)
            break;
        const qsizetype left = input.size() - from - 2;
        const qsizetype length = qsizetype(u16(input, from)) % (left + 1);
        const QByteArray slice = input.mid(from + 2, length);
        from += 2 + length;
        if (!slice.isEmpty())
            files[name] = apply(files[name], slice);
    }
    const QString path = folder() + "/case";
    writeSet(path, files);
    {
        SetApi::Private::StreamSet set(path);
        readAll(set);
    }
    {
        SetApi::Private::StreamSet set(path);
        tolerate([&] {
            if (set.IsCorrupt())
                set.Repair();
        });
        readAll(set);
    }
    return 0;
}
