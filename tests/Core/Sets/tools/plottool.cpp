// Test tool for the independent check of plot set folders (plotcheck.py).
//
//   plottool write DIR     writes XY-plot, scatter-plot and 3D-object sets below DIR through the library
//                          and DIR/manifest.json, which lists for every set its kind, path,
//                          version and title and every item that was appended (points,
//                          titles, scales, preferred units, attributes)
//   plottool load KIND SET loads every item of the set of that kind ("xy", "scatter",
//                          "object3d") and prints one line of JSON with what it loaded and the
//                          type the set factory opens it as;
//                          an RTE exception is printed as {"error": text}
//
// New set kinds add a writer function to `writers` and a describer to `loaders`.

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Object3D.h"
#include "Core/DataObjects/ScatterPlot.h"
#include "Core/DataObjects/XYPlotList.h"

#include "Utils/LinearScale.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using DataObjects::AttributesContainer;
using DataObjects::ScatterPlot;
using DataObjects::ScatterPlotPoint;
using DataObjects::XYPlot;
using DataObjects::XYPlotList;
using DataObjects::XYPlotPoint;

// Writers and loaders share the describe functions, so a manifest entry and the output of "load"
// use the same keys and can be compared field by field. A key renamed here changes both sides at
// once, and the reader of the JSON must follow.
QJsonObject describeScale(const Hn::LinearScale& scale)
{
    return QJsonObject{{"factor", scale.getFactor()},
                       {"offset", scale.getOffset()},
                       {"unit", scale.getUnit()},
                       {"description", scale.getDescription()}};
}

// Each attribute becomes a small object whose single key says how the value was held: "double" or
// "int" for lists, "text" for everything else. A list of doubles that came back as a list of ints
// would therefore differ even where the numbers are equal.
QJsonObject describeAttributes(const DataObjects::Attributes& attributes)
{
    QJsonObject result;
    for (const DataObjects::Attribute& attribute : attributes.toStdVector())
    {
        const DataObjects::AttributeValue& value = attribute.value;
        QJsonObject entry;
        if (value.IsList<double>())
        {
            QJsonArray list;
            for (double v : value.value<std::vector<double>>())
                list.append(v);
            entry.insert("double", list);
        }
        else if (value.IsList<int>())
        {
            QJsonArray list;
            for (int v : value.value<std::vector<int>>())
                list.append(v);
            entry.insert("int", list);
        }
        else
        {
            // Single numbers land here too and are compared in their text form, just like strings.
            entry.insert("text", value.toUnicode());
        }
        // The name is the key, so the order of the attributes is not recorded, and of two
        // attributes with the same name the later one would replace the earlier.
        result.insert(QString::fromStdString(attribute.name), entry);
    }
    return result;
}

// Each point is an array of four values by position: x, y, validity, uncertainty. Invalid points
// are kept with their coordinates, so the number of points and their order stay comparable.
QJsonObject describeXYPlot(const XYPlot& plot)
{
    QJsonArray points;
    for (const XYPlotPoint& p : plot.getPoints())
        points.append(QJsonArray{p.x, p.y, p.isValid(), p.uncertainty});
    const RTE::PreferredUnits units = plot.getUnits();
    return QJsonObject{{"id", plot.getId()},
                       {"title", plot.getTitle()},
                       {"points", points},
                       {"scaleX", describeScale(plot.getScaleX())},
                       {"scaleY", describeScale(plot.getScaleY())},
                       {"units", QJsonObject{{"id", units.GetBaseUnit().id}, {"label", units.GetBaseUnit().label}}},
                       {"attributes", describeAttributes(plot.getAttributes())}};
}

// Plots are listed in list order. A list without plots still yields an entry, with an empty
// "plots" array and its global attributes, so empty lists keep their position among the others.
QJsonObject describeXYList(const XYPlotList& list)
{
    QJsonArray plots;
    for (unsigned int k = 0; k < list.getSize(); ++k)
        plots.append(describeXYPlot(list.getPlot(k)));
    return QJsonObject{{"global", describeAttributes(list.getGlobalAttributes())}, {"plots", plots}};
}

