#pragma once

// The attribute block ("extended header") of IM7/VC7 and legacy IMG/IMX/VEC buffer
// files read into and written from buffers: the items of the block (their heads, tags
// and array items are records of the container layer) carry the axis scales, comment,
// date and time, the text and array attributes of the buffer and of every frame, the
// frame scales and the process's system attributes.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/SCScale.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace BufferApi
{
class I_AttributeBase;
class I_Buffer;
} // namespace BufferApi

namespace IM7Container
{
struct ArrayItem;
}

namespace BufferApi::IM7Attributes
{
//! Receives the decoded items of an attribute block, one call per item, in file order.
//! The block is parsed once (ParseIM7Attributes); each data model has its own sink that
//! decides where an item goes.
class WEXBASE_EXPORT AttributeItemSink
{
public:
    virtual ~AttributeItemSink();

    //! A scale item (tags 1 to 4): the X, Y, Z or intensity scale ('X', 'Y', 'Z', 'I')
    //! of every frame.
    virtual void axisScale(char axis, const SCScale& scale) = 0;
    //! A text item with a fixed name (tags 5, 11, 12): "_Comment", "_Time" or "_Date".
    virtual void fixedText(const std::string& name, const QString& value) = 0;
    //! A "key=value" item (tags 6 and 19), split at the first "=".
    virtual void keyedText(const std::string& key, const QString& value) = 0;
    //! The frame-scale item (tag 7).
    virtual void frameScale(const SCScale& scale) = 0;
    //! An array or table item (tags 8 to 10 and 13 to 17), its sizes checked against
    //! the item's data. The values point into the item and live for the call only.
    virtual void array(const IM7Container::ArrayItem& array) = 0;
};

//! Reads the items from the reader's position until the end item, the end of the file
//! or a tag above 19, and hands each one to the sink. Item texts: the comment and the
//! values of "key=value" items (tag 6) are Latin-1, time and date UTF-8 (Latin-1 when
//! they are no UTF-8), the values of tag 19 items UTF-8 up to the item's end. Scale
//! items never look beyond their data. Throws IM7Container::DamagedFile for an item
//! whose data the file does not hold and for an array item whose name or sizes do not
//! fit its data.
WEXBASE_EXPORT void ParseIM7Attributes(IM7Container::FileReader& reader, AttributeItemSink& sink);

//! Reads items from the file's current position into the buffer, whose frames must
//! exist, until the end item or the end of the file (ParseIM7Attributes with the buffer's
//! sink). A tag outside 0 to 19 prints "Warning: Tag error in extended header" and ends
//! reading. Throws IM7Container::DamagedFile "Extended header: no tag data." when an item
//! announces data and the file has none, "Extended header: the item runs past the end of
//! the file." when it has fewer, and DamagedFile for an array item whose name or sizes do
//! not fit its data. What earlier items set stays in the buffer.
WEXBASE_EXPORT void ReadIM7Attributes(I_Buffer* buffer, FILE* file);
WEXBASE_EXPORT void ReadIM7Attributes(I_Buffer* buffer, IM7Container::FileReader& reader);

//! Writes the whole block for the buffer (which must have a frame), ending with the
//! end item. `legacy` is true for IMG/IMX files: double and 2-D arrays are left out,
//! "_FrameScale" goes into its own item, and neither the date nor the system
//! attributes are written. Throws RTE::Exception "Data type of attribute <key> not
//! allowed for IM7 export." for an attribute the block cannot carry, and RTE::Exception
//! when the file cannot be written.
WEXBASE_EXPORT void WriteIM7Attributes(const I_Buffer* buffer, FILE* file, bool legacy);
WEXBASE_EXPORT void WriteIM7Attributes(const I_Buffer* buffer, IM7Container::FileWriter& writer, bool legacy);

//! Writes one attribute under its name followed by `suffix` (empty for a buffer
//! attribute, the decimal frame index for a frame attribute).
WEXBASE_EXPORT void WriteIM7Attribute(const I_AttributeBase* attribute, const std::string& suffix, FILE* file,
                                      bool legacy);

//! Applies one text item (key and value) to the buffer.
WEXBASE_EXPORT void CreateAttribute(I_Buffer* buffer, const std::string& key, const QString& value);

//! Writes a text item "key=value" in Latin-1, followed by a Unicode text item with the
//! exact value when Latin-1 cannot hold it.
WEXBASE_EXPORT void WRITE_ITEM_STRING(FILE* file, const std::string& key, const QString& value);

//! Writes the text item "FrameScale<axis><frameIndex>" with the line-separated scale text.
WEXBASE_EXPORT void WRITE_FRAME_SCALE(FILE* file, char axis, int frameIndex, const SCScale& scale);

//! True when the text survives the trip to Latin-1 (cut at the first zero byte) and back:
//! every character lies in U+0001 to U+00FF.
WEXBASE_EXPORT bool isPureAsciiString(const QString& text);

//! Text bytes of a file: UTF-8 as this system writes texts, else Latin-1 (older files
//! stored date, time and header texts in Latin-1).
WEXBASE_EXPORT QString TextFromFileBytes(std::string_view bytes);

//! The negation of isPureAsciiString.
WEXBASE_EXPORT bool isUnicodeString(const QString& text);

//! Writes a signed 32-bit byte count and the text's UTF-8 bytes.
WEXBASE_EXPORT void WRITE_UNICODE_STRING(FILE* file, const QString& text);

// ---- Item writers ----
//
// Every item of the block is encoded by one of these, whichever data model the values
// come from: the buffer writer and the set layer's writer of data objects both call
// them, so that equal values give equal bytes.

//! The scale items (tags 1 to 4) of the x, y, z and intensity scale: each the whole
//! zero-separated scale text, however long its unit and description are.
WEXBASE_EXPORT void WriteScaleItems(IM7Container::FileWriter& writer, const Hn::LinearScale& x,
                                    const Hn::LinearScale& y, const Hn::LinearScale& z,
                                    const Hn::LinearScale& intensity);

//! WRITE_ITEM_STRING at the writer's position.
WEXBASE_EXPORT void WRITE_ITEM_STRING(IM7Container::FileWriter& writer, const std::string& key, const QString& value);

//! WRITE_FRAME_SCALE at the writer's position, for a scale of any kind.
WEXBASE_EXPORT void WRITE_FRAME_SCALE(IM7Container::FileWriter& writer, char axis, int frameIndex,
                                      const Hn::LinearScale& scale);

//! The four frame scales of a frame: "FrameScaleX<frameIndex>", then Y, Z and I.
WEXBASE_EXPORT void WriteFrameScales(IM7Container::FileWriter& writer, int frameIndex, const Hn::LinearScale& x,
                                     const Hn::LinearScale& y, const Hn::LinearScale& z,
                                     const Hn::LinearScale& intensity);

//! An array item under the key (up to its first zero byte): sizeX × sizeY elements of
//! the type, a 1-D item when sizeY is 1. `values` holds them row by row, little-endian.
//! Throws RTE::Exception "Data type of attribute <key> not allowed for IM7 export." for
//! an element type that array items cannot hold, and when the item is too large.
WEXBASE_EXPORT void WriteArrayItem(IM7Container::FileWriter& writer, const std::string& key,
                                   IM7Container::ElementType element, std::uint32_t sizeX, std::uint32_t sizeY,
                                   std::string_view values);

//! Whether a buffer-global attribute of this name stays out of the attribute items:
//! comment, date and time have items of their own, typed scalars ("TS:") their sections.
WEXBASE_EXPORT bool HasItemOrSectionOfItsOwn(const std::string& name);

//! The end of the block: the comment (Latin-1, followed by a Unicode text item with the
//! exact text when Latin-1 cannot hold it), the time, then, unless `legacy`, the date
//! and the system attributes (time and date in UTF-8), and the end item.
WEXBASE_EXPORT void WriteAttributeBlockEnd(IM7Container::FileWriter& writer, const QString& comment,
                                           const QString& time, const QString& date, bool legacy);

//! Reads a text written by WRITE_UNICODE_STRING. A count of 0 or less reads nothing more
//! and gives an empty text; a count beyond the end of the file throws RTE::Exception.
WEXBASE_EXPORT QString READ_UNICODE_STRING(FILE* file);
} // namespace BufferApi::IM7Attributes
