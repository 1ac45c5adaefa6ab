// Hypersampling: a small engine recording (five camera images with a pressure channel in
// their device data, the cycle timestamps "Timestamps.bin", the view settings
// "Parameters2.xml" and the ".set" file naming "HyperSamplingSet") is written, opened
// through the set factory and read as a crank-angle view: first the raw images in
// recorded order, then, for every 10 degrees, the nearest image. For each buffer the
// program prints the index, "AcqPhase", "AcqPhase.Actual" and the engine speed at the
// image. The timestamps are then saved as "HyperSamplingTimeStamps.bin" and read back.
// Checked against the recording: the raw view holds the five images at their crank angles,
// the nearest view steps by 10 degrees and shows at each step the image nearest to it, and the
// timestamps read back unchanged; the last line is the verdict. The exit code is 1 when
// something does not read back as written.
//
// Usage: hypersampling [folder]   (the recording goes into folder/Engine; default: a
// temporary folder that is removed at the end)

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/HypersamplingSet.h"
#include "Core/Sets/HypersamplingTimestamps.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Parameter/ParameterStorage.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace
{
constexpr long long cdmPeriod = 100000000; // 100 µs per degree: 1666.7 rpm
constexpr unsigned int cdmCount = 720;
const double imageAngles[] = {-20.0, -7.5, 3.0, 14.0, 26.5};

RTE::TimeSpan timeOfAngle(double angle)
{
    return RTE::TimeSpan(static_cast<long long>((angle + 360.0) * cdmPeriod));
}

RTE::CycleTimestamps engineCycle()
{
    const RTE::DegreesPerCycle d(720);
    RTE::CycleTimestamps::Settings settings;
    settings.degreesPerCycle = d;
    settings.cdmsPerCycle = cdmCount;
    settings.startTime = RTE::TimeSpan(0);
    settings.nextStartTime = RTE::TimeSpan(cdmCount * cdmPeriod);
    settings.minimalPprDistance = RTE::CrankAngle(2.0, d);
    settings.cycle = 11;
    std::vector<RTE::TimeSpan> cdms;
    for (unsigned int k = 0; k < cdmCount; ++k)
        cdms.emplace_back(k * cdmPeriod);
    std::vector<RTE::TimeSpan> exposures;
    for (const double angle : imageAngles)
        exposures.push_back(timeOfAngle(angle));
    return RTE::CycleTimestamps(settings, cdms, exposures);
}

void writeRecording(const QString& path)
{
    // The timestamp file is never written over: a recording of an earlier run goes first.
    QDir(path).removeRecursively();
    QFile::remove(path + QStringLiteral(".set"));
    QDir().mkpath(path);
    QFile setFile(path + QStringLiteral(".set"));
    if (!setFile.open(QIODevice::WriteOnly) ||
        setFile.write("#GROUP Sets\nSetIdentifier = \"HyperSamplingSet\";\n") < 0)
        throw std::runtime_error("cannot write the .set file");
    setFile.close();
    for (unsigned int i = 0; i < std::size(imageAngles); ++i)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        buffer->CreateFrameImage(64, 48, 1, BufferApi::DT_WORD);
        RTE::DeviceDataCollection devices;
        devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
            std::make_shared<RTE::DeviceDataStatic>(2u, QStringLiteral("A/D Converter, Channel 1"),
                                                    QStringLiteral("Cylinder pressure"), Hn::LinearScale(),
                                                    Hn::LinearScale(1.0, 0.0, QStringLiteral("bar"), QString()), 1u),
            std::vector<double>{1.0 + i}));
        BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
        devices.Write(sink);
        BufferApi::ExportBuffer(buffer.get(), path + QStringLiteral("/B%1.im7").arg(i + 1, 5, 10, QLatin1Char('0')),
                                {});
    }
    engineCycle().store(path);
    const std::shared_ptr<RTE::Parameter::C_Tree> parameters = SetApi::Private::HypersamplingSet::defaultParameters();
    parameters->GetDouble(QStringLiteral("Hypersampling.ViewingResolution"))->SetValue(10.0);
    Storage::SettingsDocument document;
    Storage::SerializeTo(document, parameters);
    if (!document.SaveAs(path + QStringLiteral("/Parameters2.xml")))
        throw std::runtime_error("cannot write Parameters2.xml");
}

QString frameText(const BufferApi::I_Buffer& buffer, const char* key)
{
    return BufferApi::C_FrameAttributes(buffer.GetFrame(0)).GetString(key);
}

//! The value of the device-data entry named so, or "-".
QString speedOf(BufferApi::I_Buffer& buffer, const QString& name)
{
    const DataObjects::BufferAttributes attributes(buffer);
    for (int i = 0;; ++i)
    {
        const std::string index = std::to_string(i);
        if (!attributes.contains("DevDataName" + index))
            return QStringLiteral("-");
        if (attributes.attributeValue("DevDataName" + index).toString() == name)
            return QString::number(attributes.attributeValue("DevDataTrace" + index).value<std::vector<float>>().at(0),
                                   'f', 1);
    }
}

