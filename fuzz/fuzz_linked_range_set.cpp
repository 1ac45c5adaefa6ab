// Opens linked-range sets whose ".set" file holds arbitrary "SetLinkedPath" and
// "SetLinkedRange" values. The first input byte chooses how the linked path is made: the
// input's text as it is, or a path to the set itself, to its folder (".."), to a second
// linked-range set that links back, or to a real native set; the rest of the input is split
// at the first zero byte into the path text and the range text. Every value is written
// escaped as the set file writer writes texts, and in every fourth run raw, so that broken
// quoting reaches the reader too. The set is opened through the factory (with and without
// its cache) and directly, and read at a few indices. A crash, a hang, a sanitizer report,
// an exception outside RTE::Exception, or a range that reads other than its count is a finding.

#include "Core/Common/Exception.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/LinkedRangedSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/Variant.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
//! A private folder of this process holding the native set "A" with two small buffers.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_linked_range_set_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        const QString root = QString::fromLatin1(made);
        std::unique_ptr<SetApi::C_Set> native =
            SetApi::C_Set::Create(root + QStringLiteral("/A"), QStringLiteral("A"), SetApi::I_Set::SET_TYPE_IMAGE);
        for (unsigned int i = 0; i < 2; ++i)
        {
            std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
            buffer->CreateFrameImage(4, 3, 1, BufferApi::DT_WORD);
            native->StoreBuffer(buffer.get(), i);
        }
        return root;
    }();
    return path;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort();
}

QByteArray value(const QString& text, bool raw)
{
    return (raw ? text : SetApi::ConvertToFileString(text)).toUtf8();
}

//! Reads what the set offers at a few indices; only RTE exceptions may come out.
void readSome(SetApi::I_Set& set)
{
    const unsigned int size = set.getSize();
    unsigned int count = 0, first = 0, last = 0;
    set.GetInfo(count, first, last);
    const auto* linked = dynamic_cast<const SetApi::LinkedRangedSet*>(&set);
    if (linked != nullptr && linked->getRange().GetIncrement() != 0)
    {
        if (size != linked->getRange().GetCount() || count != size)
            std::abort();
        if (set.LoadBuffer(size) != nullptr)
            std::abort();
    }
    for (const unsigned int index : {0u, 1u, size, size - 1, 4294967295u})
    {
        try
        {
            (void)set.LoadBuffer(index);
            (void)set.GetBufferStructureInformation(index);
            (void)set.GetAttributes(index);
            (void)set.GetSourceIndex(index);
            (void)set.GetBufferTitle(index);
        }
        catch (const RTE::Exception&)
        {
        }
    }
    (void)set.isEmpty();
    (void)set.GetTitle();
    (void)set.GetTypeIdentifier();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static unsigned long run = 0;
    ++run;
    if (size == 0)
        return 0;
    const QString root = folder();
    const std::uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype zero = rest.indexOf('\0');
    QString pathText = QString::fromUtf8(zero < 0 ? rest : rest.left(zero));
    const QString rangeText = zero < 0 ? QString() : QString::fromUtf8(rest.mid(zero + 1));
    switch (mode % 6)
    {
    case 1:
        pathText = QStringLiteral("../B.set");
        break;
    case 2:
        pathText = QStringLiteral("..");
        break;
    case 3:
        pathText = QStringLiteral("../C.set");
        break;
    case 4:
        pathText = QStringLiteral("../A.set");
        break;
    case 5:
        pathText = root + QStringLiteral("/") + pathText;
        break;
    default:
        break;
    }
    const bool raw = run % 4 == 0;
    writeFile(root + QStringLiteral("/B.set"),
              "#GROUP Sets\nSetIdentifier = \"SET_TYPE_ID_IMAGE\";\nSetLinkedPath = \"" + value(pathText, raw) +
                  "\";\nSetLinkedRange = \"" + value(rangeText, raw) + "\";\n");
    writeFile(root + QStringLiteral("/C.set"),
              "#GROUP Sets\nSetLinkedPath = \"../B.set\";\nSetLinkedRange = \"" + value(rangeText, raw) + "\";\n");

    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    factory.EnableCache((mode & 0x80) != 0);
    for (const QString& name : {QStringLiteral("B"), QStringLiteral("C")})
    {
        const std::shared_ptr<SetApi::I_Set> set = factory.Open(root + QStringLiteral("/") + name, true);
        if (!set)
            std::abort();
        readSome(*set);
        try
        {
            std::unique_ptr<SetApi::LinkedRangedSet> direct = SetApi::LinkedRangedSet::open(root + "/" + name);
            readSome(*direct);
        }
        catch (const RTE::Exception&)
        {
        }
    }
    factory.ClearCache();
    factory.EnableCache(false);
    return 0;
}
