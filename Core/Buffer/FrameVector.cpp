/*
 * Builds, copies and edits frames whose grid points carry one U/V vector per choice, next to an
 * active-choice and an enabled value. The components are handed to the C_Frame base; the pointers
 * kept here are only shortcuts into it, set during construction and found again by name in
 * FillComponentVariables after a copy or assignment. Names made of a stem and a choice index tie
 * everything together: lookup, renaming and deletion of whole families rely on them. Point access
 * goes through bounds-checked plane helpers, so positions outside the frame read as defaults and
 * writes there do nothing.
 */
#include "Core/Buffer/FrameVector.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace BufferApi
{
namespace
{
// The scale AddVectorDataComponent gives each component it makes, until SetScaleI puts another in
// its place.
Hn::LinearScale vectorScale()
{
    return Hn::LinearScale(1.0, 0.0, QStringLiteral("pixel"), QString());
}

// No separator is added: "U" and 1 give "U1". The wide parameter takes both signed and unsigned
// choices without loss; a negative one gives a name such as "U-1", which isChoiceSuffix does not
// accept as a family member.
std::string choiceName(const std::string& name, long long choice)
{
    return name + std::to_string(choice);
}

//! Decimal digits of the choice count: the longest per-choice index a family may carry.
std::size_t choiceDigits(unsigned int choices)
{
    // The highest index is one below the count, so the digits of the count suffice: 10 choices
    // allow two digits although their indexes end at 9.
    return std::to_string(std::max(choices, 1u)).size();
}

//! Whether the text is a choice index as per-choice names carry it: decimal digits
//! without leading zero, at most `digits` of them.
bool isChoiceSuffix(const std::string& text, std::size_t digits)
{
    if (text.empty() || text.size() > digits)
        return false;
    // Comparing with the characters themselves keeps out signs, blanks and anything a locale might
    // count as a digit.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Zero itself is the one index that may begin with '0'. With two digits allowed, "0" and "10"
    // pass while "05" and "00" do not.
    return text.size() == 1 || text[0] != '0';
}

//! The per-choice index at the end of a name: up to `digits` trailing decimal digits.
std::size_t trailingDigits(const std::string& name, std::size_t digits)
{
    std::size_t count = 0;
    // The length test comes before the character access, so a name made of digits alone ends the
    // loop instead of reading before its start. For "Peak12" the result is 2 with two digits
    // allowed, but 1 with one, which leaves "Peak1" as the stem.
    while (count < digits && count < name.size() && name[name.size() - 1 - count] >= '0' &&
           name[name.size() - 1 - count] <= '9')
        ++count;
    return count;
}

[[noreturn]] void throwNoVectorComponent()
{
    RTE_THROW(RTE::Exception, QStringLiteral("The vector frame has no vector component!"));
}

template <typename T>
C_Plane<T>* typedPlane(const C_Component* component, int z)
{
    if (component == nullptr || z < 0)
        return nullptr;
    // A plane of another value type comes out of the cast as null, just like a missing one, so
    // callers need a single test.
    return dynamic_cast<C_Plane<T>*>(component->GetPlane(static_cast<unsigned int>(z)));
}

template <typename T>
C_Plane<T>* planeAt(const C_Component* component, int x, int y, int z)
{
    C_Plane<T>* plane = typedPlane<T>(component, z);
    // The upper bounds are exclusive: with a width of 10, x may run from 0 to 9. The callers pass
    // x and y on to the pixel access unchecked and depend on this test.
    if (plane == nullptr || x < 0 || y < 0 || unsigned(x) >= plane->GetSizeX() || unsigned(y) >= plane->GetSizeY())
        return nullptr;
    return plane;
}
} // namespace

C_FrameVector::C_FrameVector(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type,
                             unsigned int choices, bool uninitializedValues)
    : C_Frame(sizeX, sizeY, sizeZ), m_choices(choices)
{
    // Choice 0 has to exist because data type, scale and the fill operations all work on it.
    if (choices == 0)
        RTE_THROW(RTE::Exception, QStringLiteral("Can not create a vector frame with less than one choice."));
    try
    {
        CreateComponents(type, uninitializedValues);
    }
    catch (const RTE::Exception& failure)
    {
        // The components made so far go with the frame base.
        m_u.clear();
        m_v.clear();
        m_activeChoice = nullptr;
        m_enabled = nullptr;
        // Only the message travels on, so a more specific exception type reaches the caller as a
        // plain RTE::Exception.
        RTE_THROW(RTE::Exception, failure.message());
    }
}

// The order of creation is U0, V0, U1, V1 and so on, then the active choice and the enabled flag.
// With two choices the flag is therefore the sixth component added.
void C_FrameVector::CreateComponents(E_DataType type, bool uninitializedValues)
{
    // With the room reserved, storing a pointer cannot fail after its component has already joined
    // the frame.
    m_u.reserve(m_choices);
    m_v.reserve(m_choices);
    for (unsigned int k = 0; k < m_choices; ++k)
    {
        m_u.push_back(AddVectorDataComponent(choiceName(COMPONENT_U, k), type, "The U-component could not be created.",
                                             uninitializedValues));
        m_v.push_back(AddVectorDataComponent(choiceName(COMPONENT_V, k), type, "The V-component could not be created.",
                                             uninitializedValues));
    }
    std::unique_ptr<C_Component> active(CreateOwnComponent(DT_INT32, COMPONENT_ACTIVE_CHOICE, uninitializedValues));
    if (!active)
        RTE_THROW(RTE::Exception, QStringLiteral("The ACTIVE_CHOICE-component could not be created."));
    // The pointer is noted before release() empties the unique_ptr; until then a failure still
    // deletes the component.
    m_activeChoice = active.get();
    AddComponent(active.release());
    std::unique_ptr<C_Component> enabled(CreateOwnComponent(DT_BYTE, COMPONENT_ENABLED, uninitializedValues));
    if (!enabled)
        RTE_THROW(RTE::Exception, QStringLiteral("The ENABLED-component could not be created."));
    m_enabled = enabled.get();
    AddComponent(enabled.release());
}

C_Component* C_FrameVector::CreateOwnComponent(E_DataType type, const std::string& name, bool uninitializedValues)
{
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0;
    GetSize(sizeX, sizeY, sizeZ);
    std::vector<void*> memory;
    // The product is formed in 64 bits: a slice of 70000 x 70000 has 4,900,000,000 values, more
    // than a 32-bit unsigned can hold.
    if (uninitializedValues && sizeX != 0 && sizeY != 0 && sizeZ != 0)
        memory = AllocateUninitializedPlanes(type, std::uint64_t(sizeX) * sizeY, sizeZ);
    // Without such memory (empty planes, or none to be had) the planes allocate their own
    // zero-filled values, and report what they cannot have.
    if (memory.empty())
        return CreateComponent(type, name, {});
    try
    {
        return CreateComponent(type, name, memory);
    }
    catch (...)
    {
        for (void* values : memory)
            FreePlaneValues(values, type); // a component that cannot be made leaves them here
        // The original exception continues unchanged once the planes' memory has been given back.
        throw;
    }
}

C_Component* C_FrameVector::AddVectorDataComponent(const std::string& name, E_DataType type, const char* failure,
                                                   bool uninitializedValues)
{
    std::unique_ptr<C_Component> component(CreateOwnComponent(type, name, uninitializedValues));
    if (!component)
        RTE_THROW(RTE::Exception, QString::fromLatin1(failure));
    // The scale is set while the unique_ptr still owns the component, so an exception here does
    // not leak it.
    component->SetScale(vectorScale());
    C_Component* added = component.get();
    AddComponent(component.release());
    return added;
}

C_FrameVector::C_FrameVector(const C_FrameVector& other)
    : I_Frame(), I_FrameVector(), C_Frame(other), m_choices(other.m_choices), m_gridX(other.m_gridX),
      m_gridY(other.m_gridY), m_gridZ(other.m_gridZ)
{
    // The pointers of the other frame refer to its own components, so they are looked up again in
    // this one. Within a constructor no override of a derived class is reached, which is why the
    // call names its class and a derived frame has to fill its own lists.
    C_FrameVector::FillComponentVariables();
}

C_FrameVector& C_FrameVector::operator=(const C_FrameVector& other)
{
    if (this != &other)
    {
        C_Frame::operator=(other);
        m_choices = other.m_choices;
        m_gridX = other.m_gridX;
        m_gridY = other.m_gridY;
        m_gridZ = other.m_gridZ;
        // The choice count must be taken over before this call, as it sets the length of the
        // lists. Unlike in the constructor, the call is virtual and also refreshes the lists of a
        // derived frame.
        FillComponentVariables();
    }
    return *this;
}

C_FrameVector::~C_FrameVector() = default;

// Expects the components to be in this frame already; it only adopts the count and finds them. The
// old count is kept so that a refusal can be undone.
void C_FrameVector::CopyMembers(const C_FrameVector& other)
{
    const unsigned int choices = m_choices;
    m_choices = other.m_choices;
    FillComponentVariables();
    // The choice count is that of the vector components; a count they cannot serve is refused.
    for (unsigned int k = 0; k < m_choices; ++k)
    {
        // If this frame holds only U0 and V0 and the other has two choices, k = 1 finds null; the
        // count goes back to 1 and the call throws.
        if (GetVectorComponent(0, k) == nullptr || GetVectorComponent(1, k) == nullptr ||
            (HasThirdComponent() && GetVectorComponent(2, k) == nullptr))
        {
            m_choices = choices;
            FillComponentVariables();
            RTE_THROW(RTE::Exception,
                      QStringLiteral("The vector frame has no components for %1 choices.").arg(other.m_choices));
        }
    }
    // Taken over only after the check, so a refused call leaves the grid spacing as it was.
    m_gridX = other.m_gridX;
    m_gridY = other.m_gridY;
    m_gridZ = other.m_gridZ;
}

C_Plane<int>* C_FrameVector::GetComponentPlaneActiveChoice(int z) const
{
    return typedPlane<int>(m_activeChoice, z);
}

C_Plane<unsigned char>* C_FrameVector::GetComponentPlaneEnabled(int z) const
{
    return typedPlane<unsigned char>(m_enabled, z);
}

C_Component* C_FrameVector::GetVectorComponent(unsigned int axis, unsigned int choice) const
{
    // Axis 2 yields null here; a frame with W components answers for it in its override.
    const std::vector<C_Component*>* list = axis == 0 ? &m_u : axis == 1 ? &m_v : nullptr;
    return list != nullptr && choice < list->size() ? (*list)[choice] : nullptr;
}

void C_FrameVector::AddVectorComponent(const std::string& name, E_DataType type)
{
    // Marks where the components of this call begin, so that a failure halfway through the choices
    // can remove them from the end. With three choices "Peak" adds "Peak0", "Peak1" and "Peak2".
    const int before = GetComponentCount();
    try
    {
        for (unsigned int k = 0; k < m_choices; ++k)
            C_Frame::AddComponent(choiceName(name, k), type, {});
    }
    catch (const std::exception&)
    {
        // Only the components of this call are taken back.
        while (GetComponentCount() > before)
            TakeComponent(GetComponentCount() - 1);
        RTE_THROW(RTE::Exception, QStringLiteral("The vector component could not be created."));
    }
}

void C_FrameVector::DeleteVectorComponent(const std::string& pattern)
{
    // The components of the vector data are never removed: the frame needs them.
    for (int i = 0; i < GetComponentCount();)
    {
        // After a removal the index stays put, because the next component has moved into its
        // place; advancing would skip it.
        C_Component* component = GetComponentClass(i);
        if (!IsDataComponent(component) && ComponentMatchesPattern(component, pattern))
            TakeComponent(i);
        else
            ++i;
    }
}

bool C_FrameVector::ComponentMatchesPattern(C_Component* component, std::string pattern) const
{
    if (component == nullptr)
        return false;
    const std::string name = component->GetName();
    // A name equal to the pattern has no index and does not match.
    if (name.size() <= pattern.size() || name.compare(0, pattern.size(), pattern) != 0)
        return false;
    // Only the form and length of the index count, not its value: with two choices "Peak" matches
    // "Peak0" and also "Peak7", but neither "Peak10" nor "PeakRatio0".
    return isChoiceSuffix(name.substr(pattern.size()), choiceDigits(m_choices));
}

C_Plane<int>* C_FrameVector::ActivePlane(int x, int y, int z) const
{
    return planeAt<int>(m_activeChoice, x, y, z);
}

C_Plane<unsigned char>* C_FrameVector::EnabledPlane(int x, int y, int z) const
{
    return planeAt<unsigned char>(m_enabled, x, y, z);
}

bool C_FrameVector::Exists(int x, int y, int z) const
{
    const C_Plane<int>* plane = ActivePlane(x, y, z);
    // A negative active choice marks a point without a vector. The enabled flag plays no part
    // here.
    return plane != nullptr && plane->GetPixel(unsigned(x), unsigned(y)) >= 0;
}

int C_FrameVector::GetActiveChoice(int x, int y, int z)
{
    const C_Plane<int>* plane = ActivePlane(x, y, z);
    // The 0 for a position outside the frame is also a valid choice; Exists tells the two apart.
    return plane != nullptr ? plane->GetPixel(unsigned(x), unsigned(y)) : 0;
}

void C_FrameVector::SetActiveChoice(int x, int y, int z, int choice)
{
    // The choice is stored as given, without a check against the choice count; a negative one
    // makes Exists answer false for the point.
    if (C_Plane<int>* plane = ActivePlane(x, y, z))
        plane->SetPixel(unsigned(x), unsigned(y), choice);
}

bool C_FrameVector::IsVectorEnabled(int x, int y, int z)
{
    const C_Plane<unsigned char>* plane = EnabledPlane(x, y, z);
    return plane != nullptr && plane->GetPixel(unsigned(x), unsigned(y)) != 0;
}

void C_FrameVector::SetVectorEnabled(int x, int y, int z, bool enabled)
{
    if (C_Plane<unsigned char>* plane = EnabledPlane(x, y, z))
        plane->SetPixel(unsigned(x), unsigned(y), enabled ? 1 : 0);
}

int C_FrameVector::GetComponentIndex(const std::string& name, int choice) const
{
    return C_Frame::GetComponentIndex(choiceName(name, choice));
}

I_Component* C_FrameVector::GetComponent(const std::string& name, int choice) const
{
    return C_Frame::GetComponent(GetComponentIndex(name, choice));
}

int C_FrameVector::GetComponentIndex(const std::string& name) const
{
    const int index = C_Frame::GetComponentIndex(name);
    // An exact match wins, so the fallback to choice 0 applies only when no component bears the
    // bare name.
    return index != -1 ? index : GetComponentIndex(name, 0);
}

I_Component* C_FrameVector::GetComponent(const std::string& name) const
{
    return C_Frame::GetComponent(GetComponentIndex(name));
}

void C_FrameVector::ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues)
{
    const int index = GetComponentIndex(name);
    // An unknown name and a component that is not optional are refused alike, with the same
    // message.
    if (!IsValidComponentIndex(index) || !IsOptionalComponent(index))
        RTE_THROW(RTE::Exception, QStringLiteral("Changing of data type of this component now allowed."));
    C_Frame::ChangeComponentsDataType(name, type, keepValues);
}

