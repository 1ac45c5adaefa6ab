/*
 * Builds image and vector frames through the frame factory and hands them out as raw pointers that
 * the caller owns. The image functions end in createImage(), which answers null when the factory
 * yields no image frame, while the vector functions end in createVector(), which throws instead.
 * Both keep the new frame in a unique_ptr until its interface is confirmed.
 */
#include "Core/Buffer/FrameCreation.h"

#include "Core/Buffer/FrameFactory.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/PlaneValues.h"
#include "Core/Common/Exception.h"

#include <climits>
#include <memory>

namespace BufferApi
{
namespace
{
void verify(bool condition, const char* message)
{
    if (!condition)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(message));
}

I_FrameImage* createImage(const C_FrameImageParam& param)
{
    // DT_RGB has a frame type of its own; other data types share FT_IMAGE and are told apart by
    // param.dataType.
    const std::string& type = param.dataType == DT_RGB ? I_FrameRGB32::FT_RGB : I_FrameImage::FT_IMAGE;
    std::unique_ptr<I_Frame> frame(C_FrameFactory::GetInstance()->CreateFrame(type, param));
    auto* image = dynamic_cast<I_FrameImage*>(frame.get());
    // Ownership is given up only once the cast has succeeded; otherwise the unique_ptr deletes the
    // frame and the caller gets null.
    if (image != nullptr)
        frame.release();
    return image;
}

template <typename Interface>
Interface* createVector(const std::string& frameType, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                        unsigned int choices, bool uninitializedValues)
{
    verify(sizeX != 0, "Vector frame: width is 0.");
    verify(sizeY != 0, "Vector frame: height is 0.");
    verify(sizeZ != 0, "Vector frame: Number of z planes is 0.");
    verify(choices != 0, "Vector frame: Number of choices is 0.");
    // The record takes the number of choices as an int, so a count above INT_MAX goes in as -1: 4
    // stays 4, but 3000000000 becomes -1.
    C_FrameVectorParam param(sizeX, sizeY, sizeZ, {}, DT_FLOAT,
                             choices > unsigned(INT_MAX) ? -1 : static_cast<int>(choices));
    param.uninitializedValues = uninitializedValues;
    std::unique_ptr<I_Frame> frame(C_FrameFactory::GetInstance()->CreateFrame(frameType, param));
    auto* vector = dynamic_cast<Interface*>(frame.get());
    // A null frame from the factory fails the cast too, so both cases end in this error. The check
    // stands before release(), so that a frame of the wrong type is still deleted when it throws.
    verify(vector != nullptr, "Invalid frame type.");
    frame.release();
    return vector;
}
} // namespace

I_FrameImage* CreateImageFrame(E_DataType type, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ)
{
    return createImage(C_FrameImageParam(sizeX, sizeY, sizeZ, {}, type));
}

I_FrameImage* CreateUninitializedImageFrame(E_DataType type, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ)
{
    if (sizeX == 0 || sizeY == 0 || sizeZ == 0)
        return nullptr;
    // The width is widened before the multiplication: 70000 x 70000 is 4900000000, which would
    // wrap in 32 bits.
    const std::vector<void*> planes = AllocateUninitializedPlanes(type, std::uint64_t(sizeX) * sizeY, sizeZ);
    I_FrameImage* frame =
        planes.size() == sizeZ ? createImage(C_FrameImageParam(sizeX, sizeY, sizeZ, planes, type)) : nullptr;
    // Without a frame the blocks are still this function's to free, with the type they were
    // allocated for. This also covers a list that came back with fewer than sizeZ blocks.
    if (frame == nullptr)
        for (void* memory : planes)
            FreePlaneValues(memory, type);
    return frame;
}

I_FrameImage* CreateImageFrameWithPlaneMemory(E_DataType type, unsigned int sizeX, unsigned int sizeY, void* memory)
{
    // Bad arguments throw, whereas a factory that makes no frame shows as a null result.
    verify(sizeX != 0, "Image frame: width is 0.");
    verify(sizeY != 0, "Image frame: height is 0.");
    verify(memory != nullptr, "Plane memory must not be null.");
    return createImage(C_FrameImageParam(sizeX, sizeY, 1, {memory}, type));
}

I_FrameImage* CreateImageFrameWithPlaneMemory(E_DataType type, unsigned int sizeX, unsigned int sizeY,
                                              const std::vector<void*>& memory)
{
    verify(sizeX != 0, "Image frame: width is 0.");
    verify(sizeY != 0, "Image frame: height is 0.");
    verify(!memory.empty(), "Image frame: Number of z planes is 0.");
    // The number of blocks sets the depth: three pointers give three z planes.
    return createImage(C_FrameImageParam(sizeX, sizeY, static_cast<unsigned int>(memory.size()), memory, type));
}

I_FrameVector2C* CreateVectorFrame2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, unsigned int choices)
{
    return createVector<I_FrameVector2C>(I_FrameVector2C::FT_VECTOR_2C, sizeX, sizeY, sizeZ, choices, false);
}

I_FrameVector3C* CreateVectorFrame3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, unsigned int choices)
{
    return createVector<I_FrameVector3C>(I_FrameVector3C::FT_VECTOR_3C, sizeX, sizeY, sizeZ, choices, false);
}

I_FrameVector2C* CreateUninitializedVectorFrame2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                  unsigned int choices)
{
    return createVector<I_FrameVector2C>(I_FrameVector2C::FT_VECTOR_2C, sizeX, sizeY, sizeZ, choices, true);
}

I_FrameVector3C* CreateUninitializedVectorFrame3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                  unsigned int choices)
{
    return createVector<I_FrameVector3C>(I_FrameVector3C::FT_VECTOR_3C, sizeX, sizeY, sizeZ, choices, true);
}
} // namespace BufferApi
