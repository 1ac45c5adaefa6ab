#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

namespace DataObjects
{
//! A plain series of (x, y) points with one non-negative error per point, a title and the
//! labels and units of both axes. The three lists always have one length. The has-errors
//! flag tells whether the series is meant to carry errors; it is fixed at construction.
//! Failures throw RTE::VerificationFailed and change nothing.
class WEXBASE_EXPORT XYData
{
public:
    explicit XYData(bool hasErrors);
    //! Errors 0. "Mismatching size of x and y data." for lists of different lengths.
    XYData(bool hasErrors, const QList<double>& x, const QList<double>& y, const QString& title, const QString& xLabel,
           const QString& xUnit, const QString& yLabel, const QString& yUnit);
    XYData(bool hasErrors, const QList<Math::Point2T<double>>& points, const QString& title, const QString& xLabel,
           const QString& xUnit, const QString& yLabel, const QString& yUnit);
    XYData(bool hasErrors, const std::vector<Math::Point2T<double>>& points, const QString& title,
           const QString& xLabel, const QString& xUnit, const QString& yLabel, const QString& yUnit);
    //! As the x/y form; a non-empty error list must have the length of x ("Mismatching size
    //! of values and errors.") and no error below 0 ("Errors must not be negative."; NaN
    //! passes). An empty error list leaves errors 0.
    XYData(bool hasErrors, const QList<double>& x, const QList<double>& y, const QList<double>& errors,
           const QString& title, const QString& xLabel, const QString& xUnit, const QString& yLabel,
           const QString& yUnit);
    XYData(const XYData& other) = default;
    XYData& operator=(const XYData& other) = default;
    //! The source is left with empty lists and texts.
    XYData(XYData&& other) noexcept;
    XYData& operator=(XYData&& other) noexcept;
    ~XYData();

    //! "The error must not be negative." for an error that is not >= 0 (NaN included).
    void AppendPoint(const Math::Point2T<double>& point, double error);
    void AppendPoint(double x, double y, double error);

    std::size_t GetSize() const { return static_cast<std::size_t>(m_x.size()); }
    //! "Invalid index." beyond the points.
    Math::Point2T<double> GetPointAt(unsigned long index) const;
    double GetErrorAt(unsigned long index) const;
    QList<Math::Point2T<double>> GetPointList() const;
    QList<QPointF> GetQPointList() const;
    QList<double> GetXValues() const { return m_x; }
    QList<double> GetYValues() const { return m_y; }
    QList<double> GetErrors() const { return m_errors; }
    bool HasErrors() const { return m_hasErrors; }

    //! The title, or "<y label> [<y unit>] vs. <x label> [<x unit>]" when it is empty; the
    //! labels are put in as they are, however they read.
    QString GetTitle() const;
    QString GetXLabel() const { return m_xLabel; }
    QString GetXUnit() const { return m_xUnit; }
    QString GetYLabel() const { return m_yLabel; }
    QString GetYUnit() const { return m_yUnit; }

private:
    void checkIndex(unsigned long index) const;

    QList<double> m_x;
    QList<double> m_y;
    QList<double> m_errors;
    QString m_title;
    QString m_xLabel;
    QString m_xUnit;
    QString m_yLabel;
    QString m_yUnit;
    bool m_hasErrors = false;
};
} // namespace DataObjects
