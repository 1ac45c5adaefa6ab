#pragma once

// The fixed-size records of a 3D-object set folder, laid out byte for byte as they lie in
// the files (little-endian, packed). Only the set's own sources include this.

#include "Core/Common/Euclidean.h"

#include <bit>
#include <cstdint>

namespace SetApi::Private
{
static_assert(std::endian::native == std::endian::little, "3D-object set files are little-endian");

#pragma pack(push, 1)
//! Head of "config.object3d" (8 bytes); the record positions follow it.
struct Object3DConfigHeader
{
    std::uint32_t version = 0;
    std::uint32_t count = 0;
};
static_assert(sizeof(Object3DConfigHeader) == 8);

//! One record position of "config.object3d" (16 bytes); the padding is written as zeros
//! and never read.
struct Object3DFilePositionRecord
{
    std::uint32_t fileIndex = 0;
    std::uint32_t padding = 0;
    std::uint64_t offset = 0;
};
static_assert(sizeof(Object3DFilePositionRecord) == 16);

//! One record of "transformation.object3d" (104 bytes): the rotation matrix M1 to M9, the
//! translation x, y, z and the scaling, which is stored but not read back.
struct RandomAccessTransformation
{
    double m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double t[3] = {};
    double scaling = 1.0;

    RandomAccessTransformation() = default;
    RandomAccessTransformation(const Math::Euclidean& transformation, double scale)
        : m{transformation.R().M1(), transformation.R().M2(), transformation.R().M3(),
            transformation.R().M4(), transformation.R().M5(), transformation.R().M6(),
            transformation.R().M7(), transformation.R().M8(), transformation.R().M9()},
          t{transformation.T().x, transformation.T().y, transformation.T().z}, scaling(scale)
    {
    }

    Math::Euclidean getTransformation() const
    {
        return Math::Euclidean(Math::RotationMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]),
                               Math::Vector3T<double>(t[0], t[1], t[2]));
    }
};
static_assert(sizeof(RandomAccessTransformation) == 104);
#pragma pack(pop)

//! Version of "config.object3d" that the set reads and writes.
constexpr std::uint32_t Object3DConfigVersion = 2;
} // namespace SetApi::Private
