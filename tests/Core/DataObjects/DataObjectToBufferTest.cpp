// Top-level data objects turned into buffers: the four identifiers with a buffer form and
// their way back, the identifiers without one, objects that claim a class they are not,
// and objects left unchanged by a converter that refuses them.

#include "Core/DataObjects/DataObjectToBuffer.h"

#include "Core/DataObjects/DataLinesWithReference.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/SparseVectorField.h"
#include "Core/DataObjects/TraceList.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "ImageBufferTestSupport.h"
#include "RGBTestSupport.h"
#include "VectorTestSupport.h"
#include "support/BufferDescription.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace BufferApi;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;

//! A data object that answers with any identifier.
class Impostor : public DataObjects::Variant
{
public:
    // Derives from Variant alone, so a cast to a concrete data class fails whatever identifier it
    // gives. That makes it usable both for identifiers without a class in this test and for
    // identifiers that promise a class the object is not.
    explicit Impostor(QString identifier) : m_identifier(std::move(identifier)) {}
    QString getTypeIdentifier() const override { return m_identifier; }
    DataObjects::GlobalAndFrameAttributes getAllAttributes() const override { return {}; }
    std::unique_ptr<Variant> createCopy() const override { return std::make_unique<Impostor>(*this); }

private:
    QString m_identifier;
};

//! Two frames of 4 × 4 × 2 float pixels, some of them invalid, and a global attribute.
DataObjects::ImageBuffer<float> floatImages()
{
    DataObjects::ImageBuffer<float> images = TestSupport::numberedBuffer<float>(2, 4, 4, 2);
    // One pixel in row 1 of each plane becomes invalid, in column f + z: column 0 for the first
    // plane of frame 0, column 1 for the next two planes and column 2 for the last. The refusal
    // test relies on (1, 1) being invalid in plane 0 of frame 1.
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
            images.getFrame(f).getPlane(z).GetMask().SetValid((f + z) % 4, 1, false);
    // Read back as a buffer attribute in the float image test, to show that global attributes
    // travel with the frames.
    images.GetGlobalAttributes().setAV("Origin", DataObjects::AttributeValue(QStringLiteral("camera 2")));
    return images;
}

// Two frames of 3 × 2 pixels, the size that the packed comparison further down walks with i % 3
// and i / 3.
DataObjects::RGBImageBuffer colourImages()
{
    DataObjects::RGBImageBuffer colours;
    colours.AppendImage(RGBTests::randomImage(3, 2, 255, 1));
    colours.AppendImage(RGBTests::randomImage(3, 2, 255, 2));
    return colours;
}

DataObjects::VectorBuffer vectorsOf(int choices)
{
    const BufferPtr source = SampleBuffers::makeVectors(false, choices, false, 2, 8, false);
    // A copy: the view shares the planes of the source, which goes here.
    const DataObjects::VectorBuffer view = DataObjects::GetVectorBufferFromBuffer(*source);
    // The copy is spelled out on purpose. Returning view by name would let the compiler hand out
    // view itself without copying, and its planes would go away with source.
    return DataObjects::VectorBuffer(view);
}

// A missing buffer becomes a text of its own, so a conversion that gives nothing fails as a
// readable difference and not as a null access.
std::string describe(const std::unique_ptr<I_Buffer>& buffer)
{
    return buffer ? TestSupport::describeBuffer(*buffer) : std::string("no buffer");
}

