// Built with -O3 like the pixel-type conversion (see Core/CMakeLists.txt): the loops are
// compare-and-select chains that run on vector registers.
//
// Integer pixels form their results in double and bring them into the pixel type through
// the pixel-type conversion (clamp, then truncate; NaN gives the lowest value), a block of
// results at a time. Unsigned short rounds first: its operand of + and - half away from
// zero, its products and quotients by adding ±0.5.

#include "Core/DataObjects/PixelArithmetic.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/NearestFloat.h"
#include "Core/DataObjects/PixelTypeConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace DataObjects::Private
{
namespace
{
template <typename T>
constexpr bool isInteger = std::is_integral_v<T>;

//! Results per block: small enough to stay in the first-level cache.
constexpr std::uint64_t blockSize = 1024;

//! Applies `rule` (double to double) to every pixel and converts the results back.
template <typename T, typename Rule>
void ThroughDouble(T* pixels, std::uint64_t count, Rule rule)
{
    // The buffer takes 8 KiB of stack (1024 doubles), so a pass of any length needs no heap
    // memory.
    alignas(64) double results[blockSize];
    for (std::uint64_t start = 0; start < count; start += blockSize)
    {
        // The last block may be shorter: 2500 pixels run as 1024, 1024 and 452. A count of 0 never
        // enters the loop.
        const std::uint64_t n = std::min(blockSize, count - start);
        const T* __restrict in = pixels + start;
        double* __restrict out = results;
        for (std::uint64_t i = 0; i < n; ++i)
            out[i] = rule(static_cast<double>(in[i]));
        // Writing back over the input is possible because the block has been read completely by
        // now. ConvertPixels forbids overlap between different types, and the separate double
        // buffer keeps to that.
        ConvertPixels(results, pixels + start, n);
    }
}

//! Add 0.5 above 0, else -0.5; the truncation follows in the conversion.
inline double AddHalf(double v)
{
    // Only unsigned short uses this: 2.5 becomes 3.0 and is stored as 3, 2.4 becomes 2.9 and is
    // stored as 2. Zero takes the -0.5 side, which the conversion clamps back to 0. NaN stays NaN
    // and so ends as 0.
    return v + (v > 0.0 ? 0.5 : -0.5);
}

// Division by zero without dividing. The sign of the pixel plays no part: an int pixel of -5
// becomes 2147483647, just as 5 does.
template <typename T>
void SetNonZeroToLargest(T* pixels, std::uint64_t count)
{
    constexpr T largest = std::numeric_limits<T>::max();
    T* __restrict p = pixels;
    for (std::uint64_t i = 0; i < count; ++i)
        p[i] = p[i] != T(0) ? largest : p[i]; // NaN is not 0; -0.0 is
}
} // namespace

template <typename T>
void AddToPixels(T* pixels, std::uint64_t count, double value)
{
    // The rule is chosen at compile time. Other integer types add the unrounded operand and
    // truncate the sum toward zero: an unsigned char 10 plus 2.7 gives 12, and an int -3 plus 0.5
    // gives -2.
    if constexpr (std::is_same_v<T, unsigned short>)
    {
        // Rounding the operand once is enough because the pixels are whole numbers. Half away from
        // zero is symmetric, so subtracting 2.5 by adding -2.5 takes exactly 3 off: 10 becomes 7.
        // Sums beyond the range are clamped, so 65534 plus 2.5 gives 65535.
        const double rounded = std::round(value);
        ThroughDouble(pixels, count, [rounded](double p) { return p + rounded; });
    }
    else if constexpr (isInteger<T>)
        ThroughDouble(pixels, count, [value](double p) { return p + value; });
    else
    {
        // Float pixels are added in float arithmetic, with the operand narrowed once before the
        // loop. Nothing clamps here, so a sum beyond the range of the type becomes infinite.
        const T operand = std::is_same_v<T, float> ? T(Private::NearestFloat(value)) : T(value);
        T* __restrict p = pixels;
        for (std::uint64_t i = 0; i < count; ++i)
            p[i] = p[i] + operand;
    }
}

template <typename T>
void MultiplyPixels(T* pixels, std::uint64_t count, double value)
{
    // Here the product is rounded, not the operand: 3 times 0.5 is 1.5 and gives 2 for unsigned
    // short, while the other integer types truncate it to 1. Clamping still applies, so an
    // unsigned char 200 times 2 gives 255.
    if constexpr (std::is_same_v<T, unsigned short>)
        ThroughDouble(pixels, count, [value](double p) { return AddHalf(p * value); });
    else if constexpr (isInteger<T>)
        ThroughDouble(pixels, count, [value](double p) { return p * value; });
    else
    {
        const T operand = std::is_same_v<T, float> ? T(Private::NearestFloat(value)) : T(value);
        T* __restrict p = pixels;
        for (std::uint64_t i = 0; i < count; ++i)
            p[i] = p[i] * operand;
    }
}

template <typename T>
void DividePixels(T* pixels, std::uint64_t count, double value)
{
    // This test has to come first. Without it an int pixel of 0 would give NaN and a negative one
    // minus infinity, and both would convert to the lowest value. -0.0 also compares equal to 0.0,
    // whereas a NaN divisor goes on to the division and gives the lowest value for integer pixels.
    if (value == 0.0)
        SetNonZeroToLargest(pixels, count);
    else if constexpr (std::is_same_v<T, unsigned short>)
        ThroughDouble(pixels, count, [value](double p) { return AddHalf(p / value); });
    else if constexpr (isInteger<T>)
        ThroughDouble(pixels, count, [value](double p) { return p / value; });
    else
    {
        // Float: the quotient of the widened pixel, rounded once (IEEE: beyond the float
        // range it becomes infinite).
        T* __restrict p = pixels;
        // Unlike the operands of addition and multiplication, the divisor stays in double. A
        // divisor such as 1e-50, which is too small for float, therefore still divides instead of
        // turning into 0.
        for (std::uint64_t i = 0; i < count; ++i)
            p[i] = static_cast<T>(static_cast<double>(p[i]) / value);
    }
}

template <typename T>
void DividePixelsBy(T* pixels, const T* divisors, std::uint64_t count)
{
    // Every integer type truncates here, unsigned short included: 5 divided by 2 gives 2, whereas
    // DividePixels gives 3 for unsigned short. The block loop is written out again because
    // ThroughDouble passes its rule only one pixel array.
    if constexpr (isInteger<T>)
    {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        alignas(64) double results[blockSize];
        for (std::uint64_t start = 0; start < count; start += blockSize)
        {
            // All divisors of a block are read before its pixels are overwritten. An array divided
            // by itself thus gives 1 for each nonzero pixel and 0 for the others.
            const std::uint64_t n = std::min(blockSize, count - start);
            const T* in = pixels + start;
            const T* by = divisors + start;
            double* __restrict out = results;
            for (std::uint64_t i = 0; i < n; ++i)
            {
                const double p = static_cast<double>(in[i]);
                const double d = static_cast<double>(by[i]);
                // +infinity converts to the largest value whatever the sign of p.
                out[i] = d != 0.0 ? p / d : (p != 0.0 ? infinity : 0.0);
            }
            ConvertPixels(results, pixels + start, n);
        }
    }
    else
    {
        // The largest finite value stands in for a division by zero, so that case yields no
        // infinity. A zero pixel over a zero divisor keeps its value, sign included, and a NaN
        // pixel over zero becomes the largest value.
        constexpr T largest = std::numeric_limits<T>::max();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const T p = pixels[i];
            const T d = divisors[i];
            // The quotient is formed in T itself, so float pixels are divided in float, not
            // widened as in DividePixels. Both operands were read beforehand, which permits the
            // arrays to be the same.
            pixels[i] = d != T(0) ? p / d : (p != T(0) ? largest : p);
        }
    }
}

