/*
 * Sums blocks of neighbouring frame pixels into single output pixels and keeps the frame's
 * attributes in step with the two factors. For pixel data, passOf turns each factor into a block
 * size and an output length, addRow adds one input row to a row of accumulators, and the finished
 * accumulators become one output row. With both factors at 1 the frame and its attributes pass
 * through untouched. store and load exchange the factors with an XML document whose class name is
 * checked before they are read.
 */
#include "Core/DataObjects/Binner.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/AoiAttributes.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace DataObjects
{
namespace
{
const QString className = QStringLiteral("Binner");
const QString xKey = QStringLiteral("xBinning");
const QString yKey = QStringLiteral("yBinning");
const unsigned int fileVersion = 1;
constexpr std::uint32_t pixelLimit = 65535;

QString sideFilePath(const QString& prefix)
{
    return prefix + QStringLiteral("-binning.xml");
}

// Adds to acc[j] the sum of the n pixels row[j * n] ... row[j * n + n - 1]. Every
// partial sum is limited to 65535 as it is formed, so no factor makes it wrap, and the
// result equals the limited exact sum. N is n when known while compiling, else 0.
template <int N>
void addBlockSums(const std::uint16_t* row, std::uint32_t* acc, long long count, int n)
{
    // A positive N makes the block width a compile-time constant, so the compiler can unroll the
    // inner loop.
    const int width = N > 0 ? N : n;
    for (long long j = 0; j < count; ++j)
    {
        const std::uint16_t* block = row + j * width;
        std::uint32_t sum = 0;
        // Both operands are at most 65535 here, so an addition reaches at most 131070 and fits 32
        // bits. Pixels 40000 and 30000 add to 70000 and are held at 65535.
        for (int k = 0; k < width; ++k)
            sum = std::min(sum + block[k], pixelLimit);
        acc[j] = std::min(acc[j] + sum, pixelLimit);
    }
}

void addRow(const std::uint16_t* row, std::uint32_t* acc, long long count, int n)
{
    switch (n)
    {
    case 1:
        addBlockSums<1>(row, acc, count, n);
        break;
    case 2:
        addBlockSums<2>(row, acc, count, n);
        break;
    case 3:
        addBlockSums<3>(row, acc, count, n);
        break;
    case 4:
        addBlockSums<4>(row, acc, count, n);
        break;
    default:
        addBlockSums<0>(row, acc, count, n);
        break;
    }
}

// The factor a side of `length` pixels is binned by, and the number of output pixels.
struct Pass
{
    int groupSize;
    long long outputLength;
};

Pass passOf(int factor, long long length)
{
    if (factor <= 1)
        return {1, length};
    // The block is never longer than the side, so block size times output length stays within the
    // pixels that exist. Length 10 and factor 4 give blocks of 4 and 2 outputs, leaving pixels 8
    // and 9 unused; length 3 and factor 4 give one block of 3.
    return {int(std::max<long long>(1, std::min<long long>(factor, length))), std::max<long long>(1, length / factor)};
}

int readFactor(const Storage::SettingsDocument& document, const QString& key, const QString& invalid,
               const QString& outOfRange)
{
    const int value = document.Get<int>(key, 0);
    if (value == -1)
        RTE_THROW(RTE::LogicError, invalid);
    if (value < 1)
        RTE_THROW(RTE::LogicError, outOfRange.arg(value));
    return value;
}

// The initialiser runs for its side effect: it registers Binner with the frame transformers when
// the statics here are set up.
const int registered = frameTransformers().registerTransformer<Binner>();
} // namespace

Binner::Binner(Factor xBinning, Factor yBinning) : m_xBinning(xBinning), m_yBinning(yBinning) {}

QSize Binner::transformed(const QSize& size) const
{
    // These lengths must agree with those of passOf, which size the frame built by the other
    // overload.
    return QSize(std::max(1, size.width() / m_xBinning.get()), std::max(1, size.height() / m_yBinning.get()));
}

FrameData Binner::transformed(FrameData&& frame) const
{
    if (frame.empty() || !isActive())
        return std::move(frame);
    const long long width = frame.width();
    const Pass columns = passOf(m_xBinning, width);
    const Pass rows = passOf(m_yBinning, frame.height());
    FrameData result(QSize(int(columns.outputLength), int(rows.outputLength)));
    // One row of 32-bit accumulators serves all output rows, which is why it is cleared at the
    // start of each.
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(columns.outputLength));
    for (long long i = 0; i < rows.outputLength; ++i)
    {
        std::fill(acc.begin(), acc.end(), 0u);
        // Output row i gathers the input rows from i * groupSize on: with blocks of 2 rows, output
        // row 1 reads input rows 2 and 3. The indices are long long, so the pixel offset is not
        // formed in int.
        for (long long r = 0; r < rows.groupSize; ++r)
            addRow(frame.data() + (i * rows.groupSize + r) * width, acc.data(), columns.outputLength,
                   columns.groupSize);
        // addBlockSums has limited each sum to 65535, so narrowing to 16-bit pixels loses nothing.
        std::copy(acc.begin(), acc.end(), result.data() + i * columns.outputLength);
    }
    return result;
}

