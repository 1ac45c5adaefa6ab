/*
 * Copies and fills whole regions of planes without a virtual call for each pixel. valuesOf fetches
 * the raw memory, and dispatch turns the run-time type code into an element type, so that one
 * generic lambda serves all types. Differing types meet in rows of double, read and written
 * through Pixel::Convert. When a plane yields no raw memory, the copies and fills use its own
 * pixel methods instead. CopyBoxChecked clips its box to the source; the other functions that take
 * a region expect it to lie inside the planes.
 */
#include "Core/Buffer/PlaneAccess.h"

#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace BufferApi::Detail
{
namespace
{
//! The memory of a plane of the system, or null for a plane without memory or of a foreign kind.
void* valuesOf(const I_PlaneBase& plane)
{
    // Only C_PlaneBase planes are taken to hold their rows one after another behind
    // GetDataPointer; others are reached through their pixel methods. The const_cast is needed
    // because GetDataPointer is not const; callers keep the memory of a source as const void*.
    if (dynamic_cast<const C_PlaneBase*>(&plane) == nullptr)
        return nullptr;
    return const_cast<I_PlaneBase&>(plane).GetDataPointer();
}

// offset counts values, not bytes, and T must be the type really stored, as a void pointer cannot
// be checked.
template <typename T>
void readRow(const void* values, std::size_t offset, unsigned int n, double* out)
{
    const T* row = static_cast<const T*>(values) + offset;
    for (unsigned int i = 0; i < n; ++i)
        out[i] = Pixel::Convert<T>::ToDouble(row[i]);
}

template <typename T>
void writeRow(void* values, std::size_t offset, unsigned int n, const double* in)
{
    T* row = static_cast<T*>(values) + offset;
    for (unsigned int i = 0; i < n; ++i)
        row[i] = Pixel::Convert<T>::FromDouble(in[i]);
}

template <typename T>
void fillRow(void* values, std::size_t offset, unsigned int n, T value)
{
    T* row = static_cast<T*>(values) + offset;
    std::fill(row, row + n, value);
}

//! float to 16-bit words by the rule of Convert<unsigned short>::FromDouble (NaN and
//! values up to 0 give 0, 65535 and above give 65535, the rest are truncated), written
//! without branches so that the loop runs on vector registers.
void floatRowToWords(const float* __restrict in, unsigned short* __restrict out, unsigned int n)
{
    // -3 gives 0, 12.9 gives 12 and 70000 gives 65535. __restrict promises that the two rows do
    // not overlap. The cast to int cannot overflow because the value already lies within 0..65535.
    for (unsigned int i = 0; i < n; ++i)
    {
        const float value = in[i];
        const float low = value > 0.0f ? value : 0.0f; // NaN compares false
        const float clamped = low < 65535.0f ? low : 65535.0f;
        out[i] = static_cast<unsigned short>(static_cast<int>(clamped));
    }
}

//! Calls f with a value of the element type of the code (RgbQuad for colour planes).
template <typename F>
bool dispatch(E_DataType type, F&& f)
{
    // The value passed to f is only a tag from which generic lambdas recover the type with
    // decltype. False means that f was not called, as for DT_UNKNOWN, so that callers can choose
    // another way.
    switch (type)
    {
    case DT_BYTE:
        f(static_cast<unsigned char>(0));
        return true;
    case DT_RGB:
        f(RgbQuad{});
        return true;
    case DT_DOUBLE:
        f(0.0);
        return true;
    case DT_FLOAT:
        f(0.0f);
        return true;
    case DT_INT32:
        f(0);
        return true;
    case DT_UINT32:
        f(0u);
        return true;
    case DT_WORD:
        f(static_cast<unsigned short>(0));
        return true;
    case DT_UNKNOWN:
        break;
    }
    return false;
}

//! Whether the type has an element type that dispatch() serves.
bool isKnown(E_DataType type)
{
    return dispatch(type, [](auto) {});
}

bool readRow(const I_PlaneBase& plane, const void* values, unsigned int x, unsigned int y, unsigned int n, double* out)
{
    const std::size_t offset = std::size_t(y) * plane.GetSizeX() + x;
    return dispatch(plane.GetDataType(), [&](auto tag) { readRow<decltype(tag)>(values, offset, n, out); });
}

bool writeRow(I_PlaneBase& plane, void* values, unsigned int x, unsigned int y, unsigned int n, const double* in)
{
    const std::size_t offset = std::size_t(y) * plane.GetSizeX() + x;
    return dispatch(plane.GetDataType(), [&](auto tag) { writeRow<decltype(tag)>(values, offset, n, in); });
}
} // namespace

// Both rectangles must lie inside their planes, as none of the paths below tests the range.
void CopyRect(const I_PlaneBase& source, unsigned int srcX, unsigned int srcY, I_PlaneBase& target, unsigned int dstX,
              unsigned int dstY, unsigned int w, unsigned int h)
{
    if (w == 0 || h == 0)
        return;
    const void* from = valuesOf(source);
    void* to = valuesOf(target);
    if (from == nullptr || to == nullptr)
    {
        for (unsigned int r = 0; r < h; ++r)
            for (unsigned int c = 0; c < w; ++c)
                target.SetPixelFast(dstX + c, dstY + r, source.GetPixelFast(srcX + c, srcY + r));
        return;
    }
    const E_DataType type = source.GetDataType();
    // Equal types copy bytes, except colour planes: through a number they lose the fourth byte.
    if (type == target.GetDataType() && type != DT_RGB)
    {
        // Offsets are in bytes: pixel (5, 2) in a plane 100 wide of 2-byte values starts at (2 ×
        // 100 + 5) × 2 = 410. memmove, unlike memcpy, allows the two stretches of a row to overlap
        // when source and target are the same plane.
        const std::size_t valueSize = GetDataTypeSize(type);
        for (unsigned int r = 0; r < h; ++r)
            std::memmove(static_cast<unsigned char*>(to) +
                             (std::size_t(dstY + r) * target.GetSizeX() + dstX) * valueSize,
                         static_cast<const unsigned char*>(from) +
                             (std::size_t(srcY + r) * source.GetSizeX() + srcX) * valueSize,
                         std::size_t(w) * valueSize);
        return;
    }
    // A shortcut with the same results as the general way below, but without the buffer of
    // doubles.
    if (type == DT_FLOAT && target.GetDataType() == DT_WORD)
    {
        for (unsigned int r = 0; r < h; ++r)
            floatRowToWords(static_cast<const float*>(from) + std::size_t(srcY + r) * source.GetSizeX() + srcX,
                            static_cast<unsigned short*>(to) + std::size_t(dstY + r) * target.GetSizeX() + dstX, w);
        return;
    }
    // A double holds the values of all served element types exactly, so precision is lost only in
    // the conversion to the target type.
    std::vector<double> row(w);
    for (unsigned int r = 0; r < h; ++r)
    {
        readRow(source, from, srcX, srcY + r, w, row.data());
        writeRow(target, to, dstX, dstY + r, w, row.data());
    }
}

// Treats each plane as one run of values numbered row by row, so a run may cross row ends and the
// planes may differ in width.
void CopyElements(const I_PlaneBase& source, std::size_t sourceStart, I_PlaneBase& target, std::size_t targetStart,
                  std::size_t count)
{
    const void* from = valuesOf(source);
    void* to = valuesOf(target);
    // The types are tested up front because the chunk loop ignores what dispatch returns.
    if (from == nullptr || to == nullptr || !isKnown(source.GetDataType()) || !isKnown(target.GetDataType()))
    {
        const std::size_t sourceW = source.GetSizeX();
        const std::size_t targetW = target.GetSizeX();
        for (std::size_t i = 0; i < count; ++i)
        {
            // Run positions become coordinates by width: position 25 in a plane 10 wide is x = 5,
            // y = 2.
            const std::size_t f = sourceStart + i;
            const std::size_t t = targetStart + i;
            target.SetPixelFast(unsigned(t % targetW), unsigned(t / targetW),
                                source.GetPixelFast(unsigned(f % sourceW), unsigned(f / sourceW)));
        }
        return;
    }
    // The planes' memory is one run of values, so the elements go through in chunks.
    constexpr std::size_t chunk = 4096;
    // The buffer stays at 4096 doubles or fewer: 10000 elements go through as 4096, 4096 and 1808.
    // Colour elements arrive with a zero fourth byte, since their number form leaves it out.
    std::vector<double> values(std::min(count, chunk));
    for (std::size_t done = 0; done < count; done += chunk)
    {
        const auto n = static_cast<unsigned int>(std::min(chunk, count - done));
        dispatch(source.GetDataType(),
                 [&](auto tag) { readRow<decltype(tag)>(from, sourceStart + done, n, values.data()); });
        dispatch(target.GetDataType(),
                 [&](auto tag) { writeRow<decltype(tag)>(to, targetStart + done, n, values.data()); });
    }
}

void CopyBoxChecked(const I_PlaneBase& source, unsigned int x0, unsigned int y0, I_PlaneBase& target)
{
    const unsigned int w = target.GetSizeX();
    const unsigned int h = target.GetSizeY();
    const unsigned int sourceW = source.GetSizeX();
    const unsigned int sourceH = source.GetSizeY();
    // Columns and rows of the box that lie inside the source; everything else reads 0.
    const unsigned int insideW = x0 < sourceW ? std::min(w, sourceW - x0) : 0;
    // Comparing first keeps the unsigned difference from wrapping. Columns work alike: a source
    // 100 wide, x0 = 80 and a target 30 wide give insideW = 20, so the last 10 columns become 0.
    const unsigned int insideH = y0 < sourceH ? std::min(h, sourceH - y0) : 0;
    const void* from = valuesOf(source);
    void* to = valuesOf(target);
    if (from == nullptr || to == nullptr)
    {
        for (unsigned int r = 0; r < h; ++r)
            for (unsigned int c = 0; c < w; ++c)
                target.SetPixelDouble(c, r, c < insideW && r < insideH ? source.GetPixelDouble(x0 + c, y0 + r) : 0.0);
        return;
    }
    std::vector<double> row(w, 0.0);
    for (unsigned int r = 0; r < h; ++r)
    {
        // Clears what the previous row left behind, which rows below the source would otherwise
        // repeat.
        std::fill(row.begin(), row.end(), 0.0);
        if (r < insideH)
            readRow(source, from, x0, y0 + r, insideW, row.data());
        writeRow(target, to, 0, r, w, row.data());
    }
}

void FillDefault(I_PlaneBase& plane, unsigned int x, unsigned int y, unsigned int w, unsigned int h)
{
    if (w == 0 || h == 0)
        return;
    void* values = valuesOf(plane);
    const bool done = values != nullptr && dispatch(plane.GetDataType(), [&](auto tag) {
                          using T = decltype(tag);
                          T fill{};
                          // Colour planes are a class of their own, so only the fitting branch may
                          // be compiled for each type. The reference casts throw std::bad_cast
                          // when type code and class disagree.
                          if constexpr (std::is_same_v<T, RgbQuad>)
                              fill = dynamic_cast<const C_PlaneRGB&>(plane).GetDefaultValue();
                          else
                              fill = dynamic_cast<const C_Plane<T>&>(plane).GetDefaultValue();
                          for (unsigned int r = 0; r < h; ++r)
                              fillRow(values, std::size_t(y + r) * plane.GetSizeX() + x, w, fill);
                      });
    if (done)
        return;
    auto& base = dynamic_cast<C_PlaneBase&>(plane);
    for (unsigned int r = 0; r < h; ++r)
        for (unsigned int c = 0; c < w; ++c)
            base.SetDefaultValue(x + c, y + r);
}

void FillValue(I_PlaneBase& plane, double value)
{
    void* values = valuesOf(plane);
    const std::size_t count = std::size_t(plane.GetSizeX()) * plane.GetSizeY();
    const bool done = values != nullptr && dispatch(plane.GetDataType(), [&](auto tag) {
                          using T = decltype(tag);
                          T* all = static_cast<T*>(values);
                          // The number is converted once, and the rows are filled as a single run
                          // because they lie without gaps.
                          std::fill(all, all + count, Pixel::Convert<T>::FromDouble(value));
                      });
    if (done)
        return;
    for (unsigned int y = 0; y < plane.GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane.GetSizeX(); ++x)
            plane.SetPixelDouble(x, y, value);
}

void FillWhereMaskZero(const I_PlaneBase& mask, I_PlaneBase& target, unsigned int w, unsigned int h, double value)
{
    const void* flags = valuesOf(mask);
    void* values = valuesOf(target);
    // The target type is tested here because the result of the inner dispatch is dropped; the
    // outer one alone would report success with nothing written.
    const bool done = flags != nullptr && values != nullptr && isKnown(target.GetDataType()) &&
                      dispatch(mask.GetDataType(), [&](auto maskTag) {
                          using M = decltype(maskTag);
                          dispatch(target.GetDataType(), [&](auto tag) {
                              using T = decltype(tag);
                              const T fill = Pixel::Convert<T>::FromDouble(value);
                              for (unsigned int r = 0; r < h; ++r)
                              {
                                  const M* flagRow = static_cast<const M*>(flags) + std::size_t(r) * mask.GetSizeX();
                                  T* row = static_cast<T*>(values) + std::size_t(r) * target.GetSizeX();
                                  // The mask is judged as int: 0.5 truncates to 0 and its pixel is
                                  // filled, while NaN becomes INT_MIN and its pixel is kept.
                                  for (unsigned int c = 0; c < w; ++c)
                                      if (Pixel::Convert<M>::ToInt(flagRow[c]) == 0)
                                          row[c] = fill;
                              }
                          });
                      });
    if (done)
        return;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x)
            if (mask.GetPixelInt32(x, y) == 0)
                target.SetPixelFast(x, y, value);
}

