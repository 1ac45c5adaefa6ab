// The attributes of a recording: device data, camera names and acquisition times are
// given to a buffer through attribute views, the buffer goes through an IM7 file, and
// what comes back is read with the typed readers, turned into a file name and exported
// as a semicolon-separated file. Every attribute written, global and of each frame, is
// compared with the one read back, and one line gives the verdict.
//
// Usage: attributes [folder]   (files go to a temporary folder unless one is given)

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/Common/UnitsRegistry.h"
#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/AttributeTools.h"
#include "Core/DataObjects/AttributesDictionary.h"
#include "Core/DataObjects/AttributesExporter.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/CameraAttributes.h"
#include "Core/DataObjects/CustomImageTag.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/DeviceDataAccess.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

using namespace DataObjects;

namespace
{
// One stream shared by all functions here, made on first use. It has its own buffer in front of
// stdout, so text appears only after a flush, which run does at its end.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Builds one device entry. The unit and the description "value" go on the second scale only; the
// first is an identity scale without texts. A trace of one number serves as a single reading, a
// longer one as a series.
std::unique_ptr<RTE::DeviceData> device(unsigned int deviceClass, const char* name, const char* alias, const char* unit,
                                        std::vector<double> trace)
{
    auto record = std::make_shared<RTE::DeviceDataStatic>(
        deviceClass, QString::fromUtf8(name), QString::fromUtf8(alias), Hn::LinearScale(1, 0, {}, {}),
        Hn::LinearScale(1, 0, QString::fromUtf8(unit), QStringLiteral("value")), 0);
    return std::make_unique<RTE::DeviceDataT<double>>(record, trace);
}

//! A buffer of two camera images whose attributes describe a double-frame recording.
std::unique_ptr<BufferApi::I_Buffer> recording()
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferAttributes global(*buffer);
    global.setAV("Gain", AttributeValue(2));
    // The pattern in run refers to this tag by its name, Lens.
    setCustomImageTags({{QStringLiteral("Lens"), QStringLiteral("f/2.8")}}, global);
    RTE::DeviceDataCollection devices;
    // Three kinds of entry: a series of four values, a single reading and a robot position of six
    // numbers. The alias p is what the name pattern in run looks up.
    devices.Append(device(0, "Pressure", "p", "bar", {1.0, 1.5, 2.0, 2.5}));
    devices.Append(device(1, "Laser energy", "E", "mJ", {120.0}));
    devices.Append(device(5, "RdkTargetScan_1 RobotControl.RoboDK", "Robot", "mm", {12, -3.5, 100, 0, 90, 180}));
    // The sink turns the devices into global attributes of the buffer. That is how they get into
    // the file, and why run can rebuild them from the global attributes alone.
    DataObjectAttributeSink sink(global);
    devices.Write(sink);

    for (int i = 0; i < 2; ++i)
    {
        // The buffer keeps ownership of the frame. Its pixels are not filled in, since only
        // attributes are compared.
        BufferApi::I_Frame* frame = buffer->CreateFrameImage(8, 6, 1, BufferApi::DT_WORD);
        BufferAttributes attributes(*frame);
        // Frame 0 becomes camera 1 with the label Left, frame 1 camera 2 with the label Right.
        attributes.setAV("CameraName", AttributeValue(QString::number(i + 1)));
        attributes.setAV("Acq.Camera.Label", AttributeValue(i == 0 ? "Left" : "Right"));
        SetAcqTimeSeries(attributes, 12.5);
        // Gives 0 for the first frame and 250 for the second, the same distance as the frame dt
        // set below. The series time of 12.5 is equal for both.
        SetMultiAcqTimes(attributes, {250.0 * i});
        SetFrameDt(attributes, 250);
        attributes.setAV("Timestamp", AttributeValue("2024-05-06T07:08:09,5Z"));
    }
    return buffer;
}

void print(const GlobalAndFrameAttributes& record)
{
    // Line breaks inside global values are printed as a visible \n, so each global attribute stays
    // on one output line.
    out() << "Global attributes:\n";
    for (const Attribute& attribute : record.globalAttributes.toStdVector())
        out() << "  " << QString::fromLatin1(attribute.name) << " = "
              << attribute.value.toString().replace(QLatin1Char('\n'), QStringLiteral("\\n")) << '\n';
    for (std::size_t i = 0; i < record.frameAttributes.size(); ++i)
    {
        out() << "Frame " << i << " attributes:\n";
        for (const Attribute& attribute : record.frameAttributes[i].toStdVector())
            out() << "  " << QString::fromLatin1(attribute.name) << " = " << attribute.value.toString() << '\n';
    }
}

