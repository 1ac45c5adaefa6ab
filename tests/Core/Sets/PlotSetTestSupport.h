#pragma once

// Shared pieces of the XY-plot and scatter-plot set tests: little-endian byte builders for
// data files written from their layouts, plots with every kind of content, comparisons of
// loaded plots with written ones, and the message of an expected exception.

#include "support/TestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScatterPlot.h"
#include "Core/DataObjects/XYPlotList.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace PlotSetTests
{
//! Little-endian bytes, field after field.
class Bytes
{
public:
    Bytes& u8(std::uint8_t v) { return raw(&v, 1); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& u64(std::uint64_t v) { return raw(&v, 8); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& zeros(int n) { return raw(QByteArray(n, '\0').constData(), n); }
    Bytes& text(const QByteArray& bytes) { return raw(bytes.constData(), static_cast<int>(bytes.size())); }
    //! An XY-plot point record: x, y, valid byte, seven zero bytes, uncertainty.
    Bytes& xyPoint(double x, double y, bool valid, double uncertainty)
    {
        return f64(x).f64(y).u8(valid ? 1 : 0).zeros(7).f64(uncertainty);
    }
    //! A scatter-plot coordinate record: value, present byte, seven zero bytes.
    Bytes& coordinate(double value, bool present) { return f64(value).u8(present ? 1 : 0).zeros(7); }
    int size() const { return static_cast<int>(m_bytes.size()); }
    operator QByteArray() const { return m_bytes; }

private:
    Bytes& raw(const void* data, int size)
    {
        m_bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    QByteArray m_bytes;
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! The message of the RTE exception of type E that the call throws; "<no exception>" or
//! "<other exception>" when it throws none or another.
template <typename E, typename Call>
QString messageOf(Call&& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        if constexpr (std::is_same_v<E, RTE::Exception>)
            return e.message();
        else if (dynamic_cast<const E*>(&e) != nullptr)
            return e.message();
        return QStringLiteral("<other exception> ") + e.message();
    }
    return QStringLiteral("<no exception>");
}

inline Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromUtf8(unit), QString::fromUtf8(description));
}

inline Hn::LinearScale identity()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

//! A plot of `points` points, some invalid and some with uncertainties, with scales, units,
//! a title and attributes that all depend on the seed.
inline DataObjects::XYPlot makePlot(const QString& id, unsigned int points, double seed, const QString& title)
{
    std::vector<DataObjects::XYPlotPoint> values;
    for (unsigned int i = 0; i < points; ++i)
        values.emplace_back(seed + i, seed - 0.5 * i, i % 3 != 2, i % 2 == 1 ? 0.25 * i : 0.0);
    DataObjects::XYPlot plot(id, std::move(values), scale(seed, 1.0, "mm", "x axis"),
                             scale(0.5, -seed, "m/s", "Geschwindigkeit"));
    plot.setTitle(title);
    plot.setUnits(RTE::PreferredUnits(QStringLiteral("mm"), QStringLiteral("Millimeter %1").arg(seed)));
    DataObjects::AttributesContainer attributes;
    attributes.setValue<QString>("Note", QStringLiteral("plot %1").arg(seed));
    attributes.setValue<std::vector<double>>("Values", {seed, -seed});
    plot.setAttributes(attributes);
    return plot;
}

//! A list of plots of the given sizes, with global attributes.
inline DataObjects::XYPlotList makeList(const std::vector<unsigned int>& sizes, double seed,
                                        const QString& titlePrefix = QStringLiteral("curve"))
{
    std::vector<DataObjects::XYPlot> plots;
    for (unsigned int k = 0; k < sizes.size(); ++k)
        plots.push_back(makePlot(QStringLiteral("id%1").arg(k), sizes[k], seed + k,
                                 QStringLiteral("%1 %2").arg(titlePrefix).arg(k)));
    DataObjects::XYPlotList list(std::move(plots));
    DataObjects::AttributesContainer global;
    global.setValue<QString>("Run", QStringLiteral("run %1").arg(seed));
    list.setGlobalAttributes(global);
    return list;
}

inline std::map<std::string, DataObjects::AttributeValue> attributeMap(const DataObjects::Attributes& attributes)
{
    std::map<std::string, DataObjects::AttributeValue> result;
    for (const DataObjects::Attribute& attribute : attributes.toStdVector())
        result.emplace(attribute.name, attribute.value);
    return result;
}

inline void expectSameScale(const Hn::LinearScale& actual, const Hn::LinearScale& expected, const std::string& what)
{
    EXPECT_EQ(actual.getFactor(), expected.getFactor()) << what;
    EXPECT_EQ(actual.getOffset(), expected.getOffset()) << what;
    EXPECT_EQ(actual.getUnit(), expected.getUnit()) << what;
    EXPECT_EQ(actual.getDescription(), expected.getDescription()) << what;
}

//! Points, title, scales, units and attributes; the id is the loader's own.
inline void expectSamePlot(const DataObjects::XYPlot& actual, const DataObjects::XYPlot& expected,
                           const std::string& what)
{
    ASSERT_EQ(actual.getSize(), expected.getSize()) << what;
    for (unsigned int i = 0; i < actual.getSize(); ++i)
    {
        const DataObjects::XYPlotPoint& a = actual.getPoint(i);
        const DataObjects::XYPlotPoint& e = expected.getPoint(i);
        EXPECT_EQ(a.x, e.x) << what << " point " << i;
        EXPECT_EQ(a.y, e.y) << what << " point " << i;
        EXPECT_EQ(a.isValid(), e.isValid()) << what << " point " << i;
        EXPECT_EQ(a.uncertainty, e.uncertainty) << what << " point " << i;
    }
    EXPECT_EQ(actual.getTitle(), expected.getTitle()) << what;
    expectSameScale(actual.getScaleX(), expected.getScaleX(), what + " x scale");
    expectSameScale(actual.getScaleY(), expected.getScaleY(), what + " y scale");
    EXPECT_EQ(actual.getUnits().GetBaseUnit().id, expected.getUnits().GetBaseUnit().id) << what;
    EXPECT_EQ(actual.getUnits().GetBaseUnit().label, expected.getUnits().GetBaseUnit().label) << what;
    EXPECT_TRUE(attributeMap(actual.getAttributes()) == attributeMap(expected.getAttributes())) << what;
}
} // namespace PlotSetTests
