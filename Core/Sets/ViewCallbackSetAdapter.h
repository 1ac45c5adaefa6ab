#pragma once

// A native set that answers a set type identifier chosen by its creator instead of the one
// its own ".set" file gives: set types that keep their buffers as a native set does and
// differ only in what the folder holds beside them (strain plots, for example), and
// callback sets, native image sets whose ".set" file names a view and a load callback by
// which the factory picks the set type when it opens them. The identifier is held in
// memory only and never written to the ".set" file.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class SetDoor;

class WEXBASE_EXPORT ViewCallbackSetAdapter : public C_Set
{
public:
    //! Opens the native set at the path; GetTypeIdentifier answers the identifier.
    ViewCallbackSetAdapter(const QString& path, const QString& identifier);
    //! Creates a native image set (0x100, whatever the identifier) on disk as C_Set does,
    //! through the door of its create, with "SetViewCallback" and "SetLoadCallback" in its
    //! ".set" file: a new set is moved into place whole, callbacks included, or not at all.
    //! Throws RTE::FileIOError when a callback cannot be set or the ".set" file not written.
    ViewCallbackSetAdapter(const QString& path, const QString& title, const QString& identifier,
                           const QString& viewCallback, const QString& loadCallback);
    ~ViewCallbackSetAdapter() override;

    QString GetTypeIdentifier() const override;

    //! The parameters of the ".set" file as they were when the set was opened.
    const C_DataSetParameter& viewParameters() const { return m_viewParameters; }

private:
    ViewCallbackSetAdapter(const std::unique_ptr<SetDoor>& door, const QString& path, const QString& title,
                           const QString& identifier, const QString& viewCallback, const QString& loadCallback);

    QString m_identifier;
    C_DataSetParameter m_viewParameters;
};

//! The native set at the path, answering the identifier; the name is taken as the factory's
//! Open takes it (SetApi::EnterSetOpen).
WEXBASE_EXPORT std::unique_ptr<ViewCallbackSetAdapter> OpenSetWithTypeIdentifier(const QString& path,
                                                                                 const QString& identifier);
//! A new callback set (the creating constructor) for host applications.
WEXBASE_EXPORT std::shared_ptr<ViewCallbackSetAdapter> CreateViewCallbackSet(const QString& path, const QString& title,
                                                                             const QString& identifier,
                                                                             const QString& viewCallback,
                                                                             const QString& loadCallback);
} // namespace SetApi
