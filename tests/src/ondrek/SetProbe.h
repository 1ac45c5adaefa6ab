#pragma once

// Sets made in C++ for the tests of ondrek.io.set: a registered set type whose size,
// missing buffer and refusals a test scripts and whose loads and closes it counts, a
// stored multi set of native sub sets, a stream set through the test fixture writer, and
// the set layer's own view of a set (Open, LoadBuffer) to compare with.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/StreamSetFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace SetProbe
{
//! What a probe set of one folder name does.
struct Script
{
    QString typeId = QStringLiteral("SET_TYPE_ID_IMAGE");
    unsigned int size = 3;
    //! The index whose LoadBuffer gives no buffer; none when past the size.
    unsigned int nullIndex = 0xffffffffu;
    //! Loading and appending left to C_SetBase, which refuses both.
    bool refuse = false;
    int loads = 0;
    int closes = 0;
};

inline std::map<QString, Script>& scripts()
{
    static std::map<QString, Script> all;
    return all;
}

//! A word image of 2 x 1 pixels holding the index and 7.
inline BufferApi::I_Buffer* indexBuffer(unsigned int index)
{
    BufferApi::I_Buffer* buffer = BufferApi::CreateBuffer();
    BufferApi::I_Frame* frame = BufferApi::CreateImageFrame(BufferApi::DT_WORD, 2, 1, 1);
    frame->GetComponentPlane(0, 0)->SetPixelDouble(0, 0, index);
    frame->GetComponentPlane(0, 0)->SetPixelDouble(1, 0, 7);
    buffer->AddFrame(frame);
    return buffer;
}

class ProbeSet : public SetApi::C_SetBase
{
public:
    explicit ProbeSet(const QString& path) : m_path(path), m_name(QFileInfo(path).fileName()) {}

    QString GetTypeIdentifier() const override { return script().typeId; }
    QString GetPath() const override { return m_path; }
    QString GetTitle() const override { return m_name; }
    bool IsOpen() const override { return m_open; }
    unsigned int getSize() const override { return script().size; }
    void Close() override
    {
        ++script().closes;
        m_open = false;
    }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        ++script().loads;
        if (script().refuse)
            return C_SetBase::LoadBuffer(index);
        if (index == script().nullIndex)
            return nullptr;
        return std::unique_ptr<BufferApi::I_Buffer>(indexBuffer(index));
    }
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override
    {
        if (script().refuse)
            C_SetBase::AppendBuffer(buffer);
    }

private:
    Script& script() const { return scripts()[m_name]; }

    QString m_path;
    QString m_name;
    bool m_open = true;
};

//! Registers the identifier "ProbeSet" (once); a ".set" file with SetIdentifier "ProbeSet"
//! opens as a ProbeSet whose script is the one of its folder name. Also registers
//! "FailingSet", whose create function throws.
inline void registerProbeSet()
{
    static const bool registered = [] {
        SetApi::C_SetFactory::Instance().registerIdentifier(
            QStringLiteral("ProbeSet"),
            [](const QString& path, const QString&) { return std::make_unique<ProbeSet>(path); },
            [](const QString& path) { return std::make_unique<ProbeSet>(path); }, nullptr);
        // A set type whose creation fails, as on a full disk.
        SetApi::C_SetFactory::Instance().registerIdentifier(
            QStringLiteral("FailingSet"),
            [](const QString&, const QString&) -> std::unique_ptr<SetApi::I_Set> {
                throw std::runtime_error("no space left on device");
            },
            nullptr, nullptr);
        return true;
    }();
    (void)registered;
}

inline void script(const QString& name, const QString& typeId, unsigned int size, unsigned int nullIndex, bool refuse)
{
    registerProbeSet();
    Script& entry = scripts()[name];
    entry = Script{typeId, size, nullIndex, refuse, 0, 0};
}

inline int loads(const QString& name)
{
    return scripts()[name].loads;
}

inline int closes(const QString& name)
{
    return scripts()[name].closes;
}

