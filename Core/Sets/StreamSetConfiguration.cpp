/*
 * Makes a set's folder and parameter file on disk, then hands out name prefixes to writers and
 * transformers and writes the index that lists them. The createSet calls fill m_folder, which
 * registerWriter and save read through createdFolder, so both throw until a set has been created.
 * Each registration takes a prefix from m_nameBuilder, adds an entry to m_index and updates flags.
 * Those flags later decide which file name save writes.
 */
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetStagedCreate.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"

#include <QDir>
#include <QFileInfo>

namespace SetApi
{
StreamSetConfiguration::StreamSetConfiguration() = default;

StreamSetConfiguration::~StreamSetConfiguration() = default;

const QString& StreamSetConfiguration::createdFolder() const
{
    if (!m_folder)
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("Stream set not created"));
    return *m_folder;
}

// The folder is created in one of two ways, depending on whether StagedReplaceFolder returns a
// path. The local door lives until the function returns, so the set's lock covers both.
void StreamSetConfiguration::createSet(const QString& folder, I_Set::E_SetType type, const QString& comments,
                                       const QString& extraText, const QString& identifier, const QString& title)
{
    if (folder.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set name is empty."));
    // A parameter file already there is refused below, whatever set it belongs to.
    const QString path = CheckedCreateTarget(folder, identifier, OverASet::ReplacesAnyKind);
    // The set's lock, and what a kill left at its name settled, before the folder and the
    // parameter file are made.
    const auto door = EnterSetCreate(SetEntryPoint::CreateStreamSet, path);
    // Set before the steps that can still fail: a call that throws after this point leaves
    // folderName() filled.
    m_folder = path;
    // A new set is made in its staging folder and moved in whole (into the empty folder at
    // the name too): a kill leaves no folder without its parameter file at the name.
    const QString real = StagedReplaceFolder(path);
    // An empty result means no staging: the folder is made directly at its final name, before the
    // check for an existing parameter file.
    if (real.isEmpty())
        MakeSetFolder(path, path);

    C_DataSetParameter parameters;
    parameters.Add("SetIdentifier", identifier);
    // The type is stored as its number, so renumbering I_Set::E_SetType would change the meaning
    // of files already written.
    parameters.Add("SetType", static_cast<int>(type));
    parameters.Add("SetTitle", title);
    parameters.Add("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    parameters.Add("SetComments", comments);

    // The parameter file lies beside the folder, not in it: "D:/Run1" gives "D:/Run1.set".
    const QString setFile = path + QStringLiteral(".set");
    if (QFileInfo::exists(setFile))
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Failed to create stream set file: Set file %1 already exists.").arg(setFile));
    if (!real.isEmpty())
    {
        try
        {
            // The callback writes under the staged path it is given, while its error text names
            // the final file, the one the caller knows.
            CreateSetStaged(real, setFile, [&](const QString& staged) {
                MakeSetFolder(path, staged, path);
                if (!C_SetUtilities::WriteSettings(staged + QStringLiteral(".set"), parameters,
                                                   extraText.toUtf8().toStdString()))
                    RTE_THROW(RTE::Exception, QStringLiteral("Could not create set file: ") + setFile);
            });
        }
        catch (const SetReplaceError&)
        {
            // The staging folder or its journal could not be written: the set file was not.
            RTE_THROW(RTE::Exception, QStringLiteral("Could not create set file: ") + setFile);
        }
        // The staged way has already written the parameter file; going on would write it a second
        // time.
        return;
    }
    if (!C_SetUtilities::WriteSettings(setFile, parameters, extraText.toUtf8().toStdString()))
        RTE_THROW(RTE::Exception, QStringLiteral("Could not create set file: ") + setFile);
}

void StreamSetConfiguration::createSet(const QString& folder, const QString& rawDataFolder, I_Set::E_SetType type,
                                       const QString& comments, const QString& extraText, const QString& identifier)
{
    createSet(folder, type, comments, extraText, identifier, QString());
    // QDir::mkdir returns false for a folder that exists, so an existing one has to be skipped
    // here or it would be reported as an error.
    if (rawDataFolder.isEmpty() || QFileInfo::exists(rawDataFolder))
        return;
    // The set is complete by now and stays on disk when this throws. A missing parent folder is
    // such a case, as mkdir makes one level only.
    if (!QDir().mkdir(rawDataFolder))
        RTE_THROW(RTE::Exception, QStringLiteral("Error creating directory %1 for raw data files.").arg(rawDataFolder));
}

void StreamSetConfiguration::createRecordingSet(const QString& folder, const QString& comments,
                                                const QString& extraText, const QString& title)
{
    createSet(folder, I_Set::SET_TYPE_RECORDING, comments, extraText, QStringLiteral("StreamSet"), title);
}

// Call this before the first registration: a prefix already given to a writer is not changed by a
// later call.
void StreamSetConfiguration::setFrameWriterContext(FrameWriterContext context)
{
    switch (context)
    {
    case Frame:
        m_nameBuilder.setIndexBase(0);
        m_nameBuilder.setFrameFilePrefix(QStringLiteral("Frame"));
        break;
    case Mask:
        m_nameBuilder.setIndexBase(0);
        m_nameBuilder.setFrameFilePrefix(QStringLiteral("Mask"));
        break;
    case ScalarField:
        m_nameBuilder.setIndexBase(0);
        m_nameBuilder.setFrameFilePrefix(QStringLiteral("ScalarField"));
        break;
    default:
        m_nameBuilder.setIndexBase(1);
        m_nameBuilder.setFrameFilePrefix(QStringLiteral("Camera"));
        break;
    }
}

QString StreamSetConfiguration::registerWriter(I_RecordingWriter& writer, const ContentPurpose& purpose)
{
    const QString type = writer.GetCorrespondingReaderType();
    // The counter advances even when a later step fails.
    const QString prefix = m_nameBuilder.nextName(type);
    const QString& folder = createdFolder();
    // With the folder "D:/Run1" and the prefix "Camera1" the writer's destination is
    // "D:/Run1/Camera1".
    writer.SetDestination(folder + QLatin1Char('/') + prefix);
    m_index.append(
        ReaderInfo(writer.GetCorrespondingReaderName(), type, prefix, writer.GetFormatDescription(), purpose));
    // Both flags only ever go from false to true, so one writer with decoders marks the whole set.
    // They are updated after the append, so an entry the index refuses does not count.
    m_decodersUsed = m_decodersUsed || writer.usesDecoders();
    m_traceWriters = m_traceWriters || writer.writesTraces();
    m_index.setDecodersUsed(m_decodersUsed);
    return prefix;
}

// Unlike registerWriter this does not ask for the created folder, so it does not throw for a
// missing set.
QString StreamSetConfiguration::registerTransformer(const DataObjects::FrameTransformer& transformer,
                                                    const ContentPurpose& purpose)
{
    const QString prefix = m_nameBuilder.nextTransformerName();
    m_index.append(TransformerInfo(transformer, prefix, purpose));
    m_transformerRegistered = true;
    return prefix;
}

void StreamSetConfiguration::save() const
{
    // Checked before the folder, so with neither writers nor a set the error is "No writers
    // registered."
    if (m_index.empty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No writers registered."));
    const QString& folder = createdFolder();
    // One writer with decoders or one transformer is enough for "StreamSet.xml", however many
    // plain writers are registered.
    const QString name = (m_decodersUsed || m_transformerRegistered) ? QStringLiteral("StreamSet.xml")
                                                                     : QStringLiteral("ReaderConfiguration.xml");
    m_index.save(folder + QLatin1Char('/') + name);
}
} // namespace SetApi
