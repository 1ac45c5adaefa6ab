#pragma once

// A read-only set of its own name and place (a .set file and a folder beside it) whose
// buffers are an index range of another set, the linked set. Its .set file names the linked
// set by a path relative to its own folder ("SetLinkedPath") and holds the range as settings
// text ("SetLinkedRange"); every read maps the index and asks the linked set. Side settings
// live in its own folder. The set factory opens such a set when a .set file holds
// "SetLinkedPath".
//
// The linked set is shared: the factory's cache hands the same object to every holder.
// This set therefore never changes how the linked set writes, and closing or destroying it
// closes the linked set only when no one else holds it.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/I_Set.h"

#include "Core/Common/IndexRange.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <optional>

namespace SetApi
{
class WEXBASE_EXPORT LinkedRangedSet : public I_Set
{
public:
    //! Linked sets opened inside each other deeper than this form a cycle.
    static constexpr unsigned int MaxLinkDepth = 32;

    //! Writes the .set file and creates the folder. RTE::VerificationFailed "Linked set
    //! doesn't exist or is closed." for an empty or closed linked set (nothing written).
    static std::unique_ptr<LinkedRangedSet> create(const QString& path, const QString& title,
                                                   std::shared_ptr<I_Set> linkedSet, RTE::IndexRange range);
    //! Reads the .set file and opens the linked set through the factory (cached).
    //! RTE::VerificationFailed "Could not open set file for reading: '<path>.set'" without a
    //! readable file; "Linked set path '<path>' forms a cycle." when the links lead back to
    //! a set being opened or deeper than MaxLinkDepth.
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<LinkedRangedSet> open(const QString& path);
    static bool hasParameter(const C_DataSetParameter& parameters);

    LinkedRangedSet(const QString& path, const QString& title, std::shared_ptr<I_Set> linkedSet, RTE::IndexRange range);
    explicit LinkedRangedSet(const QString& path);
    ~LinkedRangedSet() override;

    LinkedRangedSet(const LinkedRangedSet&) = delete;
    LinkedRangedSet& operator=(const LinkedRangedSet&) = delete;

    //! The index unchanged when the range is not in use (increment 0); start + index ×
    //! increment inside the range; nothing outside.
    std::optional<unsigned int> mapIndex(unsigned long index) const;
    RTE::IndexRange getRange() const { return m_range; }

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    //! Open while the linked set is open and this set was not closed.
    bool IsOpen() const override;

    // Every change refuses with RTE::Exception "Can't modify the linked set.".
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    void store(const DataObjects::Variant& object, unsigned long index) override;
    void append(const DataObjects::Variant& object) override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;

    // Reads outside the range give empty results without asking the linked set. The
    // unsigned long forms refuse an index above the largest unsigned int
    // (RTE::OutOfRangeError).
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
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

    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! In use: count, 0 and count − 1 (4294967295 for an empty range).
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    QString GetSourceSet() const override;
    unsigned int GetSourceIndex(unsigned int index) const override;
    unsigned long getSourceIndex(unsigned long index) const override;
    E_SetType GetSetType() const override;
    void updateSize() override;
    //! True without writing anything: this set keeps no pending changes, and the linked
    //! set's are its other holders' business.
    bool WriteSetFile() override;
    bool IsVirtualDataSet() const override;
    // The storage settings belong to the linked set's holders: false, nothing changed.
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool EnablePlaneWiseIM7StorageForWord() override;
    bool EnablePlaneWiseIM7StorageForFloat() override;
    bool supportsRemoveItem() const override;
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override;
    bool hasTraces() const override;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;
    QString GetBufferTitle(unsigned int index) const override;
    //! Releases this set's share of the linked set, closing it only when no one else holds
    //! it; the set then reports closed.
    void Close() override;
    bool HasExternalDataFiles() const override;
    std::vector<QFileInfo> GetExternalDataFiles() const override;
    std::vector<RangeUnits> getRangeUnits() const override;
    //! NaN outside the range.
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    //! The linked set's index mapped back into the range, clamped to [0, count − 1].
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;

private:
    bool rangeInUse() const { return m_range.GetIncrement() != 0; }
    void release();

    QString m_path;
    C_DataSetParameter m_parameters;
    std::shared_ptr<I_Set> m_linkedSet;
    RTE::IndexRange m_range;
};
} // namespace SetApi
