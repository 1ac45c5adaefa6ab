// The two ways of a native set agree. Each kind of data of the table is built once as a
// data object and once as the buffer that the conversions make of it; the buffer is stored
// through StoreBuffer (index 0), the data object through store (index 1), in a set that
// stores whole files and in sets that store plane-wise with the integer or with the
// floating-point settings (RGB images, which no writer stores with a plane table, only
// whole); each file must carry the pack type and plane table that the kind of data
// chooses for its way. Both files are read back through every reading operation of the
// set: LoadBuffer, load, loadPlane (every frame and plane), GetBufferStructureInformation
// and GetAttributes, then once more after the set was opened again through the factory.
// Everything read must equal what was stored, bit for bit, whichever way wrote it and
// whichever way reads it, and everything the set reads carries "LoadSet", the one-based
// "LoadSetIndex" and "LoadSetType".
//
// Against what was stored, what reading adds is normalised by name, the same for every
// way (the three stamps and the pack type are checked before):
// - "LoadFile", "LoadSet*", "Source*" and "ExpPathValue_*" (the load attributes), and the
//   reader's "_Header_*" description of the file;
// - the acquisition time series that loading derives from "_Date" and "_Time" on every
//   frame ("Acq.Time", "AcqTimeSeries");
// - 8-bit images arrive as 16-bit images (the set reads with the byte-to-word flag), so
//   the expected object of the u8 case is the stored one converted to 16 bits.
// Among the reading operations nothing is normalised: a single plane equals the plane of
// the whole buffer (but for its own stamps), and GetAttributes equals the attributes of
// the object loaded, but in a plot set: there LoadBuffer, load and the structure read
// with the legacy-profile rules, which leave out the file's "_Header_MinimalVersion"
// (and would read a single two-dimensional frame as one profile per row: every fixture
// has two frames or more), while GetAttributes keeps it. The fixtures avoid what the file format cannot hold: RGB
// components stay within 255 and disabled vectors have choice 0.

#include "DataObjectDescription.h"
#include "StoreBufferLibFileTestSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/DataObjectToBuffer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace StoreBufferLibFileTest;
using namespace DataObjectDescription;

