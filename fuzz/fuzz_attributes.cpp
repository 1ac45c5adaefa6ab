// Feeds buffer files to the readers of the data-object attributes: the file is imported,
// its attributes are gathered with GetBufferAttributes, and every reader of the well-known
// attribute families runs on them (device data and their figures, camera numbers and
// labels, acquisition times, ADC position, AOI and coded marks, custom image tags,
// placeholders) and the export rows are written into memory. Each reader must give its
// defaults or one of the exceptions it names; any other exception, a crash, a sanitizer
// report or an allocation beyond libFuzzer's limit is a finding.
//
// Input layout: byte 0 selects the mode.
// - Even: the rest of the input is the file.
// - Odd: the rest is a list of attributes, each a key byte (a well-known name, the frame
//   or the buffer), a kind byte (text or list type), a length byte and that many value
//   bytes. They are written through buffer views into a buffer of two frames, which is
//   exported to an IM7 file and imported again.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/AdcAttributeFromBuffer.h"
#include "Core/DataObjects/AoiAttributes.h"
#include "Core/DataObjects/AttributeTools.h"
#include "Core/DataObjects/AttributesDictionary.h"
#include "Core/DataObjects/AttributesExporter.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/CameraAttributes.h"
#include "Core/DataObjects/CodedMark.h"
#include "Core/DataObjects/CustomImageTag.h"
#include "Core/DataObjects/DeviceDataAccess.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/DisableRawViewAttribute.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace DataObjects;

const char* const names[] = {
    "DevDataSources",
    "DevDataName0",
    "DevDataAlias0",
    "DevDataClass0",
    "DevDataChannel0",
    "DevDataScaleI0",
    "DevDataScaleX0",
    "DevDataTrace0",
    "DevDataReference0",
    "DevDataNamedValue0",
    "DevDataName1",
    "DevDataClass1",
    "DevDataTrace1",
    "DevDataReference1",
    "CustomImageTag_Count",
    "CustomImageTag0_Name",
    "CustomImageTag0_Value",
    "CustomImageTag1_Name",
    "AOIused",
    "FrameProcessing",
    "CorrectionMode",
    "InterrogationWindowSize",
    "CameraName",
    "Acq.Camera.Label",
    "Acq.Camera.Spectrum",
    "CamPixelSize",
    "Acq.Camera.ConversionFactor",
    "Acq.Camera.Noise",
    "Acq.Time",
    "AcqTime",
    "AcqTimeList",
    "AcqTimeSeries",
    "Timestamp",
    "_Time",
    "FrameDt",
    "CorrelationMode",
    "AcqPhase",
    "AcqCycle",
    "Acq.CycleLength",
    "CellSizeOrientation",
    "CodedMarker",
    "_DisableRawViewAndBgImage",
};
constexpr std::size_t nameCount = sizeof(names) / sizeof(names[0]);

//! A private folder of this process for the files of one run.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_attributes_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

//! The dictionary of the export rows: an empty one in a private application folder.
const AttributesDictionary& dictionary()
{
    static int argc = 1;
    static char program[] = "fuzz_attributes";
    static char* argv[] = {program, nullptr};
    static QCoreApplication app(argc, argv);
    static const std::unique_ptr<AttributesDictionary> instance = [] {
        RTE::Locations::Testing::setExecutableFolder(folder());
        return std::make_unique<AttributesDictionary>();
    }();
    return *instance;
}

//! Runs one reader; the exceptions that the readers name are expected.
template <typename F>
void guarded(F&& reader)
{
    try
    {
        reader();
    }
    catch (const RTE::Exception&)
    {
    }
    catch (const boost::numeric::bad_numeric_cast&)
    {
    }
    catch (const boost::bad_lexical_cast&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
}

template <typename T>
std::vector<T> listOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<T> list(size / sizeof(T));
    if (!list.empty())
        std::memcpy(list.data(), data, list.size() * sizeof(T));
    return list;
}

