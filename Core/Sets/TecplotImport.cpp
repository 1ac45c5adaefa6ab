/*
 * Turns a text table of particles into tracks and stores them as a set. The importer skips the
 * first line, compares the second with two known column lists and then reads the data lines twice:
 * once to find the highest time step, which sizes the field, and once to append each particle to
 * its track. Both passes use the same parsing helpers and the same stop test, so the second meets
 * no time step beyond the field's size. Axis units and descriptions are cut out of the quoted
 * column names.
 */
#include "Core/Sets/TecplotImport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SetApi
{
namespace
{
// The two accepted variable lines, byte for byte.
constexpr std::string_view layoutA =
    R"(VARIABLES = "x [mm]", "y [mm]", "z [mm]", "time step", "track-id", "u [m/s]", "v [m/s]", "w [m/s]")";
constexpr std::string_view layoutB = R"(VARIABLES = "x" "y" "z" "u" "v" "w" "|V|" "I" "Time" "Track")";

//! The time step taken as the limit when the caller gives none; it is also the largest
//! time step imported at all, so that the snapshot list stays of a size that can be made.
constexpr unsigned int unlimitedTimeStep = 9999999;

//! What one data line contributes.
struct Line
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float intensity = 0.0f;
    unsigned int timeStep = 0;
    unsigned int trackId = 0;
};

//! The white-space separated fields of a line.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    // The views point into the caller's text, so they are valid only while that text lives.
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (pos < line.size())
    {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos]))
            ++pos;
        // Trailing blanks lead here with nothing collected; the test keeps them from adding an
        // empty field, so "1 2 " gives two fields.
        if (pos > start)
            fields.push_back(line.substr(start, pos - start));
    }
    return fields;
}

//! The number at the start of the field (C locale, optional sign); 0 for a missing field or
//! one that does not start with a number.
template <typename T>
T numberOf(const std::vector<std::string_view>& fields, std::size_t index)
{
    if (index >= fields.size())
        return T{};
    std::string_view text = fields[index];
    // std::from_chars accepts a minus sign but rejects a leading plus, so "+1.5" must lose its
    // sign first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of range counts as unreadable, as does a minus sign for an unsigned type: "-3"
    // as a time step gives 0. Text behind the number is ignored, so "7.9" read as unsigned gives
    // 7.
    if (error != std::errc())
        return T{};
    return value;
}

Line parseLine(const QByteArray& bytes, bool layoutIsA)
{
    const auto fields = fieldsOf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Line line;
    line.x = numberOf<float>(fields, 0);
    line.y = numberOf<float>(fields, 1);
    line.z = numberOf<float>(fields, 2);
    if (layoutIsA)
    {
        line.timeStep = numberOf<unsigned int>(fields, 3);
        line.trackId = numberOf<unsigned int>(fields, 4);
        const float u = numberOf<float>(fields, 5);
        const float v = numberOf<float>(fields, 6);
        const float w = numberOf<float>(fields, 7);
        // This layout has no intensity column, so the length of the velocity is used: u = 3, v =
        // 4, w = 0 gives 5.
        line.intensity = std::sqrt(u * u + v * v + w * w);
    }
    else
    {
        line.intensity = numberOf<float>(fields, 7);
        line.timeStep = numberOf<unsigned int>(fields, 8);
        line.trackId = numberOf<unsigned int>(fields, 9);
    }
    return line;
}

//! The next line without its line end.
QByteArray readLine(QFile& file)
{
    if (!file.isOpen())
        return {};
    QByteArray line = file.readLine();
    // The file is not opened in text mode, so a "\r\n" end arrives whole; a "\r" left behind would
    // make the exact comparison of the variable line fail.
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

void say(const std::string& text)
{
    std::cout << text << std::endl;
}

// A literal could convert to std::string or to QString; this overload settles the choice.
void say(const char* text)
{
    say(std::string(text));
}

void say(const QString& text)
{
    say(text.toStdString());
}
} // namespace

