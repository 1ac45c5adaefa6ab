/*
 * Presents another set with its image indexes moved by a fixed offset, so that a caller can count
 * from 0 while the images lie further back in the wrapped set. Calls that name an image pass
 * through one checked addition; calls about the set as a whole are forwarded unchanged, and
 * external files and range units are answered here. Besides the shared set and the offset, the
 * only state is the index of the next append. The wrapped set must not be null, as it is used
 * without a test.
 */
#include "Core/Sets/ResultSetWithOffset.h"

#include "Core/Sets/SetIndexLimit.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include <limits>

namespace SetApi
{
// Appending begins at the offset, not behind the wrapped set's last image: with offset 100 the
// first append goes to index 100, the next to 101.
ResultSetWithOffset::ResultSetWithOffset(std::shared_ptr<I_Set> set, unsigned int offset)
    : m_set(std::move(set)), m_offset(offset), m_nextAppendIndex(offset)
{
}

// Only gives up this object's share of the wrapped set; Close() is not called from here.
ResultSetWithOffset::~ResultSetWithOffset() = default;

// With offset 100, index 5 becomes 105. With offset 10, index 4294967290 gives 4294967300, which
// the outer check refuses; plain 32-bit arithmetic would have wrapped it to 4.
unsigned int ResultSetWithOffset::shifted(unsigned long index) const
{
    // An index beyond 32 bits is refused first, so that the sum cannot wrap in 64 bits.
    return narrowSetIndex(static_cast<unsigned long>(narrowSetIndex(index)) + m_offset);
}

QString ResultSetWithOffset::GetTypeIdentifier() const
{
    return m_set->GetTypeIdentifier();
}

QString ResultSetWithOffset::GetPath() const
{
    return m_set->GetPath();
}

QString ResultSetWithOffset::GetTitle() const
{
    return m_set->GetTitle();
}

bool ResultSetWithOffset::IsOpen() const
{
    return m_set->IsOpen();
}

// Leaves the append index alone: with offset 100, storing at index 0 and then appending for the
// first time both address index 100.
void ResultSetWithOffset::StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index)
{
    m_set->StoreBuffer(buffer, shifted(index));
}

// Stores at an explicit index instead of using the wrapped set's own append. The index moves on
// only after the store has returned, so a store that throws leaves it in place for the next
// attempt.
void ResultSetWithOffset::AppendBuffer(const BufferApi::I_Buffer* buffer)
{
    m_set->StoreBuffer(buffer, narrowSetIndex(m_nextAppendIndex));
    ++m_nextAppendIndex;
}

std::unique_ptr<BufferApi::I_Buffer> ResultSetWithOffset::LoadBuffer(unsigned int index) const
{
    return m_set->LoadBuffer(shifted(index));
}

void ResultSetWithOffset::store(const DataObjects::Variant& object, unsigned int index)
{
    m_set->store(object, shifted(index));
}

// The shifted index is 32 bits wide, so this overload ends in the same call on the wrapped set as
// the one above.
void ResultSetWithOffset::store(const DataObjects::Variant& object, unsigned long index)
{
    m_set->store(object, shifted(index));
}

// Shares its index with AppendBuffer(), so mixed calls of the two line up one behind the other.
void ResultSetWithOffset::append(const DataObjects::Variant& object)
{
    m_set->store(object, narrowSetIndex(m_nextAppendIndex));
    ++m_nextAppendIndex;
}

std::unique_ptr<DataObjects::Variant> ResultSetWithOffset::load(unsigned int index) const
{
    return m_set->load(shifted(index));
}

std::unique_ptr<DataObjects::Variant> ResultSetWithOffset::load(unsigned long index) const
{
    return m_set->load(shifted(index));
}

std::unique_ptr<DataObjects::ImageVariant> ResultSetWithOffset::loadPlane(unsigned int index, unsigned int frame,
                                                                          unsigned int plane) const
{
    return m_set->loadPlane(shifted(index), frame, plane);
}

// Only the image index gets the offset. Frame and plane count within the image and are merely
// narrowed to 32 bits.
std::unique_ptr<DataObjects::ImageVariant> ResultSetWithOffset::loadPlane(unsigned long index, unsigned long frame,
                                                                          unsigned long plane) const
{
    return m_set->loadPlane(shifted(index), narrowSetIndex(frame, "Frame index"), narrowSetIndex(plane, "Plane index"));
}

DataObjects::BufferStructureInformation ResultSetWithOffset::GetBufferStructureInformation(unsigned int index) const
{
    return m_set->GetBufferStructureInformation(shifted(index));
}

DataObjects::BufferStructureInformation ResultSetWithOffset::getBufferStructureInformation(unsigned long index) const
{
    return m_set->GetBufferStructureInformation(shifted(index));
}

DataObjects::GlobalAndFrameAttributes ResultSetWithOffset::GetAttributes(unsigned int index) const
{
    return m_set->GetAttributes(shifted(index));
}

DataObjects::GlobalAndFrameAttributes ResultSetWithOffset::getAttributes(unsigned long index) const
{
    return m_set->GetAttributes(shifted(index));
}

