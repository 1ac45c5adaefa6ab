#pragma once

// The 3D-object set: textured meshes (DataObjects::Object3D), each with a rigid
// transformation and attributes. On disk it is a parameter file P + ".set" beside a folder
// P that holds "config.object3d" (version, object count and one record position per
// object), data files "data-<n>.object3d" of object records, "transformation.object3d"
// (one fixed-size record per object) and the attribute stream "attributes.attr". Objects
// that share a geometry share one record: a re-using append writes only a position, a
// transformation and attributes. Transformations are stored relative to the first object's
// transformation F: record 0 holds F, record i > 0 holds R(i), and object i loads with
// R(i) x F.
//
// A set is created for writing (append only) or opened for reading. While it is written,
// the object count it reports stays 0 until it is closed and opened again. In memory the
// set keeps a list of shared objects and writes no object files.
//
// The record format is implemented in Object3DRecord.cpp, the on-disk records are defined
// in PlotSetRecords.h.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/SetTie.h"

#include "Core/Common/Euclidean.h"
#include "Core/Common/TimeStamp.h"
#include "Core/Common/WexbaseExport.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
class Attributes;
class Object3D;
} // namespace DataObjects

namespace SetApi
{
class AttributeWriter;

namespace Private
{
class C_AttributeReader;
}

//! The set type identifier under which the 3D-object set registers ("Object3D").
extern WEXBASE_EXPORT const QString SET_TYPE_IDENTIFIER_OBJECT3D;

class WEXBASE_EXPORT Object3DSet : public C_SetBase
{
public:
    enum class Mode : std::int32_t
    {
        OnDisk = 0,
        InMemory = 1,
    };

    //! Where the record of an object lies: data file number and byte offset in it.
    struct Object3DFilePosition
    {
        std::uint32_t fileIndex = 0;
        std::uint64_t offset = 0;
        friend bool operator==(const Object3DFilePosition&, const Object3DFilePosition&) = default;
    };

    //! An on-disk set for the path (normalised as a set name); nothing is read yet.
    explicit Object3DSet(const QString& path);
    //! An in-memory set named "Object3D" sharing the objects.
    explicit Object3DSet(const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects);
    //! The path is kept as given.
    Object3DSet(Mode mode, const QString& path, const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects);
    //! Runs Close(); a failure is logged, not thrown.
    ~Object3DSet() override;

    Object3DSet(const Object3DSet&) = delete;
    Object3DSet& operator=(const Object3DSet&) = delete;

    //! Opens the set for reading. RTE::VerificationFailed for an empty path, for a set of
    //! which neither the ".set" file nor the configuration file can be read, for a
    //! configuration version other than 2 and for a corrupt configuration file.
    //! The name is taken as the factory's Open takes it (SetApi::EnterSetOpen): a name the
    //! reading calls refuse ("x.", "D/x/.", "D/U/..", ...) throws RTE::InvalidArgumentError
    //! "No set can be read at ..." before anything is read or written, and a set that is
    //! there but cannot be read throws RTE::FileError.
    static std::unique_ptr<Object3DSet> open(const QString& path);
    //! Creates the set for writing: folder (cleared of earlier data files), ".set" file and
    //! an empty configuration file.
    static std::unique_ptr<Object3DSet> create(const QString& path, const QString& title);
    //! An in-memory set with the path unchanged; its folder and ".set" file are written.
    static std::unique_ptr<Object3DSet> createInMemory(const QString& path, const QString& title);
    //! An in-memory set named "Object3D" sharing the objects (the pointers are copied).
    static std::unique_ptr<Object3DSet> createInMemory(
        const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects);
    static bool isObject3DSet(const I_Set& set);

    // I_Set
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    QString GetTitle() const override;
    bool IsOpen() const override;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    using C_SetBase::load;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;
    bool isEmpty() const override;
    unsigned int getSize() const override;
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    E_SetType GetSetType() const override;
    //! On disk: writes the configuration file of a set being written (header and record
    //! positions), closes it and finishes the attribute stream; afterwards nothing more can
    //! be appended. A failed write throws RTE::VerificationFailed "Can't write file " + the
    //! file name after every file has been closed. A second call does nothing.
    void Close() override;