//! A stored multi set at the path with one native image sub set per entry of sizes; the
//! buffers of sub set s hold 100 * s + their index (indexBuffer).
inline void writeMultiSet(const QString& path, const std::vector<unsigned int>& sizes)
{
    std::shared_ptr<SetApi::MultiSet> multi =
        SetApi::C_SetFactory::Instance().CreateMultiSet(path, SetApi::I_Set::SET_TYPE_IMAGE);
    if (!multi)
        throw std::runtime_error("multi set not created");
    auto* multiSet = dynamic_cast<SetApi::I_MultiSet*>(multi.get());
    for (unsigned int s = 0; s < sizes.size(); ++s)
    {
        std::unique_ptr<SetApi::C_Set> set =
            multiSet->CreateSubSet<SetApi::C_Set>(QStringLiteral("Sub%1").arg(s + 1), SetApi::I_Set::SET_TYPE_IMAGE);
        for (unsigned int i = 0; i < sizes[s]; ++i)
        {
            std::unique_ptr<BufferApi::I_Buffer> buffer(indexBuffer(100 * s + i));
            set->AppendBuffer(buffer.get());
        }
        set->Close();
    }
    dynamic_cast<SetApi::I_Set*>(multi.get())->Close();
}

//! A stream set of `images` images of one 16-bit camera (width x height) with a mask.
inline void writeStreamSet(const QString& folder, unsigned int images, unsigned int width, unsigned int height)
{
    StreamSetFixture::Spec spec;
    spec.imageCount = images;
    spec.cameras[0].width = width;
    spec.cameras[0].height = height;
    spec.cameras[0].mask = true;
    StreamSetFixture::write(spec, folder);
}

//! The set as the set layer opens it: its type identifier, its "SetType" and its size.
inline std::shared_ptr<SetApi::I_Set> openSet(const QString& path)
{
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    if (!set || !set->IsOpen())
        throw std::runtime_error("set not opened");
    return set;
}

//! Whether the set layer finds traces for the set (a traces file among them).
inline bool hasTraces(const SetApi::I_Set& set)
{
    return set.hasTraces();
}

inline BufferApi::I_Buffer* loadBuffer(const SetApi::I_Set& set, unsigned int index)
{
    return set.LoadBuffer(index).release();
}

//! A Qt program's application object made before the set module is imported.
inline std::size_t makeHostApplication()
{
    static int argc = 1;
    static char name[] = "host";
    static char* argv[] = {name, nullptr};
    return reinterpret_cast<std::size_t>(new QCoreApplication(argc, argv));
}

inline std::size_t applicationAddress()
{
    return reinterpret_cast<std::size_t>(QCoreApplication::instance());
}

inline void setGermanDefaultLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

//! Kills this process (SIGKILL) before its k-th file-system step of the set layer's journal
//! and settle, for a test that runs a call in a forked child.
inline int killBefore = 0;
inline int stepsSeen = 0;

inline void killBeforeFileStep(int k)
{
    killBefore = k;
    stepsSeen = 0;
    SetApi::SetSetFileStepHook([](const char*, int) {
        if (++stepsSeen == killBefore)
            ::kill(::getpid(), SIGKILL);
    });
}

//! The factory's Rename of the set at the path to the new name, and its Move to the target.
inline bool factoryRename(const QString& path, const QString& newName)
{
    return SetApi::C_SetFactory::Instance().Rename(path, newName);
}

inline bool factoryMove(const QString& source, const QString& target)
{
    return SetApi::C_SetFactory::Instance().Move(source, target, false);
}

//! The factory's create of a set of the type at the path, closed again (what write_set of
//! no buffers makes): Create, or CreateOrThrow with `throwing`. Whether a set was made.
inline bool factoryCreate(const QString& path, const QString& identifier, bool throwing)
{
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    std::shared_ptr<SetApi::I_Set> set =
        throwing ? factory.CreateOrThrow(path, identifier, false) : factory.Create(path, identifier, false);
    const bool made = set && set->IsOpen() && set->GetTypeIdentifier() != QStringLiteral("NullSet");
    if (set)
        set->Close();
    return made;
}

inline bool factoryRemove(const QString& path)
{
    return SetApi::C_SetFactory::Instance().Remove(path);
}

inline bool factoryCopy(const QString& source, const QString& target)
{
    return SetApi::C_SetFactory::Instance().Copy(source, target, true, true);
}

} // namespace SetProbe
