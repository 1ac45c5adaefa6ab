/*
 * Implements 16-bit colour pixels with saturating arithmetic and the raster image built from them.
 * The constructors that take pixels, packed colours or a single colour delegate to one private
 * constructor, which gives the mask and scalar fields the same size as the raster. Image
 * arithmetic runs through the pixel operators, and the single-channel extractions share one
 * template that also copies the mask, scales, attributes and scalar fields. The pixel count has to
 * stay equal to width × height, because loops and position lookups rely on it without checking.
 * The bit depth is determined lazily and then cached, so the moment of the first request matters.
 */
#include "Core/DataObjects/RGBImage.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"
#include "Core/DataObjects/AttributeValue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace DataObjects
{
namespace
{
const QString rgb16Class = QStringLiteral("RGB16");
// Written and compared by the two methods below; raising it makes the reader skip nodes stored
// with the earlier number.
constexpr unsigned int rgb16Version = 1;
const QString redKey = QStringLiteral("Red");
const QString greenKey = QStringLiteral("Green");
const QString blueKey = QStringLiteral("Blue");

unsigned short SaturatedChannel(double value)
{
    // The clamp has to come before the cast, since converting a double outside the target's range
    // is undefined. The cast drops any fraction.
    return static_cast<unsigned short>(std::clamp(value, 0.0, 65535.0));
}

bool SameSize(const Math::Size2T<unsigned int>& a, const Math::Size2T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height;
}

void CheckPixelCount(const std::vector<Rgb16>& pixels, const Math::Size2T<unsigned int>& size)
{
    // The product is formed in 64 bits. In 32 bits, 65536 × 65536 would wrap to 0 and an empty
    // list would pass.
    if (pixels.size() != std::uint64_t(size.width) * size.height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid sizes"));
}

//! width × height pixels from packed colours; all black without colours.
std::vector<Rgb16> transformUint32ToRgb32(const unsigned int* packed, const Math::Size2T<unsigned int>& size)
{
    const std::size_t count = std::size_t(size.width) * size.height;
    std::vector<Rgb16> pixels(count);
    if (packed)
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] = Rgb16(packed[i]);
    return pixels;
}

//! The bit depth of a reference maximum: ceil(log2(m + 1)) within 8..16. The limits are
//! taken in double, so that huge, infinite or NaN maxima never reach an integer conversion.
unsigned short BitDepthOfMaximum(double maximum)
{
    // Phrased as a negated test because NaN fails every ordered comparison; testing for less than
    // 0 would let it through to the logarithm.
    if (!(maximum >= 0.0)) // negative or NaN
        return 8;
    if (maximum >= 65535.0)
        return 16;
    // For example, 4095 gives log2(4096) = 12 bits, 4096 gives slightly more than 12 and so 13,
    // and 100 gives 7, which is raised to 8.
    const double bits = std::ceil(std::log2(maximum + 1.0));
    return static_cast<unsigned short>(std::clamp(bits, 8.0, 16.0));
}
} // namespace

// Rgb16 ----------------------------------------------------------------------------------

Rgb16& Rgb16::operator+=(const Rgb16& other)
{
    // The sum is formed in double, so it cannot wrap before it is limited: 60000 + 10000 = 70000
    // becomes 65535. Subtracting 10000 again then gives 55535, so saturated steps cannot be
    // undone.
    red = SaturatedChannel(double(red) + double(other.red));
    green = SaturatedChannel(double(green) + double(other.green));
    blue = SaturatedChannel(double(blue) + double(other.blue));
    return *this;
}

Rgb16& Rgb16::operator-=(const Rgb16& other)
{
    // A difference may go below zero in double and is then cut off: 100 - 300 = -200 becomes 0
    // instead of wrapping to a large unsigned value.
    red = SaturatedChannel(double(red) - double(other.red));
    green = SaturatedChannel(double(green) - double(other.green));
    blue = SaturatedChannel(double(blue) - double(other.blue));
    return *this;
}

Rgb16 operator+(const Rgb16& left, const Rgb16& right)
{
    Rgb16 result = left;
    return result += right;
}

Rgb16 operator-(const Rgb16& left, const Rgb16& right)
{
    Rgb16 result = left;
    return result -= right;
}

void Rgb16::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(rgb16Class);
    node.SetVersion(rgb16Version);
    node.Set(redKey, red);
    node.Set(greenKey, green);
    node.Set(blueKey, blue);
}

