#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace SetApi
{
namespace
{
//! A double coordinate as float, limited to the float range (the empty box's corners
//! become the float empty box's).
float toStoredFloat(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}
} // namespace

void C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(const QString& oldPath, const QString& newPath,
                                                                       const Math::BoundingBoxT<double>& volumeBounds)
{
    const std::unique_ptr<C_ParticleFieldSet> oldSet = Open(oldPath);
    if (oldSet->ReadInfoVersion() == 0)
    {
        // The oldest sets carry no box: the given one is kept in their information file,
        // which stays a version-0 file.
        ParticleFieldInfo_Version1 info = oldSet->ReadInfoV1();
        double corners[6];
        Private::storeBoxCorners(volumeBounds, corners);
        float volume[6];
        for (int i = 0; i < 6; ++i)
            volume[i] = toStoredFloat(corners[i]);
        std::memcpy(info.volume, volume, sizeof(volume));
        oldSet->WriteInfo(info);
    }

    RTE::DummyActivityControl control;
    std::shared_ptr<DataObjects::ParticleField> field = oldSet->LoadParticleField(control, nullptr);
    if (!field)
        return;
    C_ParticleFieldSet newSet(newPath, QString());
    if (!volumeBounds.IsEmpty())
        field->SetMeasurementVolumeBounds(volumeBounds);
    try
    {
        newSet.WriteParticleFieldCommon(*field, 0, false);
    }
    catch (...)
    {
        // The new folder holds a partial store: closing it must not complete it as an
        // empty set.
        newSet.m_writeFailed = true;
        throw;
    }
}
} // namespace SetApi
