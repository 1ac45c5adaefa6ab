/*
 * Implements the name rules, the text forms of the primitive types and the Settings methods that
 * need no knowledge of how a node is stored. Those methods are built on virtual calls such as
 * Contains, IsCollection, Count, GetChild and CreateChild, so an implementation must keep these
 * consistent with each other. A typed value passes through the toText and fromText pairs as a
 * string, and each reader must accept what its writer produces. Compound values instead get a
 * child node, found or created here, and fill it themselves.
 */
#include "Core/Common/Settings.h"

namespace Storage
{
// The two character tables hold lower case alone because names are lowered before the lookup.
// Digits and the underscore are in the second table but not the first, which bars them from the
// first place.
const QString ValidFirstChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString ValidChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789_");
const QString StartsWithXml = QStringLiteral("xml");

bool IsValidSettingsName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QString lower = name.toLower();
    if (!ValidFirstChars.contains(lower.front()))
        return false;
    for (qsizetype i = 1; i < lower.size(); ++i)
        if (!ValidChars.contains(lower.at(i)))
            return false;
    // Tested on the lowered name, so "XmL_1" is refused just like "xml_1", while "axml" passes.
    return !lower.startsWith(StartsWithXml);
}

namespace
{
// Takes a whole code point, not a UTF-16 unit: the ranges leave out the surrogates 0xD800 to
// 0xDFFF, so half of a pair would be refused.
bool isXmlNameStartChar(char32_t c)
{
    return c == U':' || (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isXmlNameChar(char32_t c)
{
    return isXmlNameStartChar(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}
} // namespace

bool IsValidXmlName(const QString& name)
{
    // Unpaired surrogates have no UTF-8 form.
    if (!name.isValidUtf16())
        return false;
    // Joins each surrogate pair into one value. U+10000 is stored as 0xD800 0xDC00, and is
    // accepted only when tested as the single code point 0x10000.
    const QList<uint> codePoints = name.toUcs4();
    if (codePoints.isEmpty() || !isXmlNameStartChar(codePoints.front()))
        return false;
    for (qsizetype i = 1; i < codePoints.size(); ++i)
        if (!isXmlNameChar(codePoints.at(i)))
            return false;
    return true;
}

namespace Private
{
namespace
{
// The narrow types are parsed in 32 bits and then cut to their low bits; a text
// that does not parse reads as 0 (QString's conversions return 0 then).
template <typename Narrow>
Narrow lowBitsOfUnsigned(const QString& text)
{
    // For unsigned char, "300" parses as 300 and keeps its low eight bits, 44. "-1" does not parse
    // as unsigned and gives 0.
    return static_cast<Narrow>(text.toUInt());
}

template <typename Narrow>
Narrow lowBitsOfSigned(const QString& text)
{
    // For signed char, "200" becomes -56, while "-1" stays -1.
    return static_cast<Narrow>(text.toInt());
}
} // namespace

// 0.1f is written as "0.1000000015". Nine digits already tell any two floats apart, so a finite
// value reads back unchanged.
QString PrimitiveSetting<float>::toText(float value)
{
    // Widened first, so the ten digits show the value the float really holds.
    return QString::number(static_cast<double>(value), 'g', 10);
}
float PrimitiveSetting<float>::fromText(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // The flag matters for overflow: "1e50" makes toFloat return infinity with ok false, and the
    // setting then reads as 0.
    return ok ? value : 0.0f;
}

QString PrimitiveSetting<double>::toText(double value)
{
    // Fifteen significant digits keep the text short: the sum 0.1 + 0.2 is written as "0.3".
    return QString::number(value, 'g', 15);
}
double PrimitiveSetting<double>::fromText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

QString PrimitiveSetting<QString>::toText(QString value)
{
    return value;
}
QString PrimitiveSetting<QString>::fromText(const QString& text)
{
    return text;
}

QString PrimitiveSetting<unsigned char>::toText(unsigned char value)
{
    return QString::number(static_cast<unsigned int>(value));
}
unsigned char PrimitiveSetting<unsigned char>::fromText(const QString& text)
{
    return lowBitsOfUnsigned<unsigned char>(text);
}

QString PrimitiveSetting<signed char>::toText(signed char value)
{
    return QString::number(static_cast<int>(value));
}
signed char PrimitiveSetting<signed char>::fromText(const QString& text)
{
    return lowBitsOfSigned<signed char>(text);
}

QString PrimitiveSetting<unsigned short>::toText(unsigned short value)
{
    return QString::number(value);
}
unsigned short PrimitiveSetting<unsigned short>::fromText(const QString& text)
{
    return lowBitsOfUnsigned<unsigned short>(text);
}

QString PrimitiveSetting<short>::toText(short value)
{
    return QString::number(value);
}
short PrimitiveSetting<short>::fromText(const QString& text)
{
    return lowBitsOfSigned<short>(text);
}

QString PrimitiveSetting<unsigned int>::toText(unsigned int value)
{
    return QString::number(value);
}
unsigned int PrimitiveSetting<unsigned int>::fromText(const QString& text)
{
    // Text beyond the range fails to parse instead of being cut as in the narrow types:
    // "4294967296" reads as 0.
    return text.toUInt();
}

QString PrimitiveSetting<int>::toText(int value)
{
    return QString::number(value);
}
int PrimitiveSetting<int>::fromText(const QString& text)
{
    return text.toInt();
}

QString PrimitiveSetting<unsigned long long>::toText(unsigned long long value)
{
    return QString::number(value);
}
unsigned long long PrimitiveSetting<unsigned long long>::fromText(const QString& text)
{
    return text.toULongLong();
}

QString PrimitiveSetting<long long>::toText(long long value)
{
    return QString::number(value);
}
long long PrimitiveSetting<long long>::fromText(const QString& text)
{
    return text.toLongLong();
}

QString PrimitiveSetting<bool>::toText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
bool PrimitiveSetting<bool>::fromText(const QString& text)
{
    // The match is exact, so "True", "1" and an empty text read as false.
    return text == QLatin1String("true");
}

QString PrimitiveSetting<char>::toText(char value)
{
    // The step through unsigned char makes the text independent of whether char is signed: byte
    // 0xE9 is written as "233", never as a negative number, which the unsigned parse in fromText
    // would turn into 0.
    return QString::number(static_cast<unsigned int>(static_cast<unsigned char>(value)));
}
char PrimitiveSetting<char>::fromText(const QString& text)
{
    return static_cast<char>(lowBitsOfUnsigned<unsigned char>(text));
}
} // namespace Private

Settings::~Settings() = default;

unsigned long Settings::GetNextCollectionIndex(const QString& key) const
{
    // Items are numbered from 0, so a collection of items 0, 1 and 2 gives 3. A missing key gives
    // 0, which starts a new collection.
    return Contains(key) && IsCollection(key) ? Count(key) : 0;
}

std::shared_ptr<Settings> Settings::findCollectionNode(const QString& key, const QString& className) const
{
    if (!Contains(key) || !IsCollection(key))
        return {};
    const unsigned long count = Count(key);
    // Searches in index order, so the lowest index wins when several items have the class.
    for (unsigned long i = 0; i < count; ++i)
    {
        std::shared_ptr<Settings> item = GetChild(key, true, i);
        if (item->GetClass() == className)
            return item;
    }
    return {};
}

QString Settings::GetClass(const QString& key) const
{
    // Checked first because GetChild throws for a missing child, whereas this query answers with
    // an empty string.
    if (!Contains(key) || IsCollection(key))
        return QString();
    return GetChild(key, false, 0)->GetClass();
}

QString Settings::GetClass(const QString& key, unsigned long index) const
{
    if (!IsCollection(key) || index >= Count(key))
        return QString();
    return GetChild(key, true, index)->GetClass();
}

std::shared_ptr<Settings> Settings::CreateNode(const QString& key)
{
    // CreateChild appends, so without the removal a second plain child of the same name would
    // stand beside the old one. A collection of that name is left in place.
    if (Contains(key) && !IsCollection(key))
        Remove(key);
    return CreateChild(key, false, 0);
}

std::shared_ptr<Settings> Settings::GetNode(const QString& key) const
{
    try
    {
        return GetChild(key, false, 0);
    }
    catch (const NotExistingSetting&)
    {
        // The name is judged only after the lookup has failed, so an existing child is returned
        // even under a name such as "a-b", which is a valid XML name but not a valid settings
        // name. For a valid name the original exception goes on to the caller.
        if (IsValidSettingsName(key))
            throw;
        RTE_THROW(InvalidSettingsName, key);
    }
}

std::shared_ptr<Settings> Settings::AppendCollectionNode(const QString& key)
{
    // Callers must test the result for empty before using it, since a plain setting is neither
    // replaced nor reported.
    if (Contains(key) && !IsCollection(key))
        return {};
    return CreateChild(key, true, GetNextCollectionIndex(key));
}

std::shared_ptr<Settings> Settings::GetCollectionNode(const QString& key, unsigned long index) const
{
    try
    {
        return GetChild(key, true, index);
    }
    catch (const NotExistingSetting&)
    {
        if (IsValidSettingsName(key))
            throw;
        RTE_THROW(InvalidSettingsName, key);
    }
}

void ReportNotSupportedVersion(const Settings& node)
{
    node.Report(QStringLiteral("Not supported version (%1)").arg(node.GetVersion()));
}

bool HoldsClassAndVersion(const Settings& node, const QString& className, unsigned int version)
{
    // The class comes first so that a reader can probe a node of another class without marking the
    // document with a version report.
    if (!node.IsClass(className))
        return false;
    if (node.GetVersion() != version)
    {
        ReportNotSupportedVersion(node);
        return false;
    }
    return true;
}

std::vector<std::shared_ptr<Settings>> Settings::GetCollectionItems(const QString& name) const
{
    const unsigned long count = Count(name);
    // Count includes plain children, so one plain child beside item 0 gives two entries, the
    // second empty. A missing index is caught inside the loop, so it leaves its own entry empty
    // and the later items are still read.
    std::vector<std::shared_ptr<Settings>> items(count);
    for (unsigned long i = 0; i < count; ++i)
    {
        try
        {
            items[i] = GetChild(name, true, i);
        }
        catch (const NotExistingSetting&)
        {
        }
    }
    return items;
}

I_SerializableSettings::~I_SerializableSettings() = default;
} // namespace Storage
