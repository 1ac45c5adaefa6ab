#pragma once

// The read side of one stream set: the index, one reader plug-in per indexed stream, the
// frame-transformer chain of every frame position, and what was found wrong while the
// streams were opened. Reads assemble one buffer per image (frames, scales, attributes,
// traces) or single planes for the data-object path of the stream set.

#include "Core/Sets/ReaderWriter/ContentPurpose.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/StreamSetIndex.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Common/AttributesSink.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QVersionNumber>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace BufferApi
{
class I_FrameImage;
}

namespace DataObjects
{
class I_Trace;
class ImageDataVariant;
class MaskStrategy;
class ScalarFields;
} // namespace DataObjects

namespace SetApi
{
//! The frame-transformer chain of every frame position that has one.
class WEXBASE_EXPORT TransformerChains
{
public:
    //! Stores a copy under the frame number, replacing what was there.
    void add(const DataObjects::FrameTransformerChain& chain, std::uint64_t frame);
    //! A copy of the chain of the frame number; an empty chain when none is stored.
    DataObjects::FrameTransformerChain at(std::uint64_t frame) const;
    //! The stored chain or null; no copy.
    const DataObjects::FrameTransformerChain* find(std::uint64_t frame) const;

private:
    std::map<std::uint64_t, DataObjects::FrameTransformerChain> m_chains;
};

// Creation of the reader plug-ins by plug-in type; empty when the factory has no plug-in of
// that family and type or it does not offer the family's interface.
WEXBASE_EXPORT std::shared_ptr<I_RecordingFrameReader> CreateRecordingFrameReader(const QString& type);
WEXBASE_EXPORT std::shared_ptr<I_ImageFrameReader> CreateMaskFrameReader(const QString& type);
WEXBASE_EXPORT std::shared_ptr<I_ScalarFieldReader> CreateScalarFieldFrameReader(const QString& type);
WEXBASE_EXPORT std::shared_ptr<I_ScaleReader> CreateScaleReader(const QString& type);
WEXBASE_EXPORT std::shared_ptr<I_AttributeReader> CreateAttributeReader(const QString& type);
WEXBASE_EXPORT std::shared_ptr<I_TraceReader> CreateTraceReader(const QString& type);

namespace Private
{
//! An attribute sink on a buffer that numbers incoming device-data entries ("DevData..."
//! names ending in the entry's number) after the entries already in the buffer, closes the
//! gaps in their numbering and keeps "DevDataSources" right. The destructor finishes.
class WEXBASE_EXPORT BufferAttributeSinkWithDevDataRenumbering : public RTE::I_AttributesSink
{
public:
    explicit BufferAttributeSinkWithDevDataRenumbering(BufferApi::I_Buffer& buffer);
    BufferAttributeSinkWithDevDataRenumbering(const BufferAttributeSinkWithDevDataRenumbering&) = delete;
    BufferAttributeSinkWithDevDataRenumbering& operator=(const BufferAttributeSinkWithDevDataRenumbering&) = delete;
    ~BufferAttributeSinkWithDevDataRenumbering() override;

    void Add(const QString& name, const QString& value) override;
    void AddArray(const QString& name, unsigned long count, const unsigned short* data) override;
    void AddArray(const QString& name, unsigned long count, const int* data) override;
    void AddArray(const QString& name, unsigned long count, const float* data) override;
    void AddArray(const QString& name, unsigned long count, const double* data) override;

    //! The name an incoming attribute is stored under.
    QString RenameAttribute(const QString& name);
    //! Makes the renumbered entries consecutive after the entries there before.
    void RemapAttributes();
    //! Counts the entries ("DevDataName" 0, 1, ...) and stores the count.
    void FixDevDataCounter();

private:
    const int m_prefixLength = 7;
    const QString m_prefix = QStringLiteral("DevData");
    const QString m_sourcesKey = QStringLiteral("DevDataSources");
    BufferApi::I_Buffer* m_buffer;
    BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> m_bufferSink;
    std::int64_t m_devDataCount = 0;
    std::map<std::int64_t, QList<QString>> m_renumbered;
};

class WEXBASE_EXPORT StreamSetReader
{
public:
    template <typename T>
    struct ReaderEntry
    {
        T reader;
        ContentPurpose purpose;
    };
    template <typename T>
    using FrameReaderEntry = ReaderEntry<T>;

