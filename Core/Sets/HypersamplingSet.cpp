/*
 * Serves the buffers of an engine recording through an exchangeable sampler and keeps that sampler
 * in step with a parameter tree. Opening by path gathers raw set, timestamps and parameters, and
 * the delegating constructors pass them on to the one that checks them, builds the sampler and
 * connects the slots. A change in the tree then reaches a slot, which rebuilds the sampler under
 * m_mutex and announces the new data afterwards. Reads that depend on the sampler take the same
 * mutex, so a call works with either the old sampler or the new one. Operations that would alter
 * the recording throw RTE::NotImplemented or return false.
 */
#include "Core/Sets/HypersamplingSet.h"

#include "Core/Sets/C_FileListSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/ExtractPlaneFromBuffer.h"
#include "Core/Sets/HypersamplingParameterReader.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/Parameter/DefinitionRegistry.h"
#include "Core/Common/Parameter/ParameterStorage.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/TraceList.h"

#include <QFile>
#include <QScopeGuard>

namespace SetApi::Private
{
namespace
{
const QString setIdentifier = QStringLiteral("HyperSamplingSet");
const QString definitionName = QStringLiteral("Hypersampling.Parameter");
// The two paths are the category name and the child name that defaultParameters() gives its nodes,
// joined by a dot. Renaming a node there without changing the path here breaks the lookups.
const QString resolutionPath = QStringLiteral("Hypersampling.ViewingResolution");
const QString methodPath = QStringLiteral("Hypersampling.ComputationMethod");
const QString parameterFile = QStringLiteral("Parameters2.xml");
const QString archiveParameterFile = QStringLiteral("Parameters.xml");
// These values are the enumeration's entries and are also compared with the number read from the
// archive file, so changing one changes how existing parameter files are read.
constexpr long long methodRaw = 0;
constexpr long long methodNearest = 3;
//! Above every named visibility level: hidden from everybody.
constexpr qint32 hiddenLevel = 1000;
constexpr unsigned int hypersamplingSetType = 0x800000;

// A macro, so that __LINE__ gives the line of the throwing statement. The do/while wrapper makes
// it a single statement, which lets it stand under an if without braces.
#define HYPERSAMPLING_THROW(ExceptionType, ...)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        ExceptionType hypersamplingException_{__VA_ARGS__};                                                            \
        hypersamplingException_.setLocation(QStringLiteral("HypersamplingSet"), __LINE__);                             \
        hypersamplingException_.log();                                                                                 \
        throw hypersamplingException_;                                                                                 \
    } while (false)

// Being noreturn, it can be the whole body of a method that has a return type. The caller passes
// its own __LINE__, because one taken in here would be the same for every operation.
[[noreturn]] void notSupported(unsigned int line)
{
    RTE::NotImplemented error(QStringLiteral("Operation not supported"));
    error.setLocation(QStringLiteral("HypersamplingSet"), line);
    error.log();
    throw error;
}

QString asFolder(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

//! The raw data of a recording folder: its stream set when it holds one, otherwise its
//! "B*.im7" buffer files.
std::shared_ptr<I_Set> rawSetAt(const QString& path)
{
    // The stream check comes first, so a folder that holds both a stream set and B*.im7 files is
    // read as a stream set.
    if (isStreamSet(path))
        return StreamSet::Open(path);
    return std::make_shared<C_FileListSet>(
        std::make_unique<C_FileList>(path, QStringLiteral("B"), QStringLiteral("im7")));
}

//! The parameters of a recording folder, always in a tree of the set's own: the
//! definition's structure with the values of "Parameters2.xml", or with the two values of
//! the archive file "Parameters.xml". Null when the archive file cannot be opened.
std::shared_ptr<RTE::Parameter::C_Tree> parametersAt(const QString& path)
{
    const QString folder = asFolder(path);
    const QString file = folder + parameterFile;
    const QString archiveFile = folder + archiveParameterFile;
    if (RTE::FileSystem::Exists(file))
    {
        // The stored values are laid over a fresh default tree instead of being used as the tree,
        // so the nodes that the constructor looks up exist whatever the file contains.
        std::shared_ptr<RTE::Parameter::C_Tree> tree = HypersamplingSet::defaultParameters();
        std::shared_ptr<RTE::Parameter::C_Tree> stored = std::make_shared<RTE::Parameter::C_Tree>();
        Storage::SettingsDocument document(file, Storage::LoadOnly);
        Storage::DeserializeFrom(document, stored);
        tree->CopyValues(stored);
        return tree;
    }
    // Reached only without a Parameters2.xml, which therefore wins when both files exist. A folder
    // with neither file cannot be opened as this set.
    if (!RTE::FileSystem::Exists(archiveFile))
        HYPERSAMPLING_THROW(RTE::FileError, QStringLiteral("Hypersampling parameters file does not exit"), QString());
    QFile archive(archiveFile);
    // The null tree is not handled here; it travels through Recording to the notNullInternal check
    // in the constructor.
    if (!openRegularFile(archive))
        return {};
    const ParameterReader reader(archive);
    const double resolution = reader.resolution();
    const int method = reader.method();
    std::shared_ptr<RTE::Parameter::C_Tree> tree = HypersamplingSet::defaultParameters();
    // Only 3 selects Nearest. Any other number in the archive, for example 1 or 2, falls back to
    // Raw, so the enumeration is never given a value it has no entry for.
    tree->GetEnumeration(methodPath)->SetCurrentEntry(method == methodNearest ? methodNearest : methodRaw);
    tree->GetDouble(resolutionPath)->SetValue(resolution);
    return tree;
}

// Returns its argument so that it can run inside the initializer list, before the first sampler
// and the traces are built on the raw set.
std::shared_ptr<I_Set> checkedRawSet(std::shared_ptr<I_Set> rawSet)
{
    if (!rawSet)
        HYPERSAMPLING_THROW(RTE::InvalidArgumentError, QStringLiteral("Raw SET is null"));
    if (!rawSet->IsOpen())
        HYPERSAMPLING_THROW(RTE::InvalidArgumentError, QStringLiteral("Raw SET is not open"));
    return rawSet;
}

//! Registers the definition, then the set type, while the library loads.
class HypersamplingRegistration
{
public:
    HypersamplingRegistration()
    {
        // The registry receives the function, not a tree.
        RTE::Parameter::DefinitionRegistry::Instance().Register(definitionName, &HypersamplingSet::defaultParameters);
        C_SetFactory::Instance().registerIdentifier(setIdentifier, {}, &HypersamplingSet::open,
                                                    &HypersamplingSet::create);
    }
};

// Must stay below the string constants of this file: objects of one source file are initialized
// from top to bottom, and the registration reads setIdentifier and definitionName.
const HypersamplingRegistration hypersamplingRegistration;
} // namespace

QString HypersamplingSet::identifier()
{
    return setIdentifier;
}

QString HypersamplingSet::definition()
{
    return definitionName;
}

// Builds a new tree on every call, so sets opened by path can change their values without
// affecting one another.
std::shared_ptr<RTE::Parameter::C_Tree> HypersamplingSet::defaultParameters()
{
    using namespace RTE::Parameter;
    auto tree = std::make_shared<C_Tree>();
    std::shared_ptr<C_Category> category =
        CreateCategory(QStringLiteral("Hypersampling"), QStringLiteral("Hypersampling"),
                       QStringLiteral("Settings for the Hypersampling Movie"));
    category->SetAccessMode(ReadWrite);

    std::shared_ptr<C_Enumeration> method =
        CreateEnumeration(QStringLiteral("ComputationMethod"), QStringLiteral("Method"),
                          QStringLiteral("image reconstruction method"), C_Enumeration::EditorComboBox);
    method->SetAccessMode(ReadWrite);
    method->AddEntry(RTE::Parameter::Private::CreateEnumerationEntry(QStringLiteral("Raw"), QStringLiteral("Raw"),
                                                                     QStringLiteral("acquired raw images"), methodRaw));
    method->AddEntry(RTE::Parameter::Private::CreateEnumerationEntry(
        QStringLiteral("Nearest"), QStringLiteral("Nearest"),
        QStringLiteral("image closest to the requested crank angle"), methodNearest));

    std::shared_ptr<C_Double> resolution =
        CreateDouble(QStringLiteral("ViewingResolution"), QStringLiteral("Resolution (\u00B0CA)"),
                     QStringLiteral("Resolution of reconstructed images in degree crank angle"), ReadWrite, 1.0, 0.01,
                     720.0, C_Double::EditorSpinBox, 2);
    std::shared_ptr<C_Double> offset =
        CreateDouble(QStringLiteral("CrankAngleOffset"), QStringLiteral("Offset (\u00B0CA)"),
                     QStringLiteral("Fixed offset added to the crank angle in degree crank angle"), ReadWrite, 0.0,
                     -180.0, 180.0, C_Double::EditorSpinBox, 2);
    offset->SetVisibilityLevel(Visible4Developer);

    category->AddChild(method);
    category->AddChild(resolution);
    category->AddChild(offset);
    tree->AddChild(category);
    return tree;
}

std::unique_ptr<I_Set> HypersamplingSet::open(const QString& path)
{
    // EnterSetOpen turns the given name into the path to read; the constructor itself does no such
    // check.
    return std::make_unique<HypersamplingSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

std::unique_ptr<I_Set> HypersamplingSet::create(const QString&, const QString&, I_Set::E_SetType)
{
    notSupported(__LINE__);
}

HypersamplingSet::HypersamplingSet(const QString& path)
    // A braced list is evaluated in order: raw set, timestamps, parameters.
    : HypersamplingSet(Recording{rawSetAt(path), RTE::CycleTimestamps::load(path), parametersAt(path)})
{
    // Both assignments run after the delegated constructor, which has just switched storing on. A
    // set opened by path therefore leaves storeParameterTree at its first test, and neither Close
    // nor the destructor writes to the recording folder.
    m_path = path;
    m_storeParameters = false;
}

HypersamplingSet::HypersamplingSet(Recording&& recording)
    : HypersamplingSet(std::move(recording.rawSet), recording.timestamps, std::move(recording.parameters), nullptr)
{
}

// The members are initialized in the order the header declares them, not in the order written
// here. m_rawSet, m_cycleTimestamps and m_attributes must stay declared ahead of m_sampler and
// m_traces, which are built from them.
HypersamplingSet::HypersamplingSet(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
                                   std::shared_ptr<RTE::Parameter::C_Tree> parameters,
                                   std::shared_ptr<HypersamplingAttributes> attributes)
    : QObject(nullptr), m_identity(QUuid::createUuid()), m_rawSet(checkedRawSet(std::move(rawSet))),
      m_cycleTimestamps(timestamps), m_attributes(std::move(attributes)),
      m_sampler(std::make_unique<PassThrough>(m_rawSet, m_cycleTimestamps, m_attributes)),
      m_traces(m_rawSet, m_cycleTimestamps),
      m_parameters(RTE::notNullInternal(std::move(parameters), QStringLiteral("HypersamplingSet"), __LINE__))
{
    // Replaces the provisional PassThrough by the sampler the tree asks for. An invalid resolution
    // in Nearest mode throws out of the constructor here, whereas a later change through the slots
    // is only recorded.
    updateSampler();
    hideResolutionInRawMode();
    // Connected last, so the visibility change made just above cannot call a slot while the set is
    // still being built.
    connectToParameters();
    m_storeParameters = true;
}

HypersamplingSet::~HypersamplingSet()
{
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try
    {
        storeParameterTree();
    }
    catch (const std::exception& error)
    {
        // The parameters stay as the file held them; nothing else is lost.
        recordError(QString::fromLatin1(error.what()));
    }
}

long long HypersamplingSet::computationMode() const
{
    // Read from the tree, not from the sampler: after a failed change this can report Nearest
    // while the previous sampler is still serving the images.
    return m_parameters->GetEnumeration(methodPath)->GetCurrentValue();
}

double HypersamplingSet::resolution() const
{
    // Also answers in Raw mode, where the value has no influence on the view.
    return m_parameters->GetDouble(resolutionPath)->GetValue();
}

QString HypersamplingSet::lastError() const
{
    // The message has a mutex of its own, so asking for it does not wait for a LoadBuffer that
    // holds m_mutex.
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void HypersamplingSet::recordError(const QString& message)
{
    std::lock_guard lock(m_errorMutex);
    // Nothing resets the message, so it remains after a later change has succeeded.
    m_lastError = message;
}

// Builds the sampler for the current method and resolution and swaps it in. A method that is
// neither Raw nor Nearest leaves the present sampler in place. If building throws, the lock is
// released and no change is announced.
void HypersamplingSet::updateSampler()
{
    {
        std::lock_guard lock(m_mutex);
        const long long method = m_parameters->GetEnumeration(methodPath)->GetCurrentValue();
        if (method == methodRaw)
            m_sampler = std::make_unique<PassThrough>(m_rawSet, m_cycleTimestamps, m_attributes);
        else if (method == methodNearest)
        {
            const double r = m_parameters->GetDouble(resolutionPath)->GetValue();
            // Complete before the old one goes: a failure keeps the old sampler.
            std::unique_ptr<Sampler> sampler = std::make_unique<Nearest>(m_rawSet, m_cycleTimestamps, r, m_attributes);
            m_sampler = std::move(sampler);
        }
    }
    // Called after the lock has been released: m_mutex is not recursive, so a listener that asked
    // for the size during the notification would otherwise block on it.
    notifyDataOrSizeChanged();
}

void HypersamplingSet::followParameters(bool hideResolution)
{
    // The slots may run from a queued call: nothing may leave them.
    try
    {
        // The order matters on failure: when the sampler cannot be built, the visibility step is
        // skipped as well.
        updateSampler();
        if (hideResolution)
            hideResolutionInRawMode();
    }
    catch (const std::exception& error)
    {
        recordError(QString::fromLatin1(error.what()));
    }
}

void HypersamplingSet::updateResolution()
{
    // hideResolutionInRawMode changes the visibility of the very node this slot listens to.
    // Without the test, that change would rebuild the sampler and send a second notification.
    if (!m_hidingResolution)
        followParameters(false);
}

void HypersamplingSet::updateComputationMode()
{
    followParameters(true);
}

void HypersamplingSet::hideResolutionInRawMode()
{
    const std::shared_ptr<RTE::Parameter::C_Node> node = m_parameters->Get(resolutionPath);
    if (!node)
        return;
    const long long method = m_parameters->GetEnumeration(methodPath)->GetCurrentValue();
    m_hidingResolution = true;
    // The guard clears the flag even if SetVisibilityLevel throws; a flag left set would make
    // updateResolution ignore all later changes of the resolution.
    const auto done = qScopeGuard([this] { m_hidingResolution = false; });
    node->SetVisibilityLevel(method == methodRaw ? static_cast<RTE::Parameter::E_VisibilityLevel>(hiddenLevel)
                                                 : RTE::Parameter::Visible4Customer);
}

// The set is the receiver of both connections, so Qt drops them when the set is destroyed, even if
// a caller still holds the tree.
void HypersamplingSet::connectToParameters()
{
    m_resolutionConnection =
        QObject::connect(m_parameters->Get(resolutionPath).get(), &RTE::Parameter::C_Node::ValueChanged, this,
                         &HypersamplingSet::updateResolution);
    m_methodConnection = QObject::connect(m_parameters->Get(methodPath).get(), &RTE::Parameter::C_Node::ValueChanged,
                                          this, &HypersamplingSet::updateComputationMode);
}

void HypersamplingSet::disconnectParameters()
{
    QObject::disconnect(m_resolutionConnection);
    QObject::disconnect(m_methodConnection);
}

// Writes the tree beside the raw data, taking the folder from the raw set and not from GetPath(),
// which may be a generated name. For a raw set at "D/Run1" the target is "D/Run1/Parameters2.xml".
void HypersamplingSet::storeParameterTree()
{
    if (!m_parameters || !m_storeParameters)
        return;
    const QString file = asFolder(m_rawSet->GetPath()) + parameterFile;
    // Only an existing file is updated. A folder that has just the archive file, or no parameter
    // file, gets no new one.
    if (!RTE::FileSystem::Exists(file))
        return;
    Storage::SettingsDocument document(file, Storage::LoadAndSave);
    Storage::SerializeTo(document, m_parameters);
}

// Set interface

QString HypersamplingSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_RECORDING;
}

QString HypersamplingSet::GetPath() const
{
    if (!m_path.isEmpty())
        return m_path;
    // A set built directly over a raw set has no folder of its own. The UUID drawn at construction
    // keeps its name distinct from other sets and constant for its lifetime.
    return QStringLiteral("|HypersamplingSet_%1").arg(m_identity.toString());
}

QString HypersamplingSet::GetTitle() const
{
    const QString path = GetPath();
    // "D/Run1" gives "Run1". Without a slash lastIndexOf returns -1, so the cut starts at 0 and
    // the whole generated name becomes the title.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void HypersamplingSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    notSupported(__LINE__);
}

void HypersamplingSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    notSupported(__LINE__);
}

std::unique_ptr<BufferApi::I_Buffer> HypersamplingSet::LoadBuffer(unsigned int index) const
{
    // Held until the traces are added, so that image, crank angle and exposure come from one
    // sampler even if a parameter changes meanwhile. The buffer is fetched first because it throws
    // for an index beyond the view, which keeps the later steps to valid indices.
    std::lock_guard lock(m_mutex);
    std::unique_ptr<BufferApi::I_Buffer> buffer = m_sampler->buffer(index);
    const std::optional<RTE::CrankAngle> angle = m_sampler->crankAngleFor(index);
    // The time window belongs to the image's own exposure, which the view index need not be.
    const unsigned int exposure = m_sampler->rawIndexFor(index).value_or(index);
    m_traces.addSnippetsTo(*buffer, exposure, angle);
    return buffer;
}

std::unique_ptr<DataObjects::Variant> HypersamplingSet::load(unsigned int index) const
{
    // This and the three methods that follow go through LoadBuffer, so each loads the complete
    // image with its attributes and traces, even for a single plane. They must not lock m_mutex
    // themselves, since LoadBuffer does.
    return DataObjects::GetDataObjectFromBuffer(LoadBuffer(index));
}

std::unique_ptr<DataObjects::ImageVariant> HypersamplingSet::loadPlane(unsigned int index, unsigned int frame,
                                                                       unsigned int plane) const
{
    return ExtractPlaneFromBuffer(LoadBuffer(index), frame, plane);
}

DataObjects::BufferStructureInformation HypersamplingSet::GetBufferStructureInformation(unsigned int index) const
{
    return DataObjects::GetBufferStructureInformationForBuffer(*LoadBuffer(index));
}

DataObjects::GlobalAndFrameAttributes HypersamplingSet::GetAttributes(unsigned int index) const
{
    return DataObjects::GetBufferAttributes(*LoadBuffer(index));
}

bool HypersamplingSet::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_sampler->bufferCount() == 0;
}

