#pragma once

// The interface through which everything outside a set type uses a set: a named, ordered
// sequence of stored buffers or data objects at a path on disk. Set types implement it,
// nearly always through SetApi::C_SetBase, which gives every operation a default; the set
// factory hands sets out as std::shared_ptr<SetApi::I_Set>.
//
// Indices are zero-based. Operations that exist in an unsigned int and an unsigned long
// form: the unsigned long form forwards to the other by default, and refuses an index
// above the largest unsigned int with RTE::OutOfRangeError. Results that create
// objects are owned by the caller; buffers and data objects passed in stay the caller's.

#include "Core/Sets/RangeUnits.h"

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/Exception.h"
#include "Core/Common/WexbaseExport.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class I_Trace;
class ImageVariant;
class Variant;
} // namespace DataObjects

namespace RTE::Parameter
{
class C_Tree;
}

namespace Storage
{
class Settings;
class SettingsDocument;
} // namespace Storage

// Set type identifiers: stored as "SetIdentifier" in .set files and the keys under which set
// types register with the factory. Compared as exact texts everywhere. Each translation
// unit holds its own copy, initialised before anything later in that unit, so the
// registrations made while the library loads can use them.
const QString SET_IDENTIFIER_DEFAULT = QStringLiteral("Set");
const QString SET_IDENTIFIER_CL = QStringLiteral("SetCL");
const QString SET_IDENTIFIER_MULTISET = QStringLiteral("RecordingLoop");

