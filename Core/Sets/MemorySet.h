#pragma once

// A set that exists only in memory: an indexed list of slots, each holding a buffer, a data
// object, both or nothing, offered through the set interface so that code written for sets
// on disk reads and writes data that was never stored. A slot's other form is made on demand
// and kept until the slot is stored, cleared or removed. The set is named by a braced UUID,
// writes no file and is not known to the set factory. One thread at a time: the reading
// operations fill slots on demand.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class Variant;
} // namespace DataObjects

namespace SetApi
{
class SetFileDesc;

class WEXBASE_EXPORT MemorySet : public C_SetBase
{
public:
    //! One slot: a buffer, a data object, both (one made from the other) or nothing.
    struct Data
    {
        std::shared_ptr<BufferApi::I_Buffer> buffer;
        std::shared_ptr<DataObjects::Variant> variant;
    };

    //! The type identifiers a memory set can be made with, in this order.
    static const std::vector<QString> SupportedSetTypeIdentifiers;

    explicit MemorySet(const QString& typeIdentifier);
    //! One slot per buffer, shared with the caller. RTE::InvalidArgumentError (empty
    //! message) for a type identifier that is not supported.
    MemorySet(std::vector<std::shared_ptr<BufferApi::I_Buffer>> buffers, const QString& typeIdentifier);
    ~MemorySet() override;

    //! A new random braced UUID as the name.
    void CreateUniqueName();
    void SetName(const QString& name);
    bool IsSetTypeIdentifierSupported(const QString& typeIdentifier) const;

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;

    //! Null buffers are refused before the set changes.
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    using C_SetBase::store;
    void append(const DataObjects::Variant& object) override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::loadPlane;
    //! RTE::VerificationFailed "Set index %1 holds no buffer" for an empty slot and for a
    //! data object without buffer form.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    //! RTE::VerificationFailed "Set index %1 holds no buffer" for an empty slot.
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    E_SetType GetSetType() const override;
    bool supportsRemoveItem() const override;
    //! RTE::VerificationFailed "Invalid set index" for an index ≥ size.
    void removeItem(unsigned int index) override;
    //! Both indices clamped to the last one; nothing on an empty set; RTE::VerificationFailed
    //! "Invalid set index" when first exceeds last after clamping.
    void removeItemRange(unsigned int first, unsigned int last) override;
    //! Nothing: the slots stay.
    void Close() override;

    //! The slot's own buffer, made from its data object on first request; null for an empty
    //! slot or a data object without buffer form.
    std::shared_ptr<BufferApi::I_Buffer> getBuffer(unsigned int index) const;
    //! A new copy of the slot's data object, made from its buffer on first request.
    std::unique_ptr<DataObjects::Variant> getVariant(unsigned int index) const;
    std::unique_ptr<BufferApi::I_Buffer> createBufferFromVariant(const DataObjects::Variant& object) const;
    std::unique_ptr<DataObjects::Variant> createVariantFromBuffer(const BufferApi::I_Buffer& buffer) const;
    std::unique_ptr<DataObjects::Variant> createCopyOfVariant(const DataObjects::Variant& object) const;
    //! "LoadSet", "LoadSetIndex", "LoadSetType" and, unless the deprecated profile switch is
    //! on, "_Header_MinimalVersion" "0.0".
    void assignCurrentSetAttributes(DataObjects::Attributes& attributes, unsigned int index) const;
    //! Writes the source-set attributes into the slot's buffer and data object in place.
    void setSourceSet(unsigned int index, const SetFileDesc& source);
    void clearElement(unsigned int index);
    void clear();
    void supportDeprecatedProfileImageBuffer();

private:
    void checkIndex(unsigned int index) const;

    mutable std::vector<Data> m_slots;
    QString m_name;
    QString m_typeIdentifier;
    QString m_sourceName;
    bool m_deprecatedProfile = false;
};

//! Whether the set is a MemorySet (or derived from it).
WEXBASE_EXPORT bool isMemorySet(const I_Set& set);
//! Whether the text is a UUID (with or without braces) other than the null UUID.
WEXBASE_EXPORT bool isMemorySet(const QString& name);
} // namespace SetApi
