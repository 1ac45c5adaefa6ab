#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE
{
//! A uniquely named temporary folder "<base>/Temp_<date>_<time>_<random>", created new
//! by this object and removed with its contents when the object goes away.
//!
//! The last element is created exclusively, with a fresh random number on each retry,
//! so two objects (also of two processes) never share a folder. The destructor removes
//! the folder by the absolute path fixed at construction and never follows a symbolic
//! link.
class WEXBASE_EXPORT TempFolder
{
public:
    //! A folder below the application's temporary folder (Locations::getTemporaryPath).
    TempFolder();
    //! A folder below base, which is created with its parents when missing; an empty
    //! base means the application's temporary folder. A relative base is taken relative
    //! to the current folder. Throws RTE::Exception "Unable to create a temporary
    //! folder below '<base>'" when no folder can be created.
    explicit TempFolder(QString base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    //! The folder path as built from the base.
    QString GetPath() const { return m_path; }

    //! The local date and time ("yyyyMMdd_hhmmsszzz"), "_" and a random number from 0 to
    //! 2147483647: "20240315_142530123_1804289383".
    static QString getRandomFileName();

private:
    QString m_path;
    QString m_absolutePath;
};
} // namespace RTE
