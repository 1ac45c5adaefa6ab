// Image buffers between pixel types: converting copies for every ordered pair, the copies
// and new buffers in the pixel type of another, assignment across pixel types into owning
// buffers and into views, and the refusal of a type code that is no pixel type.

#include "Core/DataObjects/ImageBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "ImageBufferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

using namespace DataObjects;
using TestSupport::dims;
using TestSupport::isNumbered;
using TestSupport::numberedBuffer;
using TestSupport::thrownMessage;
using TestSupport::View;
using Size3 = Math::Size3T<unsigned int>;
using Dims = std::array<unsigned int, 3>;

namespace
{
using PixelTypes = std::tuple<unsigned char, unsigned short, unsigned int, int, float, double>;

//! Converts a numbered buffer of S (values 1 to 136, held by every pixel type) into T and
//! back, through the converting constructor and through CreateImageBufferCopyOfType.
template <typename S, typename T>
void convertPair()
{
    // Names the pair in failure messages, since all pairs run inside a single test.
    SCOPED_TRACE(std::string(typeid(S).name()) + " to " + typeid(T).name());
    ImageBuffer<S> source = numberedBuffer<S>(3, 4, 4, 2);
    // One attribute sits on the buffer and one on the last frame, so a conversion that carries
    // over only one of the two levels is noticed.
    source.GetGlobalAttributes().setValue("Global", 5);
    source.getFrame(2).GetAttributes().setValue("Frame", 2);
    // The way there uses the converting constructor and the way back the free function, so each
    // pair exercises both.
    const ImageBuffer<T> converted(source);
    // Fatal, because frames 1 and 2 are accessed by index below.
    ASSERT_EQ(converted.getFrameCount(), 3u);
    EXPECT_EQ(dims(converted.getFrame(1).GetSize()), (Dims{4, 4, 2}));
    EXPECT_TRUE(isNumbered(converted));
    EXPECT_EQ(converted.GetGlobalAttributes().attributeValue("Global").template value<int>(), 5);
    EXPECT_EQ(converted.getFrame(2).GetAttributes().attributeValue("Frame").template value<int>(), 2);
    const ImageBuffer<S> back = CreateImageBufferCopyOfType<S>(converted);
    EXPECT_TRUE(isNumbered(back));
}

// Runs convertPair from S to each other pixel type. The fold over the comma operator calls one
// lambda per index, in order; the lambda is there because a fold takes expressions and could not
// hold the if constexpr directly.
template <typename S, std::size_t... I>
void convertFrom(std::index_sequence<I...>)
{
    (
        [] {
            using T = std::tuple_element_t<I, PixelTypes>;
            // Equal types are left out at compile time: constructing from the same type would pick
            // the copy constructor, not a conversion.
            if constexpr (!std::is_same_v<S, T>)
                convertPair<S, T>();
        }(),
        ...);
}

// Uses the indices twice: its own pack chooses the source type, and the sequence passed on lets
// convertFrom deduce the target types. Six types give 6 x 5 = 30 ordered pairs.
template <std::size_t... I>
void convertAllPairs(std::index_sequence<I...> all)
{
    (convertFrom<std::tuple_element_t<I, PixelTypes>>(all), ...);
}

//! A buffer class outside the six pixel types: it reports the RGB code.
class RgbBuffer : public ImageBufferVariant
{
public:
    std::unique_ptr<Variant> createCopy() const override { return nullptr; }
    // The one answer the tests depend on; the conversions have to refuse on this code.
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_RGB; }
    const Attributes& GetGlobalAttributes() const override { return m_attributes; }
    Attributes& GetGlobalAttributes() override { return m_attributes; }
    void SetGlobalAttributes(const Attributes&) override {}
    // There is no frame to return a reference to, so a conversion that reached for one would end
    // the test program instead of throwing the expected exception.
    const ImageVolumeVariant& getFrame(unsigned int) const override { std::abort(); }
    ImageVolumeVariant& getFrame(unsigned int) override { std::abort(); }
    std::shared_ptr<const ImageVolumeVariant> getFrameConstSPtr(unsigned int) const override { return nullptr; }
    std::shared_ptr<ImageVolumeVariant> getFrameSPtr(unsigned int) override { return nullptr; }
    unsigned int getFrameCount() const override { return 0; }
    bool AllVolumesHaveSameSize() const override { return true; }
    bool HasMatchingFrameSizes(const ImageBufferVariant&) const override { return false; }
    void AddScalarField(const QString&, const Hn::LinearScale&) override {}
    std::unique_ptr<ImageBufferVariant> CreateCopy() const override { return nullptr; }
    // The qualification is needed: inside the class the plain name would find this one-argument
    // member and hide the free function.
    void Assign(const ImageBufferVariant& other) override { DataObjects::Assign(other, *this); }

private:
    AttributesContainer m_attributes;
};
} // namespace

TEST(ImageBufferConversion, EveryPairKeepsValuesSizesAndAttributes)
{
    convertAllPairs(std::make_index_sequence<std::tuple_size_v<PixelTypes>>());
}

