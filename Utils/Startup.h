#pragma once

#include "Utils/HnUtilsExport.h"
#include "Utils/Path.h"

#include <QString>

namespace Hn
{
//! Sets the process's numeric locale (LC_NUMERIC) to "C" and makes Qt's C locale,
//! without group separators, the default Qt locale. The library does this when it
//! is loaded; call it again after something changed the locale (for example after
//! creating a Qt application object). Not thread-safe: run it while no other thread
//! formats or parses numbers.
HN_UTILS_EXPORT void initLocale();

namespace Locations
{
//! The per-user application-data folder, "$HOME/.config/Halvoren GmbH"; "." when
//! HOME is not set. The folder is neither created nor checked.
HN_UTILS_EXPORT Path appDataPath();
} // namespace Locations

//! Signs used in unit texts, created when the library is loaded.
namespace Unicode
{
extern HN_UTILS_EXPORT const QString degree;          //!< U+00B0
extern HN_UTILS_EXPORT const QString micro;           //!< U+00B5 (not the Greek mu)
extern HN_UTILS_EXPORT const QString square;          //!< U+00B2
extern HN_UTILS_EXPORT const QString cube;            //!< U+00B3
extern HN_UTILS_EXPORT const QString superscriptFour; //!< U+2074
extern HN_UTILS_EXPORT const QString cyrillicJa;      //!< U+042F
} // namespace Unicode
} // namespace Hn
