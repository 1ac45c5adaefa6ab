/*
 * Records images one after another into the streams of a set, with separate writers for pixels,
 * masks, scalar fields, attributes and scales. The first image fixes the layout: writers are
 * registered, the index is saved with a mark, the streams are opened and the scales written. Each
 * image is checked and its memory blocks are gathered before writeChecked runs the actual writes,
 * which count the image or, on failure, roll it back and stop the writer for good. Decoded buffers
 * and encoded camera images have their own Store paths and cannot be mixed in one recording.
 * Compression and mask options must be set before the first image.
 */
#include "Core/Sets/BufferStreamWriter.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ParallelFrameWriter.h"
#include "Core/Sets/ReaderWriter/ContentPurpose.h"
#include "Core/Sets/RecordingWriters.h"
#include "Core/Sets/StreamSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/MaskVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/FrameTransformerChain.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

#include "Utils/LinearScale.h"

#include <QFileInfo>

#include <functional>
#include <utility>

namespace SetApi
{
namespace
{
// Pairs the pixel format of a stream with the choice between the two pack types: floatData leads
// GetCompressionPlugin to the float setting, otherwise the word setting applies.
struct StreamKind
{
    ImageWriter::E_BitsPerPixel kind;
    bool floatData;
};

//! The pixel kind and pack type of image data; nothing for a type streams cannot hold.
std::optional<StreamKind> imageKind(BufferApi::E_DataType type)
{
    switch (type)
    {
    case BufferApi::DT_BYTE:
        return StreamKind{ImageWriter::e8Bit, false};
    case BufferApi::DT_WORD:
        return StreamKind{ImageWriter::e16Bit, false};
    case BufferApi::DT_FLOAT:
        return StreamKind{ImageWriter::eFloat, true};
    case BufferApi::DT_DOUBLE:
        return StreamKind{ImageWriter::eDouble, true};
    default:
        return std::nullopt;
    }
}

//! Typed scalars and scalar fields: 16-bit unsigned, float and double.
std::optional<StreamKind> scalarKind(BufferApi::E_DataType type)
{
    // Bytes are accepted as image pixels but not as scalar values, so they are taken out before
    // the shared table is asked.
    if (type == BufferApi::DT_BYTE)
        return std::nullopt;
    return imageKind(type);
}

StreamKind requireImageKind(BufferApi::E_DataType type)
{
    const std::optional<StreamKind> kind = imageKind(type);
    if (!kind)
        RTE_THROW(RTE::Exception, QStringLiteral("Invalid datatype of image for storage as set in stream format."));
    return *kind;
}

// Same test as for images, but the message names the field, since a frame can carry several.
StreamKind requireScalarKind(BufferApi::E_DataType type, const QString& name)
{
    const std::optional<StreamKind> kind = scalarKind(type);
    if (!kind)
        RTE_THROW(RTE::Exception, QStringLiteral("Invalid datatype of scalar field %1 for storage as set in stream "
                                                 "format.")
                                      .arg(name));
    return *kind;
}

QString fromLatin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Packs a pointer and a byte count without copying or owning the memory, so the source must stay
// alive until the block has been written. Null memory and a size of zero are refused here, before
// an image's first byte is written.
BufferStreamWriter::Block checkedBlock(const void* memory, unsigned long long size)
{
    if (!memory)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Memory is null"));
    if (size == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Memory size is zero"));
    return BufferStreamWriter::Block{const_cast<void*>(memory), static_cast<unsigned long>(size)};
}

void refuseMultiPlane(unsigned int depth)
{
    // A depth of 0 is refused as well, because the Store methods go on to read plane 0.
    if (depth != 1)
        RTE_THROW(RTE::Exception, QStringLiteral("Stream set writer: multi-plane storage not supported."));
}

const BufferApi::I_Frame& imageFrame(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    const BufferApi::I_Frame* frame = buffer.GetFrame(index);
    // The cast of a null frame is null too, so a missing frame and a frame of another kind fail
    // with the same message.
    if (!dynamic_cast<const BufferApi::I_FrameImage*>(frame))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer must contain image frames"));
    return *frame;
}

} // namespace

namespace
{
// One hook for the whole process, shared by all writers and created on first use. It starts empty,
// and writeBlocks then skips the call.
std::function<void(std::uint64_t)>& betweenTablesHook()
{
    static std::function<void(std::uint64_t)> hook;
    return hook;
}
} // namespace

void BufferStreamWriter::setBetweenTablesHook(std::function<void(std::uint64_t image)> hook)
{
    // Replaces the earlier hook; an empty function switches the call off again. An exception
    // thrown by the hook passes through writeBlocks and counts as a failed write.
    betweenTablesHook() = std::move(hook);
}

namespace
{
std::function<void(unsigned int)>& streamMadeHook()
{
    static std::function<void(unsigned int)> hook;
    return hook;
}

// Advances the count and tells the hook the new value. With counted false the present value is
// reported unchanged, which saveIndexAndOpenStreams uses to announce 0 once the index is saved but
// no stream is open. One frame with a mask then gives 1 for the image stream, 2 for the mask and 3
// for the scales.
void reportStreamMade(unsigned int& made, bool counted = true)
{
    if (counted)
        ++made;
    if (const auto& hook = streamMadeHook())
        hook(made);
}
} // namespace

void BufferStreamWriter::setStreamMadeHook(std::function<void(unsigned int made)> hook)
{
    streamMadeHook() = std::move(hook);
}

void BufferStreamWriter::writeBlocks(const std::vector<FrameBlocks>& blocks, std::size_t scalarCount)
{
    // The masks and scalar fields of every frame first, the frames last: every stream lists
    // its entries at the same image (the same flush interval, one entry per image), so a
    // recording cut short between those writes leaves no image in the frames' tables whose
    // masks and values the other tables do not list.
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        // Store fills in a mask block just where the frame has a mask writer, so the writer needs
        // no null test here.
        if (blocks[i].mask)
            m_maskWriters[i]->writer().AppendFrame(RTE::UnmanagedMemory(blocks[i].mask->memory, blocks[i].mask->size));
        // The scalar writers lie in one flat list, frame by frame. With 3 fields per frame, field
        // 2 of frame 1 is at 1 * 3 + 2 = 5, the same index that Store checked.
        for (std::size_t k = 0; k < blocks[i].scalars.size(); ++k)
            m_scalarFieldWriters[i * scalarCount + k]->writer().AppendFrame(
                RTE::UnmanagedMemory(blocks[i].scalars[k].memory, blocks[i].scalars[k].size));
    }
    // The image is not counted yet, so m_imagesWritten is the zero-based number of the image being
    // written.
    if (const auto& hook = betweenTablesHook())
        hook(m_imagesWritten);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        m_imageWriters[i]->write(RTE::UnmanagedMemory(blocks[i].image.memory, blocks[i].image.size));
}

// The pack type given here applies to integer pixels and encoded camera frames; float and double
// data follow the one set by SetCompressionTypeFloat.
BufferStreamWriter::BufferStreamWriter(const QString& setPath, I_Set::E_SetType setType,
                                       BufferApi::BufferPackType_t packType)
    : m_setPath(C_SetUtilities::AbsoluteSetPath(setPath)), m_wordPackType(packType)
{
    // The stream files are opened by absolute name only: a relative path is resolved here,
    // once, against the working folder at construction.
    m_configuration.createSet(m_setPath, setType, QString(), QString(), SET_IDENTIFIER_STREAMSET, QString());
    m_configuration.setFrameWriterContext(StreamSetConfiguration::Frame);
}

BufferStreamWriter::~BufferStreamWriter()
{
    // The worker threads end first: they write through the image writers.
    if (m_parallelWriter)
        m_parallelWriter->shutdown();
    // Attributes, scales, scalar fields, masks, images: each closes its files.
    m_attributeWriters.clear();
    m_scaleWriters.clear();
    m_scalarFieldWriters.clear();
    m_maskWriters.clear();
    m_imageWriters.clear();
}

// The writers get their compression and mask choices when they are made, so a later change would
// not reach them. A first image refused by the checks ahead of the set-up leaves the writer list
// empty, and the settings can still be changed; a set-up that fails after filling the list locks
// them.
void BufferStreamWriter::refuseSetterAfterFirstImage() const
{
    RTE_VERIFY(m_imageWriters.empty(), QStringLiteral("Can't change storage parameters after storage of first image."));
}

void BufferStreamWriter::SetCompressionTypeWord(BufferApi::BufferPackType_t packType)
{
    refuseSetterAfterFirstImage();
    m_wordPackType = packType;
}

// Applies to float and double data, both for image pixels and for scalar fields.
void BufferStreamWriter::SetCompressionTypeFloat(BufferApi::BufferPackType_t packType)
{
    refuseSetterAfterFirstImage();
    m_floatPackType = packType;
}

// Has an effect on ImageBufferVariant images alone: their set-up then makes a mask stream even if
// the first image has no mask yet. The I_Buffer set-up goes by HasMask instead.
void BufferStreamWriter::EnableLazyMaskStorage()
{
    refuseSetterAfterFirstImage();
    m_lazyMaskStorage = true;
}

// Takes precedence over EnableLazyMaskStorage, because both set-ups test m_maskStorage first.
void BufferStreamWriter::DisableMaskStorage()
{
    refuseSetterAfterFirstImage();
    m_maskStorage = false;
}

QString BufferStreamWriter::GetCompressionPlugin(bool floatData) const
{
    // Pack type 0 means no plugin and 2 means Zlib; every other value, 1 for instance, falls
    // through to IMX.
    const BufferApi::BufferPackType_t packType = floatData ? m_floatPackType : m_wordPackType;
    if (packType == 0)
        return QString();
    if (packType == 2)
        return QStringLiteral("Zlib");
    return QStringLiteral("IMX");
}

void BufferStreamWriter::refuseAfterFailedWrite() const
{
    // The failure text is set in writeChecked and nothing here clears it, so one failed write ends
    // the recording and later calls repeat the first cause.
    if (m_failure)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Stream set writer stopped after a failed write: ") + *m_failure);
}

void BufferStreamWriter::refuseWhenStopped() const
{
    refuseAfterFailedWrite();
    // Covers what m_failure does not: the set-up runs outside writeChecked, so an exception there
    // leaves no failure text. Writers without the completion flag show that it broke off part-way,
    // and such streams must not be continued.
    if (!m_imageWriters.empty() && !m_setUpComplete)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Stream set writer: first image was not stored."));
}

// Runs the writes of one image and keeps the count in step with the streams. The count rises after
// the last write, so during the writes and in the handlers it is still the number of the current
// image. Each handler keeps the error text for refuseAfterFailedWrite, takes back the partial
// image and rethrows the original exception to the caller of Store.
template <typename Writes>
void BufferStreamWriter::writeChecked(Writes&& writes)
{
    try
    {
        std::forward<Writes>(writes)();
        ++m_imagesWritten;
    }
    catch (const RTE::Exception& e)
    {
        m_failure = e.message();
        discardIncompleteImage();
        throw;
    }
    catch (const std::exception& e)
    {
        m_failure = QString::fromLocal8Bit(e.what());
        discardIncompleteImage();
        throw;
    }
    catch (...)
    {
        m_failure = QStringLiteral("Unknown error");
        discardIncompleteImage();
        throw;
    }
    // Outside the try block, because by now the image is stored and counted: a failed save of the
    // index must not be treated as a failed write. After the first success the flag is false and
    // the index is left alone.
    if (m_streamsMarkedBeingMade)
        markStreamsMade();
}

void BufferStreamWriter::markStreamsMade()
{
    // The image is stored whatever happens here: an index that keeps the mark (the
    // safe write leaves the one there) still reads right while a frame stream lists an
    // image, and the save is tried again after every later image until it succeeds, so that
    // the mark does not outlive a passing failure (a full disk) for the whole recording.
    try
    {
        m_configuration.setStreamsBeingMade(false);
        m_configuration.save();
        // Cleared last, so an exception from the save skips this line and the next stored image
        // tries again.
        m_streamsMarkedBeingMade = false;
    }
    catch (RTE::Exception& e)
    {
        e.log();
    }
}

// Takes back what the failed image left in the image, mask and scalar-field streams; the attribute
// and scale writers are not touched. With three images stored the count is 3 and frames from
// number 3 on are dropped, while 0 to 2 stay.
void BufferStreamWriter::discardIncompleteImage()
{
    // One frame per image in every stream: the failed image is frame m_imagesWritten.
    for (const auto& writer : m_imageWriters)
        if (writer)
            writer->writer().DiscardUnlistedFramesFrom(m_imagesWritten);
    // Slots are null for frames without a mask writer, hence the test.
    for (const auto& writer : m_maskWriters)
        if (writer)
            writer->writer().DiscardUnlistedFramesFrom(m_imagesWritten);
    for (const auto& writer : m_scalarFieldWriters)
        if (writer)
            writer->writer().DiscardUnlistedFramesFrom(m_imagesWritten);
}

// Registers a scale writer and an attribute writer per frame, plus one attribute writer for the
// whole buffer. It must run before saveIndexAndOpenStreams, so that the saved index includes these
// writers.
void BufferStreamWriter::registerCommonWriters(unsigned int frameCount)
{
    m_scaleWriters.resize(frameCount);
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        m_scaleWriters[i] = std::make_unique<Private::ScaleRecordingWriter>();
        m_configuration.registerWriter(*m_scaleWriters[i], createFrameLink(i));
    }
    // The extra last slot holds the global attributes: with 2 frames, slots 0 and 1 belong to the
    // frames and slot 2 to the buffer. The Store methods address it as m_attributeWriters[n].
    m_attributeWriters.resize(frameCount + 1);
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        m_attributeWriters[i] = std::make_unique<Private::AttributeRecordingWriter>();
        m_configuration.registerWriter(*m_attributeWriters[i], createFrameLink(i));
    }
    m_attributeWriters[frameCount] = std::make_unique<Private::AttributeRecordingWriter>();
    m_configuration.registerWriter(*m_attributeWriters[frameCount], createGlobalAttributesLink());
}