// Each point becomes an array of [value, valid] pairs, as long as the point itself. Scales and
// titles are read separately, not derived from the points, so a lost scale shows up even when the
// values are right.
QJsonObject describeScatterPlot(const ScatterPlot& plot)
{
    QJsonArray points;
    for (unsigned int p = 0; p < plot.GetPointCount(); ++p)
    {
        QJsonArray values;
        for (const DataObjects::ScatterPlotValue& v : plot.GetPoint(p).values)
            values.append(QJsonArray{v.value, v.valid});
        points.append(values);
    }
    QJsonArray scales;
    for (const Hn::LinearScale& scale : plot.GetScales())
        scales.append(describeScale(scale));
    QJsonArray titles;
    for (const QString& title : plot.GetTitles())
        titles.append(title);
    return QJsonObject{{"points", points},
                       {"scales", scales},
                       {"titles", titles},
                       {"attributes", describeAttributes(plot.Attributes())}};
}


// Turns any range of numbers into a JSON array of doubles. The cast is needed for unsigned
// elements, for which the choice among the constructors of QJsonValue would be ambiguous; float
// and 32-bit integer values stay exact.
template <typename Values>
QJsonArray numbers(const Values& values)
{
    QJsonArray list;
    for (const auto v : values)
        list.append(static_cast<double>(v));
    return list;
}

//! M1 to M9, then the translation.
QJsonArray describeTransformation(const Math::Euclidean& t)
{
    const Math::RotationMatrix3& r = t.R();
    return QJsonArray{r.M1(), r.M2(), r.M3(), r.M4(),  r.M5(),  r.M6(),
                      r.M7(), r.M8(), r.M9(), t.T().x, t.T().y, t.T().z};
}

// Covers the mesh data only. Transformation and attributes are added beside it by writeObject3D
// and loadObject3D, because an object that re-uses a geometry has its own values for both.
QJsonObject describeGeometry(const DataObjects::Object3D& object)
{
    QJsonArray vertices, normals, lists, textures, materials, names;
    for (const auto& v : object.getVertices())
        vertices.append(QJsonArray{v.x, v.y, v.z});
    for (const auto& n : object.getNormals())
        normals.append(QJsonArray{n.x, n.y, n.z});
    for (const auto& list : object.getTextureUV())
        lists.append(numbers(list));
    for (const auto& texture : object.getTextures())
    {
        QJsonArray pixels;
        // A texture may have a size but no pixels. It gets null instead of an empty array below,
        // so that "no pixels" stays distinct from "zero pixels".
        if (texture.pixels)
        {
            // The pixels are listed as raw bytes in the memory order of RgbQuad, not as named
            // colour channels. With four bytes per RgbQuad, a texture of 3 by 2 gives 3 * 2 * 4 =
            // 24 numbers.
            const auto* bytes = reinterpret_cast<const unsigned char*>(texture.pixels.get());
            for (std::size_t i = 0; i < std::size_t(texture.width) * texture.height * sizeof(RgbQuad); ++i)
                pixels.append(bytes[i]);
        }
        textures.append(QJsonObject{{"width", double(texture.width)},
                                    {"height", double(texture.height)},
                                    {"pixels", texture.pixels ? QJsonValue(pixels) : QJsonValue()}});
    }
    // Every entry is dereferenced, so the list must not hold null pointers; a material without
    // content has to be a default-constructed MaterialData, as in makeObject3D.
    for (const auto& material : object.getMaterials())
    {
        // The three triples are joined into one flat array in the order first, second, third. The
        // material "Metall" with seed 1 gives 0.5, 0.25, 1, 1, 2, 3, -0.5, 0, 0.125.
        QJsonArray triples = numbers(material->firstTriple);
        for (const float v : material->secondTriple)
            triples.append(v);
        for (const float v : material->thirdTriple)
            triples.append(v);
        materials.append(QJsonObject{{"name", material->leadingText},
                                     {"triples", triples},
                                     {"value", material->singleValue},
                                     {"texture", material->textureFile}});
    }
    // Empty names are listed as well, so that a name keeps the position of its mesh.
    for (const QString& name : object.getMeshNames())
        names.append(name);
    const auto& box = object.getBoundingBox();
    return QJsonObject{{"vertices", vertices},
                       {"normals", normals},
                       {"indices", numbers(object.getIndices())},
                       {"uv", lists},
                       {"textures", textures},
                       {"materials", materials},
                       {"materialIndices", numbers(object.getMaterialIndices())},
                       {"meshNames", names},
                       {"indexCount", numbers(object.getIndexCount())},
                       {"indexOffset", numbers(object.getIndexOffset())},
                       {"box", QJsonArray{box.GetMin().x, box.GetMin().y, box.GetMin().z, box.GetMax().x,
                                          box.GetMax().y, box.GetMax().z}}};
}

