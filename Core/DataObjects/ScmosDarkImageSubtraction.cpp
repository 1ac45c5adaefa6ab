/*
 * Corrects 16-bit frames pixel by pixel against a reference image held through a shared pointer to
 * const data. A reference handed to the constructor or read by load passes checkedDark before it
 * is installed, so transformed only has to compare the frame's size with it. The reference is
 * replaced as a whole and its pixels are not written here, so clones can share one image, and
 * loading into one clone leaves the others with theirs.
 */
#include "Core/DataObjects/ScmosDarkImageSubtraction.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameDataIo.h"
#include "Core/DataObjects/ReferenceSideFile.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace DataObjects
{
namespace
{
// The variable exists for its initializer, which enters the class in the registry during static
// initialization.
[[maybe_unused]] const int registered = frameTransformers().registerTransformer<ScmosDarkImageSubtraction>();

QString darkImageFileName(const QString& prefix)
{
    return QStringLiteral("%1-scmos-1.im7").arg(prefix);
}

QString asString(const QSize& size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

//! The dark image, checked: not null, a pixel count that is a multiple of 4.
std::shared_ptr<const FrameData> checkedDark(std::shared_ptr<FrameData> dark)
{
    dark = RTE_NOT_NULL(std::move(dark));
    // Only the product counts: 6 x 2 = 12 pixels pass although the width is no multiple of 4,
    // while 6 x 3 = 18 are refused.
    if (dark->size() % 4 != 0)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Lumetra sCMOS correction 1: Image size must be multiple of %1, but is %2")
                      .arg(4)
                      .arg(dark->size()));
    return dark;
}

std::shared_ptr<FrameData> zeros(const QSize& size)
{
    auto frame = std::make_shared<FrameData>(size);
    std::fill(frame->begin(), frame->end(), std::uint16_t(0));
    return frame;
}
} // namespace

// This path skips checkedDark; the 16 pixels meet its multiple-of-4 rule by themselves.
ScmosDarkImageSubtraction::ScmosDarkImageSubtraction() : m_reference(zeros(QSize(16, 1))) {}

ScmosDarkImageSubtraction::ScmosDarkImageSubtraction(std::shared_ptr<FrameData> dark)
    : m_reference(checkedDark(std::move(dark)))
{
}

ScmosDarkImageSubtraction::~ScmosDarkImageSubtraction() = default;

QSize ScmosDarkImageSubtraction::transformed(const QSize& size) const
{
    return size;
}

FrameData ScmosDarkImageSubtraction::transformed(FrameData&& frame) const
{
    const FrameData& dark = *m_reference;
    // Both size checks come before the first write, because the loop below changes the caller's
    // pixels in place.
    if (frame.size() != dark.size())
        RTE_THROW(RTE::LogicError,
                  QStringLiteral("Lumetra sCMOS correction 1: Image area mismatch: expected %1, got %2")
                      .arg(dark.size())
                      .arg(frame.size()));
    // Equal counts of another shape would put the dark image onto the wrong pixels.
    if (frame.frameSize() != dark.frameSize())
        RTE_THROW(RTE::LogicError,
                  QStringLiteral("Lumetra sCMOS correction 1: Image area mismatch: expected %1, got %2")
                      .arg(asString(dark.frameSize()), asString(frame.frameSize())));
    std::uint16_t* pixels = frame.data();
    const std::uint16_t* darks = dark.data();
    const std::int64_t count = frame.size();
    for (std::int64_t i = 0; i < count; ++i)
    {
        // The sum is formed in int so that it can leave the 16-bit range before it is limited: 100
        // - 500 + 300 = -100 becomes 0, and 65500 - 100 + 300 = 65700 becomes 65535.
        const int v = int(pixels[i]) - int(darks[i]) + pedestal;
        pixels[i] = std::uint16_t(std::clamp(v, 0, 65535));
    }
    return std::move(frame);
}

void ScmosDarkImageSubtraction::update(Attributes&) const {}

QString ScmosDarkImageSubtraction::id() const
{
    return QStringLiteral("intensity-correction-1");
}

QVersionNumber ScmosDarkImageSubtraction::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

QString ScmosDarkImageSubtraction::label() const
{
    return QStringLiteral("Intensity correction 1");
}

FrameTransformer::Category ScmosDarkImageSubtraction::category() const
{
    return IntensityCorrection1;
}

void ScmosDarkImageSubtraction::store(const QString& prefix) const
{
    ReferenceSideFile::store(darkImageFileName(prefix),
                             QStringLiteral("Lumetra sCMOS: File for intensity correction 1 already exists: %1"),
                             *m_reference);
}

void ScmosDarkImageSubtraction::load(const QString& prefix)
{
    const QString name = darkImageFileName(prefix);
    ReferenceSideFile::requireFile(name);
    // The member is assigned last, after reading and checking have succeeded, so an exception from
    // either leaves it as it was.
    m_reference = checkedDark(std::shared_ptr<FrameData>(FrameDataIo::loadWord(name)));
}

std::unique_ptr<FrameTransformer> ScmosDarkImageSubtraction::clone() const
{
    // The copy duplicates the pointer to the reference, not its pixels.
    return std::make_unique<ScmosDarkImageSubtraction>(*this);
}
} // namespace DataObjects
