// Feeds damaged plot set folders to their readers. One small valid set of each kind is
// written once per process (an XY-plot set of three lists with side files, a scatter-plot
// set of three plots of mixed sizes, a 3D-object set of four objects in two data files, one
// of them re-using the record of the first). The first input byte picks the kind; the rest is cut
// into slices, each preceded by its length (two bytes, little-endian, taken modulo the bytes
// left), which replace the kind's files in the order of its `files` list. A missing or
// empty slice keeps the file; otherwise its first byte says what to do: 0 puts the rest of
// the slice in place of the file, 1 overwrites the file at the offset given by the next two
// bytes (little-endian) with what follows, 2 cuts the file to the length given by the next
// two bytes.
//
// The set is then opened and every item and its attributes are loaded. An RTE exception is
// an accepted answer; a crash, a sanitizer report, a hang or an oversized allocation is a
// finding. A new kind adds an entry to `kinds()`.

#include "FileSlices.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Object3D.h"
#include "Core/DataObjects/ScatterPlot.h"
#include "Core/DataObjects/XYPlotList.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Utils/LinearScale.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace
{
using Files = std::map<QString, QByteArray>;

//! A private folder of this process.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_plot_sets_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

Files readFolder(const QString& path)
{
    Files files;
    for (const QString& name : QDir(path).entryList(QDir::Files))
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        files[name] = file.readAll();
    }
    return files;
}

Hn::LinearScale scale(double factor)
{
    return Hn::LinearScale(factor, 0.5, QStringLiteral("mm"), QStringLiteral("axis"));
}

DataObjects::XYPlotList xyList(unsigned int plots, double seed)
{
    std::vector<DataObjects::XYPlot> list;
    for (unsigned int k = 0; k < plots; ++k)
    {
        std::vector<DataObjects::XYPlotPoint> points;
        for (unsigned int i = 0; i < 3 + k; ++i)
            points.emplace_back(seed + i, seed - i, i % 2 == 0, 0.5 * i);
        DataObjects::XYPlot plot(QStringLiteral("p%1").arg(k), std::move(points), scale(seed), scale(2 * seed));
        plot.setTitle(QStringLiteral("curve %1").arg(k));
        plot.setUnits(RTE::PreferredUnits(QStringLiteral("mm"), QStringLiteral("Millimeter")));
        DataObjects::AttributesContainer attributes;
        attributes.setValue<QString>("Note", QStringLiteral("plot %1").arg(k));
        plot.setAttributes(attributes);
        list.push_back(std::move(plot));
    }
    DataObjects::XYPlotList result(std::move(list));
    DataObjects::AttributesContainer global;
    global.setValue<QString>("Run", QStringLiteral("run %1").arg(seed));
    result.setGlobalAttributes(global);
    return result;
}

DataObjects::ScatterPlot scatter(unsigned int points, unsigned int dimension, double seed)
{
    std::vector<DataObjects::ScatterPlotPoint> values(points);
    for (unsigned int p = 0; p < points; ++p)
        for (unsigned int d = 0; d < dimension; ++d)
            values[p].values.push_back({seed + p + d, (p + d) % 2 == 0});
    std::vector<Hn::LinearScale> scales(dimension, scale(seed));
    std::vector<QString> titles(dimension, QStringLiteral("title"));
    DataObjects::ScatterPlot plot(std::move(values), scales, titles);
    plot.Attributes().setValue<QString>("Note", QStringLiteral("scatter"));
    return plot;
}

//! A textured mesh of `vertices` vertices with a material and a named mesh.
std::unique_ptr<DataObjects::Object3D> object3D(unsigned int vertices, float seed, const Math::Euclidean& placement)
{
    std::vector<DataObjects::Object3D::Vertex> points;
    std::vector<DataObjects::Object3D::Normal> normals;
    std::vector<std::uint32_t> indices;
    for (unsigned int i = 0; i < vertices; ++i)
    {
        points.emplace_back(seed + i, seed - i, 0.5f * i);
        normals.emplace_back(0.0f, 0.0f, 1.0f);
        indices.push_back(i);
    }
    auto object = std::make_unique<DataObjects::Object3D>(std::move(points), std::move(normals), std::move(indices),
                                                          std::vector<std::vector<float>>{{0.5f, seed}});
    Core3D::SurfaceTexture texture(2, 2);
    texture.pixels[1] = RgbQuad{1, 2, 3, 4};
    object->setTextures({texture, Core3D::SurfaceTexture()});
    auto material = std::make_shared<Core3D::MaterialData>();
    material->leadingText = QStringLiteral("material");
    material->textureFile = QStringLiteral("texture.png");
    object->setMaterials({material});
    object->setMaterialIndices({0});
    object->setMeshNames({QStringLiteral("mesh")});
    object->setIndexCount({vertices});
    object->setIndexOffset({0});
    object->computeBoundingBox();
    object->setTransformation(placement);
    object->getAttributes().setValue<QString>("Note", QStringLiteral("object %1").arg(seed));
    return object;
}

