#pragma once

// The two-dimensional vector field data object. Every grid point carries several
// candidate vectors, the choices (one VectorFieldData each, all of one size, grid and
// has-Vz state; choice 0 answers for all), an enabled flag and an active-choice value.
// A validity mask of the field's size, four calibration scales (X, Y, Z and the vector
// values I), an attribute store and a collection of scalar fields complete it.
//
// Active-choice values: 0 to choices − 1 select a choice; 4 and 5 mark processing flags 1
// and 2 with the vector in the last choice. Every reader clamps: the effective active
// choice is min(stored value read as unsigned, choices − 1), so the codes 4 and 5 and a
// stored −1 read as the last choice of a field of up to four choices. The current choice of
// a point is choice 0 in a one-choice field and the effective active choice otherwise;
// reading or writing "the vector" of a point always means the vector of its current choice.
// Choice indices given to per-point operations are clamped, never rejected; whole choices
// asked for by index are checked. A position outside the grid ends the process.
//
// A field owns its two flag arrays (sized construction, construction from a
// VectorFieldData, copies) or borrows them, above all from the "ENABLED" and
// "ACTIVE_CHOICE" planes of a buffer vector frame: the borrowed memory, and that of the
// choices' planes, must outlive the field. Choices, mask, scales, attributes and scalar
// fields are held through shared pointers and may be shared with other objects (the
// planes of a vector volume share one set of scales and one attribute store); the setters
// of values change the shared objects in place. Fields take no locks.

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/Precondition.h"
#include "Core/DataObjects/VectorFieldData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class Attributes;
class ImageVariant;
class ScalarFields;
template <typename T>
class Image;

//! A choice index, for the operations that take whole choices.
enum class tChoice : unsigned int
{
    First = 0,
    Second = 1,
    Third = 2,
    Fourth = 3,
};

//! The processing flag of a point.
enum tProcessingFlag : int
{
    NoProcessingFlag = 0,
    ProcessingFlag1 = 1,
    ProcessingFlag2 = 2,
};

class WEXBASE_EXPORT VectorField
{
public:
    using Size = Math::Size2T<unsigned int>;
    using Position = Math::Point2T<unsigned int>;
    using Vector = Math::Vector3T<float>;
    using ChoiceList = std::vector<std::shared_ptr<VectorFieldData>>;

    //! Active-choice values of the two processing flags.
    static constexpr int ProcessingFlag1Code = 4;
    static constexpr int ProcessingFlag2Code = 5;

    //! A new owning field of `choices` zero choices: every point enabled with active choice
    //! 0, an all-valid mask, scales X, Y and Z from their presets, scale I factor 1, offset
    //! 0, unit "pixel" and no description, empty attributes and scalar fields. 0 choices
    //! throws RTE::VerificationFailed "Invalid number of choices".
    VectorField(const Size& size, unsigned int gridX, unsigned int gridY, bool hasVz, unsigned int choices);
    VectorField(unsigned int width, unsigned int height, unsigned int gridX, unsigned int gridY, bool hasVz,
                unsigned int choices);
    //! A view: keeps the shared pointers (nothing is copied) and points at the two flag
    //! arrays of width × height entries. Refuses, in this order, with RTE::VerificationFailed:
    //! "Enabled field is not valid.", "Active choice is not valid.", "Mask is not valid.",
    //! "ScaleX/Y/Z/I is not valid.", "Attributes are not valid.", "Scalar fields are not
    //! valid.", "No vector fields.", "Vector fields have different sizes.", "Vector fields
    //! have different grids.", "Vector fields have different HasVz-states: some are 2C others
    //! are 3C.", "Sizes of scalar fields is different to vector field size." and "Mask has
    //! invalid size.".
    VectorField(const ChoiceList& choices, bool* enabled, int* activeChoice, std::shared_ptr<Mask> mask,
                std::shared_ptr<Hn::LinearScale> scaleX, std::shared_ptr<Hn::LinearScale> scaleY,
                std::shared_ptr<Hn::LinearScale> scaleZ, std::shared_ptr<Hn::LinearScale> scaleI,
                std::shared_ptr<Attributes> attributes, std::shared_ptr<ScalarFields> scalarFields);
    //! The same with the mask held through a strategy: a LazyMask creates it on first access
    //! (views on frames without a mask plane). The same refusals.
    VectorField(const ChoiceList& choices, bool* enabled, int* activeChoice, std::shared_ptr<MaskStrategy> mask,
                std::shared_ptr<Hn::LinearScale> scaleX, std::shared_ptr<Hn::LinearScale> scaleY,
                std::shared_ptr<Hn::LinearScale> scaleZ, std::shared_ptr<Hn::LinearScale> scaleI,
                std::shared_ptr<Attributes> attributes, std::shared_ptr<ScalarFields> scalarFields);
    //! A one-choice field around the moved data (a borrowing VectorFieldData stays a view of
    //! its planes), with owned flag arrays and the defaults of the sized constructor.
    explicit VectorField(VectorFieldData&& data);

