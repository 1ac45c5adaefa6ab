/*
 * Shows a linked set, or a range of its items, as a set of its own at another path. One
 * constructor writes a parameter file with the path of the linked set and the serialised range;
 * the other reads it back and opens the linked set through the factory, which may lead to further
 * links. Item reads translate their index with mapIndex and pass it to m_linkedSet, while set-wide
 * queries mostly go straight through. Close drops the linked set, after which item reads give null
 * or empty results, so the methods test m_linkedSet before using it.
 */
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/SetStagedCreate.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetStagedCreate.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetIndexLimit.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/TimeFormatter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

namespace SetApi
{
namespace
{
// Creating, recognising and opening a link share these keys. Set files on disk contain them, so a
// changed text would make existing links unreadable.
const std::string LinkedPathKey = "SetLinkedPath";
const std::string LinkedRangeKey = "SetLinkedRange";
const QString SetFileSuffix = QStringLiteral(".set");

//! The linked-range sets being opened on this thread, outermost first, and the path at
//! which a cycle was found while they are open. The factory turns a failed open into a
//! closed null set; the path kept here lets every open of the chain fail in turn.
struct OpeningChain
{
    std::vector<QString> paths;
    QString cyclePath;
};

OpeningChain& openingChain()
{
    // One chain per thread: opens that run at the same time on other threads must not look like
    // links of this one.
    thread_local OpeningChain chain;
    return chain;
}

[[noreturn]] void throwCycle(const QString& path)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Linked set path '%1' forms a cycle.").arg(path));
}

//! Keeps a path on the chain while its linked set is opened.
class ChainEntry
{
public:
    explicit ChainEntry(const QString& path)
    {
        OpeningChain& chain = openingChain();
        // The depth limit stops long chains that repeat no path, and is reported as a cycle too.
        // Throwing before push_back keeps the chain balanced: the destructor does not run for an
        // object whose constructor threw, so nothing is popped.
        if (std::find(chain.paths.begin(), chain.paths.end(), path) != chain.paths.end() ||
            chain.paths.size() >= LinkedRangedSet::MaxLinkDepth)
        {
            chain.cyclePath = path;
            throwCycle(path);
        }
        chain.paths.push_back(path);
    }
    ~ChainEntry()
    {
        OpeningChain& chain = openingChain();
        chain.paths.pop_back();
        // The cycle path outlives the inner entries and goes only with the outermost one, so that
        // the next unrelated open on this thread does not fail because of it.
        if (chain.paths.empty())
            chain.cyclePath.clear();
    }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;

    //! Fails when an open inside this one found a cycle.
    static void rethrowCycle()
    {
        // Must run while the caller's own entry still exists, because the outermost entry's
        // destructor clears the path. If A links to B and B to A, the second open of A records the
        // cycle; then B fails here, and after it the first A, instead of either settling for a
        // null set.
        const QString path = openingChain().cyclePath;
        if (!path.isEmpty())
            throwCycle(path);
    }
};

[[noreturn]] void refuseChange()
{
    // The store, append, remove and source-mapping calls all end here, so none of them reaches the
    // linked set.
    RTE_THROW(RTE::Exception, QStringLiteral("Can't modify the linked set."));
}
} // namespace

std::unique_ptr<LinkedRangedSet> LinkedRangedSet::create(const QString& path, const QString& title,
                                                         std::shared_ptr<I_Set> linkedSet, RTE::IndexRange range)
{
    // Held in a named variable so that it lasts until the constructor below has finished writing.
    const auto door = EnterSetCreate(SetEntryPoint::CreateLinkedRanged, C_SetUtilities::AbsoluteSetPath(path));
    return std::make_unique<LinkedRangedSet>(path, title, std::move(linkedSet), range);
}

