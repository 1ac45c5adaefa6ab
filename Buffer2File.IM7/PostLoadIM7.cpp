/*
 * Turns the old forms found in a just loaded buffer into the current ones, changing the buffer in
 * place. Execute runs the steps one after another on the same buffer, and later steps build on
 * what earlier ones left in the frames. The time step works in passes: old buffer-wide texts are
 * first spread over the frames as old-style texts, then these texts become double arrays and are
 * removed. The helpers in OldTimeAttributes do the text work and touch no buffer.
 */
#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Buffer2File.IM7/Container/LeadingNumbers.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameTimes.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace BufferApi
{
const char* const PostLoadIM7::ACQTIMESERIES_NO_VALUE = "no acquisition time series value";

namespace OldTimeAttributes
{
int CameraSlot(int camera)
{
    // Camera 8 gives slot 7, while 9, 0 and -1 share slot 8, so the result is a valid index into
    // an array of CameraSlots elements.
    return camera >= 1 && camera < CameraSlots ? camera - 1 : CameraSlots - 1;
}

std::vector<QString> FrameTimeLines(const QString& text, unsigned int count)
{
    std::vector<QString> lines(count);
    qsizetype start = 0;
    for (unsigned int i = 0; i < count && start < text.size(); ++i)
    {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), i == 0 ? 0 : start + 1);
        if (end < 0)
        {
            lines[i] = text.mid(start);
            start = text.size();
        }
        else
        {
            lines[i] = text.mid(start, end - start);
            start = end + 1;
        }
    }
    return lines;
}

QString SeriesText(long long seconds, long long nanoseconds)
{
    // The division drops what is below a microsecond: 1999 ns give 1. After whole seconds the zero
    // padding keeps the digits in place, so 12 s and 5000 ns give "12000005".
    const long long microseconds = nanoseconds / 1000;
    char text[48];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%lld", microseconds);
    else
        std::snprintf(text, sizeof text, "%lld%06lld", seconds, microseconds);
    return QString::fromLatin1(text);
}
} // namespace OldTimeAttributes

namespace
{
using namespace OldTimeAttributes;

//! The number at the start of a Latin-1 text as the C library's atof reads it in the
//! C locale; 0 when the text starts with no number.
double leadingNumber(const QString& text)
{
    return IM7Container::LeadingDouble(text.toLatin1().toStdString());
}

//! The series text of the buffer attribute "AcqTimeSeries": an int holds the seconds
//! (the nanoseconds are 0); a list of ints, as files store it, holds seconds and
//! nanoseconds (a list of one element only the seconds). None for other attributes.
std::optional<QString> seriesText(const I_AttributeBase* attribute)
{
    if (const auto* series = dynamic_cast<const I_Attribute<int>*>(attribute))
        return SeriesText(series->GetValue(), 0);
    const auto* list = dynamic_cast<const I_AttributePlane*>(attribute);
    I_PlaneBase* plane = list != nullptr ? list->GetPlane() : nullptr;
    // Only a single row of 32-bit ints counts. The width check makes values[0] readable; values[1]
    // is read only when there is a second column.
    if (plane == nullptr || plane->GetDataType() != DT_INT32 || plane->GetDataPointer() == nullptr ||
        plane->GetSizeY() != 1 || plane->GetSizeX() == 0)
        return std::nullopt;
    const int* values = static_cast<const int*>(plane->GetDataPointer());
    return SeriesText(values[0], plane->GetSizeX() > 1 ? values[1] : 0);
}
} // namespace

void PostLoadIM7::Execute(I_Buffer* buffer, BufferPackType_t packType, bool convertByteToWord, bool legacyProfile,
                          bool planeTable, bool headerVersionValid)
{
    // The order matters: the row frames of a split profile copy the attributes and take the pixel
    // type of their image, so times and byte images are converted before the split. Titles come
    // last, so that a "Title" copied to the row frames is moved in each of them.
    PostLoadIM7 fixUp(buffer);
    fixUp.ChangeSimpleAttributes(packType, planeTable);
    fixUp.ChangeOldDtAttributesToAcqTime();
    if (convertByteToWord)
        fixUp.ConvertByteImageFramesToWord();
    fixUp.ConvertLegacyProfile(legacyProfile, headerVersionValid);
    fixUp.UpdateProfileDataTitleAttribute();
}

void PostLoadIM7::ChangeSimpleAttributes(BufferPackType_t packType, bool planeTable)
{
    C_BufferAttributes attributes(m_buffer);
    attributes.SetString(Attr::headerPackType, QString::number(static_cast<int>(packType)));
    if (planeTable)
        attributes.SetString(Attr::headerFrameTable, QStringLiteral("1"));
    m_buffer->DeleteAttribute(Attr::sourceFileExp);
    m_buffer->DeleteAttribute(Attr::sourceSet);
    m_buffer->DeleteAttribute(Attr::sourceSetIndex);
}

