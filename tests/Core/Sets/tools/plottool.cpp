// Test tool for the independent check of plot set folders (plotcheck.py).
//
//   plottool write DIR     writes XY-plot and scatter-plot sets below DIR through the library
//                          and DIR/manifest.json, which lists for every set its kind, path,
//                          version and title and every item that was appended (points,
//                          titles, scales, preferred units, attributes)
//   plottool load KIND SET loads every item of the set of that kind ("xy", "scatter") through
//                          the set factory and prints one line of JSON with what it loaded;
//                          an RTE exception is printed as {"error": text}
//
// New set kinds add a writer function to `writers` and a describer to `loaders`.

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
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

QJsonObject describeScale(const Hn::LinearScale& scale)
{
    return QJsonObject{{"factor", scale.getFactor()},
                       {"offset", scale.getOffset()},
                       {"unit", scale.getUnit()},
                       {"description", scale.getDescription()}};
}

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
            entry.insert("text", value.toUnicode());
        }
        result.insert(QString::fromStdString(attribute.name), entry);
    }
    return result;
}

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

QJsonObject describeXYList(const XYPlotList& list)
{
    QJsonArray plots;
    for (unsigned int k = 0; k < list.getSize(); ++k)
        plots.append(describeXYPlot(list.getPlot(k)));
    return QJsonObject{{"global", describeAttributes(list.getGlobalAttributes())}, {"plots", plots}};
}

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

// ------------------------------------------------------------------------------------------
// Data the sets are written with

Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromUtf8(unit), QString::fromUtf8(description));
}

XYPlot makeXYPlot(const QString& id, unsigned int points, double seed, const QString& title)
{
    std::vector<XYPlotPoint> values;
    for (unsigned int i = 0; i < points; ++i)
        values.emplace_back(seed + i * 0.5, seed * 2 - i * 1.25, i % 3 != 1, i % 2 == 0 ? 0.0 : 0.125 * i);
    XYPlot plot(id, std::move(values), scale(0.5 + seed, -seed, "mm", "position"),
                scale(2.0, 1.0 + seed, "m/s", "speed ü"));
    plot.setTitle(title);
    plot.setUnits(RTE::PreferredUnits(QStringLiteral("mm"), QStringLiteral("Millimetre %1").arg(seed)));
    AttributesContainer attributes;
    attributes.setValue<QString>("Note", QStringLiteral("plot %1 ß").arg(id));
    attributes.setValue<std::vector<double>>("Values", {seed, seed / 4, -seed});
    plot.setAttributes(attributes);
    return plot;
}

XYPlotList makeXYList(const std::vector<unsigned int>& sizes, double seed)
{
    std::vector<XYPlot> plots;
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

ScatterPlot makeScatterPlot(unsigned int points, unsigned int dimension, double seed)
{
    std::vector<ScatterPlotPoint> values;
    for (unsigned int p = 0; p < points; ++p)
    {
        ScatterPlotPoint point;
        for (unsigned int d = 0; d < dimension; ++d)
            point.values.push_back({seed + p * 1.5 - d, (p + d) % 4 != 3});
        values.push_back(point);
    }
    std::vector<Hn::LinearScale> scales;
    std::vector<QString> titles;
    for (unsigned int d = 0; d < dimension; ++d)
    {
        scales.push_back(scale(1.0 + d, seed - d, "px", "axis"));
        titles.push_back(QStringLiteral("Koordinate %1 ä").arg(d));
    }
    ScatterPlot plot(std::move(values), scales, titles);
    plot.Attributes().setValue<QString>("Origin", QStringLiteral("scatter %1").arg(seed));
    return plot;
}

// ------------------------------------------------------------------------------------------
// Writers: each writes one set and returns its manifest entry.

QJsonObject writeXY(const QString& path, const QString& title, int version, const std::vector<XYPlotList>& lists)
{
    auto set = version == 1 ? SetApi::XYPlotSet::CreateV1ForTests(path) : SetApi::XYPlotSet::Create(path, title);
    QJsonArray described;
    for (const XYPlotList& list : lists)
    {
        set->AppendXYPlotList(list);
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
    SetApi::ScatterPlotSet* set = nullptr;
    std::unique_ptr<SetApi::ScatterPlotSet> owned;
    if (version == 1)
    {
        // Version 1 is what the set factory creates.
        made = SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_SCATTER_PLOT, false);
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

int write(const QString& folder)
{
    QDir().mkpath(folder);
    QJsonArray sets;
    sets.append(writeXY(folder + "/xy_v2", QStringLiteral("Plots ü"), 2,
                        {makeXYList({0, 2, 5}, 1.0), makeXYList({3}, 2.0), makeXYList({1, 4}, 3.0), XYPlotList()}));
    sets.append(writeXY(folder + "/xy_v1", QString(), 1, {makeXYList({2, 3}, 4.0), makeXYList({1, 1}, 5.0)}));
    sets.append(writeXY(folder + "/xy_empty", QStringLiteral("empty"), 2, {}));
    sets.append(
        writeScatter(folder + "/scatter_v1", QString(), 1, {makeScatterPlot(4, 3, 1.0), makeScatterPlot(4, 3, 2.0)}));
    sets.append(writeScatter(folder + "/scatter_v2", QStringLiteral("Punkte"), 2,
                             {makeScatterPlot(5, 2, 1.0), makeScatterPlot(0, 0, 0.0), makeScatterPlot(2, 4, 3.0)}));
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
    auto& plots = dynamic_cast<SetApi::XYPlotSet&>(set);
    QJsonArray lists;
    for (unsigned int i = 0; i < plots.getSize(); ++i)
        lists.append(describeXYList(plots.LoadXYPlotList(i)));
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

int load(const std::string& kind, const QString& path)
{
    static const std::map<std::string, std::function<QJsonObject(SetApi::I_Set&)>> loaders{{"xy", loadXY},
                                                                                           {"scatter", loadScatter}};
    QJsonObject result;
    try
    {
        const auto loader = loaders.find(kind);
        if (loader == loaders.end())
            return 2;
        std::unique_ptr<SetApi::I_Set> set;
        if (kind == "xy")
            set = SetApi::XYPlotSet::Open(path);
        else
            set = SetApi::ScatterPlotSet::Open(path);
        result = loader->second(*set);
        const std::shared_ptr<SetApi::I_Set> viaFactory = SetApi::C_SetFactory::Instance().Open(path, false);
        result.insert("factoryType", viaFactory->GetTypeIdentifier());
    }
    catch (const RTE::Exception& e)
    {
        result = QJsonObject{{"error", e.message()}};
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The system attributes of the process would enter every global attribute image.
    SetApi::SystemAttributes::Tests::ClearRegistry();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 3)
        return write(QString::fromLocal8Bit(argv[2]));
    if (command == "load" && argc == 4)
        return load(argv[2], QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "usage: plottool write DIR | plottool load KIND SET\n");
    return 2;
}
