#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>

namespace RTE
{
//! Receives the progress of a long operation in percent (0 to 100) and short status texts.
class WEXBASE_EXPORT I_ActivityFeedback : public QObject
{
    Q_OBJECT
public:
    ~I_ActivityFeedback() override;

public slots:
    virtual void reportProgress(double progress) = 0;
    virtual void reportMessage(const QString& message) = 0;

signals:
    void progressReported(double progress);
    void messageReported(QString message);
};

//! Emits every report as a signal, the progress clamped to [0, 100].
class WEXBASE_EXPORT ActivityFeedback : public I_ActivityFeedback
{
    Q_OBJECT
public:
    ~ActivityFeedback() override;

    void reportProgress(double progress) override;
    void reportMessage(const QString& message) override;
};

//! Maps the 0 to 100 of one stage of an operation onto the range [start, end] of
//! its parent, so that the stages together give one continuous progress.
class WEXBASE_EXPORT SubActivityFeedback : public I_ActivityFeedback
{
    Q_OBJECT
public:
    //! Throws VerificationFailed when the clamped end lies below the clamped start.
    SubActivityFeedback(I_ActivityFeedback& parent, double start, double end);
    ~SubActivityFeedback() override;

    //! Stores the new bounds (clamped), then checks them as the constructor does.
    void SetProgressRange(double start, double end);

    void reportProgress(double progress) override;
    void reportMessage(const QString& message) override;

    double start() const { return m_start; }
    double end() const { return m_end; }

private:
    I_ActivityFeedback& m_parent;
    double m_start = 0.0;
    double m_end = 100.0;
};
} // namespace RTE
