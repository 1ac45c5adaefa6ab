#pragma once

// The set types' creates by path, for the tables that make each over what a name holds
// (another set, a set of its kind, an empty folder) and kill it on the way: each kind makes
// a small set of its own with data that depends on a seed (the set that is there before),
// and runs its create with a first small write and the close (the call under test).

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/XYPlotSet.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Common/IndexRange.h"
#include "Core/DataObjects/ScatterPlot.h"
#include "Core/DataObjects/XYPlotList.h"
#include "Utils/LinearScale.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace SetCreateKinds
{
using SetApi::I_Set;

inline void nativeSet(const QString& path, unsigned int size, std::uint32_t seed)
{
    std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
    for (unsigned int i = 0; i < size; ++i)
        set->AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed + i).get());
    set->Close();
}

//! A multi set with `subSets` sub sets "Sub1", ... of one buffer each.
inline void multiSet(const QString& path, unsigned int subSets, std::uint32_t seed, const QString& title = {})
{
    std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, title, I_Set::SET_TYPE_IMAGE);
    for (unsigned int k = 1; k <= subSets; ++k)
    {
        std::unique_ptr<SetApi::C_Set> set =
            multi->CreateSubSet<SetApi::C_Set>(QStringLiteral("Sub%1").arg(k), I_Set::SET_TYPE_IMAGE);
        set->AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed + k).get());
        set->Close();
    }
    multi->Close();
}

inline DataObjects::XYPlotList plotList(unsigned int plots, double seed)
{
    std::vector<DataObjects::XYPlot> list;
    for (unsigned int k = 0; k < plots; ++k)
        list.emplace_back(QStringLiteral("id%1").arg(k),
                          std::vector<DataObjects::XYPlotPoint>{{seed, seed + k}, {seed + 1, -seed}},
                          Hn::LinearScale(1.0 + k, seed, QStringLiteral("mm"), QStringLiteral("x")),
                          Hn::LinearScale(1.0, 0.0, QStringLiteral("m/s"), QStringLiteral("u")));
    return DataObjects::XYPlotList(std::move(list));
}

//! An XY plot set of `lists` lists of `plots` plots each (a side file per plot).
inline void xyPlotSet(const QString& path, unsigned int lists, unsigned int plots, double seed,
                      const QString& title = {})
{
    std::unique_ptr<SetApi::XYPlotSet> set = SetApi::XYPlotSet::Create(path, title);
    for (unsigned int i = 0; i < lists; ++i)
        set->AppendXYPlotList(plotList(plots, seed + i));
    set->Close();
}

inline DataObjects::ScatterPlot scatterPlot(unsigned int dimension, double seed)
{
    std::vector<DataObjects::ScatterPlotPoint> points(2);
    std::vector<Hn::LinearScale> scales;
    for (unsigned int d = 0; d < dimension; ++d)
    {
        points[0].values.push_back({seed + d, true});
        points[1].values.push_back({seed - d, d % 2 == 0});
        scales.emplace_back(1.0 + d, seed, QStringLiteral("px"), QStringLiteral("axis"));
    }
    return DataObjects::ScatterPlot(points, scales);
}

inline void scatterPlotSet(const QString& path, unsigned int plots, double seed, const QString& title = {})
{
    std::unique_ptr<SetApi::ScatterPlotSet> set = SetApi::ScatterPlotSet::Create(path, title, false);
    for (unsigned int i = 0; i < plots; ++i)
        set->AppendScatterPlot(scatterPlot(2 + i, seed + i));
    set->Close();
}

//! A particle field of `blocks` blocks of two snapshots with two particles each and
//! `scalars` scalars per particle.
//! A linked set at the path showing the buffers of the range of the native set at `base`.
inline void linkedSet(const QString& path, const QString& base, RTE::IndexRange range, const QString& title = {})
{
    const std::shared_ptr<I_Set> linked = SetApi::C_SetFactory::Instance().Open(base, true);
    if (!linked)
        throw std::runtime_error("the linked set does not open");
    SetApi::LinkedRangedSet::create(path, title, linked, range);
}

//! One set type's create by path.
struct Kind
{
    std::string name;
    //! Makes a set of the kind at the path with data of the seed (the set that is there).
    std::function<void(const QString& path, int seed)> make;
    //! The create under test at the path: the set made with the title "new", a first small
    //! write where the type writes after its create, and closed.
    std::function<void(const QString& path)> create;
    //! The create alone at the path, the set closed without a write after it (the one call
    //! that makes the set appear; what a set type writes after its create goes into the set
    //! made).
    std::function<void(const QString& path)> createAlone;
    //! Whether the create replaces a set of another kind (OverASet::ReplacesAnyKind); the
    //! others refuse one.
    bool replacesAnyKind = false;
    //! Whether the create gives the set its title "new" (a store by path gives none).
    bool titled = true;
};

//! The native set a linked set links to, beside the sets of a table (made by makeBase()).
inline QString baseOf(const QString& path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/base");
}

inline void makeBase(const QString& path)
{
    if (!QFileInfo::exists(baseOf(path) + QStringLiteral(".set")))
        nativeSet(baseOf(path), 4, 90);
}

//! The creates that are made whole in the staging folder. A particle field's create is not
//! among them: it writes its files in place as its field is stored.
inline const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"native", [](const QString& path, int seed) { nativeSet(path, 2, std::uint32_t(seed)); },
         [](const QString& path) {
             std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QStringLiteral("new"), I_Set::SET_TYPE_IMAGE);
             set->AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, 77).get());
             set->Close();
         },
         [](const QString& path) {
             SetApi::C_Set::Create(path, QStringLiteral("new"), I_Set::SET_TYPE_IMAGE)->Close();
         },
         true},
        {"multi set", [](const QString& path, int seed) { multiSet(path, 2, std::uint32_t(seed)); },
         [](const QString& path) { multiSet(path, 1, 77, QStringLiteral("new")); },
         [](const QString& path) { multiSet(path, 0, 77, QStringLiteral("new")); }},
        {"xy plot", [](const QString& path, int seed) { xyPlotSet(path, 2, 3, seed); },
         [](const QString& path) { xyPlotSet(path, 1, 1, 77, QStringLiteral("new")); },
         [](const QString& path) { xyPlotSet(path, 0, 0, 77, QStringLiteral("new")); }},
        {"scatter plot", [](const QString& path, int seed) { scatterPlotSet(path, 2, seed); },
         [](const QString& path) { scatterPlotSet(path, 1, 77, QStringLiteral("new")); },
         [](const QString& path) { scatterPlotSet(path, 0, 77, QStringLiteral("new")); }},
        {"linked set",
         [](const QString& path, int seed) {
             makeBase(path);
             linkedSet(path, baseOf(path), RTE::IndexRange(0, seed % 2 + 1, 1));
         },
         [](const QString& path) {
             makeBase(path);
             linkedSet(path, baseOf(path), RTE::IndexRange(1, 3, 1), QStringLiteral("new"));
         },
         [](const QString& path) { linkedSet(path, baseOf(path), RTE::IndexRange(1, 3, 1), QStringLiteral("new")); }},
    };
    return all;
}

//! The stream set's create (a recording without streams yet): it refuses a set at its name,
//! so it is made at a new name and in an empty folder only.
inline void createRecording(const QString& path)
{
    SetApi::StreamSetConfiguration configuration;
    configuration.createRecordingSet(path, QString(), QString(), QStringLiteral("new"));
}
} // namespace SetCreateKinds
