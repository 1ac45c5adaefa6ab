/*
 * Wraps one feature flag, stamps buffers and data objects with their origin, and cuts parameter
 * names and values out of file names. The flag functions all work through the one FeatureFlags
 * instance, where a static object enters the flag at load and removes it at unload; a query
 * reloads the stored flags first. The stamping and parsing functions keep no state of their own.
 */
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Attributes.h"

#include "Core/Buffer/BufferAttributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/FeatureFlags.h"

#include <QRegularExpression>

namespace SetApi
{
const QString FF_DifferentFrameSizes = QStringLiteral("SetApiSupportsDifferentFrameSizes");

namespace
{
//! The flag's identifier as a literal: the registration may run before the constant above
//! is built.
QString flagIdentifier()
{
    return QStringLiteral("SetApiSupportsDifferentFrameSizes");
}
} // namespace

bool supportsDifferentFrameSize()
{
    // The file is taken again on every call, so that a switch made by another process counts.
    Service::FeatureFlags& flags = Service::FeatureFlags::instance();
    flags.readAgain();
    return flags.isValid(flagIdentifier());
}

void enableDifferentFrameSizeSupport(bool enable)
{
    Service::FeatureFlags::instance().setFlag(flagIdentifier(), enable, false);
}

FeatureFlagUiRegistrationClassFF_DifferentFrameSizes::FeatureFlagUiRegistrationClassFF_DifferentFrameSizes()
{
    Service::FeatureFlags::instance().registerFlag(
        flagIdentifier(), QStringLiteral("Z12: Different frame sizes in IM7 and stream sets."),
        QStringLiteral("Support of different frame sizes in IM7 files. Reading images from stream sets with different "
                       "frame sizes. Project reload required."),
        QStringLiteral("Zentu 12"), true);
}

FeatureFlagUiRegistrationClassFF_DifferentFrameSizes::~FeatureFlagUiRegistrationClassFF_DifferentFrameSizes()
{
    Service::FeatureFlags::instance().unregisterFlag(flagIdentifier());
}

namespace
{
const FeatureFlagUiRegistrationClassFF_DifferentFrameSizes featureFlagUiRegistrationClassFF_DifferentFrameSizes;
} // namespace

void AssignCurrentSetAttributes(BufferApi::I_Buffer& buffer, const QString& setPath, unsigned int index,
                                const QString& typeIdentifier)
{
    BufferApi::C_BufferAttributes attributes(&buffer);
    attributes.SetString(Attr::loadSet, setPath);
    // The stored index counts from 1, so index 0 becomes "1". Widening before the addition keeps
    // the largest unsigned index from wrapping to 0.
    attributes.SetString(Attr::loadSetIndex, QString::number(quint64(index) + 1));
    attributes.SetString(Attr::loadSetType, typeIdentifier);
}

// Must write the same texts as the buffer overload, so that the origin reads alike from either
// kind of object.
void AssignCurrentSetAttributes(DataObjects::Attributes& attributes, const QString& setPath, unsigned int index,
                                const QString& typeIdentifier)
{
    attributes.setValue<QString>(Attr::loadSet, setPath);
    attributes.setValue<QString>(Attr::loadSetIndex, QString::number(quint64(index) + 1));
    attributes.setValue<QString>(Attr::loadSetType, typeIdentifier);
}

QString ExtractParameterNameFromFilename(const QString& text)
{
    const qsizetype underscore = text.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return QString();
    // The search starts behind the underscore, so an earlier "=" does not count. In
    // "B00003_Exposure=10" the underscore is at 6 and the "=" at 15, which leaves 8 characters
    // from 7 on.
    const qsizetype equals = text.indexOf(QLatin1Char('='), underscore + 1);
    return equals < 0 ? text.mid(underscore + 1) : text.mid(underscore + 1, equals - underscore - 1);
}

QString ExtractParameterValueFromFilename(const QString& text, const QString& name)
{
    // The name is matched as it is written, whatever characters it holds.
    const QRegularExpression pattern(QStringLiteral("[/_]") + QRegularExpression::escape(name) + QStringLiteral("="));
    // The separator in front is part of the match, so "Time" is not found inside "_DeltaTime=5".
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QString();
    // The value begins right behind the "=": for "Exposure" in "B00003_Exposure=10_Gain=2" that is
    // 16, and the scan below stops at the underscore at 18, giving "10". An "=" at the very end of
    // the text gives an empty value, the same result as a missing name.
    const qsizetype start = match.capturedEnd();
    const auto isSeparator = [&](qsizetype at) { return text[at] == QLatin1Char('/') || text[at] == QLatin1Char('_'); };
    // A separator right at the start does not end an empty value: the value is the rest.
    if (start < text.size() && isSeparator(start))
        return text.mid(start);
    qsizetype end = start;
    while (end < text.size() && !isSeparator(end))
        ++end;
    return text.mid(start, end - start);
}
} // namespace SetApi
