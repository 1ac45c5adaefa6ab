// Frame assembly of the stream-set reader: buffers of whole images and single planes.

#include "Core/Sets/StreamSetReader.h"

#include "Core/Sets/ReaderWriter/ImsFrameReader.h"
#include "Core/Sets/ReaderWriter/ScalarFieldReader.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <QSize>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace SetApi::Private
{
namespace
{
// Moves a width x height frame packed at the start of a plane of planeWidth x planeHeight
// elements to its top-left corner and clears the rest.
void placeFrame(void* plane, std::size_t elementSize, std::uint64_t width, std::uint64_t height,
                std::uint64_t planeWidth, std::uint64_t planeHeight)
{
    // Callers make sure that the frame fits the plane; a larger width or height would make the
    // unsigned differences below wrap to huge lengths. A frame of exactly the plane's size is
    // already in place.
    if (width == planeWidth && height == planeHeight)
        return;
    auto* bytes = static_cast<unsigned char*>(plane);
    if (width != planeWidth)
    {
        // Rows move from last to first, because the target of a row lies at or behind its source.
        // For a 2 x 2 frame in a 3 x 3 plane, row 1 goes from elements 2-3 to 3-4 and element 5 is
        // cleared; then row 0 stays and element 2 is cleared. The other direction would clear
        // element 2 before row 1 was read from it. Source and target can overlap, hence memmove.
        for (std::uint64_t row = height; row-- > 0;)
        {
            std::memmove(bytes + row * planeWidth * elementSize, bytes + row * width * elementSize,
                         width * elementSize);
            std::memset(bytes + (row * planeWidth + width) * elementSize, 0, (planeWidth - width) * elementSize);
        }
    }
    // Clears the rows below the frame, elements 6 to 8 in a 3 x 3 plane with a 2 x 2 frame. When
    // the widths agree this is the sole step, since packed rows are then at their places already.
    std::memset(bytes + height * planeWidth * elementSize, 0, (planeHeight - height) * planeWidth * elementSize);
}

void checkFrameAssociated(const ContentPurpose& purpose, const QString& text)
{
    if (!purpose.isAssociatedToFrames())
        RTE_THROW(RTE::VerificationFailed, text);
}

// A stream must deliver as many frames per image as its purpose covers, because its local frame
// numbers are formed by subtracting the start frame of the purpose. Both numbers go into the
// message.
void checkFrameCount(unsigned int readerCount, const ContentPurpose& purpose, const QString& text)
{
    if (readerCount != purpose.frameCount())
        RTE_THROW(RTE::VerificationFailed, text + QString::number(readerCount) +
                                               QStringLiteral(" / ContentPurpose-FrameCount=") +
                                               QString::number(purpose.frameCount()));
}

// The mismatch texts end in an equals sign because checkFrameCount appends the count of the reader
// directly.
const QString notAssociated = QStringLiteral("FrameReader is not associated with frames.");
const QString frameCountMismatch = QStringLiteral("Detected frame count inconsistency: FrameReader-FrameCount=");
const QString maskCountMismatch = QStringLiteral("Detected frame count inconsistency: MaskFrameReader-FrameCount=");
const QString scalarCountMismatch =
    QStringLiteral("Detected frame count inconsistency: ScalarFieldFrameReader-FrameCount=");

// Combines the checks that frame, mask-frame and scalar-field streams share. The association is
// tested first, as a frame count says nothing about a purpose without frames.
template <typename Reader>
void checkFrameReader(const Reader& reader, const ContentPurpose& purpose, const QString& countText)
{
    checkFrameAssociated(purpose, notAssociated);
    checkFrameCount(reader->GetFramesPerImageCount(), purpose, countText);
}

// Double is asked first, then float; a reader that reports neither is taken as word data.
// CreateEmptyFrames and loadScalarFieldsPlane both decide by this function, so they agree on the
// element type to allocate.
BufferApi::E_DataType scalarFieldType(const I_ScalarFieldReader& reader)
{
    if (reader.IsDoubleData())
        return BufferApi::DT_DOUBLE;
    if (reader.IsFloatData())
        return BufferApi::DT_FLOAT;
    return BufferApi::DT_WORD;
}

// Equal sizes pass. Callers need this before they copy pixels into a plane or call placeFrame,
// neither of which tests the bounds itself.
void checkFits(std::uint64_t width, std::uint64_t height, std::uint64_t planeWidth, std::uint64_t planeHeight,
               const QString& what)
{
    if (width > planeWidth || height > planeHeight)
        RTE_THROW(RTE::VerificationFailed, what + QStringLiteral(" exceeds destination frame size."));
}

//! A frame of that many elements is one a buffer can hold.
void checkFrameSize(unsigned int width, unsigned int height, unsigned int depth)
{
    // Widened to 64 bits before multiplying, as a 32-bit product could wrap to a small number.
    // 40000 x 50000 gives 2000000000 elements and passes; 50000 x 50000 gives 2500000000 and is
    // refused. A depth of 0 counts as 1.
    const std::uint64_t elements = std::uint64_t(width) * height * std::max(1u, depth);
    if (elements > std::uint64_t(INT_MAX))
        RTE_THROW(
            RTE::VerificationFailed,
            QStringLiteral("Frame size exceeds the supported size: %1 x %2 x %3").arg(width).arg(height).arg(depth));
}

//! Refuses a frame whose stored entry cannot hold what the stream's header announces, before
//! the frame it would be loaded into is allocated (ims streams; other readers check as they load).
void verifyStored(const I_RecordingFrameReader& reader, unsigned int image, unsigned int localFrame)
{
    if (const auto* ims = dynamic_cast<const ImsFrameReader*>(&reader))
        ims->verifyStoredFrame(image, localFrame);
    else if (const auto* scalars = dynamic_cast<const C_ScalarFieldReader*>(&reader))
        scalars->verifyStoredFrame(image, localFrame);
}

// Stored entries are addressed by the position of a frame in its own stream: with a purpose of
// frames 2 to 3, image frame 3 is local frame 1. ReadFrames checks the ranges of the purposes
// before it calls this.
template <typename Entries>
void verifyStoredFrames(const Entries& entries, unsigned int image)
{
    for (const auto& entry : entries)
        for (unsigned int f = entry.purpose.startFrame(); f <= entry.purpose.endFrame(); ++f)
            verifyStored(*entry.reader, image, f - entry.purpose.startFrame());
}
} // namespace

// Throws for the first stream in the list that is unavailable or unreadable. With a frame given,
// streams that belong to other frames are passed over, while a stream tied to no particular frames
// concerns each request. Without a frame, no stream is passed over. The mutex isn't taken here;
// the public loads that lead to this call hold it already.
void StreamSetReader::checkReadable(std::optional<unsigned int> frame) const
{
    for (const DamagedStream& damaged : m_corruptionStates.damagedStreams)
    {
        if (frame && damaged.purpose.isAssociatedToFrames() && !damaged.purpose.contains(*frame))
            continue;
        QString message;
        // Unavailable is tested first, as it comes with a reason of its own. A stream in which
        // just single images are damaged has neither flag set and is left to checkImageWhole.
        if (damaged.unavailable)
            message = QStringLiteral("The stream %1 can't be read: %2.").arg(damaged.prefix, damaged.reason);
        else if (damaged.unreadable)
            message = QStringLiteral("The stream %1 is damaged: its frames can't be read before the set is repaired.")
                          .arg(damaged.prefix);
        else
            continue;
        // Named by its file, with the system's reason, where the file is known.
        if (!damaged.file.isEmpty())
            RTE_THROW(RTE::FileVerificationFailed, message, damaged.file, damaged.systemError);
        RTE_THROW(RTE::VerificationFailed, message);
    }
}

// Judges the recording as a whole without loading an image. The steps go from the configuration to
// the streams and then to the side files, and the first problem met is the one reported.
void StreamSetReader::checkFilesReadable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const CorruptionStates& states = m_corruptionStates;
    if (states.configurationCorrupt)
    {
        // A folder without index and without stream files is a recording stopped before its
        // index: an empty recording.
        if (states.noStreamFiles)
            return;
        RTE_THROW(RTE::FileVerificationFailed,
                  QStringLiteral("The recording can't be read: %1.").arg(states.configurationReason), m_path,
                  states.configurationError);
    }
    // A recording stopped while its streams were being made holds no image: its streams
    // without a readable table are no damage (see Repair).
    for (const DamagedStream& damaged : states.damagedStreams)
        if (damaged.unavailable || (damaged.unreadable && !states.streamsBeingMade))
        {
            // The one check every load makes first, so that the error is the same.
            checkReadable(damaged.purpose.isAssociatedToFrames()
                              ? std::optional<unsigned int>(damaged.purpose.startFrame())
                              : std::nullopt);
        }
    // Scales, attributes or traces that are damaged would leave every image without them.
    if (!states.streamsBeingMade && states.recordedImageCount > 0 && !m_damagedSideFiles.empty())
    {
        const FileProblem& damaged = m_damagedSideFiles.front();
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("The recording can't be read: %1.").arg(damaged.reason),
                  damaged.file, damaged.code);
    }
}

