#pragma once

// A read-only set in memory over shared vector buffers, presented as a vector set. The elements are
// handed in through setBuffer and never changed by the set: every read returns a new
// object. The set writes no file, adds no attribute to what it returns and is not known to
// the set factory; its name is a braced UUID. Reads may run beside each other; setBuffer,
// setName and Close must not run beside any other use.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
class VectorBuffer;
}

namespace SetApi
{
class WEXBASE_EXPORT VectorBufferMemorySet : public C_SetBase
{
public:
    using Element = std::shared_ptr<DataObjects::VectorBuffer const>;

    VectorBufferMemorySet();
    ~VectorBufferMemorySet() override;

    void CreateUniqueName();
    void setName(const QString& name);
    //! Grows the set with null elements up to the index when needed; the element is shared.
    void setBuffer(Element buffer, unsigned int index);

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;

    //! RTE::Exception "not implemented".
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    //! RTE::Exception "not implemented".
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! RTE::Exception "not implemented".
    void removeItem(unsigned int index) override;
    bool supportsRemoveItem() const override;

    // Reads: RTE::VerificationFailed "Invalid set index" for an index ≥ size, "Set index %1
    // holds no buffer" for a null element.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    //! RTE::VerificationFailed also for an element without frames.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    E_SetType GetSetType() const override;
    //! Releases all elements; the set stays open.
    void Close() override;

private:
    const DataObjects::VectorBuffer& element(unsigned int index) const;

    std::vector<Element> m_elements;
    QString m_name;
    QString m_typeIdentifier;
};
} // namespace SetApi
