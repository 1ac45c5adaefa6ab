/*
 * Keeps what frame classes share: an owning list of components, scales, attributes, sizes and the
 * validity mask. The mask is an ordinary entry of the component list, and m_mask is a second,
 * non-owning pointer to it, so code that removes, replaces or copies components must update that
 * pointer too. Lookups by name go through an index or a direct search and yield -1 or null when
 * nothing matches. The mask counts as a data component, which keeps it from being renamed or
 * deleted through the general component methods.
 */
#include "Core/Buffer/Frame.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <exception>

namespace BufferApi
{
const std::string I_Frame::COMPONENT_MASK = "MASK";

I_Frame::~I_Frame() = default;

namespace
{
Hn::LinearScale pixelScale()
{
    return Hn::LinearScale(1.0, 0.0, QStringLiteral("pixel"), QString());
}

// Being noreturn, it lets callers use the component pointer straight after their null test.
[[noreturn]] void throwNoComponent(int index)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not find component with index %1 in frame!").arg(index));
}
} // namespace

C_Frame::C_Frame(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ)
    : m_scaleX(pixelScale()), m_scaleY(pixelScale()), m_scaleZ(pixelScale()), m_sizeX(sizeX), m_sizeY(sizeY),
      m_sizeZ(sizeZ)
{
    CreateStandardScales();
}

C_Frame::C_Frame(const C_Frame& other)
    : I_Frame(), m_scaleX(pixelScale()), m_scaleY(pixelScale()), m_scaleZ(pixelScale()), m_sizeX(other.m_sizeX),
      m_sizeY(other.m_sizeY), m_sizeZ(other.m_sizeZ)
{
    CopyContents(other);
}

// CopyContents appends to the component list, so the old entries go first, and m_mask is cleared
// because it pointed at one of them. The self test matters: without it the frame would empty
// itself before copying.
C_Frame& C_Frame::operator=(const C_Frame& other)
{
    if (this != &other)
    {
        m_attributes.Clear();
        m_components.clear();
        m_mask = nullptr;
        CopyContents(other);
        // The frame classes re-find their component pointers in the new list.
        FillComponentVariables();
    }
    return *this;
}

C_Frame::~C_Frame()
{
    m_attributes.Clear();
    m_mask = nullptr;
    m_components.clear();
}

// Expects an empty component list and never clears it. The mask pointer is looked up among the new
// copies, since copying the other's pointer would tie this frame to a component it does not own.
void C_Frame::CopyContents(const C_Frame& other)
{
    m_attributes.CopyFrom(other.GetAttributes());
    m_scaleX = other.m_scaleX;
    m_scaleY = other.m_scaleY;
    m_scaleZ = other.m_scaleZ;
    m_name = other.m_name;
    m_sizeX = other.m_sizeX;
    m_sizeY = other.m_sizeY;
    m_sizeZ = other.m_sizeZ;
    // With the room reserved, emplace_back cannot fail on reallocation and lose the newly made
    // component.
    m_components.reserve(m_components.size() + other.m_components.size());
    for (const auto& component : other.m_components)
        m_components.emplace_back(new C_Component(*component));
    m_mask = GetComponentClass(COMPONENT_MASK);
}

void C_Frame::CreateStandardScales()
{
    m_scaleX = pixelScale();
    m_scaleY = pixelScale();
    m_scaleZ = pixelScale();
}

void C_Frame::AddAttribute(I_AttributeBase* attribute)
{
    m_attributes.Add(attribute);
}

int C_Frame::AddComponent(const std::string& name, E_DataType type, const std::vector<void*>& planeMemory)
{
    if (GetComponentIndex(name) != -1)
        RTE_THROW(RTE::Exception, QStringLiteral("Component already exists."));
    // Reserving before the component is created means the list need not grow while the new
    // component is still held by a raw pointer.
    m_components.reserve(m_components.size() + 1);
    return AddComponent(CreateComponent(type, name, planeMemory));
}

int C_Frame::AddComponent(C_Component* component)
{
    if (component == nullptr)
        return -1;
    // Does not look for an equal name, unlike the overload that takes a name. The third component
    // added gets index 2.
    m_components.emplace_back(component);
    return static_cast<int>(m_components.size()) - 1;
}

C_Component* C_Frame::CreateComponent(E_DataType type, const std::string& name, const std::vector<void*>& planeMemory)
{
    return new C_Component(name, type, this, true, planeMemory);
}

void C_Frame::CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes)
{
    m_attributes.CopyFrom(attributes);
}

I_AttributePlane* C_Frame::CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                E_DataType type)
{
    return m_attributes.CreatePlane(name, sizeX, sizeY, type);
}