bool PostLoadIM7::ChangeOldDtAttributesToAcqTime()
{
    const std::string frameTimesName = "FrameTimes";
    const std::string pivDtName = "PivDt";
    const std::string& acqTimeOld = Attr::acqTimeDeprecated;
    const std::string& acqTime = Attr::acqTime;
    const std::string& acqTimeSeries = Attr::acqTimeSeries;

    C_BufferAttributes bufferAttributes(m_buffer);
    const unsigned int count = std::min(m_buffer->GetFrameCount(), TreatedFrames);
    const QString frameTimes = bufferAttributes.GetString(frameTimesName);
    const QString pivDt = bufferAttributes.GetString(pivDtName);

    const std::optional<QString> seriesOfFile = seriesText(m_buffer->GetAttribute(acqTimeSeries));
    const bool hasSeries = seriesOfFile.has_value();
    const QString series = seriesOfFile.value_or(QString());
    // Without "FrameTimes" there is still one empty line per treated frame, so lines[i] below is
    // valid for each i.
    const std::vector<QString> lines =
        frameTimes.isEmpty() ? std::vector<QString>(count) : FrameTimeLines(frameTimes, count);

    bool changed = false;
    int counters[CameraSlots] = {};
    for (unsigned int i = 0; i < count; ++i)
    {
        I_Frame* frame = m_buffer->GetFrame(i);
        C_FrameAttributes attributes(frame);
        const int slot = CameraSlot(C_FrameTimesHelper(frame).GetCameraOfFrame());
        const bool noAcqTime = attributes.GetString(acqTimeOld).isEmpty();
        const bool noSeries = attributes.GetString(acqTimeSeries).isEmpty();
        // The buffer's series replaces one the frame already has, whereas the placeholder only
        // fills a gap.
        if (hasSeries)
            changed |= attributes.SetString(acqTimeSeries, series);
        else if (noSeries)
            changed |= attributes.SetString(acqTimeSeries, QString::fromLatin1(ACQTIMESERIES_NO_VALUE));
        if (noAcqTime)
        {
            // A non-empty "FrameTimes" line goes before "PivDt", which is given only to every
            // second frame of a camera slot. With "PivDt" as "10 us", no "FrameTimes" and frames
            // of cameras 1, 1, 2, 2, the values are "0 us", "10 us", "0 us", "10 us".
            QString value = QStringLiteral("0 us");
            if (!lines[i].isEmpty())
                value = lines[i];
            else if (!pivDt.isEmpty() && counters[slot] % 2 == 1)
                value = pivDt;
            changed |= attributes.SetString(acqTimeOld, value);
        }
        // Counted even when the frame had its own old time, so that the alternation within the
        // slot stays in step.
        ++counters[slot];
    }
    // The buffer-wide texts go only now that every treated frame has taken its share of them.
    if (!frameTimes.isEmpty())
    {
        m_buffer->DeleteAttribute(frameTimesName);
        changed = true;
    }
    if (!pivDt.isEmpty())
    {
        m_buffer->DeleteAttribute(pivDtName);
        changed = true;
    }

    for (unsigned int i = 0; i < count; ++i)
    {
        I_Frame* frame = m_buffer->GetFrame(i);
        const I_AttributeBase* attribute = frame->GetAttribute(acqTime);
        // An "Acq.Time" stored as text becomes an array of one double, 0 when the text starts with
        // no number. Values of other types stay as they are.
        if (attribute == nullptr || attribute->GetAttributeType() != AT_STRING)
            continue;
        C_FrameAttributes attributes(frame);
        const double value = leadingNumber(attributes.GetString(acqTime));
        attributes.Remove(acqTime);
        attributes.SetArray(acqTime, 1, DT_DOUBLE, &value);
        changed = true;
    }

    for (unsigned int i = 0; i < count; ++i)
    {
        I_Frame* frame = m_buffer->GetFrame(i);
        C_FrameAttributes attributes(frame);
        const QString text = attributes.GetString(acqTimeOld);
        if (text.isEmpty())
            continue;
        // An "Acq.Time" that is already there wins: the old text, even a "0 us" filled in above,
        // is then removed without being used.
        if (frame->GetAttribute(acqTime) == nullptr)
        {
            const double values[2] = {leadingNumber(text), 0.0};
            // A colon after the first character separates two numbers: "12.5:3" gives the array
            // 12.5, 3, and "10 us" gives just 10. A text that starts with a colon is stored as the
            // single value 0.
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            if (colon > 0)
            {
                const double pair[2] = {values[0], leadingNumber(text.mid(colon + 1))};
                attributes.SetArray(acqTime, 2, DT_DOUBLE, pair);
            }
            else
                attributes.SetArray(acqTime, 1, DT_DOUBLE, values);
        }
        attributes.Remove(acqTimeOld);
        changed = true;
    }
    return changed;
}