E_DataType C_FrameVector::GetDataType() const
{
    // U0 stands for the whole frame, since the constructor makes the U and V components with one
    // type.
    return !m_u.empty() && m_u[0] != nullptr ? m_u[0]->GetDataType() : DT_UNKNOWN;
}

const Hn::LinearScale& C_FrameVector::GetScaleI() const
{
    return !m_u.empty() && m_u[0] != nullptr ? m_u[0]->GetScale() : C_Frame::GetScaleI();
}

void C_FrameVector::SetComponentName(int index, const std::string& name)
{
    C_Component* component = GetComponentClass(index);
    // Components of the vector data keep their names, because FillComponentVariables finds them by
    // name.
    if (component == nullptr || IsDataComponent(index))
        return;
    const std::string old = component->GetName();
    const std::size_t digits = trailingDigits(old, choiceDigits(m_choices));
    std::vector<std::pair<C_Component*, std::string>> renames;
    if (digits == 0)
        renames.emplace_back(component, name);
    else
    {
        // A member of a per-choice family renames the whole family, each keeping its index.
        const std::string stem = old.substr(0, old.size() - digits);
        // With three choices, renaming "Peak1" to "Corr" gives the stem "Peak" and turns "Peak0",
        // "Peak1" and "Peak2" into "Corr0", "Corr1" and "Corr2".
        for (int i = 0; i < GetComponentCount(); ++i)
        {
            C_Component* member = GetComponentClass(i);
            if (!IsDataComponent(member) && ComponentMatchesPattern(member, stem))
                renames.emplace_back(member, name + member->GetName().substr(stem.size()));
        }
    }
    // Names held by other components are refused: lookups would find either of two.
    for (const auto& [member, newName] : renames)
    {
        // A holder that is itself being renamed is no obstacle, so a component may be given the
        // name it already has.
        const C_Component* holder = C_Frame::GetComponentClass(newName);
        if (holder != nullptr && std::none_of(renames.begin(), renames.end(),
                                              [holder](const auto& rename) { return rename.first == holder; }))
            return;
    }
    // Names change only after every new one has passed the check, so a refusal leaves the whole
    // family untouched.
    for (const auto& [member, newName] : renames)
        member->SetName(newName);
}

