// The unsigned long index forms of two set types, a native image set and a particle-field
// set: an index above the largest unsigned int is refused with the index named, never cut
// to its low 32 bits (2^32 + 5 would otherwise read, write or map buffer 5 of the set).

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"

#include "ParticleFieldSetTestFolder.h"
#include "SetTestSupport.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace
{
using SetApi::I_Set;

constexpr unsigned long Beyond = (1ul << 32) + 5;

struct WideCall
{
    const char* name;
    //! Calls one unsigned long form with the index in the position the row is about.
    std::function<void(I_Set&, const DataObjects::Variant&, unsigned long)> call;
    const char* what;
};

const WideCall wideCalls[] = {
    {"store", [](I_Set& s, const DataObjects::Variant& o, unsigned long i) { s.store(o, i); }, "Index"},
    {"load", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.load(i); }, "Index"},
    {"loadPlaneIndex", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.loadPlane(i, 0ul, 0ul); },
     "Index"},
    {"loadPlaneFrame", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.loadPlane(0ul, i, 0ul); },
     "Frame index"},
    {"loadPlanePlane", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.loadPlane(0ul, 0ul, i); },
     "Plane index"},
    {"getBufferStructureInformation",
     [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.getBufferStructureInformation(i); }, "Index"},
    {"getAttributes", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.getAttributes(i); }, "Index"},
    {"getSourceIndex", [](I_Set& s, const DataObjects::Variant&, unsigned long i) { s.getSourceIndex(i); }, "Index"},
};

std::string expectedMessage(const char* what, unsigned long index)
{
    return std::string(what) + " " + std::to_string(index) + " is out of range (at most 4294967295).";
}

std::string refusal(const WideCall& row, I_Set& set, const DataObjects::Variant& object, unsigned long index)
{
    const std::optional<QString> message =
        TestSupport::thrownMessage<RTE::OutOfRangeError>([&] { row.call(set, object, index); });
    return message ? message->toStdString() : std::string("(no OutOfRangeError)");
}

class WideIndex : public testing::TestWithParam<WideCall>
{
};

//! A native image set holding six 4 x 3 images, so that buffer 5 exists and an index cut
//! to 32 bits would reach it.
TEST_P(WideIndex, NativeSetRefusesAnIndexBeyondUnsignedInt)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Images");
    SetApi::C_Set set(path, QStringLiteral("Images"), I_Set::SET_TYPE_IMAGE);
    const std::unique_ptr<BufferApi::I_Buffer> image = SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 3, 1, 1, 7);
    for (unsigned int i = 0; i < 6; ++i)
        set.StoreBuffer(image.get(), i);
    // An image of another size, so that a store that reached buffer 5 would show.
    const std::unique_ptr<BufferApi::I_Buffer> other = SampleBuffers::makeImages(BufferApi::DT_WORD, 2, 2, 1, 1, 9);
    const std::unique_ptr<DataObjects::Variant> object(DataObjects::GetImageBuffer(*other)->CreateCopy());

    EXPECT_EQ(refusal(GetParam(), set, *object, Beyond), expectedMessage(GetParam().what, Beyond));
    // Nothing was written: buffer 5 reads as stored and no seventh buffer appeared.
    EXPECT_EQ(set.getSize(), 6u);
    const std::unique_ptr<BufferApi::I_Buffer> fifth = set.LoadBuffer(5);
    ASSERT_EQ(fifth->GetFrameCount(), 1u);
    EXPECT_EQ(fifth->GetFrame(0)->GetSizeX(), 4u);
}

//! A particle-field set just created: index 0 is the one index it stores at.
TEST_P(WideIndex, ParticleFieldSetRefusesAnIndexBeyondUnsignedInt)
{
    const QString path = ParticleSetTests::newSetPath();
    const auto set = SetApi::C_ParticleFieldSet::Create(path, QStringLiteral("Particles"));
    const DataObjects::ParticleField field(1, 1, 0);
    const unsigned long index = 1ul << 32;
    EXPECT_EQ(refusal(GetParam(), *set, field, index), expectedMessage(GetParam().what, index));
}

INSTANTIATE_TEST_SUITE_P(EveryWideForm, WideIndex, testing::ValuesIn(wideCalls),
                         [](const testing::TestParamInfo<WideCall>& info) { return info.param.name; });

} // namespace