std::unique_ptr<LinkedRangedSet> LinkedRangedSet::open(const QString& path)
{
    return std::make_unique<LinkedRangedSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

bool LinkedRangedSet::hasParameter(const C_DataSetParameter& parameters)
{
    // The linked path is the mark of a link. SetIdentifier cannot serve, because a link's file
    // carries the identifier of the set it points to.
    return parameters.Has(LinkedPathKey);
}

LinkedRangedSet::LinkedRangedSet(const QString& path, const QString& title, std::shared_ptr<I_Set> linkedSet,
                                 RTE::IndexRange range)
    : m_path(CheckedCreateTarget(path, LinkedSetKind(), OverASet::OnlyOfItsKind)), m_linkedSet(std::move(linkedSet)),
      m_range(range)
{
    // Type, kind and path are read from the linked set further down, so it has to be open. Both
    // checks come before the first write below.
    if (!m_linkedSet || !m_linkedSet->IsOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Linked set doesn't exist or is closed."));
    // The link is written beside the base, never over the base's own parameter file.
    if (resolvedSetPath(m_path) == resolvedSetPath(C_SetUtilities::PrepareSetName(m_linkedSet->GetPath())))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("A set can't be created at \"%1\": it is the path of the set it links to").arg(path));

    // The range is stored as a complete settings document inside one text parameter; the opening
    // constructor parses the same text back.
    Storage::SettingsStringBasedDocument rangeDocument;
    m_range.SerializeTo(rangeDocument);

    m_parameters.Add("SetIdentifier", m_linkedSet->GetTypeIdentifier());
    m_parameters.SetValue("SetType", static_cast<int>(m_linkedSet->GetSetType()));
    m_parameters.SetValue("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    m_parameters.SetValue("SetTitle", title);
    // Both ends are resolved against the working folder now, so that the link is relative to
    // this set's folder however either path was given.
    m_parameters.Add(LinkedPathKey,
                     QDir(C_SetUtilities::AbsoluteSetPath(path))
                         .relativeFilePath(C_SetUtilities::AbsoluteSetPath(m_linkedSet->GetPath()) + SetFileSuffix));
    m_parameters.Add(LinkedRangeKey, rangeDocument.GetContent());

    // A create that fails removes the ".set" file and the folders it made.
    SetCreateGuard made(m_path);
    const QString setFile = m_path + SetFileSuffix;
    // A new link, and one that replaces a linked set there, is made in its staging folder and
    // moved in whole through the journal: a kill leaves the old set or the new one, never a
    // parameter file without its folder.
    if (const QString real = StagedReplaceFolder(m_path); !real.isEmpty())
    {
        // The callback makes the folder under the staged name and writes the parameter file beside
        // it. The error still names the final file, which is the one the caller knows.
        CreateSetStagedOrFail(real, setFile, [&](const QString& staged) {
            MakeSetFolder(m_path, staged, m_path);
            if (!C_SetUtilities::WriteSettings(staged + SetFileSuffix, m_parameters, std::string()))
                RTE_THROW(RTE::FileWriteError, setFile);
        });
        made.keep();
        return;
    }
    // Without a staging folder, file and folder are made in place. The guard is released only when
    // both exist, so a throw from either step still undoes what was made.
    if (!C_SetUtilities::WriteSettings(setFile, m_parameters, std::string()))
        RTE_THROW(RTE::FileWriteError, setFile);
    MakeSetFolder(m_path, m_path);
    made.keep();
}

// An unreadable set file or a cycle makes the open fail. A linked set that cannot be opened does
// not: the link then exists with IsOpen() false.
LinkedRangedSet::LinkedRangedSet(const QString& path) : m_path(C_SetUtilities::PrepareSetName(path))
{
    const QString setFile = m_path + SetFileSuffix;
    if (!C_SetUtilities::ReadSetGroupVariables(setFile, m_parameters))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not open set file for reading: '%1'").arg(setFile));

    QString linkedPath;
    QString rangeText;
    // For a link at D:/P/Link and a base at D:/P/Base the file holds "../Base.set", which is
    // joined to the link's folder and cleaned to D:/P/Base.set. Moving both sets together
    // therefore keeps the link valid. An absolute entry, as Qt gives for a target on another
    // Windows drive, is used unchanged.
    m_parameters.GetValue(LinkedPathKey, linkedPath);
    m_parameters.GetValue(LinkedRangeKey, rangeText);
    // Cleaned, so that the factory's cache knows the linked set by the path it has when it
    // is opened directly.
    if (QDir::isRelativePath(linkedPath))
        linkedPath = QDir::cleanPath(m_path + QLatin1Char('/') + linkedPath);

    {
        // The entry spans just the factory call, which comes back into this constructor when the
        // target is itself a link. The cycle test has to stay inside the block.
        const ChainEntry entry(m_path);
        m_linkedSet = C_SetFactory::Instance().Open(linkedPath, true);
        ChainEntry::rethrowCycle();
    }
    if (!m_linkedSet)
        m_linkedSet = std::make_shared<C_NullSet>(linkedPath);

    const Storage::SettingsStringBasedDocument rangeDocument(rangeText);
    m_range.DeserializeFrom(rangeDocument);
}

LinkedRangedSet::~LinkedRangedSet()
{
    release();
}

void LinkedRangedSet::release()
{
    // Close and the destructor both come here; the second call finds null and returns.
    if (!m_linkedSet)
        return;
    // Only the last holder closes the linked set: the factory's cache and other views may
    // share it.
    if (m_linkedSet.use_count() == 1)
    {
        // A std::exception from Close is dropped, since release also runs in the destructor, and
        // the pointer is still reset afterwards.
        try
        {
            m_linkedSet->Close();
        }
        catch (const std::exception&)
        {
        }
    }
    m_linkedSet.reset();
}

// Turns an index of this set into one of the linked set. Without a range the index passes through;
// with a range of 4 items, 0 to 3 are mapped and 4 gives nullopt, which each caller turns into its
// own empty result.
std::optional<unsigned int> LinkedRangedSet::mapIndex(unsigned long index) const
{
    if (!rangeInUse())
        return narrowSetIndex(index);
    if (index >= m_range.GetCount())
        return std::nullopt;
    // The cast loses nothing, because the index is below the range's count.
    return m_range.Map(static_cast<unsigned int>(index));
}

QString LinkedRangedSet::GetTypeIdentifier() const
{
    return m_linkedSet ? m_linkedSet->GetTypeIdentifier() : QString();
}

QString LinkedRangedSet::GetPath() const
{
    return m_path;
}

QString LinkedRangedSet::GetTitle() const
{
    QString title;
    m_parameters.GetValue("SetTitle", title);
    return title.isEmpty() ? QFileInfo(m_path).fileName() : title;
}

bool LinkedRangedSet::IsOpen() const
{
    return m_linkedSet && m_linkedSet->IsOpen();
}

void LinkedRangedSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    refuseChange();
}

void LinkedRangedSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    refuseChange();
}

