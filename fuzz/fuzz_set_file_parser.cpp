// Feeds arbitrary text to the ".set" file parser for hosts. The input is the text of a file.
// It is parsed, every value is queried and converted, and the text is written, parsed and
// written once more: the two written texts and the two parsed models must be equal (a
// write loses nothing and adds nothing that a second round changes). The input is also
// appended as a text value, which must read back unchanged, and parsed as the inside of a
// quoted text and of a text list that end in one backslash. The only exception allowed is
// the refusal of an empty text; any other exception, a crash, a sanitizer report or a
// difference is a finding.

#include "Core/Common/Exception.h"
#include "Core/Sets/SetFileParser.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{
using SetApi::ParameterValue;
using SetApi::SetFileParser;

std::unique_ptr<SetFileParser> parse(QString text)
{
    QTextStream stream(&text);
    return std::make_unique<SetFileParser>(stream);
}

QString written(SetFileParser& parser)
{
    QString text;
    QTextStream stream(&text);
    parser.Write(stream);
    stream.flush();
    return text;
}

void convertAll(const ParameterValue& value)
{
    bool ok = false;
    (void)value.ToInt(&ok);
    (void)value.ToDouble(&ok);
    (void)value.ToString(&ok);
    (void)value.ToIntVector(&ok);
    (void)value.ToDoubleVector(&ok);
    (void)value.ToStringVector(&ok);
    if (value.ToStringList(&ok).isEmpty())
        std::abort(); // a failed conversion still gives one empty text
}

// Every group's parameters, by the groups' names as the lookups see them.
bool sameModel(const SetFileParser& a, const SetFileParser& b)
{
    if (a.GetGroupNames() != b.GetGroupNames() || a.GetComment() != b.GetComment())
        return false;
    for (const QString& name : a.GetGroupNames())
    {
        const SetApi::ParameterList first = a.GetParameters(name);
        const SetApi::ParameterList second = b.GetParameters(name);
        if (first.size() != second.size())
            return false;
        for (std::size_t i = 0; i < first.size(); ++i)
        {
            if (first[i].name != second[i].name || !(first[i].value == second[i].value))
                return false;
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    std::unique_ptr<SetFileParser> parser;
    try
    {
        parser = parse(input);
    }
    catch (const RTE::VerificationFailed&)
    {
        if (!input.isEmpty())
            std::abort();
        return 0;
    }

    std::set<QString> names;
    for (const QString& group : parser->GetGroupNames())
    {
        for (const SetApi::Parameter& parameter : parser->GetParameters(group))
        {
            names.insert(parameter.name);
            convertAll(parameter.value);
        }
    }
    for (const QString& name : names)
    {
        if (!parser->ParameterExists(name))
            std::abort();
        convertAll(parser->GetValue(name));
    }

    const QString first = written(*parser);
    auto reread = parse(first);
    if (written(*reread) != first || !sameModel(*parser, *reread))
        std::abort();

    // The input as a text value comes back as it was.
    const QString name = QStringLiteral("FuzzText");
    if (!reread->ParameterExists(name))
    {
        reread->AppendParameter(QStringLiteral("Fuzz"), name, input);
        auto withText = parse(written(*reread));
        if (withText->GetValue(name) != ParameterValue(input))
            std::abort();
    }

    // Quoted texts and text lists whose inside ends in one backslash.
    for (const QString& line : {QStringLiteral("x = \"%1\\\";"), QStringLiteral("x = { \"%1\\\", \"%1\\\" };")})
    {
        auto quoted = parse(QStringLiteral("#GROUP G\n") + line.arg(input) + u'\n');
        convertAll(quoted->GetValue(QStringLiteral("x")));
        (void)written(*quoted);
    }
    return 0;
}
