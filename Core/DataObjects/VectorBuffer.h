#pragma once

// The vector buffer: the top-level data object of vector results, an ordered list of
// frames, each a VectorVolume held through a shared pointer, and one global attribute
// store that the buffer owns alone. Constructors from volumes or fields share them with
// the caller (changes through either are seen by both); the constructors from sizes, the
// copy constructor and the free operators make volumes of their own.
//
// A buffer whose volumes all own their memory is owning. A buffer made as a view on a
// buffer of the buffer model (GetVectorBufferFromBuffer) holds volumes over that
// buffer's frame memory, global attributes that live in that buffer, and a destruction
// callback that writes the volumes' grid spacings back into its vector frames. The viewed
// buffer must outlive the view, including the run of the destruction callback in the
// view's destructor, and must not lose frames meanwhile. Assignment into a view writes
// the values into the viewed memory instead of replacing the volumes.
//
// A frame index at or beyond the frame count is a caller error that ends the process.

#include "Core/Buffer/DataType.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Precondition.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace DataObjects
{
class ImageBufferVariant;

class WEXBASE_EXPORT VectorBuffer : public Variant
{
public:
    using SPtr = std::shared_ptr<VectorBuffer>;
    using ConstSPtr = std::shared_ptr<const VectorBuffer>;
    using UPtr = std::unique_ptr<VectorBuffer>;
    using Volumes = std::vector<std::shared_ptr<VectorVolume>>;
    using Fields = std::vector<std::shared_ptr<VectorField>>;
    using DestructionCallback = std::function<void(VectorBuffer&)>;

    // From volumes, shared with the caller. They must agree, checked in this order, else
    // RTE::VerificationFailed: "Size of VectorBuffer must be > 0" (empty list), "volumes
    // have different sizes.", "planes have different grids in x.", "... in y.", "... in
    // z.", "planes have different choices counts.", "planes must have same
    // HasVz-state.", "scalar field names are different." (sorted names of each volume's
    // last plane).
    //! Takes the store over; a null store becomes a new empty container.
    VectorBuffer(const Volumes& volumes, std::unique_ptr<Attributes> globalAttributes);
    //! The global store is a new container holding a copy of the given attributes.
    VectorBuffer(const Volumes& volumes, const AttributesContainer& globalAttributes);
    explicit VectorBuffer(const Volumes& volumes);
    explicit VectorBuffer(std::shared_ptr<VectorVolume> volume);
    //! One frame, a new volume that takes the argument's planes over.
    explicit VectorBuffer(VectorVolume&& volume);
    //! One frame per field, each a one-plane volume over the field itself; checked as above.
    explicit VectorBuffer(const Fields& fields);
    explicit VectorBuffer(std::shared_ptr<VectorField> field);

    // `frameCount` new owning volumes VectorVolume(size, gridX, gridY, gridZ, hasVz,
    // choices). "Size of VectorBuffer must be > 0" for frame count 0; the volume's own
    // failures pass through.
    VectorBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, unsigned int gridX,
                 unsigned int gridY, unsigned int gridZ, bool hasVz, unsigned int choices);
    VectorBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount,
                 unsigned int gridX, unsigned int gridY, unsigned int gridZ, bool hasVz, unsigned int choices);

    //! Shares the volumes and holds the store (a new empty container for null) without
    //! comparing the volumes; only an empty list fails ("Size of VectorBuffer must be > 0").
    static VectorBuffer CreateWithDifferentVolumeSizes(const Volumes& volumes,
                                                       std::unique_ptr<Attributes> globalAttributes);

    //! A deep, owning copy (new volumes, a new container with the global attributes),
    //! without destruction callback.
    VectorBuffer(const VectorBuffer& other);
    //! Takes volumes, global store and destruction callback; `other` is left with none of
    //! them and may only be destroyed.
    VectorBuffer(VectorBuffer&& other) noexcept;
    //! Runs the destruction callback, if any, with the complete buffer; then releases it.
    ~VectorBuffer() override;

    //! An owning target drops its volumes and takes deep copies of the other's (the frame
    //! counts may differ). A view keeps its volumes and receives the values in their
    //! memory, after every volume was checked: RTE::VerificationFailed "Buffers have
    //! different number of frames" or the volume's message, with nothing changed. Then the
    //! global attributes are replaced (cleared, all added). The callback stays.
    VectorBuffer& operator=(const VectorBuffer& other);
    void DeepCopyFrom(const VectorBuffer& other) { *this = other; }
    //! An owning target exchanges volumes, global store and destruction callback with
    //! `other`: the callback stays with the volumes it writes back. A view is copy-assigned
    //! and `other` stays as it was.
    VectorBuffer& operator=(VectorBuffer&& other);
    void MoveFrom(VectorBuffer&& other) { *this = std::move(other); }

    //! Replaces the callback by a copy of the given one (an empty function removes it).
    void SetDestructionCallback(const DestructionCallback& callback);

    //! True when every volume owns its memory (and for no volumes).
    bool HasOwnerShip() const;
    unsigned int getFrameCount() const { return static_cast<unsigned int>(m_volumes.size()); }
    const VectorVolume& getFrame(unsigned int index) const { return *frameAt(index, "getFrame"); }
    VectorVolume& getFrame(unsigned int index) { return *frameAt(index, "getFrame"); }
    std::shared_ptr<VectorVolume> getFrameSPtr(unsigned int index) const { return frameAt(index, "getFrameSPtr"); }
    //! Plane z of the frame (z is checked by the volume).
    const VectorField& GetVectorField(unsigned int frame, unsigned int z) const
    {
        return frameAt(frame, "GetVectorField")->getPlane(z);
    }
    VectorField& GetVectorField(unsigned int frame, unsigned int z)
    {
        return frameAt(frame, "GetVectorField")->getPlane(z);
    }
    std::shared_ptr<VectorField> GetVectorFieldSPtr(unsigned int frame, unsigned int z) const
    {
        return frameAt(frame, "GetVectorFieldSPtr")->getPlaneSPtr(z);
    }
    //! Copies the field into plane z of the frame (VectorField::DeepCopyFrom, whose checks
    //! apply); RTE::VerificationFailed "Grid sizes differ." for another grid x or y.
    void SetVectorField(unsigned int frame, unsigned int z, const VectorField& field);
    //! True for zero or one frame, else when every frame has frame 0's width, height and depth.
    bool AllFramesHaveSameSize() const;

    //! Adds a field of the name and element type to every plane of every frame, with the
    //! given intensity scale (factor 1, offset 0, no unit or description by default); on a
    //! view the frames' typed-scalar components are created or reused. An element type
    //! other than the six scalar types fails with RTE::Exception "Unsupported scalar data
    //! type" before any plane changes.
    void AddScalarField(const QString& name, BufferApi::E_DataType type);
    void AddScalarField(const QString& name, BufferApi::E_DataType type, const Hn::LinearScale& scale);

    Attributes& GetGlobalAttributes() { return *m_globalAttributes; }
    const Attributes& GetGlobalAttributes() const { return *m_globalAttributes; }
    //! Clears the global store and adds all given attributes; its own store changes nothing.
    void SetGlobalAttributes(const Attributes& attributes);
    //! Copies of the global attributes and of each frame's attributes; no scales.
    GlobalAndFrameAttributes getAttributes() const;
    //! Writes the global attributes (unless they are the own store) and the first
    //! min(frames, sets) per-frame attribute sets; scales are not applied.
    void setAllAttributes(const GlobalAndFrameAttributes& all);

    // Variant
    QString getTypeIdentifier() const override;
    //! As getAttributes, with a copy of every frame's X, Y, Z and intensity scale.
    GlobalAndFrameAttributes getAllAttributes() const override;
    std::unique_ptr<Variant> createCopy() const override;

    // Arithmetic, frame i with frame i by the volume's operators. Everything is checked
    // before the first frame changes, so a failure leaves the buffer as it was: other
    // frame counts fail with RTE::VerificationFailed "Arithmetic operations on VectorBuffer
    // don't allow different sizes." (two blanks before "don't"), a frame that does not fit
    // with the volume's message. With an image buffer only the frames below both frame
    // counts take part; the others stay as they are.
    VectorBuffer& operator+=(const VectorBuffer& other);
    VectorBuffer& operator-=(const VectorBuffer& other);
    VectorBuffer& operator*=(float factor);
    VectorBuffer& operator/=(float divisor);
    VectorBuffer& operator*=(const ImageBufferVariant& image);
    VectorBuffer& operator/=(const ImageBufferVariant& image);

