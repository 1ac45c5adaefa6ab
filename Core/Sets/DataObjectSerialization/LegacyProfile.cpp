/*
 * Handles two compatibility steps for loaded image buffers. One recognises a single-frame image
 * whose rows are meant as separate profiles and splits it into a buffer with one frame per row.
 * The other spreads the global timing texts over the frames as per-frame attributes, removes the
 * non-empty global originals it has used up, and then converts each treated frame's time
 * attributes. The profile check may itself write a global attribute, so it needs the attributes as
 * modifiable data. The conversion does not repeat the check and only requires at least one frame.
 */
#include "Core/Sets/DataObjectSerialization/LegacyProfile.h"

#include "Buffer2File.IM7/Container/LeadingNumbers.h"
#include "Buffer2File.IM7/PostLoadIM7.h"

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/Sets/StreamSetConversion.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Utils/StringConversion.h"

#include <QVersionNumber>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace PrivateBufferIM7
{
namespace
{
using DataObjects::AttributesContainer;
using namespace BufferApi::OldTimeAttributes;

// Callers take an empty text as "not set", so an attribute that is present but empty is handled
// like an absent one.
QString textOf(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.attributeValue(name).toString();
}

//! The per-frame series text of the global "AcqTimeSeries" (seconds, nanoseconds); none
//! when it is no list of integers. A list of one element holds the seconds alone.
std::optional<QString> seriesText(const AttributesContainer& global)
{
    const std::string& name = Attr::acqTimeSeries;
    if (!global.contains(name))
        return std::nullopt;
    std::vector<int> series;
    try
    {
        // A value that is no integer list throws here and counts as absent, so the frames later
        // get the no-value text instead of the load failing.
        series = global.attributeValue(name).value<std::vector<int>>();
    }
    catch (const RTE::Exception&)
    {
        return std::nullopt;
    }
    if (series.empty())
        return std::nullopt;
    return SeriesText(series[0], series.size() > 1 ? series[1] : 0);
}

//! The camera slot of a frame from the leading number of its "CameraName".
int cameraSlotOf(const AttributesContainer& frame)
{
    const QString camera = textOf(frame, Attr::cameraName);
    // The number is clamped to -1 to 1000 while still a long long, so a huge leading number cannot
    // wrap when narrowed to int. An empty name gives -1.
    return CameraSlot(camera.isEmpty() ? -1
                                       : static_cast<int>(std::clamp<long long>(
                                             IM7Container::LeadingInteger(Hn::toStdString(camera)), -1, 1000)));
}
} // namespace

bool IsLegacyProfile(const DataObjects::BufferStructureInformation& structure,
                     DataObjects::GlobalAndFrameAttributes& attributes)
{
    if (!structure.softwareVersion.isNull() && structure.softwareVersion > QVersionNumber(0, 0))
        return false;
    if (structure.frameCount != 1 || !structure.isImage || structure.height < 2)
        return false;
    AttributesContainer& global = attributes.globalAttributes;
    // The default is stored, not just assumed, and it stays in the attributes even when a test
    // below returns false.
    if (textOf(global, Attr::viewWinType).isEmpty())
        global.setValue(Attr::viewWinType, QStringLiteral("2"));
    if (textOf(global, Attr::viewWinType) != QLatin1String("2"))
        return false;
    // Two rows are the ambiguous case: a plot mode that is present must then be "0". With three or
    // more rows the plot mode is not looked at.
    if (structure.height != 2 || !global.contains(Attr::viewPlotMode))
        return true;
    return textOf(global, Attr::viewPlotMode) == QLatin1String("0");
}

// Only plane 0 of frame 0 is read; a 100 × 5 plane becomes five frames of 100 × 1. Pixels, mask,
// scales and frame attributes are copied, so the source stays unchanged.
template <typename T>
std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile(const DataObjects::ImageBuffer<T>& source)
{
    RTE_PRECONDITION(source.getFrameCount() > 0);
    const DataObjects::ImageVolume<T>& frame = source.getFrame(0);
    const DataObjects::Image<T>& plane = frame.getPlane(0);
    const unsigned int width = plane.GetWidth();
    const unsigned int rows = plane.GetHeight();
    auto profiles = std::make_unique<DataObjects::ImageBuffer<T>>(width, 1u, 1u, rows, true);
    profiles->SetGlobalAttributes(source.GetGlobalAttributes());
    const T* pixels = plane.GetRawPointer();
    const bool* mask = plane.GetMask().GetRawPointer();
    for (unsigned int row = 0; row < rows; ++row)
    {
        DataObjects::ImageVolume<T>& profile = profiles->getFrame(row);
        DataObjects::Image<T>& target = profile.getPlane(0);
        // Widened before multiplying so that the offset cannot wrap in 32 bits; row 3 of width 100
        // starts at element 300.
        const std::size_t first = std::size_t(row) * width;
        std::memcpy(target.GetRawPointer(), pixels + first, width * sizeof(T));
        std::memcpy(target.GetMask().GetRawPointer(), mask + first, width * sizeof(bool));
        target.SetScaleX(plane.GetScaleX());
        target.SetScaleY(plane.GetScaleY());
        target.SetScaleZ(plane.GetScaleZ());
        target.SetScaleI(plane.GetScaleI());
        profile.SetAttributes(frame.GetAttributes());
    }
    return profiles;
}

// The template body is visible only in this source file, so a further pixel type needs its own
// instantiation here to link.
template std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile<unsigned short>(
    const DataObjects::ImageBuffer<unsigned short>&);
template std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile<float>(
    const DataObjects::ImageBuffer<float>&);

void PostLoadIM7_ChangeOldDtAttributesToAcqTime(DataObjects::GlobalAndFrameAttributes& attributes)
{
    const std::string frameTimesName = "FrameTimes";
    const std::string pivDtName = "PivDt";
    const std::string& acqTimeOld = Attr::acqTimeDeprecated;
    const std::string& acqTimeSeries = Attr::acqTimeSeries;

    AttributesContainer& global = attributes.globalAttributes;
    const QString pivDt = textOf(global, pivDtName);
    const QString frameTimes = textOf(global, frameTimesName);
    const std::optional<QString> series = seriesText(global);
    // Frames from index TreatedFrames on are left untouched by both loops below.
    const auto count =
        static_cast<unsigned int>(std::min<std::size_t>(attributes.frameAttributes.size(), std::size_t(TreatedFrames)));
    std::vector<QString> lines = FrameTimeLines(frameTimes, count);
    // A line after an empty one begins with the line feed that ended it.
    for (QString& line : lines)
        line.remove(QLatin1Char('\n'));

    // Counts the frames met so far per camera slot, so that the odd and even frames of each camera
    // are told apart even when cameras are interleaved.
    int counters[CameraSlots] = {};
    for (unsigned int i = 0; i < count; ++i)
    {
        AttributesContainer& frame = attributes.frameAttributes[i];
        const int slot = cameraSlotOf(frame);
        // A frame keeps a series time of its own.
        if (textOf(frame, acqTimeSeries).isEmpty())
            frame.setValue(acqTimeSeries,
                           series.value_or(QString::fromLatin1(BufferApi::PostLoadIM7::ACQTIMESERIES_NO_VALUE)));
        if (textOf(frame, acqTimeOld).isEmpty())
        {
            // The frame's own line wins, then PivDt for every second frame of a slot, then "0 us".
            // With PivDt "10 us" and no lines, three frames of one slot get "0 us", "10 us", "0
            // us".
            QString value = QStringLiteral("0 us");
            if (!lines[i].isEmpty())
                value = lines[i];
            else if (!pivDt.isEmpty() && counters[slot] % 2 == 1)
                value = pivDt;
            frame.setValue(acqTimeOld, value);
        }
        // Advances also for frames that kept their own time, otherwise the pairing of later frames
        // would shift.
        ++counters[slot];
    }
    if (!frameTimes.isEmpty())
        global.remove(frameTimesName);
    if (!pivDt.isEmpty())
        global.remove(pivDtName);

    for (unsigned int i = 0; i < count; ++i)
        SetApi::ConvertAcqTimeAttribute(attributes.frameAttributes[i]);
}
} // namespace PrivateBufferIM7
