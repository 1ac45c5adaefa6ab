// Feeds hostile bytes to the readers of an engine recording's timestamp and parameter
// files: both timestamp readers of the timestamp record and of the cycle timestamps, and
// the parameter reader of the archive file. Readers report by result or by an RTE
// exception; any other exception, a crash, a hang, a sanitizer report or an allocation
// beyond libFuzzer's limit is a finding.
//
// Byte 0 selects the reader; the rest is the file content.

#include "Core/Sets/HypersamplingParameterReader.h"
#include "Core/Sets/HypersamplingTimestamps.h"

#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/Exception.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace
{
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void readTimestamps(const QByteArray& bytes, bool older)
{
    QBuffer device;
    device.setData(bytes);
    SetApi::HypersamplingTimestamps record;
    try
    {
        const bool loaded = older ? record.loadOldFormat(device) : record.load(device);
        // Every timestamp read came from the file: 8 bytes (or 4 ticks) each.
        const std::size_t count = record.exposures().size() + record.cdms().size();
        check(count <= static_cast<std::size_t>(bytes.size()) / 4);
        if (loaded)
        {
            // What was read is written and read back alike.
            QBuffer copy;
            if (record.save(copy))
            {
                copy.close();
                SetApi::HypersamplingTimestamps back;
                check(back.load(copy));
                check(back.exposures() == record.exposures() && back.cdms() == record.cdms());
            }
        }
    }
    catch (const RTE::Exception&)
    {
    }
}

void readCycle(const QByteArray& bytes, bool older)
{
    QBuffer device;
    device.setData(bytes);
    try
    {
        const RTE::CycleTimestamps cycle =
            older ? RTE::CycleTimestamps::loadOldLegacyFormat(device) : RTE::CycleTimestamps::loadLegacyFormat(device);
        check(cycle.exposureCount() + cycle.cdmCount() <= static_cast<std::size_t>(bytes.size()) / 4);
    }
    catch (const RTE::Exception&)
    {
    }
}

void readParameters(const QByteArray& bytes)
{
    QBuffer device;
    device.setData(bytes);
    try
    {
        const SetApi::Private::ParameterReader reader(device);
        try
        {
            reader.resolution();
        }
        catch (const RTE::Exception&)
        {
        }
        reader.method();
    }
    catch (const RTE::Exception&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 5)
    {
    case 0:
        readTimestamps(bytes, false);
        break;
    case 1:
        readTimestamps(bytes, true);
        break;
    case 2:
        readCycle(bytes, false);
        break;
    case 3:
        readCycle(bytes, true);
        break;
    default:
        readParameters(bytes);
        break;
    }
    return 0;
}