// Deals with damage to single images, where the rest of the stream stays readable; checkReadable
// covers streams that can't be read at all. The optional frame narrows the search by the same rule
// as there.
void StreamSetReader::checkImageWhole(unsigned int image, std::optional<unsigned int> frame) const
{
    for (const DamagedStream& damaged : m_corruptionStates.damagedStreams)
    {
        if (frame && damaged.purpose.isAssociatedToFrames() && !damaged.purpose.contains(*frame))
            continue;
        // The binary search needs damagedImages in ascending order of image number. It yields the
        // first entry not below the wanted image, so the hit must still be compared: with damaged
        // images 3 and 7, a search for 5 lands on 7 and one for 9 on the end.
        const auto found = std::lower_bound(damaged.damagedImages.begin(), damaged.damagedImages.end(), image,
                                            [](const DamagedImage& d, unsigned int i) { return d.image < i; });
        if (found == damaged.damagedImages.end() || found->image != image)
            continue;
        const QString message =
            QStringLiteral("Image %1 of the stream %2 can't be read: %3").arg(image).arg(damaged.prefix, found->reason);
        if (!found->file.isEmpty())
            RTE_THROW(RTE::FileVerificationFailed, message, found->file, found->systemError);
        RTE_THROW(RTE::VerificationFailed, message);
    }
}