// Puts the index on disk before any stream file, then writes the side files, if there are any, and
// opens the streams. The writers must all be registered by now. The mark set here is removed by
// markStreamsMade after the first stored image.
void BufferStreamWriter::saveIndexAndOpenStreams(const std::function<void()>& sideFiles)
{
    // Until the first image is stored the index says that its streams are being made: a
    // stream it lists may have no file yet.
    m_configuration.setStreamsBeingMade(true);
    m_configuration.save();
    // Set after the save has succeeded; it makes writeChecked call markStreamsMade.
    m_streamsMarkedBeingMade = true;
    m_streamsMade = 0;
    reportStreamMade(m_streamsMade, false);
    if (sideFiles)
        sideFiles();
    for (std::size_t i = 0; i < m_imageWriters.size(); ++i)
    {
        m_imageWriters[i]->writer().Open(m_imageWriters[i]->destination());
        reportStreamMade(m_streamsMade);
        // The mask list stays empty when no frame has a mask, as with encoded images, so its size
        // is tested before the slot.
        if (i < m_maskWriters.size() && m_maskWriters[i])
        {
            m_maskWriters[i]->writer().Open(m_maskWriters[i]->destination());
            reportStreamMade(m_streamsMade);
        }
    }
    // Slots can be null: if frame 0 has no fields and frame 1 has two, the list gets 4 slots and
    // the first two stay empty.
    for (const auto& writer : m_scalarFieldWriters)
        if (writer)
        {
            writer->writer().Open(writer->destination());
            reportStreamMade(m_streamsMade);
        }
}