void PostLoadIM7::ConvertByteImageFramesToWord()
{
    for (unsigned int i = 0; i < m_buffer->GetFrameCount(); ++i)
    {
        auto* frame = dynamic_cast<I_FrameImage*>(m_buffer->GetFrame(i));
        // Frames that are no image frames fail the cast and are left alone, as are images of other
        // pixel types.
        if (frame != nullptr && frame->GetDataType() == DT_BYTE)
            frame->ChangeComponentsDataType(I_FrameImage::COMPONENT_PIXEL, DT_WORD, true);
    }
}

void PostLoadIM7::ConvertLegacyProfile(bool legacyProfile, bool headerVersionValid)
{
    C_BufferAttributes attributes(m_buffer);
    const std::string& viewPlotMode = Attr::viewPlotMode;
    const std::string& viewWinType = Attr::viewWinType;
    // With a valid header version, a missing plot mode means there is nothing to split. With an
    // invalid one the checks below decide, whether or not the mode is there.
    if (headerVersionValid && attributes.GetString(viewPlotMode).isEmpty())
        return;
    if (m_buffer->GetFrameCount() != 1)
        return;
    auto* source = dynamic_cast<I_FrameImage*>(m_buffer->GetFrame(0));
    if (source == nullptr)
        return;
    const unsigned int sizeX = source->GetSizeX();
    const unsigned int sizeY = source->GetSizeY();
    if (sizeY < 2)
        return;
    // The legacy flag only supplies a missing window type; one stored in the file is kept and,
    // unless it is "2", prevents the split. The value set here stays in the buffer even when the
    // two-row check below returns early.
    if (attributes.GetString(viewWinType).isEmpty() && legacyProfile)
        attributes.SetString(viewWinType, QStringLiteral("2"));
    if (attributes.GetString(viewWinType) != QLatin1String("2"))
        return;
    // Two rows with plot mode "1" or "2" stay together in one image; with three or more rows the
    // mode is not looked at.
    if (sizeY == 2)
    {
        const QString mode = attributes.GetString(viewPlotMode);
        if (mode == QLatin1String("1") || mode == QLatin1String("2"))
            return;
    }

    I_PlaneBase* pixels = source->GetPixelPlane(0);
    const int maskIndex = source->GetComponentIndex(I_Frame::COMPONENT_MASK);
    I_PlaneBase* mask = maskIndex >= 0 ? source->GetComponentPlane(maskIndex, 0) : nullptr;
    const E_DataType type = source->GetDataType();
    // Each row becomes a frame of its own with height 1: an image of 640 x 3 gives three frames of
    // 640 x 1. Only pixel plane 0 and mask plane 0 are copied.
    for (unsigned int row = 0; row < sizeY; ++row)
    {
        I_FrameImage* profile = m_buffer->CreateFrameImage(sizeX, 1, 1, type);
        if (profile == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("Can't create a frame of the file's format."));
        profile->CopyScales(source);
        profile->CopyAttributes(source->GetAttributes());
        I_PlaneBase* target = profile->GetPixelPlane(0);
        I_PlaneBase* targetMask = nullptr;
        // When the mask can't be created, targetMask stays null and the row is copied without one.
        if (mask != nullptr && profile->CreateMask())
            targetMask = profile->GetComponentPlane(profile->GetComponentIndex(I_Frame::COMPONENT_MASK), 0);
        for (unsigned int x = 0; x < sizeX; ++x)
        {
            target->SetPixelFast(x, 0, pixels->GetPixelFast(x, row));
            if (targetMask != nullptr)
                targetMask->SetPixelFast(x, 0, mask->GetPixelFast(x, row));
        }
    }
    // The source supplies pixels, mask, scales and attributes to every row, so it may go only
    // after the last one is copied.
    m_buffer->DeleteFrame(0);
}

void PostLoadIM7::UpdateProfileDataTitleAttribute()
{
    if (m_buffer->GetAttribute(Attr::preferredDisplayMode) == nullptr)
        return;
    const std::string oldTitle = "Title";
    for (unsigned int i = 0; i < m_buffer->GetFrameCount(); ++i)
    {
        I_Frame* frame = m_buffer->GetFrame(i);
        // Without this check a frame that has no old title would be given an empty new one.
        if (frame->GetAttribute(oldTitle) == nullptr)
            continue;
        C_FrameAttributes attributes(frame);
        // The text is taken out before its attribute is removed, then stored under the new name.
        const QString title = attributes.GetString(oldTitle);
        attributes.Remove(oldTitle);
        attributes.SetString(Attr::title, title);
    }
}
} // namespace BufferApi
