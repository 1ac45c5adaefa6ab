// Feeds ".set" files to the reader and the writer of set parameters. The input is the file.
// It is read into a store that declares "SetX" as floating point, written back, and read
// and written once more: the two written texts must be equal (a rewrite neither loses nor
// repeats lines, and every value reads back as written) unless a name holds an "=". The whole input is also parsed
// as one line. A range error of a floating-point value is the one exception the reader
// names; any other exception, a crash, a sanitizer report or two different texts is a
// finding.

#include "Core/Common/Exception.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
//! A private folder of this process for the files of one run.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_set_file_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

//! Reads the file into a fresh store and writes the store back over it; false when the
//! reader refused a value. `plainNames` tells whether no name holds an "=": a value line of
//! such a name does not read back as written, since its value begins after the first "=".
bool rewrite(const QString& path, bool& plainNames)
{
    SetApi::C_DataSetParameter parameters;
    parameters.Add("SetX", 0.0);
    try
    {
        if (!SetApi::C_SetUtilities::ReadSetGroupVariables(path, parameters))
            std::abort();
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
    if (!SetApi::C_SetUtilities::WriteSettings(path, parameters, {}))
        std::abort();
    plainNames = true;
    for (unsigned long i = 0; i < parameters.GetSize(); ++i)
        plainNames = plainNames && parameters.GetName(i).find('=') == std::string::npos;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)SetApi::ParseLine(QString::fromUtf8(input));

    const QString path = folder() + QStringLiteral("/Input.set");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            std::abort();
    }
    bool plainFirst = false;
    bool plainSecond = false;
    if (!rewrite(path, plainFirst))
        return 0;
    const QByteArray first = readAll(path);
    if (!rewrite(path, plainSecond))
        std::abort();
    if (plainFirst && plainSecond && readAll(path) != first)
        std::abort();
    return 0;
}
