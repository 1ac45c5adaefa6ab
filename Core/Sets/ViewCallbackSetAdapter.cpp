#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Sets/C_SetUtilities.h"

namespace SetApi
{
ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& identifier)
    : C_Set(path), m_identifier(identifier)
{
    C_SetUtilities::ReadSetGroupVariables(GetFullName(), m_viewParameters);
}

ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& title, E_SetType type,
                                               const QString& identifier)
    : C_Set(path, title, type), m_identifier(identifier)
{
    C_SetUtilities::ReadSetGroupVariables(GetFullName(), m_viewParameters);
}

ViewCallbackSetAdapter::~ViewCallbackSetAdapter() = default;

QString ViewCallbackSetAdapter::GetTypeIdentifier() const
{
    return m_identifier;
}

std::unique_ptr<ViewCallbackSetAdapter> OpenSetWithTypeIdentifier(const QString& path, const QString& identifier)
{
    return std::make_unique<ViewCallbackSetAdapter>(path, identifier);
}
} // namespace SetApi
