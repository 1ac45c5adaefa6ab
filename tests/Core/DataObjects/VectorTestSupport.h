#pragma once

// Fixtures of the vector volume and vector buffer tests: volumes whose planes view memory
// owned by the test (as planes read from a buffer frame do), and deterministic fillings.

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldData.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace VectorTestSupport
{
using Vec = Math::Vector3T<float>;

//! A vector that differs for every point, plane and choice of a small volume.
inline Vec Pattern(unsigned int x, unsigned int y, unsigned int z, unsigned int choice, float seed = 0.0f)
{
    return Vec(seed + float(x) + 10.0f * float(choice), float(y) - 0.5f * float(z), seed + 100.0f * float(z) + 1.0f);
}

//! Writes Pattern into every choice of every point and makes choice (x + y) % choices active.
inline void Fill(DataObjects::VectorVolume& volume, float seed = 0.0f)
{
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        for (unsigned int y = 0; y < volume.GetHeight(); ++y)
            for (unsigned int x = 0; x < volume.GetWidth(); ++x)
            {
                for (unsigned int c = 0; c < volume.GetChoicesCount(); ++c)
                    volume.SetVectorAtChoice(x, y, z, c, Pattern(x, y, z, c, seed));
                volume.SetActiveChoice(x, y, z, (x + y) % volume.GetChoicesCount());
            }
}

//! Everything per point: every choice's vector, the stored active value, the enabled flag
//! and the mask, plane by plane.
inline std::vector<float> Snapshot(const DataObjects::VectorVolume& volume)
{
    std::vector<float> values;
    for (unsigned int z = 0; z < volume.GetDepth(); ++z)
        for (unsigned int y = 0; y < volume.GetHeight(); ++y)
            for (unsigned int x = 0; x < volume.GetWidth(); ++x)
            {
                for (unsigned int c = 0; c < volume.GetChoicesCount(); ++c)
                {
                    const Vec v = volume.GetVectorAtChoice(x, y, z, c);
                    values.insert(values.end(), {v.x, v.y, v.z});
                }
                values.push_back(float(volume.getPlane(z).GetActiveChoiceRawPointer()[y * volume.GetWidth() + x]));
                values.push_back(volume.IsEnabled(x, y, z) ? 1.0f : 0.0f);
                values.push_back(volume.IsMaskValid(x, y, z) ? 1.0f : 0.0f);
            }
    return values;
}

//! A volume over memory that the fixture owns, the way a view on a buffer frame is built:
//! borrowed component planes, flags and masks, one attribute store and one scale set
//! that the fixture keeps as "the frame's".
struct ViewedVolume
{
    ViewedVolume(unsigned int width_, unsigned int height_, unsigned int depth_, unsigned int choices_,
                 bool hasVz = true, unsigned int grid = 8)
        : width(width_), height(height_), depth(depth_), choices(choices_),
          components(std::size_t(width_) * height_ * depth_ * choices_ * 3, 0.0f),
          enabled(std::size_t(width_) * height_ * depth_, true), active(std::size_t(width_) * height_ * depth_, 0),
          mask(std::size_t(width_) * height_ * depth_, true),
          frameAttributes(std::make_shared<DataObjects::AttributesContainer>()),
          scaleX(std::make_shared<Hn::LinearScale>(Hn::ScalePreset::X)),
          scaleY(std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Y)),
          scaleZ(std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Z)),
          scaleI(std::make_shared<Hn::LinearScale>(Hn::ScalePreset::I))
    {
        const std::size_t plane = std::size_t(width) * height;
        DataObjects::VectorVolume::PlaneList planes;
        for (unsigned int z = 0; z < depth; ++z)
        {
            DataObjects::VectorField::ChoiceList list;
            for (unsigned int c = 0; c < choices; ++c)
            {
                float* base = components.data() + ((std::size_t(z) * choices + c) * 3) * plane;
                list.push_back(std::make_shared<DataObjects::VectorFieldData>(Math::Size2T<unsigned int>(width, height),
                                                                              grid, grid, base, base + plane,
                                                                              hasVz ? base + 2 * plane : nullptr));
            }
            auto planeMask = std::make_shared<DataObjects::Mask>(reinterpret_cast<bool*>(mask.data() + z * plane),
                                                                 width, height, false);
            planes.push_back(std::make_shared<DataObjects::VectorField>(
                list, reinterpret_cast<bool*>(enabled.data() + z * plane), active.data() + z * plane, planeMask, scaleX,
                scaleY, scaleZ, scaleI, frameAttributes, std::make_shared<DataObjects::ScalarFields>(width, height)));
        }
        volume = std::make_unique<DataObjects::VectorVolume>(planes, 4);
    }

    //! Vx of choice c at (x, y, z), read from the memory itself.
    float Vx(unsigned int x, unsigned int y, unsigned int z, unsigned int c) const
    {
        const std::size_t plane = std::size_t(width) * height;
        return components[((std::size_t(z) * choices + c) * 3) * plane + std::size_t(y) * width + x];
    }

    unsigned int width, height, depth, choices;
    std::vector<float> components;
    std::vector<unsigned char> enabled;
    std::vector<int> active;
    std::vector<unsigned char> mask;
    std::shared_ptr<DataObjects::Attributes> frameAttributes;
    std::shared_ptr<Hn::LinearScale> scaleX, scaleY, scaleZ, scaleI;
    std::unique_ptr<DataObjects::VectorVolume> volume;
};
} // namespace VectorTestSupport
