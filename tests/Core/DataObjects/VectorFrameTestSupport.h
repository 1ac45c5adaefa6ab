#pragma once

// Vector frames with numbered components, flags, masks, typed scalars, scales, grids and
// attributes; sample vector fields that own their memory; and comparisons of vector
// fields with frame planes and with each other, for the conversions between vector frames
// and vector data objects.

#include "FrameConversionTestSupport.h"
#include "ImageToFrameTestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace VectorFrameTests
{
using FrameConversionTests::planeValues;
using FrameConversionTests::sameScale;
using FrameConversionTests::scale;
using FrameConversionTests::thrown;
using FrameVectorPtr = std::unique_ptr<BufferApi::I_FrameVector>;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

inline const std::string U = BufferApi::I_FrameVector::COMPONENT_U;
inline const std::string V = BufferApi::I_FrameVector::COMPONENT_V;
inline const std::string W = BufferApi::I_FrameVector::COMPONENT_W;
inline const std::string ENABLED = BufferApi::I_FrameVector::COMPONENT_ENABLED;
inline const std::string ACTIVE = BufferApi::I_FrameVector::COMPONENT_ACTIVE_CHOICE;
inline const std::string MASK = BufferApi::I_Frame::COMPONENT_MASK;

//! A plane of floats that reports another element type once `retype` was called, as a
//! damaged frame's component of another type does.
class RetypedFloatPlane : public BufferApi::C_Plane<float>
{
public:
    using BufferApi::C_Plane<float>::C_Plane;
    BufferApi::E_DataType GetDataType() const override { return m_type; }
    void retype(BufferApi::E_DataType type) { m_type = type; }

private:
    BufferApi::E_DataType m_type = BufferApi::DT_FLOAT;
};

//! The shape of a vector frame or vector data object.
struct Shape
{
    bool threeC;
    unsigned int width;
    unsigned int height;
    unsigned int depth;
    unsigned int choices;
};

inline std::string shapeName(const Shape& shape)
{
    return std::string(shape.threeC ? "3C" : "2C") + "_" + std::to_string(shape.width) + "x" +
           std::to_string(shape.height) + "x" + std::to_string(shape.depth) + "_choices" +
           std::to_string(shape.choices);
}

inline void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shapeName(shape);
}

//! Component `axis` (0 U, 1 V, 2 W) of choice c at (x, y) of plane z of frame or object
//! `seed`: different for every argument, exact in float.
inline float componentValue(int seed, unsigned int c, int axis, unsigned int z, unsigned int x, unsigned int y)
{
    return 0.5f + float(x + 10 * y + 100 * z + 1000 * c + 10000 * axis + 100000 * seed);
}

//! The enabled byte of (x, y) of plane z: two of three points enabled.
inline unsigned char enabledByte(int seed, unsigned int z, unsigned int x, unsigned int y)
{
    return (x + 2 * y + z + unsigned(seed)) % 3 != 0 ? 1 : 0;
}

//! The stored active-choice value of (x, y) of plane z: every choice, the codes of the two
//! processing flags and -1 in turn.
inline int activeValue(int seed, unsigned int choices, unsigned int z, unsigned int x, unsigned int y)
{
    const unsigned int n = choices + 3;
    const unsigned int k = (x + 3 * y + z + unsigned(seed)) % n;
    if (k < choices)
        return int(k);
    return k == choices ? 4 : k == choices + 1 ? 5 : -1;
}

//! The mask byte of (x, y) of plane z: every other point valid.
inline unsigned char maskByte(int seed, unsigned int z, unsigned int x, unsigned int y)
{
    return (x + y + z + unsigned(seed)) % 2;
}

//! The value of typed scalar "Speed" (float) or "Count" (int) at (x, y) of plane z.
inline double scalarValue(const std::string& name, int seed, unsigned int z, unsigned int x, unsigned int y)
{
    return (name == "Speed" ? 0.25 : 7.0) + x + 4 * y + 16 * z + 64 * seed;
}

template <typename T>
T* planeOf(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    return static_cast<T*>(frame.GetComponent(component)->GetPlane(z)->GetDataPointer());
}