TEST(ImageBufferConversion, ValuesFollowTheConversionRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The byte results show the rule. The fraction is cut off, so 0.5 gives 0 and 254.9 gives 254;
    // values outside the range stop at its ends, so -3.7 gives 0 and 300 gives 255; NaN gives 0.
    const float values[] = {-3.7f, 0.5f, 254.9f, 255.0f, 300.0f, nan};
    ImageBuffer<float> floats(6, 1, 1, 3, 0.0f, true);
    for (unsigned int f = 0; f < 3; ++f)
        for (unsigned int x = 0; x < 6; ++x)
            floats.getFrame(f).SetVoxel(x, 0, 0, values[x]);
    floats.GetGlobalAttributes().setValue("Global", 1);
    const ImageBuffer<unsigned char> bytes = CreateImageBufferCopyOfType<unsigned char>(floats);
    // Stands in the same order as the input values; both are indexed by x.
    const unsigned char expected[] = {0, 0, 254, 255, 255, 0};
    ASSERT_EQ(bytes.getFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
        for (unsigned int x = 0; x < 6; ++x)
            EXPECT_EQ(bytes.getFrame(f).GetVoxel(x, 0, 0), expected[x]) << "frame " << f << ", value " << values[x];
    EXPECT_TRUE(bytes.GetGlobalAttributes().contains("Global"));

    // NaN becomes 0 in an unsigned int buffer, from float as from double.
    const ImageBuffer<unsigned int> words(floats);
    EXPECT_EQ(words.getFrame(0).GetVoxel(5, 0, 0), 0u);
    // 300 fits into unsigned int and stays as it is, whereas the byte buffer above limited it to
    // 255.
    EXPECT_EQ(words.getFrame(0).GetVoxel(4, 0, 0), 300u);
}

TEST(ImageBufferConversion, CopiesShareNothingWithTheirSource)
{
    // The source here is a view, so owning copies cannot have got their ownership by simply taking
    // over the flag of the source.
    View<float> view({Size3(2, 2, 1), Size3(2, 2, 1)});
    view.buffer.getFrame(0).SetVoxel(1, 1, 0, 3.5f);
    // With equal pixel types no value has to be converted, yet the result must still have memory
    // of its own.
    const ImageBuffer<float> same = CreateImageBufferCopyOfType<float>(view.buffer);
    const ImageBuffer<int> other = CreateImageBufferCopyOfType<int>(view.buffer);
    // The casts give both entries one pointer type; without them the element type of the braced
    // list could not be deduced.
    for (const ImageBufferVariant* copy :
         {static_cast<const ImageBufferVariant*>(&same), static_cast<const ImageBufferVariant*>(&other)})
    {
        ASSERT_EQ(copy->getFrameCount(), 2u);
        EXPECT_NE(&copy->getFrame(0), &view.buffer.getFrame(0));
    }
    EXPECT_TRUE(same.HasOwnerShip());
    EXPECT_TRUE(other.HasOwnerShip());
    EXPECT_EQ(same.getFrame(0).GetVoxel(1, 1, 0), 3.5f);
    EXPECT_EQ(other.getFrame(0).GetVoxel(1, 1, 0), 3);
    // Writes into the copy after it was made; the view must still show 3.5.
    const_cast<ImageBuffer<float>&>(same).getFrame(0).SetVoxel(1, 1, 0, 9.0f);
    EXPECT_EQ(view.pixel(0, 0, 1, 1), 3.5f);

    // A buffer without frames converts to one without frames, with its global attributes.
    ImageBuffer<double> empty;
    empty.GetGlobalAttributes().setValue("Global", 1);
    const ImageBuffer<unsigned short> converted(empty);
    EXPECT_TRUE(converted.empty());
    EXPECT_TRUE(converted.GetGlobalAttributes().contains("Global"));
}

TEST(ImageBufferConversion, BuffersInThePixelTypeOfAnother)
{
    ImageBuffer<unsigned short> words = numberedBuffer<unsigned short>(2, 3, 2, 1);
    words.GetGlobalAttributes().setValue("Words", 1);
    // The model differs from the source in size, frame count and attributes, so the checks can
    // tell that it contributes its pixel type and nothing else.
    ImageBuffer<float> model(9, 9, 1, 4, true);
    model.GetGlobalAttributes().setValue("Model", 1);
    const auto copy = CreateImageBufferCopyOfOtherType(words, model);
    const auto* floats = dynamic_cast<const ImageBuffer<float>*>(copy.get());
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats->getFrameCount(), 2u);
    EXPECT_TRUE(isNumbered(*floats));
    EXPECT_TRUE(floats->GetGlobalAttributes().contains("Words"));
    EXPECT_FALSE(floats->GetGlobalAttributes().contains("Model"));

    // An empty buffer is enough as the model, because size and frame count come from the
    // arguments: 4 x 3 pixels, 2 planes, 5 frames.
    const auto made = CreateImageBufferOfOtherType(ImageBuffer<int>(), 4, 3, 2, 5, true);
    const auto* ints = dynamic_cast<const ImageBuffer<int>*>(made.get());
    ASSERT_NE(ints, nullptr);
    ASSERT_EQ(ints->getFrameCount(), 5u);
    EXPECT_EQ(dims(ints->getFrame(4).GetSize()), (Dims{4, 3, 2}));
    EXPECT_TRUE(ints->GetGlobalAttributes().isEmpty());
    // Frames and planes are iterated as pointers, hence the dereferencing. With true as the last
    // argument, each pixel of the new buffer must be valid.
    for (const auto& frame : *ints)
        for (const auto& plane : *frame)
            for (unsigned int y = 0; y < 3; ++y)
                for (unsigned int x = 0; x < 4; ++x)
                    ASSERT_TRUE(plane->IsMaskValid(x, y));
    // Zero frames and zero planes are refused with different messages, so each is tested with the
    // other count valid.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { CreateImageBufferOfOtherType(ImageBuffer<int>(), 4, 3, 2, 0, true); }),
              QString("Image volume list is empty"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { CreateImageBufferOfOtherType(ImageBuffer<int>(), 4, 3, 0, 1, true); }),
              QString("ImageVolume must have at least one z-plane"));
}

