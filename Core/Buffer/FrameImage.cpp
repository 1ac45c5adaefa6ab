/*
 * Implements the image frame: a frame whose pixel values live in a component named "PIXEL", next
 * to optional components such as a mask. m_pixel is a shortcut to that component, which the
 * frame's component list holds, so it has to be set again whenever the component is replaced or
 * the list is copied. Pixel access, scaling and filling go through m_pixel and its planes. At load
 * time a creator is registered with the frame factory, which picks the constructor that suits the
 * parameters.
 */
#include "Core/Buffer/FrameImage.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneAccess.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace BufferApi
{
const std::string I_FrameImage::FT_IMAGE = "FT_IMAGE";
const std::string I_FrameImage::COMPONENT_PIXEL = "PIXEL";

I_FrameImage::~I_FrameImage() = default;

namespace
{
[[noreturn]] void throwNoPixelComponent()
{
    RTE_THROW(RTE::Exception, QStringLiteral("The pixel component could not be created."));
}

[[noreturn]] void throwTypeChangeRefused()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Changing of data type of this component now allowed."));
}

unsigned int depthOf(const C_FrameImageParam& param)
{
    // Consecutive plane memory makes a frame of exactly one plane, whatever sizeZ says.
    return param.imageConsecutivePlaneMemory.IsSet() ? 1u : param.sizeZ;
}
} // namespace

C_FrameImage::C_FrameImage(unsigned int width, unsigned int height, unsigned int depth, E_DataType type)
    : C_Frame(width, height, depth)
{
    // CreateComponent() is given no sizes, so the base class must already hold them at this point.
    AddPixelComponent(type, {});
}

// The depth is the number of memory blocks, one per z plane; an empty list is refused before a
// component is made.
C_FrameImage::C_FrameImage(unsigned int width, unsigned int height, E_DataType type, const std::vector<void*>& planes)
    : C_Frame(width, height, static_cast<unsigned int>(planes.size()))
{
    if (planes.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Number of planes must not be zero"));
    AddPixelComponent(type, planes);
}

// Without consecutive memory the frame gets planes of its own. The plane memory list in the
// parameters is not read here; CreateFrameImage() sends that case to another constructor.
C_FrameImage::C_FrameImage(const C_FrameImageParam& param) : C_Frame(param.sizeX, param.sizeY, depthOf(param))
{
    if (!param.imageConsecutivePlaneMemory.IsSet())
    {
        AddPixelComponent(param.dataType, {});
        return;
    }
    // The component starts without planes, as its only plane has to be made by the factory over
    // the given memory.
    auto pixel = std::make_unique<C_Component>(COMPONENT_PIXEL, param.dataType, this, false, std::vector<void*>());
    I_PlaneBase* plane = C_PlaneFactory::GetInstance()->CreatePlane(
        param.dataType, C_PlaneBaseParam(param.sizeX, param.sizeY, nullptr, param.imageConsecutivePlaneMemory));
    if (plane == nullptr)
        throwNoPixelComponent();
    pixel->AddPlane(plane);
    // Taken before release(), which leaves the unique_ptr empty.
    m_pixel = pixel.get();
    AddComponent(pixel.release());
}

// Sets up the sizes and an empty pixel component. The planes have to follow through
// AddPixelPlane(), one for each of the depth slices.
C_FrameImage::C_FrameImage(unsigned int width, unsigned int height, unsigned int depth, E_DataType type,
                           WithoutPixelPlanes)
    : C_Frame(width, height, depth)
{
    auto pixel = std::make_unique<C_Component>(COMPONENT_PIXEL, type, this, false, std::vector<void*>());
    m_pixel = pixel.get();
    AddComponent(pixel.release());
}

void C_FrameImage::AddPixelPlane(I_PlaneBase* plane)
{
    m_pixel->AddPlane(plane);
}

C_FrameImage::C_FrameImage(const C_FrameImage& other) : I_Frame(), I_FrameImage(), C_Frame(other)
{
    // m_pixel has to point to this frame's own copy of the component, not to the one in other, so
    // it is looked up anew. The class is named because virtual calls in a constructor do not reach
    // derived classes.
    C_FrameImage::FillComponentVariables();
}

C_FrameImage::~C_FrameImage() = default;

void C_FrameImage::AddPixelComponent(E_DataType type, const std::vector<void*>& planes)
{
    std::unique_ptr<C_Component> pixel(CreateComponent(type, COMPONENT_PIXEL, planes));
    if (!pixel)
        throwNoPixelComponent();
    m_pixel = pixel.get();
    AddComponent(pixel.release());
}

// Optional components may change freely; among the rest only "PIXEL" may. An unknown name is
// therefore refused here as well, before the base class looks for it.
void C_FrameImage::ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues)
{
    const int index = GetComponentIndex(name);
    if (index >= 0 && IsOptionalComponent(index))
    {
        C_Frame::ChangeComponentsDataType(name, type, keepValues);
        return;
    }
    if (name != COMPONENT_PIXEL)
        throwTypeChangeRefused();
    C_Frame::ChangeComponentsDataType(name, type, keepValues);
    // The base class has replaced the component, so the old pointer no longer belongs to this
    // frame.
    m_pixel = GetComponentClass(COMPONENT_PIXEL);
}

