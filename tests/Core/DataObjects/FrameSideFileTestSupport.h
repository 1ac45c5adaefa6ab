#pragma once

// Helpers of the frame-step tests: frames from pixel lists, texts of attributes, the
// message of an expected exception and a prefix whose folder is a file.

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/FrameData.h"

#include "support/TestSupport.h"

#include <QFile>

#include <functional>
#include <vector>

namespace FrameSteps
{
inline DataObjects::FrameData frameOf(int width, int height, const std::vector<std::uint16_t>& pixels)
{
    DataObjects::FrameData frame(QSize(width, height));
    std::copy(pixels.begin(), pixels.end(), frame.begin());
    return frame;
}

inline std::vector<std::uint16_t> pixelsOf(const DataObjects::FrameData& frame)
{
    return std::vector<std::uint16_t>(frame.cbegin(), frame.cend());
}

inline QString textOf(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toString() : QStringLiteral("<missing>");
}

//! The message of the exception of type E that the call throws; "<none>" when it returns.
template <typename E>
QString messageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const E& error)
    {
        return error.message();
    }
    return QStringLiteral("<none>");
}

//! A prefix inside a "folder" that is a regular file: nothing can be written below it,
//! also for root, who may write into read-only folders.
inline QString prefixBelowAFile()
{
    const QString file = TestSupport::makeTempFolder() + QStringLiteral("/not-a-folder");
    QFile blocker(file);
    if (!blocker.open(QIODevice::WriteOnly) || blocker.write("x", 1) != 1)
        return QString();
    return file + QStringLiteral("/run");
}
} // namespace FrameSteps
