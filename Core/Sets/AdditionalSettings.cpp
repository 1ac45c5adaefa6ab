/*
 * Turns a set folder, a kind number and an optional context into an XML file name, and loads or
 * stores settings documents under that name. Every read and write takes its name from
 * getFileNameFromSettingsType, so a bad context or kind throws before a file is opened. The
 * processing time and the set information are built as documents in memory and handed to write
 * with overwriting on; their readers must use the same node and key names. For those readers a
 * missing or unloadable file is no error but gives empty or default values.
 */
#include "Core/Sets/AdditionalSettings.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/TimeFormatter.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace SetApi
{
namespace
{
const std::array<QString, 5>& fileStems()
{
    // The position in the array is the numeric kind, so the order is part of the file format: kind
    // 2 gives Settings_ProcessingTime. Reordering would make existing files be taken for another
    // kind.
    static const std::array<QString, 5> stems{
        QStringLiteral("Settings_Acquisition"), QStringLiteral("Settings_ProcessingHistory"),
        QStringLiteral("Settings_ProcessingTime"), QStringLiteral("Settings_Application"),
        QStringLiteral("Settings_SetInfo")};
    return stems;
}

bool isValidContext(const QString& context)
{
    // The star also lets the empty context through, which stands for a file name without a context
    // part. A slash or a space is refused, so "a/b" gives no match.
    static const QRegularExpression expression(QStringLiteral("^[a-zA-Z0-9\\.\\_\\-\\{\\}]*$"));
    return expression.globalMatch(context).hasNext();
}

// Both numbers must match the positions in fileStems: 2 is Settings_ProcessingTime, 4 is
// Settings_SetInfo.
const E_SettingsType processingTime = static_cast<E_SettingsType>(2);
const E_SettingsType setInfo = static_cast<E_SettingsType>(4);

const QString timeNode = QStringLiteral("Processing.Time");
const QString absoluteTimeNode = QStringLiteral("Processing.AbsoluteTime");
const QString workerTimesNode = QStringLiteral("Processing.WorkerTimes");
const QString secondsKey = QStringLiteral("SecondsAsDouble");
// The next three names serve twice, as the node and as the entry inside it; nodeValue relies on
// that.
const QString elementCountKey = QStringLiteral("SetElementCount");
const QString corruptKey = QStringLiteral("CorruptStreamSet");
const QString repairedKey = QStringLiteral("RepairedStreamSet");

// Stores the time as a number, which readTime takes back, and as a formatted text that is not read
// here. The formatter gets the seconds times 1000, so 1.5 is passed as 1500.0.
void writeTime(Storage::Settings& document, const QString& node, double seconds)
{
    const auto time = document.CreateNode(node);
    time->Set(secondsKey, seconds);
    time->Set(QStringLiteral("FormatedTime"), Common::TimeFormatter().timeFormatted(seconds * 1000.0, true));
}

// Tells a time that was not recorded from a time of zero: no node gives nullopt, a node without
// the seconds entry gives 0.0.
std::optional<double> readTime(const Storage::Settings& document, const QString& node)
{
    if (!document.Contains(node))
        return std::nullopt;
    return document.GetNode(node)->Get(secondsKey, 0.0);
}

// Used by the writer and the reader alike, so both count from Worker0.
QString workerNode(std::size_t index)
{
    return QStringLiteral("Worker") + QString::number(index);
}

// The value of key inside the node of the same name, or the default.
template <typename T>
T nodeValue(const Storage::Settings& document, const QString& key, T value)
{
    if (document.Contains(key))
    {
        const auto node = document.GetNode(key);
        if (node->Contains(key))
            value = node->Get(key, value);
    }
    return value;
}
} // namespace

bool AdditionalSettings::isSettingsFileName(const QString& fileName)
{
    if (!fileName.endsWith(QStringLiteral(".xml")))
        return false;
    const QString stem = fileName.chopped(4);
    // "Settings_Acquisition.xml" matches the bare stem and "Settings_Acquisition_Cam1.xml" the
    // prefix with context "Cam1"; "Settings_AcquisitionCam1.xml" fails for lack of the underscore.
    return std::any_of(fileStems().begin(), fileStems().end(), [&](const QString& kind) {
        if (stem == kind)
            return true;
        return stem.startsWith(kind + QLatin1Char('_')) && isValidContext(stem.mid(kind.size() + 1));
    });
}

QString AdditionalSettings::getFileNameFromSettingsType(const QString& setPath, E_SettingsType kind,
                                                        const QString& context)
{
    if (!isValidContext(context))
        RTE_THROW(RTE::Exception, QStringLiteral("Invalid context '%1'").arg(context));
    QString fileName = setPath + u'/';
    // The range is tested before the cast to size_t, where a negative kind would become a huge
    // index.
    if (kind < 0 || kind >= static_cast<std::int32_t>(fileStems().size()))
        RTE_THROW(RTE::Exception, QStringLiteral("unknown settings type"));
    fileName += fileStems()[static_cast<std::size_t>(kind)];
    if (!context.isEmpty())
        fileName += u'_' + context;
    return fileName + QStringLiteral(".xml");
}

bool AdditionalSettings::exists(const QString& setPath, E_SettingsType kind, const QString& context)
{
    return QFileInfo::exists(getFileNameFromSettingsType(setPath, kind, context));
}

void AdditionalSettings::write(const QString& setPath, E_SettingsType kind, const Storage::Settings& settings,
                               const QString& context, bool overwrite)
{
    if (!overwrite && exists(setPath, kind, context))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("It is not possible to overwrite settings"));
    const QString fileName = getFileNameFromSettingsType(setPath, kind, context);
    // SaveAs reports a failure by its return value; it becomes an exception here that carries the
    // file name.
    if (!Storage::Private::SettingsSerializer(settings).SaveAs(fileName))
        RTE_THROW(RTE::FileWriteError, fileName);
}

