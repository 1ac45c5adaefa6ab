#pragma once

// The set layer's reader of IM7 and VC7 buffer files into data objects: it reads a file
// straight into an image buffer of the file's pixel type, an RGB image buffer or a vector
// buffer, reads single planes, and describes a stored buffer without loading its data.
//
// Constructing a reader opens the file and reads everything that describes the buffer:
// the header, the offset table, the attribute block and the names and scales of the
// scalar fields. A file that cannot be opened or whose header is refused does not make
// the constructor throw: isValid() is false and error() tells why. Loading reads the
// pixel data, frame by frame, into the memory of the data object it returns.

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace RTE
{
class QFileAsFILE;
}

namespace IM7Container
{
class FileReader;
class FileLayout;
struct Header;
struct OffsetTable;
} // namespace IM7Container

namespace DataObjects
{
class Variant;
class ImageVariant;
class ImageBufferVariant;
class RGBImageBuffer;
class VectorBuffer;
} // namespace DataObjects

namespace SetApi
{
class WEXBASE_EXPORT LoadBufferLibFile
{
public:
    //! Opens the file and reads its description. With `legacyProfile` the stored software
    //! version of the file is not taken and a file that holds a legacy profile is
    //! described, and loaded, as one; with `byteToWord` 8-bit images are delivered as
    //! 16-bit images. Refusals are recorded (isValid(), error()); what is thrown are the
    //! format code outside the table ("Can't read this data format yet."), the errors of
    //! the attribute block and of a damaged file.
    LoadBufferLibFile(const QString& path, bool legacyProfile, bool byteToWord);
    ~LoadBufferLibFile();
    LoadBufferLibFile(const LoadBufferLibFile&) = delete;
    LoadBufferLibFile& operator=(const LoadBufferLibFile&) = delete;

    //! The file is open: it was accepted and nothing has closed it since.
    bool isValid() const;
    //! Why the file was refused; empty while it is accepted.
    QString error() const;
    //! Records the text and closes the file.
    void setError(const QString& text);

    //! The whole buffer as a new data object (an ImageBufferVariant, an RGBImageBuffer or
    //! a VectorBuffer), empty when the file is not open. Every entry of the map is added to
    //! the object's global attributes as a text attribute after the file's own, so an entry
    //! replaces a file attribute of the same name. The images of a data block that is
    //! unpacked in one piece (LZ4, fixed bits) share its memory, which is freed with the
    //! last of them.
    std::unique_ptr<DataObjects::Variant> load(const std::map<std::string, QString>& attributes);

    //! One plane of one frame of an image file with its mask, typed scalars, scales and
    //! the frame's attributes; with `tag` also "LoadPlane_Plane" and "LoadPlane_Frame".
    //! Empty for a closed file, a vector file, indices outside the header's sizes and a
    //! buffer that is no image buffer.
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int frame, unsigned int plane, bool tag);

    //! The description of the buffer read when the reader was constructed. A file refused
    //! for its software version is described by that version alone.
    const DataObjects::BufferStructureInformation& bufferStructureInformation() const;
    //! The global attributes, per-frame attributes and per-frame scales read when the
    //! reader was constructed.
    const DataObjects::GlobalAndFrameAttributes& attributes() const;

    // ---- The steps the reader is made of ----

    //! Reads the header, the offset table, the attribute block and the scalar
    //! information; run by the constructor.
    void readHeader();
    //! Reads the attribute block from the current file position into the reader's
    //! attributes and cleans them up; does nothing when the file is not open or the block
    //! was read before.
    void readAttributes();
    //! The fix-ups of the attributes after the block was read, with the header's pack type.
    void postLoadAttributeModifications(int packType);
    //! The names of the scalar fields (extra planes, then typed scalars) and their
    //! per-frame scales, into the structure information; does nothing when the file is
    //! not open.
    void readScalarInformation();

    // ---- Files stored plane-wise and single planes ----

    //! The whole buffer of an image file with a plane table, with the file's attributes
    //! and scales and the extra attributes of the map.
    std::unique_ptr<DataObjects::ImageBufferVariant> loadFromImageFileWithPlaneTables(
        const std::map<std::string, QString>& attributes);
    //! The whole buffer of a vector file with a plane table, as above.
    std::unique_ptr<DataObjects::VectorBuffer> loadFromVectorFileWithPlaneTables(
        const std::map<std::string, QString>& attributes);
    //! The image buffer of pixel type T from the plane table, without scales and
    //! attributes. Instantiated for unsigned char, unsigned short, int, unsigned int,
    //! float and double.
    template <typename T>
    std::unique_ptr<DataObjects::ImageBufferVariant> createImageBufferVariantFromFileWithPlaneTable();
    //! One plane from the plane table, with mask and typed scalars, without scales and
    //! attributes.
    std::unique_ptr<DataObjects::ImageVariant> loadPlaneFromFileWithPlaneTables(unsigned int frame, unsigned int plane);
    //! One plane of an unpacked file without plane table, with mask and typed scalars,
    //! without scales and attributes.
    std::unique_ptr<DataObjects::ImageVariant> loadPlaneFromUncompressedData(unsigned int frame, unsigned int plane);

private:
    // ---- Access to the open file and its fixed parts (defined with the reader) ----

