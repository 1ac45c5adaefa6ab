#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
C_ParticleFieldSet::C_ParticleFieldSet(const QString& path)
    : m_path(path)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("C_ParticleFieldSet"));
}

C_ParticleFieldSet::C_ParticleFieldSet(const QString& path, const QString& /*title*/)
    : m_path(path)
    , m_isCreated(true)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("C_ParticleFieldSet"));
}

C_ParticleFieldSet::~C_ParticleFieldSet() = default;

std::unique_ptr<C_ParticleFieldSet> C_ParticleFieldSet::Open(const QString& path)
{
    return std::make_unique<C_ParticleFieldSet>(path);
}

std::unique_ptr<C_ParticleFieldSet> C_ParticleFieldSet::Create(const QString& path, const QString& title)
{
    return std::make_unique<C_ParticleFieldSet>(path, title);
}

QString C_ParticleFieldSet::GetTypeIdentifier() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetTypeIdentifier"));
}

QString C_ParticleFieldSet::GetPath() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetPath"));
}

QString C_ParticleFieldSet::GetTitle() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetTitle"));
}

bool C_ParticleFieldSet::IsOpen() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("IsOpen"));
}

void C_ParticleFieldSet::StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("StoreBuffer"));
}

void C_ParticleFieldSet::AppendBuffer(const BufferApi::I_Buffer* buffer)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("AppendBuffer"));
}

std::unique_ptr<BufferApi::I_Buffer> C_ParticleFieldSet::LoadBuffer(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadBuffer"));
}

void C_ParticleFieldSet::store(const DataObjects::Variant& object, unsigned int index)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("store"));
}

void C_ParticleFieldSet::store(const DataObjects::Variant& object, unsigned long index)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("store"));
}

void C_ParticleFieldSet::append(const DataObjects::Variant& object)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("append"));
}

std::unique_ptr<DataObjects::Variant> C_ParticleFieldSet::load(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("load"));
}

std::unique_ptr<DataObjects::Variant> C_ParticleFieldSet::load(unsigned long index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("load"));
}

std::unique_ptr<DataObjects::ImageVariant> C_ParticleFieldSet::loadPlane(unsigned int index, unsigned int frame, unsigned int plane) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("loadPlane"));
}

std::unique_ptr<DataObjects::ImageVariant> C_ParticleFieldSet::loadPlane(unsigned long index, unsigned long frame, unsigned long plane) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("loadPlane"));
}

DataObjects::BufferStructureInformation C_ParticleFieldSet::GetBufferStructureInformation(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetBufferStructureInformation"));
}

DataObjects::BufferStructureInformation C_ParticleFieldSet::getBufferStructureInformation(unsigned long index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("getBufferStructureInformation"));
}

DataObjects::GlobalAndFrameAttributes C_ParticleFieldSet::GetAttributes(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetAttributes"));
}

DataObjects::GlobalAndFrameAttributes C_ParticleFieldSet::getAttributes(unsigned long index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("getAttributes"));
}

bool C_ParticleFieldSet::isEmpty() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("isEmpty"));
}

unsigned int C_ParticleFieldSet::getSize() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("getSize"));
}

void C_ParticleFieldSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetInfo"));
}

void C_ParticleFieldSet::SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("SetSourceMapping"));
}

void C_ParticleFieldSet::SetSourceName(const QString& sourceSetPath)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("SetSourceName"));
}

QString C_ParticleFieldSet::GetSourceSet() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetSourceSet"));
}

unsigned int C_ParticleFieldSet::GetSourceIndex(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetSourceIndex"));
}

unsigned long C_ParticleFieldSet::getSourceIndex(unsigned long index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("getSourceIndex"));
}

I_Set::E_SetType C_ParticleFieldSet::GetSetType() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetSetType"));
}

void C_ParticleFieldSet::updateSize()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("updateSize"));
}

bool C_ParticleFieldSet::WriteSetFile()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteSetFile"));
}

bool C_ParticleFieldSet::IsVirtualDataSet() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("IsVirtualDataSet"));
}

bool C_ParticleFieldSet::SetPackTypeWord(BufferApi::BufferPackType_t packType)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("SetPackTypeWord"));
}

bool C_ParticleFieldSet::SetPackTypeFloat(BufferApi::BufferPackType_t packType)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("SetPackTypeFloat"));
}

