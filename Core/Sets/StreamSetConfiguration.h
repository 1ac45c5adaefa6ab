#pragma once

// Sets up a new stream set on disk and collects its index while the recording's writers
// are created: the set folder and its ".set" file, the file prefix of every registered
// stream writer and frame transformer, and finally the index file in the set folder.

#include "Core/Common/WexbaseExport.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/WriterNameBuilder.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace SetApi
{
//! The usual calling order: construct, createSet or createRecordingSet,
//! setFrameWriterContext, any number of registerWriter and registerTransformer calls, save.
//! Registered writers and transformers stay the caller's and are only used during the call.
class WEXBASE_EXPORT StreamSetConfiguration : public I_StreamSetConfiguration
{
public:
    //! Which kind of frames the recording's frame streams hold; it chooses the words and
    //! the first number of the frame and frame-scale streams' names.
    enum FrameWriterContext : int
    {
        //! "Camera1", "CameraScales1", ...; also for every value not listed here.
        Camera = 0,
        //! "Frame0", "FrameScales0", ...
        Frame = 1,
        //! "Mask0", "MaskScales0", ...
        Mask = 2,
        //! "ScalarField0", "ScalarFieldScales0", ...
        ScalarField = 3,
    };

    StreamSetConfiguration();
    ~StreamSetConfiguration() override;

    //! Gives the writer its destination (set folder, "/" and the new prefix), lists it in the
    //! index and returns the prefix. RTE::InvalidRequest "Stream set not created" before
    //! createSet; the index's entry checks pass through.
    QString registerWriter(I_RecordingWriter& writer, const ContentPurpose& purpose) override;
    //! Lists the transformer in the index (which moves to version 2) and returns the prefix
    //! under which the caller stores its side files.
    QString registerTransformer(const DataObjects::FrameTransformer& transformer,
                                const ContentPurpose& purpose) override;

    //! Creates the set folder (with missing parents) and the ".set" file beside it, which
    //! must not exist yet. May be called again: the folder is replaced, index and name
    //! counters stay.
    void createSet(const QString& folder, I_Set::E_SetType type, const QString& comments, const QString& extraText,
                   const QString& identifier, const QString& title);
    //! The form above with an empty title; then creates the raw-data folder (one level)
    //! when it is named and does not exist.
    void createSet(const QString& folder, const QString& rawDataFolder, I_Set::E_SetType type, const QString& comments,
                   const QString& extraText, const QString& identifier);
    //! A recording of images with the set type identifier "StreamSet".
    void createRecordingSet(const QString& folder, const QString& comments, const QString& extraText,
                            const QString& title);

    void setFrameWriterContext(FrameWriterContext context);

    //! Whether the index the next save writes says that its streams are being made (see
    //! StreamSetIndex::setStreamsBeingMade).
    void setStreamsBeingMade(bool beingMade) { m_index.setStreamsBeingMade(beingMade); }

    //! Empty before createSet.
    std::optional<QString> folderName() const { return m_folder; }
    //! Registered writers; transformers are not counted.
    std::size_t getWriterCount() const { return m_index.size(); }
    bool hasTraceWriters() const { return m_traceWriters; }
    //! The index as collected so far.
    const StreamSetIndex& index() const { return m_index; }

    //! Writes the index: "StreamSet.xml" (version 2) when a writer used decoders or a
    //! transformer was registered, else "ReaderConfiguration.xml" (version 1). Rewrites the
    //! file from the current state on every call. RTE::VerificationFailed "No writers
    //! registered." without writers, RTE::InvalidRequest "Stream set not created" before
    //! createSet, RTE::FileWriteError when the file cannot be written.
    void save() const;

private:
    const QString& createdFolder() const;

    bool m_decodersUsed = false;
    bool m_transformerRegistered = false;
    bool m_traceWriters = false;
    std::optional<QString> m_folder;
    StreamSetIndex m_index;
    WriterNameBuilder m_nameBuilder;
};
} // namespace SetApi