    void initForReading();
    void initForWriting(const QString& title);

    // Appends; each returns the index of the new object.
    std::uint64_t appendWithRelativeTransformation(const DataObjects::Object3D& object);
    std::uint64_t appendWithRelativeTransformation(const DataObjects::Object3D& object, unsigned long index);
    std::uint64_t appendWithRelativeTransformation(unsigned long index, const Math::Euclidean& transformation,
                                                   double scaling, const DataObjects::Attributes& attributes);
    std::uint64_t appendWithAbsoluteTransformation(const DataObjects::Object3D& object);
    std::uint64_t appendWithAbsoluteTransformation(const DataObjects::Object3D& object, unsigned long index);

    void updateTransformation(unsigned long index, const Math::Euclidean& transformation, double scaling);
    void updateCache(unsigned long index, const Math::Euclidean& transformation, double scaling) const;
    void setMaxFileSize(unsigned long long size);

    std::unique_ptr<DataObjects::Object3D> loadObject3D(unsigned int index) const;
    std::unique_ptr<DataObjects::Object3D> loadObject3D(unsigned long index) const;
    std::unique_ptr<DataObjects::Object3D> loadObject3DIntern(unsigned int index) const;
    void readTransformation(unsigned long index, DataObjects::Object3D& object) const;
    void loadTransformation(unsigned long index, Math::Euclidean& transformation, double& scaling) const;

    std::optional<std::uint32_t> getIndex(const std::optional<RTE::TimeStamp>& stamp);
    void computeTimestampIndexMap();

    QString getFileName(unsigned int n) const;
    QString getTransformationFileName() const;

    //! Writes one object record at the current position of the file. Every write is
    //! checked: RTE::VerificationFailed "Can't write file " + the file name.
    void writeObject3DToFile(QFile& file, const DataObjects::Object3D& object);
    //! Reads one object record from the current position of the file. Counts and text
    //! lengths are checked against the bytes left before anything is allocated; a count
    //! beyond them, a text of 2^31 bytes or more and a file that ends inside the record
    //! throw RTE::VerificationFailed "Corrupt Object3D record in file " + the file name.
    std::unique_ptr<DataObjects::Object3D> readObject3DFromFile(QFile& file) const;

private:
    QString configFileName() const;
    QString attributeStreamName() const;
    bool onDisk() const { return m_mode == Mode::OnDisk; }
    //! Writes the record, adds its position, the transformation and the attributes; a
    //! failure after the position was added takes the position back.
    std::uint64_t appendOnDisk(const DataObjects::Object3D& object);
    std::uint64_t appendReusingOnDisk(unsigned long index, const Math::Euclidean& transformation, double scaling,
                                      const DataObjects::Attributes& attributes);
    void storeAttributes(const DataObjects::Attributes& attributes);
    std::uint64_t makeAbsolute(std::uint64_t index, const DataObjects::Object3D& object);

    QString m_path;
    bool m_isOpen = false;
    bool m_isWritable = false;
    // A set this object made: written only while it is the set at its name (SetTie.h).
    SetTie m_tie;
    // The set's lock for one write (SetTie::enter): throws StaleSetError, after dropping what
    // this object still had to write, when the set at its name is no longer the one it made.
    [[nodiscard]] std::unique_ptr<SetDoor> verifySameSet();
    C_DataSetParameter m_parameter;
    Mode m_mode = Mode::OnDisk;
    std::uint64_t m_maxFileSize = 1073741824;
    std::uint32_t m_version = 0;
    std::uint32_t m_count = 0;
    QFile m_configFile;
    std::vector<Object3DFilePosition> m_filePositions;
    std::unique_ptr<AttributeWriter> m_attributeWriter;
    std::vector<std::shared_ptr<DataObjects::Object3D>> m_objects;
    mutable bool m_hasFirstTransformation = false;
    mutable Math::Euclidean m_firstTransformation;
    std::map<RTE::TimeStamp, unsigned int> m_timestampIndexMap;
    //! The attribute stream of a set opened for reading, opened at the first read.
    mutable std::unique_ptr<Private::C_AttributeReader> m_attributeReader;
};
} // namespace SetApi
