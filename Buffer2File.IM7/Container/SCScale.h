#pragma once

// The two text forms in which IM7/VC7 buffer files store linear scales:
//  - the zero-separated form "<factor> <offset>\0<unit>\0<description>\0" (Latin-1),
//    used by the scale items of the attribute block and by the typed-scalar sections;
//  - the line-separated form "<factor>\n<offset>\n<unit>\n<description>", used as the
//    value of text attributes and text items (frame scales, "_FrameScale").

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstddef>
#include <string>

namespace BufferApi
{
//! A linear scale with the text forms of the buffer files. It adds no data to
//! Hn::LinearScale; every field is set through the scale's setters, so the change
//! callback runs for each of them.
class WEXBASE_EXPORT SCScale : public Hn::LinearScale
{
public:
    //! Factor 1, offset 0, unit "pixel", empty description.
    SCScale();
    //! The four values of the scale (not its callback).
    explicit SCScale(const Hn::LinearScale& scale);

    //! Reads the line-separated form. An empty text changes nothing; lines beyond the
    //! fourth are ignored and missing lines read as empty lines (numbers 0, empty texts).
    //! Numbers that are no numbers read as 0. Removes "[" and "]" from the unit.
    void Read(const QString& text);

    //! Reads the zero-separated form, or the line-separated form given as Latin-1 bytes.
    //! A null text or one whose first byte is zero changes nothing. In the zero-separated
    //! form the text must hold the three zero-terminated strings.
    void Read(const char* text);

    //! As Read(const char*), but never looks at bytes from text[size] on: a unit or
    //! description that does not begin (or end) within them reads as empty (or ends
    //! there). For texts taken from files.
    void Read(const char* text, std::size_t size);

    //! The line-separated form, without newline at the end.
    QString ToString() const;

    //! Writes the zero-separated form (its three zero bytes included) into the buffer
    //! and returns its length; returns minus that length and writes nothing when the
    //! buffer is null or smaller.
    int Write(char* buffer, int size) const;

    //! The zero-separated form as bytes (three zero bytes included).
    std::string ToZeroSeparated() const;

    //! Removes every "[" and "]" from the unit.
    void ApplyBufferLibStyleOnUnit();

    //! A factor or offset as the scale texts write it: "%g" (C locale, 6 significant
    //! digits) whenever that reads back as the same number, otherwise with as many more
    //! digits (up to 17) as it takes to read back exactly.
    static std::string FormatNumber(double value);
};
} // namespace BufferApi
