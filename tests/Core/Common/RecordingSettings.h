/*
 * Wraps one settings node by reference: reads and writes act on that node's own data, and a test
 * reads the collected texts back through reports() after running the code that takes the wrapper.
 * Recording covers this one level only, because child nodes come back as the wrapped node supplies
 * them.
 */
#pragma once

#include "Core/Common/Settings.h"

#include <QStringList>

#include <memory>

namespace TestSupport
{
//! A settings node that passes every operation to another node and keeps the texts
//! handed to Report, so that tests can check what a reader reports, word for word.
class RecordingSettings : public Storage::Settings
{
public:
    explicit RecordingSettings(Storage::Settings& node) : m_node(node) {}

    using Storage::Settings::GetClass;

    //! The messages reported on this node, in order.
    const QStringList& reports() const { return m_reports; }

    void SetVersion(unsigned int version) override { m_node.SetVersion(version); }
    unsigned int GetVersion() const override { return m_node.GetVersion(); }
    void SetClass(const QString& className) override { m_node.SetClass(className); }
    // This override would hide base overloads of the same name, which is why the class has a
    // using-declaration for GetClass.
    QString GetClass() const override { return m_node.GetClass(); }
    bool IsClass(const QString& className) const override { return m_node.IsClass(className); }
    void Report(const QString& message) const override
    {
        // Recorded before forwarding, so the text is kept even if the wrapped node throws.
        m_reports.append(message);
        m_node.Report(message);
    }
    bool IsCollection(const QString& name) const override { return m_node.IsCollection(name); }
    unsigned long Count(const QString& name) const override { return m_node.Count(name); }
    bool Contains(const QString& name) const override { return m_node.Contains(name); }
    QStringList GetChildrenNames() const override { return m_node.GetChildrenNames(); }
    void Remove(const QString& name) override { m_node.Remove(name); }
    void Clear() override { m_node.Clear(); }
    QString ToString() const override { return m_node.ToString(); }
    std::shared_ptr<Storage::Settings> CreateChild(const QString& name, bool collection, unsigned long index) override
    {
        // The child is not wrapped, so a text reported on it does not pass through this object's
        // Report.
        return m_node.CreateChild(name, collection, index);
    }
    std::shared_ptr<Storage::Settings> GetChild(const QString& name, bool collection,
                                                unsigned long index) const override
    {
        return m_node.GetChild(name, collection, index);
    }
    void SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                  unsigned long index) override
    {
        m_node.SetChild(name, className, value, collection, index);
    }
    QString GetValue(const QString& expectedClass) const override { return m_node.GetValue(expectedClass); }
    Storage::Private::SettingsDocImpl* GetDocImpl() const override { return m_node.GetDocImpl(); }

private:
    // Held by reference, not owned: the node must outlive this wrapper.
    Storage::Settings& m_node;
    // Mutable because Report is const but has to append.
    mutable QStringList m_reports;
};
} // namespace TestSupport
