/*
 * Loads the entries of a units file into a map keyed by their Index, from which read() hands out
 * references. open() empties the map and runs readFile(), which finds the element of an entry and
 * lets Private::readPreferredUnitsInto() consume its content from the same XML reader. Before
 * open() the map is empty and read() throws for any index.
 */
#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"

#include "Core/Sets/ReaderWriter/PreferredUnitsReaderWriterShared.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace SetApi
{
PreferredUnitsReader::PreferredUnitsReader(const QString& prefix) : m_path(prefix + QStringLiteral(".units")) {}

PreferredUnitsReader::~PreferredUnitsReader() = default;

// True for a folder of that name too; whether the file can be read shows only in open().
bool PreferredUnitsReader::exists() const
{
    return QFileInfo::exists(m_path);
}

void PreferredUnitsReader::open()
{
    m_units.clear();
    // Every failure names the file, with the system's reason when it does not open.
    readingSetFile(m_path, [&] { readFile(); });
}

void PreferredUnitsReader::readFile()
{
    QFile file(m_path);
    if (!openRegularFile(file))
        RTE_THROW(RTE::Exception, QStringLiteral("Open file error for ") + m_path);

    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.hasError())
    {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // An entry is a "PreferredUnits" element with attributes; one without is passed over.
        if (reader.name() != QLatin1String("PreferredUnits") || reader.attributes().isEmpty())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        RTE_VERIFY(attributes.hasAttribute(QStringLiteral("Index")), QStringLiteral("'Index' attribute missing"));
        bool ok = false;
        unsigned int index = attributes.value(QStringLiteral("Index")).toUInt(&ok, 10);
        // A text that is no unsigned number counts as index 0, so "abc" after an entry 0 is
        // refused below as stored twice.
        if (!ok)
            index = 0;
        RTE_VERIFY(m_units.find(index) == m_units.end(),
                   QStringLiteral("Preferred units of index %1 are stored twice.").arg(index));
        // Read in place: a copy of a family would keep only the units its filter passes.
        const auto entry = m_units.try_emplace(index, QString(), QString()).first;
        try
        {
            Private::readPreferredUnitsInto(reader, entry->second);
        }
        catch (...)
        {
            // The entry went into the map before it was read; a half-filled one must not stay,
            // while the earlier whole entries do.
            m_units.erase(entry);
            throw;
        }
    }
    // The loop also ends at malformed or cut-off XML, which this test tells from a proper end.
    if (reader.hasError())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Reading preferred units from XML-content failed:\nXML-error is:\n") +
                      reader.errorString());
}

const RTE::PreferredUnits& PreferredUnitsReader::read(unsigned int index) const
{
    const auto found = m_units.find(index);
    RTE_VERIFY(found != m_units.end(), QStringLiteral("No preferred units defined for index %1").arg(index));
    return found->second;
}
} // namespace SetApi
