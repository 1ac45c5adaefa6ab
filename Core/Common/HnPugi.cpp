#include "Core/Common/HnPugi.h"

#include "Core/Common/SettingsDocImpl.h"

#include <QFile>
#include <QTextStream>

namespace HnPugi
{
namespace
{
// Read in moderate chunks: one huge read makes the text stream grow its
// buffer step by step, which costs far more than reading the same text in parts.
constexpr qint64 chunkCharacters = 1 << 16;
} // namespace

pugi::xml_parse_result loadFromFile(pugi::xml_document& document, const QString& path)
{
    const pugi::xml_parse_result failed;
    try
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return failed;
        QTextStream stream(&file);
        QByteArray utf8;
        while (!stream.atEnd())
        {
            QString chunk = stream.read(chunkCharacters);
            // A surrogate pair split between two chunks would lose its character.
            if (!chunk.isEmpty() && chunk.back().isHighSurrogate() && !stream.atEnd())
                chunk += stream.read(1);
            utf8 += chunk.toUtf8();
        }
        if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            return failed;
        return document.load_string(utf8.constData());
    }
    catch (...)
    {
        return failed;
    }
}

bool saveToFile(const pugi::xml_document& document, const QString& path)
{
    return Storage::Private::saveXmlDocument(document, path);
}

QString attributeAsQString(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}
} // namespace HnPugi