    //! An owning deep copy of any field, views included, with the source's grid.
    VectorField(const VectorField& other);
    //! Takes every member; the source may only be destroyed afterwards.
    VectorField(VectorField&& other) noexcept;
    ~VectorField();

    VectorField& operator=(const VectorField& other);
    VectorField& operator=(VectorField&& other)
    {
        MoveFrom(std::move(other));
        return *this;
    }
    //! A view of the same size copies the values into its memory; otherwise the two fields
    //! exchange all their members.
    void MoveFrom(VectorField&& other);
    //! Copies vectors, flags, mask values, scale values, attributes and scalar fields of a
    //! field of the same structure into this one's (possibly borrowed or shared) objects; the
    //! grid stays. Throws RTE::VerificationFailed ("Different number of choices.", the size
    //! and component messages of VectorFieldData, "Source and destination have different
    //! sizes." for the mask) before anything is written.
    void DeepCopyFrom(const VectorField& other);

    // Structure; choice 0 answers.
    unsigned int GetWidth() const { return m_choices.front()->GetWidth(); }
    unsigned int GetHeight() const { return m_choices.front()->GetHeight(); }
    const Size& GetSize() const { return m_choices.front()->GetSize(); }
    unsigned int GetGridX() const { return m_choices.front()->GetGridX(); }
    unsigned int GetGridY() const { return m_choices.front()->GetGridY(); }
    bool HasVz() const { return m_choices.front()->HasVz(); }
    unsigned int GetChoicesCount() const { return static_cast<unsigned int>(m_choices.size()); }
    std::uint64_t GetRawSize() const { return std::uint64_t(GetWidth()) * GetHeight(); }
    bool HasOwnerShip() const { return m_ownedEnabled != nullptr; }
    bool IsValidPosition(unsigned int x, unsigned int y) const { return x < GetWidth() && y < GetHeight(); }
    bool IsValidPosition(const Position& pos) const { return IsValidPosition(pos.x, pos.y); }
    std::uint64_t GetArrayOffset(unsigned int x, unsigned int y) const { return x + std::uint64_t(y) * GetWidth(); }
    std::uint64_t GetArrayOffset(const Position& pos) const { return GetArrayOffset(pos.x, pos.y); }
    Position GetPixelPos(unsigned int x, unsigned int y) const { return m_choices.front()->GetPixelPos(x, y); }
    Position GetPixelPos(const Position& pos) const { return GetPixelPos(pos.x, pos.y); }
    //! Sets the grid of every choice.
    void SetGrid(unsigned int gridX, unsigned int gridY);

    //! The only choice; more than one throws RTE::VerificationFailed "Vector field has more
    //! than one choice.".
    VectorFieldData& GetVectorFieldData();
    const VectorFieldData& GetVectorFieldData() const;
    //! Choice i; i ≥ choices throws RTE::VerificationFailed "Choice <i> out of range.".
    VectorFieldData& GetVectorFieldData(unsigned int choice);
    const VectorFieldData& GetVectorFieldData(unsigned int choice) const;
    VectorFieldData& GetVectorFieldData(tChoice choice) { return GetVectorFieldData(unsigned(choice)); }
    const VectorFieldData& GetVectorFieldData(tChoice choice) const { return GetVectorFieldData(unsigned(choice)); }
    //! The plane of a choice; a choice ≥ choices throws RTE::VerificationFailed "Invalid choice.".
    float* GetRawPointer(tVectorComponent component, unsigned int choice) const;
    float* GetRawPointer(tVectorComponent component, tChoice choice) const
    {
        return GetRawPointer(component, unsigned(choice));
    }
    //! The flag arrays, writable, for bulk copies.
    bool* GetEnabledRawPointer() const { return m_enabled; }
    int* GetActiveChoiceRawPointer() const { return m_activeChoice; }

