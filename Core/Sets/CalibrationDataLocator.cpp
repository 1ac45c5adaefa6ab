#include "Core/Sets/CalibrationDataLocator.h"

#include "Core/Sets/I_Set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SetApi
{
namespace
{
const QString calibrationName = QStringLiteral("/Calibration");

bool holdsCalibration(const QString& folder)
{
    const QString base = folder + calibrationName;
    return QFile::exists(base + QStringLiteral(".xml")) || QFile::exists(base + QStringLiteral(".set"));
}
} // namespace

CalibrationDataLocation::CalibrationDataLocation(const QString& path) : m_location(QFileInfo(path).absoluteFilePath())
{
}

bool CalibrationDataLocation::operator==(const CalibrationDataLocation& other) const
{
    return m_location == other.m_location;
}

QString CalibrationDataLocation::GetLocation() const
{
    return m_location;
}

bool CalibrationDataLocation::IsValid() const
{
    return !m_location.isEmpty();
}

CalibrationDataLocation GetCalibrationDataLocation(const I_Set& set)
{
    QString folder = set.GetPath();
    if (folder.isEmpty())
        return CalibrationDataLocation();

    // Climb from the set's own folder until a calibration is found, the root is reached, or
    // the folder is a project folder (it sits beside a file of its name with ".exp").
    while (!holdsCalibration(folder))
    {
        QDir dir(folder + QStringLiteral("/"));
        if (dir.isRoot() || QFile::exists(folder + QStringLiteral(".exp")))
            break;
        if (!dir.cdUp())
            return CalibrationDataLocation();
        folder = dir.absolutePath();
    }

    if (holdsCalibration(folder))
        return CalibrationDataLocation(folder + calibrationName);
    const QString properties = folder + QStringLiteral("/Properties");
    if (holdsCalibration(properties))
        return CalibrationDataLocation(properties + calibrationName);
    return CalibrationDataLocation();
}
} // namespace SetApi