private:
    //! Shares the volumes and holds the store (a new empty container for null); no check.
    VectorBuffer(const Volumes& volumes, std::unique_ptr<Attributes> globalAttributes, bool checked);
    const std::shared_ptr<VectorVolume>& frameAt(unsigned int index, const char* operation) const
    {
        WEX_EXPECTS(operation, index < m_volumes.size(), "index < getFrameCount()");
        return m_volumes[index];
    }
    void CheckArithmeticWith(const VectorBuffer& other) const;
    void CheckArithmeticWith(const ImageBufferVariant& image) const;

    Volumes m_volumes;
    std::unique_ptr<Attributes> m_globalAttributes;
    DestructionCallback m_destructionCallback;
};

// New owning buffers: a copy of the left buffer with the compound operation applied.
WEXBASE_EXPORT VectorBuffer operator+(const VectorBuffer& left, const VectorBuffer& right);
WEXBASE_EXPORT VectorBuffer operator-(const VectorBuffer& left, const VectorBuffer& right);
WEXBASE_EXPORT VectorBuffer operator*(const VectorBuffer& buffer, float factor);
WEXBASE_EXPORT VectorBuffer operator/(const VectorBuffer& buffer, float divisor);
WEXBASE_EXPORT VectorBuffer operator*(const VectorBuffer& buffer, const ImageBufferVariant& image);
WEXBASE_EXPORT VectorBuffer operator/(const VectorBuffer& buffer, const ImageBufferVariant& image);
} // namespace DataObjects

Q_DECLARE_METATYPE(std::shared_ptr<const DataObjects::VectorBuffer>)
