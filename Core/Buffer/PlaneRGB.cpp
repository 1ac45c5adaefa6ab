/*
 * Stores a plane of colour quads row after row in one array held by m_storage. Numeric reads and
 * writes pass through Quad, which turns a quad into a double or int and back, and end in GetPixel
 * and SetPixel, where the array index is formed. The constructors differ in where the memory comes
 * from: own, taken over, or a slice of a shared block. During static initialization the creator
 * function at the end is registered with the plane factory, which is how DT_RGB planes can be made
 * by type.
 */
#include "Core/Buffer/PlaneRGB.h"

#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/PlaneFactory.h"

#include <algorithm>
#include <cstring>

namespace BufferApi
{
using Quad = Pixel::Convert<RgbQuad>;

I_PlaneRGB::~I_PlaneRGB() = default;

C_PlaneRGB::C_PlaneRGB(unsigned int sizeX, unsigned int sizeY) : C_PlaneBase(sizeX, sizeY)
{
    m_storage.Allocate(ValueCount());
}

C_PlaneRGB::C_PlaneRGB(void* memory, unsigned int sizeX, unsigned int sizeY) : C_PlaneBase(sizeX, sizeY)
{
    m_storage.TakeOver(static_cast<RgbQuad*>(memory));
}

C_PlaneRGB::C_PlaneRGB(unsigned int sizeX, unsigned int sizeY, const C_ConsecutivePlaneMemoryParameter& block)
    : C_PlaneBase(sizeX, sizeY)
{
    m_storage.UseBlock(block, ValueCount());
}

// The copy gets memory of its own even when the source lies in a shared block, so later changes to
// one plane do not show in the other. A source without memory gives a zero-filled copy.
C_PlaneRGB::C_PlaneRGB(const C_PlaneRGB& other)
    : I_PlaneBase(), C_PlaneBase(other), I_PlaneRGB(), m_default(other.m_default)
{
    m_storage.Allocate(ValueCount());
    if (other.Data() != nullptr)
        std::copy(other.Data(), other.Data() + ValueCount(), Data());
}

C_PlaneRGB::~C_PlaneRGB() = default;

void* C_PlaneRGB::ReleaseDataPointer()
{
    return m_storage.Release(ValueCount());
}

double C_PlaneRGB::GetPixelDouble(unsigned int x, unsigned int y) const
{
    // The memory test is needed besides Contains: after ReleaseDataPointer the sizes stay while
    // the storage holds nothing.
    return Contains(x, y) && Data() != nullptr ? GetPixelFast(x, y) : 0.0;
}

double C_PlaneRGB::GetPixelFast(unsigned int x, unsigned int y) const
{
    // No range or memory test, so the caller must stay inside the plane. Blue 3, green 2, red 1
    // reads as 3 + 512 + 65536 = 66051.
    return Quad::ToDouble(GetPixel(x, y));
}

int C_PlaneRGB::GetPixelInt32(unsigned int x, unsigned int y) const
{
    return Contains(x, y) && Data() != nullptr ? Quad::ToInt(GetPixel(x, y)) : 0;
}

void C_PlaneRGB::SetPixelDouble(unsigned int x, unsigned int y, double value)
{
    SetPixel(x, y, Quad::FromDouble(value));
}

void C_PlaneRGB::SetPixelFast(unsigned int x, unsigned int y, double value)
{
    // Unlike GetPixelFast this does test the range, because SetPixel does.
    SetPixel(x, y, Quad::FromDouble(value));
}

void C_PlaneRGB::SetPixelInt32(unsigned int x, unsigned int y, int value)
{
    SetPixel(x, y, Quad::FromInt(value));
}

void C_PlaneRGB::Resize(int x0, int x1, int y0, int y1)
{
    // The sizes go in by reference and are updated along with the memory, so the two stay in step.
    m_storage.Resize(m_sizeX, m_sizeY, x0, x1, y0, y1, m_default);
}

void C_PlaneRGB::SetZero()
{
    m_storage.Fill(ValueCount(), RgbQuad{});
}

void C_PlaneRGB::SetConstantValueBase(double value)
{
    SetConstantValue(Quad::FromDoubleColour(value));
}

void C_PlaneRGB::SetDefaultValueBase(double value)
{
    m_default = Quad::FromDoubleColour(value);
}

bool C_PlaneRGB::operator==(const C_PlaneRGB& other) const
{
    if (m_sizeX != other.m_sizeX || m_sizeY != other.m_sizeY)
        return false;
    // Two planes without memory are equal; a plane without memory never equals one that has some.
    if (Data() == nullptr || other.Data() == nullptr)
        return Data() == other.Data();
    return std::equal(Data(), Data() + ValueCount(), other.Data());
}

void C_PlaneRGB::SetDefaultValue(unsigned int x, unsigned int y)
{
    SetPixel(x, y, m_default);
}

C_PlaneRGB* C_PlaneRGB::CopyPlane(bool copyData)
{
    if (copyData)
        return new C_PlaneRGB(*this);
    return new C_PlaneRGB(m_sizeX, m_sizeY);
}

C_PlaneRGB* C_PlaneRGB::CreateNewPlane()
{
    return CopyPlane(false);
}

RgbQuad C_PlaneRGB::GetPixel(unsigned int x, unsigned int y) const
{
    // Widening y first keeps the product out of 32-bit arithmetic where size_t has 64 bits: in a
    // plane of 70000 × 70000 the last rows have indices above 2^32.
    return Data()[std::size_t(y) * m_sizeX + x];
}

void C_PlaneRGB::SetPixel(unsigned int x, unsigned int y, const RgbQuad& value)
{
    if (Contains(x, y) && Data() != nullptr)
        Data()[std::size_t(y) * m_sizeX + x] = value;
}

void C_PlaneRGB::SetConstantValue(const RgbQuad& value)
{
    m_storage.Fill(ValueCount(), value);
}

void C_PlaneRGB::SetDefaultValue(const RgbQuad& value)
{
    m_default = value;
}

namespace
{
//! Colour planes lie in a shared block or have their own memory; handed-in memory is not used.
I_PlaneBase* CreatePlaneRGB(const C_PlaneBaseParam& param)
{
    if (param.consecutivePlaneMemory.IsSet())
        return new C_PlaneRGB(param.sizeX, param.sizeY, param.consecutivePlaneMemory);
    return new C_PlaneRGB(param.sizeX, param.sizeY);
}

[[maybe_unused]] const bool rgbPlaneRegistered = C_PlaneFactory::GetInstance()->Register(DT_RGB, &CreatePlaneRGB);
} // namespace
} // namespace BufferApi
