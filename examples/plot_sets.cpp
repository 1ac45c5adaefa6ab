// Plot sets: a ".set" parameter file beside a folder with one binary data file and side
// files of attributes, scales and preferred units.
//
// Writes an XY-plot set of three lists (curves with scales, preferred units and
// attributes, lists of different sizes), a version-2 scatter-plot set whose points have
// titled coordinates and a 3D-object set of one textured mesh placed three times (stored
// once, the other two placements re-use its record), reopens them through the set factory
// and compares every set's size and every item with what was written. Prints one line per
// set, then the verdict; the exit code is 1 when anything read back differs.
//
// Usage: plot_sets [folder]   (the sets go into folder/PlotSets: XY, Scatter and Objects;
// default: a temporary folder removed at the end)

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Object3D.h"
#include "Core/DataObjects/ScatterPlot.h"
#include "Core/DataObjects/XYPlotList.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using DataObjects::ScatterPlot;
using DataObjects::XYPlot;
using DataObjects::XYPlotList;

// Factor and offset are compared with ==, without tolerance, so a scale passes only if both
// numbers come back from the files exactly. sameList uses this for both axes and sameScatter for
// each coordinate.
bool sameScale(const Hn::LinearScale& a, const Hn::LinearScale& b)
{
    return a.getFactor() == b.getFactor() && a.getOffset() == b.getOffset() && a.getUnit() == b.getUnit() &&
           a.getDescription() == b.getDescription();
}

//! Damped oscillations, one curve per channel, in volts over milliseconds.
XYPlotList makeList(unsigned int channels, unsigned int run)
{
    std::vector<XYPlot> plots;
    for (unsigned int c = 0; c < channels; ++c)
    {
        std::vector<DataObjects::XYPlotPoint> points;
        for (unsigned int i = 0; i < 50; ++i)
        {
            // The channel number shifts the phase and sets the uncertainty, so curves swapped on
            // reading show up as different. Point 17 of the 50 (t = 1.7) is marked invalid, which
            // puts the valid flag to the test as well.
            const double t = 0.1 * i;
            points.emplace_back(t, std::exp(-0.3 * t) * std::sin(t + c), i != 17, 0.01 * (c + 1));
        }
        // The points are moved into the plot, so the vector must not be read after this. It is
        // built afresh for each channel.
        XYPlot plot(QStringLiteral("channel%1").arg(c), std::move(points),
                    Hn::LinearScale(1.0, 0.0, QStringLiteral("ms"), QStringLiteral("time")),
                    Hn::LinearScale(0.5, 0.0, QStringLiteral("V"), QStringLiteral("voltage")));
        plot.setTitle(QStringLiteral("Kanal %1").arg(c));
        // sameList checks the units by the id of their base unit, and the attributes set below by
        // the text of "Probe" (P0, P1 and so on).
        plot.setUnits(RTE::PreferredUnits(QStringLiteral("V"), QStringLiteral("Volt")));
        DataObjects::AttributesContainer attributes;
        attributes.setValue<QString>("Probe", QStringLiteral("P%1").arg(c));
        plot.setAttributes(attributes);
        plots.push_back(std::move(plot));
    }
    XYPlotList list(std::move(plots));
    DataObjects::AttributesContainer global;
    // The run number is the one thing in the list that does not depend on the channel count, and
    // it goes into the attributes of the list instead of those of a curve.
    global.setValue<QString>("Run", QString::number(run));
    list.setGlobalAttributes(global);
    return list;
}

