// Feeds AD trace streams to the trace reader: a metadata file ("-meta.xml") and a data
// file (".trc"). The reader must open them or throw an RTE exception, and what it serves
// must agree with the files: as many traces as "Trace" elements it read, no trace longer
// than its data file can hold, no snippet longer than its trace. Any other exception, a
// crash, a hang, a sanitizer report or an allocation beyond libFuzzer's limit is a
// finding.
//
// Input layout: byte 0 selects the metadata, byte 1 the length of the metadata part.
// - Byte 0 % 3 == 0: the next (byte 1 * 8) bytes are the metadata file, the rest the data
//   file of the keys 0, 1 and 2.
// - Byte 0 % 3 == 1: a fixed metadata file of two traces (keys 0 and 1) and snippets for
//   the images 0 to 3, the snippet bounds taken from byte 1; the rest is the data file of
//   key 0, and key 1 gets the rest reversed.
// - Byte 0 % 3 == 2: the next (byte 1 * 4) bytes, split at '|', fill the attribute values
//   of a metadata file of two traces and three snippets; the rest is the data file of the
//   keys 0, 1 and 2.

#include "Core/Sets/ReaderWriter/TraceReader.h"

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
//! The files live in memory where the system offers it: the writers sync what they write,
//! which on a disk would slow every run down to it.
QString memoryFolder()
{
    const QString shared = QStringLiteral("/dev/shm");
    return (QFileInfo(shared).isDir() && QFileInfo(shared).isWritable() ? shared : QDir::tempPath()) +
           QStringLiteral("/wex-fuzz-XXXXXX");
}

//! The prefix of the stream in a folder that lives as long as the process.
const QString& prefix()
{
    static const QTemporaryDir folder(memoryFolder());
    static const QString path = folder.path() + QStringLiteral("/ADC0");
    return path;
}

//! A new file each time: replacing one by truncation makes a disk file system write it
//! out at close.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

//! Counts what reaches it and checks that arrays are no longer than the longest trace.
class CheckingSink : public RTE::I_AttributesSink
{
public:
    explicit CheckingSink(unsigned long longest) : m_longest(longest) {}
    void Add(const QString&, const QString&) override {}
    void AddArray(const QString&, unsigned long count, const unsigned short*) override { check(count); }
    void AddArray(const QString&, unsigned long count, const int*) override { check(count); }
    void AddArray(const QString&, unsigned long count, const float*) override { check(count); }
    void AddArray(const QString&, unsigned long count, const double*) override { check(count); }

private:
    void check(unsigned long count) const
    {
        if (count > m_longest)
            __builtin_trap();
    }
    unsigned long m_longest;
};

QByteArray fixedMetaData(std::uint8_t bounds)
{
    const unsigned int a = bounds & 0x0F;
    const unsigned int b = bounds >> 4;
    QByteArray meta = "<?xml version=\"1.0\"?><TracesMetaData><Traces>"
                      "<Trace DeviceDataKey=\"0\" Name=\"Pressure channel 2\">"
                      "<ScaleX Factor=\"0.5\" Offset=\"1\" Unit=\"s\" Description=\"t\"/>"
                      "<ScaleY Factor=\"2\" Offset=\"-1\" Unit=\"V\" Description=\"u\"/></Trace>"
                      "<Trace DeviceDataKey=\"1\" Name=\"Trigger\">"
                      "<ScaleX Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/>"
                      "<ScaleY Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/></Trace>"
                      "</Traces><ImageSnippets>";
    meta += QByteArray("<ImageSnippet ImageIndex=\"0\" Min=\"%1\" Max=\"%2\"/>")
                .replace("%1", QByteArray::number(a))
                .replace("%2", QByteArray::number(b));
    meta += QByteArray("<ImageSnippet ImageIndex=\"1\" Min=\"%1\" Max=\"%2\"/>")
                .replace("%1", QByteArray::number(b * 100))
                .replace("%2", QByteArray::number(a * 1000));
    meta += "<ImageSnippet ImageIndex=\"2\" Min=\"18446744073709551615\" Max=\"0\"/>"
            "<ImageSnippet ImageIndex=\"3\" Min=\"4294967296\" Max=\"4294967300\"/>"
            "</ImageSnippets></TracesMetaData>";
    return meta;
}
//! A metadata file whose attribute values are the input's fields, escaped, in turn.
QByteArray templatedMetaData(const QByteArray& text)
{
    const QList<QByteArray> fields = text.split('|');
    qsizetype next = 0;
    auto field = [&]() -> QByteArray {
        if (fields.isEmpty())
            return {};
        QByteArray value = fields[next++ % fields.size()];
        return value.replace('&', "&amp;").replace('<', "&lt;").replace('"', "&quot;");
    };
    QByteArray meta = "<?xml version=\"1.0\"?><TracesMetaData><Traces>";
    for (int trace = 0; trace < 2; ++trace)
    {
        meta += "<Trace DeviceDataKey=\"" + field() + "\" Name=\"" + field() + "\">";
        for (const char* axis : {"ScaleX", "ScaleY"})
            meta += QByteArray("<") + axis + " Factor=\"" + field() + "\" Offset=\"" + field() + "\" Unit=\"" +
                    field() + "\" Description=\"\"/>";
        meta += "</Trace>";
    }
    meta += "</Traces><ImageSnippets>";
    for (int snippet = 0; snippet < 3; ++snippet)
        meta += "<ImageSnippet ImageIndex=\"" + field() + "\" Min=\"" + field() + "\" Max=\"" + field() + "\"/>";
    meta += "</ImageSnippets></TracesMetaData>";
    return meta;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 2);
    const std::size_t rest = size - 2;
    QByteArray meta;
    QByteArray trc;
    QByteArray other;
    if (data[0] % 3 != 1)
    {
        const std::size_t metaSize = std::min<std::size_t>(rest, std::size_t{data[1]} * (data[0] % 3 == 0 ? 8 : 4));
        meta = QByteArray(bytes, static_cast<qsizetype>(metaSize));
        if (data[0] % 3 == 2)
            meta = templatedMetaData(meta);
        trc = QByteArray(bytes + metaSize, static_cast<qsizetype>(rest - metaSize));
        other = trc;
    }
    else
    {
        meta = fixedMetaData(data[1]);
        trc = QByteArray(bytes, static_cast<qsizetype>(rest));
        other = trc;
        std::reverse(other.begin(), other.end());
    }
    if (!writeFile(prefix() + QStringLiteral("-meta.xml"), meta) ||
        !writeFile(prefix() + QStringLiteral("-0.trc"), trc) ||
        !writeFile(prefix() + QStringLiteral("-1.trc"), other) || !writeFile(prefix() + QStringLiteral("-2.trc"), trc))
        return 0;

    // No data file holds more samples than this.
    const auto longest = static_cast<unsigned long>(std::max<qsizetype>(0, trc.size() - 512) / 2);
    SetApi::C_TraceReader reader;
    try
    {
        reader.Open(prefix());
    }
    catch (const RTE::Exception&)
    {
    }
    try
    {
        const unsigned int count = reader.GetTraceCount();
        for (unsigned int i = 0; i <= count; ++i)
        {
            const std::shared_ptr<DataObjects::Trace> trace = reader.GetTrace(i);
            if (trace && trace->size() > longest)
                __builtin_trap();
            if (i == count && trace)
                __builtin_trap();
        }
        CheckingSink sink(longest);
        for (unsigned int image = 0; image < 5; ++image)
            reader.AddSnippetsToImage(image, sink);
    }
    catch (const RTE::Exception&)
    {
    }
    return 0;
}
