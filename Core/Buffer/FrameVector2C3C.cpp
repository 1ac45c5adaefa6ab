// The two concrete vector frame types and their creators in the frame factory.

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <memory>

namespace BufferApi
{
namespace
{
// Runs while the base class arguments are evaluated, so a count below one throws before any
// C_FrameVector part is built. Without the test the conversion to unsigned would turn -1 into
// 4294967295 choices.
unsigned int checkedChoices(int choices)
{
    if (choices < 1)
        RTE_THROW(RTE::Exception, QStringLiteral("Can not create a vector frame with less than one choice."));
    return static_cast<unsigned int>(choices);
}

//! Plane z of the component when (x, y) lies inside it; null otherwise.
I_PlaneBase* planeAt(const C_Component* component, unsigned int x, unsigned int y, unsigned int z)
{
    // A null component is accepted here, so callers can pass the result of GetVectorComponent
    // without testing it first.
    I_PlaneBase* plane = component != nullptr ? component->GetPlane(z) : nullptr;
    return plane != nullptr && x < plane->GetSizeX() && y < plane->GetSizeY() ? plane : nullptr;
}

//! Reads the components of one choice at a point into `values`; zeros when the choice,
//! slice or position does not exist.
void readVector(const C_FrameVector& frame, unsigned int axes, unsigned int x, unsigned int y, unsigned int z,
                double* const* values, unsigned int choice)
{
    // The outputs are cleared before any test, so each early return below leaves defined values in
    // the caller's variables.
    for (unsigned int a = 0; a < axes; ++a)
        *values[a] = 0.0;
    // Component 0 (U) decides whether the point exists. If it has no plane z, or (x, y) lies
    // outside that plane, the other axes are not looked at and the vector reads as zero.
    if (choice >= frame.GetChoices() || planeAt(frame.GetVectorComponent(0, choice), x, y, z) == nullptr)
        return;
    // Each axis is looked up and bounded on its own, so a missing V or W leaves just that value at
    // 0 while the others are still read.
    for (unsigned int a = 0; a < axes; ++a)
        if (const I_PlaneBase* plane = planeAt(frame.GetVectorComponent(a, choice), x, y, z))
            *values[a] = plane->GetPixelFast(x, y);
}

// Counterpart of readVector with the same gate: a choice past the end, or a point the U plane does
// not hold, is ignored without an error, so callers get no sign that nothing was written.
void writeVector(const C_FrameVector& frame, unsigned int axes, unsigned int x, unsigned int y, unsigned int z,
                 const double* values, unsigned int choice)
{
    if (choice >= frame.GetChoices() || planeAt(frame.GetVectorComponent(0, choice), x, y, z) == nullptr)
        return;
    for (unsigned int a = 0; a < axes; ++a)
        if (C_Component* component = frame.GetVectorComponent(a, choice))
            if (I_PlaneBase* plane = component->GetPlane(z))
                plane->SetPixelDouble(x, y, values[a]);
}

// Casting the pointer rather than the reference gives null on a mismatch, so a wrong parameter
// type is reported as RTE::Exception and not as std::bad_cast. Both creators go through here.
const C_FrameVectorParam& vectorParam(const C_FrameBaseParam& param)
{
    const auto* vector = dynamic_cast<const C_FrameVectorParam*>(&param);
    if (vector == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Wrong parameter type, bit plane could not be created."));
    return *vector;
}

// The parameters are checked before the frame is allocated. The new frame is handed out as a raw
// pointer, and nothing here keeps a reference to it.
I_Frame* CreateFrameVector2C(const C_FrameBaseParam& param)
{
    const C_FrameVectorParam& vector = vectorParam(param);
    return new C_FrameVector2C(vector.sizeX, vector.sizeY, vector.sizeZ, vector.dataType, vector.choices,
                               vector.uninitializedValues);
}

I_Frame* CreateFrameVector3C(const C_FrameBaseParam& param)
{
    const C_FrameVectorParam& vector = vectorParam(param);
    return new C_FrameVector3C(vector.sizeX, vector.sizeY, vector.sizeZ, vector.dataType, vector.choices,
                               vector.uninitializedValues);
}

// The two constants exist for their initialisers: setting them up registers the creators under the
// frame type strings, the same strings that GetFrameType returns. Their values are not read, hence
// the attribute against unused warnings.
[[maybe_unused]] const bool vector2CRegistered =
    C_FrameFactory::GetInstance()->Register(I_FrameVector2C::FT_VECTOR_2C, &CreateFrameVector2C);
[[maybe_unused]] const bool vector3CRegistered =
    C_FrameFactory::GetInstance()->Register(I_FrameVector3C::FT_VECTOR_3C, &CreateFrameVector3C);
} // namespace

// Two components.

C_FrameVector2C::C_FrameVector2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type,
                                 int choices, bool uninitializedValues)
    : C_FrameVector(sizeX, sizeY, sizeZ, type, checkedChoices(choices), uninitializedValues)
{
}

// I_Frame and I_FrameVector are virtual bases, so the most derived class has to initialise them
// itself. They are default constructed; what is copied from the other frame goes through
// C_FrameVector.
C_FrameVector2C::C_FrameVector2C(const C_FrameVector2C& other)
    : I_Frame(), I_FrameVector(), C_FrameVector(other), I_FrameVector2C()
{
}

C_FrameVector2C& C_FrameVector2C::operator=(const C_FrameVector2C& other)
{
    C_FrameVector::operator=(other);
    return *this;
}

C_FrameVector2C::~C_FrameVector2C() = default;

I_Frame* C_FrameVector2C::CopyFrame(bool withData)
{
    return CopyVectorFrame(*this, withData);
}

std::string C_FrameVector2C::GetFrameType() const
{
    return FT_VECTOR_2C;
}

// The type test comes first, so a two-component frame compared with a three-component frame is
// unequal without its contents being compared.
bool C_FrameVector2C::operator==(const I_Frame& other) const
{
    return dynamic_cast<const C_FrameVector2C*>(&other) != nullptr && C_FrameVector::operator==(other);
}

bool C_FrameVector2C::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

void C_FrameVector2C::GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v,
                                unsigned int choice) const
{
    // The position in this array is the axis number that readVector passes to GetVectorComponent:
    // 0 for U, 1 for V.
    double* const values[] = {&u, &v};
    readVector(*this, 2, x, y, z, values, choice);
}

