#pragma once

// A small multi set for the tests of the set layer: a ".set" file naming the identifier
// "FakeMultiSet" beside a folder that holds native sub sets and the sub-set list
// "RecLoopData.xml". Once registered with the set factory (registerType) the factory opens
// it by path like any other set. It keeps the list in a SubSetParameter and saves it after
// every change, as multi sets do.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/ScanParser.h"
#include "Core/Sets/SetIndex.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace SetTests
{
class FakeMultiSet : public SetApi::C_SetBase, public SetApi::I_MultiSet
{
public:
    static QString identifier() { return QStringLiteral("FakeMultiSet"); }
    static constexpr unsigned int setType = SetApi::I_Set::SET_TYPE_MULTISET | SetApi::I_Set::SET_TYPE_IMAGE;

    //! Registers the identifier with the set factory, once per process.
    static void registerType()
    {
        static const bool registered = [] {
            SetApi::C_SetFactory::Instance().registerIdentifier(
                identifier(), [](const QString& path, const QString&) { return makeOnDisk(path); },
                [](const QString& path) { return std::make_unique<FakeMultiSet>(path); }, {});
            return true;
        }();
        (void)registered;
    }

    //! A new, empty multi set on disk at the path: the folder, the ".set" file and an empty
    //! sub-set list. Registers the type first.
    static std::shared_ptr<FakeMultiSet> create(const QString& path)
    {
        registerType();
        return std::shared_ptr<FakeMultiSet>(makeOnDisk(path).release());
    }

    //! Opens the multi set at the path: open when its ".set" file exists; the sub-set list is
    //! read when its file exists (a list that fails to load counts as empty).
    explicit FakeMultiSet(const QString& path)
        : m_path(SetApi::C_SetUtilities::PrepareSetName(path)), m_model(m_path),
          m_open(QFileInfo::exists(m_path + QStringLiteral(".set")))
    {
        if (m_model.Exists())
        {
            try
            {
                m_model.Load();
            }
            catch (const RTE::Exception&)
            {
                m_model = SetApi::Private::SubSetParameter(m_path);
            }
        }
    }

    //! Creates a native sub set named `name` inside the folder and lists it with its scan
    //! values; returns its path.
    QString addNativeSubSet(const QString& name, const std::vector<SetApi::ScanValueInfo>& scanValues = {})
    {
        const QString path = m_path + QStringLiteral("/") + name;
        SetApi::C_Set::Create(path, name, SetApi::I_Set::SET_TYPE_IMAGE)->Close();
        AppendSubSet(name, scanValues);
        return path;
    }

    SetApi::Private::SubSetParameter& model() { return m_model; }
    const SetApi::Private::SubSetParameter& model() const { return m_model; }

    // I_Set
    QString GetTypeIdentifier() const override { return identifier(); }
    QString GetPath() const override { return m_path; }
    QString GetTitle() const override { return QFileInfo(m_path).fileName(); }
    bool IsOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    E_SetType GetSetType() const override { return static_cast<E_SetType>(setType); }
    bool IsVirtualDataSet() const override { return true; }

    // I_MultiSet
    unsigned int GetSubSetCount() const override { return static_cast<unsigned int>(m_model.getSubSetNames().size()); }
    QString GetSubSetName(unsigned int index) const override
    {
        const unsigned int count = GetSubSetCount();
        if (count == 0)
            RTE_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: empty multi set %1").arg(m_path));
        if (index >= count)
            RTE_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: invalid subset index %1").arg(index));
        return QStringLiteral("%1/%2").arg(m_path, m_model.getSubSetName(index));
    }
    QString getSubSetName(unsigned long index) const override
    {
        if (index > 0xFFFFFFFFul)
            RTE_THROW(RTE::Exception, QStringLiteral("MultiSet::GetSubSetName: invalid subset index %1").arg(index));
        return GetSubSetName(static_cast<unsigned int>(index));
    }
    std::shared_ptr<SetApi::I_Set> GetSubSetAt(unsigned int index) const override
    {
        return SetApi::C_SetFactory::Instance().Open(GetSubSetName(index), false);
    }
    std::shared_ptr<SetApi::I_Set> getSubSetAt(unsigned long index) const override
    {
        return SetApi::C_SetFactory::Instance().Open(getSubSetName(index), false);
    }
    void AppendSubSet(const QString& name, const std::vector<SetApi::ScanValueInfo>& scanValues) override
    {
        m_model.appendSubSetName(name, scanValues);
        m_model.Save();
    }
    bool Contains(const QString& name) const override { return m_model.hasSubSetName(name); }
    unsigned int GetSubSetIndex(std::shared_ptr<SetApi::I_Set> subSet) const override
    {
        const int index = subSet ? m_model.indexOfSubSetName(QFileInfo(subSet->GetPath()).fileName()) : -1;
        return index < 0 ? 0xFFFFFFFFu : static_cast<unsigned int>(index);
    }
    void RenameSubSet(const QString& oldName, const QString& newName) override
    {
        m_model.replaceSubSetName(m_model.indexOfSubSetName(oldName), newName);
        m_model.Save();
    }
    bool RemoveSubSet(const QString& name, const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&,
                      std::shared_ptr<SetApi::SetTrashCan>) override
    {
        if (!m_model.hasSubSetName(name))
            return false;
        m_model.removeSubSetName(name);
        m_model.Save();
        return true;
    }
    SetApi::SetIndex GetSetIndexInSourceSet(const SetApi::SetIndex& index) const override { return index; }
    QString GetLabelForSet() const override { return QStringLiteral("Fake multi set"); }
    QString GetLabelForSubSets() const override { return QStringLiteral("Sub sets"); }
    unsigned int getMaxSetSize() const override { return m_model.getMaxSetSize().value_or(0); }
    //! Not supported: records the call and returns false.
    bool CopySubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<SetApi::I_MultiSet>,
                               const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&, bool) override
    {
        copyRequests.push_back(subSetNames);
        return false;
    }
    //! Not supported: records the call and returns false.
    bool MoveSubSetsToMultiSet(const QList<QString>& subSetNames, std::shared_ptr<SetApi::I_MultiSet>,
                               const RTE::I_ActivityControl&, RTE::I_ActivityFeedback&) override
    {
        moveRequests.push_back(subSetNames);
        return false;
    }
    //! The title, or the title with "_2", "_3", ... when a sub set of that name is listed.
    QString CreateUniqueSubSetTitle(const QString& title) const override
    {
        QString unique = title;
        for (int n = 2; m_model.hasSubSetName(unique); ++n)
            unique = QStringLiteral("%1_%2").arg(title).arg(n);
        return unique;
    }
    //! Renames a listed sub set in the list; refuses a name that is not listed or a new name
    //! that is listed already.
    bool ChangePathInConfiguration(const QString& oldPath, const QString& newPath) override
    {
        const int index = m_model.indexOfSubSetName(oldPath);
        if (index < 0 || m_model.hasSubSetName(newPath))
            return false;
        m_model.replaceSubSetName(index, newPath);
        m_model.Save();
        return true;
    }
    //! Scan information over the list's scan values; null when the list holds none.
    std::unique_ptr<SetApi::I_ScanInfo> GetScanInfo() const override
    {
        if (!m_model.hasScanValueInfos())
            return nullptr;
        return std::make_unique<SetApi::ScanValueScanInfo>(m_model);
    }

    std::vector<QList<QString>> copyRequests;
    std::vector<QList<QString>> moveRequests;

private:
    static std::unique_ptr<FakeMultiSet> makeOnDisk(const QString& path)
    {
        const QString prepared = SetApi::C_SetUtilities::PrepareSetName(path);
        if (!QDir().mkpath(prepared))
            RTE_THROW(RTE::FileIOError, QStringLiteral("Cannot create the folder %1").arg(prepared));
        SetApi::C_DataSetParameter parameters;
        parameters.Add("SetType", static_cast<int>(setType));
        parameters.Add("SetTitle", QFileInfo(prepared).fileName());
        parameters.Add("SetIdentifier", identifier());
        if (!SetApi::C_SetUtilities::WriteSettings(prepared + QStringLiteral(".set"), parameters, std::string()))
            RTE_THROW(RTE::FileIOError, QStringLiteral("Cannot write %1.set").arg(prepared));
        SetApi::Private::SubSetParameter(prepared).Save();
        return std::make_unique<FakeMultiSet>(prepared);
    }

    QString m_path;
    SetApi::Private::SubSetParameter m_model;
    bool m_open;
};
} // namespace SetTests
