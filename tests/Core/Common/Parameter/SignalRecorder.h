/*
 * Turns Qt signals from parameter nodes into plain strings that can be compared with an expected
 * list. A call to watch() connects lambdas for the signals of the base node, then for the numeric
 * base if the node has one, and last for its concrete kind through watchKind(). Each lambda calls
 * add(), which formats the argument, if there is one, and appends the text to events. Untyped and
 * typed forms of a signal are connected separately, so one change of a bool node can leave both
 * "ValueChanged()" and "ValueChanged(true)".
 */
#pragma once

#include "Core/Common/Parameter/Tree.h"

#include <QObject>

#include <sstream>
#include <string>
#include <vector>

namespace ParameterTest
{
//! Records every signal of the nodes it watches, in emission order, as texts such as
//! "ValueChanged()", "ValueChanged(true)" or "A:RangeChanged(0-10)" (with a node tag).
class SignalRecorder
{
public:
    // Grows with each recorded signal until clear() empties it.
    std::vector<std::string> events;

    // Drops the recorded texts but keeps the connections, so later signals are still recorded.
    void clear() { events.clear(); }

    // The lambdas copy the tag, so a temporary string may be passed. Watching the same node twice
    // connects it twice, and each signal then gives two events.
    void watch(RTE::Parameter::C_Node& node, const std::string& tag = {})
    {
        using RTE::Parameter::C_Node;
        QObject::connect(&node, &C_Node::ValueChanged, &m_context, [=, this] { add(tag, "ValueChanged()"); });
        // The cast to int selects the int overload of format(), so the event shows the number of
        // the enum value.
        QObject::connect(&node, &C_Node::AccessModeChanged, &m_context,
                         [=, this](RTE::Parameter::E_AccessMode m) { add(tag, "AccessModeChanged", int(m)); });
        QObject::connect(
            &node, &C_Node::VisibilityLevelChanged, &m_context,
            [=, this](RTE::Parameter::E_VisibilityLevel l) { add(tag, "VisibilityLevelChanged", int(l)); });
        // The pointer form of dynamic_cast gives null for a node that is not numeric, which skips
        // these signals.
        if (auto numeric = dynamic_cast<RTE::Parameter::C_NumericValueBase*>(&node))
        {
            using RTE::Parameter::C_NumericValueBase;
            QObject::connect(numeric, &C_NumericValueBase::RangeChanged, &m_context,
                             [=, this] { add(tag, "RangeChanged()"); });
            QObject::connect(numeric, &C_NumericValueBase::StepChanged, &m_context,
                             [=, this] { add(tag, "StepChanged()"); });
            QObject::connect(numeric, &C_NumericValueBase::PrecisionChanged, &m_context,
                             [=, this] { add(tag, "PrecisionChanged()"); });
        }
        watchKind(node, tag);
    }

private:
    // Without arguments the name is written unchanged, so such callers pass the parentheses
    // themselves, as in "StepChanged()". With an argument they are added here: tag "A", name
    // "StepChanged" and value 5 give "A:StepChanged(5)".
    template <typename... Args>
    void add(const std::string& tag, const std::string& name, const Args&... args)
    {
        std::ostringstream text;
        if (!tag.empty())
            text << tag << ":";
        text << name;
        if constexpr (sizeof...(Args) > 0)
        {
            // Arguments are written with no separator between them, which suits the callers here,
            // as they pass one at most.
            text << "(";
            ((text << format(args)), ...);
            text << ")";
        }
        events.push_back(text.str());
    }

