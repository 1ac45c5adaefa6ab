/*
 * Keeps the identifiers of the image-like set types in one fixed list, which the exact,
 * case-sensitive membership test reads as well.
 */
#include "Core/Sets/SetTypeIdentifierTools.h"

namespace SetApi
{
const QList<QString>& getImageLikeSetTypes()
{
    static const QList<QString> imageSetLikeSetTypes{QStringLiteral("SET_TYPE_ID_IMAGE"),
                                                     QStringLiteral("SET_TYPE_ID_RECORDING")};
    return imageSetLikeSetTypes;
}

bool isImageLikeSetType(const QString& identifier)
{
    return getImageLikeSetTypes().contains(identifier, Qt::CaseSensitive);
}
} // namespace SetApi