// ------------------------------------------------------------------------------------------
// Data the sets are written with

Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    // The texts are UTF-8 literals, some with characters outside ASCII such as "speed ü", so they
    // are decoded explicitly.
    return Hn::LinearScale(factor, offset, QString::fromUtf8(unit), QString::fromUtf8(description));
}

// Everything in the plot follows from the arguments, so a run can be repeated with the same data.
// Zero points give a plot that has no points but still has scales, title, units and attributes.
XYPlot makeXYPlot(const QString& id, unsigned int points, double seed, const QString& title)
{
    std::vector<XYPlotPoint> values;
    // Coordinates and uncertainties are multiples of 1/8 for whole seeds, hence exact in binary.
    // With seed 1, i = 0 gives 1, 2, true, 0 and i = 1 gives 1.5, 0.75, false, 0.125; every third
    // point, beginning with i = 1, is invalid.
    for (unsigned int i = 0; i < points; ++i)
        values.emplace_back(seed + i * 0.5, seed * 2 - i * 1.25, i % 3 != 1, i % 2 == 0 ? 0.0 : 0.125 * i);
    XYPlot plot(id, std::move(values), scale(0.5 + seed, -seed, "mm", "position"),
                scale(2.0, 1.0 + seed, "m/s", "speed ü"));
    plot.setTitle(title);
    // The id is the same for every plot while the label carries the seed, for example "Millimetre
    // 1", so a label taken from the wrong plot is noticed.
    plot.setUnits(RTE::PreferredUnits(QStringLiteral("mm"), QStringLiteral("Millimetre %1").arg(seed)));
    AttributesContainer attributes;
    attributes.setValue<QString>("Note", QStringLiteral("plot %1 ß").arg(id));
    attributes.setValue<std::vector<double>>("Values", {seed, seed / 4, -seed});
    plot.setAttributes(attributes);
    return plot;
}

// `sizes` holds the number of points of each plot. Plot k uses seed + k, so {0, 2, 5} with seed 1
// gives plots P0, P1 and P2 made with seeds 1, 2 and 3; the ids start again at P0 in every list.
XYPlotList makeXYList(const std::vector<unsigned int>& sizes, double seed)
{
    std::vector<XYPlot> plots;
    // The second plot has a title with a non-ASCII character and the seed of the list, for example
    // "Kurve µ 1"; the others are named by their index, "curve 0" or "curve 2".
    for (unsigned int k = 0; k < sizes.size(); ++k)
        plots.push_back(
            makeXYPlot(QStringLiteral("P%1").arg(k), sizes[k], seed + k,
                       k == 1 ? QStringLiteral("Kurve µ %1").arg(seed) : QStringLiteral("curve %1").arg(k)));
    XYPlotList list(std::move(plots));
    AttributesContainer global;
    global.setValue<QString>("Experiment", QStringLiteral("run %1").arg(seed));
    list.setGlobalAttributes(global);
    return list;
}

// Zero points and zero dimensions are allowed and give a plot without points, scales and titles;
// the "Origin" attribute is still set.
ScatterPlot makeScatterPlot(unsigned int points, unsigned int dimension, double seed)
{
    std::vector<ScatterPlotPoint> values;
    for (unsigned int p = 0; p < points; ++p)
    {
        ScatterPlotPoint point;
        // A value is invalid where p + d leaves the remainder 3 when divided by 4. With seed 1, p
        // = 1 and d = 2 give the value 1 + 1.5 - 2 = 0.5, marked invalid. The sum is computed in
        // double, so subtracting the unsigned d cannot wrap around.
        for (unsigned int d = 0; d < dimension; ++d)
            point.values.push_back({seed + p * 1.5 - d, (p + d) % 4 != 3});
        values.push_back(point);
    }
    std::vector<Hn::LinearScale> scales;
    std::vector<QString> titles;
    // One scale and one title for each dimension, each different, so that swapped axes are
    // noticed.
    for (unsigned int d = 0; d < dimension; ++d)
    {
        scales.push_back(scale(1.0 + d, seed - d, "px", "axis"));
        titles.push_back(QStringLiteral("Koordinate %1 ä").arg(d));
    }
    ScatterPlot plot(std::move(values), scales, titles);
    plot.Attributes().setValue<QString>("Origin", QStringLiteral("scatter %1").arg(seed));
    return plot;
}


