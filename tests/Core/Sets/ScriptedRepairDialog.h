#pragma once

// A repair dialog for tests of the stream-set repair driver: it records every call as one
// line of text and answers the question for consent from its script.

#include "Core/Sets/RepairCorruptStreamSet.h"

#include <QString>
#include <QStringList>
#include <QVersionNumber>

namespace StreamSetTest
{
//! Records every call as one line of text and answers askForRepair from its script.
class ScriptedDialog : public SetApi::RepairCorruptStreamSetDialog
{
public:
    void showProblems(const QStringList& problems) override
    {
        calls << QStringLiteral("showProblems: ") + problems.join(QStringLiteral(" | "));
    }
    bool askForRepair() override
    {
        calls << QStringLiteral("askForRepair");
        return answer;
    }
    void reportRepairFailure(const QString& setPath, const QString& fileName) override
    {
        calls << QStringLiteral("reportRepairFailure: %1, %2").arg(setPath, fileName);
    }
    void reportVersionConflict(const QString& setPath, const QVersionNumber& minimalVersion) override
    {
        calls << QStringLiteral("reportVersionConflict: %1, %2").arg(setPath, minimalVersion.toString());
    }
    void reportNotRepairable(const QString& setPath) override
    {
        calls << QStringLiteral("reportNotRepairable: %1").arg(setPath);
    }
    void reportMissingReader(const QString& setPath, const QString& readerName) override
    {
        calls << QStringLiteral("reportMissingReader: %1, %2").arg(setPath, readerName);
    }

    bool answer = true;
    QStringList calls;
};
} // namespace StreamSetTest