// Called once per frame at the end of the set-up, so the scales stored are those of the first
// image. The stream count goes on from the streams opened before.
void BufferStreamWriter::writeScales(unsigned int frame, const Hn::LinearScale& x, const Hn::LinearScale& y,
                                     const Hn::LinearScale& z, const Hn::LinearScale& i)
{
    m_scaleWriters[frame]->writer().WriteScalesForAllImages(x, y, z, i);
    reportStreamMade(m_streamsMade);
}

// Lays out the streams from the first decoded I_Buffer image. Pixel and scalar types are checked
// first; then the writers are registered frame by frame, the index is saved and the streams are
// opened, and the scales follow. The completion flag comes last, so any exception in between
// leaves the writer refused by refuseWhenStopped.
void BufferStreamWriter::initializeWriters(const BufferApi::I_Buffer& buffer)
{
    const unsigned int n = buffer.GetFrameCount();
    RTE_VERIFY(n != 0, QStringLiteral("Buffer must not be empty"));

    // Every type is looked at before anything is registered, so that a refused first
    // image leaves no stream and no index.
    for (unsigned int i = 0; i < n; ++i)
    {
        const BufferApi::I_Frame& frame = imageFrame(buffer, i);
        requireImageKind(frame.GetDataType());
        for (const std::string& name : BufferApi::GetNamesOfFrameBoundTypedScalars(&frame))
            requireScalarKind(frame.GetComponentType(frame.GetComponentIndex("TS:" + name)), fromLatin1(name));
    }

    m_scalarFieldWriters.clear();
    m_imageWriters.resize(n);
    for (unsigned int i = 0; i < n; ++i)
    {
        const BufferApi::I_Frame& frame = *buffer.GetFrame(i);
        const StreamKind kind = requireImageKind(frame.GetDataType());
        // The writer keeps the size and pixel type of the first image; Store later takes the bytes
        // per pixel from it.
        m_imageWriters[i] = std::make_shared<Private::GeneralImageWriter>(frame.GetSizeX(), frame.GetSizeY(), kind.kind,
                                                                          GetCompressionPlugin(kind.floatData));
        m_configuration.registerWriter(*m_imageWriters[i], createFrameLink(i));

        if (m_maskStorage && frame.HasMask())
        {
            // Sized for all frames at the first mask found, so that the index stays the frame
            // number even if earlier frames have none.
            if (m_maskWriters.empty())
                m_maskWriters.resize(n);
            m_maskWriters[i] = std::make_unique<Private::MaskWriter>(frame.GetSizeX(), frame.GetSizeY());
            m_configuration.registerWriter(*m_maskWriters[i], createFrameLink(i));
        }

        const std::vector<std::string> names = BufferApi::GetNamesOfFrameBoundTypedScalars(&frame);
        const std::size_t k = names.size();
        // The first frame that has scalar fields sets the size of the flat list, n frames times k
        // fields, and field j of frame i goes to i * k + j. With 2 frames of 3 fields, frame 1
        // fills slots 3 to 5.
        if (m_scalarFieldWriters.empty())
            m_scalarFieldWriters.resize(k * n);
        for (std::size_t j = 0; j < k && i * k + j < m_scalarFieldWriters.size(); ++j)
        {
            // Scalar values are found as frame components under their name with the prefix "TS:";
            // Store looks them up the same way.
            const int component = frame.GetComponentIndex("TS:" + names[j]);
            const QString name = fromLatin1(names[j]);
            const StreamKind scalar = requireScalarKind(frame.GetComponentType(component), name);
            auto writer = std::make_unique<Private::ScalarFieldWriter>(frame.GetSizeX(), frame.GetSizeY(), scalar.kind,
                                                                       name, frame.GetComponentScale(component),
                                                                       GetCompressionPlugin(scalar.floatData));
            m_configuration.registerWriter(*writer, createFrameLink(static_cast<unsigned int>(i)));
            m_scalarFieldWriters[i * k + j] = std::move(writer);
        }
    }
    registerCommonWriters(n);
    saveIndexAndOpenStreams();
    for (unsigned int i = 0; i < n; ++i)
    {
        const BufferApi::I_Frame& frame = *buffer.GetFrame(i);
        writeScales(i, frame.GetScaleX(), frame.GetScaleY(), frame.GetScaleZ(), frame.GetScaleI());
    }
    // From here on refuseWhenStopped lets further images through.
    m_setUpComplete = true;
}

