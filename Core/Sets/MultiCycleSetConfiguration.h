#pragma once

// The writer side of a recording over several cycles: one stream set per cycle inside a
// root folder whose sub-set list names them in cycle order, so that the root reads as a
// multi set. Each cycle has its own stream-set configuration, with which that cycle's
// writers and frame transformers are registered.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
class FrameTransformer;
}

namespace SetApi
{
class ContentPurpose;
class I_RecordingWriter;
class StreamSetConfiguration;

//! Registers writers and frame transformers with the configuration of one cycle.
class WEXBASE_EXPORT I_MultiCycleSetConfigurationWriter
{
public:
    virtual ~I_MultiCycleSetConfigurationWriter();
    //! Returns the writer's file prefix in the cycle's set.
    virtual QString RegisterWriter(unsigned long cycleIndex, I_RecordingWriter& writer,
                                   const ContentPurpose& purpose) = 0;
    //! Returns the prefix of the transformer's side files in the cycle's set.
    virtual QString registerTransformer(unsigned long cycleIndex, const DataObjects::FrameTransformer& transformer,
                                        const ContentPurpose& purpose) = 0;
};

//! The usual order: construct with the cycle indices, Update (creates the cycle sets and the
//! root's sub-set list), register the writers of each cycle, record, Save.
//!
//! The stream set of cycle index k is the folder "Cycle=NNNNN" in the root, with k + 1 in
//! at least five digits, preceded by the prefix and "_" when a prefix is given.
class WEXBASE_EXPORT MultiCycleSetConfiguration : public I_MultiCycleSetConfigurationWriter
{
public:
    //! One new configuration per distinct index.
    explicit MultiCycleSetConfiguration(const std::vector<unsigned long>& cycleIndices);
    ~MultiCycleSetConfiguration() override;

    MultiCycleSetConfiguration(const MultiCycleSetConfiguration&) = delete;
    MultiCycleSetConfiguration& operator=(const MultiCycleSetConfiguration&) = delete;

    //! Creates the stream set of every cycle in ascending index (set type recording, the
    //! identifier or "StreamSet") and appends their names to the root's sub-set list
    //! "RecLoopData.xml", which is loaded first when it exists and saved at the end. A
    //! non-empty prefix also names the raw-data folder root + "/" + prefix. Failures of the
    //! set creation and of the list propagate; the sets created before stay, the list is
    //! then not saved. A prefix that makes the raw-data folder or a set name no single entry
    //! of the root (SetApi::pathOfNameInFolder) throws RTE::InvalidArgumentError before
    //! anything is created.
    void Update(const QString& rootPath, const QString& comment, const QString& prefix,
                const std::optional<QString>& identifier);

    //! RTE::VerificationFailed "Invalid cycleIndex '<index>'." for an index not given to
    //! the constructor; the cycle's "Stream set not created" before Update.
    QString RegisterWriter(unsigned long cycleIndex, I_RecordingWriter& writer, const ContentPurpose& purpose) override;
    //! RTE::InvalidArgumentError "Invalid cycle index <index>" for an unknown index.
    QString registerTransformer(unsigned long cycleIndex, const DataObjects::FrameTransformer& transformer,
                                const ContentPurpose& purpose) override;

    //! Saves every cycle's stream-set index in ascending index; the first failure stops
    //! there and propagates.
    void Save();

    //! RTE::VerificationFailed "Invalid cycleIndex '<index>'." for an unknown index.
    unsigned long GetWriterCount(unsigned long cycleIndex) const;
    //! The cycle sets' paths in ascending index; empty before Update.
    QList<QString> GetCyclePathList() const;
    //! The path of the cycle's set, once Update made one.
    std::optional<QString> folderName(unsigned long cycleIndex) const;
    //! The root given to the last Update.
    QString rootPath() const { return m_rootPath; }

    //! The name of the set of a cycle index inside the root.
    static QString cycleSetName(unsigned long cycleIndex, const QString& prefix);

private:
    StreamSetConfiguration& checkedConfiguration(unsigned long cycleIndex) const;

    QString m_rootPath;
    std::map<unsigned long, QString> m_cycleSetPaths;
    std::map<unsigned long, std::shared_ptr<StreamSetConfiguration>> m_configurations;
};
} // namespace SetApi
