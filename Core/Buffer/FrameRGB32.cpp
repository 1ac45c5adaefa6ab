/*
 * Gives an image frame colour access by channel, by whole quad or as a packed integer. Reads end
 * in GetRGB and single-pixel writes in SetRGB, and both find the plane of slice z through
 * ColourPlane. The class caches no planes of its own; they are looked up through the base class on
 * each access. A creator registered with the frame factory picks the constructor that suits the
 * memory given in the record.
 */
#include "Core/Buffer/FrameRGB32.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"

#include <memory>

namespace BufferApi
{
const std::string I_FrameRGB32::FT_RGB = "FT_RGB";

I_FrameRGB32::~I_FrameRGB32() = default;

namespace
{
using Quad = Pixel::Convert<RgbQuad>;
} // namespace

C_FrameRGB32::C_FrameRGB32(unsigned int width, unsigned int height, unsigned int depth)
    : C_FrameImage(width, height, depth, DT_RGB)
{
}

C_FrameRGB32::C_FrameRGB32(unsigned int width, unsigned int height, const std::vector<void*>& planes)
    : C_FrameImage(width, height, static_cast<unsigned int>(planes.size()), DT_RGB, WithoutPixelPlanes{})
{
    // The plane factory's colour planes never take memory over, so the planes are made
    // here. Should one not be made, the planes made so far let go of their memory: the
    // caller keeps all of it.
    for (std::size_t z = 0; z < planes.size(); ++z)
    {
        std::unique_ptr<C_PlaneRGB> plane;
        try
        {
            plane = std::make_unique<C_PlaneRGB>(planes[z], width, height);
            // The local pointer keeps the plane until it has been added, so a throw here leaves
            // exactly one owner.
            AddPixelPlane(plane.get());
            plane.release();
        }
        catch (...)
        {
            // Null when making the plane itself failed; otherwise the plane must drop the block
            // before it is destroyed.
            if (plane)
                plane->ReleaseDataPointer();
            // If block 2 fails, planes 0 and 1 are already in the frame and let go of their blocks
            // here. This must precede the rethrow, which destroys the base part of the frame along
            // with its planes.
            for (unsigned int made = 0; made < z; ++made)
                GetPixelPlane(made)->ReleaseDataPointer();
            throw;
        }
    }
}

C_FrameRGB32::C_FrameRGB32(const C_FrameImageParam& param) : C_FrameImage(param) {}

C_FrameRGB32::C_FrameRGB32(const C_FrameRGB32& other) : I_Frame(), I_FrameImage(), C_FrameImage(other), I_FrameRGB32()
{
}

C_FrameRGB32::~C_FrameRGB32() = default;

I_PlaneRGB* C_FrameRGB32::ColourPlane(unsigned int z) const
{
    // Null when there is no such plane or it holds no colours; callers test for both at once.
    return dynamic_cast<I_PlaneRGB*>(GetPixelPlane(z));
}

void C_FrameRGB32::ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues)
{
    const int index = GetComponentIndex(name);
    if (index < 0 || !IsOptionalComponent(index))
        RTE_THROW(RTE::Exception, QStringLiteral("Changing of data type of this component now allowed."));
    C_Frame::ChangeComponentsDataType(name, type, keepValues);
}

I_Frame* C_FrameRGB32::CopyFrame(bool withData)
{
    if (withData)
        return new C_FrameRGB32(*this);
    auto copy = std::make_unique<C_FrameRGB32>(GetSizeX(), GetSizeY(), GetSizeZ());
    CopyStructureInto(*copy);
    return copy.release();
}

void C_FrameRGB32::SetZero()
{
    C_FrameImage::SetZero();
}

void C_FrameRGB32::SetConstantValue(double value)
{
    C_FrameImage::SetConstantValue(value);
}

void C_FrameRGB32::SetConstantValue(const RgbQuad& value)
{
    for (unsigned int z = 0; z < GetSizeZ(); ++z)
        if (I_PlaneRGB* plane = ColourPlane(z))
            plane->SetConstantValue(value);
}

bool C_FrameRGB32::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

bool C_FrameRGB32::operator==(const I_Frame& other) const
{
    return dynamic_cast<const C_FrameRGB32*>(&other) != nullptr && C_Frame::operator==(other);
}

std::string C_FrameRGB32::GetFrameType() const
{
    return FT_RGB;
}