unsigned int HypersamplingSet::getSize() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned int>(m_sampler->bufferCount());
}

void HypersamplingSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    std::lock_guard lock(m_mutex);
    count = static_cast<unsigned int>(m_sampler->bufferCount());
    first = 0;
    // Five images give first 0 and last 4. An empty view also reports 0 for both, as count - 1
    // would wrap around to the largest unsigned value; only the count tells it from a view of one
    // image.
    last = count == 0 ? 0 : count - 1;
}

void HypersamplingSet::SetSourceMapping(unsigned int, unsigned int, unsigned int)
{
    notSupported(__LINE__);
}

void HypersamplingSet::SetSourceName(const QString&)
{
    notSupported(__LINE__);
}

QString HypersamplingSet::GetSourceSet() const
{
    return QString();
}

unsigned int HypersamplingSet::GetSourceIndex(unsigned int) const
{
    notSupported(__LINE__);
}

I_Set::E_SetType HypersamplingSet::GetSetType() const
{
    return static_cast<E_SetType>(hypersamplingSetType);
}

void HypersamplingSet::updateSize()
{
    notSupported(__LINE__);
}

bool HypersamplingSet::WriteSetFile()
{
    notSupported(__LINE__);
}

bool HypersamplingSet::IsVirtualDataSet() const
{
    return true;
}

