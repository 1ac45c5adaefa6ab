#pragma once

// The particle-field set: one DataObjects::ParticleField kept as a parameter file P + ".set"
// beside a folder P of raw little-endian files ("info.bin", snapshot, scalar, shape and
// position files, "tracks.bin"), an XML scale file and two attribute streams. Seen as a
// set it is a sequence of the field's blocks; its one data object is the whole field at
// index 0. A set object caches what it reads (info version, size, corruption test, loaded
// field) for its whole life; a changed folder needs a newly opened object.
//
// The implementation is split by concern: C_ParticleFieldSet.cpp (the set type, info file,
// queries, corruption test), C_ParticleFieldSetFiles.cpp (tracks, scales, attribute
// streams), C_ParticleFieldSetConversion.cpp (old sets), C_ParticleFieldSetWriter.cpp
// (snapshot files and the writer), C_ParticleFieldSetLoader.cpp (loading) and
// C_ParticleFieldSetScalars.cpp (adding and removing scalars). The on-disk records are
// defined in ParticleFieldSetRecords.h.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetTie.h"

#include "Core/Common/BoundingBox.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Hn
{
class LinearScale;
}

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace DataObjects
{
class Attributes;
class ParticleField;
class ParticleFieldManagerV1;
class ParticleSnapshot;
class ParticleSnapshotV1;
} // namespace DataObjects

namespace SetApi
{
class WEXBASE_EXPORT C_ParticleFieldSet : public I_Set
{
public:
    // On-disk records, defined in ParticleFieldSetRecords.h.
    struct ParticleFieldInfo_Version1;
    struct ParticleFieldInfo_Version2;
    struct ParticleTrackInfo;
    struct SnapshotFilePosition;

    //! Opens the set at the path for reading; only the ".set" file is read here.
    explicit C_ParticleFieldSet(const QString& path);
    //! Creates the set: folder and ".set" file; the folder's files come with the first
    //! stored field or with Close(). RTE::FileIOError "Could not write the set file
    //! '<path>.set'" when the ".set" file cannot be written; the folders made are removed.
    C_ParticleFieldSet(const QString& path, const QString& title);
    //! Runs Close() and swallows its RTE::Exception.
    ~C_ParticleFieldSet() override;

    C_ParticleFieldSet(const C_ParticleFieldSet&) = delete;
    C_ParticleFieldSet& operator=(const C_ParticleFieldSet&) = delete;

    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<C_ParticleFieldSet> Open(const QString& path);
    static std::unique_ptr<C_ParticleFieldSet> Create(const QString& path, const QString& title);

    // I_Set
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;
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
    QString GetBufferTitle(unsigned int index) const override;
    void Close() override;
    bool HasExternalDataFiles() const override;
    std::vector<QFileInfo> GetExternalDataFiles() const override;
    std::vector<RangeUnits> getRangeUnits() const override;
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;

    // File names: the set path followed by the file's name inside the folder. A group
    // number k of 0 gives the unnumbered name.
    QString GetInfoFileName() const;
    QString GetSnapshotsFileName(unsigned int k) const;
    QString GetSnapshotPositionsFileName() const;
    QString GetScalarFileName(unsigned int scalar, unsigned int k) const;
    QString GetShapesFileName(unsigned int k) const;
    QString GetTracksFileName(unsigned int k) const;
    QString GetScalesFileName() const;
    QString GetAttributesFileName() const;

    // The information file.
    int32_t ReadInfoVersion() const;
    ParticleFieldInfo_Version1 ReadInfoV1() const;
    ParticleFieldInfo_Version2 ReadInfoV2() const;
    ParticleFieldInfo_Version2 CreateInfo(const DataObjects::ParticleField& field) const;
    //! Writes "info.bin" beside and renames it into place; RTE::VerificationFailed when
    //! the file cannot be written.
    void WriteInfo(const ParticleFieldInfo_Version2& info) const;
    void WriteInfo(const ParticleFieldInfo_Version1& info) const;

    // Queries derived from the information file; they never throw.
    unsigned int RawSnapshotCount() const;
    unsigned int SnapshotsPerBlockCount() const;
    unsigned int BlockCount() const;
    unsigned int ScalarsCount() const;
    Math::BoundingBoxT<double> GetMeasurementVolumeBounds() const;
    Math::BoundingBoxT<double> GetCalibrationVolumeBounds() const;
    //! All ones when the count cannot be determined.
    unsigned long long TrackCount() const;

