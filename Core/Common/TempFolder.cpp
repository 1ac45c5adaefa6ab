/*
 * Creates a uniquely named folder for the lifetime of an object and removes its tree in the
 * destructor. The constructor makes the base, then tries fresh names until mkdir succeeds.
 */
#include "Core/Common/TempFolder.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/OperatingSystem/Locations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <sys/stat.h>

namespace RTE
{
namespace
{
constexpr int attempts = 100;
}

TempFolder::TempFolder() : TempFolder(QString()) {}

TempFolder::TempFolder(QString base)
{
    if (base.isEmpty())
        base = Locations::getTemporaryPath();
    // The result is not tested here: if the base is missing, mkdir below fails with ENOENT and the
    // loop ends in the throw.
    QDir().mkpath(base);
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const QString path = base + QStringLiteral("/Temp_") + getRandomFileName();
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        {
            m_path = path;
            // Fixed now, so that a later change of the current folder cannot redirect the removal
            // when the base is relative.
            m_absolutePath = QFileInfo(path).absoluteFilePath();
            return;
        }
        // Only a name that is taken is worth another try.
        if (errno != EEXIST)
            break;
    }
    RTE_THROW(Exception, QStringLiteral("Unable to create a temporary folder below '%1'").arg(base));
}

TempFolder::~TempFolder()
{
    FileSystem::Internal::removeTree(m_absolutePath);
}

QString TempFolder::getRandomFileName()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")) + QLatin1Char('_') +
           QString::number(QRandomGenerator::global()->generate() & 0x7FFFFFFFu);
}
} // namespace RTE
