/*
 * Corrects 16-bit frames pixel by pixel against a reference image, by subtraction for the dark and
 * background images and by division for the white image. The three transformers have the same
 * structure: check the frame size, change the pixels in place, and hand the frame on. Each is
 * registered during static initialization through its default constructor's prototype, whose
 * one-pixel reference is meant to be replaced by load. Store and load derive the side file's name
 * from the same helper, so both must be given the same prefix.
 */
#include "Core/DataObjects/ReferenceImageCorrections.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameDataIo.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/ReferenceSideFile.h"

#include <cstdint>
#include <utility>

namespace DataObjects
{
namespace
{
// These constants exist for their initializers, which register the classes; nothing reads them,
// hence the attribute.
[[maybe_unused]] const int darkRegistered = frameTransformers().registerTransformer<DarkImageSubtraction>();
[[maybe_unused]] const int backgroundRegistered = frameTransformers().registerTransformer<BackgroundSubtraction>();
[[maybe_unused]] const int whiteRegistered = frameTransformers().registerTransformer<WhiteImageCorrection>();

// Store and load both build the name here. Changing the pattern would make side files already
// written under the old name impossible to find.
QString darkImageFileName(const QString& prefix)
{
    return QStringLiteral("%1-dark.im7").arg(prefix);
}

QString backgroundFileName(const QString& prefix)
{
    return QStringLiteral("%1-bgnd.im7").arg(prefix);
}

QString whiteImageFileName(const QString& prefix)
{
    return QStringLiteral("%1-white.im7").arg(prefix);
}

// The pixel type is taken from what the frame's data() points to, so one template serves word and
// float frames. The prototypes pass 0, which is neutral in all three corrections: p - 0 is p, and
// a white value of 0 skips the division. Their 1 x 1 size still rejects larger frames until a real
// reference is set.
template <typename Frame>
std::shared_ptr<Frame> singlePixel(typename std::remove_reference_t<decltype(*std::declval<Frame>().data())> value)
{
    auto frame = std::make_shared<Frame>(QSize(1, 1));
    *frame->data() = value;
    return frame;
}

//! The frame must have the reference's width and height: a reference of the transposed
//! shape has the same pixel count but would be applied to the wrong pixels.
template <typename Reference>
void requireSameSize(const FrameData& frame, const Reference& reference, const char* message)
{
    if (frame.frameSize() != reference.frameSize())
        RTE_THROW(RTE::LogicError, QString::fromLatin1(message));
}

//! p - r when r < p, else 0, in place.
void subtract(FrameData& frame, const FrameData& reference)
{
    std::uint16_t* pixels = frame.data();
    const std::uint16_t* subtrahend = reference.data();
    const std::int64_t count = frame.size();
    // Comparing before subtracting prevents a wrap-around: 100 - 30 gives 70, while 30 - 100 gives
    // 0 instead of 65466.
    for (std::int64_t i = 0; i < count; ++i)
        pixels[i] = subtrahend[i] < pixels[i] ? std::uint16_t(pixels[i] - subtrahend[i]) : std::uint16_t(0);
}

//! p / w limited to 65535 and truncated unless w <= 0, which leaves p. A w that is not a
//! number passes the test and gives a quotient that is not a number, which fails the
//! limit's comparison and becomes 65535: the quotient is compared before it is converted,
//! so a NaN or an infinite quotient never reaches the conversion to an integer.
void divide(FrameData& frame, const FloatFrame& white)
{
    std::uint16_t* pixels = frame.data();
    const float* divisor = white.data();
    const std::int64_t count = frame.size();
    for (std::int64_t i = 0; i < count; ++i)
    {
        const float w = divisor[i];
        // Written as a negation so that NaN enters the branch; the plainer w > 0 would skip it and
        // leave the pixel.
        if (!(w <= 0.0f))
        {
            // A pixel of 1000 becomes 333 for w = 3 and 2000 for w = 0.5; a pixel of 40000 with w
            // = 0.5 would be 80000 and is stored as 65535.
            const float quotient = float(pixels[i]) / w;
            pixels[i] = quotient < 65535.0f ? std::uint16_t(quotient) : std::uint16_t(65535);
        }
    }
}

// Turns a freshly read frame into a shared one and rejects a null pointer before the caller
// assigns the result to its reference.
template <typename Frame>
std::shared_ptr<const Frame> loaded(std::unique_ptr<Frame> frame)
{
    return RTE_NOT_NULL(std::shared_ptr<Frame>(std::move(frame)));
}

// One minimum version shared by the three transformers.
const QVersionNumber version(10, 2, 0);
} // namespace

// DarkImageSubtraction ------------------------------------------------------------------

DarkImageSubtraction::DarkImageSubtraction() : m_reference(singlePixel<FrameData>(0)) {}

// The pixels are shared with the caller, not copied. The member only sees them as const, so a
// caller that keeps its pointer and writes through it changes later corrections too.
DarkImageSubtraction::DarkImageSubtraction(std::shared_ptr<FrameData> dark) : m_reference(RTE_NOT_NULL(std::move(dark)))
{
}

DarkImageSubtraction::~DarkImageSubtraction() = default;

QSize DarkImageSubtraction::transformed(const QSize& size) const
{
    return size;
}

FrameData DarkImageSubtraction::transformed(FrameData&& frame) const
{
    // Must precede the subtraction, which trusts the sizes and works in place.
    requireSameSize(frame, *m_reference, "Size of camera image and dark image do not match");
    subtract(frame, *m_reference);
    // A named rvalue reference is an lvalue in expressions; the move lets the result take the
    // frame over instead of copying its pixels.
    return std::move(frame);
}

void DarkImageSubtraction::update(Attributes& attributes) const
{
    updateFrameProcessing(attributes, 3);
}

QString DarkImageSubtraction::id() const
{
    return QStringLiteral("dark-image-subtraction");
}

QVersionNumber DarkImageSubtraction::minimalZentuVersion() const
{
    return version;
}

QString DarkImageSubtraction::label() const
{
    return QStringLiteral("Dark image subtraction");
}

FrameTransformer::Category DarkImageSubtraction::category() const
{
    return DarkImage;
}

void DarkImageSubtraction::store(const QString& prefix) const
{
    ReferenceSideFile::store(darkImageFileName(prefix), QStringLiteral("File for dark image already exists: %1"),
                             *m_reference);
}

void DarkImageSubtraction::load(const QString& prefix)
{
    const QString name = darkImageFileName(prefix);
    ReferenceSideFile::requireFile(name);
    // The assignment comes last, so a failed read leaves the old reference in use. It replaces the
    // pointer and not the pixels, which means that clones made earlier keep the image they had.
    m_reference = loaded(FrameDataIo::loadWord(name));
}

std::unique_ptr<FrameTransformer> DarkImageSubtraction::clone() const
{
    // The copy constructor copies the shared pointer, so a clone costs no pixel memory, and a
    // later load on either object does not affect the other.
    return std::make_unique<DarkImageSubtraction>(*this);
}

// BackgroundSubtraction -----------------------------------------------------------------

BackgroundSubtraction::BackgroundSubtraction() : m_reference(singlePixel<FrameData>(0)) {}

BackgroundSubtraction::BackgroundSubtraction(std::shared_ptr<FrameData> background)
    : m_reference(RTE_NOT_NULL(std::move(background)))
{
}

BackgroundSubtraction::~BackgroundSubtraction() = default;

QSize BackgroundSubtraction::transformed(const QSize& size) const
{
    return size;
}

FrameData BackgroundSubtraction::transformed(FrameData&& frame) const
{
    // The same guard as for the dark image, with its own message so that a mismatch names the
    // reference that caused it.
    requireSameSize(frame, *m_reference, "Size of camera image and background image do not match");
    subtract(frame, *m_reference);
    return std::move(frame);
}

void BackgroundSubtraction::update(Attributes& attributes) const
{
    updateFrameProcessing(attributes, 0);
}

QString BackgroundSubtraction::id() const
{
    return QStringLiteral("background-subtraction");
}

QVersionNumber BackgroundSubtraction::minimalZentuVersion() const
{
    return version;
}

QString BackgroundSubtraction::label() const
{
    return QStringLiteral("Background subtraction");
}

FrameTransformer::Category BackgroundSubtraction::category() const
{
    return Background;
}

void BackgroundSubtraction::store(const QString& prefix) const
{
    ReferenceSideFile::store(backgroundFileName(prefix), QStringLiteral("File for background image already exists: %1"),
                             *m_reference);
}

void BackgroundSubtraction::load(const QString& prefix)
{
    const QString name = backgroundFileName(prefix);
    ReferenceSideFile::requireFile(name);
    // Background images are read as 16-bit words like dark images, because subtract works on two
    // word frames.
    m_reference = loaded(FrameDataIo::loadWord(name));
}

std::unique_ptr<FrameTransformer> BackgroundSubtraction::clone() const
{
    return std::make_unique<BackgroundSubtraction>(*this);
}

// WhiteImageCorrection ------------------------------------------------------------------

WhiteImageCorrection::WhiteImageCorrection() : m_reference(singlePixel<FloatFrame>(0.0f)) {}

// The white image is a float frame, since its values are divisors and may be fractions such as
// 0.5.
WhiteImageCorrection::WhiteImageCorrection(std::shared_ptr<FloatFrame> white)
    : m_reference(RTE_NOT_NULL(std::move(white)))
{
}

WhiteImageCorrection::~WhiteImageCorrection() = default;

QSize WhiteImageCorrection::transformed(const QSize& size) const
{
    return size;
}

FrameData WhiteImageCorrection::transformed(FrameData&& frame) const
{
    requireSameSize(frame, *m_reference, "Size of camera image and white image do not match");
    // Works in place on the checked frame; pixels whose white value is 0 or less pass through
    // unchanged.
    divide(frame, *m_reference);
    return std::move(frame);
}

void WhiteImageCorrection::update(Attributes& attributes) const
{
    updateFrameProcessing(attributes, 4);
}

QString WhiteImageCorrection::id() const
{
    return QStringLiteral("white-image-correction");
}

QVersionNumber WhiteImageCorrection::minimalZentuVersion() const
{
    return version;
}

QString WhiteImageCorrection::label() const
{
    return QStringLiteral("White image subtraction");
}

FrameTransformer::Category WhiteImageCorrection::category() const
{
    return WhiteImage;
}

void WhiteImageCorrection::store(const QString& prefix) const
{
    ReferenceSideFile::store(whiteImageFileName(prefix), QStringLiteral("File for white image already exists: %1"),
                             *m_reference);
}

void WhiteImageCorrection::load(const QString& prefix)
{
    const QString name = whiteImageFileName(prefix);
    ReferenceSideFile::requireFile(name);
    // Read as float, unlike the other two references; reading words would not give the frame type
    // that divide needs.
    m_reference = loaded(FrameDataIo::loadFloat(name));
}

std::unique_ptr<FrameTransformer> WhiteImageCorrection::clone() const
{
    return std::make_unique<WhiteImageCorrection>(*this);
}
} // namespace DataObjects
