#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Core/Sets/DataObjectSerialization/BufferFileFormat.h"

#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"

namespace SetApi
{
template <typename T>
std::unique_ptr<T> loadDataObjectFromFile(const QString& path)
{
    LoadBufferLibFile reader(path, false, true);
    std::unique_ptr<DataObjects::Variant> object = reader.load({});
    if (auto* typed = dynamic_cast<T*>(object.get()))
    {
        object.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

template std::unique_ptr<DataObjects::ImageBufferVariant> loadDataObjectFromFile<DataObjects::ImageBufferVariant>(
    const QString&);
template std::unique_ptr<DataObjects::RGBImageBuffer> loadDataObjectFromFile<DataObjects::RGBImageBuffer>(
    const QString&);
template std::unique_ptr<DataObjects::VectorBuffer> loadDataObjectFromFile<DataObjects::VectorBuffer>(const QString&);
} // namespace SetApi
