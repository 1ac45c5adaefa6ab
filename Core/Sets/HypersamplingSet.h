#pragma once

// An engine recording (raw images, cycle timestamps, analog traces) read as a set of crank
// angles: the raw images in recorded order ("Raw") or, for every angle of a regular grid,
// the raw image nearest to it ("Nearest"), with the crank angle, cycle, engine speeds and
// trace snippets written into each buffer. The view follows its parameter tree
// ("Hypersampling.Parameter"): every change of method or resolution exchanges the sampler
// at once and tells the set factory that the set's data or size changed. Read-only.

#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/HypersampledTraces.h"
#include "Core/Sets/HypersamplingSampler.h"

#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace RTE::Parameter
{
class C_Tree;
}

namespace SetApi::Private
{
class WEXBASE_EXPORT HypersamplingSet : public QObject, public C_SetBase
{
    Q_OBJECT

public:
    static QString identifier();
    static QString definition();
    //! The definition: one category "Hypersampling" with "ComputationMethod" (Raw 0,
    //! Nearest 3), "ViewingResolution" and "CrankAngleOffset".
    static std::shared_ptr<RTE::Parameter::C_Tree> defaultParameters();
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<I_Set> open(const QString& path);
    //! RTE::NotImplemented "Operation not supported".
    static std::unique_ptr<I_Set> create(const QString& path, const QString& title, I_Set::E_SetType type);

    //! Opens the recording folder: raw set, cycle timestamps, then the parameters
    //! ("Parameters2.xml", else the archive "Parameters.xml"). Each set has a tree of its own.
    explicit HypersamplingSet(const QString& path);
    //! A view over an open raw set; the tree is shared with the caller.
    HypersamplingSet(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
                     std::shared_ptr<RTE::Parameter::C_Tree> parameters,
                     std::shared_ptr<HypersamplingAttributes> attributes);
    ~HypersamplingSet() override;

    long long computationMode() const;
    double resolution() const;
    bool isStreamSet() const { return false; }
    //! The message of the last failure to follow a parameter change (the sampler then
    //! stayed as it was), or of the last failed store of the parameters on destruction
    //! or Close; empty when there was none.
    QString lastError() const;

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override { return true; }
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    using C_SetBase::load;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::loadPlane;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::GetBufferStructureInformation;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    using C_SetBase::GetAttributes;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    using C_SetBase::GetSourceIndex;
    unsigned int GetSourceIndex(unsigned int index) const override;
    E_SetType GetSetType() const override;
    void updateSize() override;
    bool WriteSetFile() override;
    bool IsVirtualDataSet() const override;
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool EnablePlaneWiseIM7StorageForWord() override;
    bool EnablePlaneWiseIM7StorageForFloat() override;
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override;
    bool hasTraces() const override;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;
    //! Stores the parameters; the set stays open and usable.
    void Close() override;
    double mapToValue(unsigned int index, const RangeUnits& units) const override;
    unsigned int mapToIndex(double value, const RangeUnits& units) const override;

    bool GetParameter(const std::string& name, QString& value) const override;
    bool SetParameter(const std::string& name, const QString& value) override;
    bool GetParameter(const std::string& name, int& value) const override;
    bool SetParameter(const std::string& name, int value) override;

private slots:
    void updateResolution();
    void updateComputationMode();

private:
    //! What a recording folder provides, read in this order.
    struct Recording
    {
        std::shared_ptr<I_Set> rawSet;
        RTE::CycleTimestamps timestamps;
        std::shared_ptr<RTE::Parameter::C_Tree> parameters;
    };
    explicit HypersamplingSet(Recording&& recording);

    void updateSampler();
    //! updateSampler for a parameter change: a failure keeps the old sampler and is recorded.
    void followParameters(bool hideResolution);
    void hideResolutionInRawMode();
    void connectToParameters();
    void disconnectParameters();
    void storeParameterTree();
    void recordError(const QString& message);

    mutable std::mutex m_mutex;
    QUuid m_identity;
    std::shared_ptr<I_Set> m_rawSet;
    RTE::CycleTimestamps m_cycleTimestamps;
    std::shared_ptr<HypersamplingAttributes> m_attributes;
    std::unique_ptr<Sampler> m_sampler;
    HypersampledTraces m_traces;
    std::shared_ptr<RTE::Parameter::C_Tree> m_parameters;
    QString m_path;
    bool m_storeParameters = true;
    QMetaObject::Connection m_resolutionConnection;
    QMetaObject::Connection m_methodConnection;
    //! Set while the resolution's visibility changes: its node reports that as a value
    //! change, which is none for the view.
    bool m_hidingResolution = false;
    mutable std::mutex m_errorMutex;
    QString m_lastError;
};
} // namespace SetApi::Private