void BufferStreamWriter::Store(const std::shared_ptr<const BufferApi::I_Buffer>& buffer)
{
    // The image is written before this returns, so the caller's pointer keeps the buffer alive
    // long enough; an empty pointer meets the argument check of the other overload.
    Store(buffer.get());
}

// Stores one decoded image in three stages: checks, set-up if it is the first, and gathering of
// all blocks, so that a refusal in these comes before any byte of the image; then the writes
// inside writeChecked. A refusal in the checks or while gathering blocks does not stop the writer,
// and a fitting image can still follow.
void BufferStreamWriter::Store(const BufferApi::I_Buffer* buffer)
{
    refuseWhenStopped();
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    if (m_kind == ImageKind::Encoded)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Stream set writer: image kind differs from the first image."));

    // The whole image is checked before the set-up and before its first byte.
    Private::CheckBufferConsistence check = m_check;
    // The check runs on a copy, so a refused image does not alter the state that later images are
    // compared with.
    check.Check(buffer);
    const unsigned int n = buffer->GetFrameCount();
    for (unsigned int i = 0; i < n; ++i)
        refuseMultiPlane(imageFrame(*buffer, i).GetSizeZ());

    if (m_imageWriters.empty())
        initializeWriters(*buffer);
    // Taken over after the set-up, so a first image that fails there does not become the
    // reference.
    m_check = std::move(check);
    m_kind = ImageKind::Decoded;

    // The blocks hold pointers into the buffer and no pixel copies; the buffer must not change
    // until writeBlocks is done.
    std::vector<FrameBlocks> blocks(n);
    std::size_t scalarCount = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        BufferApi::I_Frame* frame = buffer->GetFrame(i);
        auto* image = dynamic_cast<BufferApi::I_FrameImage*>(frame);
        // Widened before the multiplication: 70000 x 70000 is 4900000000 pixels, more than 32 bits
        // can hold.
        const unsigned long long pixels = static_cast<unsigned long long>(frame->GetSizeX()) * frame->GetSizeY();
        blocks[i].image = checkedBlock(image->GetRawPointer(0), m_imageWriters[i]->writer().bytePerPixel() * pixels);
        if (!m_maskWriters.empty() && m_maskWriters[i])
        {
            const int maskIndex = frame->GetComponentIndex("MASK");
            BufferApi::I_PlaneBase* plane = maskIndex < 0 ? nullptr : frame->GetComponentPlane(maskIndex, 0);
            if (plane)
                blocks[i].mask =
                    checkedBlock(plane->GetDataPointer(),
                                 static_cast<unsigned long long>(m_maskWriters[i]->writer().bytePerPixel()) *
                                     plane->GetSizeX() * plane->GetSizeY());
        }
        const std::vector<std::string> names = BufferApi::GetNamesOfFrameBoundTypedScalars(frame);
        scalarCount = names.size();
        for (std::size_t k = 0; k < names.size(); ++k)
        {
            const int component = frame->GetComponentIndex("TS:" + names[k]);
            BufferApi::I_PlaneBase* plane = frame->GetComponentPlane(component, 0);
            const std::size_t writerIndex = i * names.size() + k;
            if (!plane)
                RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Memory is null"));
            // The streams were fixed by the first image, so a field without a writer in its slot
            // is refused.
            RTE_VERIFY(writerIndex < m_scalarFieldWriters.size() && m_scalarFieldWriters[writerIndex],
                       QStringLiteral("List of scalar fields must not change"));
            // The scalar writer was made with the frame's size, so a plane of another size would
            // not fit the frames of its stream.
            RTE_VERIFY(plane->GetSizeX() == frame->GetSizeX(), QStringLiteral("Image width must not change"));
            RTE_VERIFY(plane->GetSizeY() == frame->GetSizeY(), QStringLiteral("Image height must not change"));
            blocks[i].scalars.push_back(checkedBlock(
                plane->GetDataPointer(),
                static_cast<unsigned long long>(m_scalarFieldWriters[writerIndex]->writer().bytePerPixel()) *
                    plane->GetSizeX() * plane->GetSizeY()));
        }
    }

    writeChecked([&] {
        // Attribute records first: a table of contents that lists the image's frames
        // then never outlives its attributes.
        m_attributeWriters[n]->Write(buffer);
        for (unsigned int i = 0; i < n; ++i)
            m_attributeWriters[i]->Write(static_cast<const BufferApi::I_Frame*>(buffer->GetFrame(i)));
        // Flushed before the frames are written; without this the records could still be waiting
        // in the writers when the frames are listed.
        for (const auto& writer : m_attributeWriters)
            writer->flush();
        writeBlocks(blocks, scalarCount);
    });
}