    //! An image of a stream that cannot be read whole, though images behind it can.
    struct DamagedImage
    {
        unsigned int image = 0;
        //! A file it needs cannot be read now (missing, no permission, I/O error): no repair
        //! is made while it is so.
        bool unavailable = false;
        //! Why, naming the file.
        QString reason;
        //! The file, and the system's error number why it cannot be read now (ENOENT,
        //! EACCES, ...; 0 when it is there and damaged, or no regular file).
        QString file;
        int systemError = 0;
    };

    //! A file of a stream that is missing, cannot be read now or is damaged: why, naming it;
    //! the file; the system's error number (0 when it is there and damaged, or no regular
    //! file).
    struct FileProblem
    {
        QString reason;
        QString file;
        int code = 0;
    };

    //! A stream found damaged, or not to be read now, while the set was opened.
    struct DamagedStream
    {
        //! The index entry's file prefix and family ("Type").
        QString prefix;
        QString type;
        ContentPurpose purpose{false, false, false, 0, 0};
        //! Images the stream lists, and those up to the last one that is not damaged (behind
        //! them only damaged images, the tail that a recording cut short leaves).
        unsigned int images = 0;
        unsigned int intactImages = 0;
        //! Its table is there and damaged, or no image of it is whole: a repair removes a
        //! mask or scalar-field stream; until then no image of its frames is read.
        bool unreadable = false;
        //! A file of the stream cannot be read now for another reason than damage (missing,
        //! no permission, an I/O error): nothing of it is read, and no repair is made, until
        //! it can be read again.
        bool unavailable = false;
        //! Why it is unavailable, naming the file.
        QString reason;
        //! The file that is missing, cannot be read now or is damaged (its table, or its one
        //! file), when it is known; and the system's error number why it cannot be read now
        //! (ENOENT, EACCES, EIO, ...; 0 when it is there and damaged, or no regular file).
        QString file;
        int systemError = 0;
        //! Of the unavailable streams: its table (or its one file) is not there at all. Unlike
        //! a file that cannot be read now, it can be given up: a consenting repair removes the
        //! stream, and a frame stream together with `removedWith`.
        bool missing = false;
        //! Of a missing frame stream: the file prefixes of the other streams and frame
        //! transformers of its frames, which a repair removes with it (the frames behind move
        //! down).
        std::vector<QString> removedWith;
        //! Images before `intactImages` that cannot be read whole, in order; each fails to
        //! load, the others are read.
        std::vector<DamagedImage> damagedImages;
    };

    struct CorruptionStates
    {
        bool configurationCorrupt = false;
        //! Of a corrupt configuration: why the index cannot be read, and the system's error
        //! number (0 when it is there and damaged, or no regular file).
        QString configurationReason;
        int configurationError = 0;
        bool noStreamFiles = false;
        //! The index says that the recording was making its streams and no frame stream
        //! lists an image: it was stopped before its first image was stored.
        bool streamsBeingMade = false;
        //! Of such a recording, the streams without a file: never made, no damage; a repair
        //! removes them from the index.
        std::vector<QString> streamsNotMade;
        //! The images all streams would offer once the missing streams (and what a repair
        //! removes with them) were removed; equal to availableImageCount without missing
        //! streams.
        unsigned int availableImageCountWithoutMissing = 0;
        //! Largest image count of the frame streams.
        unsigned int recordedImageCount = 0;
        //! Smallest image count of the frame, mask and scalar-field streams.
        unsigned int availableImageCount = 0;
        //! Image count of each frame stream, in index order.
        std::vector<unsigned int> imageCounts;
        bool globalAttributesCorrupt = false;
        std::vector<unsigned int> corruptAttributeFrames;
        bool masksCorrupt = false;
        bool scalesCorrupt = false;
        bool tracesCorrupt = false;
        bool scalarFieldsCorrupt = false;
        //! What a plug-in threw while its stream was opened, one line per stream.
        QList<QString> details;
        //! Frame, mask and scalar-field streams that are unreadable, hold images they cannot
        //! deliver whole, or cannot be read now, and streams of any kind with a file that
        //! cannot be read now (no permission, an I/O error), in the order found.
        std::vector<DamagedStream> damagedStreams;
    };