// Applies two limits: INT_MAX elements for a frame, and 2^36 bytes for the image at 8 bytes per
// element, also when the data is word or float. Four frames of 2147483647 elements make
// 68719476704 bytes and pass by 32 bytes; a fifth frame goes over.
void StreamSetReader::checkFrameLimits() const
{
    checkFrameSize(m_maxFrameWidth, m_maxFrameHeight, m_maxFrameDepth);
    const std::uint64_t elements = std::uint64_t(m_maxFrameWidth) * m_maxFrameHeight * std::max(1u, m_maxFrameDepth);
    // The whole image, pixels of up to 8 bytes, must be one that memory can hold.
    if (elements * m_framesPerImage * 8 > (std::uint64_t(1) << 36))
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Image of %1 frames of %2 x %3 x %4 exceeds the supported size.")
                      .arg(m_framesPerImage)
                      .arg(m_maxFrameWidth)
                      .arg(m_maxFrameHeight)
                      .arg(m_maxFrameDepth));
}

// Valid indexes run from 0 to m_imageCount - 1, so a set without images refuses any index. Callers
// run this before they look up damage or touch a reader.
void StreamSetReader::checkImage(unsigned int image) const
{
    if (image >= m_imageCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid image index: ") + QString::number(image) +
                                               QStringLiteral(" >= ") + QString::number(m_imageCount) +
                                               QStringLiteral("\n") + m_path);
}

// ReadFrames must come first because it creates the frames, which the scale and attribute steps
// look up by number and treat as an error when missing. The lock is held for the whole load. The
// buffer stays owned here until the return, so an exception from a later step frees the partly
// filled image.
std::unique_ptr<BufferApi::I_Buffer> StreamSetReader::LoadBuffer(unsigned int image) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    checkImage(image);
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    ReadFrames(buffer.get(), image);
    ReadScales(buffer.get(), image);
    ReadAttributes(buffer.get(), image);
    ReadTraces(buffer.get(), image);
    return buffer;
}

namespace
{
// Holds what CreateEmptyFrames needs to make one scalar field in a frame. The scale is that of the
// first stream found with the field's name.
struct TypedScalar
{
    BufferApi::E_DataType type;
    Hn::LinearScale scale;
};
} // namespace

// Tells whether the pixels of a frame can be allocated without clearing them. The answer must stay
// in step with what ReadFrames writes: if it were true for a plane that no stream fills, leftover
// memory would show up as pixels.
bool StreamSetReader::PixelsWrittenWhole(unsigned int frame) const
{
    // ReadFrames reads every plane of the frame from an image-frame stream (which fails
    // when it lacks one) and plane 0 alone from a recording stream.
    for (const auto& entry : m_imageFrameReaders)
        if (entry.purpose.contains(frame))
            return true;
    // With a depth above 1, a recording stream would leave the planes behind plane 0 unwritten, so
    // such a frame takes the ordinary creation path.
    for (const auto& entry : m_recordingFrameReaders)
        if (entry.purpose.contains(frame) && m_maxFrameDepth == 1)
            return true;
    return false;
}

// Makes the frames of one image with their masks and scalar fields before any pixel is read. The
// returned pointers are borrowed: the frames belong to the buffer, and the position in the list is
// the frame number.
std::vector<BufferApi::I_FrameImage*> StreamSetReader::CreateEmptyFrames(BufferApi::I_Buffer* buffer) const
{
    std::map<QString, TypedScalar> typedScalars;
    for (const auto& entry : m_scalarFieldReaders)
    {
        const QString name = entry.reader->GetNameOfScalarField();
        const BufferApi::E_DataType type = scalarFieldType(*entry.reader);
        const auto found = typedScalars.find(name);
        // Streams with the same field name share one field. The first sets its type and scale; a
        // later one must have the same type, because ReadFrames loads by the type of the component
        // and converts nothing.
        if (found == typedScalars.end())
            typedScalars.emplace(name, TypedScalar{type, entry.reader->GetIntensityScale()});
        else if (found->second.type != type)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Scalar field streams of one name hold different data types: ") + name);
    }

    checkFrameLimits();
    // Word takes precedence over float, and double is what remains. ReadFrames tests the
    // image-frame streams in the same order, so the planes match the element type they are filled
    // with.
    const BufferApi::E_DataType pixelType =
        m_wordData ? BufferApi::DT_WORD : (m_floatData ? BufferApi::DT_FLOAT : BufferApi::DT_DOUBLE);
    // One mask stream is enough to give each frame of the image a mask, including frames that the
    // stream doesn't cover. The scalar fields below are handed out in the same way.
    const bool withMask = !m_maskFrameReaders.empty() || !m_maskReaders.empty();
    std::vector<BufferApi::I_FrameImage*> frames;
    frames.reserve(m_framesPerImage);
    for (unsigned int f = 0; f < m_framesPerImage; ++f)
    {
        BufferApi::I_FrameImage* frame = nullptr;
        // Pixels that a stream writes whole (every plane, the rest of a smaller frame zeroed
        // after it) need no zeros first; a read that fails discards the buffer.
        if (PixelsWrittenWhole(f))
        {
            std::unique_ptr<BufferApi::I_FrameImage> uninitialized(BufferApi::CreateUninitializedImageFrame(
                pixelType, m_maxFrameWidth, m_maxFrameHeight, m_maxFrameDepth));
            frame = uninitialized.get();
            if (frame != nullptr)
            {
                // The smart pointer lets go of the frame after AddFrame has returned. Releasing it
                // earlier would leak the frame if AddFrame threw.
                buffer->AddFrame(frame);
                uninitialized.release();
            }
        }
        // Taken for frames that no stream writes whole, and also as the second attempt when the
        // uninitialized creation returned null.
        if (frame == nullptr)
            frame = buffer->CreateFrameImage(m_maxFrameWidth, m_maxFrameHeight, m_maxFrameDepth, pixelType);
        if (frame == nullptr)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not create image frame."));
        if (withMask)
            frame->CreateMask();
        for (const auto& [name, scalar] : typedScalars)
        {
            BufferApi::CreateTypedScalarInFrame(frame, name.toStdString(), scalar.type);
            BufferApi::C_TypedScalarFrame(frame, name.toStdString())
                .SetLinearScale(scalar.scale.getFactor(), scalar.scale.getOffset(), scalar.scale.getUnit(),
                                scalar.scale.getDescription());
        }
        frames.push_back(frame);
    }
    return frames;
}