struct Kind
{
    const char* name;
    std::vector<QString> files;
    std::function<void(const QString&)> write;
    std::function<void(const QString&)> load;
    Files base;
};

std::vector<Kind>& kinds()
{
    static std::vector<Kind> all = [] {
        std::vector<Kind> result{
            {"xy",
             {"data.xyplot", "scales0.scales", "units1.units", "attributes0.attr", "attributes.attr"},
             [](const QString& path) {
                 auto set = SetApi::XYPlotSet::Create(path, QStringLiteral("fuzz"));
                 set->AppendXYPlotList(xyList(2, 1.0));
                 set->AppendXYPlotList(xyList(1, 2.0));
                 set->AppendXYPlotList(xyList(3, 3.0));
                 set->Close();
             },
             [](const QString& path) {
                 auto set = SetApi::XYPlotSet::Open(path);
                 for (unsigned int i = 0; i <= set->getSize(); ++i)
                 {
                     try
                     {
                         (void)set->LoadXYPlotList(i);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                     try
                     {
                         (void)set->GetAttributes(i);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                 }
             },
             {}},
            {"scatter",
             {"data.scatterplot", "scales0.scales", "attributes.attr"},
             [](const QString& path) {
                 auto set = SetApi::ScatterPlotSet::Create(path, QStringLiteral("fuzz"), false);
                 set->AppendScatterPlot(scatter(3, 2, 1.0));
                 set->AppendScatterPlot(scatter(0, 0, 2.0));
                 set->AppendScatterPlot(scatter(2, 3, 3.0));
                 set->Close();
             },
             [](const QString& path) {
                 auto set = SetApi::ScatterPlotSet::Open(path);
                 for (unsigned int i = 0; i <= set->getSize(); ++i)
                 {
                     try
                     {
                         (void)set->LoadScatterPlot(i);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                     try
                     {
                         (void)set->GetAttributes(i);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                 }
             },
             {}},
            {"object3d",
             {"config.object3d", "data-0.object3d", "data-1.object3d", "transformation.object3d", "attributes.attr"},
             [](const QString& path) {
                 auto set = SetApi::Object3DSet::create(path, QStringLiteral("fuzz"));
                 // Records of about 250 bytes: the third new record begins data file 1.
                 set->setMaxFileSize(300);
                 set->appendWithRelativeTransformation(*object3D(3, 1.0f, Math::Euclidean(0.1, 0.2, 0.3, 1, 2, 3)));
                 set->appendWithAbsoluteTransformation(*object3D(2, 2.0f, Math::Euclidean(0.3, 0.0, 0.1, 0, 1, 0)));
                 DataObjects::AttributesContainer attributes;
                 attributes.setValue<QString>("Placed", QStringLiteral("again"));
                 set->appendWithRelativeTransformation(0, Math::Euclidean(0.0, 0.5, 0.0, 4, 0, 0), 1.0, attributes);
                 set->appendWithRelativeTransformation(*object3D(4, 3.0f, Math::Euclidean()));
                 set->Close();
             },
             [](const QString& path) {
                 auto set = SetApi::Object3DSet::open(path);
                 for (unsigned int i = 0; i <= set->getSize(); ++i)
                 {
                     try
                     {
                         (void)set->loadObject3D(i);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                     try
                     {
                         Math::Euclidean transformation;
                         double scaling = 0;
                         set->loadTransformation(i, transformation, scaling);
                     }
                     catch (const RTE::Exception&)
                     {
                     }
                 }
             },
             {}},
        };
        for (Kind& kind : result)
        {
            const QString path = folder() + "/base_" + QString::fromLatin1(kind.name);
            kind.write(path);
            kind.base = readFolder(path);
        }
        return result;
    }();
    return all;
}

using FuzzSlices::apply;
using FuzzSlices::u16;

void writeFolder(const QString& path, const Files& files)
{
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path))
        std::abort();
    for (const auto& [name, bytes] : files)
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<Kind>& all = kinds();
    Kind& kind = all[data[0] % all.size()];
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

    Files files = kind.base;
    int at = 0;
    for (const QString& name : kind.files)
    {
        if (at + 2 > input.size())
            break;
        const int left = static_cast<int>(input.size()) - at - 2;
        const int length = left > 0 ? static_cast<int>(u16(input, at) % static_cast<unsigned int>(left + 1)) : 0;
        const QByteArray slice = input.mid(at + 2, length);
        at += 2 + length;
        if (!slice.isEmpty())
            files[name] = apply(files[name], slice);
    }
    const QString path = folder() + "/case";
    writeFolder(path, files);
    try
    {
        kind.load(path);
    }
    catch (const RTE::Exception&)
    {
    }
    return 0;
}