    // Vectors of the current choice.
    Vector GetVector(unsigned int x, unsigned int y) const { return CurrentChoice(x, y).GetVector(x, y); }
    Vector GetVector(const Position& pos) const { return GetVector(pos.x, pos.y); }
    Vector operator()(unsigned int x, unsigned int y) const { return GetVector(x, y); }
    Vector operator()(const Position& pos) const { return GetVector(pos.x, pos.y); }
    Vector operator[](const Position& pos) const { return GetVector(pos.x, pos.y); }
    //! Choice min(c, choices − 1); choice 0 in a one-choice field.
    Vector GetVectorAtChoice(unsigned int x, unsigned int y, unsigned int choice) const
    {
        return m_choices[ClampChoice(choice)]->GetVector(x, y);
    }
    Vector GetVectorAtChoice(const Position& pos, unsigned int choice) const
    {
        return GetVectorAtChoice(pos.x, pos.y, choice);
    }
    //! Stores the vector in the current choice and enables the point; the active-choice
    //! value stays.
    void SetVector(unsigned int x, unsigned int y, const Vector& vector)
    {
        SetVectorInternal(CurrentChoice(x, y), x, y, vector);
    }
    void SetVector(const Position& pos, const Vector& vector) { SetVector(pos.x, pos.y, vector); }
    //! Stores the vector in choice c' = min(c, choices − 1), enables the point and makes c'
    //! its active choice.
    void SetVectorAtChoice(unsigned int x, unsigned int y, unsigned int choice, const Vector& vector);
    void SetVectorAtChoice(const Position& pos, unsigned int choice, const Vector& vector)
    {
        SetVectorAtChoice(pos.x, pos.y, choice, vector);
    }
    //! Flag 0: SetVector. Otherwise the vector goes into the last choice, the point is
    //! enabled and its active-choice value becomes 4 for flag 1 and 5 for any other flag.
    void SetVectorWithProcessingFlag(unsigned int x, unsigned int y, int flag, const Vector& vector);
    void SetVectorWithProcessingFlag(const Position& pos, int flag, const Vector& vector)
    {
        SetVectorWithProcessingFlag(pos.x, pos.y, flag, vector);
    }
    //! Flag 1 stores 4, flag 2 stores 5, any other flag does nothing.
    void SetProcessingFlag(unsigned int x, unsigned int y, int flag);
    void SetProcessingFlag(const Position& pos, int flag) { SetProcessingFlag(pos.x, pos.y, flag); }
    //! 1 for a stored 4, 2 for a stored 5, else 0.
    tProcessingFlag GetProcessingFlag(unsigned int x, unsigned int y) const;
    tProcessingFlag GetProcessingFlag(const Position& pos) const { return GetProcessingFlag(pos.x, pos.y); }
    //! The effective (clamped) active choice.
    unsigned int GetActiveChoice(unsigned int x, unsigned int y) const
    {
        return ClampChoice(static_cast<unsigned int>(m_activeChoice[CheckedIndex("GetActiveChoice", x, y)]));
    }
    unsigned int GetActiveChoice(const Position& pos) const { return GetActiveChoice(pos.x, pos.y); }
    //! Stores min(c, choices − 1), which clears a processing flag.
    void SetActiveChoice(unsigned int x, unsigned int y, unsigned int choice)
    {
        m_activeChoice[CheckedIndex("SetActiveChoice", x, y)] = static_cast<int>(ClampChoice(choice));
    }
    void SetActiveChoice(const Position& pos, unsigned int choice) { SetActiveChoice(pos.x, pos.y, choice); }
    //! Disabling zeroes the vector of a one-choice field and sets the active choice of a
    //! multi-choice field to 0 (its vectors stay); enabling changes nothing else.
    void SetEnabled(unsigned int x, unsigned int y, bool enabled);
    void SetEnabled(const Position& pos, bool enabled) { SetEnabled(pos.x, pos.y, enabled); }
    //! The disabling halves of SetEnabled on their own; both do nothing for `true`.
    void SetEnabled_SpecialHandlingForSingleChoice(unsigned int x, unsigned int y, bool enabled);
    void SetEnabled_SpecialHandlingForMultiChoice(unsigned int x, unsigned int y, bool enabled);
    //! Any non-zero byte counts as enabled (frame memory may hold other values than 0 and 1).
    bool IsEnabled(unsigned int x, unsigned int y) const
    {
        return reinterpret_cast<const unsigned char*>(m_enabled)[CheckedIndex("IsEnabled", x, y)] != 0;
    }
    bool IsEnabled(const Position& pos) const { return IsEnabled(pos.x, pos.y); }
    bool IsMaskValid(unsigned int x, unsigned int y) const { return m_mask->ref().IsValid(x, y); }
    bool IsMaskValid(const Position& pos) const { return IsMaskValid(pos.x, pos.y); }
    void SetMaskValid(unsigned int x, unsigned int y, bool valid) { m_mask->ref().SetValid(x, y, valid); }
    void SetMaskValid(const Position& pos, bool valid) { SetMaskValid(pos.x, pos.y, valid); }
    //! Enabled and valid; the mask is read for enabled points only.
    bool IsMaskValidAndEnabled(unsigned int x, unsigned int y) const { return IsEnabled(x, y) && IsMaskValid(x, y); }
    bool IsMaskValidAndEnabled(const Position& pos) const { return IsMaskValidAndEnabled(pos.x, pos.y); }
    //! Stores the vector in the given choice data and enables the point.
    void SetVectorInternal(VectorFieldData& data, unsigned int x, unsigned int y, const Vector& vector);