void C_FrameVector::SetScaleI(const Hn::LinearScale& scale)
{
    if (m_u.empty())
        throwNoVectorComponent();
    // U and V of every choice receive the same scale; missing components are passed over.
    for (std::size_t k = 0; k < m_u.size(); ++k)
    {
        if (m_u[k] != nullptr)
            m_u[k]->SetScale(scale);
        if (k < m_v.size() && m_v[k] != nullptr)
            m_v[k]->SetScale(scale);
    }
}

void C_FrameVector::FillPlanes(C_Component* component, double value) const
{
    if (component == nullptr)
        return;
    for (unsigned int z = 0; z < GetSizeZ(); ++z)
    {
        if (I_PlaneBase* plane = component->GetPlane(z))
        {
            // Zero has its own plane operation; any other value goes through the type-independent
            // setter.
            if (value == 0.0)
                plane->SetZero();
            else
                plane->SetConstantValueBase(value);
        }
    }
}

// Fills choice 0 alone and makes it the active one; the values of other choices stay. All points
// end up disabled.
void C_FrameVector::SetZero()
{
    FillPlanes(GetVectorComponent(0, 0), 0.0);
    FillPlanes(GetVectorComponent(1, 0), 0.0);
    FillPlanes(m_activeChoice, 0.0);
    FillPlanes(m_enabled, 0.0);
}