    //! Tests existence and headers of the set's files; false in write mode.
    bool IsCorrupt() const;
    //! The file that made IsCorrupt() true and the system's error number of its refusal to
    //! open (0 when it opened: its content or its size failed the test); empty before.
    QString CorruptFile() const { return m_corruptFile; }
    int CorruptFileError() const { return m_corruptFileError; }
    //! Switches delayed snapshot storage off without finishing it.
    void Invalidate();

    // Tracks, scales and attribute streams.
    void WriteTracks(const DataObjects::ParticleField& field, unsigned long long maxFileSize) const;
    void ReadTracks(DataObjects::ParticleField& field, const RTE::I_ActivityControl& control) const;
    void WriteTracksV1(const DataObjects::ParticleFieldManagerV1& field, unsigned long long maxFileSize) const;
    void ReadTracksV1(DataObjects::ParticleFieldManagerV1& field, const RTE::I_ActivityControl& control) const;
    bool ReadTrackInfoByVersion(QFile& file, ParticleTrackInfo& record, int version) const;
    void ConvertTracksFromV1(DataObjects::ParticleFieldManagerV1& oldField, DataObjects::ParticleField& field,
                             const RTE::I_ActivityControl& control) const;
    void WriteScales(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                     const Hn::LinearScale& intensity, const std::vector<Hn::LinearScale>& scalarScales,
                     const std::vector<QString>& scalarNames) const;
    //! The caller sizes both lists to the number of scalars it expects.
    void ReadScales(Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z, Hn::LinearScale& intensity,
                    std::vector<Hn::LinearScale>& scalarScales, std::vector<QString>& scalarNames) const;
    void WriteAttributes(const DataObjects::Attributes& attributes) const;
    void WriteBlockAttributes(const DataObjects::ParticleField& field) const;
    void ReadAttributes(DataObjects::Attributes& attributes, unsigned int index) const;
    void ReadBlockAttributes(DataObjects::ParticleField& field) const;
    static void AppendGlobalAttributes(const QString& path, DataObjects::Attributes& attributes);
    static void AppendBlockAttributes(const QString& path, unsigned int block, DataObjects::Attributes& attributes);

    //! Converts a version-0 or version-1 set into a new current-model set.
    static void ConvertParticleFieldSetFromOldToRecentVersion(const QString& oldPath, const QString& newPath,
                                                              const Math::BoundingBoxT<double>& volumeBounds);

    // Writing: one-call stores, whole-field writes and delayed snapshot storage.
    static void Store(const QString& path, const DataObjects::ParticleField& field,
                      unsigned long long maxSnapshotFileSize);
    static void Store(const QString& path, const DataObjects::ParticleFieldManagerV1& field,
                      unsigned long long maxSnapshotFileSize);
    void WriteParticleField(const DataObjects::ParticleField& field, unsigned long long maxSnapshotFileSize);
    void WriteParticleField(const DataObjects::ParticleFieldManagerV1& field, unsigned long long maxSnapshotFileSize);
    void WriteParticleFieldCommon(const DataObjects::ParticleField& field, unsigned long long maxSnapshotFileSize,
                                  bool delayed);
    void WriteParticleFieldWithDelayedSnapshotStorage(const DataObjects::ParticleField& field,
                                                      unsigned long long maxSnapshotFileSize);
    void WriteParticleFieldSnapshot(unsigned int blockIndex, unsigned int indexInBlock);
    void FinishParticleFieldWriter(unsigned int blockCount);
    void CreateSnapshotFiles(const DataObjects::ParticleField& field, unsigned long long maxSnapshotFileSize);
    void writeSnapshotFileHeader(unsigned int snapshotCount);
    void WriteSnapshotData(const DataObjects::ParticleField& field, unsigned int rawIndex);
    void WriteSnapshotDataToFiles(const DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex);
    void CloseSnapshotFiles();
    void WriteSnapshotPositionFile() const;
    void ShrinkSnapshotCountInHeader(const DataObjects::ParticleField& field, unsigned int blockCount);
    bool isSnapshotStored(unsigned int rawIndex) const;
    void removeFirstSnapshotPositions(unsigned int count);
    void WriteSnapshotsV1(const DataObjects::ParticleFieldManagerV1& field, unsigned long long maxSnapshotFileSize);

