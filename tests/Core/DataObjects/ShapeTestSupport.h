/*
 * Helpers for tests that write shapes to settings XML and read them back. A test wraps an element
 * with documentWith, loads the text into a string-based document and takes the node to read
 * through nodeOf; xmlOf goes the other way and returns the XML a shape writes. The node name "s"
 * ties these steps together, so an element under another name is not found by nodeOf.
 * ReportRecorder can be put around such a node to collect the messages reported on it while the
 * calls still reach the real node.
 */
#pragma once

#include "Core/DataObjects/AngleMeasurementShape.h"
#include "Core/DataObjects/ArrowedRangeShape.h"
#include "Core/DataObjects/AxisShape.h"
#include "Core/DataObjects/EllipseShape.h"
#include "Core/DataObjects/LineShape.h"
#include "Core/DataObjects/MarkDefinitionShape.h"
#include "Core/DataObjects/PointShape.h"
#include "Core/DataObjects/PolygonShape.h"
#include "Core/DataObjects/RangeShape.h"
#include "Core/DataObjects/RectangleShape.h"
#include "Core/DataObjects/Shape.h"
#include "Core/DataObjects/TextShape.h"
#include "Core/DataObjects/TwoPointShape.h"

#include "Core/Common/SettingsDocument.h"

#include <QStringList>

#include <memory>

namespace ShapeTest
{
using Point = Math::Point2T<double>;

//! A settings node that forwards everything to another node and keeps the texts
//! reported on it, so that tests can see what a reader reported.
class ReportRecorder : public Storage::Settings
{
public:
    // Shares ownership of the node. The pointer must not be null, because the overrides
    // dereference it without a check.
    explicit ReportRecorder(std::shared_ptr<Storage::Settings> node) : m_node(std::move(node)) {}

    void SetVersion(unsigned int version) override { m_node->SetVersion(version); }
    unsigned int GetVersion() const override { return m_node->GetVersion(); }
    void SetClass(const QString& className) override { m_node->SetClass(className); }
    QString GetClass() const override { return m_node->GetClass(); }
    bool IsClass(const QString& className) const override { return m_node->IsClass(className); }
    // Const like the overridden method, which is why the list it appends to is mutable. The text
    // is kept first and then passed on, so the wrapped node still handles it.
    void Report(const QString& message) const override
    {
        reports << message;
        m_node->Report(message);
    }
    bool IsCollection(const QString& name) const override { return m_node->IsCollection(name); }
    unsigned long Count(const QString& name) const override { return m_node->Count(name); }
    bool Contains(const QString& name) const override { return m_node->Contains(name); }
    QStringList GetChildrenNames() const override { return m_node->GetChildrenNames(); }
    void Remove(const QString& name) override { m_node->Remove(name); }
    void Clear() override { m_node->Clear(); }
    QString ToString() const override { return m_node->ToString(); }
    // Returns the wrapped node's own child and not another recorder, so a message reported
    // directly on a child does not appear in reports. GetChild behaves the same way.
    std::shared_ptr<Storage::Settings> CreateChild(const QString& name, bool collection, unsigned long index) override
    {
        return m_node->CreateChild(name, collection, index);
    }
    std::shared_ptr<Storage::Settings> GetChild(const QString& name, bool collection,
                                                unsigned long index) const override
    {
        return m_node->GetChild(name, collection, index);
    }
    void SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                  unsigned long index) override
    {
        m_node->SetChild(name, className, value, collection, index);
    }
    QString GetValue(const QString& expectedClass) const override { return m_node->GetValue(expectedClass); }
    Storage::Private::SettingsDocImpl* GetDocImpl() const override { return m_node->GetDocImpl(); }

    mutable QStringList reports;

private:
    std::shared_ptr<Storage::Settings> m_node;
};

//! The node "s" of a document made from the XML of its content: "<root><s …>…</s></root>".
inline std::shared_ptr<Storage::Settings> nodeOf(Storage::SettingsStringBasedDocument& doc)
{
    return doc.GetNode(QStringLiteral("s"));
}

// The element is inserted as it stands, without escaping, so the caller supplies well-formed XML.
inline QString documentWith(const QString& element)
{
    return QStringLiteral("<?xml version=\"1.0\"?><root>") + element + QStringLiteral("</root>");
}

//! Writes the shape into node "s" of a fresh document and returns the node's XML.
inline QString xmlOf(const Storage::I_SerializableSettings& shape)
{
    // The document lives only for this call. Returning the text by value lets the result outlive
    // it.
    Storage::SettingsStringBasedDocument doc;
    shape.SerializeTo(*doc.CreateNode(QStringLiteral("s")));
    return doc.GetNode(QStringLiteral("s"))->ToString();
}

// Casts a reference, so a shape of another type throws std::bad_cast and fails the test at once
// instead of yielding a null pointer.
template <typename T>
T& as(DataObjects::I_Shape& shape)
{
    return dynamic_cast<T&>(shape);
}
} // namespace ShapeTest