void ImportParticleFieldSetFromTecplotFile(const QString& tecplotFile, const QString& setPath,
                                           unsigned int lastTimeStep, bool verbose)
{
    QFile file(tecplotFile);
    // A file that cannot be opened reads as empty: its variable line is then the empty text.
    (void)file.open(QIODevice::ReadOnly);
    (void)readLine(file);
    const QByteArray variables = readLine(file);
    const std::string_view variablesView(variables.constData(), static_cast<std::size_t>(variables.size()));
    const bool layoutIsA = variablesView == layoutA;
    if (!layoutIsA && variablesView != layoutB)
        RTE_THROW(RTE::Exception, QStringLiteral("Unknown tecplot variables order: ") + QString::fromUtf8(variables));

    // Splitting at the quotes puts the names at odd positions: the text before the first quote is
    // part 0, the x name part 1, the separator part 2, the y name part 3.
    const QStringList parts = QString::fromLatin1(variables).split(QLatin1Char('"'));
    const unsigned int limit = lastTimeStep == 0 ? unlimitedTimeStep : lastTimeStep;
    if (verbose)
    {
        for (const QString& part : parts)
            say(part);
        say("Detecting number of snapshots...");
    }

    // Pass 1: the highest time step, so that the snapshot list is made once.
    unsigned int highest = 0;
    unsigned long long lineCount = 0;
    while (!file.atEnd())
    {
        const Line line = parseLine(readLine(file), layoutIsA);
        // The first line above the limit ends the pass, even if lower time steps follow; pass 2
        // has to use the same test.
        if (line.timeStep > limit)
            break;
        // Reached only when the caller's own limit is above 9999999; otherwise such a line has
        // already ended the loop.
        if (line.timeStep > unlimitedTimeStep)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Time step %1 of tecplot file %2 is beyond the largest "
                                                              "time step %3")
                                                   .arg(line.timeStep)
                                                   .arg(tecplotFile)
                                                   .arg(unlimitedTimeStep));
        highest = std::max(highest, line.timeStep);
        ++lineCount;
        if (verbose && lineCount % 100 == 0)
            say("Snapshot detection - reading line " + std::to_string(lineCount));
    }
    if (verbose)
        say("Found snapshots: " + std::to_string(highest));

    // Time steps serve as indexes from 0, so a highest step of 12 needs 13 snapshots. The cap on
    // time steps keeps the addition from overflowing.
    DataObjects::ParticleFieldManagerV1 field(highest + 1, 1.0, 0.0);
    field.SetScaleX(Hn::LinearScale(1.0, 0.0, VariableGetUnit(parts.value(1)), VariableGetDescription(parts.value(1))));
    field.SetScaleY(Hn::LinearScale(1.0, 0.0, VariableGetUnit(parts.value(3)), VariableGetDescription(parts.value(3))));
    field.SetScaleZ(Hn::LinearScale(1.0, 0.0, VariableGetUnit(parts.value(5)), VariableGetDescription(parts.value(5))));

    // Pass 2: the particles, track by track.
    file.seek(0);
    (void)readLine(file);
    (void)readLine(file);
    if (verbose)
        say("Reading particles...");
    // Leads from the track id in the file, which may be any number, to the index the field gave
    // that track.
    std::unordered_map<unsigned int, unsigned long long> trackIndexOfId;
    unsigned long long particleCount = 0;
    while (!file.atEnd())
    {
        const Line line = parseLine(readLine(file), layoutIsA);
        if (line.timeStep > limit)
            break;
        auto found = trackIndexOfId.find(line.trackId);
        if (found == trackIndexOfId.end())
        {
            // The track starts at the time step of its first line, so the order check below
            // accepts that line.
            const DataObjects::ParticleTrackV1& created = field.CreateNewTrack(line.timeStep);
            found = trackIndexOfId.emplace(line.trackId, created.GetTrackIndex()).first;
        }
        DataObjects::ParticleTrackV1& track = field.GetDirectTrackAccess(found->second);
        // An empty track reports first - 1 as its last snapshot, so the sum wraps to first.
        if (line.timeStep != track.GetLastSnapshotIndex() + 1u)
            say("ParticleV1 of track " + std::to_string(found->second) + " are not in order");
        field.AppendParticleToTrack(track, line.x, line.y, line.z, line.intensity);
        ++particleCount;
        if (verbose && particleCount % 100 == 0)
            say("Reading particle of line " + std::to_string(particleCount));
    }

    if (verbose)
    {
        say("Number of snapshots: " + std::to_string(highest));
        say("Number of tracks: " + std::to_string(field.TrackCount()));
        say(QStringLiteral("Writing particle set: ") + setPath);
    }
    C_ParticleFieldSet::Store(setPath, field, 0);
}

QString VariableGetUnit(QString name)
{
    const qsizetype open = name.indexOf(QLatin1Char('['));
    if (open < 0)
        return QString();
    const qsizetype start = open + 1;
    qsizetype end = name.indexOf(QLatin1Char(']'), start);
    const qsizetype nextOpen = name.indexOf(QLatin1Char('['), start);
    // A second "[" ends the unit when it comes before the "]" or when there is no "]": "a [b[c]"
    // gives "b". With neither, the unit runs to the end of the name.
    if (end < 0 || (nextOpen >= 0 && nextOpen < end))
        end = nextOpen;
    // In "x [mm]" the brackets are at 2 and 5, so two characters from 3 on are taken: "mm".
    return end < 0 ? name.mid(start) : name.mid(start, end - start);
}

QString VariableGetDescription(QString name)
{
    const qsizetype open = name.indexOf(QLatin1Char('['));
    return open < 0 ? name : name.left(open);
}
} // namespace SetApi
