/*
 * Holds an ordered list of trace pointers and gives new identifiers to traces whose identifier is
 * empty or repeated. Pointers coming in from callers are checked for null first, because the
 * identifier passes dereference each one. New identifiers are written into the trace objects
 * themselves, so whoever else holds such a trace sees the change. An identifier altered later
 * through setIdentifier is not noticed until the next pass.
 */
#include "Core/DataObjects/TraceList.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace DataObjects
{
namespace
{
const QString traceIdentifierTemplate = QStringLiteral("TraceId_%1");
} // namespace

// Traces

I_Trace::~I_Trace() = default;

Trace::Trace(const QString& name) : m_name(name) {}

Trace::~Trace() = default;

void Trace::setIdentifier(QString identifier)
{
    m_identifier = std::move(identifier);
}

// Valid indexes run from 0 to the size minus one, so an empty trace throws for every index.
QPointF Trace::at(unsigned long index) const
{
    // The whole unsigned index is compared.
    if (index >= static_cast<unsigned long>(m_data.size()))
        RTE_THROW(RTE::PreconditionFailed, QStringLiteral("Precondition failed: index < m_data.size()"));
    // The check has put the index below the size, so the cast to qsizetype cannot change its
    // value.
    return m_data[static_cast<qsizetype>(index)];
}

void Trace::setXScaleProperties(const QString& unit, const QString& description)
{
    m_xScaleProperties = {unit, description};
}

void Trace::setYScaleProperties(const QString& unit, const QString& description)
{
    m_yScaleProperties = {unit, description};
}

// Trace lists

TraceList::TraceList() = default;

TraceList::TraceList(const std::vector<TracePointer>& traces)
{
    // Runs before anything is stored, as ensureUniqueIdentifiers would dereference a null entry.
    checkTraces(traces);
    m_traces = traces;
    ensureUniqueIdentifiers();
}

TraceList::TraceList(std::vector<TracePointer>&& traces)
{
    checkTraces(traces);
    m_traces = std::move(traces);
    ensureUniqueIdentifiers();
}

// Copies the pointers, not the traces: both lists refer to the same objects. No null check is
// needed, since the source's entries were checked on their way in.
TraceList::TraceList(const TraceList& other) : Variant(other), m_traces(other.m_traces)
{
    ensureUniqueIdentifiers();
}

TraceList::TraceList(TraceList&& other) : Variant(other), m_traces(std::move(other.m_traces))
{
    ensureUniqueIdentifiers();
}

TraceList& TraceList::operator=(const TraceList& other)
{
    if (this != &other)
    {
        m_traces = other.m_traces;
        ensureUniqueIdentifiers();
    }
    return *this;
}

TraceList& TraceList::operator=(TraceList&& other)
{
    if (this != &other)
    {
        m_traces = std::move(other.m_traces);
        ensureUniqueIdentifiers();
    }
    return *this;
}

TraceList& TraceList::operator=(const std::vector<TracePointer>& traces)
{
    // Checking before assigning means that a null pointer in the argument leaves the current list
    // untouched.
    checkTraces(traces);
    m_traces = traces;
    ensureUniqueIdentifiers();
    return *this;
}

TraceList& TraceList::operator=(std::vector<TracePointer>&& traces)
{
    checkTraces(traces);
    m_traces = std::move(traces);
    ensureUniqueIdentifiers();
    return *this;
}

TraceList::~TraceList() = default;

void TraceList::checkTrace(const TracePointer& trace)
{
    if (!trace)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Trace pointer may not be NULL"));
}

void TraceList::checkTraces(const std::vector<TracePointer>& traces)
{
    std::for_each(traces.begin(), traces.end(), checkTrace);
}

void TraceList::addTrace(const TracePointer& trace)
{
    checkTrace(trace);
    m_traces.push_back(trace);
    ensureUniqueIdentifiers();
}

// Unlike the const overload, this one renumbers at most the new trace. Adding a trace "A" to a
// list that holds another "A" leaves the old one and names the new one "TraceId_0"; the const
// overload would turn the two into "TraceId_0" and "TraceId_1".
void TraceList::addTrace(TracePointer&& trace)
{
    checkTrace(trace);
    // Has to come before push_back: once in the list, the trace would match its own identifier and
    // be renumbered every time.
    ensureUniqueIdentifier(trace);
    m_traces.push_back(std::move(trace));
}

void TraceList::addTrace(const std::vector<TracePointer>& traces)
{
    checkTraces(traces);
    m_traces.insert(m_traces.end(), traces.begin(), traces.end());
    ensureUniqueIdentifiers();
}

void TraceList::addTrace(std::vector<TracePointer>&& traces)
{
    checkTraces(traces);
    m_traces.insert(m_traces.end(), std::make_move_iterator(traces.begin()), std::make_move_iterator(traces.end()));
    ensureUniqueIdentifiers();
}

TraceList::TracePointer TraceList::operator[](unsigned int index) const
{
    RTE_ASSERT(index < getTraceCount());
    return m_traces[index];
}

QString TraceList::getTypeIdentifier() const
{
    return QStringLiteral("TraceList");
}

GlobalAndFrameAttributes TraceList::getAllAttributes() const
{
    return {};
}

std::unique_ptr<Variant> TraceList::createCopy() const
{
    return std::make_unique<TraceList>(*this);
}

// Works in two passes, counting first and renaming second. Identifiers "A", "A", "B" and an empty
// one become "TraceId_0", "TraceId_1", "B" and "TraceId_2". It can be const because it alters the
// traces and not the list of pointers.
void TraceList::ensureUniqueIdentifiers() const
{
    std::map<QString, int> counts;
    for (const TracePointer& trace : m_traces)
    {
        const QString identifier = trace->getIdentifier();
        if (!identifier.isEmpty())
            ++counts[identifier];
    }
    // The counts stay as they were: every member of a group of equal identifiers is
    // renumbered, the first one included.
    for (const TracePointer& trace : m_traces)
    {
        const QString identifier = trace->getIdentifier();
        // Empty identifiers were left out of the counts and need their own test. Each new name is
        // set at once, so the next search already sees it as taken.
        if (identifier.isEmpty() || counts[identifier] > 1)
            trace->setIdentifier(getNextIdentifier());
    }
}

void TraceList::ensureUniqueIdentifier(const TracePointer& trace) const
{
    const QString identifier = trace->getIdentifier();
    if (identifier.isEmpty() || identifierExists(identifier))
        trace->setIdentifier(getNextIdentifier());
}

// Returns the lowest free number, searching from 0 on each call: with "TraceId_0" and "TraceId_2"
// present it gives "TraceId_1". The loop ends because a finite list can occupy only finitely many
// names, but each candidate costs a scan of the list, which adds up when many traces are
// renumbered.
QString TraceList::getNextIdentifier() const
{
    for (unsigned long long n = 0;; ++n)
    {
        const QString candidate = traceIdentifierTemplate.arg(n);
        if (!identifierExists(candidate))
            return candidate;
    }
}

bool TraceList::identifierExists(const QString& identifier) const
{
    return std::any_of(m_traces.begin(), m_traces.end(),
                       [&](const TracePointer& trace) { return trace->getIdentifier() == identifier; });
}
} // namespace DataObjects