bool C_ParticleFieldSet::EnablePlaneWiseIM7StorageForWord()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("EnablePlaneWiseIM7StorageForWord"));
}

bool C_ParticleFieldSet::EnablePlaneWiseIM7StorageForFloat()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("EnablePlaneWiseIM7StorageForFloat"));
}

bool C_ParticleFieldSet::supportsRemoveItem() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("supportsRemoveItem"));
}

void C_ParticleFieldSet::removeItem(unsigned int index)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("removeItem"));
}

void C_ParticleFieldSet::removeItemRange(unsigned int first, unsigned int last)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("removeItemRange"));
}

std::shared_ptr<RTE::Parameter::C_Tree> C_ParticleFieldSet::GetParameterTree()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetParameterTree"));
}

bool C_ParticleFieldSet::hasTraces() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("hasTraces"));
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_ParticleFieldSet::loadTraces() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("loadTraces"));
}

QString C_ParticleFieldSet::GetBufferTitle(unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetBufferTitle"));
}

void C_ParticleFieldSet::Close()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("Close"));
}

bool C_ParticleFieldSet::HasExternalDataFiles() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("HasExternalDataFiles"));
}

std::vector<QFileInfo> C_ParticleFieldSet::GetExternalDataFiles() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetExternalDataFiles"));
}

std::vector<RangeUnits> C_ParticleFieldSet::getRangeUnits() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("getRangeUnits"));
}

double C_ParticleFieldSet::mapToValue(unsigned int index, const RangeUnits& units) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("mapToValue"));
}

unsigned int C_ParticleFieldSet::mapToIndex(double value, const RangeUnits& units) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("mapToIndex"));
}

QString C_ParticleFieldSet::GetInfoFileName() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetInfoFileName"));
}

QString C_ParticleFieldSet::GetSnapshotsFileName(unsigned int k) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetSnapshotsFileName"));
}

QString C_ParticleFieldSet::GetSnapshotPositionsFileName() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetSnapshotPositionsFileName"));
}

QString C_ParticleFieldSet::GetScalarFileName(unsigned int scalar, unsigned int k) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetScalarFileName"));
}

QString C_ParticleFieldSet::GetShapesFileName(unsigned int k) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetShapesFileName"));
}

QString C_ParticleFieldSet::GetTracksFileName(unsigned int k) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetTracksFileName"));
}

QString C_ParticleFieldSet::GetScalesFileName() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetScalesFileName"));
}

QString C_ParticleFieldSet::GetAttributesFileName() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetAttributesFileName"));
}

int32_t C_ParticleFieldSet::ReadInfoVersion() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadInfoVersion"));
}

C_ParticleFieldSet::ParticleFieldInfo_Version1 C_ParticleFieldSet::ReadInfoV1() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadInfoV1"));
}

C_ParticleFieldSet::ParticleFieldInfo_Version2 C_ParticleFieldSet::ReadInfoV2() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadInfoV2"));
}

C_ParticleFieldSet::ParticleFieldInfo_Version2 C_ParticleFieldSet::CreateInfo(const DataObjects::ParticleField& field) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("CreateInfo"));
}

void C_ParticleFieldSet::WriteInfo(const ParticleFieldInfo_Version2& info) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteInfo"));
}

void C_ParticleFieldSet::WriteInfo(const ParticleFieldInfo_Version1& info) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteInfo"));
}

unsigned int C_ParticleFieldSet::RawSnapshotCount() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("RawSnapshotCount"));
}

unsigned int C_ParticleFieldSet::SnapshotsPerBlockCount() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("SnapshotsPerBlockCount"));
}

unsigned int C_ParticleFieldSet::BlockCount() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("BlockCount"));
}

unsigned int C_ParticleFieldSet::ScalarsCount() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ScalarsCount"));
}

Math::BoundingBoxT<double> C_ParticleFieldSet::GetMeasurementVolumeBounds() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetMeasurementVolumeBounds"));
}

Math::BoundingBoxT<double> C_ParticleFieldSet::GetCalibrationVolumeBounds() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("GetCalibrationVolumeBounds"));
}

unsigned long long C_ParticleFieldSet::TrackCount() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("TrackCount"));
}

bool C_ParticleFieldSet::IsCorrupt() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("IsCorrupt"));
}

void C_ParticleFieldSet::Invalidate()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("Invalidate"));
}
} // namespace SetApi
