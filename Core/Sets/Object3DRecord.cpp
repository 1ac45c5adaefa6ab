// The object record of the 3D-object set's data files. A record holds, little-endian and
// without gaps: the vertices, normals and triangle indices (each an unsigned 64-bit count,
// then the values), the texture-coordinate lists (count, then per list its value count and
// floats), the textures (count, then per texture width and height as unsigned 32-bit and
// width x height 4-byte pixels, none for a texture without pixels), the materials (count,
// then name, three float triples, one 32-bit value, texture path), the per-mesh material
// indices, names, index counts and index offsets (each a count, then the values) and the
// bounding box (minimum x, y, z, maximum x, y, z as doubles). Every text is stored as an
// unsigned 64-bit length followed by the UTF-8 bytes in standard Base64.

#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Object3D.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace SetApi
{
namespace
{
static_assert(sizeof(DataObjects::Object3D::Vertex) == 12 &&
              std::is_trivially_copyable_v<DataObjects::Object3D::Vertex>);
static_assert(sizeof(DataObjects::Object3D::Normal) == 12 &&
              std::is_trivially_copyable_v<DataObjects::Object3D::Normal>);
static_assert(sizeof(RgbQuad) == 4);
static_assert(sizeof(Core3D::MaterialData::firstTriple) == 12);

//! Bytes of a material without its two texts: three float triples and the 32-bit value.
constexpr std::uint64_t MaterialNumberBytes = 3 * 12 + 4;
//! The smallest material: two empty texts and its numbers.
constexpr std::uint64_t MinimumMaterialBytes = 8 + MaterialNumberBytes + 8;
//! Text lengths at or above this are refused on reading.
constexpr std::uint64_t TextLengthLimit = std::uint64_t(1) << 31;
//! Writes of at least this size go to the file directly, smaller ones are gathered first.
constexpr qint64 GatherLimit = 64 * 1024;

//! Writes a record: small fields are gathered and written together, arrays in one call
//! each. Every write is checked.
class RecordWriter
{
public:
    explicit RecordWriter(QFile& file) : m_file(file) {}

    void bytes(const void* data, std::uint64_t size)
    {
        if (size >= static_cast<std::uint64_t>(GatherLimit))
        {
            flushGathered();
            writeOut(static_cast<const char*>(data), static_cast<qint64>(size));
            return;
        }
        m_gathered.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        if (m_gathered.size() >= GatherLimit)
            flushGathered();
    }
    template <typename T>
    void value(T v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof(v));
    }
    void count(std::size_t n) { value(static_cast<std::uint64_t>(n)); }
    template <typename T>
    void array(const std::vector<T>& values)
    {
        count(values.size());
        bytes(values.data(), values.size() * sizeof(T));
    }
    void finish()
    {
        flushGathered();
        if (!m_file.flush())
            fail();
    }

private:
    void flushGathered()
    {
        writeOut(m_gathered.constData(), m_gathered.size());
        m_gathered.clear();
    }
    void writeOut(const char* data, qint64 size)
    {
        while (size > 0)
        {
            const qint64 written = m_file.write(data, size);
            if (written <= 0)
                fail();
            data += written;
            size -= written;
        }
    }
    [[noreturn]] void fail() const
    {
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + m_file.fileName());
    }

    QFile& m_file;
    QByteArray m_gathered;
};

//! Reads a record: every count is checked against the bytes left in the file before
//! anything is allocated, and every read must be complete.
class RecordReader
{
public:
    explicit RecordReader(QFile& file) : m_file(file)
    {
        const qint64 left = file.size() - file.pos();
        m_left = left > 0 ? static_cast<std::uint64_t>(left) : 0;
    }

    void bytes(void* data, std::uint64_t size)
    {
        if (size > m_left)
            corrupt();
        auto* target = static_cast<char*>(data);
        std::uint64_t missing = size;
        while (missing > 0)
        {
            const qint64 got = m_file.read(target, static_cast<qint64>(missing));
            if (got <= 0)
                corrupt();
            target += got;
            missing -= static_cast<std::uint64_t>(got);
        }
        m_left -= size;
    }
    template <typename T>
    T value()
    {
        T v{};
        bytes(&v, sizeof(v));
        return v;
    }
    //! A count of elements that take at least `elementBytes` each in the file.
    std::uint64_t count(std::uint64_t elementBytes)
    {
        const auto n = value<std::uint64_t>();
        if (elementBytes != 0 && n > m_left / elementBytes)
            corrupt();
        return n;
    }
    template <typename T>
    std::vector<T> array()
    {
        const std::uint64_t n = count(sizeof(T));
        std::vector<T> values(static_cast<std::size_t>(n));
        bytes(values.data(), n * sizeof(T));
        return values;
    }
    QString text()
    {
        const auto length = value<std::uint64_t>();
        if (length >= TextLengthLimit || length > m_left)
            corrupt();
        QByteArray encoded(static_cast<qsizetype>(length), Qt::Uninitialized);
        bytes(encoded.data(), length);
        // Characters outside the Base64 alphabet are skipped, not refused.
        return QString::fromUtf8(QByteArray::fromBase64(encoded));
    }
    std::uint64_t left() const { return m_left; }

    [[noreturn]] void corrupt() const
    {
        throwSetFileFailed(QStringLiteral("Corrupt Object3D record in file ") + m_file.fileName(), m_file.fileName());
    }

private:
    QFile& m_file;
    std::uint64_t m_left = 0;
};

void write(RecordWriter& writer, const QString& text)
{
    const QByteArray encoded = text.toUtf8().toBase64();
    writer.count(static_cast<std::size_t>(encoded.size()));
    writer.bytes(encoded.constData(), static_cast<std::uint64_t>(encoded.size()));
}