// Variant for word planes with a transformer chain. The plane is loaded into a separate frame of
// the stream's size, because the result can differ in width and height, and the result is then
// fitted into the destination. The destination must hold m_maxFrameWidth x m_maxFrameHeight
// elements.
void StreamSetReader::ReadPlane(unsigned int image, unsigned int plane, unsigned int localFrame,
                                const std::shared_ptr<I_ImageFrameReader>& reader,
                                const DataObjects::FrameTransformerChain& chain, unsigned short* destination) const
{
    const Math::Size2T<unsigned int> size = reader->frameSize();
    checkFrameSize(size.width, size.height, 1);
    DataObjects::FrameData data(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
    reader->LoadPlane(image, plane, localFrame, data.data());
    DataObjects::FrameData result = chain.transformed(std::move(data));
    // The size after the transformation counts here, not that of the stream. The check must
    // precede the copy, whose length is taken from the result.
    checkFits(std::uint64_t(result.width()), std::uint64_t(result.height()), m_maxFrameWidth, m_maxFrameHeight,
              QStringLiteral("Transformed frame"));
    std::memcpy(destination, result.data(), std::size_t(result.dataSize()));
    placeFrame(destination, sizeof(unsigned short), std::uint64_t(result.width()), std::uint64_t(result.height()),
               m_maxFrameWidth, m_maxFrameHeight);
}

// Loads straight into the destination, without an intermediate frame. The reader writes its rows
// packed from the first element and placeFrame then spreads them to the destination's width, so
// the destination must hold width x height elements even for a smaller stream. T also selects the
// LoadPlane overload of the reader.
template <typename T>
void StreamSetReader::ReadPlane(unsigned int image, unsigned int plane, unsigned int localFrame,
                                const std::shared_ptr<I_ImageFrameReader>& reader, T* destination, unsigned int width,
                                unsigned int height) const
{
    const unsigned int readerWidth = reader->GetFrameWidth();
    const unsigned int readerHeight = reader->GetFrameHeight();
    if (readerWidth > width || readerHeight > height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reader frame exceeds destination frame size."));
    reader->LoadPlane(image, plane, localFrame, destination);
    placeFrame(destination, sizeof(T), readerWidth, readerHeight, width, height);
}

// The frame must have got its mask in CreateEmptyFrames. A missing mask plane is an error here,
// whereas the loop over m_maskReaders in ReadFrames ends at the planes that exist. Elements
// outside the stream's mask become false, because placeFrame clears them.
void StreamSetReader::ReadPlaneMask(unsigned int image, BufferApi::I_FrameImage* frame, unsigned int plane,
                                    unsigned int localFrame, const std::shared_ptr<I_ImageFrameReader>& reader) const
{
    BufferApi::I_Component* mask = frame->GetComponent(BufferApi::I_Frame::COMPONENT_MASK);
    if (mask == nullptr || plane >= mask->GetPlaneCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The frame has no mask plane %1.").arg(plane));
    const unsigned int width = reader->GetFrameWidth();
    const unsigned int height = reader->GetFrameHeight();
    checkFits(width, height, m_maxFrameWidth, m_maxFrameHeight, QStringLiteral("Mask frame"));
    auto* destination = static_cast<bool*>(mask->GetPlane(plane)->GetDataPointer());
    reader->LoadPlane(image, plane, localFrame, destination);
    placeFrame(destination, 1, width, height, m_maxFrameWidth, m_maxFrameHeight);
}

// Works in three stages: check the streams, create the frames, then fill in pixels, masks and
// scalar fields. No frame is allocated in the first stage, so a set whose streams contradict each
// other fails early. Where two streams write the same plane, the one read later prevails.
void StreamSetReader::ReadFrames(BufferApi::I_Buffer* buffer, unsigned int image) const
{
    // Checks first: every covered frame exists, every stream's kind and size fits the
    // frames it is read into.
    const auto checkRange = [this](const ContentPurpose& purpose) {
        // These numbers later index the frame list directly, so the end must lie below the frame
        // count: with 4 frames it can be 3 at most. The second condition rejects a reversed range,
        // which the loops would silently skip.
        if (purpose.endFrame() >= m_framesPerImage || purpose.startFrame() > purpose.endFrame())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Content purpose of frames %1 to %2 exceeds the %3 "
                                                              "frames of an image.")
                                                   .arg(purpose.startFrame())
                                                   .arg(purpose.endFrame())
                                                   .arg(m_framesPerImage));
    };
    for (const auto& entry : m_imageFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, frameCountMismatch);
        checkRange(entry.purpose);
        // The stream must be of the kind chosen for the image, with word before float before
        // double. A float stream in a word image is refused, since loading makes no conversion
        // between element types.
        const bool sameKind = (m_wordData && entry.reader->IsWordData()) ||
                              (!m_wordData && m_floatData && entry.reader->IsFloatData()) ||
                              (!m_wordData && !m_floatData && m_doubleData && entry.reader->IsDoubleData());
        if (!sameKind)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame streams of different pixel types."));
        if (entry.reader->GetFrameDepth() > m_maxFrameDepth)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame depth exceeds the frames of an image."));
    }
    for (const auto& entry : m_recordingFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, frameCountMismatch);
        checkRange(entry.purpose);
        // Recording streams are loaded as unsigned short further down, so the image must be one of
        // words.
        if (!m_wordData)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame streams of different pixel types."));
    }
    for (const auto& entry : m_maskFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, maskCountMismatch);
        checkRange(entry.purpose);
    }
    for (const auto& entry : m_maskReaders)
    {
        checkFrameAssociated(entry.purpose, QStringLiteral("Mask is not associated with frames."));
        checkRange(entry.purpose);
    }
    for (const auto& entry : m_scalarFieldReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, scalarCountMismatch);
        checkRange(entry.purpose);
    }

    // Nothing is allocated for an image that a damaged stream cannot deliver.
    checkReadable(std::nullopt);
    checkImageWhole(image, std::nullopt);
    // The two checks before this use the damage recorded in m_corruptionStates; these calls look
    // at the stored entries of the image itself. They need the ranges checked above.
    verifyStoredFrames(m_imageFrameReaders, image);
    verifyStoredFrames(m_recordingFrameReaders, image);
    verifyStoredFrames(m_maskFrameReaders, image);
    verifyStoredFrames(m_scalarFieldReaders, image);

    const std::vector<BufferApi::I_FrameImage*> frames = CreateEmptyFrames(buffer);

    for (const auto& entry : m_imageFrameReaders)
    {
        const unsigned int start = entry.purpose.startFrame();
        for (unsigned int f = start; f <= entry.purpose.endFrame(); ++f)
        {
            const unsigned int local = f - start;
            BufferApi::I_FrameImage* frame = frames[f];
            const DataObjects::FrameTransformerChain* chain = m_transformerChains.find(f);
            for (unsigned int p = 0; p < m_maxFrameDepth; ++p)
            {
                void* pixels = frame->GetRawPointer(p);
                if (m_wordData)
                {
                    // A missing chain and an empty one mean the same: the plane is loaded
                    // directly, which saves the intermediate frame. Chains apply to word pixels;
                    // float and double planes are loaded as stored.
                    if (chain != nullptr && !chain->empty())
                        ReadPlane(image, p, local, entry.reader, *chain, static_cast<unsigned short*>(pixels));
                    else
                        ReadPlane(image, p, local, entry.reader, static_cast<unsigned short*>(pixels), m_maxFrameWidth,
                                  m_maxFrameHeight);
                }
                if (m_floatData)
                    ReadPlane(image, p, local, entry.reader, static_cast<float*>(pixels), m_maxFrameWidth,
                              m_maxFrameHeight);
                if (m_doubleData)
                    ReadPlane(image, p, local, entry.reader, static_cast<double*>(pixels), m_maxFrameWidth,
                              m_maxFrameHeight);
            }
        }
    }

    for (const auto& entry : m_recordingFrameReaders)
    {
        const unsigned int start = entry.purpose.startFrame();
        for (unsigned int f = start; f <= entry.purpose.endFrame(); ++f)
        {
            const unsigned int local = f - start;
            // A recording stream supplies one plane per frame, which becomes plane 0. In a deeper
            // image the other planes keep what CreateEmptyFrames gave them.
            auto* pixels = static_cast<unsigned short*>(frames[f]->GetRawPointer(0));
            const DataObjects::FrameTransformerChain* chain = m_transformerChains.find(f);
            const Math::Size2T<unsigned int> size = entry.reader->frameSize();
            if (chain != nullptr && !chain->empty())
            {
                // Follows the same steps as the chain variant of ReadPlane, written out here
                // because recording readers deliver a whole frame through LoadFrame instead of a
                // numbered plane.
                checkFrameSize(size.width, size.height, 1);
                DataObjects::FrameData data(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
                entry.reader->LoadFrame(image, local, data.data());
                DataObjects::FrameData result = chain->transformed(std::move(data));
                checkFits(std::uint64_t(result.width()), std::uint64_t(result.height()), m_maxFrameWidth,
                          m_maxFrameHeight, QStringLiteral("Transformed frame"));
                std::memcpy(pixels, result.data(), std::size_t(result.dataSize()));
                placeFrame(pixels, sizeof(unsigned short), std::uint64_t(result.width()),
                           std::uint64_t(result.height()), m_maxFrameWidth, m_maxFrameHeight);
            }
            else
            {
                checkFits(size.width, size.height, m_maxFrameWidth, m_maxFrameHeight, QStringLiteral("Reader frame"));
                entry.reader->LoadFrame(image, local, pixels);
                placeFrame(pixels, sizeof(unsigned short), size.width, size.height, m_maxFrameWidth, m_maxFrameHeight);
            }
        }
    }

    for (const auto& entry : m_maskFrameReaders)
    {
        const unsigned int start = entry.purpose.startFrame();
        for (unsigned int f = start; f <= entry.purpose.endFrame(); ++f)
            for (unsigned int p = 0; p < m_maxFrameDepth; ++p)
                ReadPlaneMask(image, frames[f], p, f - start, entry.reader);
    }

    for (const auto& entry : m_maskReaders)
    {
        const Math::Size2T<unsigned int> size = entry.reader->maskSize();
        // Tested once per stream, as the mask size belongs to the reader and holds for each of its
        // frames.
        checkFits(size.width, size.height, m_maxFrameWidth, m_maxFrameHeight, QStringLiteral("Mask frame"));
        const unsigned int start = entry.purpose.startFrame();
        for (unsigned int f = start; f <= entry.purpose.endFrame(); ++f)
        {
            BufferApi::I_Component* mask = frames[f]->GetComponent(BufferApi::I_Frame::COMPONENT_MASK);
            // LoadMask knows no plane number, so the one mask of a frame is loaded again into each
            // of its planes.
            for (unsigned int p = 0; mask != nullptr && p < m_maxFrameDepth && p < mask->GetPlaneCount(); ++p)
            {
                auto* destination = static_cast<unsigned char*>(mask->GetPlane(p)->GetDataPointer());
                entry.reader->LoadMask(image, f - start, destination);
                // Turns any nonzero byte into 1, because mask elements are also used as bool,
                // which has just the values 0 and 1. This must run before placeFrame, while the
                // mask still fills the first width x height bytes without gaps.
                for (std::uint64_t i = 0; i < std::uint64_t(size.width) * size.height; ++i)
                    destination[i] = destination[i] != 0;
                placeFrame(destination, 1, size.width, size.height, m_maxFrameWidth, m_maxFrameHeight);
            }
        }
    }

    for (const auto& entry : m_scalarFieldReaders)
    {
        const unsigned int start = entry.purpose.startFrame();
        const std::string name = entry.reader->GetNameOfScalarField().toStdString();
        for (unsigned int f = start; f <= entry.purpose.endFrame(); ++f)
        {
            // CreateEmptyFrames made the field in each frame under this same name, so a missing
            // component is an error and doesn't mean a frame without the field.
            BufferApi::C_TypedScalarFrame scalar(frames[f], name);
            BufferApi::I_Component* component = scalar.FindComponent(0);
            if (component == nullptr)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field missing in frame %1.").arg(f));
            for (unsigned int p = 0; p < m_maxFrameDepth && p < component->GetPlaneCount(); ++p)
            {
                // The component has the type of the stream (one type per name, checked when the
                // frames were created): one load of that element type.
                void* destination = component->GetPlane(p)->GetDataPointer();
                switch (component->GetDataType())
                {
                case BufferApi::DT_DOUBLE:
                    ReadPlane(image, p, f - start, entry.reader, static_cast<double*>(destination), m_maxFrameWidth,
                              m_maxFrameHeight);
                    break;
                case BufferApi::DT_FLOAT:
                    ReadPlane(image, p, f - start, entry.reader, static_cast<float*>(destination), m_maxFrameWidth,
                              m_maxFrameHeight);
                    break;
                case BufferApi::DT_WORD:
                    ReadPlane(image, p, f - start, entry.reader, static_cast<unsigned short*>(destination),
                              m_maxFrameWidth, m_maxFrameHeight);
                    break;
                default:
                    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Unsupported scalar field data type."));
                }
            }
        }
    }
}