TEST(ImageBufferConversion, AssignAcrossPixelTypesIntoAnOwningBuffer)
{
    ImageBuffer<double> source = numberedBuffer<double>(3, 2, 3, 2);
    // Lies above the largest unsigned short value, so the assignment has to limit it to 65535;
    // wrapping around would give 4464.
    source.getFrame(0).SetVoxel(0, 0, 0, 70000.5);
    source.GetGlobalAttributes().setValue("Global", 1);
    // Width, height, depth and frame count all differ from the source, so an owning target has to
    // take on a new shape completely.
    ImageBuffer<unsigned short> target(8, 8, 1, 1, true);
    // Assigning through the base class goes the virtual way, where neither pixel type is known to
    // the caller.
    ImageBufferVariant& base = target;
    base.Assign(source);
    EXPECT_EQ(base.GetDataType(), BufferApi::DT_WORD);
    ASSERT_EQ(target.getFrameCount(), 3u);
    EXPECT_EQ(dims(target.getFrame(2).GetSize()), (Dims{2, 3, 2}));
    EXPECT_EQ(target.getFrame(0).GetVoxel(0, 0, 0), 65535);
    // numberAt takes frame, plane, x, y, while GetVoxel takes x, y, plane.
    EXPECT_EQ(target.getFrame(2).GetVoxel(1, 2, 1), TestSupport::numberAt<unsigned short>(2, 1, 1, 2));
    EXPECT_TRUE(target.GetGlobalAttributes().contains("Global"));
}

TEST(ImageBufferConversion, AssignAcrossPixelTypesIntoAView)
{
    View<int> view({Size3(2, 2, 1), Size3(2, 2, 1)});
    // Remembered to show that assigning to a view fills the existing volume and does not put
    // another in its place.
    const ImageVolume<int>* frame = &view.buffer.getFrame(1);
    ImageBuffer<float> source = numberedBuffer<float>(2, 2, 2, 1);
    // Becomes -1, as the fraction is cut off towards zero; rounding down would give -2.
    source.getFrame(1).SetVoxel(1, 1, 0, -1.9f);
    Assign(source, view.buffer);
    EXPECT_EQ(&view.buffer.getFrame(1), frame);
    EXPECT_EQ(view.pixel(1, 0, 1, 1), -1);
    EXPECT_EQ(view.pixel(0, 0, 1, 0), TestSupport::numberAt<int>(0, 0, 1, 0));

    // A view cannot gain a frame, so three frames do not go into two. The refusal must come before
    // any writing: the -1 from the previous assignment is still there, although the numbered
    // source holds only positive values.
    const ImageBuffer<float> three = numberedBuffer<float>(3, 2, 2, 1);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { Assign(three, view.buffer); }),
              QString("Buffers have different number of frames"));
    EXPECT_EQ(view.pixel(1, 0, 1, 1), -1);
    EXPECT_EQ(three.getFrameCount(), 3u);
    EXPECT_TRUE(isNumbered(three));
}

TEST(ImageBufferConversion, UnsupportedPixelTypeCode)
{
    RgbBuffer rgb;
    const ImageBuffer<int> ints(1, 1, 1, 1, true);
    ImageBuffer<int> target(1, 1, 1, 1, true);
    const QString unsupported("Unsupported image type");
    // The unsupported code is tried in each role: as the source, as the model that gives the type,
    // and as the target of an assignment.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageBufferCopyOfType<float>(rgb); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageBufferOfOtherType(rgb, 1, 1, 1, 1, true); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageBufferCopyOfOtherType(ints, rgb); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateImageBufferCopyOfOtherType(rgb, ints); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(rgb, target); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Assign(ints, rgb); }), unsupported);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target.Assign(rgb); }), unsupported);
    // The refused assignments leave the target with its one frame.
    EXPECT_EQ(target.getFrameCount(), 1u);
}