void C_FrameVector::SetConstantValue(double value)
{
    FillPlanes(GetVectorComponent(0, 0), value);
    FillPlanes(GetVectorComponent(1, 0), value);
    // The active choice becomes 0 and not the given value, so that it selects the components just
    // filled; every point is enabled.
    FillPlanes(m_activeChoice, 0.0);
    FillPlanes(m_enabled, 1.0);
}

bool C_FrameVector::operator==(const I_Frame& other) const
{
    const auto* vector = dynamic_cast<const C_FrameVector*>(&other);
    // A frame of another kind fails the cast and is unequal; the choice counts are compared before
    // the base looks at the contents.
    return vector != nullptr && vector->m_choices == m_choices && C_Frame::operator==(other);
}

bool C_FrameVector::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

C_FrameBaseParam* C_FrameVector::GetFrameBaseParam() const
{
    return new C_FrameVectorParam(GetSizeX(), GetSizeY(), GetSizeZ(), {}, GetDataType(), static_cast<int>(m_choices));
}

void C_FrameVector::CopyBaseData(C_Frame* target) const
{
    // The base part goes first. A target that is not a vector frame receives nothing more, and a
    // vector frame must already hold components for this choice count or CopyMembers throws.
    C_Frame::CopyBaseData(target);
    auto* vector = dynamic_cast<C_FrameVector*>(target);
    if (vector != nullptr && vector != this)
        vector->CopyMembers(*this);
}