// Gives a plane of the model's type in a new size, which the caller owns. When the model's class
// is recognised, its default value is taken over and fills the plane.
I_PlaneBase* CreatePlaneLike(const I_PlaneBase& model, unsigned int sizeX, unsigned int sizeY)
{
    I_PlaneBase* plane = nullptr;
    dispatch(model.GetDataType(), [&](auto tag) {
        using T = decltype(tag);
        if constexpr (std::is_same_v<T, RgbQuad>)
        {
            // The pointer cast gives null instead of throwing, so a model of another class leaves
            // plane null and goes on to the factory.
            if (const auto* rgb = dynamic_cast<const C_PlaneRGB*>(&model))
            {
                auto* created = new C_PlaneRGB(sizeX, sizeY);
                created->SetDefaultValue(rgb->GetDefaultValue());
                created->SetConstantValue(rgb->GetDefaultValue());
                plane = created;
            }
        }
        else if (const auto* typed = dynamic_cast<const C_Plane<T>*>(&model))
        {
            auto* created = new C_Plane<T>(sizeX, sizeY);
            created->SetDefaultValue(typed->GetDefaultValue());
            if (typed->GetDefaultValue() != T{})
                std::fill(created->Data(), created->Data() + std::size_t(sizeX) * sizeY, typed->GetDefaultValue());
            plane = created;
        }
    });
    // Reached for type codes that dispatch does not serve and for models of another class; the
    // model's default value is not carried over on this way.
    if (plane == nullptr)
        plane = C_PlaneFactory::GetInstance()->CreatePlane(model.GetDataType(), C_PlaneBaseParam(sizeX, sizeY));
    if (plane == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Plane of of memory."));
    return plane;
}
} // namespace BufferApi::Detail
