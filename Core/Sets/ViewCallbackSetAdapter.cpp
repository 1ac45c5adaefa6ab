#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& identifier)
    : C_Set(path), m_identifier(identifier)
{
    C_SetUtilities::ReadSetGroupVariables(GetFullName(), m_viewParameters);
}

ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& title, const QString& identifier,
                                               const QString& viewCallback, const QString& loadCallback)
    : ViewCallbackSetAdapter(EnterSetCreate(SetEntryPoint::CreateViewCallback, C_SetUtilities::AbsoluteSetPath(path)),
                             path, title, identifier, viewCallback, loadCallback)
{
}

// The door of the create is held until the set is made: the set is made in its staging
// folder and moved in whole, with both callbacks in its first ".set" file (a callback set
// without them would reopen as a plain image set).
ViewCallbackSetAdapter::ViewCallbackSetAdapter(const std::unique_ptr<SetDoor>&, const QString& path,
                                               const QString& title, const QString& identifier,
                                               const QString& viewCallback, const QString& loadCallback)
    : C_Set(path, title, SET_TYPE_IMAGE, {{"SetViewCallback", viewCallback}, {"SetLoadCallback", loadCallback}}),
      m_identifier(identifier)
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
    return std::make_unique<ViewCallbackSetAdapter>(EnterSetOpen(SetEntryPoint::FactoryOpen, path), identifier);
}

std::shared_ptr<ViewCallbackSetAdapter> CreateViewCallbackSet(const QString& path, const QString& title,
                                                              const QString& identifier, const QString& viewCallback,
                                                              const QString& loadCallback)
{
    return std::make_shared<ViewCallbackSetAdapter>(path, title, identifier, viewCallback, loadCallback);
}
} // namespace SetApi
