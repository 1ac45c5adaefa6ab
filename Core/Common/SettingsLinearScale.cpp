/*
 * Stores a linear scale as a settings node with a class name and version 1, and reads it back,
 * assigning the identity scale when the node does not match.
 */
#include "Core/Common/SettingsLinearScale.h"

namespace Storage
{
const QString LinearScaleClassName = QStringLiteral("LinearScale");

namespace
{
Hn::LinearScale identityScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}
} // namespace

Settings& SerializeTo(Settings& node, const Hn::LinearScale& scale)
{
    node.SetClass(LinearScaleClassName);
    node.SetVersion(1);
    node.Set(QStringLiteral("Offset"), scale.getOffset());
    node.Set(QStringLiteral("Factor"), scale.getFactor());
    node.Set(QStringLiteral("Unit"), scale.getUnit());
    node.Set(QStringLiteral("Description"), scale.getDescription());
    return node;
}

void DeserializeFrom(const Settings& node, Hn::LinearScale& scale)
{
    if (!node.IsClass(LinearScaleClassName))
    {
        scale.set(identityScale());
        return;
    }
    // A node without a version attribute reads as version 0 and is refused here as well.
    if (node.GetVersion() != 1)
    {
        ReportNotSupportedVersion(node);
        scale.set(identityScale());
        return;
    }
    // The constructor takes factor before offset; both are doubles, so swapping them would still
    // compile.
    scale.set(Hn::LinearScale(node.Get(QStringLiteral("Factor"), 1.0), node.Get(QStringLiteral("Offset"), 0.0),
                              node.Get(QStringLiteral("Unit"), QString()),
                              node.Get(QStringLiteral("Description"), QString())));
}
} // namespace Storage
