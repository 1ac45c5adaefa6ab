// Multi sets: a recording loop of three cycles stored as one multi set ("RecordingLoop"),
// each cycle a native set of two-frame camera buffers listed with its scan value (the
// traverse position), made through the set factory. The multi set is reopened by path and
// read sub set by sub set and as one long set; a second multi set with a sub set of its own
// (made with CreateSubSet, its buffers carrying the temperature as device data) receives a
// copy of one cycle. For each multi set the program prints its ".set" lines, its sub-set
// list, the sizes, the scan values and whether every buffer read back equals the one
// stored. The exit code is 1 when one does not.
//
// Usage: multi_sets [folder]   (the sets go into folder/MultiSets; default: a temporary
// folder that is removed at the end)

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/DeviceData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_MultiSet;
using SetApi::I_Set;

constexpr unsigned int Width = 64, Height = 48, Frames = 2;
constexpr auto SetType = I_Set::SET_TYPE_IMAGE;

//! Two frames of noise from the seed.
std::unique_ptr<BufferApi::I_Buffer> makeBuffer(unsigned int seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    std::uint32_t noise = 977u * seed + 1u;
    for (unsigned int f = 0; f < Frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        for (unsigned int i = 0; i < Width * Height; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            pixels[i] = static_cast<std::uint16_t>(100 + (noise >> 22));
        }
    }
    return buffer;
}

//! Adds the temperature as a device-data entry with a few samples around the value.
void addTemperature(BufferApi::I_Buffer& buffer, double kelvin)
{
    RTE::DeviceDataCollection devices;
    devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
        std::make_shared<RTE::DeviceDataStatic>(
            0, QStringLiteral("Temperature"), QStringLiteral("T"), Hn::LinearScale(),
            Hn::LinearScale(1, 0, QStringLiteral("K"), QStringLiteral("temperature")), 0),
        std::vector<double>{kelvin - 0.5, kelvin, kelvin + 0.5}));
    BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(buffer);
    devices.Write(sink);
}