    // Mask, scales, attributes and scalar fields.
    Mask& GetMask() { return m_mask->ref(); }
    const Mask& GetMask() const { return m_mask->ref(); }
    std::shared_ptr<Mask> GetSharedMask() { return m_mask->sptr(); }
    std::shared_ptr<const Mask> GetSharedMask() const { return m_mask->sptr(); }
    Hn::LinearScale& GetScaleX() { return *m_scaleX; }
    const Hn::LinearScale& GetScaleX() const { return *m_scaleX; }
    Hn::LinearScale& GetScaleY() { return *m_scaleY; }
    const Hn::LinearScale& GetScaleY() const { return *m_scaleY; }
    Hn::LinearScale& GetScaleZ() { return *m_scaleZ; }
    const Hn::LinearScale& GetScaleZ() const { return *m_scaleZ; }
    Hn::LinearScale& GetScaleI() { return *m_scaleI; }
    const Hn::LinearScale& GetScaleI() const { return *m_scaleI; }
    //! Copy the values into the held scale object (its change callback stays and is called);
    //! every sharer sees the change.
    void SetScaleX(const Hn::LinearScale& scale);
    void SetScaleY(const Hn::LinearScale& scale);
    void SetScaleZ(const Hn::LinearScale& scale);
    void SetScaleI(const Hn::LinearScale& scale);
    std::shared_ptr<Hn::LinearScale> GetScaleXShared() const { return m_scaleX; }
    std::shared_ptr<Hn::LinearScale> GetScaleYShared() const { return m_scaleY; }
    std::shared_ptr<Hn::LinearScale> GetScaleZShared() const { return m_scaleZ; }
    std::shared_ptr<Hn::LinearScale> GetScaleIShared() const { return m_scaleI; }
    //! Holds the four given scale objects from now on.
    void SetSharedScales(std::shared_ptr<Hn::LinearScale> scaleX, std::shared_ptr<Hn::LinearScale> scaleY,
                         std::shared_ptr<Hn::LinearScale> scaleZ, std::shared_ptr<Hn::LinearScale> scaleI);
    Attributes& GetAttributes() { return *m_attributes; }
    const Attributes& GetAttributes() const { return *m_attributes; }
    std::shared_ptr<Attributes> GetAttributesSPtr() { return m_attributes; }
    //! Clears the held store and adds every attribute of the argument (its own store included).
    void SetAttributes(const Attributes& attributes);
    //! Exchanges the held store pointer with the argument.
    void SwapAttributes(std::shared_ptr<Attributes>& attributes) { m_attributes.swap(attributes); }
    ScalarFields& GetScalarFields() { return *m_scalarFields; }
    const ScalarFields& GetScalarFields() const { return *m_scalarFields; }

    //! A raw position (as GetPixelPos gives) in the units of scales X and Y; the grid is not
    //! applied. Units differing (case-sensitively) throw RTE::VerificationFailed "X/Y-scales
    //! have different units.". Defined for double, float, int and unsigned int.
    template <typename T>
    Math::Point2T<double> GetScaled(const Math::Point2T<T>& position) const;