bool ResultSetWithOffset::isEmpty() const
{
    return m_set->isEmpty();
}

unsigned int ResultSetWithOffset::getSize() const
{
    return m_set->getSize();
}

// The numbers are in the wrapped set's own counting, with no offset taken off: with offset 100,
// its index 105 is index 5 for the methods here that take an index.
void ResultSetWithOffset::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    m_set->GetInfo(count, first, last);
}

void ResultSetWithOffset::SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end)
{
    m_set->SetSourceMapping(start, increment, end);
}

void ResultSetWithOffset::SetSourceName(const QString& sourceSetPath)
{
    m_set->SetSourceName(sourceSetPath);
}

QString ResultSetWithOffset::GetSourceSet() const
{
    return m_set->GetSourceSet();
}

// The offset applies to the argument only; the source index found is handed back as the wrapped
// set gives it.
unsigned int ResultSetWithOffset::GetSourceIndex(unsigned int index) const
{
    return m_set->GetSourceIndex(shifted(index));
}

unsigned long ResultSetWithOffset::getSourceIndex(unsigned long index) const
{
    return m_set->GetSourceIndex(shifted(index));
}

I_Set::E_SetType ResultSetWithOffset::GetSetType() const
{
    return m_set->GetSetType();
}

// Does not touch the append index, which is not derived from the set's size.
void ResultSetWithOffset::updateSize()
{
    m_set->updateSize();
}

bool ResultSetWithOffset::WriteSetFile()
{
    return m_set->WriteSetFile();
}

bool ResultSetWithOffset::IsVirtualDataSet() const
{
    return m_set->IsVirtualDataSet();
}

bool ResultSetWithOffset::SetPackTypeWord(BufferApi::BufferPackType_t packType)
{
    return m_set->SetPackTypeWord(packType);
}

bool ResultSetWithOffset::SetPackTypeFloat(BufferApi::BufferPackType_t packType)
{
    return m_set->SetPackTypeFloat(packType);
}

bool ResultSetWithOffset::EnablePlaneWiseIM7StorageForWord()
{
    return m_set->EnablePlaneWiseIM7StorageForWord();
}

bool ResultSetWithOffset::EnablePlaneWiseIM7StorageForFloat()
{
    return m_set->EnablePlaneWiseIM7StorageForFloat();
}

bool ResultSetWithOffset::supportsRemoveItem() const
{
    return m_set->supportsRemoveItem();
}

void ResultSetWithOffset::removeItem(unsigned int index)
{
    m_set->removeItem(shifted(index));
}

// Both ends are shifted and checked before anything is removed. The separate variable fixes the
// order, since C++ leaves open which argument is evaluated first: a bad `first` is the one
// reported. The append index does not move back.
void ResultSetWithOffset::removeItemRange(unsigned int first, unsigned int last)
{
    const unsigned int shiftedFirst = shifted(first);
    m_set->removeItemRange(shiftedFirst, shifted(last));
}

std::shared_ptr<RTE::Parameter::C_Tree> ResultSetWithOffset::GetParameterTree()
{
    return m_set->GetParameterTree();
}

bool ResultSetWithOffset::hasTraces() const
{
    return m_set->hasTraces();
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> ResultSetWithOffset::loadTraces() const
{
    return m_set->loadTraces();
}

void ResultSetWithOffset::writeSettings(E_SettingsType kind, const Storage::Settings& settings, const QString& context,
                                        bool overwrite)
{
    m_set->writeSettings(kind, settings, context, overwrite);
}

std::unique_ptr<Storage::SettingsDocument> ResultSetWithOffset::readSettings(E_SettingsType kind,
                                                                             const QString& context) const
{
    return m_set->readSettings(kind, context);
}

bool ResultSetWithOffset::hasSettings(E_SettingsType kind, const QString& context) const
{
    return m_set->hasSettings(kind, context);
}

QString ResultSetWithOffset::GetBufferTitle(unsigned int index) const
{
    return m_set->GetBufferTitle(shifted(index));
}

// Acts on the shared set itself, so it also concerns other holders of the same pointer.
void ResultSetWithOffset::Close()
{
    m_set->Close();
}

// Answered here without asking the wrapped set, and in agreement with the empty list below.
bool ResultSetWithOffset::HasExternalDataFiles() const
{
    return false;
}

std::vector<QFileInfo> ResultSetWithOffset::GetExternalDataFiles() const
{
    return {};
}

std::vector<RangeUnits> ResultSetWithOffset::getRangeUnits() const
{
    return {};
}

// No units are offered, so there is no value for any index. The index is not checked, and a caller
// has to test with std::isnan, as NaN compares unequal even to itself.
double ResultSetWithOffset::mapToValue(unsigned int, const RangeUnits&) const
{
    return std::numeric_limits<double>::quiet_NaN();
}

// Value and unit are ignored: a set with images gives index 0, and an empty one throws, as it has
// no index to return.
unsigned int ResultSetWithOffset::mapToIndex(double, const RangeUnits&) const
{
    if (m_set->isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    return 0;
}
} // namespace SetApi