//! A cloud of 200 points in three titled coordinates.
ScatterPlot makeScatter(double shift)
{
    std::vector<DataObjects::ScatterPlotPoint> points(200);
    // Each coordinate is a value with its own valid flag. The third one is invalid at p = 0, 10,
    // ..., 190, so 20 of the 200 points are partly invalid. The shift moves just the first
    // coordinate, which is what tells the two clouds of scatterSet apart.
    for (unsigned int p = 0; p < points.size(); ++p)
        points[p].values = {{shift + std::cos(p * 0.1), true}, {std::sin(p * 0.1), true}, {p * 0.01, p % 10 != 0}};
    // The titles differ on purpose from the scale descriptions in the third coordinate
    // ("Temperatur" against "temperature"), so one read back in place of the other is noticed. The
    // degree sign and the titles also need their text encoding kept.
    ScatterPlot plot(std::move(points),
                     {Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("x")),
                      Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("y")),
                      Hn::LinearScale(1.0, 20.0, QStringLiteral("°C"), QStringLiteral("temperature"))},
                     {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Temperatur")});
    plot.Attributes().setValue<QString>("Sensor", QStringLiteral("thermo"));
    return plot;
}

// Works from the outside in and stops at the first difference: number of curves, then the data of
// each curve, then its points, then the attribute of the whole list. Numbers must match exactly.
bool sameList(const XYPlotList& loaded, const XYPlotList& written)
{
    if (loaded.getSize() != written.getSize())
        return false;
    // The sizes are equal from here on, so k is a valid index in both lists. The same holds for i
    // below, once the point counts have been compared.
    for (unsigned int k = 0; k < loaded.getSize(); ++k)
    {
        const XYPlot& a = loaded.getPlot(k);
        const XYPlot& b = written.getPlot(k);
        if (a.getSize() != b.getSize() || a.getTitle() != b.getTitle() || !sameScale(a.getScaleX(), b.getScaleX()) ||
            !sameScale(a.getScaleY(), b.getScaleY()) ||
            a.getUnits().GetBaseUnit().id != b.getUnits().GetBaseUnit().id ||
            a.getAttributes().attributeValue("Probe").toUnicode() !=
                b.getAttributes().attributeValue("Probe").toUnicode())
            return false;
        for (unsigned int i = 0; i < a.getSize(); ++i)
            if (a.getPoint(i).x != b.getPoint(i).x || a.getPoint(i).y != b.getPoint(i).y ||
                a.getPoint(i).isValid() != b.getPoint(i).isValid() ||
                a.getPoint(i).uncertainty != b.getPoint(i).uncertainty)
                return false;
    }
    return loaded.getGlobalAttributes().attributeValue("Run").toUnicode() ==
           written.getGlobalAttributes().attributeValue("Run").toUnicode();
}

// Sizes are compared before anything is indexed: points, titles and scales first, then the number
// of coordinates of each point. A change in the order of these checks could read past the end of
// the shorter side.
bool sameScatter(const ScatterPlot& loaded, const ScatterPlot& written)
{
    if (loaded.GetPointCount() != written.GetPointCount() || loaded.GetTitles() != written.GetTitles() ||
        loaded.GetScales().size() != written.GetScales().size())
        return false;
    for (std::size_t d = 0; d < loaded.GetScales().size(); ++d)
        if (!sameScale(loaded.GetScales()[d], written.GetScales()[d]))
            return false;
    for (unsigned int p = 0; p < loaded.GetPointCount(); ++p)
    {
        const auto& a = loaded.GetPoint(p).values;
        const auto& b = written.GetPoint(p).values;
        if (a.size() != b.size())
            return false;
        for (std::size_t d = 0; d < a.size(); ++d)
            if (a[d].value != b[d].value || a[d].valid != b[d].valid)
                return false;
    }
    // Every cloud from makeScatter carries the same sensor name, so the expected text is written
    // out here and has to change along with it.
    return loaded.Attributes().attributeValue("Sensor").toUnicode() == QStringLiteral("thermo");
}