//! A textured mesh of `vertices` vertices whose values depend on the seed (all exact in
//! single precision), with two materials, a texture and one without pixels.
std::unique_ptr<DataObjects::Object3D> makeObject3D(unsigned int vertices, float seed)
{
    std::vector<DataObjects::Object3D::Vertex> points;
    std::vector<DataObjects::Object3D::Normal> normals;
    std::vector<std::uint32_t> indices;
    // One triangle per vertex, with indices that wrap around at the end: four vertices give 0 1 2,
    // 1 2 3, 2 3 0 and 3 0 1, twelve indices in all.
    for (unsigned int i = 0; i < vertices; ++i)
    {
        // For four vertices and seed 1, x runs from 1 to 2.5, y from 1 down to 0.25 and z from 0
        // to 6.
        points.push_back({seed + i * 0.5f, seed - i * 0.25f, i * 2.0f});
        normals.push_back({0.0f, i % 2 ? 1.0f : 0.0f, i % 2 ? 0.0f : 1.0f});
        indices.push_back(i);
        indices.push_back((i + 1) % vertices);
        indices.push_back((i + 2) % vertices);
    }
    // There are two lists of texture coordinates, the second one empty, so that an empty inner
    // list also goes through the set.
    auto object = std::make_unique<DataObjects::Object3D>(std::move(points), std::move(normals), std::move(indices),
                                                          std::vector<std::vector<float>>{{0.5f, seed}, {}});
    Core3D::SurfaceTexture texture(3, 2);
    // The bound must equal width times height of the texture above, 3 * 2 = 6. The largest channel
    // value computed from i is 205, which fits into a byte.
    for (unsigned int i = 0; i < 6; ++i)
        texture.pixels[i] = RgbQuad{std::uint8_t(i), std::uint8_t(seed), std::uint8_t(200 + i), 255};
    // This texture has a size but no pixel data; describeGeometry reports its pixels as null.
    Core3D::SurfaceTexture withoutPixels;
    withoutPixels.width = 4;
    withoutPixels.height = 4;
    object->setTextures({texture, withoutPixels});
    auto metal = std::make_shared<Core3D::MaterialData>();
    metal->leadingText = QStringLiteral("Metall ß %1").arg(seed);
    metal->firstTriple = {0.5f, 0.25f, seed};
    metal->secondTriple = {1.0f, 2.0f, 3.0f};
    metal->thirdTriple = {-0.5f, 0.0f, 0.125f};
    metal->singleValue = 32.0f;
    metal->textureFile = QStringLiteral("texturen/rost ü.png");
    // The second material keeps its default values, which covers a material with nothing filled
    // in.
    object->setMaterials({metal, std::make_shared<Core3D::MaterialData>()});
    object->setMaterialIndices({0, 1});
    object->setMeshNames({QStringLiteral("Körper"), QString()});
    // The two meshes split the index list without gap or overlap: with four vertices, 3 indices
    // from offset 0 and 9 from offset 3 make up all 12. `vertices` must be at least 1, since the
    // unsigned subtraction would wrap around for 0. Material indices, mesh names, counts and
    // offsets all have one entry per mesh and must change together.
    object->setIndexCount({3, 3 * vertices - 3});
    object->setIndexOffset({0, 3});
    object->computeBoundingBox();
    object->getAttributes().setValue<QString>("Teil", QStringLiteral("mesh %1 é").arg(seed));
    object->getAttributes().setValue<std::vector<double>>("Werte", {seed, -seed / 8});
    return object;
}

// ------------------------------------------------------------------------------------------
// Writers: each writes one set and returns its manifest entry.

