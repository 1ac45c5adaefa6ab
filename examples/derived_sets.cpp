// Derived sets: views that present other sets or memory as sets. Over two native image
// sets ("Cam1" with eight buffers, "Cam2" with four) the program
// - creates a linked-range set "Cam1Even" over Cam1's buffers 2, 4 and 6 and reopens it
//   through the set factory by its path,
// - builds a virtual set of (Cam1, 1), (Cam2, 0), (Cam1, 1),
// - appends Cam2's buffers through an offset view (offset 2) to a native result set that
//   holds two buffers, so that they arrive at indices 2, 3 and 4,
// - fills a memory set with Cam2's buffers,
// and prints for each view its size, its type, the provenance attributes of one loaded
// buffer and whether every buffer it reads holds the pixels of the native read it stands
// for. The exit code is 1 when one does not.
//
// Usage: derived_sets [folder]   (the sets go into folder/DerivedSets; default: a temporary
// folder that is removed at the end)

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MemorySet.h"
#include "Core/Sets/ResultSetWithOffset.h"
#include "Core/Sets/VirtualSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::I_Set;

constexpr unsigned int Width = 32, Height = 24, Frames = 2;

//! Two frames of noise from the seed.
std::unique_ptr<BufferApi::I_Buffer> makeBuffer(unsigned int seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    std::uint32_t noise = 2654435761u * (seed + 1);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        for (unsigned int i = 0; i < Width * Height; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            pixels[i] = static_cast<std::uint16_t>(noise >> 16);
        }
    }
    return buffer;
}

std::shared_ptr<C_Set> makeNativeSet(const QString& path, unsigned int count, unsigned int firstSeed)
{
    std::shared_ptr<C_Set> set = C_Set::Create(path, QDir(path).dirName(), I_Set::SET_TYPE_IMAGE);
    for (unsigned int i = 0; i < count; ++i)
        set->StoreBuffer(makeBuffer(firstSeed + i).get(), i);
    return set;
}