// Describes an image from members alone, without reading a stream. Width, height and depth are
// those that CreateEmptyFrames gives to each frame; the frames of a single stream can be smaller
// and then occupy the top-left corner.
DataObjects::BufferStructureInformation StreamSetReader::GetBufferStructureInformation(unsigned int image) const
{
    if (image >= m_imageCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid image index"));
    DataObjects::BufferStructureInformation info;
    info.frameCount = m_framesPerImage;
    info.depth = m_maxFrameDepth;
    info.width = m_maxFrameWidth;
    info.height = m_maxFrameHeight;
    info.dataType = m_floatData ? BufferApi::DT_FLOAT : (m_doubleData ? BufferApi::DT_DOUBLE : BufferApi::DT_WORD);
    info.isImage = true;
    info.isVector = false;
    info.is3Component = false;
    info.hasMask = false;
    return info;
}

// Loads one plane without building a buffer. Its size is that of the stream, or of the transformed
// result, and not the common frame size to which ReadFrames pads. Image-frame streams are searched
// before recording streams, and the last one that covers the frame determines the result.
std::unique_ptr<DataObjects::ImageDataVariant> StreamSetReader::loadImagePlane(unsigned int image, unsigned int frame,
                                                                               unsigned int plane) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    checkImage(image);
    checkReadable(frame);
    checkImageWhole(image, frame);
    // The limits of whole images hold for their planes: no plane is made that LoadBuffer
    // would refuse.
    checkFrameLimits();
    std::unique_ptr<DataObjects::ImageDataVariant> result;
    for (const auto& entry : m_imageFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, frameCountMismatch);
        if (!entry.purpose.contains(frame))
            continue;
        if (plane >= entry.reader->GetFrameDepth())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(plane));
        const unsigned int local = frame - entry.purpose.startFrame();
        const unsigned int width = entry.reader->GetFrameWidth();
        const unsigned int height = entry.reader->GetFrameHeight();
        checkFrameSize(width, height, entry.reader->GetFrameDepth());
        // Comes before the allocations below, so that an entry too small for the announced frame
        // is refused without reserving memory for it.
        verifyStored(*entry.reader, image, local);
        if (m_wordData)
        {
            const DataObjects::FrameTransformerChain* chain = m_transformerChains.find(frame);
            if (chain != nullptr && !chain->empty())
            {
                DataObjects::FrameData data(QSize(static_cast<int>(width), static_cast<int>(height)));
                entry.reader->LoadPlane(image, plane, local, data.data());
                DataObjects::FrameData transformed = chain->transformed(std::move(data));
                // Width and height are read before release() gives up the pixels. Written into one
                // argument list, the calls could be evaluated in any order.
                const auto w = static_cast<unsigned int>(transformed.width());
                const auto h = static_cast<unsigned int>(transformed.height());
                result = std::make_unique<DataObjects::ImageData<unsigned short>>(transformed.release(), w, h, true);
            }
            else
            {
                auto data = std::make_unique<DataObjects::ImageData<unsigned short>>(width, height);
                entry.reader->LoadPlane(image, plane, local, data->GetRawPointer());
                result = std::move(data);
            }
        }
        else if (m_floatData)
        {
            auto data = std::make_unique<DataObjects::ImageData<float>>(width, height);
            entry.reader->LoadPlane(image, plane, local, data->GetRawPointer());
            result = std::move(data);
        }
        else if (m_doubleData)
        {
            auto data = std::make_unique<DataObjects::ImageData<double>>(width, height);
            entry.reader->LoadPlane(image, plane, local, data->GetRawPointer());
            result = std::move(data);
        }
    }
    for (const auto& entry : m_recordingFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, frameCountMismatch);
        if (!entry.purpose.contains(frame))
            continue;
        const unsigned int local = frame - entry.purpose.startFrame();
        const Math::Size2T<unsigned int> size = entry.reader->frameSize();
        checkFrameSize(size.width, size.height, 1);
        verifyStored(*entry.reader, image, local);
        const DataObjects::FrameTransformerChain* chain = m_transformerChains.find(frame);
        if (chain != nullptr && !chain->empty())
        {
            DataObjects::FrameData data(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
            entry.reader->LoadFrame(image, local, data.data());
            DataObjects::FrameData transformed = chain->transformed(std::move(data));
            const auto w = static_cast<unsigned int>(transformed.width());
            const auto h = static_cast<unsigned int>(transformed.height());
            result = std::make_unique<DataObjects::ImageData<unsigned short>>(transformed.release(), w, h, true);
        }
        else
        {
            if (plane != 0)
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Only one plane existing in recording frames."));
            auto data = std::make_unique<DataObjects::ImageData<unsigned short>>(size.width, size.height);
            entry.reader->LoadFrame(image, local, data->GetRawPointer());
            result = std::move(data);
        }
    }
    // Still empty when no stream covers the frame, which includes frame numbers beyond the image.
    if (!result)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index ") + QString::number(frame));
    return result;
}