void LinkedRangedSet::store(const DataObjects::Variant&, unsigned int)
{
    refuseChange();
}

void LinkedRangedSet::store(const DataObjects::Variant&, unsigned long)
{
    refuseChange();
}

void LinkedRangedSet::append(const DataObjects::Variant&)
{
    refuseChange();
}

void LinkedRangedSet::removeItem(unsigned int)
{
    refuseChange();
}

void LinkedRangedSet::removeItemRange(unsigned int, unsigned int)
{
    refuseChange();
}

void LinkedRangedSet::SetSourceMapping(unsigned int, unsigned int, unsigned int)
{
    refuseChange();
}

void LinkedRangedSet::SetSourceName(const QString&)
{
    refuseChange();
}

// An index outside the range gives null rather than an exception, so callers have to test the
// result. Errors the linked set raises for the mapped index pass through.
std::unique_ptr<BufferApi::I_Buffer> LinkedRangedSet::LoadBuffer(unsigned int index) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return nullptr;
    return m_linkedSet->LoadBuffer(*mapped);
}

std::unique_ptr<DataObjects::Variant> LinkedRangedSet::load(unsigned int index) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return nullptr;
    return m_linkedSet->load(static_cast<unsigned long>(*mapped));
}

std::unique_ptr<DataObjects::Variant> LinkedRangedSet::load(unsigned long index) const
{
    return load(narrowSetIndex(index));
}

std::unique_ptr<DataObjects::ImageVariant> LinkedRangedSet::loadPlane(unsigned int index, unsigned int frame,
                                                                      unsigned int plane) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return nullptr;
    return m_linkedSet->loadPlane(*mapped, frame, plane);
}

std::unique_ptr<DataObjects::ImageVariant> LinkedRangedSet::loadPlane(unsigned long index, unsigned long frame,
                                                                      unsigned long plane) const
{
    // Only the index is narrowed, because the range works on it; frame and plane go on as they
    // are, for the linked set to judge.
    const std::optional<unsigned int> mapped = mapIndex(narrowSetIndex(index));
    if (!mapped || !m_linkedSet)
        return nullptr;
    return m_linkedSet->loadPlane(static_cast<unsigned long>(*mapped), frame, plane);
}

DataObjects::BufferStructureInformation LinkedRangedSet::GetBufferStructureInformation(unsigned int index) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return {};
    return m_linkedSet->GetBufferStructureInformation(*mapped);
}

DataObjects::BufferStructureInformation LinkedRangedSet::getBufferStructureInformation(unsigned long index) const
{
    return GetBufferStructureInformation(narrowSetIndex(index));
}

DataObjects::GlobalAndFrameAttributes LinkedRangedSet::GetAttributes(unsigned int index) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return {};
    return m_linkedSet->GetAttributes(*mapped);
}

DataObjects::GlobalAndFrameAttributes LinkedRangedSet::getAttributes(unsigned long index) const
{
    return GetAttributes(narrowSetIndex(index));
}

bool LinkedRangedSet::isEmpty() const
{
    // An empty linked set makes the link empty whatever the range says; otherwise only a range in
    // use with count 0 does.
    if (!m_linkedSet || m_linkedSet->isEmpty())
        return true;
    return rangeInUse() && m_range.GetCount() == 0;
}

unsigned int LinkedRangedSet::getSize() const
{
    if (rangeInUse())
        return m_range.GetCount();
    return m_linkedSet ? m_linkedSet->getSize() : 0;
}

void LinkedRangedSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    if (rangeInUse())
    {
        count = m_range.GetCount();
        first = 0;
        last = count - 1;
        return;
    }
    if (m_linkedSet)
        m_linkedSet->GetInfo(count, first, last);
}

QString LinkedRangedSet::GetSourceSet() const
{
    return m_linkedSet ? m_linkedSet->GetSourceSet() : QString();
}

// The result is a position in the linked set, not in a source which that set may have in turn. 0
// also stands for an index outside the range.
unsigned int LinkedRangedSet::GetSourceIndex(unsigned int index) const
{
    return mapIndex(index).value_or(0);
}

unsigned long LinkedRangedSet::getSourceIndex(unsigned long index) const
{
    return GetSourceIndex(narrowSetIndex(index));
}

I_Set::E_SetType LinkedRangedSet::GetSetType() const
{
    return m_linkedSet ? m_linkedSet->GetSetType() : SET_TYPE_NONE;
}

// Refreshes the linked set alone. The range stays as it is, so while one is in use getSize() does
// not change.
void LinkedRangedSet::updateSize()
{
    if (m_linkedSet)
        m_linkedSet->updateSize();
}

// Nothing is ever pending: the parameters are written when the link is created, and no method here
// changes them later.
bool LinkedRangedSet::WriteSetFile()
{
    return true;
}

bool LinkedRangedSet::IsVirtualDataSet() const
{
    return m_linkedSet && m_linkedSet->IsVirtualDataSet();
}

// A link stores no buffers, so there is no packing to choose; the same holds for the three methods
// that follow.
bool LinkedRangedSet::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    return false;
}

bool LinkedRangedSet::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    return false;
}

bool LinkedRangedSet::EnablePlaneWiseIM7StorageForWord()
{
    return false;
}

bool LinkedRangedSet::EnablePlaneWiseIM7StorageForFloat()
{
    return false;
}

bool LinkedRangedSet::supportsRemoveItem() const
{
    return false;
}

// Hands out the tree of the linked set, not the link's own m_parameters.
std::shared_ptr<RTE::Parameter::C_Tree> LinkedRangedSet::GetParameterTree()
{
    return m_linkedSet ? m_linkedSet->GetParameterTree() : nullptr;
}

bool LinkedRangedSet::hasTraces() const
{
    return m_linkedSet && m_linkedSet->hasTraces();
}

// Traces are taken from the linked set as a whole; the range is not applied to them.
std::vector<std::shared_ptr<DataObjects::I_Trace>> LinkedRangedSet::loadTraces() const
{
    if (!m_linkedSet)
        return {};
    return m_linkedSet->loadTraces();
}

QString LinkedRangedSet::GetBufferTitle(unsigned int index) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return QString();
    return m_linkedSet->GetBufferTitle(*mapped);
}

void LinkedRangedSet::Close()
{
    release();
}

bool LinkedRangedSet::HasExternalDataFiles() const
{
    return m_linkedSet && m_linkedSet->HasExternalDataFiles();
}

std::vector<QFileInfo> LinkedRangedSet::GetExternalDataFiles() const
{
    if (!m_linkedSet)
        return {};
    return m_linkedSet->GetExternalDataFiles();
}

std::vector<RangeUnits> LinkedRangedSet::getRangeUnits() const
{
    if (!m_linkedSet)
        return {};
    return m_linkedSet->getRangeUnits();
}

// NaN covers an index outside the range as well as a closed link, in line with the interface's
// rule for an index without a value.
double LinkedRangedSet::mapToValue(unsigned int index, const RangeUnits& units) const
{
    const std::optional<unsigned int> mapped = mapIndex(index);
    if (!mapped || !m_linkedSet)
        return std::numeric_limits<double>::quiet_NaN();
    return m_linkedSet->mapToValue(*mapped, units);
}

// The linked set finds its own nearest index first; the rest converts that back into a position
// within the range, the reverse of mapIndex.
unsigned int LinkedRangedSet::mapToIndex(double value, const RangeUnits& units) const
{
    if (!m_linkedSet)
        return 0;
    const unsigned int linkedIndex = m_linkedSet->mapToIndex(value, units);
    if (!rangeInUse())
        return linkedIndex;
    const unsigned int count = m_range.GetCount();
    // Values at or before the start of the range go to its first item. The test also keeps the
    // unsigned subtraction and count - 1 below from wrapping.
    if (count == 0 || linkedIndex <= m_range.GetStart())
        return 0;
    // Rounds down to a range item and stops at the last. With start 10, increment 5 and count 4,
    // linked index 22 gives (22 - 10) / 5 = 2, while 40 gives 6, cut to 3.
    return std::min((linkedIndex - m_range.GetStart()) / m_range.GetIncrement(), count - 1);
}
} // namespace SetApi
