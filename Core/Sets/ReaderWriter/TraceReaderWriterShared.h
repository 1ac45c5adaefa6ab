#pragma once

// What the AD trace writer and reader share: the metadata of one trace and the names of
// the stream's files. A stream of path prefix P holds P + "-meta.xml" and one data file
// P + "-" + key + ".trc" per trace.

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

namespace SetApi::Private
{
//! The metadata of one AD trace: its device-data key, its name, the scale from sample
//! index to x and the scale from raw sample value to physical value.
struct WEXBASE_EXPORT TraceMetaData
{
    unsigned int deviceDataKey = 0;
    QString name;
    Hn::LinearScale xScale;
    Hn::LinearScale yScale;
};

//! P + "-meta.xml".
WEXBASE_EXPORT QString GetTraceMetaDataFilename(const QString& pathPrefix);
//! P + "-" + key + ".trc", the key in decimal.
WEXBASE_EXPORT QString GetRawTraceFilename(const QString& pathPrefix, unsigned int deviceDataKey);
} // namespace SetApi::Private
