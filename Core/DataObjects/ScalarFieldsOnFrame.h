#pragma once

// The typed scalars of one plane of a buffer frame as a live scalar-field collection. The
// frame is the truth: names, count and fields are read from it when asked, and adding,
// setting, renaming, removing and assigning change its components at once. The base's
// map is a cache of frame fields that only iteration reads.
//
// Field names cross into the frame as Latin-1; names with other characters cannot be
// stored there and are refused.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ScalarFields.h"

#include <memory>
#include <optional>
#include <string>

namespace BufferApi
{
class I_Frame;
}

namespace DataObjects
{
namespace Private
{
//! Whether a component name names a typed scalar ("TS:" and at least one more character).
WEXBASE_EXPORT bool isScalarFieldName(const std::string& componentName);

class WEXBASE_EXPORT ScalarFieldsOnFrame : public ScalarFields
{
public:
    //! The collection of plane `plane` of the frame, which must outlive it and every field
    //! it hands out.
    ScalarFieldsOnFrame(BufferApi::I_Frame& frame, unsigned int plane);
    //! The same with the frame's typed-scalar names as NamesOn(frame) gives them now, for
    //! the collections of many planes made at once.
    ScalarFieldsOnFrame(BufferApi::I_Frame& frame, unsigned int plane, const QList<QString>& names);
    ScalarFieldsOnFrame(const ScalarFieldsOnFrame&) = delete;
    ~ScalarFieldsOnFrame() override;

    //! Makes the frame's typed scalars equal to the source's fields. Every source field is
    //! checked (size, element type, name) before the frame is changed.
    ScalarFieldsOnFrame& operator=(const ScalarFields& source) override;
    ScalarFieldsOnFrame& operator=(const ScalarFieldsOnFrame& source);

    unsigned int size() const override;
    bool empty() const override;
    std::shared_ptr<const ScalarFieldVariant> operator[](const QString& name) const override;
    std::shared_ptr<ScalarFieldVariant> operator[](const QString& name) override;
    //! The cache, after ThrowOnIntegrityCheckFailure.
    ScalarFieldMap::iterator begin() override;
    ScalarFieldMap::iterator end() override;
    ScalarFieldMap::const_iterator begin() const override;
    ScalarFieldMap::const_iterator end() const override;
    Size GetSizeOfScalarFields() const override;
    unsigned int GetCount() const override;
    bool Contains(const QString& name) const override;
    //! A new frame field on each call.
    std::shared_ptr<const ScalarFieldVariant> Get(const QString& name) const override;
    std::shared_ptr<ScalarFieldVariant> Get(const QString& name) override;
    std::shared_ptr<ScalarFieldVariant> Add(const QString& name) override;
    std::shared_ptr<ScalarFieldVariant> Add(const QString& name, float value) override;
    //! Copies the field into the frame (the typed scalar is added when missing).
    std::shared_ptr<ScalarFieldVariant> Add(const QString& name, const ScalarFieldVariant& field) override;
    //! Copies the field into the frame; the object is destroyed with the pointer.
    std::shared_ptr<ScalarFieldVariant> Add(const QString& name, std::unique_ptr<ScalarFieldVariant>&& field) override;
    //! A field of zeros of the type; `data` must be null.
    std::shared_ptr<ScalarFieldVariant> Add(BufferApi::E_DataType type, const QString& name, void* data) override;
    std::shared_ptr<ScalarFieldVariant> Add(const QString& name, ScalarFieldVariant&& field) override;
    void Set(const QString& name, const ScalarFieldVariant& field) override;
    //! Renames the frame's component too (planes and scale kept).
    void Rename(const QString& oldName, const QString& newName) override;
    //! Deletes the component; only on frames of one plane.
    void Remove(const QString& name) override;
    void Clear() override;
    QList<QString> GetNames() const override;
    //! The sorted names of the frame's typed scalars.
    static QList<QString> NamesOn(const BufferApi::I_Frame& frame);
    ScalarFieldMap GetMapping() const override;

    //! Adds or reuses the field of element type T (type is T's code) and fills the plane
    //! with the value; a new or re-typed field gets the identity scale.
    template <typename T>
    typename ScalarField<T>::SPtr AddInitialized(BufferApi::E_DataType type, const QString& name, T value);

    //! Throws RTE::VerificationFailed "Inconsistent scalar fields beween DataObjects and
    //! I_Frame." unless the cache and the frame hold the same names.
    void ThrowOnIntegrityCheckFailure() const;

protected:
    //! Gives in-memory copies of the fields and leaves the frame alone.
    void GiveFieldsTo(Size& size, ScalarFieldMap& fields) override;

private:
    //! The name as the frame stores it, or nothing when it is not Latin-1 text.
    static std::optional<std::string> FrameName(const QString& name);
    //! The frame's name for a name to be stored; RTE::VerificationFailed otherwise.
    static std::string StorableName(const QString& name);
    //! Checks the frame's size against a field's.
    void CheckFrameSize(const ScalarFieldVariant& field) const;
    std::shared_ptr<ScalarFieldVariant> CopyIn(const QString& name, const ScalarFieldVariant& field);
    void RefreshCache();
    void RefreshCache(const QList<QString>& names);

    BufferApi::I_Frame& m_frame;
    unsigned int m_plane;
};
} // namespace Private

//! A new collection on plane `plane` of the frame.
WEXBASE_EXPORT std::unique_ptr<ScalarFields> GetScalarFields(BufferApi::I_Frame& frame, unsigned int plane);
} // namespace DataObjects