//! A new frame of the shape whose every component, flag and (with `mask`) mask byte holds
//! its numbered value, with typed scalars "Speed" (float) and "Count" (int) when
//! `scalars`, scales, grid (8, 6, 4) and an attribute "Name" that tell the seed.
inline FrameVectorPtr makeVectorFrame(const Shape& shape, int seed, bool mask, bool scalars)
{
    FrameVectorPtr frame(shape.threeC
                             ? static_cast<BufferApi::I_FrameVector*>(BufferApi::CreateVectorFrame3C(
                                   shape.width, shape.height, shape.depth, shape.choices))
                             : BufferApi::CreateVectorFrame2C(shape.width, shape.height, shape.depth, shape.choices));
    if (mask)
        frame->AttachMask({});
    if (scalars)
    {
        // In name order, the order in which copies of the frame create them.
        BufferApi::CreateTypedScalarInFrame(frame.get(), "Count", BufferApi::DT_INT32);
        BufferApi::CreateTypedScalarInFrame(frame.get(), "Speed", BufferApi::DT_FLOAT);
        frame->GetComponent("TS:Speed")->SetScale(scale(0.5, 2, "m/s", "speed"));
    }
    for (unsigned int z = 0; z < shape.depth; ++z)
        for (unsigned int y = 0; y < shape.height; ++y)
            for (unsigned int x = 0; x < shape.width; ++x)
            {
                const std::size_t i = x + std::size_t(y) * shape.width;
                for (unsigned int c = 0; c < shape.choices; ++c)
                {
                    const std::string n = std::to_string(c);
                    planeOf<float>(*frame, U + n, z)[i] = componentValue(seed, c, 0, z, x, y);
                    planeOf<float>(*frame, V + n, z)[i] = componentValue(seed, c, 1, z, x, y);
                    if (shape.threeC)
                        planeOf<float>(*frame, W + n, z)[i] = componentValue(seed, c, 2, z, x, y);
                }
                planeOf<unsigned char>(*frame, ENABLED, z)[i] = enabledByte(seed, z, x, y);
                planeOf<int>(*frame, ACTIVE, z)[i] = activeValue(seed, shape.choices, z, x, y);
                if (mask)
                    planeOf<unsigned char>(*frame, MASK, z)[i] = maskByte(seed, z, x, y);
                if (scalars)
                {
                    planeOf<float>(*frame, "TS:Speed", z)[i] = float(scalarValue("Speed", seed, z, x, y));
                    planeOf<int>(*frame, "TS:Count", z)[i] = int(scalarValue("Count", seed, z, x, y));
                }
            }
    frame->SetScaleX(scale(2 + seed, 1, "mm", "x"));
    frame->SetScaleY(scale(3, -1, "mm", "y"));
    frame->SetScaleZ(scale(4, 0.5, "mm", "z"));
    frame->SetScaleI(scale(0.25, 10 + seed, "m/s", "velocity"));
    frame->SetVectorGridX(8);
    frame->SetVectorGridY(6);
    frame->SetVectorGridZ(4);
    DataObjects::BufferAttributes(static_cast<BufferApi::I_Frame&>(*frame))
        .setAV("Name", DataObjects::AttributeValue(QStringLiteral("frame %1").arg(seed)));
    return frame;
}

//! A buffer of one such frame per shape (seeds 0, 1, …) with a global attribute "Run".
inline BufferPtr makeVectorBuffer(const std::vector<Shape>& shapes, bool mask, bool scalars)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (std::size_t f = 0; f < shapes.size(); ++f)
        buffer->AddFrame(makeVectorFrame(shapes[f], int(f), mask, scalars).release());
    DataObjects::BufferAttributes(*buffer).setAV("Run", DataObjects::AttributeValue(QStringLiteral("run 7")));
    return buffer;
}

inline BufferApi::I_FrameVector& vectorFrame(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    return dynamic_cast<BufferApi::I_FrameVector&>(*buffer.GetFrame(index));
}