QJsonObject writeXY(const QString& path, const QString& title, int version, const std::vector<XYPlotList>& lists)
{
    // Creating a version 1 set takes no title, so the manifest entry below records an empty one
    // whatever the caller passed. Any other version number takes the path of Create and is only
    // copied into the manifest.
    auto set = version == 1 ? SetApi::XYPlotSet::CreateV1ForTests(path) : SetApi::XYPlotSet::Create(path, title);
    QJsonArray described;
    for (const XYPlotList& list : lists)
    {
        set->AppendXYPlotList(list);
        // The manifest describes the list in memory, not one read back from the set, so a mistake
        // in storing cannot hide in the expected data.
        described.append(describeXYList(list));
    }
    set->Close();
    return QJsonObject{{"kind", "xy"},
                       {"path", path},
                       {"version", version},
                       {"title", version == 1 ? QString() : title},
                       {"lists", described}};
}

QJsonObject writeScatter(const QString& path, const QString& title, int version, const std::vector<ScatterPlot>& plots)
{
    std::shared_ptr<SetApi::I_Set> made;
    // Points to the set of either branch and owns nothing. `made` or `owned` holds the set, since
    // the factory returns a shared pointer and Create a unique one; both live until the function
    // returns.
    SetApi::ScatterPlotSet* set = nullptr;
    std::unique_ptr<SetApi::ScatterPlotSet> owned;
    if (version == 1)
    {
        // Version 1 is what the set factory creates.
        made = SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_SCATTER_PLOT, false);
        // The factory returns the general interface, while appending plots needs the concrete
        // class; a different type gives null and is reported below.
        set = dynamic_cast<SetApi::ScatterPlotSet*>(made.get());
        if (!set)
            RTE_THROW(RTE::Exception, QStringLiteral("the factory made no scatter-plot set"));
    }
    else
    {
        owned = SetApi::ScatterPlotSet::Create(path, title, false);
        set = owned.get();
    }
    QJsonArray described;
    for (const ScatterPlot& plot : plots)
    {
        set->AppendScatterPlot(plot);
        described.append(describeScatterPlot(plot));
    }
    set->Close();
    return QJsonObject{{"kind", "scatter"},
                       {"path", path},
                       {"version", version},
                       {"title", version == 1 ? QString() : title},
                       {"plots", described}};
}


//! One object appended to a 3D-object set: a new geometry (relative or absolute
//! transformation) or a re-use of the geometry of an earlier object.
struct Object3DAppend
{
    // Filled for a new geometry and null for a re-use. The unique pointer makes the struct movable
    // but not copyable, so a vector of them cannot be built from an initializer list.
    std::unique_ptr<DataObjects::Object3D> object;
    // Looked at only when `reuse` is negative.
    bool absolute = false;
    //! Re-use: the object whose geometry is used, the transformation and attributes.
    int reuse = -1;
    // Used for a re-use only; a new geometry carries its transformation and attributes in
    // `object`.
    Math::Euclidean transformation;
    AttributesContainer attributes;
};

QJsonObject writeObject3D(const QString& path, const QString& title, unsigned long long maxFileSize,
                          const std::vector<Object3DAppend>& appends)
{
    auto set = SetApi::Object3DSet::create(path, title);
    // The limit is set before the first append so that it is in place for all the data of the set.
    set->setMaxFileSize(maxFileSize);
    QJsonArray described;
    for (const Object3DAppend& item : appends)
    {
        // `reuse` counts objects in the order they were appended, starting at 0. The branch must
        // end with `continue`, because `object` is null for a re-use and is dereferenced below.
        if (item.reuse >= 0)
        {
            set->appendWithRelativeTransformation(static_cast<unsigned long>(item.reuse), item.transformation, 1.0,
                                                  item.attributes);
            described.append(QJsonObject{{"mode", "reuse"},
                                         {"of", item.reuse},
                                         {"transformation", describeTransformation(item.transformation)},
                                         {"attributes", describeAttributes(item.attributes)}});
            continue;
        }
        if (item.absolute)
            set->appendWithAbsoluteTransformation(*item.object);
        else
            set->appendWithRelativeTransformation(*item.object);
        // The transformation is recorded as it was given to the object, in both modes alike;
        // "mode" tells the reader whether it was appended as relative or absolute.
        described.append(QJsonObject{{"mode", item.absolute ? "absolute" : "relative"},
                                     {"geometry", describeGeometry(*item.object)},
                                     {"transformation", describeTransformation(item.object->getTransformation())},
                                     {"attributes", describeAttributes(item.object->getAttributes())}});
    }
    set->Close();
    return QJsonObject{{"kind", "object3d"},
                       {"path", path},
                       {"title", title},
                       {"maxFileSize", double(maxFileSize)},
                       {"objects", described}};
}

