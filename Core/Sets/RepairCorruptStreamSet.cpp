/*
 * Takes a damaged or too new stream set from its recorded damage to a result code, with the user's
 * consent in between. The damage states are first sorted into lists of translated problem texts;
 * these lists and a few counts then decide whether a repair is refused or offered. Refusals come
 * before the question, so that the user is asked only when the set may really be changed. Each
 * path that shows problems ends in DontRepair() or Repair(), both carried out by the set itself,
 * while the dialog only shows, asks and reports.
 */
#include "Core/Sets/RepairCorruptStreamSet.h"

#include "Core/Sets/I_Set.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetReader.h"

#include "Core/Common/Exception.h"

#include <QCoreApplication>

#include <algorithm>

namespace SetApi
{
namespace
{
//! The user's text as the host's translator has it, else as given.
QString translated(const char* text)
{
    // The lookup context is "QObject", so a translation filed under another context is not found.
    // Names and numbers are put in by arg() afterwards, so a translation has to keep the %1, %2
    // markers.
    return QCoreApplication::translate("QObject", text);
}

//! What a stream other than a frame stream holds, as the problem list names it.
QString streamContent(const Private::StreamSetReader::DamagedStream& stream)
{
    const QString& type = stream.type;
    // The frame part begins with a blank and is empty for a stream without frames, so it can be
    // appended without a further test: start frame 2 with a frame count of 1 gives "the masks of
    // frame 2", no frames gives "the masks".
    const bool frames = stream.purpose.isAssociatedToFrames();
    const QString which =
        !frames ? QString()
        : stream.purpose.frameCount() == 1
            ? translated(" of frame %1").arg(stream.purpose.startFrame())
            : translated(" of frames %1 to %2").arg(stream.purpose.startFrame()).arg(stream.purpose.endFrame());
    if (type == QLatin1String(RecordingFamily::MaskFrameReader) || type == QLatin1String(RecordingFamily::MaskReader))
        return translated("the masks%1").arg(which);
    if (type == QLatin1String(RecordingFamily::ScalarFieldFrameReader))
        return translated("the scalar fields%1").arg(which);
    if (type == QLatin1String(RecordingFamily::ScaleReader))
        return translated("the scales%1").arg(which);
    // Attributes without frames belong to the image as a whole and get their own wording, not just
    // an empty frame part.
    if (type == QLatin1String(RecordingFamily::AttributeReader))
        return frames ? translated("the attributes%1").arg(which) : translated("the global attributes");
    if (type == QLatin1String(RecordingFamily::TraceReader))
        return translated("the AD traces");
    // A type not matched above still gets a text, so the stream shows up in the problem list
    // instead of being dropped.
    return translated("its data%1").arg(which);
}
} // namespace

// As the first virtual function that is neither pure nor inline, this definition makes the class's
// vtable be emitted here and not in every file of a host that includes the header.
RepairCorruptStreamSetDialog::~RepairCorruptStreamSetDialog() = default;

QString RepairCorruptStreamSetDialog::title() const
{
    return translated("Repair corrupt stream set");
}

// Works in three stages: early returns for sets that need no decision, one loop that turns the
// damaged streams into texts, then the refusals followed by the question and the repair. The order
// of the refusals matters, because the first that applies determines what the user is shown.
int RepairCorruptStreamSet(std::shared_ptr<I_Set> set, RepairCorruptStreamSetDialog& dialog)
{
    // The shared pointer keeps the set alive for the whole call.
    auto* streamSet = dynamic_cast<Private::StreamSet*>(set.get());
    // A null `set` ends here too, since a dynamic_cast of a null pointer gives null.
    if (streamSet == nullptr)
        return RepairNothingToDo;
    const QString path = streamSet->GetPath();

    // Tested before IsCorrupt(), so that a set in conflict is not offered for repair even when it
    // is damaged as well.
    if (streamSet->HasVersionConflict())
    {
        const Private::StreamSetReader::VersionConflictStates conflict = streamSet->GetVersionConflictStates();
        // A missing plug-in takes precedence: the dialog then hears of the plug-in only, not of
        // the minimum version.
        if (conflict.readerPluginMissing)
        {
            dialog.reportMissingReader(path, conflict.missingReaderPlugin);
            streamSet->DontRepair();
            return RepairReaderMissing;
        }
        dialog.reportVersionConflict(path, conflict.minimumZentuVersion);
        return RepairNewerVersionNeeded;
    }
    if (!streamSet->IsCorrupt())
        return RepairNothingToDo;
    // The user is not asked a second time. The result means that the caller may go on with the
    // set, not that its damage is gone.
    if (streamSet->HasRepairBeenCalledBefore())
        return RepairSetUsable;

    // Held by reference and not read again after Repair(), so nothing below relies on the states
    // staying the same across the repair.
    const Private::StreamSetReader::CorruptionStates& states = streamSet->GetCorruptionStates();
    if (states.noStreamFiles)
        return RepairSetUsable;

    // Each damaged frame, mask or scalar-field stream by its name, with the images in it that
    // cannot be read. A file that cannot be read now (missing, no permission, an I/O error)
    // may be whole: nothing is repaired while it is so.
    QStringList streamProblems;
    // Kept apart from the other problems because a single entry here is enough to stop the repair
    // further down.
    QStringList unavailable;
    // Also kept apart: these texts go ahead of the stream problems, and whether the list is empty
    // selects the image count used below.
    QStringList missing;
    std::size_t missingFrameStreams = 0;
    // Limit of damaged images named one by one for each stream, so that a badly damaged stream
    // does not flood the list.
    constexpr std::size_t imagesNamed = 10;
    for (const Private::StreamSetReader::DamagedStream& damaged : states.damagedStreams)
    {
        // Missing and unavailable streams each add one text and skip the rest of the loop body, so
        // their single images are not listed.
        if (damaged.missing)
        {
            if (damaged.type == QLatin1String(RecordingFamily::FrameReader))
            {
                ++missingFrameStreams;
                const ContentPurpose& frames = damaged.purpose;
                const QString which =
                    frames.frameCount() == 1
                        ? translated("frame %1").arg(frames.startFrame())
                        : translated("frames %1 to %2").arg(frames.startFrame()).arg(frames.endFrame());
                QStringList with = QStringList(damaged.removedWith.begin(), damaged.removedWith.end());
                // The strings go into one arg() call, which replaces all markers in a single pass:
                // a "%1" inside a prefix or reason stays as it is. The chained form would take it
                // for a marker.
                missing << translated("Missing stream %1: %2. Repairing this set would remove this stream with what is "
                                      "left of its files, and %3 of every image with it (%4); the images of the other "
                                      "frames are kept, the frames behind it move down.")
                               .arg(damaged.prefix, damaged.reason, which,
                                    with.isEmpty() ? translated("no other stream")
                                                   : translated("the streams %1").arg(with.join(QStringLiteral(", "))));
            }
            else
                missing << translated("Missing stream %1: %2. Repairing this set would remove this stream (%3) with "
                                      "what is left of its files; the images are kept.")
                               .arg(damaged.prefix, damaged.reason, streamContent(damaged));
            continue;
        }
        if (damaged.unavailable)
        {
            unavailable << translated("Stream %1 can't be read: %2. Nothing is repaired while it can't be read.")
                               .arg(damaged.prefix, damaged.reason);
            continue;
        }
        if (!damaged.unreadable)
        {
            // With 7 intact of 10 images the text says that only the first 7 are whole. When the
            // two numbers are equal nothing is added here, but single damaged images may still
            // follow below.
            if (damaged.intactImages < damaged.images)
                streamProblems << translated("Corrupt stream %1: Only the first %2 of its %3 images are whole.")
                                      .arg(damaged.prefix)
                                      .arg(damaged.intactImages)
                                      .arg(damaged.images);
        }
        else if (damaged.type == QLatin1String(RecordingFamily::MaskFrameReader) ||
                 damaged.type == QLatin1String(RecordingFamily::MaskReader))
            streamProblems << translated("Corrupt masks in stream %1: Repairing this set would remove these masks "
                                         "from the data.")
                                  .arg(damaged.prefix);
        else if (damaged.type == QLatin1String(RecordingFamily::ScalarFieldFrameReader))
            streamProblems << translated("Corrupt scalar fields in stream %1: Repairing this set would remove these "
                                         "scalar fields from the data.")
                                  .arg(damaged.prefix);
        else
            streamProblems << translated("Corrupt stream %1: No image of this stream can be read.").arg(damaged.prefix);

        // Counts only the images whose data is damaged. Unavailable ones go into the other list
        // without using up the limit.
        std::size_t named = 0;
        for (const Private::StreamSetReader::DamagedImage& image : damaged.damagedImages)
        {
            if (image.unavailable)
                unavailable << translated("Image %1 of stream %2 can't be read: %3. Nothing is repaired while it "
                                          "can't be read.")
                                   .arg(image.image)
                                   .arg(damaged.prefix, image.reason);
            else if (named++ < imagesNamed)
                streamProblems << translated("Corrupt image %1 in stream %2: %3. This image can't be read; the images "
                                             "behind it are kept.")
                                      .arg(image.image)
                                      .arg(damaged.prefix, image.reason);
        }
        // The counter runs on past the limit: with 13 damaged images, 10 are named and this line
        // reports 3 more.
        if (named > imagesNamed)
            streamProblems << translated("Corrupt images in stream %1: %2 more images can't be read.")
                                  .arg(damaged.prefix)
                                  .arg(named - imagesNamed);
    }

    // Captures by reference and is defined after the loop, so it shows the complete stream
    // problems behind the one that rules out the repair.
    const auto notRepairable = [&](const QString& problem) {
        dialog.showProblems(QStringList{problem} + streamProblems);
        dialog.reportNotRepairable(path);
        streamSet->DontRepair();
        return RepairSetStaysCorrupt;
    };
    // Comes before the test for unavailable files, so with a corrupt configuration those files are
    // not mentioned.
    if (states.configurationCorrupt)
        return notRepairable(translated("Configuration file corrupt or missing."));
    // The unavailable files lead the list, as they are the reason for the refusal; the other
    // problems follow for information.
    if (!unavailable.isEmpty())
    {
        dialog.showProblems(unavailable + missing + streamProblems);
        dialog.reportNotRepairable(path);
        streamSet->DontRepair();
        return RepairSetStaysCorrupt;
    }
    // Files that are all away at once (a copy that brought the index first) are not given up:
    // nothing of the recording would be left.
    if (missingFrameStreams > 0 && missingFrameStreams >= states.imageCounts.size())
    {
        // Reached when no frame stream is left over: with 2 entries in `imageCounts`, 2 missing
        // streams stop here, while 1 missing stream goes on to the question.
        dialog.showProblems(missing +
                            QStringList{translated("No frame stream of the recording can be read while its files are "
                                                   "missing. Nothing is repaired while they are missing.")} +
                            streamProblems);
        dialog.reportNotRepairable(path);
        streamSet->DontRepair();
        return RepairSetStaysCorrupt;
    }

    // From here on only a damaged first image can still rule out the repair; otherwise the list
    // collected now is what the user consents to.
    QStringList problems;
    if (!states.streamsNotMade.empty())
        problems << translated("Recording stopped while its streams were being made, before its first image: the "
                               "streams %1 were never made. Repairing this set removes them from its index; it is "
                               "then a recording without images.")
                        .arg(QStringList(states.streamsNotMade.begin(), states.streamsNotMade.end())
                                 .join(QStringLiteral(", ")));
    problems << missing;
    // With missing streams, the images are counted as the repair leaves them.
    const unsigned int available =
        missing.isEmpty() ? states.availableImageCount : states.availableImageCountWithoutMissing;
    // A frame stream whose first image cannot be read leaves nothing to repair to, also when
    // its table is too damaged to count the images it held and a missing frame stream would
    // be given up beside it: the images of the other frames would not be kept.
    const bool firstImageDamaged =
        std::any_of(states.damagedStreams.begin(), states.damagedStreams.end(),
                    [](const Private::StreamSetReader::DamagedStream& damaged) {
                        return damaged.unreadable && damaged.type == QLatin1String(RecordingFamily::FrameReader);
                    });
    // Needs its own test ahead of the comparison below: when the recorded count is 0 as well, the
    // two counts are equal and that branch would be skipped.
    if (missingFrameStreams > 0 && available == 0 && firstImageDamaged)
        return notRepairable(
            translated("Corrupt images: The first image of the recording is missing. This can't be repaired."));
    // With 40 images available of 50 recorded, the text names 40 as the new number. Equal counts
    // add no line.
    if (available != states.recordedImageCount)
    {
        // A recording stopped before every camera listed its first image (killed between the
        // tables' flushes) is whole but has no image yet: it repairs to an empty recording.
        if (available == 0 && firstImageDamaged)
            return notRepairable(
                translated("Corrupt images: The first image of the recording is missing. This can't be repaired."));
        problems << translated("Corrupt images: At least one image of the recording is missing. The number of "
                               "available images is reduced to the minimum of %1 from %2 recorded images.")
                        .arg(available)
                        .arg(states.recordedImageCount);
    }
    problems << streamProblems;
    // The remaining flags concern data beside the images, so they add lines to the list but do not
    // prevent the repair.
    if (states.globalAttributesCorrupt)
        problems << translated(
            "Corrupt global attributes: Repairing this set would remove all global attributes from the data.");
    for (const unsigned int frame : states.corruptAttributeFrames)
        problems << translated("Corrupt attributes of frame %1: Repairing this set would remove all attributes of "
                               "this frame from the data.")
                        .arg(frame);
    if (states.scalesCorrupt)
        problems << translated("Corrupt scales: Repairing would remove all scales from the data.");
    if (states.tracesCorrupt)
        problems << translated("Corrupt traces: Repairing would remove all AD traces from the data.");

    dialog.showProblems(problems);
    // The question follows showProblems(), so the user has seen what would be removed before
    // agreeing. Declining is passed on to the set and leaves its files as they are.
    if (!dialog.askForRepair())
    {
        streamSet->DontRepair();
        return RepairSetStaysCorrupt;
    }
    try
    {
        streamSet->Repair();
    }
    catch (const RTE::FileWriteError& error)
    {
        dialog.reportRepairFailure(path, error.fileName());
        return RepairWriteFailed;
    }
    // The set is asked afresh, because a repair that ends without an exception can still leave
    // damage behind.
    return streamSet->IsCorrupt() ? RepairSetStaysCorrupt : RepairSetUsable;
}
} // namespace SetApi
