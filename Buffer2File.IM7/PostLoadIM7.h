#pragma once

#include "Buffer2File.IM7/BufferIM7.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <vector>

namespace BufferApi
{
class I_Buffer;

// The old acquisition-time attributes as both readers of buffer files turn them into
// per-frame times: the buffer model's (PostLoadIM7) and the data-object model's.
namespace OldTimeAttributes
{
//! Only the first frames of a file carry the old time attributes.
inline constexpr unsigned int TreatedFrames = 32;
//! Cameras 1 to 8 count their frames in slots 0 to 7; every other frame in slot 8.
inline constexpr int CameraSlots = 9;

//! The alternation slot of a camera number (1 for the first camera; -1 when the frame
//! names none).
WEXBASE_EXPORT int CameraSlot(int camera);

//! Line i of an old "FrameTimes" text for each of `count` frames: line 0 starts at the
//! first character; each line ends at the first line feed found from its second
//! character on (so only the last line can be empty); lines after the text's end are
//! empty. The line feeds are removed, nothing else.
WEXBASE_EXPORT std::vector<QString> FrameTimeLines(const QString& text, unsigned int count);

//! The per-frame "AcqTimeSeries" text of a series time of whole seconds and
//! nanoseconds: seconds directly followed by the microseconds as six digits
//! (12 s and 5000000 ns: "12005000"); without seconds (below 1) just the microseconds.
WEXBASE_EXPORT QString SeriesText(long long seconds, long long nanoseconds);
} // namespace OldTimeAttributes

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
