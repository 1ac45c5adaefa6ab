#pragma once

// Where the camera calibration of a set lies: in the set's own folder, in one of the
// folders above it up to the project folder (the folder beside a file of its own name with
// the extension ".exp"), or in the "Properties" sub-folder of the folder where that climb
// stopped. A folder holds a calibration when it holds Calibration.xml or Calibration.set.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
class I_Set;

//! The absolute path of a calibration without its extension, or empty.
class WEXBASE_EXPORT CalibrationDataLocation
{
public:
    //! An empty location (not valid).
    CalibrationDataLocation() = default;
    //! The path made absolute.
    explicit CalibrationDataLocation(const QString& path);

    //! Exact, case-sensitive comparison of the location texts.
    bool operator==(const CalibrationDataLocation& other) const;

    QString GetLocation() const;
    //! True when the location is not empty.
    bool IsValid() const;

private:
    QString m_location;
};

//! Searches from the set's GetPath() upwards; the location ends in "/Calibration". Empty
//! when the set has no path, when no calibration is found or a folder cannot be climbed.
WEXBASE_EXPORT CalibrationDataLocation GetCalibrationDataLocation(const I_Set& set);
} // namespace SetApi
