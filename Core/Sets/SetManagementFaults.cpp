// The test hook that makes single file-system steps of the set management fail.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Common/Exception.h"

namespace SetApi
{
namespace Private
{
namespace
{
ManagementFault& faultFunction()
{
    static ManagementFault fault;
    return fault;
}
} // namespace

void setManagementFault(ManagementFault fault)
{
    faultFunction() = std::move(fault);
}
} // namespace Private

namespace Management
{
bool faulty(ManagementStep step, const QString& path)
{
    const Private::ManagementFault& fault = Private::faultFunction();
    return fault && fault(step, path);
}

void failIf(ManagementStep step, const QString& path)
{
    if (faulty(step, path))
        RTE_THROW(RTE::Exception, QStringLiteral("File operation failed: %1").arg(path));
}
} // namespace Management
} // namespace SetApi
