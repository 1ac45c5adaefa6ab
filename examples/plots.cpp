// Plot data through IM7 files: a strain plot of three lines with errors and masks over a
// scaled reference axis, and a list of two profiles, are written as buffers to IM7 files
// and read back; each line and profile is printed with whether it came back equal.
//
// Usage: plots [folder]   (the files go to a temporary folder unless one is given)

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/DataLinesWithReference.h"
#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

using namespace DataObjects;

namespace
{
QTextStream& out()
{
    // Created on first use and shared by the functions here, so the lines keep their order. The
    // text is buffered, which is why main() flushes before it returns or writes to stderr.
    static QTextStream stream(stdout);
    return stream;
}

DataLinesWithReference samplePlot()
{
    // Positions are stored as raw indices and scaled by 0.5: raw 7 stands for 3.5 mm.
    ReferenceData reference(Hn::LinearScale(0.5, 0.0, QStringLiteral("mm"), QStringLiteral("Position")), 0);
    reference.SetUnscaledValues(std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7});
    DataLinesWithReference plot(STRAIN_XYPLOT_TAG, reference);
    for (int i = 0; i < 3; ++i)
    {
        DataLine line(Hn::LinearScale(1e-3, 0.0, QStringLiteral("%"), QStringLiteral("Strain %1").arg(i)),
                      {QStringLiteral("Gauge=%1").arg(i)}, 0, true);
        std::vector<double> values;
        std::vector<unsigned char> flags;
        std::vector<double> errors;
        for (int j = 0; j < 8; ++j)
        {
            values.push_back(100.0 * (i + 1) * j);
            // Point 3 is masked out in each line but still gets a value and an error, so the three
            // vectors stay equally long.
            flags.push_back(j != 3 ? 1 : 0);
            errors.push_back(0.5 * (i + 1));
        }
        line.AppendUnscaled(values, flags, errors);
        plot.AppendDataLine(std::move(line));
    }
    return plot;
}

ProfileDataList sampleProfiles()
{
    ProfileDataList list;
    const Hn::LinearScale x(0.25, 0.0, QStringLiteral("mm"), QStringLiteral("Position"));
    // The raw temperatures are in kelvin and the offset shifts them: raw 300 reads as 26.85
    // degrees Celsius.
    const Hn::LinearScale y(1.0, -273.15, QStringLiteral("\u00b0C"), QStringLiteral("Temperature"));
    list.append(ProfileData(x, std::vector<double>{300, 301, 303, 306}, y));
    ProfileData second(x, std::vector<double>{290, 292, 291, 289}, y);
    // Only the second profile gets an explicit title, so the comparison covers a profile with one
    // and a profile without.
    second.SetTitle(QStringLiteral("Cold side"));
    list.append(second);
    return list;
}

bool sameLine(const DataLine& a, const DataLine& b)
{
    // Compares raw numbers with == and no tolerance. That works because the sample values are
    // whole numbers or halves, which even a float holds exactly; other sample data could need a
    // tolerance. The value under a masked point has to match as well.
    return a.GetUnscaledValues() == b.GetUnscaledValues() && a.GetValidFlags() == b.GetValidFlags() &&
           a.HasErrors() == b.HasErrors() && a.GetUnscaledErrors() == b.GetUnscaledErrors() &&
           a.GetScale() == b.GetScale() && a.GetTags() == b.GetTags();
}

//! Values, scales and the title shown; ids are renumbered by the reader.
bool sameProfile(const ProfileData& a, const ProfileData& b)
{
    return a.GetYValues() == b.GetYValues() && a.GetXScale() == b.GetXScale() && a.GetYScale() == b.GetYScale() &&
           a.GetTitle() == b.GetTitle();
}

//! How many lines, references and profiles came back different.
int differences = 0;

//! "equal", or "NOT EQUAL" with the difference counted.
const char* verdict(bool same)
{
    // Has a side effect, so call it once per compared item: main() derives the exit code from this
    // counter.
    if (!same)
        ++differences;
    return same ? "equal" : "NOT EQUAL";
}

void plots(const QString& folder)
{
    const DataLinesWithReference plot = samplePlot();
    const QString path = folder + QStringLiteral("/Plot.im7");
    // The object returned by the create call owns the buffer and lives until the end of this
    // statement, so the pointer from get() is valid during the export.
    BufferApi::ExportBuffer(CreateBufferFromDataLinesWithReference(plot).get(), path, {});
    // Kept for the whole function because the same buffer is interpreted twice, as lines with a
    // reference and further down as XY plots.
    const std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::ImportBuffer(path, {}));
    const DataLinesWithReference back = *DataLinesWithReferenceFromBuffer(*buffer);
    out() << "Wrote and read " << path << ": " << back.GetDataLineCount() << " lines of "
          << back.GetReferenceData().GetLength() << " points over \"" << back.GetReferenceData().GetContent()
          << "\", reference "
          << verdict(back.GetReferenceData().GetUnscaledValues() == plot.GetReferenceData().GetUnscaledValues())
          << '\n';
    // Lines are paired by index, so a changed order in the file would show up as a difference.
    for (unsigned long i = 0; i < back.GetDataLineCount(); ++i)
    {
        const DataLine& line = back.GetDataLine(i);
        out() << "  \"" << line.GetContent() << "\" [" << line.GetUnit() << "] tags " << line.GetTags().join(',')
              << ", value 7 = " << line.GetScaledValue(7) << " +- " << line.GetScaledError(7) << ", "
              << verdict(sameLine(line, plot.GetDataLine(i))) << '\n';
    }
    // This second view of the buffer is only printed; it does not go through verdict() and cannot
    // change the exit code.
    const XYPlotList list = XYPlotListFromBuffer(*buffer);
    // The isEmpty() tests keep list[0] from being accessed on an empty list, which is reported as
    // 0 points and equidistant.
    out() << "  as XY plots: " << list.getSize() << " plots of " << (list.isEmpty() ? 0 : list[0].getSize())
          << " points, equidistant " << (list.isEmpty() || isXYPlotEquidistant(list[0]) ? "yes" : "no") << '\n';
}

void profiles(const QString& folder)
{
    const ProfileDataList list = sampleProfiles();
    const QString path = folder + QStringLiteral("/Profiles.im7");
    BufferApi::ExportBuffer(CreateBufferFromProfileData(list).get(), path, {});
    const std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::ImportBuffer(path, {}));
    const ProfileDataList back = ProfileDataFromBuffer(*buffer);
    out() << "Wrote and read " << path << ": " << back.GetSize() << " profiles\n";
    for (unsigned int i = 0; i < back.GetSize(); ++i)
        out() << "  " << back[i].GetId() << " \"" << back[i].GetTitle() << "\": " << back[i].GetSize() << " values, "
              << verdict(sameProfile(back[i], list[i])) << '\n';
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared outside the try block so that the folder outlives the reading and writing; its
    // destructor removes it when main() ends.
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    try
    {
        plots(folder);
        profiles(folder);
        out() << "Every plot line and profile read back equals what was written: " << (differences == 0 ? "yes" : "no")
              << '\n';
        out().flush();
        return differences == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        // Flushed first so that the results printed so far come out ahead of the error message.
        out().flush();
        std::fprintf(stderr, "plots: %s\n", e.what());
        return 1;
    }
}
