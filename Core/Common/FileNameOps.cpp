/*
 * Checks and repairs file names, splits path text, sorts names naturally and turns byte counts and
 * version numbers into text. The Extract functions run their input through FixPath and let
 * QFileInfo split it, while GetFileNameWithoutExtension cuts the text exactly as given. Both sort
 * overloads order through naturalLess, so ties are settled the same way in each. Nothing but
 * constant statics lives on between calls, so the functions can be called in any order; a
 * FileVersion holds only what fromString or its owner put there.
 */
#include "Core/Common/FileNameOps.h"

#include "Core/Common/OperatingSystem/FileSystem_linux.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace RTE::FileNameOps
{
namespace
{
// Holds just the characters replaced whatever the mode; '/', '\' and ':' are missing because
// MakeValidFileName decides them by strictness and position.
bool alwaysReplaced(QChar c)
{
    switch (c.unicode())
    {
    case u'\t':
    case u'\n':
    case u'\r':
    case u'*':
    case u'<':
    case u'>':
    case u'?':
    case u'|':
    case u'"':
        return true;
    default:
        return false;
    }
}
} // namespace

bool IsFileNameValid(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')))
        return false;
    static const QString forbidden = QStringLiteral(":|><?*\\/\t\r\n");
    return std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return forbidden.contains(c); });
}

// Each replacement is one character for one, so positions stay steady during the loop. The result
// can still fail IsFileNameValid: an empty name stays empty and a leading '.' is kept.
QString MakeValidFileName(const QString& name, char replacement, bool strict)
{
    // Trimming comes first because the ':' rule counts positions: "  C:a:b" becomes "C:a:b", and
    // with '_' and strict off the result is "C:a_b".
    QString result = name.trimmed();
    // The cast keeps a negative char from being sign-extended into an unrelated UTF-16 code.
    const QChar substitute(static_cast<unsigned char>(replacement));
    for (qsizetype i = 0; i < result.size(); ++i)
    {
        const QChar c = result[i];
        bool replace = alwaysReplaced(c);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            replace = strict;
        else if (c == QLatin1Char(':'))
            replace = strict || i >= 2;
        if (replace)
            result[i] = substitute;
    }
    return result;
}
} // namespace RTE::FileNameOps

namespace RTE::FileSystem
{
QString ExtractExtension(const QString& path, bool withDot)
{
    const QString suffix = QFileInfo(FixPath(path)).suffix();
    return withDot ? QLatin1Char('.') + suffix : suffix;
}

QString ExtractFileName(const QString& path, bool removeExtension)
{
    const QFileInfo info(FixPath(path));
    QString name = info.fileName();
    if (removeExtension)
        name.remove(QLatin1Char('.') + info.suffix(), Qt::CaseSensitive);
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        name.remove(0, 2);
    return name;
}

QString ExtractPathName(const QString& path)
{
    // Qt reports "." as the folder of a text without separators, so empty input needs its own
    // answer.
    if (path.isEmpty())
        return QString();
    QString folder = QFileInfo(FixPath(path)).dir().path();
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return FixPath(folder);
}

QString GetFileNameWithoutExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.left(dot);
}

bool IsDriveNameValid(const QString& name)
{
    // The size test must come first, since it guards both index accesses.
    if (name.size() != 2 || name[1] != QLatin1Char(':'))
        return false;
    const char16_t c = name[0].unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

namespace
{
// One natural-order collator per overload, set up before first use so that the
// comparisons themselves only read it.
QCollator makeNaturalCollator()
{
    QCollator collator(QLocale(QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory));
    collator.setNumericMode(true);
    // QCollator applies its settings lazily, at the first comparison after a change. This
    // throwaway call therefore has to follow setNumericMode.
    collator.compare(QStringLiteral("a1"), QStringLiteral("a2"));
    return collator;
}

bool naturalLess(const QCollator& collator, const QString& a, const QString& b)
{
    const int order = collator.compare(a, b);
    if (order != 0)
        return order < 0;
    // Numeric mode can rate different texts as equal, such as "a01" and "a1". std::sort is not
    // stable, so without this fallback their order would be unspecified; here "a01" comes first.
    return a < b;
}
} // namespace

std::vector<QString> SortFileInfoList(const std::vector<QString>& paths)
{
    static const QCollator collator = makeNaturalCollator();
    std::vector<QString> sorted = paths;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return naturalLess(collator, a, b); });
    return sorted;
}

QList<QFileInfo> SortFileInfoList(const QList<QFileInfo>& files)
{
    static const QCollator collator = makeNaturalCollator();
    QList<QFileInfo> sorted = files;
    std::sort(sorted.begin(), sorted.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return naturalLess(collator, a.fileName(), b.fileName()); });
    return sorted;
}

QString SizeToString(unsigned long long bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 Bytes").arg(bytes);
    static const char* const units[] = {"%1 KB", "%1 MB", "%1 GB", "%1 TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    for (const char* unit : units)
    {
        // Cutting to one decimal instead of rounding keeps a value below its unit's limit: 1048575
        // bytes give "1023.9 KB", not "1024 KB".
        if (value < 1024.0)
            return QString::fromLatin1(unit).arg(std::trunc(value * 10.0) / 10.0);
        value /= 1024.0;
    }
    // Reached after five divisions by 1024 in total, so value is in PB; it is printed without the
    // cut to one decimal.
    return QStringLiteral("%1 PB").arg(value);
}

void FileVersion::fromString(const QString& text)
{
    // Keeping empty parts holds later numbers in their places: "1..3" reads as 1.0.3.0. A part of
    // 70000 is stored as 4464, its low 16 bits.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    valid = !parts.isEmpty();
    std::uint16_t* fields[] = {&major, &minor, &build, &privatePart};
    for (int i = 0; i < 4; ++i)
    {
        unsigned int number = 0;
        if (i < parts.size())
        {
            bool ok = false;
            number = parts[i].toUInt(&ok, 10);
            if (!ok)
                number = 0;
        }
        *fields[i] = static_cast<std::uint16_t>(number & 0xFFFFu);
    }
}

QString FileVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(build).arg(privatePart);
}

bool FileVersion::operator==(const FileVersion& other) const
{
    // The valid flag takes no part in comparisons.
    return std::tie(major, minor, build, privatePart) ==
           std::tie(other.major, other.minor, other.build, other.privatePart);
}

bool FileVersion::operator!=(const FileVersion& other) const
{
    return !(*this == other);
}

bool FileVersion::operator>(const FileVersion& other) const
{
    return std::tie(major, minor, build, privatePart) >
           std::tie(other.major, other.minor, other.build, other.privatePart);
}
} // namespace RTE::FileSystem
