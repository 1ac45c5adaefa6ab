#pragma once

// The common base of the set types: a default for every operation of SetApi::I_Set (a set
// type overrides what it supports; unsupported reads and writes throw RTE::NotImplemented
// with an empty message), a store of named parameters whose defaults store nothing, and
// the services every set type shares: the range units of the index axis, analog traces
// rebuilt from the device data of the buffers, and change notifications through the
// set factory.

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT C_SetBase : public I_Set
{
public:
    C_SetBase() = default;
    ~C_SetBase() override;

    QString GetTypeIdentifier() const override;
    QString GetPath() const override = 0;
    QString GetTitle() const override = 0;
    bool IsOpen() const override = 0;

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    void store(const DataObjects::Variant& object, unsigned long index) override;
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

    //! True whatever getSize() says.
    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! Leaves the three values unchanged.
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
    //! RTE::Exception "Set has no analog data trace.".
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;
    QString GetBufferTitle(unsigned int index) const override;
    void Close() override = 0;
    bool HasExternalDataFiles() const override;
    std::vector<QFileInfo> GetExternalDataFiles() const override;

    //! Time range units when the first buffer (or, while its value is 0, a later one)
    //! holds an acquisition time series value; phase range units when the attributes
    //! read last hold "AcqPhase". Time first.
    std::vector<RangeUnits> getRangeUnits() const override;
    //! The buffer's acquisition time series value (microseconds) or phase; an index
    //! beyond the set is taken as the last one. NaN when there is no value. Values
    //! are cached per index until the set reports a change (notifyStoreBuffer,
    //! notifyDataOrSizeChanged).
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    //! The buffer nearest to the value on the axis; 0 when the first buffer has no value
    //! there. RTE::VerificationFailed on an empty set.
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;

    // Named text and integer parameters; the defaults store nothing and find nothing.
    virtual bool GetParameter(const std::string& name, QString& value) const;
    virtual bool SetParameter(const std::string& name, const QString& value);
    virtual bool GetParameter(const std::string& name, int& value) const;
    virtual bool SetParameter(const std::string& name, int value);
    virtual bool HasParameter(const std::string& name) const;
    virtual void AddStringParameter(const std::string& name);
    virtual void AddIntParameter(const std::string& name);

    //! Emits the factory's SetStoredNewData(GetPath(), index) and forgets the cached
    //! axis values. Set types call it after storing a buffer.
    void notifyStoreBuffer(unsigned int index);
    //! Emits the factory's SetDataOrSizeChanged(GetPath()) and forgets the cached axis
    //! values. Set types call it after their content or size changed.
    void notifyDataOrSizeChanged();

    //! GetAttributes(index), or empty attributes when that throws an RTE::Exception.
    DataObjects::GlobalAndFrameAttributes GetAttributesNoThrow(unsigned int index) const;
    //! Whether the device data of the first buffer holds a measured channel; false when
    //! it cannot be read.
    bool hasDevDataTraces() const;
    //! One trace per measured device-data channel (matched by position) over all buffers:
    //! one point per buffer (its average) when perBufferAverage, else every sample. The x
    //! values start at the buffer's acquisition time ("AcqPhase" for channels in "°CA"),
    //! or continue the trace's point count when the buffer has none. RTE::OutOfRangeError
    //! for a buffer without frames whose channel needs its acquisition time.
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTracesFromDevData(bool perBufferAverage) const;

private:
    mutable std::map<unsigned int, double> m_timeValueCache;
    mutable std::map<unsigned int, double> m_phaseValueCache;
};
} // namespace SetApi