namespace SetApi
{
const QString SET_TYPE_ID_RECORDING = QStringLiteral("SET_TYPE_ID_RECORDING");
const QString SET_TYPE_ID_IMAGE = QStringLiteral("SET_TYPE_ID_IMAGE");
const QString SET_TYPE_ID_RGB = QStringLiteral("SET_TYPE_ID_RGB");
const QString SET_TYPE_ID_VECTOR = QStringLiteral("SET_TYPE_ID_VECTOR");
const QString SET_TYPE_ID_PLOT = QStringLiteral("SET_TYPE_ID_PLOT");
const QString SET_TYPE_ID_FOLDER = QStringLiteral("SET_TYPE_ID_FOLDER");
const QString SET_TYPE_ID_TRASHCAN = QStringLiteral("SET_TYPE_ID_TRASHCAN");
const QString SET_TYPE_ID_PROPERTIES = QStringLiteral("SET_TYPE_ID_PROPERTIES");
const QString SET_TYPE_ID_CALIBRATION = QStringLiteral("SET_TYPE_ID_CALIBRATION");
const QString SET_TYPE_ID_SURFACE = QStringLiteral("SET_TYPE_ID_SURFACE");
const QString SET_TYPE_ID_PARTICLE_FIELD = QStringLiteral("ParticleField");
const QString SET_TYPE_ID_XY_PLOT = QStringLiteral("SET_TYPE_ID_XY_PLOT");
const QString SET_TYPE_ID_SCATTER_PLOT = QStringLiteral("SET_TYPE_ID_SCATTER_PLOT");
const QString SET_TYPE_ID_CORPULA = QStringLiteral("CorpulaShadowSet");
const QString SET_TYPE_ID_TRENDGRAPH = QStringLiteral("CorpulaTrendGraph");
const QString SET_TYPE_ID_SPRAYGEO = QStringLiteral("SprayGeoSet");
const QString SET_TYPE_ID_PERSPECTIVE_CALIBRATION = QStringLiteral("PerspectiveCalibrationSet");
const QString SET_TYPE_ID_OTF = QStringLiteral("OpticalTransferFunctionSet");
const QString SET_TYPE_ID_VOLUME_SELF_CALIBRATION_RESULT = QStringLiteral("VolumeSelfCalibrationResultSet");
const QString SET_TYPE_ID_GENERIC_CALIBRATION = QStringLiteral("GenericCalibration");
const QString SET_TYPE_ID_RAMAN_DBVIEW = QStringLiteral("RamanDBView");
const QString SET_TYPE_ID_RAMAN_RFVIEW = QStringLiteral("RamanRFView");
const QString SET_TYPE_ID_RAMAN_TMVIEW = QStringLiteral("RamanTMView");
const QString SET_TYPE_ID_RAMAN_PROCVIEW = QStringLiteral("RamanProcView");
const QString SET_TYPE_ID_FLAMEFRONT = QStringLiteral("SET_TYPE_ID_FLAMEFRONT");
const QString SET_TYPE_ID_STRAIN_PLOT = QStringLiteral("SET_TYPE_ID_STRAIN_PLOT");
const QString SET_TYPE_ID_PROPERTIES_CALIBRATION_IMAGE_SET = QStringLiteral("PropertiesCalibrationImageSet");
const QString SET_TYPE_ID_PROPERTIES_CALIBRATION_RECORDING_SET = QStringLiteral("PropertiesCalibrationRecordingSet");
const QString SET_TYPE_ID_INTENSITY_CALIBRATION = QStringLiteral("IntensityCalibration");
const QString SET_TYPE_ID_INTENSITY_CALIBRATION_HISTORY = QStringLiteral("IntensityCalibrationHistory");
const QString SET_TYPE_ID_INTENSITY_CALIBRATION_ACTIVE = QStringLiteral("ActiveIntensityCalibration");
const QString SET_TYPE_ID_POD_VECTOR = QStringLiteral("PODVector");
const QString SET_TYPE_ID_POD_IMAGE = QStringLiteral("PODImage");
const QString SET_TYPE_ID_OBJECT3D = QStringLiteral("Object3D");
const QString SET_TYPE_ID_OBJECT3D_FOLDER = QStringLiteral("Object3DFolder");
const QString SET_TYPE_ID_VAPOREQ = QStringLiteral("Vaporeq");
const QString SET_TYPE_ID_NULL = QStringLiteral("NullSet");

//! The strain-plot settings file inside a plot set's folder, current and older name.
const QString STRAIN_PLOT_SETTINGS_V2_XML = QStringLiteral("Settings.PlotCalc.xml");
const QString STRAIN_PLOT_SETTINGS_V1_XML = QStringLiteral("PlotCalcSettings.xml");

//! The kind of a side-settings file of a set.
enum E_SettingsType : std::int32_t
{
    SettingsAcquisition = 0,
    SettingsProcessingHistory = 1,
    SettingsProcessingTime = 2,
    SettingsApplication = 3,
    SettingsSetInfo = 4,
};

class WEXBASE_EXPORT I_Set
{
public:
    //! Flags of the kind of content, stored as "SetType"; a value may combine them.
    enum E_SetType : std::uint32_t
    {
        SET_TYPE_NONE = 0,
        SET_TYPE_IMAGE = 0x100,
        SET_TYPE_VECTOR = 0x200,
        SET_TYPE_PLOT = 0x400,
        SET_TYPE_SCALAR = 0x800,
        SET_TYPE_RECORDING_FLAG = 0x1000,
        //! Recordings of images are created with this value.
        SET_TYPE_RECORDING = 0x1100,
        SET_TYPE_PROPERTIES = 0x2000,
        SET_TYPE_FOLDER = 0x4000,
        SET_TYPE_TRASHCAN = 0x8000,
        SET_TYPE_CALIBRATION = 0x20000,
        SET_TYPE_MULTISET = 0x400000,
        SET_TYPE_HYPERSAMPLING = 0x800000,
        SET_TYPE_VAPOREQ = 0x8000000,
    };

    virtual ~I_Set();

    //! The set type identifier; empty when the set type has none.
    virtual QString GetTypeIdentifier() const = 0;
    //! The set's folder, without ".set"; the factory's cache is keyed by it.
    virtual QString GetPath() const = 0;
    virtual QString GetTitle() const = 0;
    //! A closed set (such as the null set) stands for the absence of a set.
    virtual bool IsOpen() const = 0;