// The entry that a recorded image can call back: Store hands this writer to RecordedImage::write
// when the image wraps a decoded buffer.
void BufferStreamWriter::write(const DataObjects::ImageBufferVariant& buffer)
{
    Store(buffer);
}
} // namespace SetApi

namespace SetApi
{
// Lays out the streams for encoded camera images. There are no mask or scalar-field streams, and
// the pixel streams are always 16-bit with the word compression. The decoder configuration and the
// frame transformers are stored beside the data, since the frames are recorded untransformed.
void BufferStreamWriter::initializeWriters(const DataObjects::RecordedImage& image)
{
    const unsigned int n = image.frameCount();
    const QString folder = *m_configuration.folderName();
    // The side files of the frame transformers come after the index: a set folder without
    // index then holds no file of the recording, and opens as an empty recording.
    std::vector<DataObjects::FrameTransformerChain> chains;
    // transformerFiles keeps plain pointers to transformers of these chains until the side files
    // are written. The chains must live that long, and reserving the space keeps them from being
    // moved while the list grows.
    chains.reserve(n);
    std::vector<std::pair<const DataObjects::FrameTransformer*, QString>> transformerFiles;
    m_imageWriters.resize(n);
    m_scaleWriters.resize(n);
    m_attributeWriters.resize(n + 1);
    for (unsigned int i = 0; i < n; ++i)
    {
        // The size before any transformation, as that is what the camera frame holds.
        const QSize size = image.untransformedSize(i);
        auto writer = std::make_shared<Private::GeneralImageWriter>(static_cast<unsigned int>(size.width()),
                                                                    static_cast<unsigned int>(size.height()),
                                                                    ImageWriter::e16Bit, GetCompressionPlugin(false));
        writer->writer().setDecoderConfig(image.frameDecoderConfiguration(i));
        m_imageWriters[i] = writer;
        m_configuration.registerWriter(*writer, createFrameLink(i));

        chains.push_back(image.chainFor(i));
        // Registration comes now, so that the index lists the transformers, and yields the file
        // name; the file itself is written later from the collected pairs.
        chains.back().forEachTransformer([&](const DataObjects::FrameTransformer& transformer) {
            const QString name = m_configuration.registerTransformer(transformer, createFrameLink(i));
            transformerFiles.emplace_back(&transformer, folder + QLatin1Char('/') + name);
        });

        m_scaleWriters[i] = std::make_unique<Private::ScaleRecordingWriter>();
        m_configuration.registerWriter(*m_scaleWriters[i], createFrameLink(i));
        m_attributeWriters[i] = std::make_unique<Private::AttributeRecordingWriter>();
        m_configuration.registerWriter(*m_attributeWriters[i], createFrameLink(i));
    }
    m_attributeWriters[n] = std::make_unique<Private::AttributeRecordingWriter>();
    m_configuration.registerWriter(*m_attributeWriters[n], createGlobalAttributesLink());
    // Runs after the index has been saved and before the first stream is opened.
    saveIndexAndOpenStreams([&] {
        for (const auto& [transformer, prefix] : transformerFiles)
            transformer->store(prefix);
    });
    // The image supplies scales for x, y and intensity; z gets a fixed scale of 1.0 and 0.0
    // without texts.
    for (unsigned int i = 0; i < n; ++i)
        writeScales(i, image.xScaleForFrame(i), image.yScaleForFrame(i),
                    Hn::LinearScale(1.0, 0.0, QString(), QString()), image.iScaleForFrame(i));
    m_setUpComplete = true;
}

// Makes the worker-thread writer for encoded frames. It must follow initializeWriters, since it
// needs one image writer per frame, and it may be made once only.
void BufferStreamWriter::initializeParallelWrites(unsigned int frameCount)
{
    if (frameCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: '!frameCount'"));
    if (m_imageWriters.size() != frameCount)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid argument: 'm_imageWriters.size() != frameCount'"));
    RTE_VERIFY(!m_parallelWriter, QStringLiteral("Parallel writer already exists."));
    // The image writers are shared, not handed over: this class still needs them to discard a
    // failed image, and the destructor ends the threads before it releases them.
    const std::vector<std::shared_ptr<DataObjects::RecordedFrameWriter>> writers(m_imageWriters.begin(),
                                                                                 m_imageWriters.end());
    m_parallelWriter = std::make_unique<ParallelFrameWriter>(writers);
}

// Stores one encoded camera image. The course is that of the decoded Store, but the frames go
// through the parallel writer and there are no masks or scalar fields. An image that merely wraps
// a decoded buffer takes the decoded path instead.
void BufferStreamWriter::Store(const DataObjects::RecordedImage& image)
{
    if (image.wrapsImageBuffer())
    {
        // Leads back into this object through write, whose Store makes all the checks, so none are
        // needed before it.
        image.write(*this);
        return;
    }
    // The test for an incomplete set-up is not needed here: the parallel writer is made after the
    // set-up, so its absence in the next check tells the same.
    refuseAfterFailedWrite();
    // Only a first recorded image makes the parallel writer: streams laid out for decoded
    // frames, or by a set-up that failed part-way, do not take encoded camera frames.
    if ((!m_imageWriters.empty() && !m_parallelWriter) || m_kind == ImageKind::Decoded)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Initializing parallel writer failed."));

    Private::CheckBufferConsistence check = m_check;
    check.Check(image);
    const unsigned int n = image.frameCount();
    if (m_imageWriters.empty())
    {
        initializeWriters(image);
        // The streams take encoded frames only, even should no parallel writer be made.
        m_kind = ImageKind::Encoded;
        initializeParallelWrites(n);
    }
    m_check = std::move(check);
    m_kind = ImageKind::Encoded;

    writeChecked([&] {
        // Attribute records first: a table of contents that lists the image's frames
        // then never outlives its attributes.
        m_attributeWriters[n]->Write(image.globalAttributes(), true);
        for (unsigned int i = 0; i < n; ++i)
            m_attributeWriters[i]->Write(image.frameAttributes(i), false);
        for (const auto& writer : m_attributeWriters)
            writer->flush();
        // Failures of the frame writes come back as a list of texts, not as exceptions. Throwing
        // them, one per line, makes writeChecked treat them like any other failed write.
        const QStringList errors = m_parallelWriter->write(image);
        if (!errors.isEmpty())
            RTE_THROW(RTE::Exception, errors.join(QLatin1Char('\n')));
    });
}
} // namespace SetApi

namespace SetApi
{
namespace
{
// Gives the pixel address if the data really has element type T, otherwise null, which
// checkedBlock then refuses as missing memory.
template <typename T>
const void* pixelsIf(const DataObjects::ImageDataVariant& data)
{
    const auto* typed = dynamic_cast<const DataObjects::ImageData<T>*>(&data);
    return typed ? static_cast<const void*>(typed->GetRawPointer()) : nullptr;
}
} // namespace

// Picks the concrete element type by the reported data type. The 32-bit integer types are served
// here although the stream set-up refuses them; a type outside the list throws.
const void* BufferStreamWriter::GetRawPointerFromImageDataVariant(const DataObjects::ImageDataVariant& data)
{
    switch (data.GetDataType())
    {
    case BufferApi::DT_BYTE:
        return pixelsIf<unsigned char>(data);
    case BufferApi::DT_DOUBLE:
        return pixelsIf<double>(data);
    case BufferApi::DT_FLOAT:
        return pixelsIf<float>(data);
    case BufferApi::DT_INT32:
        return pixelsIf<int>(data);
    case BufferApi::DT_UINT32:
        return pixelsIf<unsigned int>(data);
    case BufferApi::DT_WORD:
        return pixelsIf<unsigned short>(data);
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Unsupported image data type"));
    }
}

// Lays out the streams from the first ImageBufferVariant image, in the same order as for an
// I_Buffer. It differs in the rule for masks and in that scalar fields keep a size of their own.
void BufferStreamWriter::initializeWriters(const DataObjects::ImageBufferVariant& buffer)
{
    const unsigned int n = buffer.getFrameCount();
    RTE_VERIFY(n != 0, QStringLiteral("Buffer must not be empty"));

    // All types are tested before the first registration, so a refused image leaves nothing
    // behind. A null field counts as an unknown type and is refused here, which lets the loop
    // below use the fields without a test.
    for (unsigned int i = 0; i < n; ++i)
    {
        const DataObjects::ImageVariant& plane = buffer.getFrame(i).getPlane(0);
        requireImageKind(plane.GetImageData().GetDataType());
        for (const auto& [name, field] : plane.GetScalarFields())
            requireScalarKind(field ? field->GetDataType() : BufferApi::DT_UNKNOWN, name);
    }

    m_scalarFieldWriters.clear();
    m_scalarFieldSizes.clear();
    m_imageWriters.resize(n);
    for (unsigned int i = 0; i < n; ++i)
    {
        const DataObjects::ImageVariant& plane = buffer.getFrame(i).getPlane(0);
        const DataObjects::ImageDataVariant& data = plane.GetImageData();
        const StreamKind kind = requireImageKind(data.GetDataType());
        m_imageWriters[i] = std::make_shared<Private::GeneralImageWriter>(data.GetWidth(), data.GetHeight(), kind.kind,
                                                                          GetCompressionPlugin(kind.floatData));
        m_configuration.registerWriter(*m_imageWriters[i], createFrameLink(i));

        // A mask stream is made if the first image already has a mask or lazy storage is on. Once
        // it exists, Store writes a mask for every later image too, creating one where there is
        // none.
        if (m_maskStorage && (plane.IsMaskSpawned() || m_lazyMaskStorage))
        {
            if (m_maskWriters.empty())
                m_maskWriters.resize(n);
            m_maskWriters[i] = std::make_unique<Private::MaskWriter>(data.GetWidth(), data.GetHeight());
            m_configuration.registerWriter(*m_maskWriters[i], createFrameLink(i));
        }

        const QStringList names = plane.GetScalarFields().GetNames();
        const auto k = static_cast<std::size_t>(names.size());
        if (m_scalarFieldWriters.empty())
        {
            // The sizes share the index of the writers; Store compares each later field with them.
            m_scalarFieldWriters.resize(k * n);
            m_scalarFieldSizes.resize(k * n);
        }
        for (std::size_t j = 0; j < k && i * k + j < m_scalarFieldWriters.size(); ++j)
        {
            const auto field = plane.GetScalarFields().Get(names[static_cast<qsizetype>(j)]);
            const StreamKind scalar = requireScalarKind(field->GetDataType(), names[static_cast<qsizetype>(j)]);
            // Built with the field's own width and height, which this path does not require to
            // equal those of the image.
            auto writer = std::make_unique<Private::ScalarFieldWriter>(
                field->GetWidth(), field->GetHeight(), scalar.kind, names[static_cast<qsizetype>(j)],
                field->GetScaleI(), GetCompressionPlugin(scalar.floatData));
            m_configuration.registerWriter(*writer, createFrameLink(i));
            m_scalarFieldWriters[i * k + j] = std::move(writer);
            m_scalarFieldSizes[i * k + j] = {field->GetWidth(), field->GetHeight()};
        }
    }
    registerCommonWriters(n);
    saveIndexAndOpenStreams();
    for (unsigned int i = 0; i < n; ++i)
    {
        const DataObjects::ImageVolumeVariant& volume = buffer.getFrame(i);
        writeScales(i, volume.GetScaleX(), volume.GetScaleY(), volume.GetScaleZ(), volume.GetScaleI());
    }
    // Set last, as an earlier exception must leave the recording refused.
    m_setUpComplete = true;
}

// Stores one decoded image given as ImageBufferVariant, with the same stages as the I_Buffer
// overload. Both fill the same streams and share the count, the check state and writeBlocks.
void BufferStreamWriter::Store(const DataObjects::ImageBufferVariant& buffer)
{
    refuseWhenStopped();
    if (m_kind == ImageKind::Encoded)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Stream set writer: image kind differs from the first image."));

    Private::CheckBufferConsistence check = m_check;
    check.Check(buffer);
    const unsigned int n = buffer.getFrameCount();
    for (unsigned int i = 0; i < n; ++i)
        refuseMultiPlane(buffer.getFrame(i).GetDepth());

    if (m_imageWriters.empty())
        initializeWriters(buffer);
    m_check = std::move(check);
    m_kind = ImageKind::Decoded;

    // Masks that were never created are created here, before the first byte is written.
    std::vector<FrameBlocks> blocks(n);
    // Holds the mask volumes until writeBlocks has run, because the blocks point into their
    // memory. The reserved space keeps the elements in place while more are added.
    std::vector<DataObjects::MaskVolume> masks;
    masks.reserve(n);
    std::size_t scalarCount = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        const DataObjects::ImageVolumeVariant& volume = buffer.getFrame(i);
        const DataObjects::ImageVariant& plane = volume.getPlane(0);
        const DataObjects::ImageDataVariant& data = plane.GetImageData();
        const unsigned long long pixels = static_cast<unsigned long long>(data.GetWidth()) * data.GetHeight();
        blocks[i].image =
            checkedBlock(GetRawPointerFromImageDataVariant(data), m_imageWriters[i]->writer().bytePerPixel() * pixels);
        if (!m_maskWriters.empty() && m_maskWriters[i])
        {
            masks.push_back(volume.GetMaskVolume());
            const DataObjects::Mask& mask = masks.back().GetMask(0);
            blocks[i].mask = checkedBlock(mask.GetRawPointer(),
                                          static_cast<unsigned long long>(m_maskWriters[i]->writer().bytePerPixel()) *
                                              mask.GetWidth() * mask.GetHeight());
        }
        const QStringList names = plane.GetScalarFields().GetNames();
        scalarCount = static_cast<std::size_t>(names.size());
        for (std::size_t k = 0; k < scalarCount; ++k)
        {
            // Same layout as in the set-up: with 2 fields per frame, field 1 of frame 1 uses slot
            // 3.
            const std::size_t writerIndex = i * scalarCount + k;
            RTE_VERIFY(writerIndex < m_scalarFieldWriters.size() && m_scalarFieldWriters[writerIndex],
                       QStringLiteral("List of scalar fields must not change"));
            const auto field = plane.GetScalarFields().Get(names[static_cast<qsizetype>(k)]);
            if (!field)
                RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Memory is null"));
            // Compared with the size recorded for this field from the first image, not with the
            // size of the frame.
            RTE_VERIFY(field->GetWidth() == m_scalarFieldSizes[writerIndex].first,
                       QStringLiteral("Image width must not change"));
            RTE_VERIFY(field->GetHeight() == m_scalarFieldSizes[writerIndex].second,
                       QStringLiteral("Image height must not change"));
            blocks[i].scalars.push_back(checkedBlock(
                GetRawPointerFromImageDataVariant(field->GetData()),
                static_cast<unsigned long long>(m_scalarFieldWriters[writerIndex]->writer().bytePerPixel()) *
                    field->GetWidth() * field->GetHeight()));
        }
    }

    // The order is global attributes, frame attributes, flush, then masks and scalar fields, and
    // the pixels last, as in the other decoded overload.
    writeChecked([&] {
        const DataObjects::AttributesContainer global(buffer.GetGlobalAttributes());
        m_attributeWriters[n]->Write(global, true);
        for (unsigned int i = 0; i < n; ++i)
            m_attributeWriters[i]->Write(buffer.getFrame(i).GetAttributes(), false);
        for (const auto& writer : m_attributeWriters)
            writer->flush();
        writeBlocks(blocks, scalarCount);
    });
}
} // namespace SetApi
