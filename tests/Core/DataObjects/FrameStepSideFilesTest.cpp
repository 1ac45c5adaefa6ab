// Every registered step with parameters: stored by one instance and loaded into a fresh
// registry prototype, it transforms random frames exactly as the instance that stored it.

#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/Binner.h"
#include "Core/DataObjects/FrameTransformer.h"

#include "FrameSideFileTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <random>

using namespace DataObjects;
using namespace FrameSteps;

TEST(FrameStepSideFiles, StoredStepsLoadIntoFreshPrototypes)
{
    // Each step is paired with the exact folder content expected after one store under the prefix
    // "cam", so a missing file fails the case as well as a surplus one.
    const struct
    {
        std::shared_ptr<FrameTransformer> step;
        QStringList files;
    } cases[] = {
        {std::make_shared<AddOffset>(-1234), {"cam-offset.xml"}},
        {std::make_shared<AddOffset>(40000), {"cam-offset.xml"}},
        {std::make_shared<Binner>(3, 2), {"cam-binning.xml"}},
        {std::make_shared<Binner>(1, 4), {"cam-binning.xml"}},
    };
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step->id().toStdString());
        const QString folder = TestSupport::makeTempFolder();
        c.step->store(folder + "/cam");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), c.files);

        // The optional tells whether the id is known and the pointer inside it whether a step was
        // made; both are checked before the double dereference.
        auto fresh = frameTransformers().create(c.step->id());
        ASSERT_TRUE(fresh && *fresh);
        (*fresh)->load(folder + "/cam");
        // For the 3 x 2 binner, 7 x 5 is no multiple of the bin and 1 x 9 is narrower than it. The
        // results are not spelled out, only compared with those of the stored step.
        for (const QSize size : {QSize(12, 8), QSize(7, 5), QSize(1, 9)})
        {
            std::vector<std::uint16_t> pixels(std::size_t(size.width()) * size.height());
            for (auto& p : pixels)
                p = std::uint16_t(random());
            // Each call gets a frame of its own, because a step takes the frame as an rvalue and
            // may reuse its storage.
            const FrameData expected = c.step->transformed(frameOf(size.width(), size.height(), pixels));
            const FrameData actual = (*fresh)->transformed(frameOf(size.width(), size.height(), pixels));
            EXPECT_EQ(actual.frameSize(), expected.frameSize());
            EXPECT_EQ(pixelsOf(actual), pixelsOf(expected));
        }
    }
}

TEST(FrameStepSideFiles, GeometryStepsWriteAndReadNothing)
{
    for (const QString id : {"horinzontal-mirror", "vertical-mirror", "rotate-180", "rotate-ccw-90",
                             "rotate-ccw-90-vertical-mirror", "rotate-cw-90", "rotate-cw-90-vertical-mirror"})
    {
        // The prefix for load differs from the one for store and nothing exists under it, so a
        // step that needed a side file would not find one.
        const QString folder = TestSupport::makeTempFolder();
        auto step = frameTransformers().create(id);
        ASSERT_TRUE(step && *step);
        (*step)->store(folder + "/cam");
        (*step)->load(folder + "/elsewhere");
        EXPECT_TRUE(QDir(folder).isEmpty()) << id.toStdString();
    }
}
