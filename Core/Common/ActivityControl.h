#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QObject>

#include <atomic>

namespace RTE
{
//! Lets the owner of a long operation ask it to stop. The operation polls
//! isCanceled() between its steps; a step in progress is never interrupted.
class WEXBASE_EXPORT I_ActivityControl : public QObject
{
    Q_OBJECT
public:
    ~I_ActivityControl() override;

public slots:
    virtual void cancel() = 0;
    virtual bool isCanceled() const = 0;
    virtual void reset() = 0;

signals:
    void canceled() const;
};

//! A control with an atomic flag, so that one thread may cancel while another polls.
class WEXBASE_EXPORT ActivityControl : public I_ActivityControl
{
    Q_OBJECT
public:
    ActivityControl();
    ~ActivityControl() override;

    //! Sets the flag and emits canceled(), also when the flag was already set.
    void cancel() override;
    bool isCanceled() const override;
    //! Clears the flag without emitting anything.
    void reset() override;

private:
    std::atomic<bool> m_canceled{false};
};

//! For operations whose caller never cancels: never reports a cancellation.
class WEXBASE_EXPORT DummyActivityControl : public I_ActivityControl
{
    Q_OBJECT
public:
    ~DummyActivityControl() override;

    void cancel() override {}
    bool isCanceled() const override { return false; }
    void reset() override {}
};
} // namespace RTE