// Goes from object to buffer to object and to a second buffer, then compares the descriptions of
// the two buffers. That way one comparison serves three classes, and nothing that the description
// covers may be lost on the way back.
TEST(DataObjectToBuffer, ObjectsWithABufferFormComeBackFromTheirBuffer)
{
    const DataObjects::ImageBuffer<float> images = floatImages();
    const DataObjects::RGBImageBuffer colours = colourImages();
    const DataObjects::VectorBuffer vectors = vectorsOf(4);
    for (const DataObjects::Variant* object :
         std::initializer_list<const DataObjects::Variant*>{&images, &colours, &vectors})
    {
        SCOPED_TRACE(object->getTypeIdentifier().toStdString());
        BufferPtr buffer = DataObjects::createBufferFromVariant(*object);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        // Has to be taken now, because the next line gives the buffer away.
        const std::string written = describe(buffer);
        const std::unique_ptr<DataObjects::Variant> back = DataObjects::GetDataObjectFromBuffer(std::move(buffer));
        EXPECT_EQ(back->getTypeIdentifier(), object->getTypeIdentifier());
        EXPECT_EQ(describe(DataObjects::createBufferFromVariant(*back)), written);
    }
}

// Checks the buffer itself first and the way back second. The order matters, as the way back
// consumes the buffer.
TEST(DataObjectToBuffer, FloatImageBufferBecomesFloatImageFramesWithMasksAndBack)
{
    const DataObjects::ImageBuffer<float> images = floatImages();
    BufferPtr buffer = DataObjects::createBufferFromVariant(images);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetFrameCount(), 2u);
    EXPECT_EQ(BufferApi::C_BufferAttributes(buffer.get()).GetString("Origin"), QStringLiteral("camera 2"));
    for (unsigned int f = 0; f < 2; ++f)
    {
        auto* frame = dynamic_cast<I_FrameImage*>(buffer->GetFrame(f));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetDataType(), DT_FLOAT);
        EXPECT_TRUE(frame->HasMask());
        ASSERT_EQ(frame->GetSizeZ(), 2u);
        for (unsigned int z = 0; z < 2; ++z)
        {
            const DataObjects::Image<float>& image = images.getFrame(f).getPlane(z);
            // The buffer holds a copy.
            EXPECT_NE(frame->GetRawPointer(z), static_cast<const void*>(image.GetRawPointer()));
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 4; ++x)
                {
                    // Every float has an exact double, so the values can be compared for equality
                    // without a tolerance.
                    EXPECT_EQ(frame->GetPixelDouble(x, y, z), double(image(x, y)));
                    // Compared for valid and invalid pixels alike, so a mask that is lost,
                    // inverted or shifted to another plane fails here.
                    EXPECT_EQ(frame->GetMask(x, y, z), image.GetMask().IsValid(x, y));
                }
        }
    }

    const std::unique_ptr<DataObjects::Variant> back = DataObjects::GetDataObjectFromBuffer(std::move(buffer));
    // Points into the object owned by back, which therefore has to stay alive until the planes
    // have been compared. A null pointer here means that the pixel type did not survive the trip.
    const auto* typed = dynamic_cast<const DataObjects::ImageBuffer<float>*>(back.get());
    ASSERT_NE(typed, nullptr);
    ASSERT_EQ(typed->getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
            EXPECT_EQ(RGBTests::describeData(typed->getFrame(f).getPlane(z)),
                      RGBTests::describeData(images.getFrame(f).getPlane(z)));
}

