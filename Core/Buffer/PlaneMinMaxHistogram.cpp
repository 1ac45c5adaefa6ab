/*
 * Gathers count and extremes from planes and frames and, when part of the values is to be cut off,
 * a histogram as well. The frame overloads look up component and mask planes and hand them to the
 * plane overload, which picks a reader by data type; vector frames are read through an access
 * object instead. Extremes are gathered before values are binned, because the bin layout is taken
 * from the finite range known when the histogram is made. Finish turns the gathered state into the
 * results that the getters return.
 */
#include "Core/Buffer/PlaneMinMaxHistogram.h"

#include "Core/Buffer/CompatibleVectorPlaneAccess.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

namespace BufferApi
{
namespace
{
constexpr unsigned int LastBin = C_PlaneMinMaxHistogram::HistogramBins - 1;

//! Reads a mask plane: a pixel is valid where GetPixelInt32 is not 0; outside the mask
//! nothing is valid. Byte masks are read from their memory.
class MaskReader
{
public:
    explicit MaskReader(I_PlaneBase* mask)
        : m_plane(mask), m_sizeX(mask != nullptr ? mask->GetSizeX() : 0),
          m_sizeY(mask != nullptr ? mask->GetSizeY() : 0)
    {
        if (mask != nullptr && mask->GetDataType() == DT_BYTE)
            m_bytes = static_cast<const unsigned char*>(mask->GetDataPointer());
    }