// Copies base data and the components other than "PIXEL", without their values. The target must
// already have its pixel component, which is skipped here so that it does not get a second one.
void C_FrameImage::CopyStructureInto(C_FrameImage& target) const
{
    CopyBaseData(&target);
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        const C_Component* component = GetComponentClass(i);
        if (component->GetName() != COMPONENT_PIXEL)
            target.AddComponent(component->CopyComponent(false));
    }
    target.FillComponentVariables();
}

I_Frame* C_FrameImage::CopyFrame(bool withData)
{
    if (withData)
        return new C_FrameImage(*this);
    auto copy = std::make_unique<C_FrameImage>(GetSizeX(), GetSizeY(), GetSizeZ(), GetDataType());
    CopyStructureInto(*copy);
    return copy.release();
}

// Goes by the exact name rather than m_pixel, so a frame that found its pixels only by the name's
// beginning reports DT_UNKNOWN.
E_DataType C_FrameImage::GetDataType() const
{
    const C_Component* pixel = GetComponentClass(COMPONENT_PIXEL);
    return pixel != nullptr ? pixel->GetDataType() : DT_UNKNOWN;
}

const Hn::LinearScale& C_FrameImage::GetScaleI() const
{
    return m_pixel != nullptr ? m_pixel->GetScale() : C_Frame::GetScaleI();
}

void C_FrameImage::SetScaleI(const Hn::LinearScale& scale)
{
    // Without a pixel component the scale is dropped silently.
    if (m_pixel != nullptr)
        m_pixel->SetScale(scale);
}

void C_FrameImage::SetZero()
{
    // Only pixel planes are cleared; a mask or other optional component keeps its values.
    for (unsigned int z = 0; z < GetSizeZ(); ++z)
        if (I_PlaneBase* plane = GetPixelPlane(z))
            plane->SetZero();
}

void C_FrameImage::SetConstantValue(double value)
{
    for (unsigned int z = 0; z < GetSizeZ(); ++z)
        if (I_PlaneBase* plane = GetPixelPlane(z))
            plane->SetConstantValueBase(value);
}

bool C_FrameImage::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

bool C_FrameImage::operator==(const I_Frame& other) const
{
    return dynamic_cast<const C_FrameImage*>(&other) != nullptr && C_Frame::operator==(other);
}

// Makes a new frame of the given type, owned by the caller, and leaves this one unchanged. Double,
// float, int32 and word are accepted as targets. Pixels are converted while copying, and the other
// components are copied with their values in their own types.
I_FrameImage* C_FrameImage::ConvertImageData(E_DataType type)
{
    if (type != DT_DOUBLE && type != DT_FLOAT && type != DT_INT32 && type != DT_WORD)
        RTE_THROW(RTE::Exception, QStringLiteral("The source frame's data type is not supported by this method."));
    // The conversion writes every pixel of the new planes: they start without values.
    std::unique_ptr<I_FrameImage> converted(CreateUninitializedImageFrame(type, GetSizeX(), GetSizeY(), GetSizeZ()));
    // Second attempt with zero-filled planes, for instance when a size is 0, which
    // CreateUninitializedImageFrame() answers with null.
    if (converted == nullptr)
        converted.reset(C_FrameFactory::GetInstance()->CreateFrameImage(
            C_FrameImageParam(GetSizeX(), GetSizeY(), GetSizeZ(), {}, type)));
    auto* target = dynamic_cast<C_FrameImage*>(converted.get());
    if (target == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    target->SetName(GetName());
    target->CopyAttributes(GetAttributes());
    target->SetScaleI(GetScaleI());
    target->SetScaleX(GetScaleX());
    target->SetScaleY(GetScaleY());
    target->SetScaleZ(GetScaleZ());
    for (unsigned int z = 0; z < GetSizeZ(); ++z)
    {
        const I_PlaneBase* from = GetPixelPlane(z);
        I_PlaneBase* to = target->GetPixelPlane(z);
        if (to == nullptr)
            continue;
        // The new planes may hold arbitrary values. When the copy below would not cover the whole
        // plane, or there is nothing to copy, it must be cleared first.
        if (from == nullptr || from->GetSizeX() != to->GetSizeX() || from->GetSizeY() != to->GetSizeY())
            to->SetZero();
        if (from != nullptr)
            Detail::CopyRect(*from, 0, 0, *to, 0, 0, std::min(from->GetSizeX(), to->GetSizeX()),
                             std::min(from->GetSizeY(), to->GetSizeY()));
    }
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        const C_Component* component = GetComponentClass(i);
        if (component->GetName() != COMPONENT_PIXEL)
            target->AddComponent(component->CopyComponent(true));
    }
    target->FillComponentVariables();
    return converted.release();
}