namespace
{
//! Pack types that tell the two settings apart in the files' headers.
constexpr int PackTypeWord = 2;
constexpr int PackTypeFloat = 20;

struct AgreeCase
{
    std::string name;
    std::function<ObjectPtr()> make;
    bool vector = false;
    //! The settings, named by their pack type, of the file that StoreBuffer writes and of the
    //! one that store writes.
    int bufferPackType = PackTypeFloat;
    int objectPackType = PackTypeFloat;
    //! 8-bit images: read back as 16-bit images.
    bool widened = false;
};

void PrintTo(const AgreeCase& c, std::ostream* os)
{
    *os << c.name;
}

//! RGB frames whose components all fit the file's bytes.
ObjectPtr rgbWithinBytes()
{
    ObjectPtr object = rgbImages(Fields::Common);
    auto& rgb = dynamic_cast<DataObjects::RGBImageBuffer&>(*object);
    rgb.getFrame(1)(2, 3).red = 255;
    rgb.getFrame(0)(6, 4).blue = 255;
    return object;
}

//! Vector frames whose disabled points have choice 0, as the file stores them.
ObjectPtr vectorsAsStored(bool threeComponents, int choices)
{
    ObjectPtr object = vectors(threeComponents, choices, false, 8, Fields::Common);
    auto& buffer = dynamic_cast<DataObjects::VectorBuffer&>(*object);
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
        for (unsigned int z = 0; z < buffer.getFrame(f).GetDepth(); ++z)
        {
            DataObjects::VectorField& field = buffer.GetVectorField(f, z);
            for (unsigned int y = 0; y < field.GetHeight(); ++y)
                for (unsigned int x = 0; x < field.GetWidth(); ++x)
                    if (!field.IsEnabled(x, y))
                        field.SetActiveChoice(x, y, 0);
        }
    return object;
}

// Images of 7 x 5 pixels with masks on frames 0 and 2 (a third of the pixels invalid),
// every kind of attribute and the scalar fields "Speed", "Count", "Level" and "Ratio" on
// every plane; vectors of 5 x 3 points in two planes, a mask on frame 1, every fourth
// point disabled. As buffers only 16-bit images take the integer settings; as data
// objects every integer and RGB image does.
// clang-format off
const std::vector<AgreeCase> agreeCases = {
    {"u8",         [] { return images(BufferApi::DT_BYTE, 2, 2, Fields::Common); },   false, PackTypeFloat, PackTypeWord,  true},
    {"u16",        [] { return images(BufferApi::DT_WORD, 2, 3, Fields::Common); },   false, PackTypeWord,  PackTypeWord},
    {"int",        [] { return images(BufferApi::DT_INT32, 2, 3, Fields::Common); },  false, PackTypeFloat, PackTypeWord},
    {"float",      [] { return images(BufferApi::DT_FLOAT, 3, 2, Fields::Common); },  false, PackTypeFloat, PackTypeFloat},
    {"double",     [] { return images(BufferApi::DT_DOUBLE, 1, 3, Fields::Common); }, false, PackTypeFloat, PackTypeFloat},
    {"rgb",        rgbWithinBytes,                                                   false, PackTypeFloat, PackTypeWord},
    {"vector_2c1", [] { return vectorsAsStored(false, 1); },                          true,  PackTypeFloat, PackTypeFloat},
    {"vector_2c4", [] { return vectorsAsStored(false, 4); },                          true,  PackTypeFloat, PackTypeFloat},
    {"vector_3c1", [] { return vectorsAsStored(true, 1); },                           true,  PackTypeFloat, PackTypeFloat},
    {"vector_3c4", [] { return vectorsAsStored(true, 4); },                           true,  PackTypeFloat, PackTypeFloat},
};
// clang-format on

DataObjects::Attributes& globalAttributes(DataObjects::Variant& object)
{
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        return image->GetGlobalAttributes();
    if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        return rgb->GetGlobalAttributes();
    return dynamic_cast<DataObjects::VectorBuffer&>(object).GetGlobalAttributes();
}

//! The attributes that hold what each frame says: those of every plane of an image frame,
//! those of the frame otherwise.
std::vector<DataObjects::Attributes*> frameAttributes(DataObjects::Variant& object)
{
    std::vector<DataObjects::Attributes*> all;
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
    {
        for (unsigned int f = 0; f < image->getFrameCount(); ++f)
            for (unsigned int z = 0; z < image->getFrame(f).GetDepth(); ++z)
                all.push_back(&image->getFrame(f).getPlane(z).GetAttributes());
    }
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
    {
        for (unsigned int f = 0; f < rgb->getFrameCount(); ++f)
            all.push_back(&rgb->getFrame(f).GetAttributes());
    }
    else
    {
        auto& vectors = dynamic_cast<DataObjects::VectorBuffer&>(object);
        for (unsigned int f = 0; f < vectors.getFrameCount(); ++f)
            all.push_back(&vectors.getFrame(f).GetAttributes());
    }
    return all;
}

//! The global attributes that reading adds, and the acquisition times it derives.
void removeReadGlobals(DataObjects::Attributes& attributes)
{
    for (const char* name : {"LoadFile", "LoadSet*", "Source*", "ExpPathValue_*", "_Header_*"})
        attributes.remove(name);
}

void removeReadFrameAttributes(DataObjects::Attributes& attributes)
{
    attributes.remove("Acq.Time");
    attributes.remove("AcqTimeSeries");
}

//! The description of an object read from the set, without what reading adds.
std::string readDescription(DataObjects::Variant& object)
{
    removeReadGlobals(globalAttributes(object));
    for (DataObjects::Attributes* attributes : frameAttributes(object))
        removeReadFrameAttributes(*attributes);
    return describe(object);
}

std::string describeStructure(const DataObjects::BufferStructureInformation& s)
{
    std::string text = std::to_string(s.frameCount) + " frames of " + std::to_string(s.width) + "x" +
                       std::to_string(s.height) + "x" + std::to_string(s.depth) + ", type " +
                       std::to_string(int(s.dataType)) + (s.isImage ? ", image" : "") + (s.isVector ? ", vector" : "") +
                       (s.is3Component ? ", three components" : "");
    if (s.isVector)
        text += ", grid " + std::to_string(s.gridX) + "," + std::to_string(s.gridY) + "," + std::to_string(s.gridZ);
    return text;
}

//! The names of the scalar fields of the object's first frame, sorted.
std::vector<QString> fieldNames(const DataObjects::Variant& object)
{
    const DataObjects::ScalarFields* fields = nullptr;
    if (const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        fields = &image->getFrame(0).getPlane(0).GetScalarFields();
    else if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        fields = &rgb->getFrame(0).GetScalarFields();
    else
        fields = &dynamic_cast<const DataObjects::VectorBuffer&>(object).GetVectorField(0, 0).GetScalarFields();
    std::vector<QString> names;
    for (const QString& name : fields->GetNames())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

//! The X, Y, (Z,) and intensity scales of every frame of the object.
std::vector<std::string> scalesOfFrames(const DataObjects::Variant& object)
{
    std::vector<std::string> scales;
    if (const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        for (unsigned int f = 0; f < image->getFrameCount(); ++f)
        {
            const DataObjects::ImageVariant& p = image->getFrame(f).getPlane(0);
            scales.push_back(describe(Scales{&p.GetScaleX(), &p.GetScaleY(), &p.GetScaleZ(), &p.GetScaleI()}));
        }
    else if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        for (unsigned int f = 0; f < rgb->getFrameCount(); ++f)
        {
            const DataObjects::RGBImage& p = rgb->getFrame(f);
            scales.push_back(describe(Scales{&p.GetScaleX(), &p.GetScaleY(), nullptr, &p.GetScaleI()}));
        }
    else
    {
        const auto& vectors = dynamic_cast<const DataObjects::VectorBuffer&>(object);
        for (unsigned int f = 0; f < vectors.getFrameCount(); ++f)
        {
            const DataObjects::VectorField& p = vectors.GetVectorField(f, 0);
            scales.push_back(describe(Scales{&p.GetScaleX(), &p.GetScaleY(), &p.GetScaleZ(), &p.GetScaleI()}));
        }
    }
    return scales;
}

//! Which of the set's two settings store plane-wise (a plane table per file).
struct Layout
{
    const char* name;
    bool wordPlaneWise;
    bool floatPlaneWise;
    //! A plot set (type 0x400), whose files LoadBuffer and load read with the
    //! legacy-profile rules.
    bool plotSet = false;
};

const Layout layouts[] = {{"whole", false, false},
                          {"word_planes", true, false},
                          {"float_planes", false, true},
                          {"plot_set", false, false, true}};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

using AgreeParam = std::tuple<AgreeCase, Layout>;

class NativeSetWaysAgree : public ::testing::TestWithParam<AgreeParam>
{
protected:
    const AgreeCase& agreeCase() const { return std::get<0>(GetParam()); }
    const Layout& layout() const { return std::get<1>(GetParam()); }
    //! Whether the file of the index was written with the integer settings.
    bool wordSettings(unsigned int index) const
    {
        return (index == 0 ? agreeCase().bufferPackType : agreeCase().objectPackType) == PackTypeWord;
    }
    bool planeTable(unsigned int index) const
    {
        return wordSettings(index) ? layout().wordPlaneWise : layout().floatPlaneWise;
    }

    void SetUp() override
    {
        const AgreeCase& c = agreeCase();
        m_object = c.make();
        m_buffer = DataObjects::createBufferFromVariant(*m_object);
        ASSERT_TRUE(m_buffer);
        if (c.widened)
            m_expected = describe(DataObjects::CreateImageBufferCopyOfType<unsigned short>(
                dynamic_cast<const DataObjects::ImageBufferVariant&>(*m_object)));
        else
            m_expected = describe(*m_object);
        m_path = TestSupport::makeTempFolder() + QStringLiteral("/Run");
        m_identifier = layout().plotSet ? QStringLiteral("SET_TYPE_ID_PLOT")
                       : c.vector       ? QStringLiteral("SET_TYPE_ID_VECTOR")
                                        : QStringLiteral("SET_TYPE_ID_IMAGE");
    }

    //! A new set holding the buffer at index 0 and the data object at index 1.
    std::unique_ptr<SetApi::C_Set> storeBothWays()
    {
        std::unique_ptr<SetApi::C_Set> set =
            SetApi::C_Set::Create(m_path, QStringLiteral("ways"),
                                  layout().plotSet     ? SetApi::I_Set::SET_TYPE_PLOT
                                  : agreeCase().vector ? SetApi::I_Set::SET_TYPE_VECTOR
                                                       : SetApi::I_Set::SET_TYPE_IMAGE);
        set->SetPackTypeWord(BufferApi::BufferPackType_t(PackTypeWord));
        set->SetPackTypeFloat(BufferApi::BufferPackType_t(PackTypeFloat));
        if (layout().wordPlaneWise)
            set->EnablePlaneWiseIM7StorageForWord();
        if (layout().floatPlaneWise)
            set->EnablePlaneWiseIM7StorageForFloat();
        set->StoreBuffer(m_buffer.get(), 0u);
        set->store(*m_object, 1u);
        return set;
    }

    std::string label(unsigned int index, const std::string& way) const
    {
        return agreeCase().name + " " + layout().name +
               (index == 0 ? ", stored as buffer" : ", stored as data object") + ", " + way;
    }

    void expectStamps(const DataObjects::Attributes& attributes, unsigned int index, const std::string& way) const
    {
        EXPECT_EQ(attributes.attributeValue(Attr::loadSet).toUnicode(), m_path) << label(index, way);
        EXPECT_EQ(attributes.attributeValue(Attr::loadSetIndex).toUnicode(), QString::number(index + 1))
            << label(index, way);
        EXPECT_EQ(attributes.attributeValue(Attr::loadSetType).toUnicode(), m_identifier) << label(index, way);
    }

    //! Every reading operation on the file of the index.
    void expectEveryReadGivesWhatWasStored(const SetApi::I_Set& set, unsigned int index) const
    {
        const AgreeCase& c = agreeCase();

        // The buffer way, stamped on the buffer itself.
        std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(index);
        ASSERT_TRUE(buffer) << label(index, "LoadBuffer");
        const BufferApi::C_BufferAttributes bufferAttributes(buffer.get());
        EXPECT_EQ(bufferAttributes.GetString(Attr::loadSet), m_path) << label(index, "LoadBuffer");
        EXPECT_EQ(bufferAttributes.GetString(Attr::loadSetIndex), QString::number(index + 1))
            << label(index, "LoadBuffer");
        EXPECT_EQ(bufferAttributes.GetString(Attr::loadSetType), m_identifier) << label(index, "LoadBuffer");
        const DataObjects::BufferStructureInformation bufferStructure =
            DataObjects::GetBufferStructureInformationForBuffer(*buffer);
        std::unique_ptr<DataObjects::Variant> converted = DataObjects::GetDataObjectFromBuffer(std::move(buffer));
        ASSERT_TRUE(converted);
        expectSameDescription(m_expected, readDescription(*converted), label(index, "LoadBuffer"));

        // The data-object way.
        std::unique_ptr<DataObjects::Variant> loaded = set.load(index);
        ASSERT_TRUE(loaded) << label(index, "load");
        expectStamps(globalAttributes(*loaded), index, "load");
        // The settings chosen by the kind of data: pack type and plane table.
        EXPECT_EQ(globalAttributes(*loaded).attributeValue("_Header_PackType").toUnicode(),
                  QString::number(wordSettings(index) ? PackTypeWord : PackTypeFloat))
            << label(index, "pack type of the file");
        EXPECT_EQ(globalAttributes(*loaded).contains("_Header_FrameTable"), planeTable(index))
            << label(index, "plane table of the file");
        const DataObjects::GlobalAndFrameAttributes loadedAttributes = loaded->getAllAttributes();
        const std::vector<std::string> frameScales = scalesOfFrames(*loaded);
        const std::unique_ptr<DataObjects::Variant> loadedAsRead = loaded->createCopy();
        expectSameDescription(m_expected, readDescription(*loaded), label(index, "load"));

        // Every plane on its own: image files only.
        const auto* images = dynamic_cast<const DataObjects::ImageBufferVariant*>(loadedAsRead.get());
        if (images == nullptr)
            EXPECT_FALSE(set.loadPlane(index, 0, 0)) << label(index, "loadPlane of a file without planes");
        else
            for (unsigned int f = 0; f < images->getFrameCount(); ++f)
                for (unsigned int z = 0; z < images->getFrame(f).GetDepth(); ++z)
                {
                    const std::string way = "loadPlane(" + std::to_string(f) + ", " + std::to_string(z) + ")";
                    std::unique_ptr<DataObjects::ImageVariant> plane = set.loadPlane(index, f, z);
                    ASSERT_TRUE(plane) << label(index, way);
                    expectStamps(plane->GetAttributes(), index, way);
                    // A plane read on its own carries the stamps itself; the planes of a
                    // whole buffer carry them in its global attributes.
                    plane->GetAttributes().remove("LoadSet*");
                    expectSameDescription(describe(images->getFrame(f).getPlane(z)), describe(*plane),
                                          label(index, way));
                }

        // The structure: that of the buffer read and of the object loaded.
        const DataObjects::BufferStructureInformation structure = set.GetBufferStructureInformation(index);
        EXPECT_EQ(describeStructure(structure), describeStructure(bufferStructure))
            << label(index, "GetBufferStructureInformation");
        EXPECT_TRUE(structure.hasMask) << label(index, "GetBufferStructureInformation");
        if (planeTable(index) && !c.vector)
        {
            // Single planes of images stored plane-wise are read on their own.
            EXPECT_TRUE(structure.planeAddressable) << label(index, "GetBufferStructureInformation");
        }
        std::vector<QString> names = structure.scalarNames;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, fieldNames(*loaded)) << label(index, "GetBufferStructureInformation");

        // The attributes: those of the object loaded, stamped the same way.
        DataObjects::GlobalAndFrameAttributes attributes = set.GetAttributes(index);
        expectStamps(attributes.globalAttributes, index, "GetAttributes");
        DataObjects::GlobalAndFrameAttributes expected = loadedAttributes;
        if (layout().plotSet)
        {
            // The one difference a plot set makes: GetAttributes reads the file's version,
            // which the legacy-profile rules of LoadBuffer and load leave out.
            EXPECT_TRUE(attributes.globalAttributes.contains("_Header_MinimalVersion"))
                << label(index, "GetAttributes");
            EXPECT_FALSE(expected.globalAttributes.contains("_Header_MinimalVersion")) << label(index, "load");
            attributes.globalAttributes.remove("_Header_MinimalVersion");
        }
        EXPECT_EQ(describe(attributes.globalAttributes), describe(expected.globalAttributes))
            << label(index, "GetAttributes");
        ASSERT_EQ(attributes.frameAttributes.size(), expected.frameAttributes.size()) << label(index, "GetAttributes");
        for (std::size_t f = 0; f < expected.frameAttributes.size(); ++f)
            EXPECT_EQ(describe(attributes.frameAttributes[f]), describe(expected.frameAttributes[f]))
                << label(index, "GetAttributes of frame " + std::to_string(f));
        ASSERT_EQ(attributes.frameScalesX.size(), frameScales.size()) << label(index, "GetAttributes scales");
        ASSERT_EQ(attributes.frameScalesY.size(), frameScales.size()) << label(index, "GetAttributes scales");
        ASSERT_EQ(attributes.frameScalesI.size(), frameScales.size()) << label(index, "GetAttributes scales");
        for (std::size_t f = 0; f < frameScales.size(); ++f)
        {
            const Hn::LinearScale* z = attributes.frameScalesZ.size() > f ? &attributes.frameScalesZ[f] : nullptr;
            EXPECT_EQ(describe(Scales{&attributes.frameScalesX[f], &attributes.frameScalesY[f],
                                      frameScales[f].find("scale Z") != std::string::npos ? z : nullptr,
                                      &attributes.frameScalesI[f]}),
                      frameScales[f])
                << label(index, "GetAttributes scales of frame " + std::to_string(f));
        }
    }

    ObjectPtr m_object;
    std::unique_ptr<BufferApi::I_Buffer> m_buffer;
    std::string m_expected;
    QString m_path;
    QString m_identifier;
};

TEST_P(NativeSetWaysAgree, EveryReadOfBothWritesGivesWhatWasStored)
{
    std::unique_ptr<SetApi::C_Set> set = storeBothWays();
    const QString extension = agreeCase().vector ? QStringLiteral("vc7") : QStringLiteral("im7");
    EXPECT_EQ(QDir(m_path).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("B00001.") + extension, QStringLiteral("B00002.") + extension}));
    EXPECT_EQ(set->getSize(), 2u);
    for (unsigned int index : {0u, 1u})
    {
        SCOPED_TRACE("index " + std::to_string(index));
        expectEveryReadGivesWhatWasStored(*set, index);
    }
}

TEST_P(NativeSetWaysAgree, TheSetOpenedAgainThroughTheFactoryReadsTheSame)
{
    storeBothWays().reset();
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(m_path, false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_EQ(set->GetTypeIdentifier(), m_identifier);
    EXPECT_EQ(set->getSize(), 2u);
    for (unsigned int index : {0u, 1u})
    {
        SCOPED_TRACE("index " + std::to_string(index) + " after reopening");
        expectEveryReadGivesWhatWasStored(*set, index);
    }
}

//! Every kind in every layout, but RGB images only whole: no writer stores them with a
//! plane table.
std::vector<AgreeParam> agreeParams()
{
    std::vector<AgreeParam> params;
    for (const AgreeCase& c : agreeCases)
        for (const Layout& layout : layouts)
            if (c.name != "rgb" || std::string(layout.name) == "whole")
                params.emplace_back(c, layout);
    return params;
}

INSTANTIATE_TEST_SUITE_P(Kinds, NativeSetWaysAgree, ::testing::ValuesIn(agreeParams()),
                         [](const ::testing::TestParamInfo<AgreeParam>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });
} // namespace