    bool Valid(unsigned int x, unsigned int y) const
    {
        if (x >= m_sizeX || y >= m_sizeY)
            return false;
        // The index uses the mask's own width, which may differ from that of the plane being
        // visited: (2, 1) in a mask 10 wide is byte 12. Without direct byte memory the mask plane
        // is asked for the pixel.
        return m_bytes != nullptr ? m_bytes[std::size_t(y) * m_sizeX + x] != 0 : m_plane->GetPixelInt32(x, y) != 0;
    }

private:
    I_PlaneBase* m_plane;
    unsigned int m_sizeX;
    unsigned int m_sizeY;
    const unsigned char* m_bytes = nullptr;
};

//! Calls f(index) for every pixel of a w x h plane that the mask admits (all without mask).
template <typename F>
void forEachValid(unsigned int w, unsigned int h, I_PlaneBase* mask, F&& f)
{
    // A reader without a mask has size 0 and calls no pixel valid, so the loop must test for the
    // null mask first to admit them all.
    const MaskReader reader(mask);
    for (unsigned int y = 0; y < h; ++y)
    {
        const std::size_t row = std::size_t(y) * w;
        for (unsigned int x = 0; x < w; ++x)
            if (mask == nullptr || reader.Valid(x, y))
                f(row + x);
    }
}

//! Minimum and maximum of n words in one pass over independent lanes, which the compiler
//! turns into vector instructions.
void minMaxOfWords(const unsigned short* values, std::size_t n, unsigned int& low, unsigned int& high)
{
    constexpr std::size_t Lanes = 32;
    unsigned short mins[Lanes];
    unsigned short maxs[Lanes];
    // Each lane starts at the opposite end of the word range, so the first value it sees replaces
    // both starting values, and lanes that see none cannot affect the result.
    std::fill(mins, mins + Lanes, static_cast<unsigned short>(65535));
    std::fill(maxs, maxs + Lanes, static_cast<unsigned short>(0));
    std::size_t i = 0;
    for (; i + Lanes <= n; i += Lanes)
        for (std::size_t k = 0; k < Lanes; ++k)
        {
            const unsigned short v = values[i + k];
            mins[k] = v < mins[k] ? v : mins[k];
            maxs[k] = v > maxs[k] ? v : maxs[k];
        }
    // The remaining values, fewer than 32, go to the first lanes. With n = 70 the loop above stops
    // at i = 64 and k runs from 0 to 5.
    for (std::size_t k = 0; i + k < n; ++k)
    {
        mins[k] = std::min(mins[k], values[i + k]);
        maxs[k] = std::max(maxs[k], values[i + k]);
    }
    low = *std::min_element(mins, mins + Lanes);
    high = *std::max_element(maxs, maxs + Lanes);
}

double vectorValue(int quantity, float u, float v, float w)
{
    switch (quantity)
    {
    case 0:
        return u;
    case 1:
        return v;
    case 2:
        return w;
    case 3:
        return std::sqrt(u * u + v * v + w * w);
    default:
        return 0.0;
    }
}
} // namespace

// NaN needs its own test because it fails both comparisons and would otherwise be kept. The
// extremes start inverted, minimum above maximum, so that the first merged value replaces both;
// PrepareHistoArray recognises a range without finite values by the same inversion.
C_PlaneMinMaxHistogram::C_PlaneMinMaxHistogram(double percentage)
    : m_percentage(std::isnan(percentage) || percentage > 100.0 ? 100.0
                   : percentage <= 0.1                          ? 0.1
                                                                : percentage),
      m_min(DBL_MAX), m_max(-DBL_MAX), m_finiteMin(DBL_MAX), m_finiteMax(-DBL_MAX), m_resultMin(DBL_MAX),
      m_resultMax(-DBL_MAX)
{
}

C_PlaneMinMaxHistogram::~C_PlaneMinMaxHistogram() = default;

void C_PlaneMinMaxHistogram::Merge(double low, double high)
{
    m_min = std::min(m_min, low);
    m_max = std::max(m_max, high);
}

void C_PlaneMinMaxHistogram::MergeFinite(double low, double high)
{
    m_finiteMin = std::min(m_finiteMin, low);
    m_finiteMax = std::max(m_finiteMax, high);
}

void C_PlaneMinMaxHistogram::PrepareHistoArray(bool atLeastOne)
{
    // Only the first call fixes origin and bin width. Later planes are binned by the same layout,
    // since counts already gathered cannot be redistributed exactly over different bins.
    if (m_histogram)
        return;
    // Without finite values the histogram starts at 0. The halves are taken apart so that
    // the widest finite range does not overflow.
    const bool empty = m_finiteMin > m_finiteMax;
    m_origin = empty ? 0.0 : m_finiteMin;
    const double range = empty ? 0.0 : m_finiteMax / HistogramBins - m_finiteMin / HistogramBins;
    // The lower limit keeps BinOf from dividing by zero when all finite values are equal.
    m_binWidth = std::max(1e-9, range);
    if (atLeastOne)
        m_binWidth = std::max(1.0, m_binWidth);
    m_histogram = std::make_unique<std::uint64_t[]>(HistogramBins);
}

unsigned int C_PlaneMinMaxHistogram::BinOf(double value) const
{
    // The negated comparison also catches NaN, which would otherwise reach the division and the
    // integer conversion below.
    if (!(value >= m_origin))
        return 0;
    const double bin = (value - m_origin) / m_binWidth;
    // The comparison comes before the cast because converting an infinite or too large double to
    // unsigned int is undefined. It also catches the maximum itself: with origin 0 and width 65535
    // / 65536, the value 65535 gives about 65536, one past the end, and goes to bin 65535.
    return bin < double(LastBin) ? static_cast<unsigned int>(bin) : LastBin;
}

// Words are binned without a second pass over the plane, since a table of 65536 entries holds the
// exact count of each possible value. Without a histogram that table stays empty and only the
// extremes are taken, by lanes if there is no mask and pixel by pixel otherwise.
void C_PlaneMinMaxHistogram::ProcessWords(I_PlaneBase& plane, I_PlaneBase* mask)
{
    const auto* values = static_cast<const unsigned short*>(plane.GetDataPointer());
    const unsigned int w = plane.GetSizeX();
    const unsigned int h = plane.GetSizeY();
    unsigned int low = 65535;
    unsigned int high = 0;
    std::uint64_t counted = 0;
    std::vector<std::uint64_t> occurrences;
    if (values == nullptr)
    {
    }
    else if (!UsesHistogram() && mask == nullptr)
    {
        counted = std::uint64_t(w) * h;
        if (counted > 0)
            minMaxOfWords(values, counted, low, high);
    }
    else if (!UsesHistogram())
    {
        forEachValid(w, h, mask, [&](std::size_t i) {
            low = std::min<unsigned int>(low, values[i]);
            high = std::max<unsigned int>(high, values[i]);
            ++counted;
        });
    }
    else
    {
        // One pass counts each word value; extremes and bins follow from the counts.
        occurrences.assign(65536, 0);
        if (mask == nullptr)
        {
            counted = std::uint64_t(w) * h;
            for (std::uint64_t i = 0; i < counted; ++i)
                ++occurrences[values[i]];
        }
        else
            forEachValid(w, h, mask, [&](std::size_t i) {
                ++occurrences[values[i]];
                ++counted;
            });
        for (unsigned int v = 0; v < 65536; ++v)
            if (occurrences[v] != 0)
            {
                low = std::min(low, v);
                // v rises, so the last value found is the largest and needs no comparison.
                high = v;
            }
    }
    m_count += counted;
    Merge(low, high);
    MergeFinite(low, high);
    if (!UsesHistogram())
        return;
    PrepareHistoArray(false);
    // A word value's whole count moves at once: 500 pixels of value 7 raise a single bin by 500.
    for (unsigned int v = 0; v < occurrences.size(); ++v)
        if (occurrences[v] != 0)
            m_histogram[BinOf(v)] += occurrences[v];
}

void C_PlaneMinMaxHistogram::ProcessColours(I_PlaneBase& plane)
{
    const std::uint64_t pixels = std::uint64_t(plane.GetSizeX()) * plane.GetSizeY();
    // Each channel counts as a value of its own, so a plane of 10 × 10 pixels adds 300.
    m_count += 3 * pixels;
    // The full channel range is set without searching the pixels for their actual extremes.
    m_min = m_finiteMin = 0.0;
    m_max = m_finiteMax = 255.0;
    if (!UsesHistogram())
        return;
    // A histogram made here has origin 0, and atLeastOne lifts its bin width from 255 / 65536 to
    // 1. A channel value is then its own bin number, which is why the loop below indexes directly
    // instead of calling BinOf.
    PrepareHistoArray(true);
    if (const auto* colours = static_cast<const RgbQuad*>(plane.GetDataPointer()))
        for (std::uint64_t i = 0; i < pixels; ++i)
        {
            ++m_histogram[colours[i].red];
            ++m_histogram[colours[i].green];
            ++m_histogram[colours[i].blue];
        }
}

// Reads the plane twice when a histogram is wanted: the first pass finds count and extremes, the
// second sorts the values into bins whose layout may depend on those extremes.
template <typename T>
void C_PlaneMinMaxHistogram::ProcessValues(I_PlaneBase& plane, I_PlaneBase* mask)
{
    const T* values = static_cast<const T*>(plane.GetDataPointer());
    // Missing memory is treated as a plane of size 0, so neither pass dereferences the null
    // pointer.
    const unsigned int w = values != nullptr ? plane.GetSizeX() : 0;
    const unsigned int h = values != nullptr ? plane.GetSizeY() : 0;
    double low = DBL_MAX;
    double high = -DBL_MAX;
    double finiteLow = DBL_MAX;
    double finiteHigh = -DBL_MAX;
    std::uint64_t counted = 0;
    forEachValid(w, h, mask, [&](std::size_t i) {
        const double v = static_cast<double>(values[i]);
        ++counted;
        // Comparisons with NaN are false, so it leaves low and high as they are. Infinite values
        // do change them, but are kept out of the finite pair that lays out the histogram.
        low = v < low ? v : low;
        high = v > high ? v : high;
        if (std::isfinite(v))
        {
            finiteLow = std::min(finiteLow, v);
            finiteHigh = std::max(finiteHigh, v);
        }
    });
    m_count += counted;
    if (m_count == 0)
        low = high = finiteLow = finiteHigh = 0.0;
    Merge(low, high);
    // If the plane had values but no finite ones, the pair is still DBL_MAX and -DBL_MAX and
    // leaves the gathered finite range unchanged.
    MergeFinite(finiteLow, finiteHigh);
    if (!UsesHistogram())
        return;
    PrepareHistoArray(false);
    forEachValid(w, h, mask, [&](std::size_t i) { ++m_histogram[BinOf(static_cast<double>(values[i]))]; });
}

void C_PlaneMinMaxHistogram::Process(I_PlaneBase* plane, I_PlaneBase* mask)
{
    if (plane == nullptr)
        return;
    // The data type decides how the raw memory is read, so the template argument of each case must
    // match the plane's value type.
    switch (plane->GetDataType())
    {
    case DT_WORD:
        ProcessWords(*plane, mask);
        break;
    case DT_RGB:
        ProcessColours(*plane);
        break;
    case DT_BYTE:
        ProcessValues<unsigned char>(*plane, mask);
        break;
    case DT_DOUBLE:
        ProcessValues<double>(*plane, mask);
        break;
    case DT_FLOAT:
        ProcessValues<float>(*plane, mask);
        break;
    case DT_INT32:
        ProcessValues<int>(*plane, mask);
        break;
    case DT_UINT32:
        ProcessValues<unsigned int>(*plane, mask);
        break;
    // Planes of other types are passed over and do not add to the count either.
    default:
        break;
    }
}

void C_PlaneMinMaxHistogram::Process(I_FrameImage* frame, unsigned int z)
{
    if (frame == nullptr)
        return;
    I_PlaneBase* mask =
        useMask ? frame->GetComponentPlane(frame->GetComponentIndex(I_Frame::COMPONENT_MASK), z) : nullptr;
    Process(frame->GetPixelPlane(z), mask);
}

void C_PlaneMinMaxHistogram::Process(I_Frame* frame, const std::string& component)
{
    if (frame == nullptr)
        return;
    const int index = frame->GetComponentIndex(component);
    if (index < 0)
        return;
    // A negative index stands for no mask, whether it is unwanted or the frame has none; the loop
    // then passes null and every pixel counts.
    const int maskIndex = useMask ? frame->GetComponentIndex(I_Frame::COMPONENT_MASK) : -1;
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        Process(frame->GetComponentPlane(index, z), maskIndex >= 0 ? frame->GetComponentPlane(maskIndex, z) : nullptr);
}

void C_PlaneMinMaxHistogram::Process(I_FrameVector* frame, unsigned int z)
{
    if (frame == nullptr || z >= frame->GetSizeZ())
        return;
    C_CompatibleVectorPlaneAccess access(frame, z);
    const unsigned int w = frame->GetSizeX();
    const unsigned int h = frame->GetSizeY();
    // Both passes below share this loop, so extremes and bins come from the same selection of
    // vectors.
    const auto forEachVector = [&](auto&& f) {
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x)
            {
                if (useMask && !access.Mask_GetPixel(int(x), int(y)))
                    continue;
                float u = 0.0f;
                float v = 0.0f;
                float wc = 0.0f;
                // A point for which GetVector3D returns 0 is left out entirely: it is neither
                // counted nor binned as a zero vector.
                if (access.GetVector3D(x, y, u, v, wc, VECTOR_ACTIVE) == 0)
                    continue;
                f(vectorValue(vectorQuantity, u, v, wc));
            }
    };
    forEachVector([&](double value) {
        ++m_count;
        m_min = value < m_min ? value : m_min;
        m_max = value > m_max ? value : m_max;
        // Passing one value as both ends widens the finite range just far enough to include it.
        if (std::isfinite(value))
            MergeFinite(value, value);
    });
    if (!UsesHistogram())
        return;
    PrepareHistoArray(false);
    forEachVector([&](double value) { ++m_histogram[BinOf(value)]; });
}