TEST(DataObjectToBuffer, ColourAndVectorBuffersBecomeTheirFrameKinds)
{
    const DataObjects::RGBImageBuffer colours = colourImages();
    const BufferPtr rgb = DataObjects::createBufferFromVariant(colours);
    ASSERT_NE(rgb, nullptr);
    for (unsigned int f = 0; f < 2; ++f)
    {
        auto* frame = dynamic_cast<I_FrameRGB32*>(rgb->GetFrame(f));
        ASSERT_NE(frame, nullptr);
        const auto* packed = static_cast<const std::uint32_t*>(frame->GetRawPointer(0));
        // The packed value is widened to Rgb16 and then compared, so both sides have the same
        // type. Index 5 stands for the pixel at (2, 1).
        for (unsigned int i = 0; i < 6; ++i)
            EXPECT_EQ(DataObjects::Rgb16(packed[i]), colours.getFrame(f)(i % 3, i / 3));
    }

    for (const bool threeComponents : {false, true})
    {
        // Kept for the whole pass, since the object that GetVectorBufferFromBuffer makes from it
        // shares its planes.
        const BufferPtr source = SampleBuffers::makeVectors(threeComponents, 1, false, 2, 8, false);
        const DataObjects::VectorBuffer vectors(DataObjects::GetVectorBufferFromBuffer(*source));
        const BufferPtr buffer = DataObjects::createBufferFromVariant(vectors);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        for (unsigned int f = 0; f < 2; ++f)
        {
            ASSERT_TRUE(buffer->IsVectorFrame(f));
            // The W component must be there for three-component vectors and must be absent for
            // two-component ones. An added component full of zeros would fail as well.
            EXPECT_EQ(buffer->GetFrame(f)->GetComponent(I_FrameVector::COMPONENT_W) != nullptr, threeComponents);
        }
        const DataObjects::VectorBuffer view = DataObjects::GetVectorBufferFromBuffer(*buffer);
        for (unsigned int f = 0; f < 2; ++f)
            EXPECT_EQ(VectorTestSupport::Snapshot(view.getFrame(f)), VectorTestSupport::Snapshot(vectors.getFrame(f)));
    }
}

TEST(DataObjectToBuffer, ProfilesWithValuesBecomeOneFrameEachAndEmptyOnesNone)
{
    const Hn::LinearScale yScale(2.0, -1.0, QStringLiteral("V"), QStringLiteral("voltage"));
    DataObjects::ProfileDataList profiles;
    // The empty profile in the middle makes frame and profile numbers differ: frame 1 has to hold
    // profile 2. The value 1e300 is beyond the range of float, so a detour through single
    // precision would show.
    const std::vector<std::vector<double>> values = {{1.5, -2.0, 4.25}, {}, {0.0, 1.0, 2.0, 3.0, 1e300}};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // The factor of the x scale depends on the profile: 0.5, 1.0 and 1.5. With the numbered
        // title, this reveals a frame that carries the data of one profile and the description of
        // another.
        DataObjects::ProfileData profile(
            Hn::LinearScale(0.5 * double(i + 1), 10.0, QStringLiteral("mm"), QStringLiteral("position")), values[i],
            yScale);
        profile.SetTitle(QStringLiteral("profile %1").arg(i));
        profiles.append(profile);
    }

    const BufferPtr buffer = DataObjects::createBufferFromVariant(profiles);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetFrameCount(), 2u);
    // Maps a frame number to the profile it was made from, with the empty profile 1 left out.
    const std::vector<std::size_t> withValues = {0, 2};
    for (unsigned int f = 0; f < 2; ++f)
    {
        const std::size_t p = withValues[f];
        SCOPED_TRACE(p);
        const I_Frame* frame = buffer->GetFrame(f);
        ASSERT_EQ(frame->GetSizeX(), values[p].size());
        ASSERT_EQ(frame->GetSizeY(), 1u);
        EXPECT_EQ(frame->GetDataType(), DT_DOUBLE);
        EXPECT_FALSE(frame->HasMask());
        for (unsigned int x = 0; x < values[p].size(); ++x)
            EXPECT_EQ(dynamic_cast<const I_FrameImage*>(frame)->GetPixelDouble(x, 0, 0), values[p][x]);
        EXPECT_EQ(frame->GetScaleX(), profiles[static_cast<unsigned int>(p)].GetXScale());
        EXPECT_EQ(frame->GetScaleI(), yScale);
        // The attribute wrapper takes a pointer to a mutable frame, hence the cast. The frame is
        // only read through it.
        EXPECT_EQ(C_FrameAttributes(const_cast<I_Frame*>(frame)).GetString("_Title"),
                  profiles[static_cast<unsigned int>(p)].GetTitle());
    }
}

