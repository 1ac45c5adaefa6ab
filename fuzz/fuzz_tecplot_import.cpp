// Feeds Tecplot particle files to the import, with a small time-step limit so that no
// input can ask for a large snapshot list.
//
// Input layout: byte 0 chooses how the file begins. Bit 0 set: a title line and the
// variable line of a layout (bit 1: layout B, else layout A) come first, so that the data
// lines are reached at once; bit 0 clear: the file is the rest of the input as it is.
// Bits 2 to 7 give the time-step limit (1 to 64). An RTE exception (unknown variable line,
// a track longer than its snapshots, a time step beyond the largest) is a result; a
// crash, a sanitizer report, a hang or any other exception is a finding.

#include "Core/Common/Exception.h"
#include "Core/Sets/TecplotImport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
//! A private folder of this process for the files of one run.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_tecplot_import_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

const char* const layoutA = "VARIABLES = \"x [mm]\", \"y [mm]\", \"z [mm]\", \"time step\", \"track-id\", \"u [m/s]\", "
                            "\"v [m/s]\", \"w [m/s]\"";
const char* const layoutB = "VARIABLES = \"x\" \"y\" \"z\" \"u\" \"v\" \"w\" \"|V|\" \"I\" \"Time\" \"Track\"";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The import's warnings about tracks out of order would flood the fuzzer's output.
    static const bool quiet = [] {
        std::cout.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;

    const std::uint8_t mode = data[0];
    QByteArray text;
    if ((mode & 1) != 0)
        text = QByteArray("TITLE = \"fuzz\"\n") + ((mode & 2) != 0 ? layoutB : layoutA) + "\n";
    text.append(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const unsigned int lastTimeStep = 1u + (mode >> 2);

    const QString input = folder() + QStringLiteral("/input.dat");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            std::abort();
    }
    const QString setPath = folder() + QStringLiteral("/imported");
    try
    {
        SetApi::ImportParticleFieldSetFromTecplotFile(input, setPath, lastTimeStep, false);
    }
    catch (const RTE::Exception&)
    {
    }
    QDir(setPath).removeRecursively();
    QFile::remove(setPath + QStringLiteral(".set"));
    return 0;
}
