#pragma once

// Helpers for the tests of the stored multi set ("RecordingLoop"): native sub sets with
// sample frames, a listing of what a folder tree holds, and a small set type
// ("MultiSetProbe") that the factory opens from a ".set" file whose keys state its size,
// traces, external data files and parameter tree, so that the multi set meets sub sets of
// every kind it must handle.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/MultiSet.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Parameter/Tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace MultiSetTests
{
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

//! Every file below the folder with its bytes, by path relative to the folder.
inline std::map<QString, QByteArray> treeOf(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

//! A word image buffer of 6 × 4 pixels whose pixels follow the seed.
inline std::unique_ptr<BufferApi::I_Buffer> sampleBuffer(std::uint32_t seed)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed);
}

//! A native sub set of the multi set with `size` sample buffers (seeds seed, seed + 1, ...),
//! created and listed through CreateSubSet.
inline void addNativeSubSet(SetApi::I_MultiSet& multiSet, const QString& name, unsigned int size,
                            std::uint32_t seed = 1)
{
    std::unique_ptr<SetApi::C_Set> set = multiSet.CreateSubSet<SetApi::C_Set>(name, SetApi::I_Set::SET_TYPE_IMAGE);
    for (unsigned int i = 0; i < size; ++i)
        set->AppendBuffer(sampleBuffer(seed + i).get());
    set->Close();
}

//! A native set with `size` sample buffers at the path, listed nowhere.
inline void writeNativeSet(const QString& path, unsigned int size, std::uint32_t seed = 1)
{
    std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QString(), SetApi::I_Set::SET_TYPE_IMAGE);
    for (unsigned int i = 0; i < size; ++i)
        set->AppendBuffer(sampleBuffer(seed + i).get());
    set->Close();
}

//! A set type for sub sets. Its ".set" file holds "SetItems" (its size), "SetTraces"
//! (1: it has traces), "SetExternal" (its external data files, "|"-separated, relative to
//! the folder that holds the set) and "SetWithTree" (1: it has a parameter tree with the
//! integer "Camera.Gain"). Its buffers are sample buffers seeded by index.
class ProbeSet : public SetApi::C_SetBase
{
public:
    static QString identifier() { return QStringLiteral("MultiSetProbe"); }

    static void registerType()
    {
        static const bool registered = [] {
            SetApi::C_SetFactory::Instance().registerIdentifier(
                identifier(), [](const QString& path, const QString&) { return std::make_unique<ProbeSet>(path); },
                [](const QString& path) { return std::make_unique<ProbeSet>(path); }, {});
            return true;
        }();
        (void)registered;
    }

    //! Writes the ".set" file of a probe set and makes its folder.
    //! `gives` buffers are given (all when negative), the others are missing.
    static void write(const QString& path, int items, bool traces, const QStringList& external = {},
                      bool withTree = false, int gives = -1)
    {
        registerType();
        QDir().mkpath(path);
        SetApi::C_DataSetParameter parameters;
        parameters.Add("SetType", static_cast<int>(SetApi::I_Set::SET_TYPE_IMAGE));
        parameters.Add("SetIdentifier", identifier());
        parameters.Add("SetItems", items);
        parameters.Add("SetTraces", traces ? 1 : 0);
        parameters.Add("SetExternal", external.join(QLatin1Char('|')));
        parameters.Add("SetWithTree", withTree ? 1 : 0);
        parameters.Add("SetGives", gives < 0 ? items : gives);
        SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameters, std::string());
    }

    explicit ProbeSet(const QString& path) : m_path(SetApi::C_SetUtilities::PrepareSetName(path))
    {
        SetApi::C_SetUtilities::ReadSetGroupVariables(m_path + QStringLiteral(".set"), m_parameters);
        int withTree = 0;
        m_parameters.GetValue("SetWithTree", withTree);
        if (withTree == 1)
        {
            m_tree = std::make_shared<RTE::Parameter::C_Tree>();
            auto camera = RTE::Parameter::CreateCategory("Camera", "Camera", QString());
            camera->AddChild(RTE::Parameter::CreateInteger("Gain", 1));
            m_tree->AddChild(camera);
        }
        if (onOpen)
            onOpen(m_path);
    }

    QString GetTypeIdentifier() const override { return identifier(); }
    QString GetPath() const override { return m_path; }
    QString GetTitle() const override { return QFileInfo(m_path).fileName(); }
    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    E_SetType GetSetType() const override { return SET_TYPE_IMAGE; }

    unsigned int getSize() const override
    {
        if (onGetSize)
            onGetSize(m_path);
        int items = 0;
        m_parameters.GetValue("SetItems", items);
        return static_cast<unsigned int>(items);
    }
    bool isEmpty() const override { return getSize() == 0; }
    bool hasTraces() const override
    {
        int traces = 0;
        m_parameters.GetValue("SetTraces", traces);
        return traces == 1;
    }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        int gives = 0;
        m_parameters.GetValue("SetGives", gives);
        if (index >= getSize() || index >= static_cast<unsigned int>(gives))
            return nullptr;
        return sampleBuffer(1000 + index);
    }
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override
    {
        if (index >= getSize())
            RTE_THROW(RTE::OutOfRangeError, QStringLiteral("No item %1").arg(index));
        return {};
    }
    bool supportsRemoveItem() const override { return true; }
    void removeItemRange(unsigned int first, unsigned int last) override
    {
        std::lock_guard lock(removedMutex());
        removed()[m_path].push_back({first, last});
    }
    bool HasExternalDataFiles() const override { return !GetExternalDataFiles().empty(); }
    std::vector<QFileInfo> GetExternalDataFiles() const override
    {
        QString text;
        m_parameters.GetValue("SetExternal", text);
        std::vector<QFileInfo> files;
        const QString folder = QFileInfo(m_path).absolutePath();
        for (const QString& relative : text.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            files.emplace_back(QDir::isAbsolutePath(relative) ? relative : folder + QLatin1Char('/') + relative);
        return files;
    }
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override { return m_tree; }

    //! Called with the path whenever a probe set is opened or asked its size.
    static inline std::function<void(const QString&)> onOpen;
    static inline std::function<void(const QString&)> onGetSize;

    //! The ranges removed from each probe set, by path.
    static std::map<QString, std::vector<std::pair<unsigned int, unsigned int>>>& removed()
    {
        static std::map<QString, std::vector<std::pair<unsigned int, unsigned int>>> ranges;
        return ranges;
    }
    static std::mutex& removedMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

private:
    QString m_path;
    SetApi::C_DataSetParameter m_parameters;
    std::shared_ptr<RTE::Parameter::C_Tree> m_tree;
    bool m_open = true;
};

//! Clears the probe hooks when a test ends.
struct ProbeHooks
{
    ProbeHooks() { ProbeSet::registerType(); }
    ~ProbeHooks()
    {
        ProbeSet::onOpen = nullptr;
        ProbeSet::onGetSize = nullptr;
    }
};

//! Switches the factory's cache on for the lifetime of the object.
struct FactoryCacheOn
{
    FactoryCacheOn() { SetApi::C_SetFactory::Instance().EnableCache(true); }
    ~FactoryCacheOn() { SetApi::C_SetFactory::Instance().EnableCache(false); }
};
} // namespace MultiSetTests
