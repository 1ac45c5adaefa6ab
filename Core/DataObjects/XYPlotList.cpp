/*
 * Keeps XY plots in one vector, together with one set of attributes for the list as a whole. A
 * vector of plots is tested for repeated ids before it is stored, and a single plot is tested
 * against the stored ones before it is appended, so a refusal never leaves a half-changed list.
 * Lookup by id scans the vector from the front and takes longer as the list grows. The references
 * handed out point into that vector, so appending a plot can invalidate them.
 */
#include "Core/DataObjects/XYPlotList.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <set>
#include <utility>

namespace DataObjects
{
namespace
{
// The plot list travels through queued signals under its shared pointer.
[[maybe_unused]] const int plotListMetaType = qRegisterMetaType<std::shared_ptr<XYPlotList>>();

XYPlot plotOfId(const QString& id)
{
    return XYPlot(id, Hn::LinearScale(), Hn::LinearScale());
}
} // namespace

XYPlotList::XYPlotList(unsigned int count)
{
    m_plots.reserve(count);
    // The running index makes these ids distinct, so they need no uniqueness check.
    for (unsigned int index = 0; index < count; ++index)
        m_plots.push_back(plotOfId(QStringLiteral("AUTO_ID_%1").arg(index)));
}

XYPlotList::XYPlotList(std::initializer_list<QString> ids)
{
    m_plots.reserve(ids.size());
    for (const QString& id : ids)
        m_plots.push_back(plotOfId(id));
}

XYPlotList::XYPlotList(const std::vector<XYPlot>& plots)
{
    checkUniqueIds(plots);
    m_plots = plots;
}

XYPlotList::XYPlotList(std::vector<XYPlot>&& plots)
{
    // The check must read the ids before the move; when it throws, the caller's vector still holds
    // its plots.
    checkUniqueIds(plots);
    m_plots = std::move(plots);
}

XYPlotList::XYPlotList(const std::vector<XYPlot>& plots, const std::vector<QString>& titles) : XYPlotList(plots)
{
    // The delegated constructor has already tested the ids, so titles are set only on an accepted
    // list.
    applyTitles(titles);
}

XYPlotList::XYPlotList(std::vector<XYPlot>&& plots, const std::vector<QString>& titles) : XYPlotList(std::move(plots))
{
    applyTitles(titles);
}

XYPlotList::XYPlotList(const XYPlotList& other)
    : Variant(other), m_plots(other.m_plots), m_globalAttributes(other.m_globalAttributes)
{
}

XYPlotList::XYPlotList(XYPlotList&& other) noexcept
    : Variant(other), m_plots(std::move(other.m_plots)), m_globalAttributes(std::move(other.m_globalAttributes))
{
    // A moved-from vector is only guaranteed to be valid, so the promised empty state is made
    // explicit.
    other.m_plots.clear();
}

XYPlotList& XYPlotList::operator=(const XYPlotList& other)
{
    if (this != &other)
    {
        m_plots = other.m_plots;
        m_globalAttributes = other.m_globalAttributes;
    }
    return *this;
}

XYPlotList& XYPlotList::operator=(XYPlotList&& other) noexcept
{
    // Without this test, moving a list onto itself would end in the clear below and lose its
    // plots.
    if (this != &other)
    {
        m_plots = std::move(other.m_plots);
        other.m_plots.clear();
        m_globalAttributes = std::move(other.m_globalAttributes);
    }
    return *this;
}

XYPlotList::~XYPlotList() = default;

XYPlot& XYPlotList::operator[](unsigned int index)
{
    if (index >= m_plots.size())
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    return m_plots[index];
}

const XYPlot& XYPlotList::operator[](unsigned int index) const
{
    // The cast selects the mutable overload, which only reads, so both share one range check;
    // without it this operator would call itself.
    return const_cast<XYPlotList&>(*this)[index];
}

XYPlot& XYPlotList::operator[](const QString& id)
{
    const auto found =
        std::find_if(m_plots.begin(), m_plots.end(), [&id](const XYPlot& plot) { return plot.getId() == id; });
    if (found == m_plots.end())
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    return *found;
}

const XYPlot& XYPlotList::operator[](const QString& id) const
{
    return const_cast<XYPlotList&>(*this)[id];
}

bool XYPlotList::hasPlotId(const QString& id) const
{
    return std::any_of(m_plots.begin(), m_plots.end(), [&id](const XYPlot& plot) { return plot.getId() == id; });
}

// Only the id is tested; points, scales and title play no part.
bool XYPlotList::isPlotValid(const XYPlot& plot) const
{
    return !hasPlotId(plot.getId());
}

void XYPlotList::addXYPlot(const XYPlot& plot)
{
    if (!isPlotValid(plot))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    m_plots.push_back(plot);
}

void XYPlotList::addXYPlot(XYPlot&& plot)
{
    // Testing before the move leaves a refused plot intact for the caller.
    if (!isPlotValid(plot))
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    m_plots.push_back(std::move(plot));
}

void XYPlotList::addXYPlot(const XYPlot& plot, const QString& title)
{
    addXYPlot(plot);
    // A taken id has thrown by now, so the last plot is the one just appended.
    m_plots.back().setTitle(title);
}

void XYPlotList::modifyGlobalAttributes(std::function<void(Attributes&)>&& modifier)
{
    // An empty function throws std::bad_function_call here.
    modifier(m_globalAttributes);
}

QString XYPlotList::getTypeIdentifier() const
{
    return TypeIdentifier::XYPlotList;
}

GlobalAndFrameAttributes XYPlotList::getAllAttributes() const
{
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes = m_globalAttributes;
    attributes.frameAttributes.reserve(m_plots.size());
    for (const XYPlot& plot : m_plots)
        attributes.frameAttributes.push_back(plot.getAttributes());
    return attributes;
}

std::unique_ptr<Variant> XYPlotList::createCopy() const
{
    return std::make_unique<XYPlotList>(*this);
}

void XYPlotList::checkUniqueIds(const std::vector<XYPlot>& plots)
{
    std::set<QString> seen;
    for (const XYPlot& plot : plots)
    {
        // insert reports false for an id already seen: "a", "b", "a" throws at the third plot.
        if (!seen.insert(plot.getId()).second)
            RTE_THROW(RTE::InvalidArgumentError, QString{});
    }
}

void XYPlotList::applyTitles(const std::vector<QString>& titles)
{
    // With three titles for two plots the count is 2 and the last title is ignored; with one title
    // the second plot keeps its own.
    const std::size_t count = std::min(titles.size(), m_plots.size());
    for (std::size_t index = 0; index < count; ++index)
        m_plots[index].setTitle(titles[index]);
}
} // namespace DataObjects