    struct VersionConflictStates
    {
        bool frameStreamVersionInvalid = false;
        bool globalAttributeVersionInvalid = false;
        std::vector<unsigned int> attributeFramesVersionInvalid;
        bool maskVersionInvalid = false;
        bool scalarFieldVersionInvalid = false;
        bool indexVersionUnsupported = false;
        QVersionNumber minimumZentuVersion;
        bool readerPluginMissing = false;
        QString missingReaderPlugin;
    };

    //! Opens the index at the path (the set folder's index file) and configures every
    //! stream. RTE::VerificationFailed "Destination specification is empty" for an empty path.
    explicit StreamSetReader(const QString& path);
    StreamSetReader(const StreamSetReader&) = delete;
    StreamSetReader& operator=(const StreamSetReader&) = delete;
    ~StreamSetReader();

    //! (Re)loads the index and configures the readers; damage is recorded, not thrown.
    void Open();

    unsigned int GetImageCount() const { return m_imageCount; }
    bool useDifferentFrameSizes() const { return m_differentFrameSizes; }
    const QString& path() const { return m_path; }
    const StreamSetIndex& index() const { return m_index; }
    unsigned int framesPerImage() const { return m_framesPerImage; }

    bool HasVersionConflict() const;
    const VersionConflictStates& GetVersionConflictStates() const { return m_versionConflictStates; }
    bool IsCorrupt() const;
    const CorruptionStates& GetCorruptionStates() const { return m_corruptionStates; }
    bool HasBeenRepaired() const;
    QString GetDetailsOfRepair() const;
    //! Throws the error of the file that keeps every image of the set from being read, as
    //! RTE::FileVerificationFailed naming the file with the system's error number (ENOENT,
    //! EACCES, ...; 0 for a damaged file or one that is no regular file): an index that
    //! cannot be read beside stream files, a stream file that is missing or cannot be read
    //! now, a frame, mask or scalar-field stream that is damaged as a whole, a damaged scale,
    //! attribute or trace stream of a recording with images (whose images would be read
    //! without them). A recording stopped before its index or while its streams were being
    //! made is an empty recording and passes.
    void checkFilesReadable() const;
    //! Removes the missing streams (a frame stream with everything of its frames, the frames
    //! behind moving down) and those of a recording stopped while they were being made,
    //! drops the corrupt streams from the index and from disk, salvaging attribute streams
    //! that were left unclosed, and cuts the image streams to the images all of them hold
    //! (damaged images inside a stream are kept, and so are the images behind them); true
    //! when a stream was removed, dropped, salvaged or cut. RTE::VerificationFailed, changing
    //! nothing, while a file of a stream is there but cannot be read now (no permission, an
    //! I/O error, no regular file), and when no frame stream would be left.
    bool Repair();
    void setMissingReaderPluginState(const QString& name);