//! Name and value of every attribute, sorted by name.
inline std::vector<std::pair<std::string, DataObjects::AttributeValue>> attributesOf(
    const DataObjects::Attributes& store)
{
    std::vector<std::pair<std::string, DataObjects::AttributeValue>> result;
    for (const DataObjects::Attribute& attribute : store.toStdVector())
        result.emplace_back(attribute.name, attribute.value);
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

//! Every choice's vectors, the enabled flags and the stored active-choice values of the
//! field equal those of plane z of the frame; the mask too when the frame has one.
inline void expectValuesOfPlane(const DataObjects::VectorField& field, const BufferApi::I_FrameVector& frame,
                                unsigned int z)
{
    ASSERT_EQ(field.GetWidth(), frame.GetSizeX());
    ASSERT_EQ(field.GetHeight(), frame.GetSizeY());
    ASSERT_EQ(field.GetChoicesCount(), frame.GetChoices());
    const bool threeC = frame.GetComponent(W, 0) != nullptr;
    ASSERT_EQ(field.HasVz(), threeC);
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            SCOPED_TRACE(testing::Message() << "z " << z << " x " << x << " y " << y);
            const std::size_t i = x + std::size_t(y) * field.GetWidth();
            for (unsigned int c = 0; c < field.GetChoicesCount(); ++c)
            {
                const std::string n = std::to_string(c);
                const Math::Vector3T<float> v = field.GetVectorAtChoice(x, y, c);
                EXPECT_EQ(v.x, planeOf<float>(frame, U + n, z)[i]);
                EXPECT_EQ(v.y, planeOf<float>(frame, V + n, z)[i]);
                EXPECT_EQ(v.z, threeC ? planeOf<float>(frame, W + n, z)[i] : 0.0f);
            }
            EXPECT_EQ(field.IsEnabled(x, y), planeOf<unsigned char>(frame, ENABLED, z)[i] != 0);
            EXPECT_EQ(field.GetActiveChoiceRawPointer()[i], planeOf<int>(frame, ACTIVE, z)[i]);
            if (frame.HasMask())
            {
                EXPECT_EQ(field.IsMaskValid(x, y), planeOf<unsigned char>(frame, MASK, z)[i] != 0);
            }
        }
}

//! The frame's scales and attributes are those of the field.
inline void expectScalesAndAttributes(const DataObjects::VectorField& field, const BufferApi::I_Frame& frame)
{
    EXPECT_TRUE(sameScale(field.GetScaleX(), frame.GetScaleX()));
    EXPECT_TRUE(sameScale(field.GetScaleY(), frame.GetScaleY()));
    EXPECT_TRUE(sameScale(field.GetScaleZ(), frame.GetScaleZ()));
    EXPECT_TRUE(sameScale(field.GetScaleI(), frame.GetScaleI()));
    DataObjects::BufferAttributes frameAttributes(const_cast<BufferApi::I_Frame&>(frame));
    EXPECT_EQ(attributesOf(frameAttributes), attributesOf(field.GetAttributes()));
}

