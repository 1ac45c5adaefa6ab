#pragma once

// The named collection of equally sized scalar fields that images and vector fields
// carry. Names are unique, never empty and ordered as QString compares them. The fields
// are held by shared pointer: getters hand out the stored objects, copies are deep.
//
// The operations are virtual so that a view on the typed scalars of a buffer frame can
// stand in for the collection.

#include "Core/Buffer/DataType.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ScalarField.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace DataObjects
{
//! The map of names to fields. Its operator[] refuses an empty name.
class WEXBASE_EXPORT ScalarFieldMap : public std::map<QString, std::shared_ptr<ScalarFieldVariant>>
{
public:
    using Base = std::map<QString, std::shared_ptr<ScalarFieldVariant>>;
    using Base::Base;

    //! The entry of the name, inserted empty when missing; an empty name throws
    //! RTE::VerificationFailed "Empty scalar field names are not allowed.".
    std::shared_ptr<ScalarFieldVariant>& operator[](const QString& name);
};

class WEXBASE_EXPORT ScalarFields
{
public:
    using Size = Math::Size2T<unsigned int>;

    //! An empty collection for fields of the size.
    explicit ScalarFields(const Size& size);
    ScalarFields(unsigned int width, unsigned int height);
    //! A deep copy (through this class's copy assignment).
    ScalarFields(const ScalarFields& other);
    //! Takes the other's size and fields and leaves it empty with size 0 × 0. A view on a
    //! frame gives copies of its fields instead and keeps its frame as it was.
    ScalarFields(ScalarFields&& other);
    virtual ~ScalarFields();

    //! Deep copy: clears this collection, takes the other's size and adds a copy of each of
    //! its fields.
    virtual ScalarFields& operator=(const ScalarFields& other);
    //! As the move constructor.
    ScalarFields& operator=(ScalarFields&& other);
    void DeepCopyFrom(const ScalarFields& other) { *this = other; }
    void MoveFrom(ScalarFields&& other) { *this = std::move(other); }

    virtual unsigned int size() const;
    virtual bool empty() const;
    //! The field of the name; a missing one throws std::out_of_range.
    virtual std::shared_ptr<const ScalarFieldVariant> operator[](const QString& name) const;
    virtual std::shared_ptr<ScalarFieldVariant> operator[](const QString& name);
    virtual ScalarFieldMap::iterator begin();
    virtual ScalarFieldMap::iterator end();
    virtual ScalarFieldMap::const_iterator begin() const;
    virtual ScalarFieldMap::const_iterator end() const;
    virtual Size GetSizeOfScalarFields() const;
    virtual unsigned int GetCount() const;
    virtual bool Contains(const QString& name) const;
    //! The field of the name; a missing one throws RTE::VerificationFailed "Scalar field
    //! '<name>' is not existing.".
    virtual std::shared_ptr<const ScalarFieldVariant> Get(const QString& name) const;
    virtual std::shared_ptr<ScalarFieldVariant> Get(const QString& name);
    //! A float field of zeros (an existing float field of the name is reset and returned).
    virtual std::shared_ptr<ScalarFieldVariant> Add(const QString& name);
    //! The same, every element set to the value.
    virtual std::shared_ptr<ScalarFieldVariant> Add(const QString& name, float value);
    //! Stores a deep copy of the field, replacing any entry of the name.
    virtual std::shared_ptr<ScalarFieldVariant> Add(const QString& name, const ScalarFieldVariant& field);
    //! Stores the field object itself, replacing any entry of the name. A refused field
    //! stays with the caller's pointer.
    virtual std::shared_ptr<ScalarFieldVariant> Add(const QString& name, std::unique_ptr<ScalarFieldVariant>&& field);
    //! AddT of the element type of the code (1, 3, 4, 5, 6, 7); others throw RTE::Exception
    //! "Unsupported scalar data type".
    virtual std::shared_ptr<ScalarFieldVariant> Add(BufferApi::E_DataType type, const QString& name, void* data);
    //! Stores a new field that takes the given one's storage and scale over.
    virtual std::shared_ptr<ScalarFieldVariant> Add(const QString& name, ScalarFieldVariant&& field);
    //! Copies values and scale of the field into the existing field of the name.
    virtual void Set(const QString& name, const ScalarFieldVariant& field);
    //! Moves the field to the new name; nothing when the old name is missing.
    virtual void Rename(const QString& oldName, const QString& newName);
    //! Removes the entry; a missing name is no error.
    virtual void Remove(const QString& name);
    //! Removes every entry; the size stays.
    virtual void Clear();
    virtual QList<QString> GetNames() const;
    //! The name-to-field map; the fields are the stored objects, shared.
    virtual ScalarFieldMap GetMapping() const;

    //! The field of the name as ScalarField<T>, shared; another element type throws
    //! RTE::VerificationFailed "Scalar field '<name>' is not of given type".
    template <typename T>
    typename ScalarField<T>::SPtr GetT(const QString& name);
    template <typename T>
    typename ScalarField<T>::ConstSPtr GetT(const QString& name) const;
    //! Without memory: a field of zeros of the collection's size (an existing field of type
    //! T is reset and returned, one of another type replaced). With memory (from new T[],
    //! width × height elements): a new field that owns it and shows its contents, stored
    //! under the name. The scale is the identity. An empty name throws
    //! RTE::VerificationFailed "empty scalar field name is not allowed.".
    template <typename T>
    typename ScalarField<T>::SPtr AddT(const QString& name, void* data = nullptr);
    //! Stores a new field that takes the given one's storage and scale over.
    template <typename T>
    std::shared_ptr<ScalarFieldVariant> AddT(ScalarField<T>&& field, const QString& name);

protected:
    //! Hands this collection's size and fields to a collection that is moved from it.
    //! Here the map is given whole and this collection is left empty, 0 × 0.
    virtual void GiveFieldsTo(Size& size, ScalarFieldMap& fields);
    //! Throws RTE::VerificationFailed "Source scalar field has wrong size." unless the
    //! field has the given size.
    static void CheckFieldSize(const ScalarFieldVariant& field, const Size& size);
    //! The checks of Rename, made before anything changes: a new name that exists or is
    //! empty is refused. False when there is nothing to rename.
    bool CheckRename(const QString& oldName, const QString& newName) const;

    Size m_size;
    ScalarFieldMap m_fields;
};

#define WEX_DECLARE_SCALAR_FIELDS_MEMBERS(T)                                                                           \
    extern template ScalarField<T>::SPtr ScalarFields::GetT<T>(const QString&);                                        \
    extern template ScalarField<T>::ConstSPtr ScalarFields::GetT<T>(const QString&) const;                             \
    extern template ScalarField<T>::SPtr ScalarFields::AddT<T>(const QString&, void*);                                 \
    extern template std::shared_ptr<ScalarFieldVariant> ScalarFields::AddT<T>(ScalarField<T>&&, const QString&);
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(unsigned char)
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(unsigned short)
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(unsigned int)
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(int)
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(float)
WEX_DECLARE_SCALAR_FIELDS_MEMBERS(double)
#undef WEX_DECLARE_SCALAR_FIELDS_MEMBERS
} // namespace DataObjects
