// The set layer's reader against the buffer reader: every file of the table, written by
// ExportBuffer from the case's buffer and by StoreBufferLibFile from the data object that
// the buffer converts into, is read by ImportBuffer (then turned into an image, RGB or
// vector buffer by the conversions of the data-object model) and by LoadBufferLibFile
// (whole, plane by plane, and as a structure description), and both must give the same
// data bit for bit. The only differences
// allowed are normalised below, each by name:
// - the attribute clean-up after loading: "LoadFile" (checked to name the file), "LoadSet*",
//   "Source*" and "ExpPathValue_*" are compared apart;
// - buffer-global typed scalars are dropped by the data objects (the conversions drop them
//   as well, so nothing needs normalising);
// - the buffer model's typed scalar "TS:Peak ratio" is the vector field's "Peak ratio" (the
//   conversion names it so);
// - 8-bit images arrive as 16-bit images with the byte-to-word flag, compared with the
//   buffer reader's "ConvertByteToWord".
// One more normalisation concerns the conversions, not the readers: they leave 2-D array
// attributes (attribute planes of more than one row) as empty lists, so those lists are
// taken from the buffer reader's attribute planes themselves.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "DataObjectDescription.h"
#include "LoadBufferLibFileTestSupport.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "support/TestSupport.h"

#include <QVersionNumber>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace LoadBufferLibFileTest;
using namespace DataObjectDescription;
using BufferApi::I_Buffer;

namespace
{
struct CrossCase
{
    std::string name;
    std::function<BufferPtr()> make;
    int packType = 0;
    bool planeTable = false;
    const char* extension = "im7";
    bool byteToWord = true;
    bool legacyProfile = false;
    //! Changes the written bytes (for what no writer produces any more).
    std::function<void(Bytes&)> patch = {};
};

void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

BufferPtr images(BufferApi::E_DataType type, unsigned int sizeZ, unsigned int frames, std::uint32_t seed = 1)
{
    return SampleBuffers::makeImages(type, 7, 5, sizeZ, frames, seed);
}

//! Three frames of two planes with masks on frames 0 and 2 and every kind of attribute.
BufferPtr maskedWords()
{
    BufferPtr buffer = images(BufferApi::DT_WORD, 2, 3);
    SampleBuffers::setMask(buffer->GetFrame(0), 3);
    SampleBuffers::setMask(buffer->GetFrame(2), 4);
    SampleBuffers::addAttributes(buffer.get(), QString::fromUtf8("Kommentar \xC3\x9F"));
    return buffer;
}

//! Pixels equal to 0 in places, "DisplayReplaceByZero" globally and another value on frame 1.
BufferPtr replacedByZero(BufferApi::E_DataType type)
{
    BufferPtr buffer = images(type, 1, 2, 9);
    for (unsigned int f = 0; f < 2; ++f)
    {
        BufferApi::I_Frame* frame = buffer->GetFrame(f);
        frame->SetComponentPixel(0, 1, 1, 0, 0.0);
        frame->SetComponentPixel(0, 3, 2, 0, 0.0);
        frame->SetComponentPixel(0, 4, 4, 0, 100.0);
    }
    BufferApi::C_BufferAttributes(buffer.get()).SetString("DisplayReplaceByZero", QStringLiteral("0"));
    BufferApi::C_FrameAttributes(buffer->GetFrame(1)).SetString("DisplayReplaceByZero", QStringLiteral("100"));
    return buffer;
}

BufferPtr vectors(bool threeComponents, int choices, bool peakRatio, bool typedScalars, bool masks)
{
    BufferPtr buffer = SampleBuffers::makeVectors(threeComponents, choices, peakRatio, 2, 4, peakRatio);
    if (typedScalars)
        addTypedScalars(buffer.get(), true);
    if (masks)
        SampleBuffers::setMask(buffer->GetFrame(1), 5);
    return buffer;
}

//! Four-choice vectors whose enabled points carry processing flags here and there: the
//! active-choice values 4 and 5 (choice codes 5.0 and 6.0 in the file).
BufferPtr flaggedVectors(bool threeComponents, bool peakRatio)
{
    BufferPtr buffer = SampleBuffers::makeVectors(threeComponents, 4, peakRatio, 2, 4, peakRatio);
    unsigned int i = 0;
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        auto* frame = dynamic_cast<BufferApi::I_FrameVector*>(buffer->GetFrame(f));
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            BufferApi::C_VectorPlaneAccess access(frame, z);
            for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame->GetSizeX(); ++x, ++i)
                    if (access.IsEnabled(x, y) && i % 3 != 0)
                        access.SetVectorActive(x, y, 4 + int(i % 3 == 2));
        }
    }
    return buffer;
}