//! Whether two buffers hold the same image frames, pixel for pixel.
bool samePixels(const BufferApi::I_Buffer& a, const BufferApi::I_Buffer& b)
{
    if (a.GetFrameCount() != b.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
    {
        auto* fa = dynamic_cast<BufferApi::I_FrameImage*>(a.GetFrame(f));
        auto* fb = dynamic_cast<BufferApi::I_FrameImage*>(b.GetFrame(f));
        if (!fa || !fb || fa->GetSizeX() != fb->GetSizeX() || fa->GetSizeY() != fb->GetSizeY() || fa->GetSizeZ() != 1 ||
            fb->GetSizeZ() != 1 || fa->GetDataType() != fb->GetDataType() || fa->GetDataType() != BufferApi::DT_WORD)
            return false;
        const std::size_t bytes = std::size_t(fa->GetSizeX()) * fa->GetSizeY() * sizeof(std::uint16_t);
        if (std::memcmp(fa->GetRawPointer(0), fb->GetRawPointer(0), bytes) != 0)
            return false;
    }
    return true;
}

QString attribute(BufferApi::I_Buffer& buffer, const char* name)
{
    const QString value = BufferApi::C_BufferAttributes(&buffer).GetString(name);
    return value.isEmpty() ? QStringLiteral("-") : value;
}

//! Prints the view and checks its buffers 0 to count - 1 (all when count is 0) against the
//! native reads they stand for; `source(i)` names that read as (set, index).
bool report(const char* name, const I_Set& view, unsigned int shown,
            const std::function<std::pair<const I_Set*, unsigned int>(unsigned int)>& source, unsigned int count = 0)
{
    std::printf("== %s\n", name);
    std::printf("   path %s\n", qPrintable(view.GetPath()));
    std::printf("   size %u, type 0x%x (%s), open %s\n", view.getSize(), unsigned(view.GetSetType()),
                qPrintable(view.GetTypeIdentifier()), view.IsOpen() ? "yes" : "no");
    const std::unique_ptr<BufferApi::I_Buffer> sample = view.LoadBuffer(shown);
    if (sample)
        std::printf("   buffer %u: LoadSet %s, LoadSetIndex %s, SourceSet %s, SourceSetIndex %s\n", shown,
                    qPrintable(attribute(*sample, "LoadSet")), qPrintable(attribute(*sample, "LoadSetIndex")),
                    qPrintable(attribute(*sample, "SourceSet")), qPrintable(attribute(*sample, "SourceSetIndex")));
    if (count == 0)
        count = view.getSize();
    bool equal = count > 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        const auto [set, index] = source(i);
        const std::unique_ptr<BufferApi::I_Buffer> mine = view.LoadBuffer(i);
        const std::unique_ptr<BufferApi::I_Buffer> native = set->LoadBuffer(index);
        const bool same = mine && native && samePixels(*mine, *native);
        if (!same)
            std::printf("   buffer %u differs from %s buffer %u\n", i, qPrintable(set->GetTitle()), index);
        equal = equal && same;
    }
    std::printf("   data equal to the native read: %s\n", equal ? "yes" : "no");
    return equal;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + "/DerivedSets";
    try
    {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create the folder");
        const std::shared_ptr<C_Set> cam1 = makeNativeSet(folder + "/Cam1", 8, 100);
        const std::shared_ptr<C_Set> cam2 = makeNativeSet(folder + "/Cam2", 4, 200);
        bool equal = true;

        // Linked range: created, then reopened through the factory by its own path.
        SetApi::LinkedRangedSet::create(folder + "/Cam1Even", QStringLiteral("Cam1, even buffers from 2"), cam1,
                                        RTE::IndexRange(2, 6, 2));
        const std::shared_ptr<I_Set> linked = SetApi::C_SetFactory::Instance().Open(folder + "/Cam1Even", false);
        std::printf("linked-range set reopened as %s, title \"%s\"\n",
                    dynamic_cast<const SetApi::LinkedRangedSet*>(linked.get()) ? "a linked-range set" : "another set",
                    qPrintable(linked->GetTitle()));
        equal = report("linked range (2, 6, 2) over Cam1", *linked, 1,
                       [&](unsigned int i) { return std::pair<const I_Set*, unsigned int>(cam1.get(), 2 + 2 * i); }) &&
                equal;

        // Virtual set picking single buffers of both sets.
        SetApi::C_VirtualSet virtualSet(SetApi::SET_TYPE_ID_IMAGE, folder + "/Picked");
        const std::vector<std::pair<std::shared_ptr<I_Set>, unsigned int>> picks = {{cam1, 1}, {cam2, 0}, {cam1, 1}};
        for (const auto& [set, index] : picks)
            virtualSet.AppendSetAndIndex(set, index);
        equal = report("virtual set (Cam1, 1), (Cam2, 0), (Cam1, 1)", virtualSet, 2,
                       [&](unsigned int i) {
                           return std::pair<const I_Set*, unsigned int>(picks[i].first.get(), picks[i].second);
                       }) &&
                equal;

        // Offset view: appends land behind the two buffers the result set holds; the view's
        // index i is the result set's index i + 2, while its size is the whole result set's.
        const std::shared_ptr<C_Set> results = makeNativeSet(folder + "/Results", 2, 300);
        {
            SetApi::ResultSetWithOffset offsetView(results, 2);
            for (unsigned int i = 0; i < 3; ++i)
                offsetView.AppendBuffer(cam2->LoadBuffer(i).get());
            equal = report(
                        "offset view (offset 2) over Results after three appends", offsetView, 0,
                        [&](unsigned int i) { return std::pair<const I_Set*, unsigned int>(cam2.get(), i); }, 3) &&
                    equal;
        }
        std::printf("   Results after the view ended: %u buffers, open %s\n", results->getSize(),
                    results->IsOpen() ? "yes" : "no");

        // Memory set filled with Cam2's buffers.
        SetApi::MemorySet memory(SetApi::SET_TYPE_ID_IMAGE);
        for (unsigned int i = 0; i < cam2->getSize(); ++i)
            memory.AppendBuffer(cam2->LoadBuffer(i).get());
        equal = report("memory set filled with Cam2", memory, 3,
                       [&](unsigned int i) { return std::pair<const I_Set*, unsigned int>(cam2.get(), i); }) &&
                equal;

        std::printf("Every view reads the data of the native sets: %s\n", equal ? "yes" : "no");
        return equal ? 0 : 1;
    }
    catch (const RTE::Exception& e)
    {
        std::fprintf(stderr, "derived_sets: %s\n", qPrintable(e.message()));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "derived_sets: %s\n", e.what());
    }
    return 1;
}