// Having no buffer form is an ordinary answer, a null pointer, and not an exception. Identifiers
// have to match exactly: a different case or a trailing blank already counts as unknown.
TEST(DataObjectToBuffer, ObjectsWithoutABufferFormGiveNoBuffer)
{
    DataObjects::ParticleField particles(1, 2, 0);
    DataObjects::TraceList traces;
    DataObjects::SparseVectorField sparse;
    DataObjects::DataLinesWithReference lines(DataObjects::ZENTU_XYPLOT_TAG);
    for (const DataObjects::Variant* object :
         std::initializer_list<const DataObjects::Variant*>{&particles, &traces, &sparse, &lines})
        EXPECT_EQ(DataObjects::createBufferFromVariant(*object), nullptr) << object->getTypeIdentifier().toStdString();

    // Identifiers whose classes are not here, and texts that differ from an identifier with
    // a buffer form only by case.
    for (const char* identifier : {"XYPlotList", "HistogramData", "ScatterPlot", "Asset", "StrainPlotData",
                                   "vectorbuffer", "ImageBufferVariant ", ""})
        EXPECT_EQ(DataObjects::createBufferFromVariant(Impostor(QString::fromLatin1(identifier))), nullptr)
            << identifier;
}

// The identifier picks the converter, and the cast inside then finds an object of another class.
// This ends in std::bad_cast, unlike an unknown identifier, which gives a null pointer.
TEST(DataObjectToBuffer, AnObjectNotOfTheClassItsIdentifierNamesIsABadCast)
{
    for (const QString& identifier :
         {DataObjects::TypeIdentifier::ImageBufferVariant, DataObjects::TypeIdentifier::RGBImageBuffer,
          DataObjects::TypeIdentifier::VectorBuffer, DataObjects::TypeIdentifier::ProfileDataList})
        EXPECT_THROW(DataObjects::createBufferFromVariant(Impostor(identifier)), std::bad_cast)
            << identifier.toStdString();
}

TEST(DataObjectToBuffer, RefusedObjectsStayAsTheyWere)
{
    // A frame of two planes cannot hold a scalar field of its first plane only.
    DataObjects::ImageBuffer<float> images = floatImages();
    // Given to one plane of the frame only, so the two planes of frame 1 disagree about their
    // scalar fields and the converter has to refuse. Frame 0 is left as it was.
    images.getFrame(1).getPlane(0).GetScalarFields().AddT<float>(QStringLiteral("Speed"));
    // Stays empty if nothing is thrown, so a missing exception cannot be mistaken for one with an
    // empty message.
    std::optional<QString> message;
    try
    {
        DataObjects::createBufferFromVariant(images);
    }
    catch (const RTE::Exception& e)
    {
        message = e.message();
    }
    EXPECT_EQ(message, QStringLiteral(
                           "Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."));
    // After the refusal the pixels, the mask and the scalar fields are checked one after another.
    // Pixel (1, 1) is the one floatImages() made invalid in this plane, since (1 + 0) % 4 = 1.
    EXPECT_TRUE(TestSupport::isNumbered(images));
    EXPECT_FALSE(images.getFrame(1).getPlane(0).GetMask().IsValid(1, 1));
    EXPECT_TRUE(images.getFrame(1).getPlane(0).GetScalarFields().Contains(QStringLiteral("Speed")));
    // The refused conversion must not have evened out the planes by adding the field to the second
    // one either.
    EXPECT_FALSE(images.getFrame(1).getPlane(1).GetScalarFields().Contains(QStringLiteral("Speed")));

    // Converted objects are only read.
    const DataObjects::ImageBuffer<float> converted = floatImages();
    EXPECT_NE(DataObjects::createBufferFromVariant(converted), nullptr);
    EXPECT_TRUE(TestSupport::isNumbered(converted));
    EXPECT_FALSE(converted.getFrame(1).getPlane(0).GetMask().IsValid(1, 1));
}
} // namespace