//! Two fields hold the same values: vectors of every choice, flags, stored active
//! choices, masks, scales, attributes and scalar fields (names, types and values).
inline void expectSameField(const DataObjects::VectorField& actual, const DataObjects::VectorField& expected)
{
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    ASSERT_EQ(actual.GetChoicesCount(), expected.GetChoicesCount());
    ASSERT_EQ(actual.HasVz(), expected.HasVz());
    for (unsigned int y = 0; y < actual.GetHeight(); ++y)
        for (unsigned int x = 0; x < actual.GetWidth(); ++x)
        {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const std::size_t i = x + std::size_t(y) * actual.GetWidth();
            for (unsigned int c = 0; c < actual.GetChoicesCount(); ++c)
            {
                const Math::Vector3T<float> a = actual.GetVectorAtChoice(x, y, c);
                const Math::Vector3T<float> e = expected.GetVectorAtChoice(x, y, c);
                EXPECT_EQ(a.x, e.x);
                EXPECT_EQ(a.y, e.y);
                EXPECT_EQ(a.z, e.z);
            }
            EXPECT_EQ(actual.IsEnabled(x, y), expected.IsEnabled(x, y));
            EXPECT_EQ(actual.GetActiveChoiceRawPointer()[i], expected.GetActiveChoiceRawPointer()[i]);
            EXPECT_EQ(actual.IsMaskValid(x, y), expected.IsMaskValid(x, y));
        }
    EXPECT_TRUE(sameScale(actual.GetScaleX(), expected.GetScaleX()));
    EXPECT_TRUE(sameScale(actual.GetScaleY(), expected.GetScaleY()));
    EXPECT_TRUE(sameScale(actual.GetScaleZ(), expected.GetScaleZ()));
    EXPECT_TRUE(sameScale(actual.GetScaleI(), expected.GetScaleI()));
    EXPECT_EQ(attributesOf(actual.GetAttributes()), attributesOf(expected.GetAttributes()));
    const DataObjects::ScalarFields& a = actual.GetScalarFields();
    const DataObjects::ScalarFields& e = expected.GetScalarFields();
    QList<QString> names = a.GetNames();
    QList<QString> expectedNames = e.GetNames();
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    ASSERT_EQ(names, expectedNames);
    for (const QString& name : names)
    {
        const auto af = a.Get(name);
        const auto ef = e.Get(name);
        ASSERT_EQ(af->GetDataType(), ef->GetDataType()) << name.toStdString();
        ASSERT_EQ(af->GetHeight(), ef->GetHeight());
        for (unsigned int row = 0; row < af->GetHeight(); ++row)
            EXPECT_EQ(DataObjects::getImageDataLine(af->GetData(), row),
                      DataObjects::getImageDataLine(ef->GetData(), row))
                << name.toStdString() << " row " << row;
        EXPECT_TRUE(sameScale(af->GetScaleI(), ef->GetScaleI())) << name.toStdString();
    }
}

//! An owning field of the shape (depth ignored) whose every value tells the seed: vectors
//! of every choice, flags, stored active choices (processing-flag codes and -1 among
//! them), mask, scales, grid (7, 5), an attribute "Name" and, with `scalars`, the fields
//! "Speed" (float) and "Count" (int).
inline DataObjects::VectorField sampleField(const Shape& shape, int seed, bool scalars, unsigned int z = 0)
{
    DataObjects::VectorField field(shape.width, shape.height, 7, 5, shape.threeC, shape.choices);
    for (unsigned int y = 0; y < shape.height; ++y)
        for (unsigned int x = 0; x < shape.width; ++x)
        {
            const std::size_t i = x + std::size_t(y) * shape.width;
            for (unsigned int c = 0; c < shape.choices; ++c)
                field.GetVectorFieldData(c).SetVector(x, y,
                                                      Math::Vector3T<float>(componentValue(seed, c, 0, z, x, y),
                                                                            componentValue(seed, c, 1, z, x, y),
                                                                            componentValue(seed, c, 2, z, x, y)));
            field.GetEnabledRawPointer()[i] = enabledByte(seed, z, x, y) != 0;
            field.GetActiveChoiceRawPointer()[i] = activeValue(seed, shape.choices, z, x, y);
            field.SetMaskValid(x, y, maskByte(seed, z, x, y) != 0);
        }
    field.SetScaleX(scale(1.5, 2 + seed, "mm", "x"));
    field.SetScaleY(scale(1.5, -3, "mm", "y"));
    field.SetScaleZ(scale(2, 0.25, "mm", "z"));
    field.SetScaleI(scale(0.125, seed, "m/s", "velocity"));
    field.GetAttributes().setAV("Name", DataObjects::AttributeValue(QStringLiteral("field %1").arg(seed)));
    if (scalars)
    {
        auto speed = field.GetScalarFields().AddT<float>(QStringLiteral("Speed"));
        auto count = field.GetScalarFields().AddT<int>(QStringLiteral("Count"));
        speed->SetScaleI(scale(0.5, 2, "m/s", "speed"));
        for (unsigned int y = 0; y < shape.height; ++y)
            for (unsigned int x = 0; x < shape.width; ++x)
            {
                speed->SetPixel(x, y, float(scalarValue("Speed", seed, z, x, y)));
                count->SetPixel(x, y, int(scalarValue("Count", seed, z, x, y)));
            }
    }
    return field;
}

} // namespace VectorFrameTests
