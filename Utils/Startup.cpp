// Process-wide state of the utilities library, created while the library is
// loaded, before any code that uses the library runs. Everything lives in this one
// unit so that the order of creation is the order of definition below (locale,
// scale descriptions, path meta types, Unicode signs); destruction runs in reverse.
#include "Utils/Startup.h"

#include "Utils/LinearScale.h"

#include <QLocale>
#include <QMetaType>

#include <clocale>
#include <cstdlib>

namespace Hn
{
void initLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale locale(QLocale::C, QLocale::AnyScript, QLocale::AnyTerritory);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
}

Path Locations::appDataPath()
{
    const char* home = std::getenv("HOME");
    if (!home)
        return Path(".");
    return Path(QString::fromUtf8(home)) + ".config" + "Halvoren GmbH";
}

namespace
{
// 1. The numeric locale.
const bool localeInitialised = (initLocale(), true);
} // namespace

// 2. Descriptions of the scale presets.
const QString scalePresetXDescription = QString::fromUtf8("x");
const QString scalePresetYDescription = QString::fromUtf8("y");
const QString scalePresetZDescription = QString::fromUtf8("z");
const QString scalePresetIDescription = QString::fromUtf8("intensity");

namespace
{
// 3. The path types, so that paths and lists of paths travel inside QVariant.
const int pathTypeId = qRegisterMetaType<Path>("Hn::Path");
const int pathsTypeId = qRegisterMetaType<Paths>("Hn::Paths");
} // namespace

// 4. Unicode signs.
const QString Unicode::degree = QString::fromUtf8("\xC2\xB0");
const QString Unicode::micro = QString::fromUtf8("\xC2\xB5");
const QString Unicode::square = QString::fromUtf8("\xC2\xB2");
const QString Unicode::cube = QString::fromUtf8("\xC2\xB3");
const QString Unicode::superscriptFour = QString(QChar(0x2074));
const QString Unicode::cyrillicJa = QString(QChar(0x042F));
} // namespace Hn
