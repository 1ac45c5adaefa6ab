/*
 * Wraps Qt's locale-changing constructor in a save and restore of the process locale.
 */
#include "Utils/QCoreApplicationForBoostTest.h"

#include "Utils/Startup.h"

#include <QCoreApplication>

#include <clocale>
#include <string>

namespace Hn
{
QCoreApplicationForBoostTest::QCoreApplicationForBoostTest()
{
    // The whole LC_ALL text names every category, also when they differ.
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied because later setlocale calls may overwrite the text behind the pointer.
    const std::string saved = before ? before : "";
    m_application = std::make_unique<QCoreApplication>(m_argumentCount, m_arguments);
    if (!saved.empty())
        std::setlocale(LC_ALL, saved.c_str());
    // Comes last, since the restore would bring back the earlier LC_NUMERIC.
    initLocale();
}

QCoreApplicationForBoostTest::~QCoreApplicationForBoostTest() = default;

QCoreApplication& QCoreApplicationForBoostTest::application() const
{
    return *m_application;
}
} // namespace Hn
