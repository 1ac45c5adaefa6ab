#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Buffer/PlaneMemory.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace BufferApi
{
//! Construction record of a plane: its size and where its values live.
class WEXBASE_EXPORT C_PlaneBaseParam
{
public:
    C_PlaneBaseParam() = default;
    C_PlaneBaseParam(unsigned int sizeX, unsigned int sizeY, void* memory = nullptr,
                     C_ConsecutivePlaneMemoryParameter consecutive = {})
        : sizeX(sizeX), sizeY(sizeY), planeMemory(memory), consecutivePlaneMemory(std::move(consecutive))
    {
    }
    C_PlaneBaseParam(const C_PlaneBaseParam&) = default;
    C_PlaneBaseParam& operator=(const C_PlaneBaseParam&) = default;
    virtual ~C_PlaneBaseParam();

    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    //! Memory handed over to the plane (an array of sizeX × sizeY values); null: own memory.
    void* planeMemory = nullptr;
    //! The plane's place inside a shared block; takes precedence over planeMemory.
    C_ConsecutivePlaneMemoryParameter consecutivePlaneMemory;
};

//! Construction record of a frame: the plane size, the number of z planes and,
//! optionally, the memory of each z plane.
class WEXBASE_EXPORT C_FrameBaseParam : public C_PlaneBaseParam
{
public:
    C_FrameBaseParam() = default;
    C_FrameBaseParam(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, const std::vector<void*>& planeMemory)
        : C_PlaneBaseParam(sizeX, sizeY), sizeZ(sizeZ), planeMemoryList(planeMemory)
    {
    }
    C_FrameBaseParam(const C_FrameBaseParam&) = default;
    C_FrameBaseParam& operator=(const C_FrameBaseParam&) = default;
    ~C_FrameBaseParam() override;

    unsigned int sizeZ = 0;
    //! One entry per z plane; empty: the frame allocates its own planes.
    std::vector<void*> planeMemoryList;
};

//! Construction record of image and RGB frames.
class WEXBASE_EXPORT C_FrameImageParam : public C_FrameBaseParam
{
public:
    C_FrameImageParam() = default;
    C_FrameImageParam(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, const std::vector<void*>& planeMemory,
                      E_DataType type, C_ConsecutivePlaneMemoryParameter consecutive = {})
        : C_FrameBaseParam(sizeX, sizeY, sizeZ, planeMemory), dataType(type),
          imageConsecutivePlaneMemory(std::move(consecutive))
    {
    }
    C_FrameImageParam(const C_FrameImageParam&) = default;
    C_FrameImageParam& operator=(const C_FrameImageParam&) = default;
    ~C_FrameImageParam() override;

    E_DataType dataType = DT_UNKNOWN;
    //! The single pixel plane's place in a block shared by several frames.
    C_ConsecutivePlaneMemoryParameter imageConsecutivePlaneMemory;
};

//! Construction record of profile frames.
class WEXBASE_EXPORT C_FrameProfileParam : public C_FrameBaseParam
{
public:
    C_FrameProfileParam() = default;
    C_FrameProfileParam(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                        const std::vector<void*>& planeMemory, E_DataType type)
        : C_FrameBaseParam(sizeX, sizeY, sizeZ, planeMemory), dataType(type)
    {
    }
    C_FrameProfileParam(const C_FrameProfileParam&) = default;
    C_FrameProfileParam& operator=(const C_FrameProfileParam&) = default;
    ~C_FrameProfileParam() override;

    E_DataType dataType = DT_UNKNOWN;
};

//! Construction record of vector frames.
class WEXBASE_EXPORT C_FrameVectorParam : public C_FrameBaseParam
{
public:
    C_FrameVectorParam() = default;
    C_FrameVectorParam(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                       const std::vector<void*>& planeMemory, E_DataType type, int choices)
        : C_FrameBaseParam(sizeX, sizeY, sizeZ, planeMemory), dataType(type), choices(choices)
    {
    }
    C_FrameVectorParam(const C_FrameVectorParam&) = default;
    C_FrameVectorParam& operator=(const C_FrameVectorParam&) = default;
    ~C_FrameVectorParam() override;

    E_DataType dataType = DT_UNKNOWN;
    int choices = 0;
    //! The frame's own planes of vectors, active choices and enabled flags hold no initial
    //! values (for data that overwrite every value); otherwise they are zero-filled.
    bool uninitializedValues = false;
};
} // namespace BufferApi
