#pragma once

// The set type of recordings stored as stream sets: a ".set" parameter file beside a
// folder of streams and its index. Read-only through the set interface; every read goes
// to one stream-set reader created on first use.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/StreamSetReader.h"
#include "Core/Sets/SetTie.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>

namespace SetApi
{
//! The identifier under which stream sets are registered with the set factory.
const QString SET_IDENTIFIER_STREAMSET = QStringLiteral("StreamSet");

//! Whether the set is a stream set; false for an empty pointer and every other set type.
WEXBASE_EXPORT bool IsStreamSet(const std::shared_ptr<I_Set>& set);

namespace Private
{
class WEXBASE_EXPORT StreamSet : public C_SetBase
{
public:
    //! A stream set on the path; nothing is checked until a read needs the index.
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<I_Set> Open(const QString& path);

    explicit StreamSet(const QString& path);
    StreamSet(const StreamSet&) = delete;
    StreamSet& operator=(const StreamSet&) = delete;
    ~StreamSet() override;

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    using C_SetBase::load;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::loadPlane;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::GetBufferStructureInformation;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    using C_SetBase::GetAttributes;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    using C_SetBase::GetSourceIndex;
    unsigned int GetSourceIndex(unsigned int index) const override;
    E_SetType GetSetType() const override;
    void updateSize() override;
    //! Writes the ".set" file when a parameter change is pending; false, with the change
    //! still pending, when the file could not be written.
    bool WriteSetFile() override;
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool EnablePlaneWiseIM7StorageForWord() override;
    bool EnablePlaneWiseIM7StorageForFloat() override;
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    bool hasTraces() const override;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;
    //! Writes a pending parameter change and drops the reader; a thread still reading
    //! keeps the reader it holds until its read ends.
    void Close() override;
    bool HasExternalDataFiles() const override;
    std::vector<QFileInfo> GetExternalDataFiles() const override;

    bool GetParameter(const std::string& name, QString& value) const override;
    bool SetParameter(const std::string& name, const QString& value) override;
    bool GetParameter(const std::string& name, int& value) const override;
    bool SetParameter(const std::string& name, int value) override;
    bool HasParameter(const std::string& name) const override;
    void AddStringParameter(const std::string& name) override;
    void AddIntParameter(const std::string& name) override;

    void SetTitle(const QString& title);
    void SetTime(const std::string& time);
    void SetGroups(const std::string& groups);
    void SetComment(const std::string& comment);

    //! The reader, created on first use; shared so that Close cannot destroy it under a
    //! running read.
    std::shared_ptr<StreamSetReader> GetReader() const;

    bool HasVersionConflict() const;
    StreamSetReader::VersionConflictStates GetVersionConflictStates() const;
    bool IsCorrupt() const;
    StreamSetReader::CorruptionStates GetCorruptionStates() const;
    void Repair();
    void DontRepair();
    bool HasRepairBeenCalledBefore() const;
    bool HasBeenRepaired() const;
    QString GetDetailsOfRepair() const;
    //! Throws the file error that keeps every image of the recording from being read (see
    //! StreamSetReader::checkFilesReadable): for callers that have no repair to offer and must
    //! not take such a recording for an empty one.
    void checkFilesReadable() const;

private:
    bool writeSetFile();
    void parameterChanged();
    // The reads, run through SetTie::read so that no other set's data is given out.
    std::unique_ptr<BufferApi::I_Buffer> loadBufferUnchecked(unsigned int index) const;
    std::unique_ptr<DataObjects::Variant> loadUnchecked(unsigned int index) const;
    std::unique_ptr<DataObjects::ImageVariant> loadPlaneUnchecked(unsigned int index, unsigned int frame,
                                                                  unsigned int plane) const;
    DataObjects::GlobalAndFrameAttributes attributesUnchecked(unsigned int index) const;

    QString m_path;
    // The recording this object opened: read and written only while it is the set at its
    // name (SetTie.h).
    SetTie m_tie;
    C_DataSetParameter m_parameters;
    bool m_parametersChanged = false;
    bool m_closed = false;
    bool m_repairCalledBefore = false;
    bool m_repairAllowed = true;
    mutable std::mutex m_readerMutex;
    mutable std::shared_ptr<StreamSetReader> m_reader;
};

//! The set as a stream set, sharing ownership; RTE::VerificationFailed "CastToStreamSet
//! failed for <path>" for another set type ("<empty set>" for an empty pointer).
WEXBASE_EXPORT std::shared_ptr<StreamSet> CastToStreamSet(const std::shared_ptr<I_Set>& set);
} // namespace Private
} // namespace SetApi