void Rgb16::DeserializeFrom(const Storage::Settings& node)
{
    // The mismatch is silent: nothing is thrown or returned, so a caller that needs to know has to
    // check the node itself.
    if (!node.IsClass(rgb16Class) || node.GetVersion() != rgb16Version)
        return;
    red = node.Get<unsigned short>(redKey, 0);
    green = node.Get<unsigned short>(greenKey, 0);
    blue = node.Get<unsigned short>(blueKey, 0);
}

// RGBImage -------------------------------------------------------------------------------

RGBImage::RGBImage(const Size& size, Pixels&& pixels, bool valid)
    : m_size(size), m_pixels(std::move(pixels)), m_mask(size, valid), m_scaleX(Hn::ScalePreset::X),
      m_scaleY(Hn::ScalePreset::Y), m_scaleI(Hn::ScalePreset::I), m_scalarFields(size)
{
}

RGBImage::RGBImage(const Size& size, const Rgb16& colour, bool valid)
    : RGBImage(size, Pixels(std::size_t(size.width) * size.height, colour), valid)
{
}

RGBImage::RGBImage(unsigned int width, unsigned int height, const Rgb16& colour, bool valid)
    : RGBImage(Size(width, height), colour, valid)
{
}

RGBImage::RGBImage(const Image<unsigned short>& red, const Image<unsigned short>& green,
                   const Image<unsigned short>& blue)
    : m_size(red.GetSize()), m_mask(red.GetMask()), m_scaleX(red.GetScaleX()), m_scaleY(red.GetScaleY()),
      m_scaleI(red.GetScaleI()), m_attributes(red.GetAttributes()), m_scalarFields(red.GetScalarFields())
{
    // Sizes are checked before the masks are combined and the pixels read, because the loop below
    // walks all three planes with red's pixel count.
    if (!SameSize(green.GetSize(), m_size) || !SameSize(blue.GetSize(), m_size))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Size of the R/G/B frames aren't equal"));
    if (!(red.GetScaleX() == green.GetScaleX()) || !(red.GetScaleX() == blue.GetScaleX()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("X scale of the R/G/B frames aren't equal"));
    if (!(red.GetScaleY() == green.GetScaleY()) || !(red.GetScaleY() == blue.GetScaleY()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Y scale of the R/G/B frames aren't equal"));
    if (!(red.GetScaleI() == green.GetScaleI()) || !(red.GetScaleI() == blue.GetScaleI()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("I scale of the R/G/B frames aren't equal"));
    m_mask &= green.GetMask();
    m_mask &= blue.GetMask();

    const std::size_t count = std::size_t(m_size.width) * m_size.height;
    m_pixels.resize(count);
    const unsigned short* r = red.GetRawPointer();
    const unsigned short* g = green.GetRawPointer();
    const unsigned short* b = blue.GetRawPointer();
    for (std::size_t i = 0; i < count; ++i)
        m_pixels[i] = Rgb16(r[i], g[i], b[i]);
}

// The explicit copy is a temporary, which selects the moving overload; passing the list on
// directly would make this constructor delegate to itself.
RGBImage::RGBImage(const Pixels& pixels, const Size& size) : RGBImage(Pixels(pixels), size) {}

RGBImage::RGBImage(const Pixels& pixels, unsigned int width, unsigned int height)
    : RGBImage(Pixels(pixels), Size(width, height))
{
}

// The comma expression runs the count check before the private constructor can take the pixels, so
// on a mismatch the exception leaves the caller's list untouched.
RGBImage::RGBImage(Pixels&& pixels, const Size& size)
    : RGBImage(size, (CheckPixelCount(pixels, size), std::move(pixels)), true)
{
}

RGBImage::RGBImage(const unsigned int* packed, const Size& size) : RGBImage(transformUint32ToRgb32(packed, size), size)
{
}

RGBImage::RGBImage(const unsigned int* packed, unsigned int width, unsigned int height)
    : RGBImage(packed, Size(width, height))
{
}

RGBImage::RGBImage(const RGBImage& other) = default;

RGBImage::RGBImage(RGBImage&& other) noexcept
    : m_bitDepth(other.m_bitDepth), m_size(other.m_size), m_pixels(std::move(other.m_pixels)),
      m_mask(std::move(other.m_mask)), m_scaleX(std::move(other.m_scaleX)), m_scaleY(std::move(other.m_scaleY)),
      m_scaleI(std::move(other.m_scaleI)), m_attributes(std::move(other.m_attributes)),
      m_scalarFields(std::move(other.m_scalarFields))
{
    // Size and pixels are reset together, so that width × height still equals the pixel count in
    // the emptied source. Its cached bit depth is not reset.
    other.m_size = Size();
    other.m_pixels.clear();
}

RGBImage::~RGBImage() = default;

RGBImage& RGBImage::operator=(const RGBImage& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the target is touched, so an exception while copying leaves the
    // target as it was. The move assignment then takes the parts over.
    RGBImage copy(other);
    return *this = std::move(copy);
}

RGBImage& RGBImage::operator=(RGBImage&& other)
{
    // Needed for more than speed: without it, the reset of the source at the end would empty the
    // image itself.
    if (this == &other)
        return *this;
    m_bitDepth = other.m_bitDepth;
    m_size = other.m_size;
    m_pixels = std::move(other.m_pixels);
    m_mask = std::move(other.m_mask);
    m_scaleX = other.m_scaleX;
    m_scaleY = other.m_scaleY;
    m_scaleI = other.m_scaleI;
    m_attributes = std::move(other.m_attributes);
    m_scalarFields = std::move(other.m_scalarFields);
    other.m_size = Size();
    other.m_pixels.clear();
    return *this;
}

RGBImage& RGBImage::operator=(const Rgb16& colour)
{
    // Only the pixels change; mask, attributes and an already cached bit depth stay.
    std::fill(m_pixels.begin(), m_pixels.end(), colour);
    return *this;
}

RGBImage& RGBImage::DeepCopyFrom(const RGBImage& other)
{
    if (this == &other)
        return *this;
    // Unlike assignment, this never resizes the target, so pointers and indices based on its
    // dimensions keep their meaning.
    if (!SameSize(other.m_size, m_size))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source RGB image has different size"));
    m_pixels = other.m_pixels;
    m_mask = other.m_mask;
    m_scaleX = other.m_scaleX;
    m_scaleY = other.m_scaleY;
    m_scaleI = other.m_scaleI;
    m_scalarFields = other.m_scalarFields;
    SetAttributes(other.m_attributes);
    return *this;
}

RGBImage::UPtr RGBImage::CreateCopy() const
{
    return std::make_unique<RGBImage>(*this);
}

void RGBImage::SetAttributes(const Attributes& attributes)
{
    // Clearing the image's own store would lose the very attributes that are to be set.
    if (&attributes == &m_attributes)
        return;
    // Taken first, so that a store that shares data with this one cannot be emptied by the clear.
    AttributesContainer source(attributes);
    m_attributes.clear();
    m_attributes.addAttributes(source, true);
}

unsigned short RGBImage::GetBitDepth() const
{
    // 0 stands for "not yet determined"; SetBitDepth cannot store it, as it accepts 8 to 16 only.
    if (m_bitDepth != 0)
        return m_bitDepth;
    double maximum = 0.0;
    const std::string& key = Attr::cameraMaxIntensity;
    // A present attribute takes precedence and spares the scan, even if pixels exceed its value.
    if (m_attributes.contains(key))
    {
        maximum = m_attributes.attributeValue(key).value<double>();
    }
    else
    {
        unsigned short largest = 0;
        for (const Rgb16& pixel : m_pixels)
            largest = std::max(largest, pixel.maxComponent());
        maximum = largest;
    }
    // Kept from here on: if the largest channel is 1000 the depth becomes 10, and it stays 10 when
    // later arithmetic raises channels to 5000.
    m_bitDepth = BitDepthOfMaximum(maximum);
    return m_bitDepth;
}

void RGBImage::SetBitDepth(unsigned short bitDepth)
{
    if (bitDepth < 8 || bitDepth > 16)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Bit depth must be between 8 and 16"));
    m_bitDepth = bitDepth;
}

void RGBImage::ApplyColorRange(double low, double high)
{
    const double range = high - low;
    // Also rejects a NaN range and prevents a division by zero below.
    if (!(range > 0.0))
        return;
    // The depth is fetched before any pixel is rewritten, so a scan triggered here sees the
    // original channels. A depth of 12 gives a top of 4095.
    const double top = std::ldexp(1.0, GetBitDepth()) - 1.0;
    const auto stretch = [=](unsigned short channel) {
        // With low 100, high 300 and a top of 255, channel 200 gives t = 0.5 and 127.5, stored as
        // 127. Channels at or below 100 become 0, those at or above 300 become 255.
        const double t = std::clamp((double(channel) - low) / range, 0.0, 1.0);
        return static_cast<unsigned short>(t * top);
    };
    for (Rgb16& pixel : m_pixels)
        pixel = Rgb16(stretch(pixel.red), stretch(pixel.green), stretch(pixel.blue));
}

RGBImage& RGBImage::apply(const std::function<Rgb16(const Rgb16&)>& f)
{
    // The mask is not consulted, so invalid pixels are changed too. If the function throws, the
    // pixels before that point keep their new values.
    for (Rgb16& pixel : m_pixels)
        pixel = f(pixel);
    return *this;
}

RGBImage& RGBImage::apply(const RGBImage& other, const std::function<Rgb16(const Rgb16&, const Rgb16&)>& f)
{
    // Only counts are compared, so a 4 × 2 image combines with a 2 × 4 one by index, not by
    // position.
    if (other.m_pixels.size() != m_pixels.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid sizes"));
    const Rgb16* source = other.m_pixels.data();
    // The other image may be this one: each step reads and writes index i alone, so no later step
    // sees a changed pixel.
    for (std::size_t i = 0; i < m_pixels.size(); ++i)
        m_pixels[i] = f(m_pixels[i], source[i]);
    return *this;
}

RGBImage& RGBImage::operator+=(const Rgb16& colour)
{
    for (Rgb16& pixel : m_pixels)
        pixel += colour;
    return *this;
}

RGBImage& RGBImage::operator-=(const Rgb16& colour)
{
    for (Rgb16& pixel : m_pixels)
        pixel -= colour;
    return *this;
}

RGBImage& RGBImage::operator+=(const RGBImage& other)
{
    // The pixel operator saturates each channel, and the count check comes from apply, before any
    // pixel changes.
    return apply(other, [](const Rgb16& a, const Rgb16& b) { return a + b; });
}

RGBImage& RGBImage::operator-=(const RGBImage& other)
{
    return apply(other, [](const Rgb16& a, const Rgb16& b) { return a - b; });
}

RGBImage operator+(const RGBImage& left, const Rgb16& right)
{
    RGBImage result(left);
    result += right;
    return result;
}

RGBImage operator-(const RGBImage& left, const Rgb16& right)
{
    RGBImage result(left);
    result -= right;
    return result;
}

RGBImage operator+(const RGBImage& left, const RGBImage& right)
{
    // Everything but the pixels comes from the left operand, including its mask and a cached bit
    // depth; the right operand's mask is not merged in.
    RGBImage result(left);
    result += right;
    return result;
}

RGBImage operator-(const RGBImage& left, const RGBImage& right)
{
    RGBImage result(left);
    result -= right;
    return result;
}

template <typename T>
Image<T> RGBImage::channel(const std::function<T(const Rgb16&)>& f) const
{
    // The all-valid mask is provisional and is replaced by this image's mask below. The function
    // runs for masked-out pixels as well.
    Image<T> image(m_size, true);
    T* target = image.GetRawPointer();
    for (std::size_t i = 0; i < m_pixels.size(); ++i)
        target[i] = f(m_pixels[i]);
    image.SetAttributes(m_attributes);
    image.GetMask() = m_mask;
    image.SetScaleX(m_scaleX);
    image.SetScaleY(m_scaleY);
    image.SetScaleI(m_scaleI);
    image.GetScalarFields() = m_scalarFields;
    return image;
}

// The template body is visible only in this source file, so another result type needs its own
// instantiation here and a matching extern declaration in the header; otherwise its callers fail
// to link.
template WEXBASE_EXPORT Image<unsigned short> RGBImage::channel<unsigned short>(
    const std::function<unsigned short(const Rgb16&)>&) const;
template WEXBASE_EXPORT Image<float> RGBImage::channel<float>(const std::function<float(const Rgb16&)>&) const;

Image<unsigned short> RGBImage::RedImage() const
{
    return channel<unsigned short>([](const Rgb16& pixel) { return pixel.red; });
}

Image<unsigned short> RGBImage::GreenImage() const
{
    return channel<unsigned short>([](const Rgb16& pixel) { return pixel.green; });
}

Image<unsigned short> RGBImage::BlueImage() const
{
    return channel<unsigned short>([](const Rgb16& pixel) { return pixel.blue; });
}

Image<float> RGBImage::IntensityImage() const
{
    // The float result keeps the fraction of the mean: channels 10, 20 and 40 give about 23.33,
    // which an integer image would cut to 23.
    return channel<float>([](const Rgb16& pixel) { return pixel.Intensity(); });
}
} // namespace DataObjects
