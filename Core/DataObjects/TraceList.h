#pragma once

#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
//! A named series of (x, y) points with a text description of each axis, such as an
//! analog signal recorded beside the images.
class WEXBASE_EXPORT I_Trace
{
public:
    //! The description of one axis.
    struct WEXBASE_EXPORT ScaleProperties
    {
        QString unit;
        QString description;
    };

    virtual ~I_Trace();
    virtual void setIdentifier(QString identifier) = 0;
    virtual QString getIdentifier() const = 0;
    virtual QString name() const = 0;
    virtual unsigned long size() const = 0;
    virtual bool empty() const = 0;
    virtual QList<QPointF> data() const = 0;
    virtual const QList<QPointF>& constData() const = 0;
    virtual QPointF at(unsigned long index) const = 0;
    virtual ScaleProperties xScaleProperties() const = 0;
    virtual ScaleProperties yScaleProperties() const = 0;

protected:
    I_Trace() = default;
    I_Trace(const I_Trace&) = default;
    I_Trace& operator=(const I_Trace&) = default;
};

class WEXBASE_EXPORT Trace : public I_Trace
{
public:
    //! No identifier, no points, empty axis descriptions.
    explicit Trace(const QString& name = QString());
    ~Trace() override;

    void setIdentifier(QString identifier) override;
    QString getIdentifier() const override { return m_identifier; }
    QString name() const override { return m_name; }
    unsigned long size() const override { return static_cast<unsigned long>(m_data.size()); }
    bool empty() const override { return m_data.isEmpty(); }
    QList<QPointF> data() const override { return m_data; }
    const QList<QPointF>& constData() const override { return m_data; }
    //! RTE::PreconditionFailed "Precondition failed: index < m_data.size()" beyond the points.
    QPointF at(unsigned long index) const override;
    ScaleProperties xScaleProperties() const override { return m_xScaleProperties; }
    ScaleProperties yScaleProperties() const override { return m_yScaleProperties; }

    void append(double x, double y) { m_data.append(QPointF(x, y)); }
    void setData(const QList<QPointF>& data) { m_data = data; }
    void setData(QList<QPointF>&& data) { m_data = std::move(data); }
    void setXScaleProperties(const QString& unit, const QString& description);
    void setXScaleProperties(const ScaleProperties& properties) { m_xScaleProperties = properties; }
    void setYScaleProperties(const QString& unit, const QString& description);
    void setYScaleProperties(const ScaleProperties& properties) { m_yScaleProperties = properties; }

private:
    QString m_identifier;
    QString m_name;
    QList<QPointF> m_data;
    ScaleProperties m_xScaleProperties;
    ScaleProperties m_yScaleProperties;
};

//! The data object of traces. Traces are shared, never copied: copies of a list hold the
//! same trace objects, and a trace may belong to several lists. The list keeps the
//! identifiers of its traces unique by giving traces without one, or with one used
//! twice, the next free "TraceId_<n>"; it changes the shared traces for that, so every
//! list holding them sees the new identifiers.
//!
//! Every trace pointer handed to a list must refer to a trace: a null one is refused with
//! RTE::VerificationFailed "Trace pointer may not be NULL" and the list stays as it was.
class WEXBASE_EXPORT TraceList : public Variant
{
public:
    using TracePointer = std::shared_ptr<I_Trace>;

    TraceList();
    explicit TraceList(const std::vector<TracePointer>& traces);
    explicit TraceList(std::vector<TracePointer>&& traces);
    // Copies and moves take the traces, then make the identifiers unique: a trace shared
    // with another list may have been renamed there.
    TraceList(const TraceList& other);
    TraceList(TraceList&& other);
    TraceList& operator=(const TraceList& other);
    TraceList& operator=(TraceList&& other);
    TraceList& operator=(const std::vector<TracePointer>& traces);
    TraceList& operator=(std::vector<TracePointer>&& traces);
    ~TraceList() override;

    //! Appends, then makes every identifier of the list unique.
    void addTrace(const TracePointer& trace);
    //! Gives only the new trace a new identifier when it needs one, then appends it.
    void addTrace(TracePointer&& trace);
    void addTrace(const std::vector<TracePointer>& traces);
    void addTrace(std::vector<TracePointer>&& traces);

    //! RTE::AssertionFailed "Assertion failed: 'index < getTraceCount()'!" beyond the list.
    TracePointer operator[](unsigned int index) const;
    unsigned int getTraceCount() const { return static_cast<unsigned int>(m_traces.size()); }
    bool isEmpty() const { return m_traces.empty(); }
    //! Removes the traces from the list; they live on while others hold them.
    void clear() { m_traces.clear(); }

    QString getTypeIdentifier() const override;
    //! Empty: a trace list has no attributes.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! A list holding the same trace objects.
    std::unique_ptr<Variant> createCopy() const override;

    //! Traces without identifier, and all traces of an identifier used more than once,
    //! get the next free identifier, in list order.
    void ensureUniqueIdentifiers() const;
    //! The trace gets the next free identifier when it has none or one the list uses.
    void ensureUniqueIdentifier(const TracePointer& trace) const;
    //! The first "TraceId_<n>", n = 0, 1, ..., that no trace of the list has.
    QString getNextIdentifier() const;
    bool identifierExists(const QString& identifier) const;

private:
    static void checkTrace(const TracePointer& trace);
    static void checkTraces(const std::vector<TracePointer>& traces);

    std::vector<TracePointer> m_traces;
};
} // namespace DataObjects
