/*
 * Keeps a map from frame type names to creator functions and makes frames by looking a name up in
 * it.
 */
#include "Core/Buffer/FrameFactory.h"

#include "Core/Buffer/Creators.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"

#include <memory>

namespace BufferApi
{
C_FrameFactory* C_FrameFactory::GetInstance()
{
    // Built on the first call, so creators can register from static initializers of other source
    // files in whatever order these run.
    static C_FrameFactory instance;
    return &instance;
}

C_FrameFactory::~C_FrameFactory() = default;

bool C_FrameFactory::Register(const std::string& frameType, Creator creator)
{
    // emplace() leaves an existing entry alone, so the first creator stays registered when this
    // throws.
    if (!m_creators.emplace(frameType, creator).second)
        RTE_THROW(RTE::Exception, QStringLiteral("Frame type already registered."));
    return true;
}

bool C_FrameFactory::Unregister(const std::string& frameType)
{
    return m_creators.erase(frameType) != 0;
}

I_Frame* C_FrameFactory::CreateFrame(const std::string& frameType, const C_FrameBaseParam& param) const
{
    return Detail::CreateOrNull(m_creators, frameType, param);
}

I_FrameImage* C_FrameFactory::CreateFrameImage(const C_FrameImageParam& param) const
{
    std::unique_ptr<I_Frame> frame(CreateFrame(I_FrameImage::FT_IMAGE, param));
    auto* image = dynamic_cast<I_FrameImage*>(frame.get());
    if (image != nullptr)
        frame.release();
    return image;
}
} // namespace BufferApi
