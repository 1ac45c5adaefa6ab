#pragma once

// Sample images and volumes, and readers of frame planes, for the conversions of data
// objects into buffer frames.

#include "FrameConversionTestSupport.h"

#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace FrameConversionTests
{
using FramePtr = std::unique_ptr<BufferApi::I_FrameImage>;
inline const std::string PIXEL = BufferApi::I_FrameImage::COMPONENT_PIXEL;
inline const std::string MASK = BufferApi::I_Frame::COMPONENT_MASK;

//! The values of plane z of the named component, as stored.
template <typename T>
std::vector<T> planeValues(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    const int index = frame.GetComponentIndex(component);
    if (index < 0)
        return {};
    BufferApi::I_PlaneBase* plane = frame.GetComponentPlane(index, z);
    const auto* data = static_cast<const T*>(plane->GetDataPointer());
    return std::vector<T>(data, data + std::size_t(plane->GetSizeX()) * plane->GetSizeY());
}

//! The class ("VerificationFailed" or "Exception") and message of the RTE exception the
//! function throws; empty texts when it throws none.
struct Thrown
{
    std::string kind;
    QString message;
};
template <typename F>
Thrown thrown(F&& f)
{
    try
    {
        f();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return {"VerificationFailed", e.message()};
    }
    catch (const RTE::Exception& e)
    {
        return {"Exception", e.message()};
    }
    return {};
}

inline Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

inline bool sameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    return a.getFactor() == b.getFactor() && a.getOffset() == b.getOffset() && a.getUnit() == b.getUnit() &&
           a.getDescription() == b.getDescription();
}

//! A value of T that differs for every index and seed, exact in every pixel type.
template <typename T>
T sampleValue(std::size_t index, int seed)
{
    return static_cast<T>((index * 7 + std::size_t(seed) * 13) % 97 + 1);
}

//! An image of w × h owning all its parts: numbered pixels, every third pixel invalid,
//! its own scales, a text attribute, a float field "Speed" and an int field "Count".
template <typename T>
DataObjects::Image<T> sampleImage(unsigned int width, unsigned int height, int seed, bool withFields = true)
{
    DataObjects::Image<T> image(width, height, true);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[static_cast<unsigned long>(i)] = sampleValue<T>(i, seed);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            image.SetMaskValid(x, y, (y * width + x) % 3 != 0);
    image.SetScaleX(scale(0.5, 1.0 + seed, "mm", "x"));
    image.SetScaleY(scale(0.25, 2.0, "mm", "y"));
    image.SetScaleZ(scale(2.0, -1.0, "m", "z"));
    image.SetScaleI(scale(3.0, 0.5, "counts", "light"));
    image.GetAttributes().setAV("Name", "image " + std::to_string(seed));
    if (withFields)
    {
        auto speed = image.GetScalarFields().template AddT<float>(QStringLiteral("Speed"));
        auto count = image.GetScalarFields().template AddT<int>(QStringLiteral("Count"));
        for (std::size_t i = 0; i < image.size(); ++i)
        {
            (*speed)[i] = 0.5f * float(i) + float(seed);
            (*count)[i] = -int(i) - seed;
        }
        speed->SetScaleI(scale(2.0, 0.0, "m/s", "speed"));
    }
    return image;
}

//! A volume of `depth` sample images sharing plane 0's scales and attributes.
template <typename T>
DataObjects::ImageVolume<T> sampleVolume(unsigned int width, unsigned int height, unsigned int depth, int seed,
                                         bool withFields = true)
{
    std::vector<DataObjects::Image<T>> planes;
    for (unsigned int z = 0; z < depth; ++z)
        planes.push_back(sampleImage<T>(width, height, seed * 10 + int(z), withFields));
    for (unsigned int z = 1; z < depth; ++z)
        planes[z].SetScaleX(planes[0].GetScaleX());
    return DataObjects::ImageVolume<T>(std::move(planes));
}

template <typename T>
std::vector<T> pixelsOf(const DataObjects::Image<T>& image)
{
    return std::vector<T>(image.begin(), image.end());
}

inline std::vector<unsigned char> flagsOf(const DataObjects::Mask& mask)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(mask.GetRawPointer());
    return std::vector<unsigned char>(bytes, bytes + mask.GetRawSize());
}

template <typename T>
std::vector<T> fieldValues(const DataObjects::ScalarFields& fields, const char* name)
{
    const auto field = fields.template GetT<T>(QString::fromLatin1(name));
    return std::vector<T>(field->begin(), field->end());
}
} // namespace FrameConversionTests
