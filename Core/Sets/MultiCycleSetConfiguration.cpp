/*
 * Creates one stream set per cycle index below a root folder and enters their names in the root's
 * sub-set list. The constructor fixes the cycles in a map sorted by index, and creation, listing
 * and saving all follow that order. Update checks the names, creates the sets, records their paths
 * and saves the list; registering a writer or transformer is then passed on to the configuration
 * of its cycle.
 */
#include "Core/Sets/MultiCycleSetConfiguration.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/SubSetParameter.h"

#include <limits>

namespace SetApi
{
namespace
{
// Used when Update gets no identifier at all; an empty string counts as given and is passed on.
const QString defaultIdentifier = QStringLiteral("StreamSet");

// Being marked as not returning tells the compiler that checkedConfiguration never goes on to
// dereference the end iterator.
[[noreturn]] void throwUnknownCycle(unsigned long cycleIndex)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid cycleIndex '%1'.").arg(cycleIndex));
}
} // namespace

I_MultiCycleSetConfigurationWriter::~I_MultiCycleSetConfigurationWriter() = default;

MultiCycleSetConfiguration::MultiCycleSetConfiguration(const std::vector<unsigned long>& cycleIndices)
{
    // Repeated indices are skipped before a configuration is made for them: 2, 0, 2 gives two
    // configurations, visited as 0 and then 2.
    for (const unsigned long index : cycleIndices)
        if (m_configurations.find(index) == m_configurations.end())
            m_configurations.emplace(index, std::make_shared<StreamSetConfiguration>());
}

MultiCycleSetConfiguration::~MultiCycleSetConfiguration() = default;

QString MultiCycleSetConfiguration::cycleSetName(unsigned long cycleIndex, const QString& prefix)
{
    // The number is the cycle index plus one, in as many digits as it has; the successor of
    // the largest index does not fit the index type (its last digit is not 9, so it carries
    // into no other).
    const QString number = cycleIndex == std::numeric_limits<unsigned long>::max()
                               ? QString::number(cycleIndex / 10) + QString::number(cycleIndex % 10 + 1)
                               : QString::number(cycleIndex + 1);
    // Padding only fills up and never cuts: index 0 gives "Cycle=00001", index 123455 gives
    // "Cycle=123456", and with the prefix "Run" index 0 gives "Run_Cycle=00001".
    const QString name = QStringLiteral("Cycle=") + number.rightJustified(5, QLatin1Char('0'));
    return prefix.isEmpty() ? name : prefix + QLatin1Char('_') + name;
}

void MultiCycleSetConfiguration::Update(const QString& rootPath, const QString& comment, const QString& prefix,
                                        const std::optional<QString>& identifier)
{
    // The names come from the caller's prefix: every one must name an entry of the root
    // before anything is created there.
    if (!prefix.isEmpty())
        pathOfNameInFolder(rootPath, prefix, NameComponents::One);
    // Called just for the exception it may throw. A separate pass is needed, because checking
    // inside the creating loop could refuse a later cycle after earlier sets were made.
    for (const auto& entry : m_configurations)
        pathOfNameInFolder(rootPath, cycleSetName(entry.first, prefix), NameComponents::One);

    // Assigned after the checks, so a refused prefix leaves the root and paths of an earlier
    // Update in place.
    m_rootPath = rootPath;
    Private::SubSetParameter subSets(rootPath);
    if (subSets.Exists())
        subSets.Load();

    // The paths are entered one by one after creation, so if a cycle fails, GetCyclePathList names
    // the sets this call did create.
    m_cycleSetPaths.clear();
    unsigned int traceCount = 0;
    const QString rawDataFolder = prefix.isEmpty() ? QString() : rootPath + QLatin1Char('/') + prefix;
    for (const auto& [cycleIndex, configuration] : m_configurations)
    {
        const QString name = cycleSetName(cycleIndex, prefix);
        const QString setPath = rootPath + QLatin1Char('/') + name;
        configuration->createSet(setPath, rawDataFolder, I_Set::SET_TYPE_RECORDING, comment, QString(),
                                 identifier.value_or(defaultIdentifier));
        // The list gets the bare name, relative to the root, while m_cycleSetPaths keeps the full
        // path.
        subSets.appendSubSetName(name, {});
        m_cycleSetPaths[cycleIndex] = setPath;
        if (configuration->hasTraceWriters())
            ++traceCount;
    }
    // With no such cycle the number isn't touched, so a list loaded above keeps what it had.
    if (traceCount > 0)
        subSets.setNumberOfSetsWithTraces(traceCount);
    subSets.Save();
}

StreamSetConfiguration& MultiCycleSetConfiguration::checkedConfiguration(unsigned long cycleIndex) const
{
    const auto found = m_configurations.find(cycleIndex);
    if (found == m_configurations.end())
        throwUnknownCycle(cycleIndex);
    return *found->second;
}

QString MultiCycleSetConfiguration::RegisterWriter(unsigned long cycleIndex, I_RecordingWriter& writer,
                                                   const ContentPurpose& purpose)
{
    return checkedConfiguration(cycleIndex).registerWriter(writer, purpose);
}

QString MultiCycleSetConfiguration::registerTransformer(unsigned long cycleIndex,
                                                        const DataObjects::FrameTransformer& transformer,
                                                        const ContentPurpose& purpose)
{
    // Looks the index up itself instead of using checkedConfiguration, since an unknown index is
    // reported here with another exception type and text than in RegisterWriter.
    const auto found = m_configurations.find(cycleIndex);
    if (found == m_configurations.end())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid cycle index %1").arg(cycleIndex));
    return found->second->registerTransformer(transformer, purpose);
}

void MultiCycleSetConfiguration::Save()
{
    for (const auto& entry : m_configurations)
        entry.second->save();
}

unsigned long MultiCycleSetConfiguration::GetWriterCount(unsigned long cycleIndex) const
{
    return static_cast<unsigned long>(checkedConfiguration(cycleIndex).getWriterCount());
}

QList<QString> MultiCycleSetConfiguration::GetCyclePathList() const
{
    QList<QString> paths;
    for (const auto& entry : m_cycleSetPaths)
        paths.append(entry.second);
    return paths;
}

std::optional<QString> MultiCycleSetConfiguration::folderName(unsigned long cycleIndex) const
{
    // No value can mean either an unknown index or a known cycle whose set hasn't been created
    // yet; unlike the registering calls, this one doesn't throw.
    const auto found = m_cycleSetPaths.find(cycleIndex);
    if (found == m_cycleSetPaths.end())
        return std::nullopt;
    return found->second;
}
} // namespace SetApi