    // Frame assembly.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int image) const;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int image) const;
    std::unique_ptr<DataObjects::ImageDataVariant> loadImagePlane(unsigned int image, unsigned int frame,
                                                                  unsigned int plane) const;
    std::unique_ptr<DataObjects::MaskStrategy> loadMaskPlane(unsigned int image, unsigned int frame, unsigned int plane,
                                                             const Math::Size2T<unsigned int>& size) const;
    std::unique_ptr<DataObjects::ScalarFields> loadScalarFieldsPlane(unsigned int image, unsigned int frame,
                                                                     unsigned int plane,
                                                                     const Math::Size2T<unsigned int>& size) const;
    QList<QFileInfo> GetExternalDataFiles() const;

    // Attributes, scales and traces.
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int image) const;
    bool HasFullTraces() const;
    std::unique_ptr<BufferApi::I_Buffer> LoadFullTracesBuffer() const;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const;

private:
    void ConfigureImageFrameReader(const ReaderInfo& info, const QString& folder, bool& firstFrameReader,
                                   const std::vector<TransformerInfo>& transformers);
    void ConfigureMaskFrameReader(const ReaderInfo& info, const QString& folder);
    void configureMaskReader(const ReaderInfo& info, const QString& folder);
    void ConfigureScalarFieldFrameReader(const ReaderInfo& info, const QString& folder);
    void ConfigureScaleReader(const ReaderInfo& info, const QString& folder);
    void ConfigureAttributeReader(const ReaderInfo& info, const QString& folder);
    void ConfigureRecordingTraceReader(const ReaderInfo& info, const QString& folder);
    void recordCorruption(const ReaderInfo& info, const QString& what);
    //! A stream of which the images before `intact` of its `images` can be read, but for the
    //! `damaged` ones; with none before `intact` it is unreadable.
    void recordDamaged(const ReaderInfo& info, unsigned int images, unsigned int intact,
                       std::vector<DamagedImage> damaged = {}, const QString& file = QString());
    //! A stream whose files cannot be read now, for the reason given.
    void recordUnavailable(const ReaderInfo& info, const FileProblem& problem);
    //! After the opening of the stream threw: true when a file of it cannot be read now for
    //! another reason than damage (then recorded as such, or held back when its table is
    //! missing, see settleMissingStreams); false when the stream is damaged.
    bool recordNotReadable(const ReaderInfo& info, const QString& folder);
    //! Streams whose table or file is missing: the streams not made yet of a recording whose
    //! index says it was making its streams, that holds no image and whose folder holds no
    //! file of a missing stream nor a frame scale that was made after a missing image, mask or
    //! scalar-field stream; else missing streams.
    void settleMissingStreams(const QString& folder);
    //! A stream whose table or file is missing, for the reason given.
    void recordMissing(const ReaderInfo& info, const FileProblem& problem);
    //! availableImageCountWithoutMissing, once every stream is settled.
    void settleAvailableWithoutMissing();
    //! Removes the missing streams and those never made (with what goes with them) from the
    //! index and their files from the folder, then opens the set again; true when anything
    //! was removed.
    bool removeMissingStreams(QString& details);
    //! Drops, salvages and cuts what is damaged (see Repair), the details of the repair
    //! beginning with `before`.
    bool repairDamage(const QString& before);
    //! A scale, attribute or trace stream found damaged, as its opening records it.
    void recordCorruptSideStream(const ReaderInfo& info, const QString& what);
    //! Throws when the image of a stream covering the frame (any frame when `frame` is
    //! empty) cannot be read whole, naming the image and why.
    void checkImageWhole(unsigned int image, std::optional<unsigned int> frame) const;
    //! Masks and scalar fields once the frames are known: a stream of which no image is whole
    //! while the frames hold some is unreadable, the others limit the available images.
    void settleSideStreams();
    //! Throws when an unreadable mask or scalar-field stream covers the frame (any frame
    //! when `frame` is empty), so that nothing reads its masks as valid or its values as zero.
    void checkReadable(std::optional<unsigned int> frame) const;
    //! The size limits of every frame read, before anything is allocated.
    void checkFrameLimits() const;
    void releaseReaders();

