#pragma once

#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace DataObjects
{
//! The type identifiers of the top-level data objects.
namespace TypeIdentifier
{
const QString ImageBufferVariant = QStringLiteral("ImageBufferVariant");
const QString VectorBuffer = QStringLiteral("VectorBuffer");
const QString XYPlotList = QStringLiteral("XYPlotList");
const QString ProfileDataList = QStringLiteral("ProfileDataList");
const QString DataLinesWithReference = QStringLiteral("DataLinesWithReference");
const QString ScatterPlot = QStringLiteral("ScatterPlot");
const QString ParticleField = QStringLiteral("ParticleField");
const QString RGBImageBuffer = QStringLiteral("RGBImageBuffer");
const QString HistogramData = QStringLiteral("HistogramData");
const QString Asset = QStringLiteral("Asset");
const QString SparseVectorField = QStringLiteral("SparseVectorField");
//! An identifier of the set layer; no data object answers with it.
const QString StrainPlotData = QStringLiteral("StrainPlotData");
} // namespace TypeIdentifier

//! The abstract base of every top-level data object.
class WEXBASE_EXPORT Variant
{
public:
    virtual ~Variant();
    virtual QString getTypeIdentifier() const = 0;
    virtual GlobalAndFrameAttributes getAllAttributes() const = 0;
    //! A deep copy.
    virtual std::unique_ptr<Variant> createCopy() const = 0;

protected:
    Variant() = default;
    Variant(const Variant&) = default;
    Variant& operator=(const Variant&) = default;
};
} // namespace DataObjects
