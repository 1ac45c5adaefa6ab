#pragma once

// Sample vector volumes that own their memory, and their comparison, for the conversions
// between vector frames and vector volumes or vector buffers.

#include "VectorFrameTestSupport.h"

#include "Core/DataObjects/VectorVolume.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace VectorFrameTests
{
//! An owning volume of the shape: plane z is sampleField(shape, seed, scalars, z), the
//! scales and attributes those of plane 0, grid z 3.
inline DataObjects::VectorVolume sampleVolume(const Shape& shape, int seed, bool scalars)
{
    std::vector<std::shared_ptr<DataObjects::VectorField>> planes;
    for (unsigned int z = 0; z < shape.depth; ++z)
        planes.push_back(std::make_shared<DataObjects::VectorField>(sampleField(shape, seed, scalars, z)));
    return DataObjects::VectorVolume(planes, 3);
}

//! Two volumes hold the same values, plane by plane, and the same grid.
inline void expectSameVolume(const DataObjects::VectorVolume& actual, const DataObjects::VectorVolume& expected)
{
    ASSERT_EQ(actual.GetDepth(), expected.GetDepth());
    EXPECT_EQ(actual.GetGridX(), expected.GetGridX());
    EXPECT_EQ(actual.GetGridY(), expected.GetGridY());
    EXPECT_EQ(actual.GetGridZ(), expected.GetGridZ());
    for (unsigned int z = 0; z < actual.GetDepth(); ++z)
    {
        SCOPED_TRACE(testing::Message() << "plane " << z);
        expectSameField(actual.getPlane(z), expected.getPlane(z));
    }
}
} // namespace VectorFrameTests
