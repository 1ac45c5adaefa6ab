/*
 * Stands in for real contexts in tests, so that a test can see which context was called, with
 * which arguments and in what order. Overrides that stand for an operation append one line to the
 * journal and then return a value the test has set in a public field. Contexts sharing a journal
 * give one common sequence, which the journal's owner must keep alive longer than the contexts. A
 * helper passes ownership to a registry and leaves the test a raw pointer for setting the answers.
 */
#pragma once

// A recipe context that records every call in a shared journal and answers as it is
// told; save writes the entry name into "data.txt" of its folder.

#include "Core/Common/RecipeContextRegistry.h"

#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace RecipeTest
{
struct Journal
{
    std::vector<std::string> calls;
    //! Removed from the front of folders in the journal.
    QString base;

    void add(const QString& text) { calls.push_back(text.toStdString()); }
    QString shorten(const QString& folder) const
    {
        // With base "/tmp/x/recipes/" the folder "/tmp/x/recipes/A/Cam" becomes "A/Cam". A folder
        // outside base stays whole, as does any folder while base is empty.
        return !base.isEmpty() && folder.startsWith(base) ? folder.mid(base.size()) : folder;
    }
};

class RecordingContext : public RTE::RecipeContext
{
public:
    RecordingContext(const QString& name, Journal& journal, int priority = 0)
        : m_name(name), m_journal(journal), m_priority(priority)
    {
    }
    // Writes to the journal, so the journal must still exist when the registry lets go of the
    // context.
    ~RecordingContext() override { m_journal.add(QStringLiteral("~") + m_name); }

    QString name() const override { return m_name; }
    // Differs from name() so that an expectation can tell which of the two a message or signal
    // carries.
    QString displayName() const override { return QStringLiteral("Display ") + m_name; }
    int activationPriority() const override { return m_priority; }
    QString summary(const QString& folder) const override
    {
        m_journal.add(m_name + QStringLiteral(":summary ") + m_journal.shorten(folder));
        return QStringLiteral("summary of ") + m_name;
    }
    int checkActivateOk(const QString& folder, bool flag, QList<QString>* messages) override
    {
        m_journal.add(m_name + QStringLiteral(":checkActivateOk ") + m_journal.shorten(folder) +
                      (flag ? QStringLiteral(" true") : QStringLiteral(" false")));
        // The list is optional: callers that want just the answer pass null.
        if (messages != nullptr)
            messages->append(m_name + QStringLiteral(" may activate"));
        return answer;
    }
    QList<QString> prepareActivate(bool flag) override
    {
        m_journal.add(m_name + QStringLiteral(":prepareActivate") +
                      (flag ? QStringLiteral(" true") : QStringLiteral(" false")));
        return warnings;
    }
    QList<QString> activate(const QString& folder, bool flag) override
    {
        m_journal.add(m_name + QStringLiteral(":activate ") + m_journal.shorten(folder) +
                      (flag ? QStringLiteral(" true") : QStringLiteral(" false")));
        return warnings;
    }
    int checkSaveOk(EntryId& entry, QList<QString>* messages) override
    {
        m_journal.add(m_name + QStringLiteral(":checkSaveOk ") + describe(entry));
        if (messages != nullptr)
            messages->append(m_name + QStringLiteral(" may save"));
        return answer;
    }
    QList<QString> prepareSave(EntryId& entry) override
    {
        m_journal.add(m_name + QStringLiteral(":prepareSave ") + describe(entry));
        return warnings;
    }
    QList<QString> save(const QString& folder, EntryId& entry) override
    {
        m_journal.add(m_name + QStringLiteral(":save ") + m_journal.shorten(folder) + QStringLiteral(" ") +
                      describe(entry));
        // QFile does not create folders, so the caller must have made this one before.
        QFile file(folder + QStringLiteral("/data.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(entry.m_name.toUtf8());
        return saveMessages;
    }

    // Returned by both checkActivateOk and checkSaveOk.
    int answer = 0;
    // Returned by prepareActivate, activate and prepareSave; save has a list of its own.
    QList<QString> warnings;
    QList<QString> saveMessages;

private:
    static QString describe(const EntryId& entry)
    {
        // Gives "beam#4" for the name "beam" and number 4, and "#-1" for an empty name and number
        // -1.
        return entry.m_name + QLatin1Char('#') + QString::number(entry.m_number);
    }

    QString m_name;
    Journal& m_journal;
    int m_priority;
};

//! Registers a recording context with the registry and returns it for configuring.
inline RecordingContext* registerContext(RTE::RecipeContextRegistry& registry, const QString& name, Journal& journal,
                                         int priority = 0)
{
    auto context = std::make_unique<RecordingContext>(name, journal, priority);
    // Taken before the move, which leaves context empty. The pointer is valid until the registry
    // removes the context, and a throwing add means the caller gets none.
    RecordingContext* raw = context.get();
    registry.add(std::move(context));
    return raw;
}
} // namespace RecipeTest