    virtual void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) = 0;
    virtual void AppendBuffer(const BufferApi::I_Buffer* buffer) = 0;
    virtual std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const = 0;
    virtual void store(const DataObjects::Variant& object, unsigned int index) = 0;
    virtual void store(const DataObjects::Variant& object, unsigned long index) = 0;
    virtual void append(const DataObjects::Variant& object) = 0;
    virtual std::unique_ptr<DataObjects::Variant> load(unsigned int index) const = 0;
    virtual std::unique_ptr<DataObjects::Variant> load(unsigned long index) const = 0;
    virtual std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                                 unsigned int plane) const = 0;
    virtual std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned long index, unsigned long frame,
                                                                 unsigned long plane) const = 0;
    virtual DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const = 0;
    virtual DataObjects::BufferStructureInformation getBufferStructureInformation(unsigned long index) const = 0;
    virtual DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const = 0;
    virtual DataObjects::GlobalAndFrameAttributes getAttributes(unsigned long index) const = 0;

    virtual bool isEmpty() const = 0;
    virtual unsigned int getSize() const = 0;
    //! Item count, lowest and highest index in use.
    virtual void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const = 0;
    virtual void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) = 0;
    virtual void SetSourceName(const QString& sourceSetPath) = 0;
    virtual QString GetSourceSet() const = 0;
    virtual unsigned int GetSourceIndex(unsigned int index) const = 0;
    virtual unsigned long getSourceIndex(unsigned long index) const = 0;
    virtual E_SetType GetSetType() const = 0;
    virtual void updateSize() = 0;
    //! Writes pending parameter changes; false when the set type keeps none.
    virtual bool WriteSetFile() = 0;
    //! True when the set takes its items from other sets.
    virtual bool IsVirtualDataSet() const = 0;
    virtual bool SetPackTypeWord(BufferApi::BufferPackType_t packType) = 0;
    virtual bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) = 0;
    virtual bool EnablePlaneWiseIM7StorageForWord() = 0;
    virtual bool EnablePlaneWiseIM7StorageForFloat() = 0;
    virtual bool supportsRemoveItem() const = 0;
    virtual void removeItem(unsigned int index) = 0;
    //! Removes first to last, both included.
    virtual void removeItemRange(unsigned int first, unsigned int last) = 0;
    virtual std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() = 0;
    virtual bool hasTraces() const = 0;
    virtual std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const = 0;

    // Side settings kept as files in the set's folder (SetApi::AdditionalSettings on GetPath()).
    //! Fails for a kind above 4, an invalid context, or an existing file without overwrite.
    virtual void writeSettings(E_SettingsType kind, const Storage::Settings& settings, const QString& context,
                               bool overwrite);
    //! The loaded document; null when the file does not exist or does not load.
    virtual std::unique_ptr<Storage::SettingsDocument> readSettings(E_SettingsType kind, const QString& context) const;
    virtual bool hasSettings(E_SettingsType kind, const QString& context) const;

    //! The title part of an item's name; empty when it has none.
    virtual QString GetBufferTitle(unsigned int index) const = 0;
    virtual void Close() = 0;
    virtual bool HasExternalDataFiles() const = 0;
    //! Data files the set reads from outside its own buffer files.
    virtual std::vector<QFileInfo> GetExternalDataFiles() const = 0;
    //! The units in which the index axis can be expressed.
    virtual std::vector<RangeUnits> getRangeUnits() const = 0;
    //! NaN when the index has no value on that axis.
    virtual double mapToValue(unsigned int index, const RangeUnits& units) const = 0;
    virtual unsigned int mapToIndex(double value, const RangeUnits& units) const = 0;

protected:
    I_Set() = default;
    I_Set(const I_Set&) = default;
    I_Set& operator=(const I_Set&) = default;
};
} // namespace SetApi