    // Arithmetic. A point takes part when it is enabled and valid here (and enabled in the
    // other field, or valid in the image's mask); results go into the current choice and
    // enable the point; 2C operands contribute Vz = 0 and 2C targets drop it. The number of
    // choices never changes. Every check comes before the first change.
    //! The mask becomes the AND of both masks; points enabled here and disabled in the other
    //! field are disabled (SetEnabled); points valid in the combined mask get the sum or
    //! difference. Sizes, grid X and grid Y must agree ("Arithmetic operations on vector
    //! fields don't allow vector fields with different sizes." / "... grid sizes." / "...
    //! grid sizes in y."); masks of another size throw "Other mask has wrong size.".
    VectorField& operator+=(const VectorField& other);
    VectorField& operator-=(const VectorField& other);
    VectorField& operator+=(float value);
    VectorField& operator*=(float value);
    //! Division by 0 (either sign) gives (0, 0, 0); NaN counts as non-zero.
    VectorField& operator/=(float value);
    //! By the pixel type of the image; another type throws RTE::Exception "Unsupported image
    //! type", another size RTE::VerificationFailed "The size of the image and this vector
    //! field aren't equal.".
    VectorField& operator*=(const ImageVariant& image);
    VectorField& operator/=(const ImageVariant& image);
    //! Pixel p multiplies as float; p = 0 divides to (0, 0, 0); other divisions run in double
    //! for every pixel type but float.
    template <typename T>
    VectorField& operator*=(const Image<T>& image);
    template <typename T>
    VectorField& operator/=(const Image<T>& image);

private:
    std::uint64_t CheckedIndex(const char* operation, unsigned int x, unsigned int y) const
    {
        WEX_EXPECTS(operation, x < GetWidth(), "x < GetWidth()");
        WEX_EXPECTS(operation, y < GetHeight(), "y < GetHeight()");
        return x + std::uint64_t(y) * GetWidth();
    }
    unsigned int ClampChoice(unsigned int choice) const
    {
        const unsigned int last = GetChoicesCount() - 1;
        return choice < last ? choice : last;
    }
    //! The data of the current choice of the point.
    VectorFieldData& CurrentChoice(unsigned int x, unsigned int y) const
    {
        return *m_choices[m_choices.size() == 1 ? 0 : GetActiveChoice(x, y)];
    }
    //! Owned flag arrays (all enabled, active choice 0), all-valid mask, default scales,
    //! empty attributes and scalar fields for the size of choice 0.
    void MakeOwnParts();
    void Swap(VectorField& other) noexcept;

    ChoiceList m_choices;
    std::unique_ptr<bool[]> m_ownedEnabled;
    bool* m_enabled = nullptr;
    std::unique_ptr<int[]> m_ownedActiveChoice;
    int* m_activeChoice = nullptr;
    //! Never empty once constructed; shared by views, so that a lazy mask is made once.
    std::shared_ptr<MaskStrategy> m_mask;
    std::shared_ptr<Hn::LinearScale> m_scaleX;
    std::shared_ptr<Hn::LinearScale> m_scaleY;
    std::shared_ptr<Hn::LinearScale> m_scaleZ;
    std::shared_ptr<Hn::LinearScale> m_scaleI;
    std::shared_ptr<Attributes> m_attributes;
    std::shared_ptr<ScalarFields> m_scalarFields;
};

// One-choice results with the size, grid and has Vz of the (first) field, its scale values,
// attributes and a deep copy of its scalar fields.
//! Valid where both masks are valid; disabled where either field is; else the sum
//! (difference) where valid and (0, 0, 0) where not. The checks of operator+=.
WEXBASE_EXPORT VectorField operator+(const VectorField& a, const VectorField& b);
WEXBASE_EXPORT VectorField operator-(const VectorField& a, const VectorField& b);
//! The number saturates to the finite float range (NaN stays); the mask is copied; enabled
//! points invalid in the mask become (0, 0, 0); dividing by 0 gives (0, 0, 0).
WEXBASE_EXPORT VectorField operator*(const VectorField& field, double value);
WEXBASE_EXPORT VectorField operator/(const VectorField& field, double value);
//! A copy of the field (all choices) with the compound operator applied.
WEXBASE_EXPORT VectorField operator*(const VectorField& field, const ImageVariant& image);
WEXBASE_EXPORT VectorField operator/(const VectorField& field, const ImageVariant& image);

#define WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(T)                                                                    \
    extern template VectorField& VectorField::operator*=<T>(const Image<T>&);                                          \
    extern template VectorField& VectorField::operator/=<T>(const Image<T>&);
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned char)
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned short)
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned int)
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(int)
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(float)
WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS(double)
#undef WEX_DECLARE_VECTOR_FIELD_IMAGE_OPERATORS

extern template Math::Point2T<double> VectorField::GetScaled<double>(const Math::Point2T<double>&) const;
extern template Math::Point2T<double> VectorField::GetScaled<float>(const Math::Point2T<float>&) const;
extern template Math::Point2T<double> VectorField::GetScaled<int>(const Math::Point2T<int>&) const;
extern template Math::Point2T<double> VectorField::GetScaled<unsigned int>(const Math::Point2T<unsigned int>&) const;
} // namespace DataObjects
