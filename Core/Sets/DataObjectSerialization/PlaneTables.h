#pragma once

// Private to the set layer's buffer-file reader: files stored plane by plane. Every
// plane of such a file lies at a position of a plane table; masks and typed scalars of
// each plane have position tables of their own. The records and the checks of every
// position are the container layer's; here they are read into data objects.

#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace DataObjects
{
class Mask;
class RGBImageBuffer;
class ScalarFields;
} // namespace DataObjects

namespace PrivateBufferIM7
{
//! The 16 bytes in front of every plane of a vector file stored plane by plane: the
//! element type of the component and its name.
using PlaneWiseVectorComponent = IM7Container::PlaneRecord;

//! Width, height and depth of every frame, from the frame-size table; empty when the
//! file has none (every frame then has the header's sizes).
using FrameSizeTable = std::vector<Math::Size3T<unsigned int>>;

//! Width, height and depth of a frame: its entry of the frame-size table, or the
//! header's sizes without one. DamagedFile "File corrupt: the frame sizes do not fit the
//! file." for a frame beyond the table and for one larger than the header's sizes, which
//! index the tables and bound the data.
WEXBASE_EXPORT Math::Size3T<unsigned int> FrameExtent(const IM7Container::FileReader& file, unsigned int width,
                                                      unsigned int height, unsigned int depth,
                                                      const FrameSizeTable& frameSizes, unsigned int frame);

//! The positions of a typed-scalar position table: the count of typed scalars and their
//! count × frames × depth entries.
struct TypedScalarPlaneTable
{
    std::uint32_t count = 0;
    std::vector<std::uint64_t> positions;
};

// The readers of a whole file read each position table once and every plane through it;
// the single-plane readers below read the tables on each call.

//! The frames × depth positions of the mask position table at `tablePosition`.
WEXBASE_EXPORT std::vector<std::uint64_t> ReadMaskTable(IM7Container::FileReader& file,
                                                        const IM7Container::FileLayout& layout,
                                                        std::uint64_t tablePosition, unsigned int depth,
                                                        unsigned int frames);
//! The mask of plane (frame, plane) through its table (ReadMaskTable); the mask has the
//! frame's width and height.
WEXBASE_EXPORT void ReadMaskPlaneWithTable(IM7Container::FileReader& file, const std::vector<std::uint64_t>& table,
                                           unsigned int depth, unsigned int frames, unsigned int plane,
                                           unsigned int frame, DataObjects::Mask& mask);
//! The typed-scalar position table at `tablePosition`.
WEXBASE_EXPORT TypedScalarPlaneTable ReadTypedScalarTable(IM7Container::FileReader& file,
                                                          const IM7Container::FileLayout& layout,
                                                          std::uint64_t tablePosition, unsigned int depth,
                                                          unsigned int frames);
//! Adds the typed scalars of plane (frame, plane) through their table to fields of the
//! frame's width and height.
WEXBASE_EXPORT void ReadTypedScalarPlaneWithTable(IM7Container::FileReader& file, const TypedScalarPlaneTable& table,
                                                  unsigned int depth, unsigned int frames, unsigned int plane,
                                                  unsigned int frame, DataObjects::ScalarFields& target);

//! The mask of one plane from the mask position table at `tablePosition` (0: no table,
//! nothing is done): the plane's record holds a pack type and the frame's width × height
//! mask bytes packed with it; a byte other than 0 marks a valid element. The table has
//! frames × depth entries, entry frame × depth + plane. The mask must have the frame's
//! width and height. DamagedFile when a position lies outside the file or the record
//! does not fit it.
WEXBASE_EXPORT void ReadMaskFromFileWithOffsetTable(IM7Container::FileReader& file,
                                                    const IM7Container::FileLayout& layout, std::uint64_t tablePosition,
                                                    unsigned int width, unsigned int height, unsigned int depth,
                                                    unsigned int frames, const FrameSizeTable& frameSizes,
                                                    unsigned int plane, unsigned int frame, DataObjects::Mask& mask);

//! Adds the typed scalars of one plane from the typed-scalar position table at
//! `tablePosition` (0: no table, nothing is done): a 32-bit count N, then N × frames ×
//! depth positions, entry (s × frames + frame) × depth + plane for typed scalar s. Each
//! record gives the name, the intensity scale, the element code and the pack type of
//! the frame's width × height elements that follow. DamagedFile when a position lies
//! outside the file or a record does not fit it.
WEXBASE_EXPORT void ReadTypedScalarsFromFileWithOffsetTable(
    IM7Container::FileReader& file, const IM7Container::FileLayout& layout, std::uint64_t tablePosition,
    unsigned int width, unsigned int height, unsigned int depth, unsigned int frames, const FrameSizeTable& frameSizes,
    unsigned int plane, unsigned int frame, DataObjects::ScalarFields& target);

//! Appends the name of every typed scalar of the position table at `tablePosition` (0:
//! nothing is done) and one list of `frames` intensity scales for it, frame k's scale
//! taken from the record of frame k, plane 0. No data are read.
WEXBASE_EXPORT void TypedScalar_ReadNamesAndScalesFromPlaneTable(IM7Container::FileReader& file,
                                                                 const IM7Container::FileLayout& layout,
                                                                 std::uint64_t tablePosition, unsigned int depth,
                                                                 unsigned int frames, std::vector<QString>& names,
                                                                 std::vector<std::vector<Hn::LinearScale>>& scales);

//! The plane of the plane group that a vector plane record fills, by the first letter
//! of its name: U, V, W of choice k (the number after the letter) at k × N + m, + 1,
//! + 2 (N components per choice, m = 1 with four choices), P the peak ratio, E the
//! enabled flags behind it (and behind the peak-ratio record when `peakRecord`), A the
//! active choice at 0 with four choices. −1 for a record that is not read: another
//! letter, A with one choice, W without three components, a choice the file does not
//! have.
WEXBASE_EXPORT int GetComponentIndex(const PlaneWiseVectorComponent& record, bool threeComponents, bool fourChoices,
                                     bool peakRecord);

//! The RGB image buffer of an RGB image file with plane table: the plane of every frame
//! with its mask and typed scalars from their position tables, without attributes and
//! scales. RTE::VerificationFailed "Can't read multi plane RGB images into DataObjects
//! yet." for frames of more than one plane; DamagedFile when a table entry lies outside
//! the file or a plane does not fit it.
WEXBASE_EXPORT std::unique_ptr<DataObjects::RGBImageBuffer> ReadRGBImageBufferWithPlaneTable(
    IM7Container::FileReader& file, const IM7Container::FileLayout& layout, const IM7Container::Header& header,
    const FrameSizeTable& frameSizes);

//! Whether the record's element type is the one its letter stores: unsigned 8-bit for
//! E, signed 32-bit for A, float for U, V, W and P.
WEXBASE_EXPORT bool HasElementTypeOfComponent(const PlaneWiseVectorComponent& record);
} // namespace PrivateBufferIM7
