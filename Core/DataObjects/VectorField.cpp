/*
 * Keeps one plane of vectors as one or more choices of equal size, with an enabled flag and an
 * active choice per position, plus mask, scales, attributes and scalar fields. A field either
 * makes these parts itself through MakeOwnParts or is assembled from parts of the caller, which
 * the long constructor checks against each other. All access goes through m_enabled and
 * m_activeChoice, whether their arrays are owned or borrowed. Copying writes values into the
 * memory the target already has, while moving exchanges the parts unless the target is a view of
 * the same size. An active choice entry holds either a choice index or a processing flag code, so
 * readers must allow for both.
 */
#include "Core/DataObjects/VectorField.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace DataObjects
{
namespace
{
// Compares the sides and not the element count: 4 x 6 and 6 x 4 both have 24 elements, but an
// offset computed for one is wrong in the other.
bool SameSize(const Math::Size2T<unsigned int>& a, const Math::Size2T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height;
}

//! The size of the mask a strategy holds or will create, without creating it.
Math::Size2T<unsigned int> MaskSize(const MaskStrategy& mask)
{
    // Only a LazyMask needs this branch. The size checks of the constructor and of DeepCopyFrom
    // come through here, so a check alone leaves a lazy mask uncreated.
    if (const auto* lazy = dynamic_cast<const LazyMask*>(&mask))
        return lazy->GetSize();
    return mask.ref().GetSize();
}

//! Replaces every attribute of the target by those of the source; the source's list is
//! taken first, so that a source sharing the target's store is not emptied on the way.
void ReplaceAttributes(Attributes& target, const Attributes& source)
{
    if (&target == &source)
        return;
    const AttributesContainer copy(source.toStdVector());
    // Clearing first makes this a replacement: attributes that only the target had are gone
    // afterwards.
    target.clear();
    target.addAttributes(copy, true);
}
} // namespace

VectorField::VectorField(const Size& size, unsigned int gridX, unsigned int gridY, bool hasVz, unsigned int choices)
{
    // At least one choice must exist, because m_choices.front() is read without a further test,
    // for instance in GetVectorFieldData.
    if (choices == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid number of choices"));
    m_choices.reserve(choices);
    for (unsigned int i = 0; i < choices; ++i)
        m_choices.push_back(std::make_shared<VectorFieldData>(size, gridX, gridY, hasVz, true));
    // Must follow the loop: the choices are the only part present so far that can tell
    // MakeOwnParts the size.
    MakeOwnParts();
}

VectorField::VectorField(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY, bool hasVz,
                         unsigned int choices)
    : VectorField(Size(width, height), gridX, gridY, hasVz, choices)
{
}

// Wraps a plain mask in an InstantMask and delegates to the overload taking a strategy. A null
// mask is passed on as a null strategy, so it is reported there as "Mask is not valid." instead of
// being hidden inside a wrapper.
VectorField::VectorField(const ChoiceList& choices, bool* enabled, int* activeChoice, std::shared_ptr<Mask> mask,
                         std::shared_ptr<Hn::LinearScale> scaleX, std::shared_ptr<Hn::LinearScale> scaleY,
                         std::shared_ptr<Hn::LinearScale> scaleZ, std::shared_ptr<Hn::LinearScale> scaleI,
                         std::shared_ptr<Attributes> attributes, std::shared_ptr<ScalarFields> scalarFields)
    : VectorField(choices, enabled, activeChoice,
                  mask ? std::make_shared<InstantMask>(std::move(mask)) : std::shared_ptr<MaskStrategy>(),
                  std::move(scaleX), std::move(scaleY), std::move(scaleZ), std::move(scaleI), std::move(attributes),
                  std::move(scalarFields))
{
}

// Shares the given parts instead of copying them. The enabled and active choice arrays are only
// borrowed: m_ownedEnabled and m_ownedActiveChoice stay empty, so the caller must keep both arrays
// alive as long as the field. Their lengths cannot be checked through plain pointers; each needs
// one element per position of the field.
VectorField::VectorField(const ChoiceList& choices, bool* enabled, int* activeChoice,
                         std::shared_ptr<MaskStrategy> mask, std::shared_ptr<Hn::LinearScale> scaleX,
                         std::shared_ptr<Hn::LinearScale> scaleY, std::shared_ptr<Hn::LinearScale> scaleZ,
                         std::shared_ptr<Hn::LinearScale> scaleI, std::shared_ptr<Attributes> attributes,
                         std::shared_ptr<ScalarFields> scalarFields)
    : m_choices(choices), m_enabled(enabled), m_activeChoice(activeChoice), m_mask(std::move(mask)),
      m_scaleX(std::move(scaleX)), m_scaleY(std::move(scaleY)), m_scaleZ(std::move(scaleZ)),
      m_scaleI(std::move(scaleI)), m_attributes(std::move(attributes)), m_scalarFields(std::move(scalarFields))
{
    // The null checks come before the comparisons further down, which dereference the choices, the
    // scalar fields and the mask.
    if (m_enabled == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Enabled field is not valid."));
    if (m_activeChoice == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Active choice is not valid."));
    if (!m_mask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask is not valid."));
    if (!m_scaleX)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleX is not valid."));
    if (!m_scaleY)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleY is not valid."));
    if (!m_scaleZ)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleZ is not valid."));
    if (!m_scaleI)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleI is not valid."));
    if (!m_attributes)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Attributes are not valid."));
    if (!m_scalarFields)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar fields are not valid."));
    // Has to precede the use of m_choices.front() below, which is undefined for an empty list.
    if (m_choices.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No vector fields."));
    // A null entry in the list would be read as choice data at once: refuse it with the lot.
    if (std::any_of(m_choices.begin(), m_choices.end(), [](const auto& choice) { return !choice; }))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No vector fields."));
    // Comparing each choice with the first is enough, since equality with the same reference makes
    // them equal to one another. Other methods rely on this and ask only the first choice for grid
    // and component count.
    const VectorFieldData& first = *m_choices.front();
    for (const auto& choice : m_choices)
        if (!SameSize(choice->GetSize(), first.GetSize()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector fields have different sizes."));
    for (const auto& choice : m_choices)
        if (choice->GetGridX() != first.GetGridX() || choice->GetGridY() != first.GetGridY())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector fields have different grids."));
    for (const auto& choice : m_choices)
        if (choice->HasVz() != first.HasVz())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Vector fields have different HasVz-states: some are 2C others are 3C."));
    if (!SameSize(m_scalarFields->GetSizeOfScalarFields(), first.GetSize()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Sizes of scalar fields is different to vector field size."));
    // Every mask access indexes by the field's width; a mask of another size would be read
    // beside its memory.
    if (!SameSize(MaskSize(*m_mask), first.GetSize()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask has invalid size."));
}

// Makes a field with a single choice from the given data. The position arrays, mask, scales and
// attributes are new, with all positions enabled and choice 0 active.
VectorField::VectorField(VectorFieldData&& data)
{
    m_choices.push_back(std::make_shared<VectorFieldData>(std::move(data)));
    MakeOwnParts();
}

// Builds a field of the same shape with memory of its own, then fills it. DeepCopyFrom writes only
// into existing parts, so the choices and MakeOwnParts must come first; the shape taken from the
// source lets its checks on choice count, size and components pass. The source must have at least
// one choice, so a moved-from field cannot be copied.
VectorField::VectorField(const VectorField& other)
{
    const VectorFieldData& first = *other.m_choices.front();
    m_choices.reserve(other.m_choices.size());
    for (const auto& choice : other.m_choices)
        m_choices.push_back(std::make_shared<VectorFieldData>(choice->GetSize(), first.GetGridX(), first.GetGridY(),
                                                              first.HasVz(), true));
    MakeOwnParts();
    DeepCopyFrom(other);
}

// The arrays stay at their addresses when the owning pointers move, so the plain pointers can be
// taken over as they are. They have to be nulled in the source explicitly, as moving a plain
// pointer only copies it and the source would still point into arrays it no longer owns.
VectorField::VectorField(VectorField&& other) noexcept
    : m_choices(std::move(other.m_choices)), m_ownedEnabled(std::move(other.m_ownedEnabled)),
      m_enabled(std::exchange(other.m_enabled, nullptr)), m_ownedActiveChoice(std::move(other.m_ownedActiveChoice)),
      m_activeChoice(std::exchange(other.m_activeChoice, nullptr)), m_mask(std::move(other.m_mask)),
      m_scaleX(std::move(other.m_scaleX)), m_scaleY(std::move(other.m_scaleY)), m_scaleZ(std::move(other.m_scaleZ)),
      m_scaleI(std::move(other.m_scaleI)), m_attributes(std::move(other.m_attributes)),
      m_scalarFields(std::move(other.m_scalarFields))
{
    // States the emptiness outright. A later DeepCopyFrom into the moved-from field then fails
    // with "Different number of choices." before any null part is touched.
    other.m_choices.clear();
}

// Frees the owned arrays only; borrowed ones are reached through plain pointers and stay with
// their owner.
VectorField::~VectorField() = default;

// The target never changes its shape: choice count, size or component count that differ from the
// source raise an exception in DeepCopyFrom.
VectorField& VectorField::operator=(const VectorField& other)
{
    if (&other != this)
        DeepCopyFrom(other);
    return *this;
}

// May raise, despite being a move, because the copying branch runs the checks of DeepCopyFrom.
// After the exchange `other` holds the former parts of this field, including borrowed ones.
void VectorField::MoveFrom(VectorField&& other)
{
    if (&other == this)
        return;
    // A view must pass the values on to the memory it looks at; exchanging pointers would leave
    // that memory unchanged. With another size the values cannot fit, so a 64 x 48 view given a 32
    // x 48 field takes over the parts of that field and no longer refers to its old memory.
    if (!HasOwnerShip() && SameSize(GetSize(), other.GetSize()))
    {
        DeepCopyFrom(other);
        return;
    }
    Swap(other);
}

// Grids are not compared here, so callers that need equal spacing must check it themselves, as the
// vector buffer documents for SetVectorField.
void VectorField::DeepCopyFrom(const VectorField& other)
{
    if (&other == this)
        return;
    // Everything is checked before the first value is written.
    if (m_choices.size() != other.m_choices.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Different number of choices."));
    for (std::size_t i = 0; i < m_choices.size(); ++i)
    {
        const VectorFieldData& target = *m_choices[i];
        const VectorFieldData& source = *other.m_choices[i];
        if (!SameSize(target.GetSize(), source.GetSize()))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
        if (target.HasVz() != source.HasVz())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Source and destination have different number of vector components."));
    }
    // Fields sharing one mask strategy need neither this check nor the copy below.
    if (m_mask != other.m_mask && !SameSize(MaskSize(*m_mask), MaskSize(*other.m_mask)))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));

    // The scalar fields first: a collection on a frame may refuse the copy, and then
    // nothing has changed yet.
    if (m_scalarFields != other.m_scalarFields)
        m_scalarFields->DeepCopyFrom(*other.m_scalarFields);
    for (std::size_t i = 0; i < m_choices.size(); ++i)
        m_choices[i]->DeepCopyFrom(*other.m_choices[i]);
    const std::uint64_t count = GetRawSize();
    if (count != 0)
    {
        // Two fields may view the same arrays, and memmove, unlike memcpy, permits overlapping
        // ranges. One count serves both sides because the sizes were found equal above.
        std::memmove(m_enabled, other.m_enabled, count * sizeof(bool));
        std::memmove(m_activeChoice, other.m_activeChoice, count * sizeof(int));
    }
    // Assigns the mask's contents and keeps the strategy object, so other holders of that strategy
    // see the new mask too. The scales and attributes below are likewise changed in place.
    if (m_mask != other.m_mask)
        m_mask->ref() = other.m_mask->ref();
    m_scaleX->set(*other.m_scaleX);
    m_scaleY->set(*other.m_scaleY);
    m_scaleZ->set(*other.m_scaleZ);
    m_scaleI->set(*other.m_scaleI);
    ReplaceAttributes(*m_attributes, *other.m_attributes);
}

// Applies to all choices together, which keeps the rule of the checking constructor that they have
// one common grid.
void VectorField::SetGrid(unsigned int gridX, unsigned int gridY)
{
    for (const auto& choice : m_choices)
        choice->SetGrid(gridX, gridY);
}

// Reuses the check of the const overload. Removing const again is allowed, as this object is not
// const and the choices are held as non-const data.
VectorFieldData& VectorField::GetVectorFieldData()
{
    return const_cast<VectorFieldData&>(std::as_const(*this).GetVectorFieldData());
}

// Meant for fields with exactly one choice; with several it raises rather than silently picking
// the first.
const VectorFieldData& VectorField::GetVectorFieldData() const
{
    if (m_choices.size() > 1)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Vector field has more than one choice."));
    return *m_choices.front();
}

VectorFieldData& VectorField::GetVectorFieldData(unsigned int choice)
{
    return const_cast<VectorFieldData&>(std::as_const(*this).GetVectorFieldData(choice));
}

// Valid indices run from 0 to the choice count minus 1: with two choices, index 2 raises "Choice 2
// out of range."
const VectorFieldData& VectorField::GetVectorFieldData(unsigned int choice) const
{
    if (choice >= m_choices.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Choice %1 out of range.").arg(choice));
    return *m_choices[choice];
}

float* VectorField::GetRawPointer(tVectorComponent component, unsigned int choice) const
{
    if (choice >= m_choices.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid choice."));
    return m_choices[choice]->GetRawPointer(component);
}

// The clamped index is used both for the data written and for the active choice, so the entry
// refers to the vector just stored even when the argument was too large.
void VectorField::SetVectorAtChoice(unsigned int x, unsigned int y, unsigned int choice, const Vector& vector)
{
    const unsigned int clamped = ClampChoice(choice);
    SetVectorInternal(*m_choices[clamped], x, y, vector);
    m_activeChoice[GetArrayOffset(x, y)] = static_cast<int>(clamped);
}

// Stores the vector in the last choice and a flag code in place of the choice index: with four
// choices the vector goes to index 3. A field with one choice has its only vector overwritten. Any
// flag other than NoProcessingFlag and ProcessingFlag1 is recorded as ProcessingFlag2.
void VectorField::SetVectorWithProcessingFlag(unsigned int x, unsigned int y, int flag, const Vector& vector)
{
    if (flag == NoProcessingFlag)
    {
        SetVector(x, y, vector);
        return;
    }
    SetVectorInternal(*m_choices.back(), x, y, vector);
    m_activeChoice[GetArrayOffset(x, y)] = flag == ProcessingFlag1 ? ProcessingFlag1Code : ProcessingFlag2Code;
}

// Overwrites the active choice index with the code, so the earlier index is lost. Other flag
// values, NoProcessingFlag included, change nothing; an existing code is removed by writing an
// index, as SetVectorAtChoice does.
void VectorField::SetProcessingFlag(unsigned int x, unsigned int y, int flag)
{
    const std::uint64_t i = CheckedIndex("SetProcessingFlag", x, y);
    if (flag == ProcessingFlag1)
        m_activeChoice[i] = ProcessingFlag1Code;
    else if (flag == ProcessingFlag2)
        m_activeChoice[i] = ProcessingFlag2Code;
}

tProcessingFlag VectorField::GetProcessingFlag(unsigned int x, unsigned int y) const
{
    switch (m_activeChoice[CheckedIndex("GetProcessingFlag", x, y)])
    {
    case ProcessingFlag1Code:
        return ProcessingFlag1;
    case ProcessingFlag2Code:
        return ProcessingFlag2;
    // Ordinary choice indices end up here, as they share the array with the two codes.
    default:
        return NoProcessingFlag;
    }
}

// Enabling only sets the flag, whereas disabling also discards data, so disabling and enabling
// again does not restore the earlier state.
void VectorField::SetEnabled(unsigned int x, unsigned int y, bool enabled)
{
    m_enabled[CheckedIndex("SetEnabled", x, y)] = enabled;
    if (m_choices.size() == 1)
        SetEnabled_SpecialHandlingForSingleChoice(x, y, enabled);
    else
        SetEnabled_SpecialHandlingForMultiChoice(x, y, enabled);
}

void VectorField::SetEnabled_SpecialHandlingForSingleChoice(unsigned int x, unsigned int y, bool enabled)
{
    // The vector itself is overwritten with zero, so code that reads the data without looking at
    // the flag finds no displacement left.
    if (!enabled)
        m_choices.front()->SetVector(x, y, Vector(0.0f, 0.0f, 0.0f));
}

void VectorField::SetEnabled_SpecialHandlingForMultiChoice(unsigned int x, unsigned int y, bool enabled)
{
    // Leaves the vectors of all choices in place and resets only the entry, which drops a chosen
    // index such as 2 as well as a processing flag code.
    if (!enabled)
        m_activeChoice[CheckedIndex("SetEnabled", x, y)] = 0;
}

// Writing a vector enables its position again, so a position meant to be disabled must be disabled
// after its vector is written, not before.
void VectorField::SetVectorInternal(VectorFieldData& data, unsigned int x, unsigned int y, const Vector& vector)
{
    data.SetVector(x, y, vector);
    m_enabled[CheckedIndex("SetVector", x, y)] = true;
}

// Changes the scale object in place, as do the three setters below: every field that holds the
// same object through SetSharedScales or its constructor gets the new scale.
void VectorField::SetScaleX(const Hn::LinearScale& scale)
{
    m_scaleX->set(scale);
}

void VectorField::SetScaleY(const Hn::LinearScale& scale)
{
    m_scaleY->set(scale);
}

void VectorField::SetScaleZ(const Hn::LinearScale& scale)
{
    m_scaleZ->set(scale);
}

void VectorField::SetScaleI(const Hn::LinearScale& scale)
{
    m_scaleI->set(scale);
}

// Replaces the scale objects themselves, so the field stops following the old ones. Passing the
// same four pointers to several fields couples their scales. None may be null, because the
// setters, GetScaled and DeepCopyFrom dereference them without a test.
void VectorField::SetSharedScales(std::shared_ptr<Hn::LinearScale> scaleX, std::shared_ptr<Hn::LinearScale> scaleY,
                                  std::shared_ptr<Hn::LinearScale> scaleZ, std::shared_ptr<Hn::LinearScale> scaleI)
{
    m_scaleX = std::move(scaleX);
    m_scaleY = std::move(scaleY);
    m_scaleZ = std::move(scaleZ);
    m_scaleI = std::move(scaleI);
}

void VectorField::SetAttributes(const Attributes& attributes)
{
    ReplaceAttributes(*m_attributes, attributes);
}

// Applies the x scale to x and the y scale to y. The result carries no unit, so the two scales
// must agree on one, or the coordinates could not be combined into a distance.
template <typename T>
Math::Point2T<double> VectorField::GetScaled(const Math::Point2T<T>& position) const
{
    if (m_scaleX->getUnit() != m_scaleY->getUnit())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("X/Y-scales have different units."));
    return Math::Point2T<double>(m_scaleX->getScaled(static_cast<double>(position.x)),
                                 m_scaleY->getScaled(static_cast<double>(position.y)));
}

// The template body is visible only in this source file, so callers elsewhere can link just these
// four coordinate types; a further type needs its own line here.
template Math::Point2T<double> VectorField::GetScaled<double>(const Math::Point2T<double>&) const;
template Math::Point2T<double> VectorField::GetScaled<float>(const Math::Point2T<float>&) const;
template Math::Point2T<double> VectorField::GetScaled<int>(const Math::Point2T<int>&) const;
template Math::Point2T<double> VectorField::GetScaled<unsigned int>(const Math::Point2T<unsigned int>&) const;

// Gives the field its own default parts, replacing those it had. The choices must be in place
// already, as the size and the element count come from them.
void VectorField::MakeOwnParts()
{
    const Size size = GetSize();
    const std::uint64_t count = GetRawSize();
    m_ownedEnabled.reset(new bool[count]);
    std::fill_n(m_ownedEnabled.get(), count, true);
    // The trailing parentheses set all entries to zero, making choice 0 active everywhere; the
    // bool array above is allocated without them and therefore filled explicitly.
    m_ownedActiveChoice.reset(new int[count]());
    // From here on owned arrays are reached just like borrowed ones, and only the owning pointers
    // decide who frees them.
    m_enabled = m_ownedEnabled.get();
    m_activeChoice = m_ownedActiveChoice.get();
    m_mask = std::make_shared<InstantMask>(size.width, size.height, true);
    m_scaleX = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::X);
    m_scaleY = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Y);
    m_scaleZ = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Z);
    m_scaleI = std::make_shared<Hn::LinearScale>(1.0, 0.0, QStringLiteral("pixel"), QString());
    m_attributes = std::make_shared<AttributesContainer>();
    m_scalarFields = std::make_shared<ScalarFields>(size);
}

// Each owning pointer must be exchanged together with its plain pointer, or a field would use an
// array that the other one frees. A member added to the class has to be added here and in the move
// constructor as well.
void VectorField::Swap(VectorField& other) noexcept
{
    m_choices.swap(other.m_choices);
    m_ownedEnabled.swap(other.m_ownedEnabled);
    std::swap(m_enabled, other.m_enabled);
    m_ownedActiveChoice.swap(other.m_ownedActiveChoice);
    std::swap(m_activeChoice, other.m_activeChoice);
    m_mask.swap(other.m_mask);
    m_scaleX.swap(other.m_scaleX);
    m_scaleY.swap(other.m_scaleY);
    m_scaleZ.swap(other.m_scaleZ);
    m_scaleI.swap(other.m_scaleI);
    m_attributes.swap(other.m_attributes);
    m_scalarFields.swap(other.m_scalarFields);
}
} // namespace DataObjects
