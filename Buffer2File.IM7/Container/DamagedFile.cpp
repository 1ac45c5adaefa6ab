/*
 * Puts message and place together as one text in description(), which what() and log() both use.
 * Both are noexcept, so they catch whatever building that text throws.
 */
#include "Buffer2File.IM7/Container/DamagedFile.h"

#include <utility>

namespace IM7Container
{
DamagedFile::DamagedFile(const QString& message, FilePlace place)
    : RTE::VerificationFailed(message), m_place(std::move(place))
{
    // description() always has a section name to print this way.
    if (m_place.section == nullptr)
        m_place.section = "file";
}

DamagedFile::~DamagedFile() = default;

QString DamagedFile::description() const
{
    const QString file = m_place.fileName.isEmpty() ? QStringLiteral("(unnamed stream)") : m_place.fileName;
    return QStringLiteral("%1: %2 at offset %3: %4").arg(file, section(), QString::number(m_place.offset), message());
}

const char* DamagedFile::what() const noexcept
{
    try
    {
        // The returned pointer points into this member, so it holds until the next what() on this
        // object.
        m_whatCache = description().toLatin1();
        return m_whatCache.constData();
    }
    catch (...)
    {
        return RTE::VerificationFailed::what();
    }
}

void DamagedFile::log() const noexcept
{
    try
    {
        // The message is replaced in a copy: message() of this object stays the bare text.
        DamagedFile entry(*this);
        entry.setMessage(description());
        RTE::ExceptionLogger::instance().write(entry.logEntry());
    }
    catch (...)
    {
    }
}
} // namespace IM7Container