// An existing mask also answers true, in which case planeMemory is not used. Standard exceptions
// become false.
bool C_Frame::AttachMask(const std::vector<void*>& planeMemory)
{
    if (m_mask != nullptr)
        return true;
    try
    {
        // Room first: a mask that cannot be added leaves the given memory with the caller.
        m_components.reserve(m_components.size() + 1);
        std::unique_ptr<C_Component> mask(CreateComponent(DT_BYTE, COMPONENT_MASK, planeMemory));
        mask->SetScale(Hn::LinearScale(1.0, 0.0, QStringLiteral("Valid"), QStringLiteral("Mask")));
        // The mask pointer is set after the list has taken ownership, so a failure before this
        // point leaves m_mask null.
        m_components.push_back(std::move(mask));
        m_mask = m_components.back().get();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool C_Frame::CreateMask()
{
    if (m_mask != nullptr)
        return true;
    try
    {
        if (!AttachMask({}) || m_mask == nullptr)
            return false;
        for (unsigned int z = 0; z < m_mask->GetPlaneCount(); ++z)
        {
            // Starts with every pixel valid. The default value is 1 as well, so that plane parts
            // filled with the default, such as those a copy leaves uncovered, also count as valid.
            m_mask->GetPlane(z)->SetConstantValueBase(1.0);
            m_mask->GetPlane(z)->SetDefaultValueBase(1.0);
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::size_t C_Frame::DeleteAttribute(const std::string& name)
{
    return m_attributes.Remove(name);
}

void C_Frame::DeleteAttributes()
{
    m_attributes.Clear();
}

// The range test must come first, because IsOptionalComponent answers true for an index outside
// the list. The mask is refused here and goes through DeleteMask instead.
void C_Frame::DeleteComponent(int index)
{
    if (!IsValidComponentIndex(index))
        RTE_THROW(RTE::Exception, QStringLiteral("The component's index was out of bounds."));
    if (!IsOptionalComponent(index))
        RTE_THROW(RTE::Exception, QStringLiteral("This component must not be deleted."));
    // The returned pointer is dropped, which destroys the component at once.
    TakeComponent(index);
}

void C_Frame::DeleteComponent(const std::string& name)
{
    const int index = GetComponentIndex(name);
    if (index == -1)
        RTE_THROW(RTE::Exception, QStringLiteral("The component was not found."));
    DeleteComponent(index);
}

// Calls TakeComponent directly, since DeleteComponent would throw for the mask. Without a mask it
// does nothing.
void C_Frame::DeleteMask()
{
    const int index = GetComponentIndex(COMPONENT_MASK);
    if (!IsValidComponentIndex(index))
        return;
    TakeComponent(index);
    m_mask = nullptr;
}

// The index must be valid; it is not tested here. Components behind it move down by one, so
// indices held by callers go stale: after taking index 1, the former index 2 is 1.
std::unique_ptr<C_Component> C_Frame::TakeComponent(int index)
{
    std::unique_ptr<C_Component> component = std::move(m_components[index]);
    m_components.erase(m_components.begin() + index);
    if (m_mask == component.get())
        m_mask = nullptr;
    return component;
}

// Needs a valid index. The mask pointer is moved before the assignment, which destroys the old
// component and empties the parameter.
void C_Frame::ReplaceComponent(int index, std::unique_ptr<C_Component> component)
{
    if (m_mask == m_components[index].get())
        m_mask = component.get();
    m_components[index] = std::move(component);
}

const std::map<std::string, I_AttributeBase*>& C_Frame::GetAttributes() const
{
    return m_attributes.Get();
}

I_AttributeBase* C_Frame::GetAttribute(const std::string& name) const
{
    return m_attributes.Find(name);
}

int C_Frame::GetComponentCount() const
{
    return static_cast<int>(m_components.size());
}

// Compares whole names, case included, and the first match wins.
int C_Frame::GetComponentIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
        if (m_components[i]->Name() == name)
            return static_cast<int>(i);
    return -1;
}

I_Component* C_Frame::GetComponent(int index) const
{
    return GetComponentClass(index);
}

// A name that is not found becomes index -1, which the index lookup turns into null.
I_Component* C_Frame::GetComponent(const std::string& name) const
{
    return GetComponent(GetComponentIndex(name));
}

std::string C_Frame::GetComponentName(int index) const
{
    const C_Component* component = GetComponentClass(index);
    return component != nullptr ? component->GetName() : std::string();
}

// A missing component or plane reads as 0.0, so the result alone does not tell it from a stored
// zero.
double C_Frame::GetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z) const
{
    const I_PlaneBase* plane = GetComponentPlane(component, z);
    return plane != nullptr ? plane->GetPixelDouble(x, y) : 0.0;
}

I_PlaneBase* C_Frame::GetComponentPlane(int component, unsigned int z) const
{
    const C_Component* found = GetComponentClass(component);
    return found != nullptr ? found->GetPlane(z) : nullptr;
}

// A reference cannot express "none", so a bad index throws here instead of giving a fallback.
const Hn::LinearScale& C_Frame::GetComponentScale(int index) const
{
    const C_Component* component = GetComponentClass(index);
    if (component == nullptr)
        throwNoComponent(index);
    return component->GetScale();
}

E_DataType C_Frame::GetComponentType(int index) const
{
    const C_Component* component = GetComponentClass(index);
    if (component == nullptr)
        throwNoComponent(index);
    return component->GetDataType();
}

// Without a mask every position counts as valid, even one outside the frame. With a mask, a
// missing plane counts as invalid and any nonzero pixel as valid.
bool C_Frame::GetMask(unsigned int x, unsigned int y, unsigned int z) const
{
    if (m_mask == nullptr)
        return true;
    const I_PlaneBase* plane = m_mask->GetPlane(z);
    return plane != nullptr && plane->GetPixelInt32(x, y) != 0;
}

const Hn::LinearScale& C_Frame::GetScaleI() const
{
    // Static, so the returned reference outlives the frame.
    static const Hn::LinearScale neutral(1.0, 0.0, QString(), QString());
    return neutral;
}

void C_Frame::GetSize(unsigned int& x, unsigned int& y, unsigned int& z) const
{
    x = m_sizeX;
    y = m_sizeY;
    z = m_sizeZ;
}

bool C_Frame::IsOptionalComponent(int index) const
{
    return !IsDataComponent(index);
}

I_AttributeBase* C_Frame::SetAttribute(const std::string& name, E_AttributeType type)
{
    return m_attributes.Set(name, type);
}

void C_Frame::SetComponentName(int index, const std::string& name)
{
    C_Component* component = GetComponentClass(index);
    // Data components silently keep their names, because the mask is found again by its name.
    if (component == nullptr || IsDataComponent(index))
        return;
    component->SetName(name);
}

void C_Frame::SetComponentPixel(int component, unsigned int x, unsigned int y, unsigned int z, double value)
{
    if (I_PlaneBase* plane = GetComponentPlane(component, z))
        plane->SetPixelDouble(x, y, value);
}

void C_Frame::SetComponentScale(int index, const Hn::LinearScale& scale)
{
    if (C_Component* component = GetComponentClass(index))
        component->SetScale(scale);
}

// Unlike GetMask, this needs an existing mask and throws without one; a missing plane is ignored.
void C_Frame::SetMask(unsigned int x, unsigned int y, unsigned int z, bool valid)
{
    if (m_mask == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The mask component was not created yet."));
    if (I_PlaneBase* plane = m_mask->GetPlane(z))
        plane->SetPixelInt32(x, y, valid ? 1 : 0);
}

void C_Frame::SetScaleI(const Hn::LinearScale&) {}

void C_Frame::CopyScales(I_Frame* source)
{
    if (source == nullptr)
        return;
    // Reaches the frame type's own override; the version in this class discards the scale.
    SetScaleI(source->GetScaleI());
    SetScaleX(source->GetScaleX());
    SetScaleY(source->GetScaleY());
    SetScaleZ(source->GetScaleZ());
}

C_FrameBaseParam* C_Frame::GetFrameBaseParam() const
{
    return new C_FrameBaseParam(m_sizeX, m_sizeY, m_sizeZ, {});
}

// Sizes, attributes, components and the intensity scale are left as they are in the target.
void C_Frame::CopyBaseData(C_Frame* target) const
{
    if (target == nullptr || target == this)
        return;
    target->m_name = m_name;
    target->m_scaleX = m_scaleX;
    target->m_scaleY = m_scaleY;
    target->m_scaleZ = m_scaleZ;
}

// Matches by prefix, and the last match wins: with "MASK" and "MASK2" listed in that order, m_mask
// ends at "MASK2".
void C_Frame::FillComponentVariables()
{
    C_Component* mask = nullptr;
    bool maskListed = false;
    for (const auto& component : m_components)
    {
        if (component->GetName().starts_with(COMPONENT_MASK))
            mask = component.get();
        // Compares addresses without dereferencing m_mask, so a pointer to a component already
        // destroyed does no harm here.
        maskListed = maskListed || component.get() == m_mask;
    }
    // Without a component named like the mask, the mask stays only while it is still listed.
    if (mask != nullptr)
        m_mask = mask;
    else if (!maskListed)
        m_mask = nullptr;
}

bool C_Frame::IsDataComponent(int index) const
{
    if (!IsValidComponentIndex(index))
        return false;
    // Only a component whose name begins with the mask's can be the one the search for the
    // mask finds (vector frames also search the name with the choice number appended);
    // the test of the name first keeps a walk over all components linear.
    const std::string& name = m_components[index]->Name();
    // A name shorter than the prefix, such as "MA", simply compares unequal.
    if (name.compare(0, COMPONENT_MASK.size(), COMPONENT_MASK) != 0)
        return false;
    // If two components are both called "MASK", only the first is the data component here.
    return index == GetComponentIndex(COMPONENT_MASK);
}

bool C_Frame::IsDataComponent(C_Component* component) const
{
    // Goes by identity, not by name. The null test keeps a null argument from matching an absent
    // mask.
    return component != nullptr && component == m_mask;
}

C_Component* C_Frame::GetComponentClass(const std::string& name) const
{
    for (const auto& component : m_components)
        if (component->Name() == name)
            return component.get();
    return nullptr;
}

C_Component* C_Frame::GetComponentClass(int index) const
{
    return IsValidComponentIndex(index) ? m_components[index].get() : nullptr;
}

bool C_Frame::IsValidComponentIndex(int index) const
{
    // The lower bound also rejects the -1 of a failed name search.
    return index >= 0 && index < static_cast<int>(m_components.size());
}
} // namespace BufferApi