// Looks for a mask in three places: the mask-frame streams, then the mask streams, and last a lazy
// mask made with the value true for a frame without a stored one. The result has the requested
// size, and a stored mask larger than that is refused.
std::unique_ptr<DataObjects::MaskStrategy> StreamSetReader::loadMaskPlane(unsigned int image, unsigned int frame,
                                                                          unsigned int plane,
                                                                          const Math::Size2T<unsigned int>& size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    checkImage(image);
    checkReadable(frame);
    checkImageWhole(image, frame);
    checkFrameSize(size.width, size.height, 1);
    std::unique_ptr<DataObjects::MaskStrategy> result;
    for (const auto& entry : m_maskFrameReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, maskCountMismatch);
        if (!entry.purpose.contains(frame))
            continue;
        if (plane >= entry.reader->GetFrameDepth())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(plane));
        // The mask of the requested size, as the frame of that size holds it: the stream's
        // mask top left, invalid elsewhere.
        const unsigned int width = entry.reader->GetFrameWidth();
        const unsigned int height = entry.reader->GetFrameHeight();
        checkFits(width, height, size.width, size.height, QStringLiteral("Mask frame"));
        verifyStored(*entry.reader, image, frame - entry.purpose.startFrame());
        DataObjects::Mask mask(size.width, size.height);
        entry.reader->LoadPlane(image, plane, frame - entry.purpose.startFrame(), mask.GetRawPointer());
        placeFrame(mask.GetRawPointer(), 1, width, height, size.width, size.height);
        result = std::make_unique<DataObjects::InstantMask>(std::move(mask));
    }
    if (result)
        return result;
    for (const auto& entry : m_maskReaders)
    {
        checkFrameAssociated(entry.purpose, notAssociated);
        if (!entry.purpose.contains(frame))
            continue;
        const Math::Size2T<unsigned int> maskSize = entry.reader->maskSize();
        checkFits(maskSize.width, maskSize.height, size.width, size.height, QStringLiteral("Mask frame"));
        DataObjects::Mask mask(size.width, size.height);
        static_assert(sizeof(bool) == sizeof(unsigned char));
        // LoadMask fills bytes while the mask stores bool. The assertion above stops the build
        // where the two differ in size, as this pointer would then step through the mask wrongly.
        auto* bytes = reinterpret_cast<unsigned char*>(mask.GetRawPointer());
        entry.reader->LoadMask(image, frame - entry.purpose.startFrame(), bytes);
        // The stream writes 0 and 1 bytes; anything else is made a valid flag.
        for (std::uint64_t i = 0; i < std::uint64_t(maskSize.width) * maskSize.height; ++i)
            bytes[i] = bytes[i] != 0;
        placeFrame(bytes, 1, maskSize.width, maskSize.height, size.width, size.height);
        result = std::make_unique<DataObjects::InstantMask>(std::move(mask));
    }
    if (result)
        return result;
    // Reached when no stream covers the frame. Frame and plane must still lie within the image, so
    // that a wrong index gives an error and not a plausible mask.
    if (frame < m_framesPerImage && plane < m_maxFrameDepth)
        return std::make_unique<DataObjects::LazyMask>(size.width, size.height, true);
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index ") + QString::number(frame));
}

