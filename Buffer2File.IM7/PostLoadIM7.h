#pragma once

#include "Buffer2File.IM7/BufferIM7.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace BufferApi
{
class I_Buffer;

//! Brings a freshly loaded buffer into the current form: header attributes, old
//! acquisition-time attributes, byte images, profiles stored as one image and old
//! profile titles. Works only through the buffer, frame and attribute interfaces.
class WEXBASE_EXPORT PostLoadIM7
{
public:
    //! The series time of frames without one: "no acquisition time series value".
    static const char* const ACQTIMESERIES_NO_VALUE;

    explicit PostLoadIM7(I_Buffer* buffer) : m_buffer(buffer) {}

    //! Runs every step in order (the byte conversion only with convertByteToWord).
    static void Execute(I_Buffer* buffer, BufferPackType_t packType, bool convertByteToWord, bool legacyProfile,
                        bool planeTable, bool headerVersionValid);

    //! "_Header_PackType", "_Header_FrameTable"; removes the "Source..." attributes.
    void ChangeSimpleAttributes(BufferPackType_t packType, bool planeTable);
    //! Gives the first 32 frames "Acq.Time" (double array) and "AcqTimeSeries" from the
    //! old forms; true when any attribute changed.
    bool ChangeOldDtAttributesToAcqTime();
    //! Unsigned char image frames become unsigned short with the same values.
    void ConvertByteImageFramesToWord();
    //! Splits a single 2-D image of an old profile file into one frame per row.
    void ConvertLegacyProfile(bool legacyProfile, bool headerVersionValid);
    //! Moves frame titles "Title" to "_Title" when the buffer has "PreferredDisplayMode".
    void UpdateProfileDataTitleAttribute();

private:
    I_Buffer* m_buffer;
};
} // namespace BufferApi
