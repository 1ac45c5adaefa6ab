#pragma once

#include "Utils/HnUtilsExport.h"

#include <memory>

class QCoreApplication;

namespace Hn
{
//! A Qt core application object for programs that have none of their own (tests,
//! extension modules): it holds the argument count 1 and the argument list {"dummy"}
//! for as long as it lives, constructs the QCoreApplication from them and then calls
//! initLocale(). Qt's constructor sets every locale category of the process from the
//! environment; the categories in force before are restored afterwards, so that
//! making the object changes neither time formats nor collation of the process.
//! Only one Qt application object may exist in a process: construct this only when
//! QCoreApplication::instance() is null.
class HN_UTILS_EXPORT QCoreApplicationForBoostTest
{
public:
    QCoreApplicationForBoostTest();
    ~QCoreApplicationForBoostTest();

    QCoreApplicationForBoostTest(const QCoreApplicationForBoostTest&) = delete;
    QCoreApplicationForBoostTest& operator=(const QCoreApplicationForBoostTest&) = delete;

    QCoreApplication& application() const;

private:
    char m_programName[6] = {'d', 'u', 'm', 'm', 'y', '\0'};
    char* m_arguments[2] = {m_programName, nullptr};
    int m_argumentCount = 1;
    std::unique_ptr<QCoreApplication> m_application;
};
} // namespace Hn
