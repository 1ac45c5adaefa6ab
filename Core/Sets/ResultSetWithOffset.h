#pragma once

// A view of an existing set with its indices shifted by a fixed offset: index i of the view
// is index i + offset of the underlying set, for reading and writing alike, and appending
// through the view stores at consecutive underlying indices from the offset on. A producer
// that numbers its results from 0, or only appends, thereby fills a set from a given index
// on. Path, title, type, size and side settings are the underlying set's. A shifted index
// that does not fit an unsigned int is refused with RTE::OutOfRangeError before anything
// is asked of the underlying set. The view shares the underlying set and never closes it
// on its own.

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <memory>

namespace SetApi
{
class WEXBASE_EXPORT ResultSetWithOffset : public I_Set
{
public:
    ResultSetWithOffset(std::shared_ptr<I_Set> set, unsigned int offset);
    ~ResultSetWithOffset() override;

    unsigned int getOffset() const { return m_offset; }

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    //! Stores at the next append index, which moves on only when the store succeeded.
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    void store(const DataObjects::Variant& object, unsigned long index) override;
    //! Shares the append counter with AppendBuffer.
    void append(const DataObjects::Variant& object) override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned long index) const override;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned long index, unsigned long frame,
                                                         unsigned long plane) const override;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::BufferStructureInformation getBufferStructureInformation(unsigned long index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes getAttributes(unsigned long index) const override;

    //! The underlying set's, unshifted.
    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    unsigned int GetSourceIndex(unsigned int index) const override;
    unsigned long getSourceIndex(unsigned long index) const override;
    E_SetType GetSetType() const override;
    void updateSize() override;
    bool WriteSetFile() override;
    bool IsVirtualDataSet() const override;
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool EnablePlaneWiseIM7StorageForWord() override;
    bool EnablePlaneWiseIM7StorageForFloat() override;
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override;
    bool hasTraces() const override;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;

    // Side settings belong to the underlying set.
    void writeSettings(E_SettingsType kind, const Storage::Settings& settings, const QString& context,
                       bool overwrite) override;
    std::unique_ptr<Storage::SettingsDocument> readSettings(E_SettingsType kind, const QString& context) const override;
    bool hasSettings(E_SettingsType kind, const QString& context) const override;

    QString GetBufferTitle(unsigned int index) const override;
    //! Closes the underlying set (an explicit request of the holder).
    void Close() override;
    //! False: the view offers no data files of its own.
    bool HasExternalDataFiles() const override;
    std::vector<QFileInfo> GetExternalDataFiles() const override;
    //! None: the view offers no range units.
    std::vector<RangeUnits> getRangeUnits() const override;
    //! NaN for every index.
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    //! 0; RTE::VerificationFailed (empty message) over an empty underlying set.
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;

private:
    //! index + offset; RTE::OutOfRangeError when it does not fit an unsigned int.
    unsigned int shifted(unsigned long index) const;

    std::shared_ptr<I_Set> m_set;
    unsigned int m_offset;
    //! Kept wider than an index, so that the append after the last index fails instead of
    //! wrapping to 0.
    std::uint64_t m_nextAppendIndex;
};
} // namespace SetApi
