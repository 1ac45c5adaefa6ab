#pragma once

#include "Utils/HnUtilsExport.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <sstream>
#include <string>

namespace Hn
{
//! The Latin-1 bytes of a text, cut at the first zero byte. Characters outside
//! Latin-1 become '?'.
HN_UTILS_EXPORT std::string toStdString(const QString& text);

//! A value written by its stream operator, read back as Latin-1 up to the first zero byte.
template <typename T>
QString toQString(const T& value)
{
    std::ostringstream stream;
    stream << value;
    const std::string bytes = stream.str();
    return QString::fromLatin1(bytes.c_str(), static_cast<qsizetype>(std::strlen(bytes.c_str())));
}

//! Holds the Latin-1 bytes of a text so that the zero-terminated pointer taken
//! from it stays valid as long as this object lives.
class SustainedConstCharPtr
{
public:
    explicit SustainedConstCharPtr(const QString& text) : m_bytes(text.toLatin1()) {}

    const char* get() const { return m_bytes.isNull() ? "" : m_bytes.constData(); }
    operator const char*() const { return get(); }

private:
    QByteArray m_bytes;
};
} // namespace Hn