// The order matters: `reuse` refers to a position in this vector, so inserting an entry before the
// re-used one means adjusting the index.
std::vector<Object3DAppend> object3DAppends()
{
    std::vector<Object3DAppend> appends(5);
    appends[0].object = makeObject3D(4, 1.0f);
    appends[0].object->setTransformation(Math::Euclidean(0.3, -0.2, 0.1, 1.0, 2.0, 3.0));
    appends[1].object = makeObject3D(3, 2.0f);
    appends[1].object->setTransformation(Math::Euclidean(-0.1, 0.5, 0.2, -4.0, 0.5, 8.0));
    // Shares the geometry of appends[0] but has its own transformation and attribute, so the two
    // objects must come back with equal meshes and different placements.
    appends[2].reuse = 0;
    appends[2].transformation = Math::Euclidean(0.0, 0.0, 1.5, 0.25, -0.5, 1.0);
    appends[2].attributes.setValue<QString>("Nur", QStringLiteral("neu"));
    // An object without any geometry that still has a transformation, as a case between two filled
    // objects.
    appends[3].object = std::make_unique<DataObjects::Object3D>();
    appends[3].object->setTransformation(Math::Euclidean(0.7, 0.0, 0.0, 0.0, 1.0, 0.0));
    appends[4].object = makeObject3D(5, 3.0f);
    appends[4].object->setTransformation(Math::Euclidean(0.2, 0.4, -0.6, 3.0, -3.0, 0.5));
    appends[4].absolute = true;
    return appends;
}

// Writes all sets first and the manifest last, so a manifest.json newly written to the folder
// lists sets that were already closed. The paths in it begin with `folder` as given: a relative
// DIR gives relative paths, valid from the same working directory.
int write(const QString& folder)
{
    QDir().mkpath(folder);
    QJsonArray sets;
    // Covers a plot without points, lists of different lengths and, at the end, a list without any
    // plots.
    sets.append(writeXY(folder + "/xy_v2", QStringLiteral("Plots ü"), 2,
                        {makeXYList({0, 2, 5}, 1.0), makeXYList({3}, 2.0), makeXYList({1, 4}, 3.0), XYPlotList()}));
    sets.append(writeXY(folder + "/xy_v1", QString(), 1, {makeXYList({2, 3}, 4.0), makeXYList({1, 1}, 5.0)}));
    // A set that is created and closed without any append.
    sets.append(writeXY(folder + "/xy_empty", QStringLiteral("empty"), 2, {}));
    sets.append(
        writeScatter(folder + "/scatter_v1", QString(), 1, {makeScatterPlot(4, 3, 1.0), makeScatterPlot(4, 3, 2.0)}));
    // The plots differ in their number of dimensions (2, 0 and 4), with an empty plot between two
    // filled ones, whereas both plots of the version 1 set have 4 points and 3 dimensions.
    sets.append(writeScatter(folder + "/scatter_v2", QStringLiteral("Punkte"), 2,
                             {makeScatterPlot(5, 2, 1.0), makeScatterPlot(0, 0, 0.0), makeScatterPlot(2, 4, 3.0)}));
    // Records of about 500 bytes under a limit of 600: two data files, and a shared record.
    sets.append(writeObject3D(folder + "/object3d", QStringLiteral("Körper"), 600, object3DAppends()));
    sets.append(writeObject3D(folder + "/object3d_empty", QString(), 1073741824, {}));
    QFile manifest(folder + "/manifest.json");
    if (!manifest.open(QIODevice::WriteOnly))
        return 2;
    manifest.write(QJsonDocument(QJsonObject{{"sets", sets}}).toJson());
    return 0;
}

// ------------------------------------------------------------------------------------------
// Loaders: each loads every item of an opened set.