double C_FrameImage::GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const
{
    const I_PlaneBase* plane = GetPixelPlane(z);
    // A missing plane reads as 0, and the setters ignore writes to one.
    return plane != nullptr ? plane->GetPixelDouble(x, y) : 0.0;
}

int C_FrameImage::GetPixelInt32(unsigned int x, unsigned int y, unsigned int z) const
{
    return Pixel::TruncateToInt(GetPixelDouble(x, y, z));
}

I_PlaneBase* C_FrameImage::GetPixelPlane(unsigned int z) const
{
    return m_pixel != nullptr ? m_pixel->GetPlane(z) : nullptr;
}

void* C_FrameImage::GetRawPointer(unsigned int z)
{
    // Failures derived from std::exception become null, so callers have a single case to test.
    try
    {
        I_PlaneBase* plane = GetPixelPlane(z);
        return plane != nullptr ? plane->GetDataPointer() : nullptr;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void C_FrameImage::SetPixelDouble(unsigned int x, unsigned int y, unsigned int z, double value)
{
    if (I_PlaneBase* plane = GetPixelPlane(z))
        plane->SetPixelDouble(x, y, value);
}

void C_FrameImage::SetPixelInt32(unsigned int x, unsigned int y, unsigned int z, int value)
{
    // A double holds every 32-bit integer exactly, so the detour loses nothing.
    SetPixelDouble(x, y, z, value);
}

// The caller owns the record. Its plane list is left empty, so a frame made from it gets planes of
// its own instead of sharing this frame's memory.
C_FrameBaseParam* C_FrameImage::GetFrameBaseParam() const
{
    return new C_FrameImageParam(GetSizeX(), GetSizeY(), GetSizeZ(), {}, GetDataType());
}

void C_FrameImage::FillComponentVariables()
{
    // The component named exactly "PIXEL" holds the pixels; the last one whose name
    // begins with it serves only when there is none.
    m_pixel = GetComponentClass(COMPONENT_PIXEL);
    // Runs from the end and stops at the first hit: with "PIXEL_A" at index 0 and "PIXEL_B" at
    // index 1, it takes "PIXEL_B".
    for (int i = GetComponentCount() - 1; m_pixel == nullptr && i >= 0; --i)
        if (GetComponentClass(i)->GetName().starts_with(COMPONENT_PIXEL))
            m_pixel = GetComponentClass(i);
    C_Frame::FillComponentVariables();
}

std::string C_FrameImage::GetFrameType() const
{
    return FT_IMAGE;
}

bool C_FrameImage::IsDataComponent(int index) const
{
    // The test for index >= 0 keeps a negative index from matching the result of a failed name
    // lookup.
    return C_Frame::IsDataComponent(index) || (index >= 0 && index == GetComponentIndex(COMPONENT_PIXEL));
}

bool C_FrameImage::IsDataComponent(C_Component* component) const
{
    return C_Frame::IsDataComponent(component) || (component != nullptr && component->Name() == COMPONENT_PIXEL);
}

namespace
{
// Chooses by the memory supplied: consecutive memory comes first, then a list of planes, whose
// length replaces sizeZ, and otherwise planes of the frame's own. Parameters of another kind give
// null.
I_Frame* CreateFrameImage(const C_FrameBaseParam& param)
{
    const auto* image = dynamic_cast<const C_FrameImageParam*>(&param);
    if (image == nullptr)
        return nullptr;
    if (image->imageConsecutivePlaneMemory.IsSet())
        return new C_FrameImage(*image);
    if (!image->planeMemoryList.empty())
        return new C_FrameImage(image->sizeX, image->sizeY, image->dataType, image->planeMemoryList);
    return new C_FrameImage(image->sizeX, image->sizeY, image->sizeZ, image->dataType);
}

// Initializing this constant registers the creator. It must stay below the definition of FT_IMAGE,
// because statics in one source file are initialized from top to bottom and the name is read here.
[[maybe_unused]] const bool imageFrameRegistered =
    C_FrameFactory::GetInstance()->Register(I_FrameImage::FT_IMAGE, &CreateFrameImage);
} // namespace
} // namespace BufferApi