bool xySet(const QString& path)
{
    // Lists of 3, 1 and 2 curves, 6 in total: a reader that assumed one fixed size per item would
    // fail on the second.
    const std::vector<XYPlotList> lists{makeList(3, 1), makeList(1, 2), makeList(2, 3)};
    {
        // The inner block ends the life of the writing set, after its explicit Close, before the
        // same path is opened for reading. What is compared below thus comes from a separately
        // opened set.
        const auto set = SetApi::XYPlotSet::Create(path, QStringLiteral("Oszillationen"));
        for (const XYPlotList& list : lists)
            set->AppendXYPlotList(list);
        set->Close();
    }
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    unsigned int plots = 0, same = 0;
    for (unsigned int i = 0; i < set->getSize(); ++i)
    {
        const std::unique_ptr<DataObjects::Variant> item = set->load(i);
        // An item of another type gives a null pointer here. It then adds neither curves nor a
        // match, so the verdict fails without a crash.
        const auto* list = dynamic_cast<const XYPlotList*>(item.get());
        plots += list != nullptr ? list->getSize() : 0;
        // The whole && chain is the condition of the ?: operator. The test of i comes before
        // lists[i], because a set read back with too many items would otherwise index past the
        // end.
        same += list != nullptr && i < lists.size() && sameList(*list, lists[i]) ? 1 : 0;
    }
    // Both counts are needed: a set of four items whose first three match gives same == 3, and
    // just the size check reveals the extra one.
    const bool ok = set->GetTypeIdentifier() == SetApi::SET_TYPE_ID_XY_PLOT && set->getSize() == lists.size() &&
                    same == lists.size();
    std::printf("XY-plot set      %s: %u lists, %u curves, title \"%s\", read back %s\n", qPrintable(set->GetPath()),
                set->getSize(), plots, qPrintable(set->GetTitle()), ok ? "identical" : "DIFFERENT");
    return ok;
}

bool scatterSet(const QString& path)
{
    const std::vector<ScatterPlot> plots{makeScatter(0.0), makeScatter(5.0)};
    {
        const auto set = SetApi::ScatterPlotSet::Create(path, QStringLiteral("Wolke"), false);
        for (const ScatterPlot& plot : plots)
            set->AppendScatterPlot(plot);
        set->Close();
    }
    // As in xySet, reading starts only after the writing set is closed and gone.
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    unsigned int same = 0, points = 0;
    QString titles;
    for (unsigned int i = 0; i < set->getSize(); ++i)
    {
        const std::unique_ptr<DataObjects::Variant> item = set->load(i);
        const auto* plot = dynamic_cast<const ScatterPlot*>(item.get());
        // A skipped item is missing from the count of matches, which makes the verdict below fail.
        if (plot == nullptr)
            continue;
        points += plot->GetPointCount();
        // Overwritten in each pass, so the summary line shows the titles of the last plot read.
        titles = QStringList(plot->GetTitles().begin(), plot->GetTitles().end()).join(QStringLiteral(", "));
        same += i < plots.size() && sameScatter(*plot, plots[i]) ? 1 : 0;
    }
    const bool ok = set->GetTypeIdentifier() == SetApi::SET_TYPE_ID_SCATTER_PLOT && set->getSize() == plots.size() &&
                    same == plots.size();
    std::printf("scatter-plot set %s: %u plots, %u points, coordinates (%s), read back %s\n",
                qPrintable(set->GetPath()), set->getSize(), points, qPrintable(titles), ok ? "identical" : "DIFFERENT");
    return ok;
}
//! A textured square of two triangles with one material and a 2 x 2 texture.
DataObjects::Object3D makeTile()
{
    // The two triangles 0-1-2 and 0-2-3 share the diagonal from corner 0 to corner 2. The single
    // texture coordinate list holds one pair per vertex, here equal to the x and y of that vertex:
    // (0,0), (1,0), (1,1), (0,1).
    DataObjects::Object3D tile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                               {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3},
                               {{0, 0, 1, 0, 1, 1, 0, 1}});
    Core3D::SurfaceTexture texture(2, 2);
    texture.pixels[0] = RgbQuad{0, 0, 255, 255};
    texture.pixels[3] = RgbQuad{255, 255, 255, 255};
    tile.setTextures({texture});
    auto material = std::make_shared<Core3D::MaterialData>();
    material->leadingText = QStringLiteral("Fliese");
    material->textureFile = QStringLiteral("fliese.png");
    tile.setMaterials({material});
    // The lists from here on have one entry for the single mesh: material 0 and six indices
    // starting at offset 0, which is the whole index list. They must be adapted together when
    // triangles or meshes are added.
    tile.setMaterialIndices({0});
    tile.setMeshNames({QStringLiteral("Kachel")});
    tile.setIndexCount({6});
    tile.setIndexOffset({0});
    tile.computeBoundingBox();
    return tile;
}

