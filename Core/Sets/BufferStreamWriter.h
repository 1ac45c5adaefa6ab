#pragma once

// Stores a recording as a stream set, one image after the other: buffers of the buffer
// model, image buffers or recorded camera images. The first image lays out the streams
// (one image stream per frame position, masks, typed scalars or scalar fields, frame
// scales, attribute streams) and the index is saved once, at that moment, before any other
// file of the recording (so that a folder without index holds no image); every later
// image must have the layout of the first and is appended to those streams. That first
// index says that its streams are being made; once the first image is stored, the index is
// saved again without it, so that a stream file missing later is known to be missing and
// not a stream of a recording stopped while its streams were being made.
//
// The frames of a recorded camera image are written in parallel, one thread per image
// stream, by a parallel frame writer made when the first recorded image lays out the
// streams.
//
// An image is checked whole before its first byte is written, so a refused image leaves
// every stream file as it was. A write that fails after that stops the writer: the streams
// would otherwise pair frames and attributes of different images. Each image's attribute
// records reach the system before its frames, its masks and scalar fields before its frames
// too, and a table of contents lists a frame only once its bytes are written, so a recording
// cut short holds complete images only.

#include "Core/Sets/CheckBufferConsistence.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/StreamSetConfiguration.h"

#include "Core/DataObjects/RecordedImage.h"

#include "Core/Common/WexbaseExport.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class ImageDataVariant;
}

namespace Hn
{
class LinearScale;
}

namespace SetApi
{
class ParallelFrameWriter;

namespace Private
{
class GeneralImageWriter;
class MaskWriter;
class ScalarFieldWriter;
class ScaleRecordingWriter;
class AttributeRecordingWriter;
} // namespace Private

class WEXBASE_EXPORT BufferStreamWriter : public DataObjects::ImageBufferWriter
{
public:
    //! Creates the set folder and its ".set" file (which must not exist yet) for a set of
    //! the identifier "StreamSet"; image streams are named "Frame0", "Frame1", ...
    BufferStreamWriter(const QString& setPath, I_Set::E_SetType setType, BufferApi::BufferPackType_t packType);
    //! Ends the threads of the parallel frame writer, then closes every stream; the index
    //! is not written again.
    ~BufferStreamWriter() override;

    BufferStreamWriter(const BufferStreamWriter&) = delete;
    BufferStreamWriter& operator=(const BufferStreamWriter&) = delete;

    // Storage parameters; each throws RTE::VerificationFailed "Can't change storage
    // parameters after storage of first image." once an image is stored.
    void SetCompressionTypeWord(BufferApi::BufferPackType_t packType);
    void SetCompressionTypeFloat(BufferApi::BufferPackType_t packType);
    //! Image buffers get mask streams even where no mask was created.
    void EnableLazyMaskStorage();
    void DisableMaskStorage();

    //! The compressor of the float or the word pack type: empty for 0, "Zlib" for 2,
    //! "IMX" for any other.
    QString GetCompressionPlugin(bool floatData) const;

    void Store(const BufferApi::I_Buffer* buffer);
    void Store(const std::shared_ptr<const BufferApi::I_Buffer>& buffer);
    void Store(const DataObjects::ImageBufferVariant& buffer);
    //! A recorded image that wraps an image buffer is stored as that image buffer. The
    //! frames of any other are written in parallel; RTE::VerificationFailed "Initializing
    //! parallel writer failed." when the streams were not laid out by a recorded image,
    //! RTE::Exception with the texts of the failed frames, one a line.
    void Store(const DataObjects::RecordedImage& image);

    //! Stores the image buffer.
    void write(const DataObjects::ImageBufferVariant& buffer) override;

    //! Makes the parallel frame writer over the image streams, one thread per stream.
    //! RTE::InvalidArgumentError for a count of 0 or one other than the number of image
    //! streams, RTE::VerificationFailed when it exists already.
    void initializeParallelWrites(unsigned int frameCount);

    //! The first pixel of image data of the six pixel types; RTE::Exception "Unsupported
    //! image data type" for any other.
    static const void* GetRawPointerFromImageDataVariant(const DataObjects::ImageDataVariant& data);