// The templates are defined only in this source, and the header declares them extern. A further
// pixel type therefore needs an entry in both lists, or its callers fail to link.
#define WEX_INSTANTIATE_ARITHMETIC(T)                                                                                  \
    template void AddToPixels<T>(T*, std::uint64_t, double);                                                           \
    template void MultiplyPixels<T>(T*, std::uint64_t, double);                                                        \
    template void DividePixels<T>(T*, std::uint64_t, double);                                                          \
    template void DividePixelsBy<T>(T*, const T*, std::uint64_t);
WEX_INSTANTIATE_ARITHMETIC(unsigned char)
WEX_INSTANTIATE_ARITHMETIC(unsigned short)
WEX_INSTANTIATE_ARITHMETIC(unsigned int)
WEX_INSTANTIATE_ARITHMETIC(int)
WEX_INSTANTIATE_ARITHMETIC(float)
WEX_INSTANTIATE_ARITHMETIC(double)
#undef WEX_INSTANTIATE_ARITHMETIC
} // namespace DataObjects::Private

namespace DataObjects
{
template <typename T>
ImageData<T>& ImageData<T>::operator*=(double value)
{
    // The check precedes the pass, so if it throws, no pixel has been changed.
    CheckNotReleased();
    Private::MultiplyPixels(m_data, GetRawSize(), value);
    return *this;
}

template <typename T>
ImageData<T>& ImageData<T>::operator/=(double value)
{
    CheckNotReleased();
    Private::DividePixels(m_data, GetRawSize(), value);
    return *this;
}

// The constraint has to be repeated exactly as in the class, otherwise this would not match the
// declared member.
template <typename T>
ImageData<T>& ImageData<T>::operator+=(double value) requires Private::TruncatingPixel<T>
{
    CheckNotReleased();
    Private::AddToPixels(m_data, GetRawSize(), value);
    return *this;
}

template <typename T>
ImageData<T>& ImageData<T>::operator-=(double value) requires Private::TruncatingPixel<T>
{
    CheckNotReleased();
    Private::AddToPixels(m_data, GetRawSize(), -value);
    return *this;
}

template <typename T>
ImageData<T> ImageData<T>::operator+(double value) const
{
    ImageData result(*this);
    Private::AddToPixels(result.m_data, result.GetRawSize(), value);
    return result;
}

// Subtraction has no rule of its own: it adds the negated operand, so both directions clamp and
// round alike.
template <typename T>
ImageData<T> ImageData<T>::operator-(double value) const
{
    ImageData result(*this);
    Private::AddToPixels(result.m_data, result.GetRawSize(), -value);
    return result;
}

template <typename T>
ImageData<T> ImageData<T>::operator*(double value) const
{
    ImageData result(*this);
    Private::MultiplyPixels(result.m_data, result.GetRawSize(), value);
    return result;
}

template <typename T>
ImageData<T> ImageData<T>::operator/(double value) const
{
    ImageData result(*this);
    Private::DividePixels(result.m_data, result.GetRawSize(), value);
    return result;
}

template <typename T>
ImageData<T>& ImageData<T>::operator/=(const ImageData& divisor)
{
    // Width and height are compared separately because equal pixel counts are not enough: 4 x 2
    // and 2 x 4 images both hold 8 pixels, yet they are rejected. DividePixelsBy gets a single
    // count for both arrays and relies on this check.
    if (divisor.GetWidth() != GetWidth() || divisor.GetHeight() != GetHeight())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mismatching image sizes"));
    divisor.CheckNotReleased();
    CheckNotReleased();
    Private::DividePixelsBy(m_data, divisor.m_data, GetRawSize());
    return *this;
}

#define WEX_INSTANTIATE_STORAGE_ARITHMETIC(T)                                                                          \
    template ImageData<T>& ImageData<T>::operator*=(double);                                                           \
    template ImageData<T>& ImageData<T>::operator/=(double);                                                           \
    template ImageData<T> ImageData<T>::operator+(double) const;                                                       \
    template ImageData<T> ImageData<T>::operator-(double) const;                                                       \
    template ImageData<T> ImageData<T>::operator*(double) const;                                                       \
    template ImageData<T> ImageData<T>::operator/(double) const;                                                       \
    template ImageData<T>& ImageData<T>::operator/=(const ImageData<T>&);
// These two operators stay apart from the other list because they are constrained. They are
// instantiated only for unsigned char, unsigned int and int.
#define WEX_INSTANTIATE_TRUNCATING_ADDITION(T)                                                                         \
    template ImageData<T>& ImageData<T>::operator+=(double);                                                           \
    template ImageData<T>& ImageData<T>::operator-=(double);
WEX_INSTANTIATE_STORAGE_ARITHMETIC(unsigned char)
WEX_INSTANTIATE_STORAGE_ARITHMETIC(unsigned short)
WEX_INSTANTIATE_STORAGE_ARITHMETIC(unsigned int)
WEX_INSTANTIATE_STORAGE_ARITHMETIC(int)
WEX_INSTANTIATE_STORAGE_ARITHMETIC(float)
WEX_INSTANTIATE_STORAGE_ARITHMETIC(double)
WEX_INSTANTIATE_TRUNCATING_ADDITION(unsigned char)
WEX_INSTANTIATE_TRUNCATING_ADDITION(unsigned int)
WEX_INSTANTIATE_TRUNCATING_ADDITION(int)
#undef WEX_INSTANTIATE_TRUNCATING_ADDITION
#undef WEX_INSTANTIATE_STORAGE_ARITHMETIC
} // namespace DataObjects
