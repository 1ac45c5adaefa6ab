#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Sets/C_SetUtilities.h"

#include "Core/Common/Exception.h"

#include <utility>

namespace SetApi
{
ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& identifier)
    : C_Set(path), m_identifier(identifier)
{
    C_SetUtilities::ReadSetGroupVariables(GetFullName(), m_viewParameters);
}

ViewCallbackSetAdapter::ViewCallbackSetAdapter(const QString& path, const QString& title, const QString& identifier,
                                               const QString& viewCallback, const QString& loadCallback)
    : C_Set(path, title, SET_TYPE_IMAGE), m_identifier(identifier)
{
    // A callback set whose ".set" file lacks its callbacks would reopen as a plain image
    // set: report it instead of handing it out as created.
    for (const auto& [name, value] : {std::pair{"SetViewCallback", &viewCallback}, {"SetLoadCallback", &loadCallback}})
        if (!SetParameter(name, *value))
            RTE_THROW(RTE::FileIOError,
                      QStringLiteral("Could not set '%1' of the set '%2'").arg(QString::fromLatin1(name), GetPath()));
    if (!WriteSetFile())
        RTE_THROW(RTE::FileIOError, QStringLiteral("Could not write the set file '%1'").arg(GetFullName()));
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

std::shared_ptr<ViewCallbackSetAdapter> CreateViewCallbackSet(const QString& path, const QString& title,
                                                              const QString& identifier, const QString& viewCallback,
                                                              const QString& loadCallback)
{
    return std::make_shared<ViewCallbackSetAdapter>(path, title, identifier, viewCallback, loadCallback);
}
} // namespace SetApi
