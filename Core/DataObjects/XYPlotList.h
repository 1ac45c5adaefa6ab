#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/XYPlot.h"

#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace DataObjects
{
//! The data object of XY curves: plots in insertion order and global attributes.
//!
//! The list keeps plot ids unique where it takes plots in one by one or as a vector
//! (`addXYPlot`, the vector constructors): a second plot of an id is refused with
//! RTE::InvalidArgumentError with an empty message. The id-list constructor takes the ids
//! as given, and plots changed through mutable access are not tested again. Ids compare
//! exactly, case included.
class WEXBASE_EXPORT XYPlotList : public Variant
{
public:
    //! `count` plots without points, ids "AUTO_ID_0", "AUTO_ID_1", ..., default scales.
    explicit XYPlotList(unsigned int count = 0);
    //! One plot per id, in order, default scales; duplicates are accepted.
    XYPlotList(std::initializer_list<QString> ids);
    explicit XYPlotList(const std::vector<XYPlot>& plots);
    explicit XYPlotList(std::vector<XYPlot>&& plots);
    //! Title i goes to plot i as far as both reach; the texts never change ids.
    XYPlotList(const std::vector<XYPlot>& plots, const std::vector<QString>& titles);
    XYPlotList(std::vector<XYPlot>&& plots, const std::vector<QString>& titles);
    XYPlotList(const XYPlotList& other);
    //! The moved-from list has no plots.
    XYPlotList(XYPlotList&& other) noexcept;
    XYPlotList& operator=(const XYPlotList& other);
    XYPlotList& operator=(XYPlotList&& other) noexcept;
    ~XYPlotList() override;

    unsigned int getSize() const { return static_cast<unsigned int>(m_plots.size()); }
    bool isEmpty() const { return m_plots.empty(); }

    //! RTE::InvalidArgumentError (empty message) for an index beyond the list.
    XYPlot& operator[](unsigned int index);
    const XYPlot& operator[](unsigned int index) const;
    //! The first plot of the id; RTE::InvalidArgumentError (empty message) when none has it.
    XYPlot& operator[](const QString& id);
    const XYPlot& operator[](const QString& id) const;
    //! The index is not tested.
    XYPlot& getPlot(unsigned int index) { return m_plots[index]; }
    const XYPlot& getPlot(unsigned int index) const { return m_plots[index]; }

    bool hasPlotId(const QString& id) const;
    //! True when no plot of the list has the plot's id.
    bool isPlotValid(const XYPlot& plot) const;
    //! Appends the plot; RTE::InvalidArgumentError (empty message), list unchanged, when its
    //! id is taken.
    void addXYPlot(const XYPlot& plot);
    void addXYPlot(XYPlot&& plot);
    //! As addXYPlot, then the appended plot gets the title.
    void addXYPlot(const XYPlot& plot, const QString& title);
    //! Removes the plots; the global attributes stay.
    void clearPlots() { m_plots.clear(); }

    const AttributesContainer& getGlobalAttributes() const { return m_globalAttributes; }
    void setGlobalAttributes(const AttributesContainer& attributes) { m_globalAttributes = attributes; }
    //! Calls the function once with the global attributes.
    void modifyGlobalAttributes(std::function<void(Attributes&)>&& modifier);

    //! "XYPlotList".
    QString getTypeIdentifier() const override;
    //! The global attributes and one attribute container per plot, in plot order; no scales.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! An independent copy of plots and global attributes.
    std::unique_ptr<Variant> createCopy() const override;

private:
    static void checkUniqueIds(const std::vector<XYPlot>& plots);
    void applyTitles(const std::vector<QString>& titles);

    std::vector<XYPlot> m_plots;
    AttributesContainer m_globalAttributes;
};
} // namespace DataObjects

Q_DECLARE_METATYPE(std::shared_ptr<DataObjects::XYPlotList>)
