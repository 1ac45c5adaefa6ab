#pragma once

// Helpers shared by the tests of the data-object attributes.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Common/AttributesSink.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "support/TestSupport.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <variant>
#include <vector>

namespace DataObjects
{
//! Failure messages show the type number and the text of a value.
inline void PrintTo(const AttributeValue& value, std::ostream* os)
{
    *os << "type " << int(value.GetType()) << " \"" << value.toString().toStdString() << '"';
}
} // namespace DataObjects

namespace AttributeTests
{
//! One call of an attribute sink: a text, or an array of one element type.
struct SinkCall
{
    QString key;
    std::variant<QString, std::vector<unsigned short>, std::vector<int>, std::vector<float>, std::vector<double>> value;

    bool operator==(const SinkCall& other) const = default;
};

//! Records every call in order.
class RecordingSink : public RTE::I_AttributesSink
{
public:
    void Add(const QString& key, const QString& value) override { calls.push_back({key, value}); }
    void AddArray(const QString& key, unsigned long count, const unsigned short* values) override
    {
        record(key, count, values);
    }
    void AddArray(const QString& key, unsigned long count, const int* values) override { record(key, count, values); }
    void AddArray(const QString& key, unsigned long count, const float* values) override { record(key, count, values); }
    void AddArray(const QString& key, unsigned long count, const double* values) override
    {
        record(key, count, values);
    }

    std::vector<SinkCall> calls;

private:
    template <typename T>
    void record(const QString& key, unsigned long count, const T* values)
    {
        calls.push_back({key, std::vector<T>(values, values + count)});
    }
};

//! A store of the named values.
inline DataObjects::AttributesContainer store(
    std::initializer_list<std::pair<const char*, DataObjects::AttributeValue>> attributes)
{
    DataObjects::AttributesContainer container;
    for (const auto& [name, value] : attributes)
        container.setAV(name, value);
    return container;
}

//! A buffer of `frames` image frames of 4 x 3 unsigned 16-bit pixels.
inline std::unique_ptr<BufferApi::I_Buffer> imageBuffer(unsigned int frames)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->CreateFrameImage(4, 3, 1, BufferApi::DT_WORD);
    return buffer;
}

//! The buffer written to a file of the extension ("im7", "vc7") in a fresh folder and read back.
inline std::unique_ptr<BufferApi::I_Buffer> writtenAndRead(const BufferApi::I_Buffer& buffer, const char* extension)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/B00001.") + QString::fromLatin1(extension);
    BufferApi::ExportBuffer(&buffer, path, {});
    return std::unique_ptr<BufferApi::I_Buffer>(BufferApi::ImportBuffer(path, {}));
}
} // namespace AttributeTests