//! Whether two buffers hold the same image frames, pixel for pixel.
bool samePixels(const BufferApi::I_Buffer& a, const BufferApi::I_Buffer& b)
{
    if (a.GetFrameCount() != b.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
    {
        auto* fa = dynamic_cast<BufferApi::I_FrameImage*>(a.GetFrame(f));
        auto* fb = dynamic_cast<BufferApi::I_FrameImage*>(b.GetFrame(f));
        if (!fa || !fb || fa->GetSizeX() != fb->GetSizeX() || fa->GetSizeY() != fb->GetSizeY() || fa->GetSizeZ() != 1 ||
            fb->GetSizeZ() != 1 || fa->GetDataType() != fb->GetDataType())
            return false;
        if (std::memcmp(fa->GetRawPointer(0), fb->GetRawPointer(0), std::size_t(Width) * Height * 2) != 0)
            return false;
    }
    return true;
}

void printFile(const QString& path, const char* label)
{
    std::printf("   %s (%s):\n", label, qPrintable(QFileInfo(path).fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        std::printf("      (cannot be read)\n");
        return;
    }
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            std::printf("      %s\n", line.constData());
}

//! Prints what the multi set at the path holds (with its ".set" lines and sub-set list when
//! asked) and checks every buffer, through its sub sets and as one set, against the stored
//! ones (sub-set name -> buffers).
bool report(const QString& path, const std::map<QString, std::vector<std::unique_ptr<BufferApi::I_Buffer>>>& stored,
            bool withFiles)
{
    std::printf("== %s\n", qPrintable(QFileInfo(path).fileName()));
    if (withFiles)
    {
        printFile(path + QStringLiteral(".set"), ".set lines");
        printFile(path + QStringLiteral("/RecLoopData.xml"), "sub-set list");
    }

    // Reopened by path, as any caller would.
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
    const std::shared_ptr<I_MultiSet> multiSet = SetApi::CastToMultiSet(set);
    std::printf("   opened as %s, type 0x%x, %u sub sets, %u buffers in all, largest sub set %u\n",
                qPrintable(set->GetTypeIdentifier()), unsigned(set->GetSetType()), multiSet->GetSubSetCount(),
                set->getSize(), multiSet->getMaxSetSize());

    const std::unique_ptr<SetApi::I_ScanInfo> scanInfo = multiSet->GetScanInfo();
    bool equal = true;
    unsigned int item = 0;
    for (unsigned int i = 0; i < multiSet->GetSubSetCount(); ++i)
    {
        const std::shared_ptr<I_Set> subSet = multiSet->GetSubSetAt(i);
        const QString name = QFileInfo(multiSet->GetSubSetName(i)).fileName();
        QString values;
        for (const QString& scanName : scanInfo ? scanInfo->scanValueNames() : std::vector<QString>{})
        {
            const std::optional<double> value = scanInfo->scanValue(i, scanName);
            values += QStringLiteral(" %1 = %2")
                          .arg(scanInfo->scanValueAlias(scanName),
                               value ? QString::number(*value) + QLatin1Char(' ') + scanInfo->scanValueUnit(scanName)
                                     : QStringLiteral("(none)"));
        }
        std::printf("   sub set %u %s: %u buffers;%s\n", i, qPrintable(name), subSet->getSize(),
                    values.isEmpty() ? " no scan values" : qPrintable(values));

        const auto found = stored.find(name);
        if (found == stored.end() || found->second.size() != subSet->getSize())
        {
            std::printf("   sub set %s: not the buffers that were stored\n", qPrintable(name));
            equal = false;
            item += subSet->getSize();
            continue;
        }
        for (unsigned int j = 0; j < subSet->getSize(); ++j, ++item)
        {
            const auto bySubSet = subSet->LoadBuffer(j);
            const auto asOneSet = set->LoadBuffer(item);
            const bool same = bySubSet && asOneSet && samePixels(*bySubSet, *found->second[j]) &&
                              samePixels(*asOneSet, *found->second[j]);
            if (!same)
                std::printf("   buffer %u of %s (item %u of the multi set) DIFFERS\n", j, qPrintable(name), item);
            equal = equal && same;
        }
    }
    equal = equal && item == set->getSize();
    std::printf("   every buffer equals the stored one, by sub set and as one set: %s\n", equal ? "yes" : "no");
    return equal;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + "/MultiSets";
    try
    {
        if (QFileInfo::exists(folder))
            QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString loopA = folder + QStringLiteral("/Loop_A");
        const QString loopB = folder + QStringLiteral("/Loop_B");
        std::map<QString, std::map<QString, std::vector<std::unique_ptr<BufferApi::I_Buffer>>>> stored;

        {
            // Three cycles, each a native set in the multi set's folder, listed with its
            // traverse position.
            const auto multiSet = C_SetFactory::Instance().CreateMultiSet(loopA, SetType);
            for (unsigned int cycle = 1; cycle <= 3; ++cycle)
            {
                const QString name = QStringLiteral("Cycle_%1").arg(cycle, 2, 10, QLatin1Char('0'));
                const auto subSet = C_Set::Create(loopA + QLatin1Char('/') + name, QString(), SetType);
                for (unsigned int k = 0; k < cycle + 1; ++k)
                {
                    auto buffer = makeBuffer(10 * cycle + k);
                    subSet->AppendBuffer(buffer.get());
                    stored[loopA][name].push_back(std::move(buffer));
                }
                subSet->Close();
                multiSet->AppendSubSet(name, {{QStringLiteral("Position"), QStringLiteral("x"),
                                               QString::number(5 * (cycle - 1)), QStringLiteral("mm")}});
            }
            multiSet->Close();
        }
        {
            // A second multi set with a reference sub set made in place.
            const auto multiSet = C_SetFactory::Instance().CreateMultiSet(loopB, SetType);
            const auto subSet = multiSet->CreateSubSet<C_Set>(QStringLiteral("Reference"), SetType);
            for (unsigned int k = 0; k < 2; ++k)
            {
                auto buffer = makeBuffer(100 + k);
                addTemperature(*buffer, 293.0 + k);
                subSet->AppendBuffer(buffer.get());
                stored[loopB][QStringLiteral("Reference")].push_back(std::move(buffer));
            }
            subSet->Close();
            multiSet->Close();
        }

        bool equal = report(loopA, stored[loopA], false);
        equal = report(loopB, stored[loopB], false) && equal;

        // One cycle copied into the second multi set; it is listed there as Loop_A_Cycle_02.
        {
            const auto source = SetApi::CastToMultiSet(C_SetFactory::Instance().Open(loopA, false));
            const auto target = SetApi::CastToMultiSet(C_SetFactory::Instance().Open(loopB, false));
            RTE::ActivityControl control;
            RTE::ActivityFeedback feedback;
            const bool copied =
                source->CopySubSetsToMultiSet({QStringLiteral("Cycle_02")}, target, control, feedback, true);
            std::printf("== copied Cycle_02 of Loop_A into Loop_B: %s\n", copied ? "yes" : "no");
            equal = equal && copied;
            for (const auto& buffer : stored[loopA][QStringLiteral("Cycle_02")])
            {
                std::unique_ptr<BufferApi::I_Buffer> copy(BufferApi::CreateBuffer());
                copy->CopyBuffer(buffer.get());
                stored[loopB][QStringLiteral("Loop_A_Cycle_02")].push_back(std::move(copy));
            }
        }
        // The files as they are now: the first reading stored the sizes in the lists.
        equal = report(loopA, stored[loopA], true) && equal;
        equal = report(loopB, stored[loopB], true) && equal;

        std::printf("Every buffer of both multi sets equals what was stored: %s\n", equal ? "yes" : "no");
        return equal ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::printf("multi_sets failed: %s\n", e.what());
        return 1;
    }
}
