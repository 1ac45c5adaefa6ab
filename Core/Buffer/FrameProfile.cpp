/*
 * Keeps a set of profiles in two planes, one row of x values and one row per profile, and reads or
 * writes them by point and profile index. The constructor builds both components and caches raw
 * pointers to their planes. The value accessors go through these pointers, while GetProfilePlane
 * and GetXValuesPlane look the component up by name. The cached pointers do not own the planes, so
 * FillComponentVariables has to run again once components are copied or replaced. Resize changes
 * the planes first and the row count of the frame last.
 */
#include "Core/Buffer/FrameProfile.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace BufferApi
{
namespace
{
// Null both for a missing component and for a plane that is not a C_PlaneBase; callers test for
// this one value.
C_PlaneBase* firstPlaneOf(const C_Component* component)
{
    return component != nullptr ? dynamic_cast<C_PlaneBase*>(component->GetPlane(0)) : nullptr;
}

// For example, -1 becomes 4294967295 with a 32-bit unsigned int.
unsigned int indexOf(int index)
{
    // Negative indices become values beyond every plane.
    return static_cast<unsigned int>(index);
}
} // namespace

C_FrameProfile::C_FrameProfile(unsigned int points, unsigned int profiles, E_DataType type)
    : C_Frame(points, profiles, 1)
{
    // The x values are one row: the component is made while the frame is one row high.
    SetSizeY(1);
    std::unique_ptr<C_Component> xValues(CreateComponent(type, COMPONENT_XVALUES, {}));
    // Restored before the profiles component is made, which needs the full height: 100 points and
    // 5 profiles give planes of 100 x 1 and 100 x 5.
    SetSizeY(profiles);
    if (!xValues)
        RTE_THROW(RTE::Exception, QStringLiteral("The x-values component could not be created."));
    // Taken while the unique_ptr still holds the component, which is empty after release(); a
    // throw before that point destroys the component.
    m_xValues = firstPlaneOf(xValues.get());
    if (m_xValues == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The x-values plane could not be created."));
    AddComponent(xValues.release());

    std::unique_ptr<C_Component> values(CreateComponent(type, COMPONENT_PROFILES, {}));
    if (!values)
        RTE_THROW(RTE::Exception, QStringLiteral("The profiles component could not be created."));
    m_profiles = firstPlaneOf(values.get());
    if (m_profiles == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The profiles plane could not be created."));
    AddComponent(values.release());
}

// The cached pointers are not taken from the other frame, whose planes they refer to. They start
// as null and are then looked up among the components of this frame.
C_FrameProfile::C_FrameProfile(const C_FrameProfile& other) : I_Frame(), C_Frame(other), I_FrameProfile()
{
    C_FrameProfile::FillComponentVariables();
}

C_FrameProfile::~C_FrameProfile() = default;

void C_FrameProfile::ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues)
{
    const int index = GetComponentIndex(name);
    if (index < 0 || !IsOptionalComponent(index))
        RTE_THROW(RTE::Exception, QStringLiteral("Changing of data type of this component now allowed."));
    C_Frame::ChangeComponentsDataType(name, type, keepValues);
}

I_Frame* C_FrameProfile::CopyFrame(bool withData)
{
    if (withData)
        return new C_FrameProfile(*this);
    // The constructor already makes the two fixed components, so the loop below adds just the
    // remaining ones.
    auto copy = std::make_unique<C_FrameProfile>(GetSizeX(), GetSizeY(), GetDataType());
    CopyBaseData(copy.get());
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        const std::string name = GetComponentName(i);
        if (name != COMPONENT_PROFILES && name != COMPONENT_XVALUES)
            copy->AddComponent(name, GetComponentType(i), {});
    }
    // Runs after the loop so that the lookup sees the added components too.
    copy->FillComponentVariables();
    return copy.release();
}

void C_FrameProfile::CopyRect(unsigned int, unsigned int, unsigned int, I_Frame*, unsigned int, unsigned int,
                              unsigned int, unsigned int, unsigned int)
{
}

void C_FrameProfile::CopyPlane(unsigned int, I_Frame*, unsigned int) {}

E_DataType C_FrameProfile::GetDataType() const
{
    const C_Component* profiles = GetComponentClass(COMPONENT_PROFILES);
    return profiles != nullptr ? profiles->GetDataType() : DT_UNKNOWN;
}

void C_FrameProfile::SetZero()
{
    if (m_profiles != nullptr)
        m_profiles->SetZero();
    if (m_xValues != nullptr)
        m_xValues->SetZero();
}

void C_FrameProfile::SetConstantValue(double) {}

bool C_FrameProfile::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

// The cast rejects other kinds of frame before the base class compares the contents.
bool C_FrameProfile::operator==(const I_Frame& other) const
{
    return dynamic_cast<const C_FrameProfile*>(&other) != nullptr && C_Frame::operator==(other);
}

void C_FrameProfile::AddProfile()
{
    // Goes through the checks of Resize; at the largest unsigned value the sum wraps to 0, which
    // is refused there.
    Resize(GetSizeY() + 1);
}

I_PlaneBase* C_FrameProfile::GetProfilePlane() const
{
    return GetComponentPlane(GetComponentIndex(COMPONENT_PROFILES), 0);
}

double C_FrameProfile::GetProfileValue(int point, int profile) const
{
    return m_profiles != nullptr ? m_profiles->GetPixelDouble(indexOf(point), indexOf(profile)) : 0.0;
}

std::vector<double> C_FrameProfile::GetProfileValues(int point) const
{
    // Empty without a profiles plane, otherwise one entry per row, even when the point lies
    // outside.
    std::vector<double> values;
    if (m_profiles == nullptr)
        return values;
    values.reserve(GetSizeY());
    for (unsigned int p = 0; p < GetSizeY(); ++p)
        values.push_back(m_profiles->GetPixelDouble(indexOf(point), p));
    return values;
}

void C_FrameProfile::GetValue(int point, double& x, int profile, double& value) const
{
    x = GetXValue(point);
    value = GetProfileValue(point, profile);
}

std::vector<double> C_FrameProfile::GetValues(int point, double& x, int) const
{
    x = m_xValues != nullptr ? m_xValues->GetPixelDouble(indexOf(point), 0) : 0.0;
    return GetProfileValues(point);
}

double C_FrameProfile::GetXValue(int point) const
{
    return m_xValues != nullptr ? m_xValues->GetPixelDouble(indexOf(point), 0) : 0.0;
}

I_PlaneBase* C_FrameProfile::GetXValuesPlane() const
{
    return GetComponentPlane(GetComponentIndex(COMPONENT_XVALUES), 0);
}

void C_FrameProfile::Resize(unsigned int profileCount)
{
    // Planes refuse a range without rows or columns: refused here before anything changes.
    const unsigned int points = GetSizeX();
    // Tested before the subtractions below, where 0 - 1 would wrap to a huge number.
    if (profileCount == 0 || points == 0)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    // Planes take inclusive int bounds, so the last index, not the count, must fit into an int.
    if (profileCount - 1 > unsigned(INT_MAX) || points - 1 > unsigned(INT_MAX))
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        // The x values stay a single row however many profiles there are.
        if (GetComponentName(i) == COMPONENT_XVALUES)
            continue;
        if (I_PlaneBase* plane = GetComponentPlane(i, 0))
            plane->Resize(0, int(points - 1), 0, int(profileCount - 1));
    }
    // Comes last, so an exception from a plane leaves the row count of the frame as it was.
    SetSizeY(profileCount);
}