//! The attribute value of a kind byte and value bytes.
AttributeValue valueOf(std::uint8_t kind, const std::uint8_t* data, std::size_t size)
{
    switch (kind % 5)
    {
    case 1:
        return AttributeValue(listOf<unsigned short>(data, size));
    case 2:
        return AttributeValue(listOf<int>(data, size));
    case 3:
        return AttributeValue(listOf<float>(data, size));
    case 4:
        return AttributeValue(listOf<double>(data, size));
    default:
        return AttributeValue(QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    }
}

//! A buffer of two frames with the described attributes, written to an IM7 file.
bool writeDescribedFile(const std::uint8_t* data, std::size_t size, const QString& path)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
    BufferAttributes views[] = {BufferAttributes(*buffer), BufferAttributes(*buffer->GetFrame(0)),
                                BufferAttributes(*buffer->GetFrame(1))};
    std::size_t at = 0;
    while (at + 3 <= size)
    {
        const std::uint8_t key = data[at];
        const std::uint8_t kind = data[at + 1];
        const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
        at += 3;
        guarded([&] { views[(key >> 6) % 3].setAV(names[key % nameCount], valueOf(kind, data + at, length)); });
        at += length;
    }
    try
    {
        BufferApi::ExportBuffer(buffer.get(), path, {{"PackType", 0}});
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    return true;
}

void runReaders(const GlobalAndFrameAttributes& record, const std::shared_ptr<const BufferApi::I_Buffer>& buffer)
{
    const AttributesContainer& global = record.globalAttributes;
    const std::vector<AttributesContainer>& frames = record.frameAttributes;
    std::vector<RTE::DeviceDataT<double>> entries;
    guarded([&] { entries = GetAllDevData(global); });
    guarded([&] {
        for (const RTE::DeviceDataT<double>& entry : entries)
        {
            const DeviceDataAccess access(entry);
            access.getValuesAsList();
            access.getValueWithUnit(DevData::Reference);
            access.isTrace();
        }
    });
    guarded([&] { GetMeasuredAdcDevDataWithRangeList(global); });
    guarded([&] { GetAllDevDataWithRange(global); });
    guarded([&] {
        const DeviceData view(global);
        for (int i = 0; i < view.size(); ++i)
            view.nameAt(i);
        view.withNamesContaining(QStringLiteral("a"));
    });
    guarded([&] { GetDeviceDataByAlias(global, QStringLiteral("p")); });
    guarded([&] { GetRoboCoordinatesAsString(global); });
    guarded([&] { GetScanPositionZ(global); });
    guarded([&] { GetScanPositionZScaleI(global); });
    guarded([&] { RemoveDeviceDataEntry(global, QStringLiteral("a")); });
    guarded([&] { getCustomImageTags(global); });
    guarded([&] { record.contains(QStringLiteral("p - x"), AttributeScope::DeviceData); });
    guarded([&] { resolveAttributes(QStringLiteral("Run_<attr:CameraName>_<device:p>_<tag:Lens>"), record, true); });
    guarded([&] { GetAdcAttribute(buffer); });
    guarded([&] { IsRawViewAndBgImageDisabled(global); });
    for (const AttributesContainer* store : {&global, frames.empty() ? &global : &frames.front()})
    {
        guarded([&] { GetCameraNumbers(*store); });
        guarded([&] { GetCameraLabel(*store); });
        guarded([&] { hasIRAttribute(*store); });
        guarded([&] { GetCameraPixelSizeInMm(*store, 1.0); });
        guarded([&] { getConversionFactor(*store, 1.0); });
        guarded([&] { GetMultiAcqTimes(*store); });
        guarded([&] { GetAbsoluteTime(*store); });
        guarded([&] { getTimestamp(*store); });
        guarded([&] { getTimingIdentifier(*store); });
        guarded([&] { getValidFrameDtIfDifferentialMode(*store); });
        guarded([&] { GetAdcAttribute(*store); });
        guarded([&] { GetCycleAttribute(*store); });
        guarded([&] { GetAOIusedList(*store); });
        guarded([&] { IsImageCorrected(*store); });
        guarded([&] { getInterrogationWindowSize(*store, global); });
        guarded([&] { hasEllipseData(*store); });
        guarded([&] {
            const AttributeValue marks = store->attributeValue(CodedMark::getAttributeName());
            if (marks.IsList<double>())
                vectorToMarks(marks.value<std::vector<double>>());
        });
    }
    guarded([&] { GetCameraLabelsAndNumber(frames); });
    guarded([&] { createFrameIndexToCameraMapping(frames); });
    guarded([&] { indicesOfIRFrames(frames); });
    guarded([&] { isSingleExposure(record); });
    if (frames.size() >= 2)
        guarded([&] { GetDtFromAttributesInMicroSeconds(frames[0], frames[1]); });

    QString rows;
    QTextStream stream(&rows);
    const AttributesExporter exporter(dictionary());
    guarded([&] {
        for (const Attribute& attribute : global.toStdVector())
            exporter.write(stream, attribute, AttributeScope::Global);
    });
    guarded([&] { exporter.write(stream, frames); });
    guarded([&] { exporter.write(stream, entries); });
    guarded([&] {
        for (const CustomImageTag& tag : getCustomImageTags(global))
            exporter.write(stream, tag, AttributeScope::CustomImageTag);
    });
}

void writeFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    dictionary();
    const QString path = folder() + QStringLiteral("/input.im7");
    if ((data[0] & 1) == 0)
        writeFile(path, data + 1, size - 1);
    else if (!writeDescribedFile(data + 1, size - 1, path))
        return 0;
    std::shared_ptr<const BufferApi::I_Buffer> buffer;
    try
    {
        buffer.reset(BufferApi::ImportBuffer(path, {}));
    }
    catch (const RTE::Exception&)
    {
        return 0;
    }
    GlobalAndFrameAttributes record;
    guarded([&] { record = GetBufferAttributes(*buffer); });
    runReaders(record, buffer);
    return 0;
}