    // Loading.
    //! Loads the set's field once and keeps it; later calls return the same field. With the
    //! particle memory manager active the field loads snapshots through this object, which
    //! must outlive it. Feedback may be null.
    std::shared_ptr<DataObjects::ParticleField> LoadParticleField(const RTE::I_ActivityControl& control,
                                                                  RTE::I_ActivityFeedback* feedback) const;
    void LoadParticleFieldV1(const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const;
    void ReadSnapshots(DataObjects::ParticleField& field, bool positionsOnly, const RTE::I_ActivityControl& control,
                       RTE::I_ActivityFeedback& feedback) const;
    unsigned int ReadSnapshotsFromFile(DataObjects::ParticleField& field, QFile& snapshotFile,
                                       std::vector<QFile>& scalarFiles, QFile& shapeFile, unsigned int group,
                                       const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const;
    void LoadSnapshot(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                      const std::vector<bool>& activeScalars, bool shapesActive) const;
    void LoadSnapshotFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file, unsigned int group) const;
    void LoadParticleScalarsFromFile(DataObjects::ParticleSnapshot& snapshot, std::vector<QFile>& scalarFiles,
                                     unsigned int group) const;
    void LoadParticleShapesFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file, unsigned int group) const;
    void ReadSnapshotsV1(DataObjects::ParticleFieldManagerV1& field, bool positionsOnly,
                         const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const;
    unsigned int ReadSnapshotV1PositionsFromFile(QFile& file, unsigned int group, const RTE::I_ActivityControl& control,
                                                 RTE::I_ActivityFeedback& feedback) const;
    unsigned int ReadSnapshotsV1FromFile(DataObjects::ParticleFieldManagerV1& field, QFile& file, unsigned int group,
                                         const RTE::I_ActivityControl& control,
                                         RTE::I_ActivityFeedback& feedback) const;
    void LoadSnapshotV1(DataObjects::ParticleSnapshotV1& snapshot, unsigned int index) const;
    void LoadSnapshotConvertedFromV1(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                                     const std::vector<bool>& activeScalars, bool shapesActive) const;

    // Adding and removing per-particle scalars of a stored set. Neither changes a field
    // already loaded from this object.
    void AddParticleScalar(const QString& name, const Hn::LinearScale& scale,
                           std::function<void(unsigned int, unsigned int, std::vector<float>&)> fill);
    void RemoveParticleScalar(unsigned int scalarIndex);

private:
    // Helpers of the set type (C_ParticleFieldSet.cpp).

    // Helpers of tracks, scales and attribute streams (C_ParticleFieldSetFiles.cpp).

    // Helpers of the writer (C_ParticleFieldSetWriter.cpp).
    //! Ends an open delayed write: closes the files, writes the position table, the tracks
    //! and the attribute streams of the delayed field and shrinks the stored count to its
    //! block count; the delayed-storage flag is cleared.
    void closeDelayedWrite();

    // Helpers of loading (C_ParticleFieldSetLoader.cpp).
    //! Loads a current-model set into m_loadedField (the version-2 branch of LoadParticleField).
    void loadParticleFieldV2(const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const;
    //! Reads a snapshot record and its particles at the file's position; with a position
    //! record, its particle count must be the record's.
    void loadSnapshotRecord(DataObjects::ParticleSnapshot& snapshot, QFile& file, unsigned int group,
                            const SnapshotFilePosition* position) const;
    //! The scan of one old snapshot file: fills the position records it finds and, with a
    //! field, reads the particles into it.
    unsigned int scanSnapshotsV1(DataObjects::ParticleFieldManagerV1* field, QFile& file, unsigned int group,
                                 const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const;

    // Helpers of adding and removing scalars (C_ParticleFieldSetScalars.cpp).

    QString m_path;
    bool m_isCreated = false;
    bool m_isWritten = false;
    C_DataSetParameter m_parameter;
    mutable bool m_isCorrupt = false;
    mutable bool m_isCorruptKnown = false;
    mutable QString m_corruptFile;
    mutable int m_corruptFileError = 0;
    mutable int32_t m_infoVersion = 0x7FFFFFFF;
    mutable uint32_t m_rawSnapshotCount = 0;
    mutable uint32_t m_size = 0;
    bool m_delayedStorage = false;
    const DataObjects::ParticleField* m_delayedField = nullptr;
    unsigned long long m_maxFileSize = 0;
    uint32_t m_fileIndex = 0;
    uint32_t m_snapshotsInFile = 0;
    QFile m_snapshotFile;
    std::vector<std::unique_ptr<QFile>> m_scalarFiles;
    QFile m_shapeFile;
    mutable std::mutex m_loadMutex;
    mutable std::shared_ptr<DataObjects::ParticleField> m_loadedField;
    mutable std::unique_ptr<DataObjects::ParticleFieldManagerV1> m_fieldV1;
    mutable std::vector<SnapshotFilePosition> m_snapshotPositions;
    //! A write has thrown: Close() and the destructor only close the files, so the partial
    //! folder never reads as a complete set.
    bool m_writeFailed = false;
    // The set this object made: written only while it is the set at its name (SetTie.h).
    SetTie m_tie;
};
} // namespace SetApi
