#pragma once

// Shared pieces of the 3D-object set tests: little-endian byte building for expected file
// contents, a fully populated sample object and the outcome of a call that may throw.

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Object3D.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Object3DTests
{
//! Little-endian bytes, field after field.
class Bytes
{
public:
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& u64(std::uint64_t v) { return raw(&v, 8); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& text(const char* ascii)
    {
        m_bytes.append(ascii);
        return *this;
    }
    Bytes& zeros(int n)
    {
        m_bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    //! The box of an object without vertices: +max three times, then lowest three times.
    Bytes& emptyBox()
    {
        for (int i = 0; i < 3; ++i)
            f64(std::numeric_limits<double>::max());
        for (int i = 0; i < 3; ++i)
            f64(std::numeric_limits<double>::lowest());
        return *this;
    }
    operator QByteArray() const { return m_bytes; }
    QByteArray bytes() const { return m_bytes; }

private:
    Bytes& raw(const void* data, int size)
    {
        m_bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    QByteArray m_bytes;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

//! An object with every list filled: two triangles over four vertices, texture
//! coordinates, a 2 x 3 texture and one without pixels, two materials with non-ASCII
//! texts, two meshes, attributes and a transformation.
inline std::unique_ptr<DataObjects::Object3D> makeSampleObject(float shift = 0.0f)
{
    using V = DataObjects::Object3D::Vertex;
    using N = DataObjects::Object3D::Normal;
    auto object = std::make_unique<DataObjects::Object3D>(
        std::vector<V>{{0.0f + shift, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, {0.0f, 2.0f, -1.0f}, {1.0f, 1.0f, 3.25f}},
        std::vector<N>{{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f}},
        std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}, std::vector<std::vector<float>>{{0.0f, 0.25f, 1.0f}, {}, {0.5f}});
    Core3D::SurfaceTexture texture(2, 3);
    for (int i = 0; i < 6; ++i)
        texture.pixels[i] = RgbQuad{std::uint8_t(i), std::uint8_t(10 + i), std::uint8_t(200 + i), std::uint8_t(255)};
    Core3D::SurfaceTexture withoutPixels;
    withoutPixels.width = 7;
    withoutPixels.height = 9;
    object->setTextures({texture, withoutPixels});
    auto steel = std::make_shared<Core3D::MaterialData>();
    steel->leadingText = QStringLiteral("Stahl äöü");
    steel->firstTriple = {0.1f, 0.2f, 0.3f};
    steel->secondTriple = {1.0f, 0.5f, 0.25f};
    steel->thirdTriple = {-1.0f, 0.0f, 7.0f};
    steel->singleValue = 12.5f;
    steel->textureFile = QStringLiteral("/textures/größe €.png");
    auto plain = std::make_shared<Core3D::MaterialData>();
    object->setMaterials({steel, plain});
    object->setMaterialIndices({1, 0});
    object->setMeshNames({QStringLiteral("Flügel"), QString()});
    object->setIndexCount({3, 3});
    object->setIndexOffset({0, 3});
    object->computeBoundingBox();
    object->getAttributes().setAV("Kamera", DataObjects::AttributeValue(QStringLiteral("links")));
    object->setTransformation(Math::Euclidean(0.1, -0.2, 0.3, 1.0, 2.0, -3.0));
    return object;
}

//! What a call threw: the dynamic type's name ("" when nothing) and the message.
struct Outcome
{
    std::string type;
    QString message;
};

inline Outcome outcomeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return {"VerificationFailed", e.message()};
    }
    catch (const RTE::Exception& e)
    {
        return {typeid(e) == typeid(RTE::Exception) ? "Exception" : "OtherRTE", e.message()};
    }
    catch (const std::out_of_range& e)
    {
        return {"out_of_range", QString::fromUtf8(e.what())};
    }
    catch (const std::exception& e)
    {
        return {"std::exception", QString::fromUtf8(e.what())};
    }
    return {"", QString()};
}
} // namespace Object3DTests
