/*
 * Converts through a local Latin-1 array; the returned string owns its copy.
 */
#include "Utils/StringConversion.h"

namespace Hn
{
std::string toStdString(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), std::strlen(bytes.constData()));
}
} // namespace Hn
