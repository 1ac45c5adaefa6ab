#pragma once

// The sets that hold the results of a proper orthogonal decomposition of image or vector
// data: generic sets registered as "PODImage" and "PODVector". Their data lie in the sub
// set "spatial eigenmodes" inside the POD set's folder, whose size and emptiness the POD
// set reports as its own; the source set is the folder that holds the POD set.

#include "Core/Sets/GenericSet.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
class WEXBASE_EXPORT PODSetBase : public GenericSet
{
public:
    ~PODSetBase() override;

    //! Those of the data set, opened through the factory with the cache in use; a
    //! missing data set is empty with size 0.
    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! The absolute path of the folder above the set (its own when there is none above).
    QString GetSourceSet() const override;
};

class WEXBASE_EXPORT PODImageSet : public PODSetBase
{
public:
    ~PODImageSet() override;
    //! "PODImage", whatever the ".set" file holds.
    QString GetTypeIdentifier() const override;
};

class WEXBASE_EXPORT PODVectorSet : public PODSetBase
{
public:
    ~PODVectorSet() override;
    //! "PODVector", whatever the ".set" file holds.
    QString GetTypeIdentifier() const override;
};
} // namespace SetApi
