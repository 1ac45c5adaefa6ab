#pragma once

// Private to the set layer's buffer-file reader: the mask blocks and the typed-scalar
// blocks of IM7/VC7 files, read into the data objects built from the pixel data; the
// masks that "DisplayReplaceByZero" gives image files without a mask block; and the
// names and scales of typed scalars read without their data. The records, blocks and
// size checks are those of the container layer; the component indices by which the
// scale blocks name typed scalars are those of IM7Container::typedScalarComponentIndices,
// which the buffer reader and the writer use too.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace DataObjects
{
class ImageBufferVariant;
class ImageVariant;
class ScalarFields;
} // namespace DataObjects

namespace PrivateBufferIM7
{
//! Per frame, per z plane: the mask memory (width × height flags, 1 valid and 0 invalid)
//! that the plane of the mask block goes to; a null pointer, or a frame or plane beyond
//! the lists, skips the plane.
using MaskDestinations = std::vector<std::vector<bool*>>;

//! Per frame, per z plane: the scalar fields that the plane's typed scalars go to; a null
//! pointer skips the plane.
using TypedScalarDestinations = std::vector<std::vector<DataObjects::ScalarFields*>>;

// ---- Masks ----

//! Reads the uncompressed mask block at maskPosition and then the compressed one at
//! packedMaskPosition (0: absent; the compressed one overwrites the other) and copies
//! plane (f, z) to destination [f][z]. Every length is checked against the file before
//! anything is allocated (IM7Container::DamagedFile). A compressed block of a pack type
//! other than zlib (2) and LZ4 (20) keeps the uncompressed bytes; without them it is
//! refused with RTE::Exception "Can't read mask with pack type <n>.". A missing codec
//! throws "Missing compression plugin Zlib" or "... LZ4".
WEXBASE_EXPORT void ReadMask(const MaskDestinations& destinations, IM7Container::FileReader& file, unsigned int width,
                             unsigned int height, unsigned int depth, unsigned int frames, std::int64_t maskPosition,
                             std::int64_t packedMaskPosition);

//! Applies "DisplayReplaceByZero" (a frame's text, else the buffer's) to the mask of
//! every plane of every frame, and removes it from every frame and from the buffer.
WEXBASE_EXPORT void Mask_CreateFromZeroAttribute(DataObjects::ImageBufferVariant& buffer);

//! When either text is not empty: marks the pixels equal to the value of the frame text
//! (the global text when the frame text is empty), read from its longest decimal prefix,
//! invalid in the image's mask and every other pixel valid (NaN pixels too). Every pixel
//! type is treated alike.
WEXBASE_EXPORT void Mask_CreateFromZeroAttribute(DataObjects::ImageVariant& image, const std::string& globalText,
                                                 const std::string& frameText);

// ---- Typed scalars ----

//! Reads a typed-scalar block at the file's position: a signed 32-bit count, then that
//! many records (TypedScalar_ReadSingle). `packWords` not 0: every record carries its pack
//! type. Returns the names in file order; `read`, when given, gets each record's name,
//! element type and whether it is frame-bound appended.
WEXBASE_EXPORT QList<QString> TypedScalar_Read(IM7Container::FileReader& file, BufferApi::BufferPackType_t packWords,
                                               const TypedScalarDestinations& destinations,
                                               std::vector<IM7Container::TypedScalarOfFile>* read = nullptr);

//! Reads one typed-scalar record and returns its name. A frame-bound record gives every
//! destination [f][z] a field of its name and type holding its plane (z, f) and its
//! intensity scale; a field of the name and another type is replaced. A buffer-global
//! record is read and dropped. Throws RTE::VerificationFailed "Can't read scalar field
//! with empty name." for an empty name; RTE::Exception "TypedScalar_ReadSingle: Can't read
//! data type <n>" for frame-bound records of a type that fields do not take from files
//! (unsigned char: 1); IM7Container::DamagedFile "Typed scalar record does not fit the
//! frames." for frame-bound records whose frames, planes or sizes are not those of the
//! destinations, and for data beyond the file.
WEXBASE_EXPORT QString TypedScalar_ReadSingle(IM7Container::FileReader& file, BufferApi::BufferPackType_t packWords,
                                              const TypedScalarDestinations& destinations,
                                              std::vector<IM7Container::TypedScalarOfFile>* read = nullptr);

//! How the frame-scale and Unicode-scale blocks name the typed scalars read from a file
//! of a format: by the component indices of IM7Container::typedScalarComponentIndices.
class WEXBASE_EXPORT TypedScalarNumbering
{
public:
    //! Names nothing.
    TypedScalarNumbering() = default;
    //! The typed scalars of the file in the order they were read (TypedScalar_Read's
    //! `read`), for a file with or without masks and with the header's extra planes.
    TypedScalarNumbering(const IM7Container::BufferFormatInfo& format, bool masks, unsigned int extraPlanes,
                         const std::vector<IM7Container::TypedScalarOfFile>& typedScalars);

