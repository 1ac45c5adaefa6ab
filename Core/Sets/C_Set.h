#pragma once

// The native set: a parameter file P + ".set" beside a folder P that holds one IM7 or VC7
// buffer file per buffer, named "B" + the one-based number (at least five digits) + an
// optional "_" and title + ".im7" or ".vc7". Buffers are read and written either as
// buffers (ImportBuffer/ExportBuffer) or as data objects (the set layer's own reader and
// writer); everything read is stamped with "LoadSet", "LoadSetIndex" and "LoadSetType".
//
// A set keeps a map from buffer index to file name, built from a listing of the folder
// on first use and kept current by the set's own stores, removals and copies; files added
// by others are seen after updateSize(). One recursive mutex guards that map, its index
// bounds and the caches of buffer 0; the parameters are not guarded: a set is changed
// from one thread at a time.

#include "Core/Sets/SetTie.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/LoadSource.h"

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SetApi
{
//! Set types that keep one file per buffer.
class WEXBASE_EXPORT I_FileBasedSet
{
public:
    virtual ~I_FileBasedSet();

    //! The buffer file of an index; RTE::Exception when the set has no file for it.
    virtual QFileInfo GetFileInfoForIndex(unsigned int index) const = 0;
    //! Copies one buffer file of another file-based set into this set at targetIndex,
    //! carrying a parameter value into the new file name as the copy rule says.
    virtual void CopyBufferFromSet(const I_FileBasedSet& source, unsigned int sourceIndex, unsigned int targetIndex,
                                   CopyParameterValueSpec spec) = 0;

protected:
    I_FileBasedSet() = default;
    I_FileBasedSet(const I_FileBasedSet&) = default;
    I_FileBasedSet& operator=(const I_FileBasedSet&) = default;
};

class WEXBASE_EXPORT C_Set : public C_SetBase, public I_FileBasedSet
{
public:
    //! How UpdateFilenameMap treats a map that is current.
    enum E_UpdateMode
    {
        //! Rebuild only when the map is stale.
        UpdateIfStale = 0,
        //! Always rebuild from a listing of the folder.
        UpdateAlways = 1,
    };

    //! Opens the native set at the path. A missing or unreadable ".set" file gives an open
    //! set with the default parameters; the folder is read on first use.
    explicit C_Set(const QString& path);
    //! Creates a native set on disk: the data files of an existing folder are removed,
    //! the folder is made and the ".set" file written with type, title and creation time.
    //! RTE::FileIOError when the ".set" file cannot be written.
    C_Set(const QString& path, const QString& title, E_SetType type);
    //! Runs Close(); throws nothing.
    ~C_Set() override;

    C_Set(const C_Set&) = delete;
    C_Set& operator=(const C_Set&) = delete;

    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<C_Set> Open(const QString& path);
    static std::unique_ptr<C_Set> Create(const QString& path, const QString& title, E_SetType type);

    // --- the set object and its parameters

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! "SetTitle", else the last component of the path; cached on first use.
    QString GetTitle() const override;
    bool IsOpen() const override;

    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    unsigned int GetSourceIndex(unsigned int index) const override;
    using C_SetBase::getSourceIndex;
    E_SetType GetSetType() const override;
    //! Writes the ".set" file when a change is pending. False, with the change still
    //! pending, when the file cannot be written.
    bool WriteSetFile() override;
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool EnablePlaneWiseIM7StorageForWord() override;
    bool EnablePlaneWiseIM7StorageForFloat() override;
    bool supportsRemoveItem() const override;
    //! Writes the ".set" file; a set whose buffers were all removed and that is still
    //! empty becomes a folder set (0x4000) first.
    void Close() override;

    bool GetParameter(const std::string& name, QString& value) const override;
    //! Sets an existing text parameter and writes the ".set" file; false, and nothing
    //! written, when the set has no text parameter of that name.
    bool SetParameter(const std::string& name, const QString& value) override;
    bool GetParameter(const std::string& name, int& value) const override;
    bool SetParameter(const std::string& name, int value) override;
    bool HasParameter(const std::string& name) const override;
    //! Adds an empty text parameter (an integer 0) at the end when the set has none of
    //! that name, and writes the file.
    void AddStringParameter(const std::string& name) override;
    void AddIntParameter(const std::string& name) override;

    //! GetPath() + ".set".
    QString GetFullName() const;
    //! "SetIdentifier"; empty when the set has none.
    QString readTypeIdentifier() const;
    void SetType(E_SetType type);
    void SetTitle(const QString& title);
    //! Takes Latin-1 text in any form the time parser reads and stores it as ISO 8601.
    void SetTime(const std::string& time);
    void SetGroups(const std::string& groups);
    void SetComment(const std::string& comment);
    //! Adds a text parameter at the end (or sets it when it exists) and writes the file.
    void AddParameter(const std::string& name, const QString& value);

    // --- buffer files of the folder

    bool isEmpty() const override;
    //! The number of buffer files (not the highest index + 1).
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    //! Rebuilds the file-name map from the folder.
    void updateSize() override;

    //! One-based buffer number to file name of the folder's buffer files; with firstOnly
    //! the listing stops at the first one found.
    std::map<int, QString> getFileList(bool firstOnly) const;
    void UpdateFilenameMap(E_UpdateMode mode) const;
    //! Records a file the set has just written for an index.
    void AddFilenameToMap(unsigned int index, const QString& fileName) const;
    unsigned int GetIndexMin() const;
    unsigned int GetIndexMax() const;
    bool isIndexExisting(unsigned int index) const;
    //! The map's file name of the index without a refresh; empty when it has none.
    QString filenameFor(unsigned int index) const;
    //! The first buffer at or after index: index and path set, true; false when there is
    //! none. A returned index above the one asked for means a gap.
    bool GetNext(unsigned int& index, QString& path) const;
    //! The file name the set writes for a buffer: "B" + number + "_" + title + extension.
    static QString GetStorageName(bool isVector, unsigned int index, const QString& title, const QString& extension);
    //! GetPath() + "/B" + five-digit number [+ "_" + name [+ "=" + value]] + "." + extension.
    QFileInfo BuildFileNameForBufferIndex(unsigned int index, const QString& extension, const QString& name,
                                          const QString& value) const;
    //! The text between the first "_" and the last "." of a file name; empty without "_".
    static QString GetParameterStrFromFileName(const QString& fileName);

    // --- loading and storing

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    void store(const DataObjects::Variant& object, unsigned int index) override;
    using C_SetBase::store;
    void store(const DataObjects::Variant& object, unsigned int index, const QString& title);
    void append(const DataObjects::Variant& object) override;
    void append(const DataObjects::Variant& object, const QString& title);
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    using C_SetBase::loadPlane;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    using C_SetBase::getBufferStructureInformation;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    using C_SetBase::getAttributes;

    //! Writes one buffer file; an existing file of the index keeps its name.
    void StoreBufferWithParametersThrows(const BufferApi::I_Buffer* buffer, unsigned int index, const QString& title,
                                         const QString& extension);

    // --- removal, renumbering and copying

    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    //! Renumbers the buffer files consecutively from index 0, keeping their titles.
    void ReorganizeBufferFileNames();
    QFileInfo GetFileInfoForIndex(unsigned int index) const override;
    void CopyBufferFromSet(const I_FileBasedSet& source, unsigned int sourceIndex, unsigned int targetIndex,
                           CopyParameterValueSpec spec) override;

    // --- traces and buffer titles

    //! GetPath() + "/AnalogData.im7".
    QString getAnalogDataPath() const;
    bool hasTraces() const override;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override;
    //! Device-data traces averaged per buffer (true) or sample by sample; the traces are
    //! built again on the next loadTraces().
    void setTraceAsAverage(bool average);
    //! One trace of an XY-plot buffer; empty when the buffer is none.
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTracesFromXYPlot(BufferApi::I_Buffer& buffer) const;
    //! Two traces of a buffer of two one-row frames of one width; empty otherwise.
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTracesFromProfileBuffer(BufferApi::I_Buffer& buffer) const;
    //! The title part of the buffer's file name; empty when the map has no file for it.
    QString GetBufferTitle(unsigned int index) const override;

protected:
    //! Text parameters a set type writes into its new ".set" file beside type, title and time.
    using CreateParameters = std::vector<std::pair<std::string, QString>>;
    //! Creates the set as the public creating constructor does, with the parameters in the
    //! ".set" file from its first write on: a new set is moved into place whole, its
    //! parameters included. RTE::FileIOError "Could not set '<name>' of the set '<path>'"
    //! for a parameter the ".set" file does not take, before anything is written.
    C_Set(const QString& path, const QString& title, E_SetType type, const CreateParameters& parameters);

    //! Forgets the structure and attribute caches of buffer 0; called whenever the file
    //! of index 0 changes (store, copy, removal, renumbering, rescan).
    void resetFirstBufferCaches() const;

private:
    // Helpers of the set object and its parameters (C_Set.cpp).
    // The parameter store's value is set; a write follows unless one is pending already.
    bool setParameterAndWrite(const std::string& name, const QString& value);
    bool setParameterAndWrite(const std::string& name, int value);
    // Marks a write as pending and writes, unless one is pending already.
    void writeUnlessPending();

    // Helpers of the buffer files (C_SetBufferFiles.cpp).

    // Helpers of loading and storing (C_SetLoadStore.cpp).
    // The file of an index for a read: the gap message when there is none at the index.
    QString existingBufferPath(unsigned int index) const;
    // A store at the index, or (none) an append: under the set's lock (SetTie::enter) the
    // append's index is the next after the last buffer file in the folder then, so that the
    // appends of other objects and processes are never overwritten.
    void storeBuffer(const BufferApi::I_Buffer* buffer, std::optional<unsigned int> index, const QString& title,
                     const QString& extension);
    void storeObject(const DataObjects::Variant& object, std::optional<unsigned int> index, const QString& title);
    // The index of an append, under the set's lock: the folder listed again.
    unsigned int appendIndex();
    // The reads, run through SetTie::read so that no other set's data is given out.
    std::unique_ptr<BufferApi::I_Buffer> loadBufferUnchecked(unsigned int index) const;
    std::unique_ptr<DataObjects::Variant> loadUnchecked(unsigned int index) const;
    std::unique_ptr<DataObjects::ImageVariant> loadPlaneUnchecked(unsigned int index, unsigned int frame,
                                                                  unsigned int plane) const;
    DataObjects::BufferStructureInformation bufferStructureUnchecked(unsigned int index) const;
    DataObjects::GlobalAndFrameAttributes attributesUnchecked(unsigned int index) const;
    // The name a store writes for the index: the file the map holds for it, else the
    // storage name of the title and extension.
    QString nameForStore(bool isVector, unsigned int index, const QString& title, const QString& extension) const;
    // The path of the file name in the folder; the path-length refusal when it is too long.
    QString storagePath(const QString& fileName) const;
    // After a complete write: the map records the file, the caches of buffer 0 go when
    // the index is 0, then the listeners are told.
    void recordStoredFile(unsigned int index, const QString& fileName);

    // Helpers of removal, renumbering and copying (C_SetEditing.cpp).
    // Renumbers the files of the map consecutively from index 0 under the lock and rebuilds
    // the map, also when a rename fails; true when the file of index 0 changed.
    bool renumberBufferFiles();
    // The end of every removal: the emptied flag when the set is now empty, the caches of
    // buffer 0 when its file changed or the set is empty, and the notification.
    void finishRemoval(bool firstBufferChanged);

    // Helpers of the traces (C_SetTraces.cpp).

    // State.

    QString m_path;
    // The set this object made or opened: its writes go only into that set, and its reads
    // come only from it (SetTie.h).
    SetTie m_tie;
    bool m_writePending = false;
    mutable QString m_title;
    mutable unsigned int m_indexMin = 0;
    mutable unsigned int m_indexMax = 0;
    mutable std::map<unsigned int, QString> m_fileNames;
    mutable bool m_stale = true;
    mutable std::recursive_mutex m_mutex;
    bool m_open = false;
    C_DataSetParameter m_parameters;
    BufferApi::BufferPackType_t m_packTypeWord = BufferApi::BufferPackType_t(20);
    BufferApi::BufferPackType_t m_packTypeFloat = BufferApi::BufferPackType_t(20);
    bool m_planeWiseWord = false;
    bool m_planeWiseFloat = false;
    bool m_emptied = false;
    mutable DataObjects::BufferStructureInformation m_firstStructure;
    mutable DataObjects::GlobalAndFrameAttributes m_firstAttributes;
    mutable int m_traceState = 0;
    mutable std::vector<std::shared_ptr<DataObjects::I_Trace>> m_traces;
    bool m_traceAverage = true;
};

// Create functions registered with the set factory: a new native set of one type.
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateRecordingSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateImageSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateVectorSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreatePlotSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateFolderSet(const QString& path, const QString& title);
//! A folder-typed set whose ".set" file also names "SET_TYPE_ID_TRASHCAN".
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateTrashCanSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateCalibrationSet(const QString& path, const QString& title);
WEXBASE_EXPORT std::unique_ptr<C_Set> CreatePropertiesSet(const QString& path, const QString& title);

// Strain-plot sets: native plot sets with a "Settings.PlotCalc.xml" in their folder.
//! A new plot set with an empty strain-plot settings file.
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateStrainPlotSet(const QString& path, const QString& title);
//! Always fails: RTE::Exception "Could not create strain plot with factory".
WEXBASE_EXPORT std::unique_ptr<C_Set> CreateStrainPlotWithSetType(const QString& path, const QString& title,
                                                                  I_Set::E_SetType type);
//! The native set at the path, answering "SET_TYPE_ID_STRAIN_PLOT".
WEXBASE_EXPORT std::unique_ptr<I_Set> OpenStrainPlot(const QString& path);
} // namespace SetApi