//! A single frame of 200 x 100 words: an old profile file (no version words).
void withoutVersion(Bytes& file)
{
    putU16(file, 28, static_cast<std::uint16_t>((file[28] | (file[29] << 8)) & ~4));
    putU16(file, 38, 0);
    putU16(file, 40, 0);
}

std::vector<CrossCase> crossCases()
{
    using namespace BufferApi;
    std::vector<CrossCase> cases;
    // 16-bit images in every packing, whole and plane-wise.
    for (const int pack : {0, 1, 2, 4, 19, 20})
        for (const bool planeTable : {false, true})
            cases.push_back(
                {"u16_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""), maskedWords, pack, planeTable});
    // The other pixel types.
    for (const auto& [type, name] :
         {std::pair{DT_FLOAT, "float"}, std::pair{DT_DOUBLE, "double"}, std::pair{DT_INT32, "int"}})
        for (const int pack : {0, 2, 20})
            for (const bool planeTable : {false, true})
                cases.push_back({std::string(name) + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""),
                                 [type] {
                                     BufferPtr buffer = images(type, 2, 2, 3);
                                     SampleBuffers::setMask(buffer->GetFrame(1), 6);
                                     SampleBuffers::addAttributes(buffer.get(), QStringLiteral("c"));
                                     return buffer;
                                 },
                                 pack, planeTable});
    for (const bool byteToWord : {true, false})
        for (const int pack : {0, 2})
            for (const bool planeTable : {false, true})
                cases.push_back({std::string("u8_pack") + std::to_string(pack) + (planeTable ? "_planes" : "") +
                                     (byteToWord ? "_as_words" : "_as_bytes"),
                                 [] {
                                     BufferPtr buffer = images(DT_BYTE, 2, 2, 4);
                                     SampleBuffers::setMask(buffer->GetFrame(0), 2);
                                     return buffer;
                                 },
                                 pack, planeTable, "im7", byteToWord});
    // Typed scalars of images (with a buffer-global one that the data objects drop).
    for (const int pack : {0, 2, 20})
        for (const bool planeTable : {false, true})
            cases.push_back({"float_typed_scalars_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""),
                             [] {
                                 BufferPtr buffer = images(DT_FLOAT, 2, 2, 5);
                                 addTypedScalars(buffer.get(), true);
                                 SampleBuffers::setMask(buffer->GetFrame(1), 7);
                                 return buffer;
                             },
                             pack, planeTable});
    // "DisplayReplaceByZero" without stored masks, on every pixel type.
    for (const auto& [type, name] : {std::pair{DT_WORD, "u16"}, std::pair{DT_BYTE, "u8"}, std::pair{DT_FLOAT, "float"},
                                     std::pair{DT_DOUBLE, "double"}, std::pair{DT_INT32, "int"}})
        for (const int pack : {0, 2})
            cases.push_back({std::string("replace_by_zero_") + name + "_pack" + std::to_string(pack),
                             [type] { return replacedByZero(type); }, pack});
    // RGB images.
    for (const int pack : {0, 2, 20})
        cases.push_back({"rgb_pack" + std::to_string(pack),
                         [] {
                             BufferPtr buffer = images(DT_RGB, 1, 2, 8);
                             SampleBuffers::addAttributes(buffer.get(), QStringLiteral("rgb"));
                             return buffer;
                         },
                         pack});
    // Vector formats 1 to 6, with typed scalars on one- and four-choice fields.
    struct VectorFormat
    {
        const char* name;
        bool threeComponents;
        int choices;
        bool peakRatio;
    };
    for (const VectorFormat& v :
         {VectorFormat{"vec1_2c4", false, 4, false}, VectorFormat{"vec2_2c1", false, 1, false},
          VectorFormat{"vec3_2c4peak", false, 4, true}, VectorFormat{"vec4_3c1", true, 1, false},
          VectorFormat{"vec5_3c4peak", true, 4, true}, VectorFormat{"vec6_3c4", true, 4, false}})
        for (const int pack : {0, 2, 20})
            for (const bool planeTable : {false, true})
                for (const bool typed : {false, true})
                    cases.push_back(
                        {std::string(v.name) + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : "") +
                             (typed ? "_typed_scalars" : ""),
                         [v, typed] { return vectors(v.threeComponents, v.choices, v.peakRatio, typed, typed); }, pack,
                         planeTable, "vc7"});
    // Vectors with processing flags.
    for (const auto& [name, threeComponents, peakRatio] :
         {std::tuple{"vec1_2c4", false, false}, std::tuple{"vec5_3c4peak", true, true}})
        for (const int pack : {0, 2})
            for (const bool planeTable : {false, true})
                cases.push_back(
                    {std::string(name) + "_flags_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""),
                     [threeComponents, peakRatio] { return flaggedVectors(threeComponents, peakRatio); }, pack,
                     planeTable, "vc7"});
    // An attribute block without scale records (and so without frame scales): images
    // and vectors, whose intensity scales start out in other units.
    const auto withoutScaleRecords = [](Bytes& file) {
        file = withAttributeBlock(file, {attributeRecord(6, textBytes("Camera=1"))}, false);
    };
    cases.push_back({"no_scale_records", maskedWords, 2, false, "im7", true, false, withoutScaleRecords});
    cases.push_back({"vec1_2c4_no_scale_records", [] { return vectors(false, 4, false, false, false); }, 2, false,
                     "vc7", true, false, withoutScaleRecords});
    // Single-plane vector frames with grids of their own in x, y and z.
    for (const int pack : {0, 2})
        cases.push_back(
            {"vec2_2c1_one_plane_grids_pack" + std::to_string(pack),
             [] {
                 BufferPtr buffer(BufferApi::CreateBuffer());
                 for (unsigned int f = 0; f < 2; ++f)
                 {
                     BufferApi::I_FrameVector* frame = buffer->CreateFrameVector2C(4, 3, 1, 1, DT_FLOAT, 16, 8, 4);
                     BufferApi::C_VectorPlaneAccess access(frame, 0);
                     for (unsigned int i = 0; i < 12; ++i)
                     {
                         access.SetVector(i % 4, i / 4, 0.25f * float(i) - float(f), 1.0f + float(i), 0.0f, 0);
                         access.SetEnabled(i % 4, i / 4, true);
                     }
                 }
                 return buffer;
             },
             pack, false, "vc7"});
    // Old time attributes.
    for (const int pack : {0, 2})
        cases.push_back({"old_time_attributes_pack" + std::to_string(pack),
                         [] {
                             BufferPtr buffer = images(DT_WORD, 1, 4, 10);
                             addOldTimeAttributes(buffer.get());
                             return buffer;
                         },
                         pack});
    // A legacy profile: one frame of 200 x 100 words without version words.
    cases.push_back({"legacy_profile", [] { return SampleBuffers::makeImages(DT_WORD, 200, 100, 1, 1, 12); }, 0, false,
                     "im7", true, true, withoutVersion});
    // Legacy IMG, IMX and VEC files.
    cases.push_back({"legacy_img", [] { return images(DT_WORD, 1, 2, 13); }, 0, false, "img"});
    cases.push_back({"legacy_imx", [] { return images(DT_WORD, 1, 2, 14); }, 0, false, "imx"});
    cases.push_back(
        {"legacy_vec", [] { return SampleBuffers::makeVectors(false, 4, false, 2, 8, false); }, 0, false, "vec"});
    return cases;
}

