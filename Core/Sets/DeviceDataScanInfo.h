#pragma once

// Scan information read from the device data of a multi set's sub sets: every device-data
// entry of the first buffer of the first sub set is a scan value, and its value in a sub set
// is the mean of the entry's raw samples in that sub set's first buffer.

#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT DeviceDataScanInfo : public I_ScanInfo
{
public:
    //! Takes the multi set's sub sets in index order and reads the names, aliases and units
    //! of the device data of buffer 0 of the first sub set (none when there is no sub set or
    //! the first is missing or empty). Later changes of the multi set are not followed. A sub
    //! set that cannot be read throws RTE::FileError naming the multi set and the sub set.
    explicit DeviceDataScanInfo(const I_MultiSet& multiSet);
    ~DeviceDataScanInfo() override;

    //! The device-data names in their stored order; a repeated name is listed again.
    std::vector<QString> scanValueNames() const override;
    //! The alias of the name's first entry; empty for a name that is not a scan value.
    QString scanValueAlias(const QString& name) const override;
    //! The unit of the intensity scale of the name's first entry; empty for a name that is
    //! not a scan value.
    QString scanValueUnit(const QString& name) const override;
    //! The mean of the raw samples of the first entry of that name (exact comparison) in
    //! buffer 0 of the sub set, read afresh; none for an index not below the sub-set count,
    //! a missing or empty sub set or a sub set without such an entry. Errors reading the
    //! attributes propagate.
    std::optional<double> scanValue(unsigned int subSetIndex, const QString& name) const override;

    //! The sub set of that index; null when the index is not below the count, the sub set
    //! is missing or it holds no buffer.
    std::shared_ptr<I_Set> getSubSet(unsigned int index) const;

private:
    std::vector<std::shared_ptr<I_Set>> m_subSets;
    std::vector<QString> m_names;
    std::map<QString, QString> m_aliases;
    std::map<QString, QString> m_units;
};
} // namespace SetApi