bool object3DSet(const QString& path)
{
    DataObjects::Object3D tile = makeTile();
    const std::vector<Math::Euclidean> placements{Math::Euclidean(0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
                                                  Math::Euclidean(0.0, 0.0, 1.5707963267948966, 2.0, 0.0, 0.0),
                                                  Math::Euclidean(0.5, 0.0, 0.0, 0.0, 3.0, 1.0)};
    {
        const auto set = SetApi::Object3DSet::create(path, QStringLiteral("Kacheln"));
        tile.setTransformation(placements[0]);
        // This must be the first append: the later placements name it by index 0.
        set->appendWithAbsoluteTransformation(tile);
        // The other placements re-use the stored mesh; their transformations are stored
        // relative to the first placement.
        const Math::Euclidean inverseFirst = placements[0].GetInverted();
        for (std::size_t i = 1; i < placements.size(); ++i)
        {
            DataObjects::AttributesContainer attributes;
            attributes.setValue<QString>("Platz", QString::number(i));
            // The order of the factors matters: (placement * inverse of first) * first gives the
            // placement back, while the swapped product in general does not.
            set->appendWithRelativeTransformation(0, placements[i] * inverseFirst, 1.0, attributes);
        }
        set->Close();
    }
    const std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(path, false);
    // Null when the factory returns another kind of set. The loop then does not run and the
    // verdict is false.
    const auto* set = dynamic_cast<const SetApi::Object3DSet*>(opened.get());
    unsigned int same = 0;
    for (unsigned int i = 0; set != nullptr && i < set->getSize(); ++i)
    {
        const auto object = set->loadObject3D(i);
        // The mesh must match exactly, but the transformation gets a tolerance of 1e-12, since the
        // product with the inverse and its reversal can round. It is compared with placements[i],
        // as tile itself still holds the first placement.
        same += i < placements.size() && object->getVertices() == tile.getVertices() &&
                        object->getIndices() == tile.getIndices() && object->getTextures().size() == 1 &&
                        object->getTransformation().Equals(placements[i], 1e-12)
                    ? 1
                    : 0;
    }
    const bool ok = set != nullptr && set->getSize() == placements.size() && same == placements.size();
    const Core3D::SurfaceTexture& texture = tile.getTextures().front();
    // Three indices make a triangle, so the six of the tile are printed as two. The file size is
    // cast to match the %lld format.
    std::printf("3D-object set    %s: %u placements of one mesh (%zu vertices, %zu triangles, %u x %u texture), "
                "%lld bytes of records, read back %s\n",
                qPrintable(opened->GetPath()), opened->getSize(), tile.getVertices().size(),
                tile.getIndices().size() / 3, texture.width, texture.height,
                static_cast<long long>(QFileInfo(path + QStringLiteral("/data-0.object3d")).size()),
                ok ? "identical" : "DIFFERENT");
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Declared outside the try block so that the folder outlives all reading and writing; it is
    // removed when main returns.
    QTemporaryDir temporary;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString folder = root + QStringLiteral("/PlotSets");
    QDir().mkpath(folder);
    try
    {
        // Each result is kept in its own variable instead of one && chain, so a set that differs
        // does not stop the later ones from being run and printed. An exception does skip the
        // rest.
        const bool xy = xySet(folder + QStringLiteral("/XY"));
        const bool scatter = scatterSet(folder + QStringLiteral("/Scatter"));
        const bool objects = object3DSet(folder + QStringLiteral("/Objects"));
        const bool ok = xy && scatter && objects;
        std::printf("Every plot set read back as written: %s\n", ok ? "yes" : "no");
        return ok ? 0 : 1;
    }
    catch (const RTE::Exception& e)
    {
        std::fprintf(stderr, "plot_sets: %s\n", e.what());
        return 1;
    }
}
