#pragma once

#include "Core/Buffer/Param.h"
#include "Core/Common/WexbaseExport.h"

#include <map>
#include <string>

namespace BufferApi
{
class I_Frame;
class I_FrameImage;

//! Makes frames by frame type ("FT_IMAGE", "FT_RGB", ...). Every frame class registers
//! its creator when the library is loaded; afterwards the factory is only read.
class WEXBASE_EXPORT C_FrameFactory
{
public:
    using Creator = I_Frame* (*)(const C_FrameBaseParam& param);

    static C_FrameFactory* GetInstance();
    virtual ~C_FrameFactory();
    C_FrameFactory(const C_FrameFactory&) = delete;
    C_FrameFactory& operator=(const C_FrameFactory&) = delete;

    //! Throws RTE::Exception "Frame type already registered." for a second creator of a type.
    bool Register(const std::string& frameType, Creator creator);
    bool Unregister(const std::string& frameType);
    //! A new frame owned by the caller; null when the type has no creator or the creator
    //! fails in any way.
    I_Frame* CreateFrame(const std::string& frameType, const C_FrameBaseParam& param) const;
    //! The same for "FT_IMAGE", null unless the result is an image frame.
    I_FrameImage* CreateFrameImage(const C_FrameImageParam& param) const;

private:
    C_FrameFactory() = default;

    std::map<std::string, Creator> m_creators;
};
} // namespace BufferApi
