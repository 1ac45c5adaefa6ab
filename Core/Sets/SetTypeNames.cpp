/*
 * Turns a set into the short translated text that names its kind. The path overload checks that
 * something exists there, opens it through the factory and hands it to the pointer overload. That
 * one looks first for the exact type identifier in a fixed table, then at two type flags, and ends
 * at "?". The table holds untranslated texts, which are translated anew at each call.
 */
#include "Core/Sets/SetTypeNames.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>
#include <QObject>

#include <array>

namespace SetApi
{
namespace
{
struct NamedKind
{
    const char* identifier;
    // The source text, not yet translated; it has to be marked in the context "QObject", because
    // translated() looks it up there at run time.
    const char* name;
    // False for the kinds whose name stays bare even for a multi set: properties, folder and trash
    // can.
    bool multiSetSuffix;
};

// Names are marked for translation in the context "QObject".
const std::array<NamedKind, 33> namedKinds = {{
    {"SET_TYPE_ID_IMAGE", QT_TRANSLATE_NOOP("QObject", "Image"), true},
    {"SET_TYPE_ID_RECORDING", QT_TRANSLATE_NOOP("QObject", "Recording"), true},
    {"SET_TYPE_ID_VECTOR", QT_TRANSLATE_NOOP("QObject", "Vector"), true},
    {"SET_TYPE_ID_PLOT", QT_TRANSLATE_NOOP("QObject", "Profile"), true},
    {"SET_TYPE_ID_PROPERTIES", QT_TRANSLATE_NOOP("QObject", "Properties"), false},
    {"SET_TYPE_ID_FOLDER", QT_TRANSLATE_NOOP("QObject", "Folder"), false},
    {"SET_TYPE_ID_TRASHCAN", QT_TRANSLATE_NOOP("QObject", "Trash Can"), false},
    {"SET_TYPE_ID_SURFACE", QT_TRANSLATE_NOOP("QObject", "Surface"), true},
    {"SET_TYPE_ID_CALIBRATION", QT_TRANSLATE_NOOP("QObject", "Calibration"), true},
    {"PerspectiveCalibrationSet", QT_TRANSLATE_NOOP("QObject", "Calibration"), true},
    {"SprayGeoSet", QT_TRANSLATE_NOOP("QObject", "Geometry"), true},
    {"ParticleField", QT_TRANSLATE_NOOP("QObject", "Particle Tracks"), true},
    {"SET_TYPE_ID_XY_PLOT", QT_TRANSLATE_NOOP("QObject", "XY Plot"), true},
    {"SET_TYPE_ID_SCATTER_PLOT", QT_TRANSLATE_NOOP("QObject", "Scatter Plot"), true},
    {"CorpulaShadowSet", QT_TRANSLATE_NOOP("QObject", "Corpula"), true},
    {"OpticalTransferFunctionSet", QT_TRANSLATE_NOOP("QObject", "Optical Transfer Function"), true},
    {"VolumeSelfCalibrationResultSet", QT_TRANSLATE_NOOP("QObject", "Volume self-calibration result"), true},
    {"GenericCalibration", QT_TRANSLATE_NOOP("QObject", "Calibration"), true},
    {"RamanDBView", QT_TRANSLATE_NOOP("QObject", "Raman Database"), true},
    {"RamanRFView", QT_TRANSLATE_NOOP("QObject", "Raman Reference"), true},
    {"RamanTMView", QT_TRANSLATE_NOOP("QObject", "Raman Transmission"), true},
    {"RamanProcView", QT_TRANSLATE_NOOP("QObject", "Raman Processing Result"), true},
    {"SET_TYPE_ID_STRAIN_PLOT", QT_TRANSLATE_NOOP("QObject", "Strain Plot"), true},
    {"SET_TYPE_ID_FLAMEFRONT", QT_TRANSLATE_NOOP("QObject", "Flame Propagation"), true},
    {"IntensityCalibration", QT_TRANSLATE_NOOP("QObject", "Intensity Calibration"), true},
    {"IntensityCalibrationHistory", QT_TRANSLATE_NOOP("QObject", "Intensity Calibration"), true},
    {"ActiveIntensityCalibration", QT_TRANSLATE_NOOP("QObject", "Intensity Calibration"), true},
    {"PODVector", QT_TRANSLATE_NOOP("QObject", "POD of Vector Set"), true},
    {"PODImage", QT_TRANSLATE_NOOP("QObject", "POD of Image Set"), true},
    {"Object3D", QT_TRANSLATE_NOOP("QObject", "3D Objects"), true},
    {"Object3DFolder", QT_TRANSLATE_NOOP("QObject", "3D Objects Folder"), true},
    {"Vaporeq", QT_TRANSLATE_NOOP("QObject", "Vaporeq"), true},
    {"CorpulaTrendGraph", QT_TRANSLATE_NOOP("QObject", "Trend Graph"), true},
}};

// Without a loaded translation the text itself comes back, so the English names are also the
// fallback.
QString translated(const char* text)
{
    return QObject::tr(text);
}
} // namespace

QString GetTypeNameOfSet(std::shared_ptr<I_Set> set)
{
    if (!set)
        return translated("invalid");
    // The suffix brings its own leading blank, so plain appending makes "Vector multi set" of
    // "Vector".
    const QString suffix = IsMultiSet(set) ? translated(" multi set") : QString();
    const QString identifier = set->GetTypeIdentifier();
    for (const NamedKind& kind : namedKinds)
        if (identifier == QLatin1String(kind.identifier))
            return translated(kind.name) + (kind.multiSetSuffix ? suffix : QString());
    // Reached only with an identifier that is not in the table. The higher flag is tested first,
    // so a set with both (0x800800) is a "Hypersampled Recording" and not a "Scalar".
    const std::uint32_t type = set->GetSetType();
    if ((type & 0x800000u) != 0)
        return translated("Hypersampled Recording") + suffix;
    if ((type & 0x800u) != 0)
        return translated("Scalar") + suffix;
    return translated("?");
}

QString GetTypeNameOfSet(const QString& path)
{
    // QFileInfo::exists follows symbolic links, so a link whose target is gone counts as
    // "invalid", not as "?".
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return translated("invalid");
    try
    {
        // The naming runs inside the try too, so an RTE::Exception thrown while the type is read
        // also ends as "?".
        return GetTypeNameOfSet(C_SetFactory::Instance().Open(info.absoluteFilePath(), true));
    }
    catch (const RTE::Exception& error)
    {
        // A set that is there but cannot be opened (one that cannot be read) opens no set.
        C_SetUtilities::LogSetNotUsable(QStringLiteral("GetTypeNameOfSet"), QStringLiteral("\"?\""),
                                        info.absoluteFilePath(), error);
        return translated("?");
    }
}
} // namespace SetApi