std::unique_ptr<Storage::SettingsDocument> AdditionalSettings::read(const QString& setPath, E_SettingsType kind,
                                                                    const QString& context)
{
    const QString fileName = getFileNameFromSettingsType(setPath, kind, context);
    if (!QFileInfo::exists(fileName))
        return nullptr;
    auto document = std::make_unique<Storage::SettingsDocument>(fileName, Storage::NoSync);
    // A file that does not load ends in null just like a missing one, so callers need a single
    // test.
    if (!document->Load())
        return nullptr;
    return document;
}

void AdditionalSettings::writeProcessingTime(const QString& setPath, double seconds, double absoluteSeconds,
                                             std::vector<WorkerProcessingTime> workers)
{
    Storage::SettingsDocument document;
    writeTime(document, timeNode, seconds);
    // An absolute time of 0 or less gets no node, and readProcessingTime then returns nullopt for
    // it instead of 0.0.
    if (absoluteSeconds > 0)
        writeTime(document, absoluteTimeNode, absoluteSeconds);
    if (!workers.empty())
    {
        // Count must equal the number of worker nodes, as the reader fetches that many by name:
        // two workers give Count 2 with Worker0 and Worker1.
        const auto times = document.CreateNode(workerTimesNode);
        times->Set(QStringLiteral("Count"), static_cast<std::int32_t>(workers.size()));
        for (std::size_t i = 0; i < workers.size(); ++i)
        {
            const WorkerProcessingTime& worker = workers[i];
            const auto node = times->CreateNode(workerNode(i));
            node->Set(QStringLiteral("Name"), worker.name);
            node->Set(QStringLiteral("Id"), worker.id.toString(QUuid::WithBraces));
            node->Set(secondsKey, worker.seconds);
            node->Set(QStringLiteral("ElementCount"), worker.elementCount);
            node->Set(QStringLiteral("SectionCount"), worker.sectionCount);
        }
    }
    write(setPath, processingTime, document, QString(), true);
}

std::pair<std::optional<double>, std::optional<double>> AdditionalSettings::readProcessingTime(const QString& setPath)
{
    const auto document = read(setPath, processingTime, QString());
    if (!document)
        return {};
    return {readTime(*document, timeNode), readTime(*document, absoluteTimeNode)};
}

std::vector<AdditionalSettings::WorkerProcessingTime> AdditionalSettings::readProcessingTimePerWorker(
    const QString& setPath)
{
    std::vector<WorkerProcessingTime> workers;
    const auto document = read(setPath, processingTime, QString());
    if (!document || !document->Contains(workerTimesNode))
        return workers;
    const auto times = document->GetNode(workerTimesNode);
    // A Count that is missing, zero or negative leaves the loop unrun and gives an empty list.
    const std::int32_t count = times->Get(QStringLiteral("Count"), std::int32_t(0));
    // A missing worker node fails before anything is allocated for the count.
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto node = times->GetNode(workerNode(static_cast<std::size_t>(i)));
        WorkerProcessingTime worker;
        worker.name = node->Get(QStringLiteral("Name"), QString());
        // Text that is no UUID, the empty default included, gives a null id and does not stop the
        // reading.
        worker.id = QUuid::fromString(node->Get(QStringLiteral("Id"), QString()));
        worker.seconds = node->Get(secondsKey, 0.0);
        worker.elementCount = node->Get(QStringLiteral("ElementCount"), std::int32_t(0));
        worker.sectionCount = node->Get(QStringLiteral("SectionCount"), std::int32_t(0));
        workers.push_back(std::move(worker));
    }
    return workers;
}

void AdditionalSettings::writeSetInfo(const QString& setPath, const AdditionalSetInfo& info)
{
    Storage::SettingsDocument document;
    document.CreateNode(elementCountKey)->Set(elementCountKey, static_cast<unsigned int>(info.elementCount));
    document.CreateNode(corruptKey)->Set(corruptKey, info.corrupt);
    document.CreateNode(repairedKey)->Set(repairedKey, info.repaired);
    write(setPath, setInfo, document, QString(), true);
}

AdditionalSettings::AdditionalSetInfo AdditionalSettings::readSetInfo(const QString& setPath)
{
    AdditionalSetInfo info;
    const auto document = read(setPath, setInfo, QString());
    if (!document)
        return info;
    // The fields' initial values are passed as defaults, so an entry the file lacks stays 0 or
    // false.
    info.elementCount = nodeValue(*document, elementCountKey, static_cast<unsigned int>(info.elementCount));
    info.corrupt = nodeValue(*document, corruptKey, info.corrupt);
    info.repaired = nodeValue(*document, repairedKey, info.repaired);
    return info;
}
} // namespace SetApi