//! The attributes of `written` that `read` lacks or holds with another value, as
//! "scope name" texts; `count` is the number of attributes compared.
QStringList differences(const GlobalAndFrameAttributes& written, const GlobalAndFrameAttributes& read,
                        std::size_t& count)
{
    // The comparison runs one way: attributes found only in the buffer read back are not reported,
    // so a reader may add its own. The caller must start the count at zero, as it is only ever
    // increased here.
    QStringList differing;
    const auto compare = [&](const AttributesContainer& a, const AttributesContainer& b, const QString& scope) {
        for (const Attribute& attribute : a.toStdVector())
        {
            // Counted before the test, so a missing attribute is part of the total too.
            ++count;
            // Presence is tested first; otherwise a missing attribute whose written value equals
            // the lookup's fallback could pass as kept.
            if (!b.contains(attribute.name) || !(b.attributeValue(attribute.name) == attribute.value))
                differing << scope + QLatin1Char(' ') + QString::fromLatin1(attribute.name);
        }
    };
    compare(written.globalAttributes, read.globalAttributes, QStringLiteral("global"));
    if (written.frameAttributes.size() != read.frameAttributes.size())
        differing << QStringLiteral("frame count");
    // Only frames present on both sides are compared. With two written and one read, the list gets
    // "frame count" once and frame 0 is still checked.
    for (std::size_t i = 0; i < std::min(written.frameAttributes.size(), read.frameAttributes.size()); ++i)
        compare(written.frameAttributes[i], read.frameAttributes[i], QStringLiteral("frame %1").arg(i));
    return differing;
}

// Returns the exit code: 0 if every written attribute came back equal, 1 if one differs or the
// export file cannot be opened. Exceptions are left to main.
int run(const QString& folder)
{
    const QString path = folder + QStringLiteral("/B00001.im7");
    const std::unique_ptr<BufferApi::I_Buffer> written = recording();
    BufferApi::ExportBuffer(written.get(), path, {{"PackType", 2}});
    const std::unique_ptr<BufferApi::I_Buffer> read(BufferApi::ImportBuffer(path, {}));
    out() << "Wrote and read " << path << '\n';

    // Everything printed from here on comes from this record of the buffer read back, so the
    // output shows what survived the file, not what was set in memory.
    const GlobalAndFrameAttributes record = GetBufferAttributes(*read);
    print(record);

    out() << "Device data:\n";
    for (const RTE::DeviceDataT<double>& entry : GetAllDevData(record.globalAttributes))
        out() << "  " << entry.getName() << " (" << entry.getAlias()
              << "): " << DeviceDataAccess(entry).getValueAsString() << '\n';
    out() << "  Robot position: " << GetRoboCoordinatesAsString(record.globalAttributes) << '\n';

    out() << "Cameras:";
    for (const CameraLabelAndNumber& camera : GetCameraLabelsAndNumber(record.frameAttributes))
        out() << ' ' << QString::fromStdString(camera.label) << " = " << camera.number << ';';
    out() << " single exposure: " << (isSingleExposure(record) ? "yes" : "no") << '\n';

    out() << "Times:\n";
    for (std::size_t i = 0; i < record.frameAttributes.size(); ++i)
    {
        const AttributesContainer& frame = record.frameAttributes[i];
        out() << "  frame " << i << ": series " << GetAcqTimeSeries(frame) << " us, acquisition " << GetAcqTime(frame)
              << " us, absolute " << GetAbsoluteTime(frame) << " us, frame dt "
              << frame.attributeValue("FrameDt").toString() << ", identifier " << getTimingIdentifier(frame) << '\n';
    }
    // Relies on the two frames that recording creates; a recording with fewer would need a check
    // before this access.
    out() << "  between the frames: "
          << GetDtFromAttributesInMicroSeconds(record.frameAttributes[0], record.frameAttributes[1]) << " us\n";

    // Three kinds of placeholder: an attribute by name, a custom image tag by name and a device by
    // its alias. They match the Gain, Lens and p set in recording.
    const QString pattern = QStringLiteral("Run_<attr:Gain>_<tag:Lens>_<device:p>");
    out() << "Name " << pattern << " -> " << resolveAttributes(pattern, record, true) << '\n';

    const QString exportPath = folder + QStringLiteral("/attributes.csv");
    AttributesExporter(AttributesDictionary::getInstance()).exportTo(record, exportPath);
    QFile exported(exportPath);
    if (!exported.open(QIODevice::ReadOnly))
        return 1;
    // The text is read from the disk again, so it shows the file as the exporter left it.
    out() << "Export file " << exportPath << ":\n" << QString::fromUtf8(exported.readAll());

    std::size_t compared = 0;
    // The written buffer is still in memory and goes through the same GetBufferAttributes as the
    // one read, so both sides have the same form.
    const QStringList differing = differences(GetBufferAttributes(*written), record, compared);
    out() << "Every attribute read back equals what was written: " << (differing.isEmpty() ? "yes" : "no") << " ("
          << compared << " attributes compared" << (differing.isEmpty() ? QString() : ", differing: ")
          << differing.join(QStringLiteral(", ")) << ")\n";
    out().flush();
    return differing.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvoren"));
    QCoreApplication::setApplicationName(QStringLiteral("Wexbase attributes example"));
    // Done before run, which builds the scales with units such as bar and mJ.
    RTE::registerDefaultUnits();
    // Created even when a folder is given. It lives until main returns and then removes its
    // contents, so the files outlast the program only in a folder named on the command line.
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    // Makes missing parent folders as well and accepts a folder that already exists.
    QDir().mkpath(folder);
    try
    {
        return run(folder);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "attributes: %s\n", e.what());
        return 1;
    }
}
