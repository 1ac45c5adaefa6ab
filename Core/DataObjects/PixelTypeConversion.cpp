// Built with -O3 (see Core/CMakeLists.txt): every per-pixel rule below is a chain of
// compares and selects without branches, so that the loops run on vector registers.

#include "Core/DataObjects/PixelTypeConversion.h"

#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace DataObjects::Private
{
namespace
{
template <typename S, typename T>
struct Rule
{
    static_assert(!std::is_same_v<S, T>);
    using SL = std::numeric_limits<S>;
    using TL = std::numeric_limits<T>;
    static constexpr bool fromFloating = std::is_floating_point_v<S>;
    static constexpr bool toFloating = std::is_floating_point_v<T>;

    //! Integer into integer: clamp on the sides where the source reaches beyond the target.
    static T FromInteger(S v)
    {
        if constexpr (std::cmp_less(SL::min(), TL::min()))
            v = v < static_cast<S>(TL::min()) ? static_cast<S>(TL::min()) : v;
        if constexpr (std::cmp_greater(SL::max(), TL::max()))
            v = v > static_cast<S>(TL::max()) ? static_cast<S>(TL::max()) : v;
        return static_cast<T>(v);
    }

    //! A value of S inside [T's lowest, T's highest] truncated into T. Unsigned 32-bit
    //! targets go through the signed conversion that vector units have: values from 2^31
    //! on are lowered by 2^31 first (exactly) and get the top bit back afterwards.
    static T Truncate(S c)
    {
        if constexpr (std::is_same_v<T, unsigned int>)
        {
            constexpr S half = static_cast<S>(2147483648.0);
            const bool upper = c >= half;
            const S lowered = upper ? c - half : c;
            const S bias = upper ? -half : S(0);
            return static_cast<unsigned int>(static_cast<int>(lowered)) ^
                   static_cast<unsigned int>(static_cast<int>(bias));
        }
        else
            return static_cast<T>(static_cast<int>(c));
    }

    //! Floating point into integer: at or below the lowest (or NaN) gives the lowest, at or
    //! above the highest written in S gives the highest, anything else is truncated.
    static T FromFloating(S v)
    {
        constexpr S lowest = static_cast<S>(TL::min());
        constexpr S highest = static_cast<S>(TL::max()); // rounded to nearest in float
        constexpr bool highestIsExact = static_cast<long long>(highest) == static_cast<long long>(TL::max());
        const S low = v > lowest ? v : lowest; // NaN fails the comparison
        if constexpr (highestIsExact)
        {
            // The whole rule stays in S: a clamp, then the truncation.
            return Truncate(low < highest ? low : highest);
        }
        else
        {
            // The highest value lies above T's range: the pixels at or above it are
            // selected after the conversion.
            const bool high = low >= highest;
            const T result = Truncate(high ? lowest : low);
            return high ? TL::max() : result;
        }
    }

    //! double into float: limited to the finite float range, then rounded to nearest.
    static T Limit(S v)
    {
        constexpr S lowest = -static_cast<S>(TL::max());
        constexpr S highest = static_cast<S>(TL::max());
        v = v <= lowest ? lowest : v;
        v = v >= highest ? highest : v;
        return static_cast<T>(v);
    }

    static T Convert(S v)
    {
        if constexpr (!fromFloating && !toFloating)
            return FromInteger(v);
        else if constexpr (fromFloating && !toFloating)
            return FromFloating(v);
        else if constexpr (fromFloating && sizeof(T) < sizeof(S))
            return Limit(v);
        else if constexpr (std::is_same_v<S, unsigned int> && std::is_same_v<T, float>)
        {
            // Both halves are exact in float and so is the scaled upper half: the one
            // rounding happens in the addition, to nearest with ties to even.
            return static_cast<float>(static_cast<int>(v >> 16)) * 65536.0f +
                   static_cast<float>(static_cast<int>(v & 0xFFFFu));
        }
        else if constexpr (std::is_same_v<S, unsigned int> && std::is_same_v<T, double>)
        {
            // Exact: the value moved into the signed range and back in double.
            return static_cast<double>(static_cast<int>(v ^ 0x80000000u)) + 2147483648.0;
        }
        else
            return static_cast<T>(v); // exact, or to the nearest float for int
    }
};
} // namespace

template <typename S, typename T>
void ConvertPixels(const S* source, T* target, std::uint64_t count)
{
    if constexpr (std::is_same_v<S, T>)
    {
        if (count != 0 && source != target)
            std::memmove(target, source, count * sizeof(T));
    }
    else
    {
        const S* __restrict in = source;
        T* __restrict out = target;
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = Rule<S, T>::Convert(in[i]);
    }
}

#define WEX_INSTANTIATE_CONVERSIONS_FROM(S)                                                                            \
    template void ConvertPixels<S, unsigned char>(const S*, unsigned char*, std::uint64_t);                            \
    template void ConvertPixels<S, unsigned short>(const S*, unsigned short*, std::uint64_t);                          \
    template void ConvertPixels<S, unsigned int>(const S*, unsigned int*, std::uint64_t);                              \
    template void ConvertPixels<S, int>(const S*, int*, std::uint64_t);                                                \
    template void ConvertPixels<S, float>(const S*, float*, std::uint64_t);                                            \
    template void ConvertPixels<S, double>(const S*, double*, std::uint64_t);
WEX_INSTANTIATE_CONVERSIONS_FROM(unsigned char)
WEX_INSTANTIATE_CONVERSIONS_FROM(unsigned short)
WEX_INSTANTIATE_CONVERSIONS_FROM(unsigned int)
WEX_INSTANTIATE_CONVERSIONS_FROM(int)
WEX_INSTANTIATE_CONVERSIONS_FROM(float)
WEX_INSTANTIATE_CONVERSIONS_FROM(double)
#undef WEX_INSTANTIATE_CONVERSIONS_FROM
} // namespace DataObjects::Private
