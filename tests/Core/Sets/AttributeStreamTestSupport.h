#pragma once

// Helpers of the attribute-stream tests: a sink that records every call, a byte builder
// for hand-made stream files and whole-file reads and writes.

#include "Core/Common/AttributesSink.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace AttributeStreamTests
{
//! One call a sink received: 'T' text, 'W' unsigned 16-bit, 'I' int, 'F' float, 'D' double.
struct Received
{
    char kind = 'T';
    std::string name;
    std::string text;
    std::vector<double> numbers;

    bool operator==(const Received&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Received& r)
{
    out << r.kind << ' ' << r.name << " = ";
    if (r.kind == 'T')
        return out << '"' << r.text << '"';
    out << '[';
    for (double n : r.numbers)
        out << n << ' ';
    return out << ']';
}

inline Received text(const std::string& name, const std::string& value)
{
    return {'T', name, value, {}};
}

inline Received array(char kind, const std::string& name, std::vector<double> numbers)
{
    return {kind, name, {}, std::move(numbers)};
}

class RecordingSink : public RTE::I_AttributesSink
{
public:
    void Add(const QString& name, const QString& value) override
    {
        received.push_back(text(name.toStdString(), value.toStdString()));
    }
    void AddArray(const QString& name, unsigned long count, const unsigned short* values) override
    {
        record('W', name, count, values);
    }
    void AddArray(const QString& name, unsigned long count, const int* values) override
    {
        record('I', name, count, values);
    }
    void AddArray(const QString& name, unsigned long count, const float* values) override
    {
        record('F', name, count, values);
    }
    void AddArray(const QString& name, unsigned long count, const double* values) override
    {
        record('D', name, count, values);
    }

    std::vector<Received> received;

private:
    template <typename T>
    void record(char kind, const QString& name, unsigned long count, const T* values)
    {
        std::vector<double> numbers;
        for (unsigned long i = 0; i < count; ++i)
            numbers.push_back(static_cast<double>(values[i]));
        received.push_back(array(kind, name.toStdString(), numbers));
    }
};

//! Little-endian bytes of a hand-made file.
class Bytes
{
public:
    Bytes& u32(std::uint32_t value) { return raw(&value, sizeof(value)); }
    Bytes& u64(std::uint64_t value) { return raw(&value, sizeof(value)); }
    Bytes& text(const std::string& value) { return raw(value.data(), value.size()); }
    Bytes& zeros(std::size_t count)
    {
        bytes.append(QByteArray(static_cast<qsizetype>(count), '\0'));
        return *this;
    }
    Bytes& raw(const void* data, std::size_t size)
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        return *this;
    }
    //! The 1024-byte header of the given version.
    Bytes& header(std::uint32_t version = 1) { return u32(version).zeros(1020); }
    Bytes& item(std::uint32_t type, const std::string& name, const std::string& data)
    {
        return u32(type)
            .u32(static_cast<std::uint32_t>(name.size()))
            .u32(static_cast<std::uint32_t>(data.size()))
            .text(name)
            .text(data);
    }
    Bytes& separator() { return u32(0xFFFFFFFFu).u32(0).u32(0); }
    Bytes& closing() { return zeros(12); }
    qint64 size() const { return bytes.size(); }

    QByteArray bytes;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}
} // namespace AttributeStreamTests