    //! The position in the reading order of the typed scalar that a component index
    //! names; −1 when it names none.
    std::int64_t position(std::int64_t componentIndex) const;

private:
    std::vector<std::int64_t> m_indices;
};

//! Reads a frame-scale block at the file's position: an unsigned 32-bit count, then per
//! entry a 32-bit component index and one scale record per frame of the destinations.
//! The scale becomes the intensity scale of the field names[position] of every destination
//! of the frame; entries that name no typed scalar are read and dropped.
WEXBASE_EXPORT void TypedScalars_ReadFrameScales(IM7Container::FileReader& file,
                                                 const TypedScalarDestinations& destinations,
                                                 const QList<QString>& names, const TypedScalarNumbering& numbering);

//! As TypedScalars_ReadFrameScales for a Unicode-scale block: per frame two
//! length-prefixed UTF-8 texts, unit and description, which replace those of the
//! field's intensity scale (factor and offset stay).
WEXBASE_EXPORT void TypedScalars_ReadUnicodeScales(IM7Container::FileReader& file,
                                                   const TypedScalarDestinations& destinations,
                                                   const QList<QString>& names, const TypedScalarNumbering& numbering);

//! A length-prefixed UTF-8 text: a signed 32-bit byte count and the bytes. A count of 0
//! or less gives an empty text; one beyond the file IM7Container::DamagedFile.
WEXBASE_EXPORT QString READ_UNICODE_STRING(IM7Container::FileReader& file);

//! Reads the names and intensity scales of a typed-scalar block at the file's position
//! without keeping the data, and appends them to `names` and `scales` (and the records to
//! `read` when given). Empty names are taken. Data that do not fit the file throw
//! IM7Container::DamagedFile; a skip area of pack types without a length field that
//! cannot be allocated RTE::VerificationFailed "Out of memory.".
WEXBASE_EXPORT void TypedScalar_ReadNamesAndScales(IM7Container::FileReader& file,
                                                   BufferApi::BufferPackType_t packWords, std::vector<QString>& names,
                                                   std::vector<Hn::LinearScale>& scales,
                                                   std::vector<IM7Container::TypedScalarOfFile>* read = nullptr);

//! The typed-scalar blocks of a file, as the whole-buffer load reads them after the masks:
//! block A without pack words, block B with them (the header's typed-scalar pack flag,
//! zlib when it is 0), then the frame-scale and the Unicode-scale block, each when the
//! offset table names it. `masks`: the file's mask blocks were read. Returns the names of
//! blocks A and B in that order; the file's position afterwards is not kept.
WEXBASE_EXPORT QList<QString> ReadTypedScalarBlocks(IM7Container::FileReader& file,
                                                    const IM7Container::OffsetTable& table, int typedScalarPackFlag,
                                                    const IM7Container::BufferFormatInfo& format, bool masks,
                                                    unsigned int extraPlanes,
                                                    const TypedScalarDestinations& destinations);
} // namespace PrivateBufferIM7
