#pragma once

// The short name of a set's kind as a user interface shows it beside the set: "Recording",
// "Trash Can", "Vector multi set", ... Translated in the context "QObject".

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
//! The name from the set's type identifier (exact text), followed by " multi set" for a
//! multi set where the kind carries it; a type identifier without a name of its own is
//! named by its type flags ("Hypersampled Recording", "Scalar", else "?"). "invalid"
//! for an empty pointer.
WEXBASE_EXPORT QString GetTypeNameOfSet(std::shared_ptr<I_Set> set);
//! The name of the set opened (and cached) at the absolute form of the path; "invalid"
//! when nothing exists there, "?" when no set opens there (for a set that cannot be read,
//! with the reason in the set log).
WEXBASE_EXPORT QString GetTypeNameOfSet(const QString& path);
} // namespace SetApi