//! The crank angle of a phase text ("-7.50 °CA"), NaN when there is none.
double angleOf(const QString& phase)
{
    bool ok = false;
    const double angle = phase.section(u' ', 0, 0).toDouble(&ok);
    return ok ? angle : std::nan("");
}

//! Whether two crank angles name the same place in the 720 degree cycle, to the printed
//! hundredth of a degree.
bool sameAngle(double a, double b)
{
    const double difference = std::remainder(a - b, 720.0);
    return std::abs(difference) < 0.006;
}

struct ViewBuffer
{
    double phase;
    double actual;
};

//! Prints the view's buffers and gives their phases.
std::vector<ViewBuffer> printView(SetApi::I_Set& set, const char* title)
{
    std::vector<ViewBuffer> buffers;
    std::printf("%s: %u buffers\n", title, set.getSize());
    std::printf("  %5s  %-12s  %-16s  %s\n", "index", "AcqPhase", "AcqPhase.Actual", "Engine.Speed (rpm)");
    for (unsigned int i = 0; i < set.getSize(); ++i)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(i);
        if (!buffer)
        {
            std::printf("  %5u  (no buffer)\n", i);
            buffers.push_back({std::nan(""), std::nan("")});
            continue;
        }
        const QString phase = frameText(*buffer, "AcqPhase");
        const QString actual = frameText(*buffer, "AcqPhase.Actual");
        std::printf("  %5u  %-12s  %-16s  %s\n", i, phase.toUtf8().constData(),
                    (actual.isEmpty() ? QStringLiteral("-") : actual).toUtf8().constData(),
                    speedOf(*buffer, QStringLiteral("Engine.Speed")).toUtf8().constData());
        buffers.push_back({angleOf(phase), angleOf(actual)});
    }
    return buffers;
}

//! The raw view: the images in recorded order at their crank angles.
bool rawViewAsRecorded(const std::vector<ViewBuffer>& view)
{
    if (view.size() != std::size(imageAngles))
        return false;
    for (std::size_t i = 0; i < view.size(); ++i)
        if (!sameAngle(view[i].phase, imageAngles[i]))
            return false;
    return true;
}

//! The nearest view: steps of `step` degrees, each showing the image whose angle is nearest
//! to the step's (the earlier one when two are equally near).
bool nearestViewAsRecorded(const std::vector<ViewBuffer>& view, double step)
{
    if (view.empty())
        return false;
    for (std::size_t i = 0; i < view.size(); ++i)
    {
        if (i > 0 && !sameAngle(view[i].phase - view[i - 1].phase, step))
            return false;
        std::size_t nearest = 0;
        for (std::size_t k = 1; k < std::size(imageAngles); ++k)
            if (std::abs(view[i].phase - imageAngles[k]) < std::abs(view[i].phase - imageAngles[nearest]))
                nearest = k;
        if (!sameAngle(view[i].actual, imageAngles[nearest]))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = folder + QStringLiteral("/Engine");
    try
    {
        writeRecording(path);
        const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
        auto* hypersampling = dynamic_cast<SetApi::Private::HypersamplingSet*>(set.get());
        if (!hypersampling)
        {
            std::printf("the factory did not open a hypersampling set\n");
            return 1;
        }
        std::printf("hypersampling set %s (%s)\n", set->GetTitle().toUtf8().constData(),
                    set->GetTypeIdentifier().toUtf8().constData());
        const bool raw = rawViewAsRecorded(printView(*set, "Raw"));
        std::printf("raw view: the five images at their crank angles: %s\n", raw ? "yes" : "no");
        set->GetParameterTree()->GetEnumeration(QStringLiteral("Hypersampling.ComputationMethod"))->SetCurrentEntry(3);
        const bool nearest = nearestViewAsRecorded(printView(*set, "Nearest at 10 \u00B0CA"), 10.0);
        std::printf("nearest view: 10 degree steps, each the nearest image: %s\n", nearest ? "yes" : "no");

        SetApi::HypersamplingTimestamps timestamps;
        const RTE::CycleTimestamps cycle = engineCycle();
        timestamps.setCycleStart(*cycle.start());
        timestamps.setExposures(cycle.exposures());
        timestamps.setCdms(cycle.cdms());
        if (!timestamps.save(path))
        {
            std::printf("saving HyperSamplingTimeStamps.bin failed\n");
            return 1;
        }
        SetApi::HypersamplingTimestamps back;
        const bool same = back.load(path) && back.exposures() == timestamps.exposures() &&
                          back.cdms() == timestamps.cdms() && back.cycleStart() == timestamps.cycleStart();
        std::printf("HyperSamplingTimeStamps.bin: %zu exposures, %zu CDMs, %d degrees per cycle, read back %s\n",
                    back.exposures().size(), back.cdms().size(), back.degreesPerCycle(),
                    same ? "unchanged" : "CHANGED");
        const bool ok = raw && nearest && same;
        std::printf("The recording reads back through both views as written: %s\n", ok ? "yes" : "no");
        return ok ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        std::printf("error: %s\n", error.what());
        return 1;
    }
}