    //! For tests of recordings cut short: called, in every writer of the process, with the
    //! image's number (from 0) after the masks and scalar fields of a buffer or image buffer
    //! are appended and before its frames are. An empty function removes it.
    static void setBetweenTablesHook(std::function<void(std::uint64_t image)> hook);
    //! For tests of recordings stopped while their streams are made: called, in every writer
    //! of the process, while the first image lays out the streams, with 0 once the index is
    //! saved and with the count of the stream files made so far after each one is made (the
    //! image, mask and scalar-field streams, then the frame scales). An empty function
    //! removes it.
    static void setStreamMadeHook(std::function<void(unsigned int made)> hook);

    //! The folder of the set.
    const QString& setPath() const { return m_setPath; }
    //! True once the first image laid out the streams.
    bool firstImageStored() const { return !m_imageWriters.empty(); }
    //! True when every further Store is refused: a write failed, the set-up from the
    //! first image failed part-way, or a first recorded image got no parallel writer.
    bool stopped() const
    {
        return m_failure.has_value() || (!m_imageWriters.empty() && !m_setUpComplete) ||
               (m_kind == ImageKind::Encoded && !m_parallelWriter);
    }

    //! Foreign memory checked the way a memory block checks it.
    struct Block
    {
        void* memory = nullptr;
        unsigned long size = 0;
    };

private:
    //! What one frame of a checked image hands to its streams.
    struct FrameBlocks
    {
        Block image;
        std::optional<Block> mask;
        std::vector<Block> scalars;
    };

    enum class ImageKind
    {
        None,
        //! Buffers and image buffers: decoded frames of the streams' pixel kinds.
        Decoded,
        //! Raw recorded images: encoded camera frames.
        Encoded,
    };

    void refuseAfterFailedWrite() const;
    void refuseWhenStopped() const;
    void refuseSetterAfterFirstImage() const;
    void initializeWriters(const BufferApi::I_Buffer& buffer);
    void initializeWriters(const DataObjects::ImageBufferVariant& buffer);
    void initializeWriters(const DataObjects::RecordedImage& image);
    void writeBlocks(const std::vector<FrameBlocks>& blocks, std::size_t scalarCount);
    void registerCommonWriters(unsigned int frameCount);
    //! Saves the index of every registered stream, then writes the side files (those of the
    //! frame transformers) and opens the image, mask and scalar-field streams.
    void saveIndexAndOpenStreams(const std::function<void()>& sideFiles = {});
    //! Writes the frame-scale file of the frame position.
    void writeScales(unsigned int frame, const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                     const Hn::LinearScale& i);
    //! Runs the writes of an image that passed every check; a failure stops the writer and
    //! leaves out of the tables what the streams got of that image, where they do not list
    //! it yet.
    template <typename Writes>
    void writeChecked(Writes&& writes);
    void discardIncompleteImage();
    //! The index saved again without the mark of streams being made, once the first image
    //! is stored (tried again after each later image while it fails).
    void markStreamsMade();

    QString m_setPath;
    StreamSetConfiguration m_configuration;
    BufferApi::BufferPackType_t m_wordPackType;
    BufferApi::BufferPackType_t m_floatPackType = BufferApi::BufferPackType_t(0);
    bool m_lazyMaskStorage = false;
    bool m_maskStorage = true;
    Private::CheckBufferConsistence m_check;
    //! Shares the image writers; shut down before any of them is destroyed.
    std::unique_ptr<ParallelFrameWriter> m_parallelWriter;
    ImageKind m_kind = ImageKind::None;
    //! Set once every stream of the first image is registered, indexed and open.
    bool m_setUpComplete = false;
    //! The message of the write that stopped the writer.
    std::optional<QString> m_failure;
    //! Images whose writes all succeeded.
    std::uint64_t m_imagesWritten = 0;
    //! Stream files made so far by the first image's set-up.
    unsigned int m_streamsMade = 0;
    //! The index on disk says that its streams are being made (saved so, not yet saved again
    //! without it).
    bool m_streamsMarkedBeingMade = false;
    std::vector<std::shared_ptr<Private::GeneralImageWriter>> m_imageWriters;
    std::vector<std::unique_ptr<Private::MaskWriter>> m_maskWriters;
    std::vector<std::unique_ptr<Private::ScalarFieldWriter>> m_scalarFieldWriters;
    //! Width and height of each scalar-field stream of image buffers.
    std::vector<std::pair<unsigned int, unsigned int>> m_scalarFieldSizes;
    std::vector<std::unique_ptr<Private::ScaleRecordingWriter>> m_scaleWriters;
    std::vector<std::unique_ptr<Private::AttributeRecordingWriter>> m_attributeWriters;
};
} // namespace SetApi