void C_PlaneMinMaxHistogram::Finish(CMMode_t mode)
{
    m_finished = true;
    // With nothing gathered both results are 0; neither the widening of equal limits nor the mode
    // is applied.
    if (m_count == 0)
    {
        m_min = m_max = m_resultMin = m_resultMax = 0.0;
        return;
    }
    // At 100 percent no values are cut, so the exact extremes become the results, including
    // infinite ones.
    if (!UsesHistogram() || !m_histogram)
    {
        m_resultMin = m_min;
        m_resultMax = m_max;
    }
    else
    {
        // The number of values that may be dropped at each end. For 99 percent of 1000 values it
        // is 10: each walk passes bins while their sum is at most 10 and stops at the bin
        // containing the 11th value from its end.
        const double cut = (100.0 - m_percentage) * static_cast<double>(m_count) / 100.0;
        std::uint64_t sum = 0;
        unsigned int top = LastBin;
        for (; top > 0; --top)
        {
            sum += m_histogram[top];
            if (static_cast<double>(sum) > cut)
                break;
        }
        sum = 0;
        unsigned int bottom = 0;
        for (; bottom < HistogramBins; ++bottom)
        {
            sum += m_histogram[bottom];
            if (static_cast<double>(sum) > cut)
                break;
        }
        // A bin is reported by its lower edge, so results are only as fine as the bin width: with
        // origin 10 and width 0.5, bin 4 gives 12.
        m_resultMax = top * m_binWidth + m_origin;
        m_resultMin = bottom * m_binWidth + m_origin;
    }
    // Equal limits would leave a range of no width, so 7 and 7 become 7 and 8. This happens before
    // the mode is applied, and CM_ZERO_MIN then makes it 0 to 8.
    if (m_resultMin == m_resultMax)
        m_resultMax = m_resultMin + 1.0;
    // Both modes change only the minimum. Under CM_SYMMETRIC a range of -1 to 4 becomes -4 to 4.
    if (mode == CM_ZERO_MIN)
        m_resultMin = 0.0;
    else if (mode == CM_SYMMETRIC)
        m_resultMin = -std::max(std::fabs(m_resultMin), std::fabs(m_resultMax));
    m_histogram.reset();
}

void C_PlaneMinMaxHistogram::CheckFinished() const
{
    if (!m_finished)
        RTE_THROW(RTE::Exception, QStringLiteral("Finish() not called"));
}

double C_PlaneMinMaxHistogram::GetMin() const
{
    CheckFinished();
    return m_resultMin;
}

double C_PlaneMinMaxHistogram::GetMax() const
{
    CheckFinished();
    return m_resultMax;
}

unsigned int C_PlaneMinMaxHistogram::GetCount() const
{
    CheckFinished();
    // The limit is applied in 64 bits before the cast, so 5000000000 values answer 4294967295
    // instead of wrapping to 705032704.
    return static_cast<unsigned int>(std::min<std::uint64_t>(m_count, UINT_MAX));
}
} // namespace BufferApi