void C_FrameVector2C::SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, unsigned int choice)
{
    const double values[] = {u, v};
    writeVector(*this, 2, x, y, z, values, choice);
}

// Three components.

C_FrameVector3C::C_FrameVector3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, E_DataType type,
                                 int choices, bool uninitializedValues)
    : C_FrameVector(sizeX, sizeY, sizeZ, type, checkedChoices(choices), uninitializedValues)
{
    // The base constructor has finished by now, so GetChoices is usable. One W component is added
    // per choice, named with the choice number: two choices give "W0" and "W1".
    // FillComponentVariables relies on exactly these names.
    try
    {
        m_w.reserve(GetChoices());
        for (unsigned int k = 0; k < GetChoices(); ++k)
            m_w.push_back(AddVectorDataComponent(COMPONENT_W + std::to_string(k), type,
                                                 "The W-component could not be created.", uninitializedValues));
    }
    catch (const RTE::Exception& failure)
    {
        // Drops the pointers gathered so far and throws a new exception that carries just the
        // message of the first one.
        m_w.clear();
        RTE_THROW(RTE::Exception, failure.message());
    }
}

C_FrameVector3C::C_FrameVector3C(const C_FrameVector3C& other)
    : I_Frame(), I_FrameVector(), C_FrameVector(other), I_FrameVector3C()
{
    // m_w holds plain pointers to components, so copying the vector would leave this frame
    // pointing into the other one. They are looked up by name in this frame instead. The qualified
    // call states which version runs, as virtual calls in a constructor do not reach further
    // derived classes.
    C_FrameVector3C::FillComponentVariables();
}