void C_FrameVector::FillComponentVariables()
{
    // Exact per-choice names, so that list position k is choice k whatever else the frame holds.
    m_u.assign(m_choices, nullptr);
    m_v.assign(m_choices, nullptr);
    // A missing component leaves null at its position instead of shifting the later choices
    // forward, so users of the lists must test for null.
    for (unsigned int k = 0; k < m_choices; ++k)
    {
        m_u[k] = GetComponentClass(choiceName(COMPONENT_U, k));
        m_v[k] = GetComponentClass(choiceName(COMPONENT_V, k));
    }
    m_activeChoice = GetComponentClass(COMPONENT_ACTIVE_CHOICE);
    m_enabled = GetComponentClass(COMPONENT_ENABLED);
    C_Frame::FillComponentVariables();
}

bool C_FrameVector::IsDataComponent(int index) const
{
    return C_Frame::IsDataComponent(index) || IsDataComponent(GetComponentClass(index));
}

bool C_FrameVector::IsDataComponent(C_Component* component) const
{
    if (component == nullptr)
        return false;
    // Membership is decided by pointer, not by name, so the answer is only as current as the last
    // FillComponentVariables.
    return C_Frame::IsDataComponent(component) || component == m_activeChoice || component == m_enabled ||
           std::find(m_u.begin(), m_u.end(), component) != m_u.end() ||
           std::find(m_v.begin(), m_v.end(), component) != m_v.end();
}

void C_FrameVector::CopyStructureInto(C_FrameVector& target) const
{
    // Comes first because it settles the target's choice count and vector pointers.
    CopyBaseData(&target);
    target.CopyAttributes(GetAttributes());
    if (HasMask())
        target.CreateMask();
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        C_Component* component = GetComponentClass(i);
        // The target's constructor has already made the vector data, and a name the target can
        // already find is not added a second time.
        if (IsDataComponent(component) || target.GetComponentIndex(component->GetName()) != -1)
            continue;
        target.AddComponent(component->CopyComponent(false));
    }
    // Finds the pointers again now that the set of components has grown.
    target.FillComponentVariables();
}
} // namespace BufferApi