    void checkImage(unsigned int image) const;
    void ReadFrames(BufferApi::I_Buffer* buffer, unsigned int image) const;
    std::vector<BufferApi::I_FrameImage*> CreateEmptyFrames(BufferApi::I_Buffer* buffer) const;
    //! Whether ReadFrames writes every pixel of the frame, so that it needs no zeros first.
    bool PixelsWrittenWhole(unsigned int frame) const;
    void ReadPlane(unsigned int image, unsigned int plane, unsigned int localFrame,
                   const std::shared_ptr<I_ImageFrameReader>& reader, const DataObjects::FrameTransformerChain& chain,
                   unsigned short* destination) const;
    template <typename T>
    void ReadPlane(unsigned int image, unsigned int plane, unsigned int localFrame,
                   const std::shared_ptr<I_ImageFrameReader>& reader, T* destination, unsigned int width,
                   unsigned int height) const;
    void ReadPlaneMask(unsigned int image, BufferApi::I_FrameImage* frame, unsigned int plane, unsigned int localFrame,
                       const std::shared_ptr<I_ImageFrameReader>& reader) const;
    void ReadAttributes(BufferApi::I_Buffer* buffer, unsigned int image) const;
    void ReadScales(BufferApi::I_Buffer* buffer, unsigned int image) const;
    void ReadTraces(BufferApi::I_Buffer* buffer, unsigned int image) const;

    QString m_path;
    StreamSetIndex m_index;
    std::vector<FrameReaderEntry<std::shared_ptr<I_RecordingFrameReader>>> m_recordingFrameReaders;
    std::vector<FrameReaderEntry<std::shared_ptr<I_ImageFrameReader>>> m_imageFrameReaders;
    std::vector<ReaderEntry<std::shared_ptr<I_ImageFrameReader>>> m_maskFrameReaders;
    std::vector<ReaderEntry<std::shared_ptr<I_MaskReader>>> m_maskReaders;
    std::vector<ReaderEntry<std::shared_ptr<I_ScalarFieldReader>>> m_scalarFieldReaders;
    std::vector<ReaderEntry<std::shared_ptr<I_ScaleReader>>> m_scaleReaders;
    std::vector<ReaderEntry<std::shared_ptr<I_AttributeReader>>> m_attributeReaders;
    std::vector<std::shared_ptr<I_TraceReader>> m_traceReaders;
    //! Mask and scalar-field streams opened by the last Open, with their index entries.
    std::vector<std::pair<ReaderInfo, std::shared_ptr<I_RecordingFrameReader>>> m_openedSideStreams;
    //! Streams of the last Open whose table is missing, with the reason.
    std::vector<std::pair<ReaderInfo, FileProblem>> m_missingStreams;
    //! Of the last Open: the files of scale, attribute and trace streams of this system that
    //! are there and damaged (their images are read without them until a repair).
    std::vector<FileProblem> m_damagedSideFiles;
    //! A scale, attribute or trace stream of this system found damaged: its file remembered.
    void recordDamagedSideFile(const ReaderInfo& info, const QString& what);
    //! Of the last Open: what the frame streams that are there, and the side streams that
    //! limit the images, hold whole, by their purposes.
    std::vector<std::pair<ContentPurpose, unsigned int>> m_intactByPurpose;
    TransformerChains m_transformerChains;
    bool m_differentFrameSizes = false;
    unsigned int m_framesPerImage = 0;
    unsigned int m_maxFrameWidth = 0;
    unsigned int m_maxFrameHeight = 0;
    unsigned int m_maxFrameDepth = 0;
    unsigned int m_imageCount = 0;
    bool m_wordData = false;
    bool m_floatData = false;
    bool m_doubleData = false;
    mutable std::mutex m_mutex;
    CorruptionStates m_corruptionStates;
    VersionConflictStates m_versionConflictStates;
};
} // namespace Private
} // namespace SetApi
