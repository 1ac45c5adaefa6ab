#pragma once

// The camera number and acquisition times that recordings store per frame as text
// attributes ("CameraName", "AcqTime", "AcqTimeSeries", "FrameDt"). Times are in whatever
// unit the attributes hold.

#include "Core/Buffer/FrameHelperBase.h"
#include "Core/Common/WexbaseExport.h"

#include <list>

namespace BufferApi
{
//! Reads camera and times of one frame. The time operations answer a result code and
//! never throw; their outputs are 0 where nothing could be read.
class WEXBASE_EXPORT C_FrameTimesHelper : public C_FrameHelperBase
{
public:
    //! Result codes of the time operations.
    enum Result : unsigned int
    {
        TIME_OK = 0,
        TIME_ATTRIBUTE_MISSING = 2, //!< the attribute needed is missing or empty
        TIME_NO_ABSOLUTE_TIME = 3,  //!< neither "AcqTime" nor "AcqTimeSeries"
        TIME_NO_FRAME = 4,
        TIME_NO_SECOND_EXPOSURE = 16, //!< "AcqTime" holds no ":"
    };

    using C_FrameHelperBase::C_FrameHelperBase;

    //! The leading integer of "CameraName"; −1 without frame or text.
    int GetCameraOfFrame() const;
    //! Camera 1 is 0; −1 where GetCameraOfFrame is negative.
    int GetCameraOfFrame0Based() const;
    //! acqTime: the first number of "AcqTime"; seriesTime: the number of "AcqTimeSeries".
    unsigned int GetAbsFrameTime(double& acqTime, double& seriesTime) const;
    //! The number of "FrameDt".
    unsigned int GetVectorIntraFrameTime(double& dt) const;
    //! Between the two exposures of the frame: second − first time of "AcqTime", or
    //! "FrameDt" for vector frames.
    unsigned int GetIntraFrameTime(double& dt) const;
    //! From this frame to the other (the exposures of this frame for itself, the absolute
    //! time of this frame for null).
    unsigned int GetInterFrameTime(I_Frame* other, double& dt) const;
};

//! The cameras of the frames of a buffer.
class WEXBASE_EXPORT C_CameraFrameMapping
{
public:
    //! Throws RTE::Exception "Buffer must not be NULL." for a null buffer.
    explicit C_CameraFrameMapping(const I_Buffer* buffer);

    //! The leading integer of the frame's "CameraName"; −1 without frame or text.
    int GetCameraOfFrame(unsigned int frameIndex) const;
    //! The frames of the camera in ascending order (−1: the frames without camera number).
    std::list<unsigned int> GetFramesOfCamera(int camera) const;

private:
    const I_Buffer* m_buffer;
};
} // namespace BufferApi
