// Scale views on frames: copies of a frame's scale that write every change back.

#include "Core/DataObjects/LinearScaleFromBufferScale.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "FrameConversionTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace DataObjects;
using namespace FrameConversionTests;

namespace
{
// Pairs a selector for GetScaleOnFrame with a function that reads the same scale straight from the
// frame, so write-back is checked without going through the view.
struct ScaleCase
{
    const char* name;
    Private::E_ScaleType type;
    // Called anew after each step. The table's lambdas capture nothing, which lets them convert to
    // this plain function pointer.
    const Hn::LinearScale& (*read)(const BufferApi::I_FrameImage&);
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

const ScaleCase scaleCases[] = {
    {"X", Private::ST_X, [](const BufferApi::I_FrameImage& f) -> const Hn::LinearScale& { return f.GetScaleX(); }},
    {"Y", Private::ST_Y, [](const BufferApi::I_FrameImage& f) -> const Hn::LinearScale& { return f.GetScaleY(); }},
    {"Z", Private::ST_Z, [](const BufferApi::I_FrameImage& f) -> const Hn::LinearScale& { return f.GetScaleZ(); }},
    // The intensity of an image frame is the scale of its pixel component.
    {"I", Private::ST_I,
     [](const BufferApi::I_FrameImage& f) -> const Hn::LinearScale& {
         return f.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetScale();
     }},
};

class ScaleOnFrame : public testing::TestWithParam<ScaleCase>
{
};
} // namespace

TEST_P(ScaleOnFrame, StartsAsCopyAndWritesEveryChangeBackWhole)
{
    const ScaleCase& c = GetParam();
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_WORD, 3, 2, 1));
    // Kept as values, since the frame's scale changes below. Element 0 is the factor, 1 the
    // offset, and 2 and 3 are the remaining two values.
    const auto before = scaleValues(c.read(*frame));

    std::unique_ptr<Hn::LinearScale> view = Private::GetScaleOnFrame(frame.get(), c.type);
    EXPECT_EQ(scaleValues(*view), before);
    EXPECT_EQ(scaleValues(c.read(*frame)), before) << "making the view writes nothing";

    // A change made on the frame afterwards is not seen, and the view's next change
    // overwrites it with all four of the view's values.
    Hn::LinearScale direct(9, 9, QStringLiteral("direct"), QStringLiteral("direct"));
    switch (c.type)
    {
    case Private::ST_X:
        frame->SetScaleX(direct);
        break;
    case Private::ST_Y:
        frame->SetScaleY(direct);
        break;
    case Private::ST_Z:
        frame->SetScaleZ(direct);
        break;
    // Reached by ST_I, the one selector in the table without a case of its own.
    default:
        frame->SetScaleI(direct);
    }
    // The frame now holds 9 as factor and offset. Writing back the factor alone would leave the
    // offset at 9; the whole write gives 7 with the three other values from before.
    view->setFactor(7);
    EXPECT_EQ(scaleValues(c.read(*frame)),
              std::make_tuple(7.0, std::get<1>(before), std::get<2>(before), std::get<3>(before)));

    // Copies carry no callback.
    Hn::LinearScale copy(*view);
    // The copy's offset becomes -3 while the frame keeps the earlier offset.
    copy.setOffset(-3);
    EXPECT_EQ(std::get<1>(scaleValues(c.read(*frame))), std::get<1>(before));
}

INSTANTIATE_TEST_SUITE_P(Selectors, ScaleOnFrame, testing::ValuesIn(scaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// A plain TEST may share the fixture's name, because the parameterized suite runs as
// Selectors/ScaleOnFrame.
TEST(ScaleOnFrame, UnknownSelectorIsRefused)
{
    std::unique_ptr<BufferApi::I_FrameImage> frame(makeFrame(BufferApi::DT_WORD, 3, 2, 1));
    // The cast yields a value that matches no selector; it must end in an RTE::Exception, not in a
    // view of some default scale.
    const auto message = TestSupport::thrownMessage<RTE::Exception>(
        [&] { Private::GetScaleOnFrame(frame.get(), static_cast<Private::E_ScaleType>(4)); });
    EXPECT_EQ(message, QStringLiteral("Invalid scale type"));
}