// The storage settings from here on are declined by returning false, while the writing operations
// throw.
bool HypersamplingSet::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    return false;
}

bool HypersamplingSet::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    return false;
}

bool HypersamplingSet::EnablePlaneWiseIM7StorageForWord()
{
    return false;
}

bool HypersamplingSet::EnablePlaneWiseIM7StorageForFloat()
{
    return false;
}

bool HypersamplingSet::supportsRemoveItem() const
{
    return false;
}

void HypersamplingSet::removeItem(unsigned int)
{
    notSupported(__LINE__);
}

void HypersamplingSet::removeItemRange(unsigned int, unsigned int)
{
    notSupported(__LINE__);
}

std::shared_ptr<RTE::Parameter::C_Tree> HypersamplingSet::GetParameterTree()
{
    // Hands out the live tree, not a copy: a value set by the caller reaches the slots and changes
    // the view.
    return m_parameters;
}

bool HypersamplingSet::hasTraces() const
{
    // Needs no lock, because m_traces is built once by the constructor and is not replaced
    // together with the sampler.
    return !m_traces.empty();
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> HypersamplingSet::loadTraces() const
{
    return m_traces.traces();
}

void HypersamplingSet::Close()
{
    // Unlike the destructor, this lets an exception from the store reach the caller.
    storeParameterTree();
}

double HypersamplingSet::mapToValue(unsigned int index, const RangeUnits& units) const
{
    // The result holds for the sampler in use during the call. After a change of method or
    // resolution the same index can stand for another angle, so indices should not be kept across
    // a change.
    std::lock_guard lock(m_mutex);
    return m_sampler->mapToValue(index, units);
}

unsigned int HypersamplingSet::mapToIndex(double value, const RangeUnits& units) const
{
    std::lock_guard lock(m_mutex);
    return m_sampler->mapToIndex(value, units);
}

// The named parameters are not linked to the tree: these overloads ignore their arguments and
// report false. Method and resolution are changed through GetParameterTree().
bool HypersamplingSet::GetParameter(const std::string&, QString&) const
{
    return false;
}

bool HypersamplingSet::SetParameter(const std::string&, const QString&)
{
    return false;
}

bool HypersamplingSet::GetParameter(const std::string&, int&) const
{
    return false;
}

bool HypersamplingSet::SetParameter(const std::string&, int)
{
    return false;
}
} // namespace SetApi::Private
