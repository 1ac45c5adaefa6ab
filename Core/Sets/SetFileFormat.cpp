/*
 * Splits a ".set" file into stripped lines and tells parameter lines from the rest. The line tests
 * expect what forEachLine hands out, with no line feed, carriage return or leading byte-order
 * mark.
 */
#include "Core/Sets/SetFileFormat.h"

#include <QIODevice>

namespace SetApi::SetFile
{
namespace
{
constexpr QByteArrayView headerStart{"// set file <"};
constexpr QByteArrayView headerEnd{"> created by Zentu"};
constexpr QByteArrayView byteOrderMark{"\xEF\xBB\xBF"};
} // namespace

QString headerLine(const QString& setFilePath)
{
    return QString::fromLatin1(headerStart) + setFilePath + QString::fromLatin1(headerEnd);
}

bool isHeaderLine(QByteArrayView line)
{
    // An empty path passes too: the shortest header line has 13 + 18 = 31 bytes.
    return line.size() >= headerStart.size() + headerEnd.size() && line.startsWith(headerStart) &&
           line.endsWith(headerEnd);
}

void forEachLine(QIODevice& device, const std::function<void(QByteArray& line)>& function)
{
    bool first = true;
    while (!device.atEnd())
    {
        QByteArray line = device.readLine();
        if (line.isEmpty())
            break; // a read error ends the file
        if (line.endsWith('\n'))
            line.chop(1);
        // Left in place, the mark would hide the "Set" that a first parameter line must begin
        // with.
        if (first && line.startsWith(byteOrderMark))
            line.remove(0, byteOrderMark.size());
        first = false;
        line.replace("\r", "");
        function(line);
    }
}

QByteArrayView lineName(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    // Without a blank the whole line is the name: "SetA=1;" yields "SetA=1;", not "SetA".
    return blank < 0 ? line : line.first(blank);
}

bool isParameterLine(QByteArrayView line)
{
    if (line.isEmpty() || line.front() == '#' || line.front() == '/')
        return false;
    const QByteArrayView name = lineName(line);
    if (!name.startsWith("Set") && name != QByteArrayView("bpInfoString"))
        return false;
    // The order of the two signs is not tested; ParseLine handles a ";" before the "=".
    return line.contains('=') && line.contains(';');
}
} // namespace SetApi::SetFile