double C_FrameRGB32::GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const
{
    // A double holds every 32-bit integer exactly, so nothing is lost.
    return GetPixelInt32(x, y, z);
}

int C_FrameRGB32::GetPixelInt32(unsigned int x, unsigned int y, unsigned int z) const
{
    return Quad::ToInt(GetRGB(x, y, z));
}

void C_FrameRGB32::SetPixelDouble(unsigned int x, unsigned int y, unsigned int z, double value)
{
    SetPixelInt32(x, y, z, Pixel::TruncateToInt(value));
}

void C_FrameRGB32::SetPixelInt32(unsigned int x, unsigned int y, unsigned int z, int value)
{
    // The mask drops the top byte: 0x01020304 gives blue 4, green 3 and red 2, and -1 gives 255 in
    // all three.
    SetRGB(x, y, z, Quad::FromUInt32(static_cast<std::uint32_t>(value) & 0xFFFFFFu));
}

unsigned char C_FrameRGB32::GetBlue(unsigned int x, unsigned int y, unsigned int z) const
{
    return GetRGB(x, y, z).blue;
}

unsigned char C_FrameRGB32::GetGreen(unsigned int x, unsigned int y, unsigned int z) const
{
    return GetRGB(x, y, z).green;
}

unsigned char C_FrameRGB32::GetRed(unsigned int x, unsigned int y, unsigned int z) const
{
    return GetRGB(x, y, z).red;
}

RgbQuad C_FrameRGB32::GetRGB(unsigned int x, unsigned int y, unsigned int z) const
{
    const I_PlaneRGB* plane = ColourPlane(z);
    // Uses the sizes of the plane itself; coordinates are unsigned, so the upper limits are
    // enough.
    if (plane == nullptr || x >= plane->GetSizeX() || y >= plane->GetSizeY())
        return RgbQuad{};
    return plane->GetPixel(x, y);
}

void C_FrameRGB32::SetBlue(unsigned int x, unsigned int y, unsigned int z, unsigned char value)
{
    // Reading the whole quad first keeps the other channels and the fourth byte. Outside the frame
    // the zero quad is read and the write is ignored.
    RgbQuad quad = GetRGB(x, y, z);
    quad.blue = value;
    SetRGB(x, y, z, quad);
}

void C_FrameRGB32::SetGreen(unsigned int x, unsigned int y, unsigned int z, unsigned char value)
{
    RgbQuad quad = GetRGB(x, y, z);
    quad.green = value;
    SetRGB(x, y, z, quad);
}

void C_FrameRGB32::SetRed(unsigned int x, unsigned int y, unsigned int z, unsigned char value)
{
    RgbQuad quad = GetRGB(x, y, z);
    quad.red = value;
    SetRGB(x, y, z, quad);
}

void C_FrameRGB32::SetRGB(unsigned int x, unsigned int y, unsigned int z, const RgbQuad& value)
{
    if (I_PlaneRGB* plane = ColourPlane(z))
        plane->SetPixel(x, y, value);
}

namespace
{
I_Frame* CreateFrameRGB32(const C_FrameBaseParam& param)
{
    const auto* image = dynamic_cast<const C_FrameImageParam*>(&param);
    // Consecutive memory takes precedence over a list of planes when a record has both.
    if (image != nullptr && image->imageConsecutivePlaneMemory.IsSet())
    {
        // Colour frames always hold colour planes, whatever type the record names.
        C_FrameImageParam colour(*image);
        // Set on a copy, because the caller's record is const.
        colour.dataType = DT_RGB;
        return new C_FrameRGB32(colour);
    }
    // The depth comes from the length of the list, not from sizeZ.
    if (image != nullptr && !image->planeMemoryList.empty())
        return new C_FrameRGB32(image->sizeX, image->sizeY, image->planeMemoryList);
    // Records that are not image records also end here, with just their sizes used.
    return new C_FrameRGB32(param.sizeX, param.sizeY, param.sizeZ);
}

// The flag exists so that its initialiser runs at start-up. FT_RGB is defined earlier in the same
// source and is therefore initialised first.
[[maybe_unused]] const bool rgbFrameRegistered =
    C_FrameFactory::GetInstance()->Register(I_FrameRGB32::FT_RGB, &CreateFrameRGB32);
} // namespace
} // namespace BufferApi
