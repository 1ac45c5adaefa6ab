#pragma once

#include <QObject>
#include <QString>

//! Named texts shared by the unit families, the plots and the particle fields.
namespace Constants
{
namespace Common
{
inline const QString Unscaled = QStringLiteral("unscaled");
inline const QString Count = QStringLiteral("count");
inline const QString Counts = QStringLiteral("counts");
} // namespace Common

namespace Plot
{
inline const QString NoneId = QStringLiteral("None");
//! "Off", translated when the host installs a translator.
inline const QString NoneIdLabel = QObject::tr("Off");
inline const QString NotSetId = QStringLiteral("NotSet");
} // namespace Plot

namespace ParticleField
{
inline const QString DiameterID = QStringLiteral("Diameter");
inline const QString NumCamerasTriangulation = QStringLiteral("Number of cameras triangulation");
inline const QString AbsoluteIntensity = QStringLiteral("Absolute intensity");
inline const QString NumCamerasDepthMap = QStringLiteral("Camera coverage");
inline const QString MajorAxisID = QStringLiteral("Major axis");
inline const QString MinorAxisID = QStringLiteral("Minor axis");
inline const QString AngleID = QStringLiteral("Angle");
inline const QString CentricityID = QStringLiteral("Centricity");
} // namespace ParticleField
} // namespace Constants
