#pragma once

// A native set that answers a set type identifier given when it is opened, for set types
// that keep their buffers as a native set does and differ only in what the folder holds
// beside them (strain plots, for example).

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class WEXBASE_EXPORT ViewCallbackSetAdapter : public C_Set
{
public:
    //! Opens the native set at the path; GetTypeIdentifier answers the identifier.
    ViewCallbackSetAdapter(const QString& path, const QString& identifier);
    //! Creates a native set on disk (as C_Set does); GetTypeIdentifier answers the identifier.
    ViewCallbackSetAdapter(const QString& path, const QString& title, E_SetType type, const QString& identifier);
    ~ViewCallbackSetAdapter() override;

    QString GetTypeIdentifier() const override;

    //! The parameters of the ".set" file as they were when the set was opened.
    const C_DataSetParameter& viewParameters() const { return m_viewParameters; }

private:
    QString m_identifier;
    C_DataSetParameter m_viewParameters;
};

//! The native set at the path, answering the identifier.
WEXBASE_EXPORT std::unique_ptr<ViewCallbackSetAdapter> OpenSetWithTypeIdentifier(const QString& path,
                                                                                 const QString& identifier);
} // namespace SetApi