    // Without this overload a bool would be promoted to int and print as 1 or 0.
    static std::string format(bool v) { return v ? "true" : "false"; }
    static std::string format(int v) { return std::to_string(v); }
    static std::string format(unsigned int v) { return std::to_string(v); }
    static std::string format(long long v) { return std::to_string(v); }
    // A stream gives the short form with up to six significant digits: 0.5 becomes "0.5", where
    // std::to_string would give "0.500000", and 1234567.0 becomes "1.23457e+06".
    static std::string format(double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    static std::string format(const QString& v) { return v.toStdString(); }
    template <typename T>
    static std::string format(const RTE::RangeT<T>& r)
    {
        return r.ToString().toStdString();
    }
    // Joins the elements with commas, so 1, 2, 3 gives "1,2,3". An empty list gives empty text,
    // and its typed event then reads "ValueChanged()", just like the untyped one.
    template <typename T>
    static std::string format(const std::vector<T>& values)
    {
        std::string text;
        for (const auto& v : values)
            text += (text.empty() ? "" : ",") + format(v);
        return text;
    }
    // The brackets keep an empty list visible: entries A and B give "[A,B]", no entries give "[]".
    static std::string format(const RTE::Parameter::C_Enumeration::EntryList& entries)
    {
        std::string text;
        for (const auto& e : entries)
            text += (text.empty() ? "" : ",") + e->GetName().toStdString();
        return "[" + text + "]";
    }
    static std::string format(const std::shared_ptr<RTE::Parameter::C_EnumerationEntry>& entry)
    {
        return entry->GetName().toStdString();
    }

    // Connects the signals that carry a value. The first cast that succeeds ends the chain, so a
    // class derived from another one listed here must be tested before its base. A node of no
    // listed kind keeps just the connections made in watch().
    void watchKind(RTE::Parameter::C_Node& node, const std::string& tag)
    {
        using namespace RTE::Parameter;
        if (auto n = dynamic_cast<C_Bool*>(&node))
            QObject::connect(n, &C_Bool::ValueChanged, &m_context, [=, this](bool v) { add(tag, "ValueChanged", v); });
        else if (auto n = dynamic_cast<C_Double*>(&node))
        {
            QObject::connect(n, &C_Double::ValueChanged, &m_context,
                             [=, this](double v) { add(tag, "ValueChanged", v); });
            QObject::connect(n, &C_Double::RangeChanged, &m_context,
                             [=, this](RTE::RangeT<double> r) { add(tag, "RangeChanged", r); });
            QObject::connect(n, &C_Double::StepChanged, &m_context,
                             [=, this](double v) { add(tag, "StepChanged", v); });
            QObject::connect(n, &C_Double::PrecisionChanged, &m_context,
                             [=, this](unsigned int v) { add(tag, "PrecisionChanged", v); });
        }
        else if (auto n = dynamic_cast<C_Integer*>(&node))
        {
            QObject::connect(n, &C_Integer::ValueChanged, &m_context,
                             [=, this](long long v) { add(tag, "ValueChanged", v); });
            QObject::connect(n, &C_Integer::RangeChanged, &m_context,
                             [=, this](RTE::RangeT<long long> r) { add(tag, "RangeChanged", r); });
            QObject::connect(n, &C_Integer::StepChanged, &m_context,
                             [=, this](long long v) { add(tag, "StepChanged", v); });
        }
        else if (auto n = dynamic_cast<C_DoubleList*>(&node))
        {
            QObject::connect(n, &C_DoubleList::ValueChanged, &m_context,
                             [=, this](std::vector<double> v) { add(tag, "ValueChanged", v); });
            QObject::connect(n, &C_DoubleList::RangeChanged, &m_context,
                             [=, this](RTE::RangeT<double> r) { add(tag, "RangeChanged", r); });
            QObject::connect(n, &C_DoubleList::PrecisionChanged, &m_context,
                             [=, this](unsigned int v) { add(tag, "PrecisionChanged", v); });
        }
        else if (auto n = dynamic_cast<C_IntegerList*>(&node))
        {
            QObject::connect(n, &C_IntegerList::ValueChanged, &m_context,
                             [=, this](std::vector<long long> v) { add(tag, "ValueChanged", v); });
            QObject::connect(n, &C_IntegerList::RangeChanged, &m_context,
                             [=, this](RTE::RangeT<long long> r) { add(tag, "RangeChanged", r); });
        }
        else if (auto n = dynamic_cast<C_Text*>(&node))
            QObject::connect(n, &C_Text::ValueChanged, &m_context,
                             [=, this](QString v) { add(tag, "ValueChanged", v); });
        else if (auto n = dynamic_cast<C_TextList*>(&node))
            QObject::connect(n, &C_TextList::ValueChanged, &m_context,
                             [=, this](std::vector<QString> v) { add(tag, "ValueChanged", v); });
        else if (auto n = dynamic_cast<C_EnumerationEntry*>(&node))
            QObject::connect(n, &C_EnumerationEntry::ValueChanged, &m_context,
                             [=, this](long long v) { add(tag, "ValueChanged", v); });
        else if (auto n = dynamic_cast<C_Enumeration*>(&node))
        {
            // Both list signals print names in brackets, while the current entry prints as a bare
            // name, as in "CurrentEntryChanged(A)".
            QObject::connect(n, &C_Enumeration::ValueChanged, &m_context,
                             [=, this](C_Enumeration::EntryList v) { add(tag, "ValueChanged", v); });
            QObject::connect(n, &C_Enumeration::EntriesChanged, &m_context,
                             [=, this](C_Enumeration::EntryList v) { add(tag, "EntriesChanged", v); });
            QObject::connect(n, &C_Enumeration::CurrentEntryChanged, &m_context,
                             [=, this](std::shared_ptr<C_EnumerationEntry> e) { add(tag, "CurrentEntryChanged", e); });
        }
    }

    // Receiver of all connections; its destruction cuts them, so no lambda runs with a dangling
    // this. Being declared after events, it is destroyed first. As a QObject it also makes the
    // recorder non-copyable, which the captured this relies on. Signals emitted in the thread it
    // lives in are recorded at once, before the emit returns.
    QObject m_context;
};

using Events = std::vector<std::string>;
} // namespace ParameterTest