C_FrameVector3C& C_FrameVector3C::operator=(const C_FrameVector3C& other)
{
    if (this != &other)
    {
        // The base assignment has to come first, because the W pointers are then looked up among
        // the components this frame holds after it.
        C_FrameVector::operator=(other);
        FillComponentVariables();
    }
    return *this;
}

C_FrameVector3C::~C_FrameVector3C() = default;

I_Frame* C_FrameVector3C::CopyFrame(bool withData)
{
    return CopyVectorFrame(*this, withData);
}

std::string C_FrameVector3C::GetFrameType() const
{
    return FT_VECTOR_3C;
}

bool C_FrameVector3C::operator==(const I_Frame& other) const
{
    return dynamic_cast<const C_FrameVector3C*>(&other) != nullptr && C_FrameVector::operator==(other);
}

bool C_FrameVector3C::operator!=(const I_Frame& other) const
{
    return !(*this == other);
}

void C_FrameVector3C::SetScaleI(const Hn::LinearScale& scale)
{
    // Tested before the base class is called, so a frame without W components throws while its
    // other scales are still unchanged.
    if (m_w.empty())
        RTE_THROW(RTE::Exception, QStringLiteral("The vector frame has no vector component!"));
    C_FrameVector::SetScaleI(scale);
    for (C_Component* w : m_w)
        if (w != nullptr)
            w->SetScale(scale);
}

void C_FrameVector3C::SetZero()
{
    // Axis 2 with choice 0 is the W component of the first choice. It is filled here because the
    // base class does not know m_w.
    FillPlanes(GetVectorComponent(2, 0), 0.0);
    C_FrameVector::SetZero();
}

void C_FrameVector3C::SetConstantValue(double value)
{
    FillPlanes(GetVectorComponent(2, 0), value);
    C_FrameVector::SetConstantValue(value);
}

// Rebuilds the W pointers from the component names, one entry per choice. Call it whenever the
// frame's components may have been replaced, otherwise m_w keeps stale pointers. An entry can be
// null, which SetScaleI and IsDataComponent allow for.
void C_FrameVector3C::FillComponentVariables()
{
    m_w.assign(GetChoices(), nullptr);
    for (unsigned int k = 0; k < GetChoices(); ++k)
        m_w[k] = GetComponentClass(COMPONENT_W + std::to_string(k));
    C_FrameVector::FillComponentVariables();
}

bool C_FrameVector3C::IsDataComponent(int index) const
{
    return C_FrameVector::IsDataComponent(index) || IsDataComponent(GetComponentClass(index));
}

bool C_FrameVector3C::IsDataComponent(C_Component* component) const
{
    // The null test matters because m_w itself may hold null entries; without it a null component
    // could be found there and count as data.
    return C_FrameVector::IsDataComponent(component) ||
           (component != nullptr && std::find(m_w.begin(), m_w.end(), component) != m_w.end());
}

// Adds axis 2 (W) to the axes of the base class. A choice past the end gives null, which planeAt
// turns into "no such point". readVector and writeVector reach W through this override.
C_Component* C_FrameVector3C::GetVectorComponent(unsigned int axis, unsigned int choice) const
{
    if (axis != 2)
        return C_FrameVector::GetVectorComponent(axis, choice);
    return choice < m_w.size() ? m_w[choice] : nullptr;
}

void C_FrameVector3C::GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v, double& w,
                                unsigned int choice) const
{
    double* const values[] = {&u, &v, &w};
    readVector(*this, 3, x, y, z, values, choice);
}

void C_FrameVector3C::SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w,
                                unsigned int choice)
{
    const double values[] = {u, v, w};
    writeVector(*this, 3, x, y, z, values, choice);
}
} // namespace BufferApi