using Param = std::tuple<CrossCase, Writer>;
} // namespace

namespace LoadBufferLibFileTest
{
void PrintTo(Writer writer, std::ostream* os)
{
    *os << writerName(writer);
}
} // namespace LoadBufferLibFileTest

namespace
{

class LoadBufferLibFileCrossReader : public ::testing::TestWithParam<Param>
{
protected:
    const CrossCase& crossCase() const { return std::get<0>(GetParam()); }

    //! Writes the case's buffer with the writer and returns the file's path.
    QString writeFile() const
    {
        const CrossCase& c = crossCase();
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/data.") + QLatin1String(c.extension);
        const BufferPtr buffer = c.make();
        writeBuffer(std::get<1>(GetParam()), *buffer, path, c.packType, c.planeTable);
        if (c.patch)
        {
            Bytes bytes = readBytes(path);
            c.patch(bytes);
            writeBytes(path, bytes);
        }
        return path;
    }

    BufferPtr importFile(const QString& path) const
    {
        return BufferPtr(BufferApi::ImportBuffer(
            path, {{"ConvertByteToWord", crossCase().byteToWord}, {"SetLegacyProfile", crossCase().legacyProfile}}));
    }
};

//! The data object that the buffer reader's result converts into.
std::unique_ptr<DataObjects::Variant> converted(const I_Buffer& buffer)
{
    const BufferApi::I_Frame* frame = buffer.GetFrame(0);
    if (dynamic_cast<const BufferApi::I_FrameVector*>(frame) != nullptr)
        return std::make_unique<DataObjects::VectorBuffer>(DataObjects::GetVectorBufferFromBuffer(buffer));
    if (frame->GetDataType() == BufferApi::DT_RGB)
        return std::make_unique<DataObjects::RGBImageBuffer>(DataObjects::createRGBImageBufferFromBuffer(buffer));
    return DataObjects::GetImageBuffer(buffer)->CreateCopy();
}

DataObjects::Attributes& frameAttributes(DataObjects::Variant& object, unsigned int f)
{
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        return image->getFrame(f).GetAttributes();
    if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        return rgb->getFrame(f).GetAttributes();
    return dynamic_cast<DataObjects::VectorBuffer&>(object).getFrame(f).GetAttributes();
}

unsigned int frameCount(const DataObjects::Variant& object)
{
    if (const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        return image->getFrameCount();
    if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        return rgb->getFrameCount();
    return dynamic_cast<const DataObjects::VectorBuffer&>(object).getFrameCount();
}

template <typename T>
DataObjects::AttributeValue listOfPlane(const BufferApi::I_PlaneBase& plane)
{
    std::vector<T> values;
    for (unsigned int y = 0; y < plane.GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane.GetSizeX(); ++x)
            values.push_back(static_cast<T>(plane.GetPixelDouble(x, y)));
    return DataObjects::AttributeValue(values);
}

//! Empty lists whose buffer attribute (from `find`) is a plane of more than one row get
//! that plane's values, row by row.
template <typename Find>
void fillTwoDimensionalLists(DataObjects::Attributes& attributes, Find find)
{
    using V = DataObjects::AttributeValue;
    for (const DataObjects::Attribute& a : attributes.toStdVector())
    {
        if (!a.value.IsList() || a.value.Count() != 0)
            continue;
        const auto* plane = dynamic_cast<const BufferApi::I_AttributePlane*>(find(a.name));
        if (plane == nullptr || plane->GetPlane() == nullptr || plane->GetPlane()->GetSizeY() < 2)
            continue;
        const BufferApi::I_PlaneBase& values = *plane->GetPlane();
        switch (a.value.GetType())
        {
        case V::UInt16List:
            attributes.setAV(a.name, listOfPlane<unsigned short>(values));
            break;
        case V::Int32List:
            attributes.setAV(a.name, listOfPlane<int>(values));
            break;
        case V::FloatList:
            attributes.setAV(a.name, listOfPlane<float>(values));
            break;
        case V::DoubleList:
            attributes.setAV(a.name, listOfPlane<double>(values));
            break;
        default:
            break;
        }
    }
}

void fillTwoDimensionalLists(DataObjects::Variant& expected, const I_Buffer& buffer)
{
    fillTwoDimensionalLists(globalAttributes(expected),
                            [&buffer](const std::string& name) { return buffer.GetAttribute(name); });
    for (unsigned int f = 0; f < frameCount(expected) && f < buffer.GetFrameCount(); ++f)
        fillTwoDimensionalLists(frameAttributes(expected, f), [&buffer, f](const std::string& name) {
            return buffer.GetFrame(f)->GetAttribute(name);
        });
}

//! The attributes that each reader sets or removes after loading in its own way.
void removeLoadAttributes(DataObjects::Attributes& attributes)
{
    for (const char* name : {"LoadFile", "LoadSet*", "Source*", "ExpPathValue_*"})
        attributes.remove(name);
}

TEST_P(LoadBufferLibFileCrossReader, LoadGivesWhatImportBufferGives)
{
    const QString path = writeFile();
    const BufferPtr imported = importFile(path);
    std::unique_ptr<DataObjects::Variant> expected = converted(*imported);
    fillTwoDimensionalLists(*expected, *imported);

    SetApi::LoadBufferLibFile reader(path, crossCase().legacyProfile, crossCase().byteToWord);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    std::unique_ptr<DataObjects::Variant> loaded(reader.load({}));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getTypeIdentifier(), expected->getTypeIdentifier());

    EXPECT_EQ(globalAttributes(*loaded).attributeValue("LoadFile").toUnicode(), path);
    removeLoadAttributes(globalAttributes(*loaded));
    removeLoadAttributes(globalAttributes(*expected));
    expectSameDescription(describe(*expected), describe(*loaded), "load");

    // A second load of the same reader gives the same object.
    std::unique_ptr<DataObjects::Variant> again(reader.load({}));
    ASSERT_TRUE(again);
    removeLoadAttributes(globalAttributes(*again));
    expectSameDescription(describe(*loaded), describe(*again), "second load");
}

TEST_P(LoadBufferLibFileCrossReader, LoadPlaneGivesEveryPlaneThatImportBufferGives)
{
    const QString path = writeFile();
    const BufferPtr imported = importFile(path);
    const std::unique_ptr<DataObjects::Variant> expected = converted(*imported);
    fillTwoDimensionalLists(*expected, *imported);
    SetApi::LoadBufferLibFile reader(path, crossCase().legacyProfile, crossCase().byteToWord);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();

    const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(expected.get());
    if (images == nullptr)
    {
        // RGB and vector files have no single planes.
        EXPECT_FALSE(reader.loadPlane(0, 0, false));
        return;
    }
    for (unsigned int f = 0; f < images->getFrameCount(); ++f)
        for (unsigned int z = 0; z < images->getFrame(f).GetDepth(); ++z)
        {
            const std::string label = "frame " + std::to_string(f) + " plane " + std::to_string(z);
            auto plane = reader.loadPlane(f, z, false);
            ASSERT_TRUE(plane) << label;
            const DataObjects::ImageVariant& expectedPlane = images->getFrame(f).getPlane(z);
            expectSameDescription(describe(expectedPlane), describe(*plane), label);

            // With the tag flag, a plane read on its own names its place.
            auto tagged = reader.loadPlane(f, z, true);
            ASSERT_TRUE(tagged) << label;
            const DataObjects::Attributes& tags = tagged->GetAttributes();
            if (structure.planeAddressable)
            {
                EXPECT_EQ(tags.attributeValue("LoadPlane_Plane").toUnicode(), QString::number(z)) << label;
                EXPECT_EQ(tags.attributeValue("LoadPlane_Frame").toUnicode(), QString::number(f)) << label;
            }
            else
                EXPECT_FALSE(tags.contains("LoadPlane_Plane") || tags.contains("LoadPlane_Frame")) << label;
            tagged->GetAttributes().remove("LoadPlane_Plane");
            tagged->GetAttributes().remove("LoadPlane_Frame");
            expectSameDescription(describe(*plane), describe(*tagged), label + " tagged");
        }
    // Beyond the header's frames and planes there is nothing.
    EXPECT_FALSE(reader.loadPlane(structure.frameCount, 0, false));
    EXPECT_FALSE(reader.loadPlane(0, structure.depth, false));
}

TEST_P(LoadBufferLibFileCrossReader, StructureAgreesWithTheImportInformationAndTheLoad)
{
    const QString path = writeFile();
    unsigned int width = 0, height = 0, depth = 0, frames = 0;
    QVersionNumber version;
    const BufferPtr information(BufferApi::GetImportInformation(path, width, height, depth, frames, true, version));
    ASSERT_TRUE(information);

    SetApi::LoadBufferLibFile reader(path, crossCase().legacyProfile, crossCase().byteToWord);
    ASSERT_TRUE(reader.isValid()) << reader.error().toStdString();
    const DataObjects::BufferStructureInformation structure = reader.bufferStructureInformation();
    const DataObjects::BufferStructureInformation described =
        DataObjects::GetBufferStructureInformationForBuffer(*information);

    if (crossCase().legacyProfile)
    {
        // One frame per row of the stored image.
        EXPECT_EQ(structure.frameCount, height);
        EXPECT_EQ(structure.height, 1u);
    }
    else
    {
        EXPECT_EQ(structure.frameCount, frames);
        EXPECT_EQ(structure.height, height);
    }
    EXPECT_EQ(structure.width, width);
    EXPECT_EQ(structure.depth, depth);
    EXPECT_EQ(structure.isImage, described.isImage);
    EXPECT_EQ(structure.isVector, described.isVector);
    EXPECT_EQ(structure.is3Component, described.is3Component);
    if (structure.isVector)
    {
        EXPECT_EQ(structure.gridX, described.gridX);
        EXPECT_EQ(structure.gridY, described.gridY);
        EXPECT_EQ(structure.gridZ, described.gridZ);
    }
    const BufferApi::E_DataType stored = information->GetFrame(0)->GetDataType();
    EXPECT_EQ(structure.dataType, stored == BufferApi::DT_BYTE && crossCase().byteToWord ? BufferApi::DT_WORD : stored);
    EXPECT_EQ(structure.softwareVersion.toString(), version.toString());
    bool anyMask = false;
    for (unsigned int f = 0; f < information->GetFrameCount(); ++f)
        anyMask = anyMask || information->GetFrame(f)->HasMask();
    if (anyMask)
    {
        EXPECT_TRUE(structure.hasMask);
    }

    // The scalar names and per-frame scales are those of the fields that the load gives.
    std::unique_ptr<DataObjects::Variant> loaded(reader.load({}));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(structure.frameScalarScales.size(), std::size_t(structure.frameCount));
    auto fieldsOf = [&](unsigned int f) -> const DataObjects::ScalarFields* {
        if (const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(loaded.get()))
            return &image->getFrame(f).getPlane(0).GetScalarFields();
        if (const auto* vector = dynamic_cast<const DataObjects::VectorBuffer*>(loaded.get()))
            return &vector->GetVectorField(f, 0).GetScalarFields();
        return &dynamic_cast<const DataObjects::RGBImageBuffer&>(*loaded).getFrame(f).GetScalarFields();
    };
    std::vector<QString> names = structure.scalarNames;
    std::vector<QString> fieldNames;
    for (const QString& name : fieldsOf(0)->GetNames())
        fieldNames.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(QStringList(names.begin(), names.end()).join(QLatin1Char(',')).toStdString(),
              QStringList(fieldNames.begin(), fieldNames.end()).join(QLatin1Char(',')).toStdString());
    for (unsigned int f = 0; f < structure.frameCount && !crossCase().legacyProfile; ++f)
    {
        ASSERT_EQ(structure.frameScalarScales[f].size(), structure.scalarNames.size());
        for (std::size_t i = 0; i < structure.scalarNames.size(); ++i)
        {
            ASSERT_TRUE(fieldsOf(f)->Contains(structure.scalarNames[i])) << structure.scalarNames[i].toStdString();
            const auto field = fieldsOf(f)->Get(structure.scalarNames[i]);
            EXPECT_EQ(describe(structure.frameScalarScales[f][i]), describe(field->GetScaleI()))
                << "frame " << f << ", " << structure.scalarNames[i].toStdString();
        }
    }
}

//! The state of every grid point of every vector field, one line each: disabled, or
//! enabled with its active choice and processing flag.
std::string pointStates(const DataObjects::VectorBuffer& buffer)
{
    std::string text;
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        for (unsigned int z = 0; z < buffer.getFrame(f).GetDepth(); ++z)
        {
            const DataObjects::VectorField& field = buffer.GetVectorField(f, z);
            for (unsigned int y = 0; y < field.GetHeight(); ++y)
                for (unsigned int x = 0; x < field.GetWidth(); ++x)
                {
                    text += std::to_string(f) + "," + std::to_string(z) + " (" + std::to_string(x) + "," +
                            std::to_string(y) + ")";
                    // A file keeps no choice of a disabled point: its selector says only that.
                    if (field.IsEnabled(x, y))
                        text += " enabled choice " + std::to_string(field.GetActiveChoice(x, y)) + " flag " +
                                std::to_string(int(field.GetProcessingFlag(x, y)));
                    else
                        text += " disabled";
                    text += "\n";
                }
        }
    return text;
}

TEST(LoadBufferLibFileFlaggedVectors, BothReadersGiveTheFlagsThatWereStored)
{
    // The cross table shows that the readers agree; this shows that what they agree on is
    // what was written, processing flags included.
    const BufferPtr source = flaggedVectors(false, false);
    const std::string stored = pointStates(DataObjects::GetVectorBufferFromBuffer(*source));
    ASSERT_NE(stored.find(" flag 1"), std::string::npos);
    ASSERT_NE(stored.find(" flag 2"), std::string::npos);
    for (const Writer writer : {Writer::ExportBuffer, Writer::StoreBufferLibFile})
        for (const int pack : {0, 2})
            for (const bool planeTable : {false, true})
            {
                const std::string label =
                    std::string(writerName(writer)) + " pack " + std::to_string(pack) + (planeTable ? " planes" : "");
                const QString path = TestSupport::makeTempFolder() + QStringLiteral("/flags.vc7");
                writeBuffer(writer, *source, path, pack, planeTable);
                const BufferPtr imported(BufferApi::ImportBuffer(path, {}));
                EXPECT_EQ(pointStates(DataObjects::GetVectorBufferFromBuffer(*imported)), stored)
                    << "ImportBuffer, " << label;
                const auto loaded = SetApi::loadDataObjectFromFile<DataObjects::VectorBuffer>(path);
                ASSERT_TRUE(loaded) << label;
                EXPECT_EQ(pointStates(*loaded), stored) << "LoadBufferLibFile, " << label;
            }
}

//! Every case with ExportBuffer; the cases that the data-object writer can write (files of
//! the current layout, neither legacy files nor patched ones, no RGB plane tables) with
//! StoreBufferLibFile, from the data object that the case's buffer converts into.
std::vector<Param> crossParams()
{
    std::vector<Param> params;
    for (const CrossCase& c : crossCases())
    {
        params.emplace_back(c, Writer::ExportBuffer);
        const std::string extension = c.extension;
        if ((extension == "im7" || extension == "vc7") && !c.legacyProfile && !c.patch &&
            !(c.planeTable && c.name.rfind("rgb", 0) == 0))
            params.emplace_back(c, Writer::StoreBufferLibFile);
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadBufferLibFileCrossReader, ::testing::ValuesIn(crossParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::get<0>(info.param).name + "_" + writerName(std::get<1>(info.param));
                         });
} // namespace