void C_FrameProfile::SetProfileValue(int point, int profile, double value)
{
    if (m_profiles != nullptr)
        m_profiles->SetPixelDouble(indexOf(point), indexOf(profile), value);
}

void C_FrameProfile::SetProfileValues(int point, std::vector<double> values)
{
    if (m_profiles == nullptr)
        return;
    // With 5 profiles, 8 values write 5 and drop 3, while 3 values leave profiles 3 and 4
    // untouched.
    const std::size_t count = std::min<std::size_t>(GetSizeY(), values.size());
    for (std::size_t p = 0; p < count; ++p)
        m_profiles->SetPixelDouble(indexOf(point), static_cast<unsigned int>(p), values[p]);
}

void C_FrameProfile::SetValue(int point, double x, int profile, double value)
{
    SetXValue(point, x);
    SetProfileValue(point, profile, value);
}

void C_FrameProfile::SetValues(int point, double x, std::vector<double> values)
{
    if (m_xValues != nullptr)
        m_xValues->SetPixelDouble(indexOf(point), 0, x);
    SetProfileValues(point, std::move(values));
}

void C_FrameProfile::SetXValue(int point, double x)
{
    if (m_xValues != nullptr)
        m_xValues->SetPixelDouble(indexOf(point), 0, x);
}

C_FrameBaseParam* C_FrameProfile::GetFrameBaseParam() const
{
    // Allocated for the caller, since no reference to it is kept here; the depth is fixed at 1.
    return new C_FrameProfileParam(GetSizeX(), GetSizeY(), 1, {}, GetDataType());
}

void C_FrameProfile::FillComponentVariables()
{
    // Exact names: an optional component such as "PROFILES_old" never stands in.
    m_xValues = firstPlaneOf(GetComponentClass(COMPONENT_XVALUES));
    // Null when the component is missing, which the value accessors test for.
    m_profiles = firstPlaneOf(GetComponentClass(COMPONENT_PROFILES));
    C_Frame::FillComponentVariables();
}

std::string C_FrameProfile::GetFrameType() const
{
    return FT_PROFILE;
}

bool C_FrameProfile::IsDataComponent(int index) const
{
    // A name lookup gives a negative index for a missing component, so without the test for index
    // >= 0 a negative index could match it.
    return C_Frame::IsDataComponent(index) || (index >= 0 && (index == GetComponentIndex(COMPONENT_XVALUES) ||
                                                              index == GetComponentIndex(COMPONENT_PROFILES)));
}

bool C_FrameProfile::IsDataComponent(C_Component* component) const
{
    // Compares names rather than pointers, so a component that has not been added to this frame
    // yet is recognised as well.
    return C_Frame::IsDataComponent(component) || (component != nullptr && (component->Name() == COMPONENT_XVALUES ||
                                                                            component->Name() == COMPONENT_PROFILES));
}

namespace
{
I_Frame* CreateFrameProfile(const C_FrameBaseParam& param)
{
    const auto* profile = dynamic_cast<const C_FrameProfileParam*>(&param);
    if (profile == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Wrong parameter type, bit plane could not be created."));
    // The record's depth is not used, because a profile frame has depth 1.
    return new C_FrameProfile(profile->sizeX, profile->sizeY, profile->dataType);
}

[[maybe_unused]] const bool profileFrameRegistered =
    C_FrameFactory::GetInstance()->Register(I_FrameProfile::FT_PROFILE, &CreateFrameProfile);
} // namespace
} // namespace BufferApi
