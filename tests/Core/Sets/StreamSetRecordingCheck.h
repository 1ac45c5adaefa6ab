#pragma once

// Checks of recordings cut short (StreamSetRecording.h): a consenting repair, then every
// image the repaired set holds compared with what the recording stored as that image.

#include "Core/Sets/tools/StreamSetRecording.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/RepairCorruptStreamSet.h"

#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace StreamSetRecording
{
class ConsentingDialog : public SetApi::RepairCorruptStreamSetDialog
{
public:
    void showProblems(const QStringList& problems) override { shown = problems; }
    bool askForRepair() override { return true; }
    void reportRepairFailure(const QString&, const QString& fileName) override { failures << fileName; }
    void reportVersionConflict(const QString&, const QVersionNumber&) override { failures << "version"; }
    void reportNotRepairable(const QString&) override { failures << "not repairable"; }
    void reportMissingReader(const QString&, const QString& reader) override { failures << reader; }
    QStringList shown;
    QStringList failures;
};

//! What a recording stored: the mode, the seed and the size of each frame.
struct RecordingLayout
{
    Mode mode = Mode::Sync;
    unsigned int seed = 1;
    std::vector<QSize> frames;
};

//! Reads one image and compares it with what the recording stored as that image.
inline void checkImage(const RecordingLayout& layout, SetApi::I_Set& set, unsigned int image)
{
    const unsigned int seed = layout.seed;
    const bool masksAndScalars = hasMasksAndScalars(layout.mode);
    std::unique_ptr<BufferApi::I_Buffer> read = set.LoadBuffer(image);
    ASSERT_TRUE(read);
    EXPECT_EQ(BufferApi::C_BufferAttributes(read.get()).GetString(imageAttributeName()), imageAttribute(seed, image));
    ASSERT_EQ(read->GetFrameCount(), layout.frames.size());
    for (unsigned int f = 0; f < layout.frames.size(); ++f)
    {
        SCOPED_TRACE(f);
        BufferApi::I_Frame* frame = read->GetFrame(f);
        EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString(frameAttributeName()), frameAttribute(seed, image, f));
        // A set of cameras of different sizes reads every frame in the size of the largest,
        // a smaller camera's image at its top left.
        const auto width = static_cast<unsigned int>(layout.frames[f].width());
        const auto height = static_cast<unsigned int>(layout.frames[f].height());
        unsigned int largestWidth = 0;
        unsigned int largestHeight = 0;
        for (const QSize& size : layout.frames)
        {
            largestWidth = std::max(largestWidth, static_cast<unsigned int>(size.width()));
            largestHeight = std::max(largestHeight, static_cast<unsigned int>(size.height()));
        }
        ASSERT_EQ(frame->GetSizeX(), largestWidth);
        ASSERT_EQ(frame->GetSizeY(), largestHeight);
        const int scalar = frame->GetComponentIndex(std::string("TS:") + scalarName());
        ASSERT_EQ(scalar >= 0, masksAndScalars);
        ASSERT_EQ(frame->HasMask(), masksAndScalars);
        bool equal = true;
        for (unsigned int y = 0; equal && y < height; ++y)
            for (unsigned int x = 0; equal && x < width; ++x)
            {
                equal = frame->GetComponentPixel(0, x, y, 0) == readPixel(layout.mode, seed, image, f, x, y);
                if (masksAndScalars)
                    equal = equal && frame->GetMask(x, y, 0) == maskValid(seed, image, f, x, y) &&
                            frame->GetComponentPixel(scalar, x, y, 0) == scalarValue(seed, image, f, x, y);
            }
        EXPECT_TRUE(equal) << "image " << image << " frame " << f << " reads other values than were stored";
    }
}

//! Repairs the set with consent, checks that the repaired set opens sound (a second repair
//! has nothing to do) and every image it then holds; returns the number of images.
inline unsigned int repairAndCheck(const RecordingLayout& layout, const QString& folder)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    EXPECT_TRUE(set);
    if (!set)
        return 0;
    ConsentingDialog dialog;
    const int code = SetApi::RepairCorruptStreamSet(set, dialog);
    EXPECT_TRUE(code == 0 || code == 1) << code << ": " << dialog.shown.join(" / ").toStdString();
    EXPECT_TRUE(dialog.failures.isEmpty()) << dialog.failures.join(", ").toStdString();
    set.reset();
    SetApi::C_SetFactory::Instance().ClearCache();

    set = SetApi::C_SetFactory::Instance().Open(folder, false);
    EXPECT_TRUE(set);
    if (!set)
        return 0;
    ConsentingDialog again;
    EXPECT_EQ(SetApi::RepairCorruptStreamSet(set, again), 0) << again.shown.join(" / ").toStdString();
    const unsigned int count = set->getSize();
    for (unsigned int image = 0; image < count; ++image)
    {
        SCOPED_TRACE(image);
        checkImage(layout, *set, image);
    }
    set.reset();
    SetApi::C_SetFactory::Instance().ClearCache();
    return count;
}
} // namespace StreamSetRecording
