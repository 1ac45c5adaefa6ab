// Feeds sub-set list files ("RecLoopData.xml" of multi sets) to SubSetParameter::Load. The
// input is the file. A load that fails must fail with the loader's RTE::Exception; a load
// that succeeds is saved and loaded again, which must succeed with the same number of sub
// sets, the same scan values of each and the same counters. Any other exception, a crash, a
// sanitizer report or a difference is a finding.

#include "Core/Common/Exception.h"
#include "Core/Sets/SubSetParameter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
using SetApi::Private::SubSetParameter;

//! A private folder of this process for the file of one run.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_sub_set_list_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

//! What survives a save and a load whatever the texts hold.
bool sameShape(const SubSetParameter& a, const SubSetParameter& b)
{
    const std::size_t count = a.getSubSetNames().size();
    if (b.getSubSetNames().size() != count || a.scanValues().size() != b.scanValues().size())
        return false;
    for (unsigned int index = 0; index < count; ++index)
    {
        if (a.scanValueInfos(index).size() != b.scanValueInfos(index).size())
            return false;
    }
    return a.getSetsWithTracesCount() == b.getSetsWithTracesCount() && a.getMaxSetSize() == b.getMaxSetSize() &&
           a.getTotalElementCount() == b.getTotalElementCount();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SubSetParameter model(folder());
    {
        QFile file(model.GetFileName());
        const qsizetype length = static_cast<qsizetype>(size);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), length) != length)
            std::abort();
    }
    try
    {
        model.Load();
    }
    catch (const RTE::Exception&)
    {
        return 0;
    }
    model.Save();
    SubSetParameter reloaded(folder());
    reloaded.Load();
    if (!sameShape(model, reloaded))
        std::abort();
    return 0;
}
