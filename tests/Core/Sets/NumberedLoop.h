#pragma once

// The multi set that the tests of a sub set which does not open or cannot be read meet: a
// multi set of three native sub sets S0, S1, S2 whose buffers are numbered by their first
// pixel (buffer j of sub set k holds 100 k + j), with the stored counts dropped from its
// list, so that every call must ask the sub sets themselves.

#include "UnreadableSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/MultiSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"

#include <QString>

#include <memory>
#include <vector>

namespace NumberedLoop
{
//! The sizes of the sub sets S0, S1, S2.
inline const std::vector<unsigned int> sizes = {2, 3, 2};

inline QString subSetName(unsigned int k)
{
    return QStringLiteral("S%1").arg(k);
}

//! A word image of 2 × 2 pixels whose first pixel holds the value.
inline std::unique_ptr<BufferApi::I_Buffer> imageOf(int value)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    frame->SetPixelInt32(0, 0, 0, value);
    return buffer;
}

//! The first pixel of the buffer's first frame; -1 where it holds no image.
inline int firstPixel(const BufferApi::I_Buffer* buffer)
{
    const auto* frame = buffer ? dynamic_cast<const BufferApi::I_FrameImage*>(buffer->GetFrame(0)) : nullptr;
    return frame ? frame->GetPixelInt32(0, 0, 0) : -1;
}

//! Makes the multi set at the path (titled by its name) with the sub sets S0, S1, ... of the
//! sizes, each created beside the list and appended to it, and drops the stored counts from
//! its list.
inline void make(const QString& loop, const QString& title, const std::vector<unsigned int>& sizesOfSubSets = sizes)
{
    {
        const auto created = SetApi::MultiSet::Create(loop, title, SetApi::I_Set::SET_TYPE_IMAGE);
        for (unsigned int k = 0; k < sizesOfSubSets.size(); ++k)
        {
            const QString name = subSetName(k);
            const auto set = SetApi::C_Set::Create(loop + "/" + name, name, SetApi::I_Set::SET_TYPE_IMAGE);
            for (unsigned int j = 0; j < sizesOfSubSets[k]; ++j)
                set->AppendBuffer(imageOf(static_cast<int>(100 * k + j)).get());
            set->Close();
            created->AppendSubSet(name, {});
        }
        created->Close();
    }
    UnreadableSets::stripStoredCounts(loop);
}
} // namespace NumberedLoop
