#pragma once

// The set that stands for the absence of a set: closed from construction on, empty,
// silently dropping every write and refusing every read of data. What it does not override
// is the common base's: empty, no type, no source set, no parameters, every option refused. The factory hands it out
// wherever it has no real set to give, so callers test IsOpen() instead of a null pointer.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <string>

namespace SetApi
{
class WEXBASE_EXPORT C_NullSet : public C_SetBase
{
public:
    //! The path is kept as given.
    explicit C_NullSet(const QString& path = QString());
    ~C_NullSet() override;

    //! "NullSet".
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! The file-name part of the path.
    QString GetTitle() const override;
    bool IsOpen() const override;

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! RTE::Exception "Null set without data: " followed by the path.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    using C_SetBase::store;
    void append(const DataObjects::Variant& object) override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::loadPlane;
    //! RTE::Exception "No buffer found in the set.".
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    //! All three become 0.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    //! 1 for every index.
    unsigned int GetSourceIndex(unsigned int index) const override;
    //! RTE::Exception "The method is not implemented.".
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    void Close() override;

    virtual void ViewCallback_Set(const std::string& callback);
    virtual void LoadCallback_Set(const std::string& callback);

private:
    [[noreturn]] void throwWithoutData() const;

    QString m_path;
};
} // namespace SetApi
