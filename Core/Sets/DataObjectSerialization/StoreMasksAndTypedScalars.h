#pragma once

// Private to the set layer's buffer-file writer: the mask sections and the typed-scalar
// sections written from the masks and scalar fields of data objects. The records, scale
// texts, tables and blocks are those the buffer writer writes (IM7MasksTypedScalars and
// the container layer); only the walking of the data objects is done here.

#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace DataObjects
{
class ScalarFields;
class ScalarFieldVariant;
} // namespace DataObjects

namespace PrivateBufferIM7
{
//! Per frame, per plane: the scalar fields of the plane, or null.
using ScalarFieldLists = std::vector<std::vector<const DataObjects::ScalarFields*>>;

//! The name of the typed scalar that holds the enabled flags of a vector buffer.
inline constexpr const char* ValidFlagsName = "isValid";

//! The element code under which a scalar field of the data type is stored as a typed
//! scalar: unsigned bytes widened to unsigned 16-bit (-4), unsigned ints kept as the bits
//! of ints (-21), the other numeric types as themselves. In plane records (`planeRecord`)
//! only double, float, int and unsigned short are taken. Nothing for types refused.
WEXBASE_EXPORT std::optional<int> TypedScalarElementCode(BufferApi::E_DataType type, bool planeRecord);

//! The names of the collection that get a typed-scalar record, in GetNames order: every
//! name but "isValid" (the enabled flags have their own record).
WEXBASE_EXPORT QList<QString> TypedScalarRecordNames(const DataObjects::ScalarFields& fields);

//! The component index by which the frame-scale and Unicode-scale sections name each of
//! `names` (the records in file order): the index the readers give the typed scalar when
//! the frame's own components (the pixels or vector components, the mask) take the
//! indices below `firstComponentIndex` (IM7Container::typedScalarComponentIndices).
WEXBASE_EXPORT std::vector<std::int64_t> TypedScalarComponentIndices(const QList<QString>& names,
                                                                     const DataObjects::ScalarFields& fields,
                                                                     unsigned int firstComponentIndex);

//! The positions in `names` of the typed scalars whose intensity scale (on plane 0) in
//! some later frame differs from that of frame 0; empty for fewer than two frames.
WEXBASE_EXPORT std::vector<std::size_t> TypedScalarsWithDifferentFrameScales(const ScalarFieldLists& fields,
                                                                             const QList<QString>& names);

//! The positions in `names` of the typed scalars whose unit or description (on plane 0)
//! in some frame Latin-1 cannot hold.
WEXBASE_EXPORT std::vector<std::size_t> TypedScalarsWithUnicodeScales(const ScalarFieldLists& fields,
                                                                      const QList<QString>& names);

//! The frame-scale section of the typed scalars at `positions` of `names`, each named by
//! its entry of `componentIndices`: per typed scalar the intensity scale of every frame.
WEXBASE_EXPORT void TypedScalars_WriteFrameScales(IM7Container::FileWriter& writer, const ScalarFieldLists& fields,
                                                  const QList<QString>& names,
                                                  const std::vector<std::size_t>& positions,
                                                  const std::vector<std::int64_t>& componentIndices);

//! The Unicode-scale section likewise: per frame unit and description in UTF-8.
WEXBASE_EXPORT void TypedScalars_WriteUnicodeScales(IM7Container::FileWriter& writer, const ScalarFieldLists& fields,
                                                    const QList<QString>& names,
                                                    const std::vector<std::size_t>& positions,
                                                    const std::vector<std::int64_t>& componentIndices);

//! Writes the typed-scalar section at the writer's position: the count, one record per
//! name of frame 0's plane-0 fields (TypedScalarRecordNames) with the data of every frame
//! and plane, then with `validFlags` the record "isValid". `packType` 0 writes an
//! uncompressed section, any other code records that carry it. Failures come back in the
//! result; a name that is empty without "TS:" throws RTE::VerificationFailed "Can't store a
//! scalarfield without name.", a later frame or plane without a name of frame 0 the
//! exception of DataObjects::ScalarFields::Get.
WEXBASE_EXPORT SetApi::StoreBufferLibFile::ErrorInfo TypedScalar_Write(
    const ScalarFieldLists& fields, const std::vector<SetApi::FrameScales>& frameScales,
    IM7Container::FileWriter& writer, int packType, const SetApi::IsValidScalarField& validFlags);

//! Writes the plane record of one plane's field `data` at the writer's position: the
//! name without "TS:", the intensity scale of `scaleField`, the element code and the pack
//! type, then one block of width × height elements of `scaleField`'s size (elements that
//! `data` does not cover are 0). Failures come back in the result.
WEXBASE_EXPORT SetApi::StoreBufferLibFile::ErrorInfo TypedScalar_WriteSinglePlane(
    IM7Container::FileWriter& writer, const QString& name, const DataObjects::ScalarFieldVariant& scaleField,
    const DataObjects::ScalarFieldVariant& data, int packType);
} // namespace PrivateBufferIM7
