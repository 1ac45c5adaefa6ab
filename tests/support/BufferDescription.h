#pragma once

// The full description of a buffer as JSON text: every frame with its kind, sizes,
// scales, attributes, mask and the values of every component (z, y, x order), and the
// buffer's attributes (texts, planes, volumes). Two buffers with equal descriptions hold
// the same data; tests and the file check tool compare buffers through it.

#include <QString>

#include <string>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
} // namespace BufferApi

namespace TestSupport
{
std::string describeBuffer(const BufferApi::I_Buffer& buffer);
std::string describeFrame(const BufferApi::I_Frame* frame);
//! A number as the shortest text that reads back exactly.
std::string number(double value);
//! The text as a JSON string (UTF-8).
std::string quoted(const QString& text);
//! Latin-1 bytes as a JSON string.
std::string quoted(const std::string& latin1);
} // namespace TestSupport