// Gathers the scalar fields of one frame and plane in the requested size; a smaller stream fills
// the top-left corner and the rest is zero. A null result is no error: the set has no scalar-field
// streams, or none of them covers this frame. Callers must be ready for it.
std::unique_ptr<DataObjects::ScalarFields> StreamSetReader::loadScalarFieldsPlane(
    unsigned int image, unsigned int frame, unsigned int plane, const Math::Size2T<unsigned int>& size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    checkImage(image);
    checkReadable(frame);
    checkImageWhole(image, frame);
    if (m_scalarFieldReaders.empty())
        return nullptr;
    checkFrameSize(size.width, size.height, 1);
    std::unique_ptr<DataObjects::ScalarFields> result;
    for (const auto& entry : m_scalarFieldReaders)
    {
        checkFrameReader(entry.reader, entry.purpose, scalarCountMismatch);
        if (!entry.purpose.contains(frame))
            continue;
        if (plane >= entry.reader->GetFrameDepth())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid plane index %1").arg(plane));
        checkFits(entry.reader->GetFrameWidth(), entry.reader->GetFrameHeight(), size.width, size.height,
                  QStringLiteral("Reader frame"));
        verifyStored(*entry.reader, image, frame - entry.purpose.startFrame());
        // Created at the first stream that covers the frame, which keeps null as the sign that the
        // frame has no fields.
        if (!result)
            result = std::make_unique<DataObjects::ScalarFields>(size);
        const QString name = entry.reader->GetNameOfScalarField();
        const BufferApi::E_DataType type = scalarFieldType(*entry.reader);
        // A further stream with a known name reuses the field and loads into the same elements.
        // Its type is compared afterwards, because the static_casts below pick the element type
        // from the stream and would misread a field of another one.
        if (!result->Contains(name))
            result->Add(type, name, nullptr);
        std::shared_ptr<DataObjects::ScalarFieldVariant> field = result->Get(name);
        if (field->GetDataType() != type)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Scalar field streams of one name hold different data types: ") + name);
        field->SetScaleI(entry.reader->GetIntensityScale());
        const unsigned int local = frame - entry.purpose.startFrame();
        DataObjects::ImageDataVariant& data = field->GetData();
        if (type == BufferApi::DT_DOUBLE)
            ReadPlane(image, plane, local, entry.reader,
                      static_cast<DataObjects::ImageData<double>&>(data).GetRawPointer(), size.width, size.height);
        else if (type == BufferApi::DT_FLOAT)
            ReadPlane(image, plane, local, entry.reader,
                      static_cast<DataObjects::ImageData<float>&>(data).GetRawPointer(), size.width, size.height);
        else
            ReadPlane(image, plane, local, entry.reader,
                      static_cast<DataObjects::ImageData<unsigned short>&>(data).GetRawPointer(), size.width,
                      size.height);
    }
    // A frame that no scalar-field stream covers (a camera recorded without them, or whose
    // stream a repair removed) has none.
    if (!result && (frame >= m_framesPerImage || plane >= m_maxFrameDepth))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index ") + QString::number(frame));
    return result;
}

// Asks the recording streams alone and lists their files in reader order. A set without such
// streams gives an empty list.
QList<QFileInfo> StreamSetReader::GetExternalDataFiles() const
{
    QList<QFileInfo> files;
    for (const auto& entry : m_recordingFrameReaders)
        files.append(entry.reader->GetExternalDataFiles());
    return files;
}
} // namespace SetApi::Private