void Binner::update(Attributes& attributes) const
{
    if (!isActive())
        return;
    patchRealFrameSize(attributes);
    patchAoiUsed(attributes);
}

bool Binner::isActive() const
{
    return m_xBinning > 1 || m_yBinning > 1;
}

void Binner::patchRealFrameSize(Attributes& attributes) const
{
    if (const std::optional<QSize> size = getRealFrameSize(attributes))
        setRealFrameSize(attributes, QSize(size->width() / m_xBinning, size->height() / m_yBinning));
}

void Binner::patchAoiUsed(Attributes& attributes) const
{
    ScaleAOIusedByFactor(attributes, double(m_xBinning), double(m_yBinning));
}

QString Binner::id() const
{
    return QStringLiteral("binning");
}

QVersionNumber Binner::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

QString Binner::label() const
{
    return QStringLiteral("Bin image");
}

void Binner::store(const QString& prefix) const
{
    const QString path = sideFilePath(prefix);
    if (QFileInfo::exists(path))
        RTE_THROW(RTE::LogicError, QStringLiteral("File for binning already exists: %1").arg(path));
    Storage::SettingsDocument document(path, Storage::NoSync);
    document.SetClass(className);
    document.SetVersion(fileVersion);
    document.Set(xKey, m_xBinning.get());
    document.Set(yKey, m_yBinning.get());
    if (!document.Save())
        RTE_THROW(RTE::FileWriteError, path);
}

void Binner::load(const QString& prefix)
{
    const QString path = sideFilePath(prefix);
    if (!QFileInfo::exists(path))
        RTE_THROW(RTE::LogicError, QStringLiteral("No configuration file for binning found: %1").arg(path));
    const Storage::SettingsDocument document(path, Storage::LoadOnly);
    if (document.GetClass() != className)
        RTE_THROW(RTE::LogicError, QStringLiteral("Binning configuration file has wrong class name."));
    if (!document.Contains(xKey))
        RTE_THROW(RTE::LogicError, QStringLiteral("No binning factor for X direction found in configuration file."));
    if (!document.Contains(yKey))
        RTE_THROW(RTE::LogicError, QStringLiteral("No binning factor for Y direction found in configuration file."));
    const int x = readFactor(document, xKey, QStringLiteral("Found invalid factor for binning in X direction"),
                             QStringLiteral("Invalid binning factor for X direction: %1"));
    const int y = readFactor(document, yKey, QStringLiteral("Found invalid factor for binning in Y direction"),
                             QStringLiteral("Invalid binning factor for Y direction: %1"));
    // Both factors have been read and checked by now, so an exception for either one leaves the
    // old pair in place; assigning x before y is read could leave a mixed pair.
    m_xBinning = x;
    m_yBinning = y;
}

std::unique_ptr<FrameTransformer> Binner::clone() const
{
    return std::make_unique<Binner>(*this);
}
} // namespace DataObjects
