#pragma once

// What every kind of multi set shares of SetApi::I_MultiSet: the 64-bit forms of the
// sub-set accessors, free sub-set titles and the default scan information.

#include "Core/Sets/I_MultiSet.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class WEXBASE_EXPORT MultiSetBase : public I_MultiSet
{
public:
    ~MultiSetBase() override;

    //! GetSubSetName of the index; an index above the largest unsigned int is refused
    //! (RTE::OutOfRangeError) instead of reaching another sub set.
    QString getSubSetName(unsigned long index) const override;
    //! GetSubSetAt of the index, refused as getSubSetName.
    std::shared_ptr<I_Set> getSubSetAt(unsigned long index) const override;
    //! The title when no sub set has it; else the first of title_01, title_02, ...,
    //! title_99, title_100, ... that no sub set has.
    QString CreateUniqueSubSetTitle(const QString& title) const override;
    //! Scan information over the scan values that the sub sets carry in their buffers'
    //! device data.
    std::unique_ptr<I_ScanInfo> GetScanInfo() const override;
};
} // namespace SetApi