QJsonObject loadXY(SetApi::I_Set& set)
{
    // The cast to a reference throws std::bad_cast for another set type, which load() does not
    // catch. It holds because load() opens the set by the same kind that selects this function.
    auto& plots = dynamic_cast<SetApi::XYPlotSet&>(set);
    QJsonArray lists;
    for (unsigned int i = 0; i < plots.getSize(); ++i)
        lists.append(describeXYList(plots.LoadXYPlotList(i)));
    // The unsigned size is converted to int because QJsonValue has no constructor that fits an
    // unsigned number unambiguously.
    return QJsonObject{{"size", int(plots.getSize())}, {"title", plots.GetTitle()}, {"lists", lists}};
}

QJsonObject loadScatter(SetApi::I_Set& set)
{
    auto& scatter = dynamic_cast<SetApi::ScatterPlotSet&>(set);
    QJsonArray plots;
    for (unsigned int i = 0; i < scatter.getSize(); ++i)
        plots.append(describeScatterPlot(scatter.LoadScatterPlot(i)));
    return QJsonObject{{"size", int(scatter.getSize())}, {"title", scatter.GetTitle()}, {"plots", plots}};
}


// Unlike the manifest, every entry here has a geometry and none has "mode" or "of". To compare a
// re-used object, the reader takes the expected geometry from the manifest entry that "of" points
// to.
QJsonObject loadObject3D(SetApi::I_Set& set)
{
    auto& objects = dynamic_cast<SetApi::Object3DSet&>(set);
    QJsonArray loaded;
    for (unsigned int i = 0; i < objects.getSize(); ++i)
    {
        const auto object = objects.loadObject3D(i);
        loaded.append(QJsonObject{{"geometry", describeGeometry(*object)},
                                  {"transformation", describeTransformation(object->getTransformation())},
                                  {"attributes", describeAttributes(object->getAttributes())}});
    }
    return QJsonObject{{"size", int(objects.getSize())}, {"title", objects.GetTitle()}, {"objects", loaded}};
}

int load(const std::string& kind, const QString& path)
{
    // The keys must agree with the chain of comparisons that opens the set below. A new kind needs
    // a branch there too, otherwise it would be opened as an Object3DSet.
    static const std::map<std::string, std::function<QJsonObject(SetApi::I_Set&)>> loaders{
        {"xy", loadXY}, {"scatter", loadScatter}, {"object3d", loadObject3D}};
    QJsonObject result;
    try
    {
        // An unknown kind ends with exit code 2 and prints nothing.
        const auto loader = loaders.find(kind);
        if (loader == loaders.end())
            return 2;
        std::unique_ptr<SetApi::I_Set> set;
        if (kind == "xy")
            set = SetApi::XYPlotSet::Open(path);
        else if (kind == "scatter")
            set = SetApi::ScatterPlotSet::Open(path);
        else
            set = SetApi::Object3DSet::open(path);
        result = loader->second(*set);
        // Opens the same set a second time, through the factory, while the first one is still
        // open. This shows which type the factory finds for the path, independently of the kind
        // named on the command line.
        const std::shared_ptr<SetApi::I_Set> viaFactory = SetApi::C_SetFactory::Instance().Open(path, false);
        result.insert("factoryType", viaFactory->GetTypeIdentifier());
    }
    catch (const RTE::Exception& e)
    {
        // Replaces the whole result, so items loaded before the exception are not printed. A
        // failure of the factory also discards a complete load.
        result = QJsonObject{{"error", e.message()}};
    }
    // The compact form has no line breaks, which keeps the output to one line.
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    // A load that failed with an RTE exception also ends with 0; the caller has to look for the
    // "error" key.
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The system attributes of the process would enter every global attribute image.
    SetApi::SystemAttributes::Tests::ClearRegistry();
    const std::string command = argc > 1 ? argv[1] : "";
    // The number of arguments must match exactly; a missing or surplus one leads to the usage
    // text.
    if (command == "write" && argc == 3)
        return write(QString::fromLocal8Bit(argv[2]));
    if (command == "load" && argc == 4)
        return load(argv[2], QString::fromLocal8Bit(argv[3]));
    // The usage goes to standard error, so standard output carries nothing but JSON.
    std::fprintf(stderr, "usage: plottool write DIR | plottool load KIND SET\n");
    return 2;
}
