// Feeds frame-scale files (".scales") and preferred-units files (".units") to their
// readers. Each reader must read the file or throw an RTE exception; what it read is
// written again by the matching writer and must read back the same. Any other exception,
// a crash, a hang, a sanitizer report or an allocation beyond libFuzzer's limit is a
// finding.
//
// Input layout: byte 0 selects the file; the rest is its content.
// - byte 0 % 4 == 0: a frame-scale file; its scales are asked for a few image indices.
// - byte 0 % 4 == 1: a preferred-units file; its entries 0 to 7 are asked for.
// - byte 0 % 4 == 2 or 3: as 0 or 1, with a file of the format's elements whose attribute
//   values are the input's fields (split at '|', escaped, used in turn; a field "~" leaves
//   its attribute out).

#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"
#include "Core/Sets/ReaderWriter/ScaleReader.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"

#include "Core/Common/Exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

const QTemporaryDir& folder()
{
    static const QTemporaryDir dir(memoryFolder());
    return dir;
}

const QString& inputPrefix()
{
    static const QString path = folder().path() + QStringLiteral("/in");
    return path;
}

const QString& outputPrefix()
{
    static const QString path = folder().path() + QStringLiteral("/out");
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

//! The scales as the file keeps them: 13 significant digits.
QString text(const Hn::LinearScale& s)
{
    return QString::number(s.getFactor(), 'g', 13) + QLatin1Char('|') + QString::number(s.getOffset(), 'g', 13) +
           QLatin1Char('|') + s.getUnit() + QLatin1Char('|') + s.getDescription();
}

QString text(const SetApi::C_ScaleReader::LinearScaleSet& set, bool withZ)
{
    return QString::number(set.from) + QLatin1Char('-') + QString::number(set.to) + QLatin1Char(':') + text(set.x) +
           text(set.y) + (withZ ? text(set.z) : QString()) + text(set.i);
}

void scales(const QByteArray& bytes)
{
    if (!writeFile(inputPrefix() + QStringLiteral(".scales"), bytes))
        return;
    SetApi::C_ScaleReader reader;
    try
    {
        reader.Open(inputPrefix());
    }
    catch (const RTE::Exception&)
    {
    }
    const std::vector<SetApi::C_ScaleReader::LinearScaleSet> sets = reader.scaleSets();
    std::vector<unsigned int> indices{0u, 1u, 4294967295u};
    for (const auto& set : sets)
        indices.push_back(set.from);
    for (unsigned int index : indices)
    {
        Hn::LinearScale x, y, z, i;
        try
        {
            reader.ReadScales(index, x, y, z, i);
        }
        catch (const RTE::Exception&)
        {
        }
    }

    // Whatever was read is written again, range by range, and reads back the same.
    std::vector<SetApi::C_ScaleReader::LinearScaleSet> ranges;
    for (const auto& set : sets)
        if (set.from <= set.to)
            ranges.push_back(set);
    if (ranges.empty())
        return;
    {
        SetApi::C_ScaleWriter writer(outputPrefix());
        for (const auto& set : ranges)
            writer.WriteScalesForRangeOfImages(set.x, set.y, set.i, set.from, set.to);
        writer.Close();
    }
    SetApi::C_ScaleReader again;
    again.Open(outputPrefix());
    if (again.scaleSets().size() != ranges.size())
        __builtin_trap();
    for (std::size_t k = 0; k < ranges.size(); ++k)
    {
        SetApi::C_ScaleReader::LinearScaleSet expected = ranges[k];
        if (text(again.scaleSets()[k], false) != text(expected, false))
            __builtin_trap();
    }
}

void units(const QByteArray& bytes)
{
    if (!writeFile(inputPrefix() + QStringLiteral(".units"), bytes))
        return;
    SetApi::PreferredUnitsReader reader(inputPrefix());
    try
    {
        reader.open();
    }
    catch (const RTE::Exception&)
    {
    }
    std::vector<std::optional<QString>> read;
    SetApi::PreferredUnitsWriter writer(outputPrefix());
    writer.open();
    for (unsigned int index = 0; index < 8; ++index)
    {
        try
        {
            const RTE::PreferredUnits& family = reader.read(index);
            read.push_back(family.getPreferredUnitId());
            writer.append(family);
        }
        catch (const RTE::Exception&)
        {
            read.push_back(std::nullopt);
            writer.appendEmpty();
        }
    }
    writer.close();
    SetApi::PreferredUnitsReader again(outputPrefix());
    again.open();
    for (unsigned int index = 0; index < 8; ++index)
    {
        std::optional<QString> id;
        try
        {
            id = again.read(index).getPreferredUnitId();
        }
        catch (const RTE::Exception&)
        {
        }
        if (id != read[index])
            __builtin_trap();
    }
}
//! Hands out the input's fields in turn, as attributes ready for a start tag.
class Fields
{
public:
    explicit Fields(const QByteArray& text) : m_fields(text.split('|')) {}

    //! ` name="value"`, or nothing for the field "~".
    QByteArray attribute(const char* name)
    {
        QByteArray value = m_fields[m_next++ % m_fields.size()];
        if (value == "~")
            return {};
        value.replace('&', "&amp;").replace('<', "&lt;").replace('"', "&quot;");
        return QByteArray(" ") + name + "=\"" + value + "\"";
    }

private:
    QList<QByteArray> m_fields;
    qsizetype m_next = 0;
};

QByteArray templatedScales(const QByteArray& text)
{
    Fields fields(text);
    QByteArray xml = "<?xml version=\"1.0\"?><ScalesList>";
    for (int set = 0; set < 3; ++set)
    {
        xml += "<Scales" + fields.attribute("from") + fields.attribute("to") + ">";
        for (const char* axis : {"ScaleX", "ScaleY", "ScaleZ", "ScaleI"})
            xml += QByteArray("<") + axis + fields.attribute("Factor") + fields.attribute("Offset") +
                   fields.attribute("Unit") + fields.attribute("Description") + "/>";
        xml += "</Scales>";
    }
    return xml + "</ScalesList>";
}

QByteArray templatedUnits(const QByteArray& text)
{
    Fields fields(text);
    auto unit = [&](const char* name) {
        return QByteArray("<") + name + fields.attribute("Index") + fields.attribute("ID") + fields.attribute("Label") +
               fields.attribute("FactorToBaseUnit") + fields.attribute("OffsetToBaseUnit") +
               fields.attribute("SortOrder") + "/>";
    };
    QByteArray xml = "<?xml version=\"1.0\"?><Stream>";
    for (int entry = 0; entry < 2; ++entry)
    {
        xml += "<PreferredUnits" + fields.attribute("Index") + fields.attribute("Id") + ">" + unit("BaseUnit");
        xml += "<Units" + fields.attribute("Count") + ">" + unit("Unit") + unit("Unit") + unit("Unit") + "</Units>";
        xml += "<Filters" + fields.attribute("Count") + ">";
        for (int filter = 0; filter < 2; ++filter)
            xml += "<FilterName" + fields.attribute("Index") + fields.attribute("Value") + "/>";
        xml += "</Filters></PreferredUnits>";
    }
    return xml + "</Stream>";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4)
    {
    case 0:
        scales(bytes);
        break;
    case 1:
        units(bytes);
        break;
    case 2:
        scales(templatedScales(bytes));
        break;
    default:
        units(templatedUnits(bytes));
        break;
    }
    return 0;
}
