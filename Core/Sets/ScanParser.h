#pragma once

// Scan values and scan points of the sub sets of a multi set.
// - SetApi::ScanValueScanInfo: the scan values stored in a multi set's sub-set list, read
//   live from the model (which must outlive it).
// - DataObjects::ScanParser: the scan values stated by the sub-set names themselves
//   ("X=10_Y=2"), read once, and the scan points grouped into blocks along one scan value.

#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace SetApi
{
namespace Private
{
class SubSetParameter;
}

class WEXBASE_EXPORT ScanValueScanInfo : public I_ScanInfo
{
public:
    explicit ScanValueScanInfo(const Private::SubSetParameter& model);
    ~ScanValueScanInfo() override;

    //! The names of the model's global list, in its order.
    std::vector<QString> scanValueNames() const override;
    //! The label of the first global entry of the name; the name itself when there is none.
    QString scanValueAlias(const QString& name) const override;
    //! The unit of the first global entry of the name; empty when there is none.
    QString scanValueUnit(const QString& name) const override;
    //! The value text of the name in the sub set, as a number ("." as decimal separator,
    //! blanks around it allowed); empty when the sub set has no such value or it is not a
    //! number. An invalid index throws RTE::VerificationFailed "Invalid subset index <index>".
    std::optional<double> scanValue(unsigned int subSetIndex, const QString& name) const override;

private:
    const Private::SubSetParameter& m_model;
};
} // namespace SetApi

namespace DataObjects
{
//! One sub set as a point of a scan.
struct WEXBASE_EXPORT ScanPoint
{
    //! The sub set's name as the multi set reports it.
    QString name;
    //! Scan-value name to value text.
    std::map<QString, QString> values;

    friend bool operator==(const ScanPoint& a, const ScanPoint& b) = default;
};

class WEXBASE_EXPORT ScanParser
{
public:
    //! Reads the scan points from the sub-set names: the name without its folder part, split
    //! at "_"; every part of the form name=value is a value (a later one of the same name
    //! replaces an earlier one), other parts are ignored.
    explicit ScanParser(const SetApi::I_MultiSet& multiSet);

    //! All points, in sub-set order.
    std::vector<ScanPoint> GetAllScanPoints() const;
    //! The points grouped along a scan value: one block for every distinct set of the other
    //! values (in the order of first appearance), holding in order every point that has all
    //! of those values. For a grid of X and Y, the blocks along X are the rows of constant Y.
    std::vector<std::vector<ScanPoint>> GetBlocks(const QString& scanValueName) const;

private:
    std::vector<ScanPoint> m_points;
};
} // namespace DataObjects