    //! The reader over the open file; only while isValid().
    IM7Container::FileReader& fileReader();
    //! The header as read (for a legacy file: sparse marker, flags and version words 0).
    const IM7Container::Header& header() const;
    //! The offset table; every position 0 when the file has none.
    const IM7Container::OffsetTable& offsets() const;
    //! Where the parts of the file lie, and the checks of positions and sizes against it.
    const IM7Container::FileLayout& layout() const;

    //! DamagedFile "File corrupt: the frame sizes do not fit the file." when the header's
    //! sizes describe more frame data than the file can hold.
    void checkSizesAgainstFile() const;

    // ---- Steps of the whole-buffer load ----

    //! The data block of a file without plane table, read frame by frame into the object.
    std::unique_ptr<DataObjects::Variant> loadFromDataBlock();
    //! Names the extra scalar planes after the "ComponentName<i>" attributes, with the
    //! scales of the "ComponentScale<i>" attributes.
    void nameExtraScalarPlanes(DataObjects::Variant& object) const;
    //! Global attributes, the map's entries, and every frame's attributes and scales.
    void applyAttributesAndScales(DataObjects::Variant& object, const std::map<std::string, QString>& extra) const;
    //! Masks (from the mask blocks, or from "DisplayReplaceByZero") and typed scalars.
    void readMasksAndTypedScalars(DataObjects::Variant& object);

    // ---- Reader state ----

    //! The path given to the constructor.
    QString m_fileName;
    //! The file, opened read-only by the constructor; open means accepted.
    std::unique_ptr<RTE::QFileAsFILE> m_file;
    //! Checked reads over m_file, the file's size known; null while the file is closed.
    std::unique_ptr<IM7Container::FileReader> m_reader;
    //! Why the file was refused; empty while it is accepted.
    QString m_error;
    DataObjects::BufferStructureInformation m_structureInformation;
    //! Global attributes, one container per frame and one X, Y, Z and intensity scale
    //! per frame, from the attribute block.
    DataObjects::GlobalAndFrameAttributes m_attributes;
    //! The attribute block has been read (it is read at most once).
    bool m_attributesRead = false;

    //! The 256-byte header as read.
    std::unique_ptr<IM7Container::Header> m_header;
    //! The offset table (every position 0 when the file has none) and the layout checks.
    std::unique_ptr<IM7Container::FileLayout> m_layout;
    //! File kind 2 and above: a legacy IMG, IMX or VEC file described by the buffer-file import.
    bool m_legacyFile = false;

    //! Element type of the stored data as the format code gives it (never converted).
    BufferApi::E_DataType m_dataType = BufferApi::DT_UNKNOWN;
    //! The format code is a vector format (1 to 6).
    bool m_vectorFile = false;
    //! Vector formats 4, 5 and 6.
    bool m_threeComponents = false;
    //! Every vector format except 2 and 4.
    bool m_fourChoices = false;
    //! Vector formats 3 and 5.
    bool m_peakRatio = false;
    //! Bytes per stored element: 1, 2, 4 or 8; 4 for vector files.
    std::uint64_t m_elementSize = 0;
    //! 1 for image files; the planes per vector for vector files (9, 2, 10, 3, 14, 13 for
    //! formats 1 to 6).
    int m_planesPerElement = 1;
    //! Extra scalar planes behind the data of each z position (header word 24; 0 when
    //! the header holds 0 or less).
    int m_extraScalarPlanes = 0;
    //! Pack type of the pixel data (header word 2).
    int m_packType = 0;
    //! Compression marker of typed-scalar block B (header word 30).
    int m_typedScalarPackFlag = 0;

    //! The stored software version of a native file is not taken.
    bool m_skipVersion = false;
    //! Profiles are converted to their legacy form; cleared when the file holds none.
    bool m_legacyProfile = false;
    //! 8-bit images are delivered as 16-bit images.
    bool m_byteToWord = false;
};

//! A reader with the legacy-profile flag clear and the byte-to-word flag set loads the
//! file with no extra attributes; the object when it is a T, else empty (also for a
//! refused file). Instantiated for DataObjects::ImageBufferVariant,
//! DataObjects::RGBImageBuffer and DataObjects::VectorBuffer.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<T> loadDataObjectFromFile(const QString& path);

extern template std::unique_ptr<DataObjects::ImageBufferVariant> loadDataObjectFromFile<
    DataObjects::ImageBufferVariant>(const QString&);
extern template std::unique_ptr<DataObjects::RGBImageBuffer> loadDataObjectFromFile<DataObjects::RGBImageBuffer>(
    const QString&);
extern template std::unique_ptr<DataObjects::VectorBuffer> loadDataObjectFromFile<DataObjects::VectorBuffer>(
    const QString&);
} // namespace SetApi