void read(RecordReader& reader, QString& text)
{
    text = reader.text();
}

template <typename T>
void writeTriple(RecordWriter& writer, const T& triple)
{
    writer.bytes(triple.data(), sizeof(triple));
}
} // namespace

void Object3DSet::writeObject3DToFile(QFile& file, const DataObjects::Object3D& object)
{
    RecordWriter writer(file);
    writer.array(object.getVertices());
    writer.array(object.getNormals());
    writer.array(object.getIndices());

    const auto& lists = object.getTextureUV();
    writer.count(lists.size());
    for (const auto& list : lists)
        writer.array(list);

    const auto& textures = object.getTextures();
    writer.count(textures.size());
    for (const auto& texture : textures)
    {
        if (!texture.pixels)
        {
            writer.value(std::uint32_t(0));
            writer.value(std::uint32_t(0));
            continue;
        }
        writer.value(texture.width);
        writer.value(texture.height);
        writer.bytes(texture.pixels.get(), std::uint64_t(texture.width) * texture.height * sizeof(RgbQuad));
    }

    const auto& materials = object.getMaterials();
    writer.count(materials.size());
    for (const auto& material : materials)
    {
        // A list entry without a material is stored as a material of zeros.
        const Core3D::MaterialData data = material ? *material : Core3D::MaterialData{};
        write(writer, data.leadingText);
        writeTriple(writer, data.firstTriple);
        writeTriple(writer, data.secondTriple);
        writeTriple(writer, data.thirdTriple);
        writer.value(data.singleValue);
        write(writer, data.textureFile);
    }

    writer.array(object.getMaterialIndices());
    const auto& names = object.getMeshNames();
    writer.count(names.size());
    for (const auto& name : names)
        write(writer, name);
    writer.array(object.getIndexCount());
    writer.array(object.getIndexOffset());

    const auto& box = object.getBoundingBox();
    const double corners[6] = {box.GetMin().x, box.GetMin().y, box.GetMin().z,
                               box.GetMax().x, box.GetMax().y, box.GetMax().z};
    writer.bytes(corners, sizeof(corners));
    writer.finish();
}

std::unique_ptr<DataObjects::Object3D> Object3DSet::readObject3DFromFile(QFile& file) const
{
    RecordReader reader(file);
    auto vertices = reader.array<DataObjects::Object3D::Vertex>();
    auto normals = reader.array<DataObjects::Object3D::Normal>();
    auto indices = reader.array<std::uint32_t>();

    const std::uint64_t listCount = reader.count(8);
    std::vector<std::vector<float>> lists(static_cast<std::size_t>(listCount));
    for (auto& list : lists)
        list = reader.array<float>();

    auto object = std::make_unique<DataObjects::Object3D>(std::move(vertices), std::move(normals), std::move(indices),
                                                          std::move(lists));

    const std::uint64_t textureCount = reader.count(8);
    std::vector<Core3D::SurfaceTexture> textures;
    textures.reserve(static_cast<std::size_t>(textureCount));
    for (std::uint64_t i = 0; i < textureCount; ++i)
    {
        const auto width = reader.value<std::uint32_t>();
        const auto height = reader.value<std::uint32_t>();
        // width x height fits 64 bits, the product with the pixel size need not.
        const std::uint64_t pixelCount = std::uint64_t(width) * height;
        if (pixelCount > reader.left() / sizeof(RgbQuad))
            reader.corrupt();
        const std::uint64_t pixelBytes = pixelCount * sizeof(RgbQuad);
        Core3D::SurfaceTexture texture(width, height);
        if (texture.pixels)
            reader.bytes(texture.pixels.get(), pixelBytes);
        textures.push_back(std::move(texture));
    }
    object->setTextures(textures);

    const std::uint64_t materialCount = reader.count(MinimumMaterialBytes);
    std::vector<std::shared_ptr<Core3D::MaterialData>> materials;
    materials.reserve(static_cast<std::size_t>(materialCount));
    for (std::uint64_t i = 0; i < materialCount; ++i)
    {
        auto material = std::make_shared<Core3D::MaterialData>();
        read(reader, material->leadingText);
        reader.bytes(material->firstTriple.data(), sizeof(material->firstTriple));
        reader.bytes(material->secondTriple.data(), sizeof(material->secondTriple));
        reader.bytes(material->thirdTriple.data(), sizeof(material->thirdTriple));
        material->singleValue = reader.value<float>();
        read(reader, material->textureFile);
        materials.push_back(std::move(material));
    }
    object->setMaterials(materials);

    object->setMaterialIndices(reader.array<std::uint32_t>());
    const std::uint64_t nameCount = reader.count(8);
    std::vector<QString> names(static_cast<std::size_t>(nameCount));
    for (auto& name : names)
        read(reader, name);
    object->setMeshNames(names);
    object->setIndexCount(reader.array<std::uint32_t>());
    object->setIndexOffset(reader.array<std::uint32_t>());

    double corners[6] = {};
    reader.bytes(corners, sizeof(corners));
    const DataObjects::Object3D::Box::Point min(corners[0], corners[1], corners[2]);
    const DataObjects::Object3D::Box::Point max(corners[3], corners[4], corners[5]);
    // A box keeps its corners exactly only while it is ordered; any empty box reads as the
    // empty box, which is what an object without vertices has.
    if (min.x <= max.x && min.y <= max.y && min.z <= max.z)
        object->setBoundingBox(DataObjects::Object3D::Box(min, max));
    else
        object->setBoundingBox(DataObjects::Object3D::Box());
    return object;
}
} // namespace SetApi
