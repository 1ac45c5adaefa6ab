/*
 * Holds a triangle mesh with its materials, and keeps the transformations that place it in space
 * in step with its bounding box. Each way of setting the box ends in
 * updateShiftAndScaleTransforms, which caches the shifts to and from the box centre together with
 * their inverses. getWorldTransform wraps the stored pose in these shifts, and setWorldTransform
 * uses the inverses to get the pose back. The constructors that take geometry leave the box alone,
 * so a caller has to set or compute it before the pose turns about the mesh centre.
 */
#include "Core/DataObjects/Object3D.h"

#include "Core/Common/Exception.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <utility>

namespace Core3D
{
SurfaceTexture::SurfaceTexture(std::uint32_t textureWidth, std::uint32_t textureHeight)
    : width(textureWidth), height(textureHeight)
{
    // The product is formed in 64 bits: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits
    // and look like an empty texture.
    const std::uint64_t count = std::uint64_t(textureWidth) * std::uint64_t(textureHeight);
    if (count == 0)
        return;
    // Dividing the limit avoids the overflow that multiplying count by the pixel size could cause.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(RgbQuad))
        RTE_THROW(RTE::OutOfRangeError,
                  QStringLiteral("A texture of %1 x %2 pixels is too large.").arg(textureWidth).arg(textureHeight));
    // The trailing parentheses zero the pixels; the array form of shared_ptr releases them with
    // delete[].
    pixels = std::shared_ptr<RgbQuad[]>(new RgbQuad[static_cast<std::size_t>(count)]());
}
} // namespace Core3D

namespace DataObjects
{
Object3D::Object3D() = default;

Object3D::Object3D(const std::vector<Vertex>& vertices, const std::vector<Normal>& normals,
                   const std::vector<std::uint32_t>& indices)
    : m_vertices(vertices), m_normals(normals), m_indices(indices)
{
}

Object3D::Object3D(std::vector<Vertex>&& vertices, std::vector<Normal>&& normals, std::vector<std::uint32_t>&& indices)
    : m_vertices(std::move(vertices)), m_normals(std::move(normals)), m_indices(std::move(indices))
{
}

Object3D::Object3D(const std::vector<Vertex>& vertices, const std::vector<Normal>& normals,
                   const std::vector<std::uint32_t>& indices, const std::vector<std::vector<float>>& textureUV)
    : m_vertices(vertices), m_normals(normals), m_indices(indices), m_textureUV(textureUV)
{
}

Object3D::Object3D(std::vector<Vertex>&& vertices, std::vector<Normal>&& normals, std::vector<std::uint32_t>&& indices,
                   std::vector<std::vector<float>>&& textureUV)
    : m_vertices(std::move(vertices)), m_normals(std::move(normals)), m_indices(std::move(indices)),
      m_textureUV(std::move(textureUV))
{
}

// The box and its four derived transformations are copied together, so they still match without
// being recomputed.
Object3D::Object3D(const Object3D& other) = default;
Object3D::Object3D(Object3D&& other) noexcept = default;
Object3D& Object3D::operator=(const Object3D& other) = default;
Object3D& Object3D::operator=(Object3D&& other) noexcept = default;
Object3D::~Object3D() = default;

void Object3D::setBoundingBox(const Box& box)
{
    m_boundingBox = box;
    // The pose itself is left as it is, so a rotated object gets a different world transform when
    // the centre of its box moves.
    updateShiftAndScaleTransforms();
}

void Object3D::computeBoundingBox()
{
    constexpr double largest = std::numeric_limits<double>::max();
    // The limits start inverted, so the first ordinary coordinate replaces both. An axis with
    // nothing but NaN keeps minimum > maximum, which the tests below recognise.
    double minX = largest, minY = largest, minZ = largest;
    double maxX = -largest, maxY = -largest, maxZ = -largest;
    for (const Vertex& vertex : m_vertices)
    {
        const double x = vertex.x;
        const double y = vertex.y;
        const double z = vertex.z;
        // Strict comparisons: a NaN coordinate changes nothing.
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        minZ = z < minZ ? z : minZ;
        maxZ = z > maxZ ? z : maxZ;
    }
    // An axis that no vertex reached stays empty.
    Box box;
    if (minX <= maxX)
        box.SetBoundsX(minX, maxX);
    if (minY <= maxY)
        box.SetBoundsY(minY, maxY);
    if (minZ <= maxZ)
        box.SetBoundsZ(minZ, maxZ);
    setBoundingBox(box);
}

void Object3D::updateShiftAndScaleTransforms()
{
    const Box::Point& minimum = m_boundingBox.GetMin();
    const Box::Point& maximum = m_boundingBox.GetMax();
    // With x from 2 to 6, cx is 4: the shift to zero maps that range to -2..2, and the shift back
    // adds 4 again.
    const double cx = (minimum.x + maximum.x) * 0.5;
    const double cy = (minimum.y + maximum.y) * 0.5;
    const double cz = (minimum.z + maximum.z) * 0.5;

    const double scaling = getScaling();
    m_shiftToZeroAndScale = Math::Euclidean(0.0, 0.0, 0.0, -cx, -cy, -cz);
    // The factor goes on the diagonal of the rotation part while the translation stays at minus
    // the centre. With the present factor 1 the diagonal is that of the identity.
    m_shiftToZeroAndScale.R().M1() = scaling;
    m_shiftToZeroAndScale.R().M5() = scaling;
    m_shiftToZeroAndScale.R().M9() = scaling;
    m_shiftBackFromZero = Math::Euclidean(0.0, 0.0, 0.0, cx, cy, cz);
    // The inverses are taken last, after the diagonal is written; setWorldTransform relies on them
    // matching the forward transformations.
    m_inverseShiftToZeroAndScale = m_shiftToZeroAndScale.GetInverted();
    m_inverseShiftBackFromZero = m_shiftBackFromZero.GetInverted();
}

Math::Euclidean Object3D::getWorldTransform() const
{
    // The product acts from right to left. With the centre at x = 4 and a half turn about z, x = 6
    // is shifted to 2, turned to -2 and shifted back to 2.
    return m_shiftBackFromZero * m_transformation * m_shiftToZeroAndScale;
}

void Object3D::setWorldTransform(const Math::Euclidean& world)
{
    // Solves world = back * pose * toZero for the pose. Matrix products do not commute, so each
    // inverse must stay on its own side.
    m_transformation = m_inverseShiftBackFromZero * world * m_inverseShiftToZeroAndScale;
}

Object3D::Box Object3D::calculateWorldBoundingBox() const
{
    // An empty box has no real corners, and mapping its limits would produce a box that looks
    // filled.
    if (m_boundingBox.IsEmpty())
        return Box();
    const Math::Euclidean world = getWorldTransform();
    const Box::Point& minimum = m_boundingBox.GetMin();
    const Box::Point& maximum = m_boundingBox.GetMax();
    constexpr double largest = std::numeric_limits<double>::max();
    Box::Point low(largest, largest, largest);
    Box::Point high(-largest, -largest, -largest);
    // Bits 0, 1 and 2 of the counter choose the maximum of x, y and z: corner 5 (binary 101) is
    // maximum x, minimum y, maximum z. All eight are mapped because a rotation can make any of
    // them the outermost.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Box::Point mapped =
            world * Box::Point((corner & 1) ? maximum.x : minimum.x, (corner & 2) ? maximum.y : minimum.y,
                               (corner & 4) ? maximum.z : minimum.z);
        low = Box::Point(std::min(low.x, mapped.x), std::min(low.y, mapped.y), std::min(low.z, mapped.z));
        high = Box::Point(std::max(high.x, mapped.x), std::max(high.y, mapped.y), std::max(high.z, mapped.z));
    }
    return Box(low, high);
}

void Object3D::scaleVertices(double factor)
{
    const float scale = static_cast<float>(factor);
    for (Vertex& vertex : m_vertices)
    {
        vertex.x *= scale;
        vertex.y *= scale;
        vertex.z *= scale;
    }
    // Scaling about the origin moves the centre too: x from 2 to 6 times 2 becomes 4 to 12, and
    // the centre goes from 4 to 8. The box and the shifts must therefore be renewed.
    computeBoundingBox();
}

void Object3D::computeMaxTriangleLength()
{
    // Widening to double before subtracting keeps the difference of two large floats from
    // overflowing. Squared lengths suffice for comparing, so one root at the end is enough.
    const auto squaredDistance = [](const Vertex& a, const Vertex& b) {
        const double dx = double(a.x) - double(b.x);
        const double dy = double(a.y) - double(b.y);
        const double dz = double(a.z) - double(b.z);
        return dx * dx + dy * dy + dz * dz;
    };

    const std::size_t vertexCount = m_vertices.size();
    // Integer division drops an incomplete triangle: 7 indices give 2 triangles.
    const std::size_t wholeTriangles = m_indices.size() / 3;
    const std::uint32_t* index = m_indices.data();
    double longest = 0.0;
    for (std::size_t triangle = 0; triangle < wholeTriangles; ++triangle, index += 3)
    {
        const std::uint32_t ia = index[0];
        const std::uint32_t ib = index[1];
        const std::uint32_t ic = index[2];
        // One comparison per triangle: the largest of its indices.
        const std::uint32_t highest = std::max({ia, ib, ic});
        // The check has to come before the vertices are accessed. Since the member is written
        // after the loop, a throw leaves the previous length in place.
        if (highest >= vertexCount)
            RTE_THROW(RTE::OutOfRangeError,
                      QStringLiteral("Triangle %1 names vertex %2, beyond the %3 vertices of the object.")
                          .arg(triangle)
                          .arg(highest)
                          .arg(vertexCount));
        const Vertex& a = m_vertices[ia];
        const Vertex& b = m_vertices[ib];
        const Vertex& c = m_vertices[ic];
        // The current longest stands first because std::max keeps an earlier element unless a
        // later one compares greater, so a NaN distance is passed over.
        longest = std::max({longest, squaredDistance(a, b), squaredDistance(a, c), squaredDistance(c, b)});
    }
    // Edges 3, 4 and 5 give the squares 9, 16 and 25 and thus the length 5; without triangles the
    // result is 0.
    m_maxTriangleLength = std::sqrt(longest);
}

unsigned int Object3D::getTextureCount() const
{
    // Files are told apart by their path text, so materials with the same path count once, and two
    // spellings of one path count twice. The disk is asked anew on each call.
    std::set<QString> files;
    for (const auto& material : m_materials)
    {
        if (material && !material->textureFile.isEmpty() && QFile::exists(material->textureFile))
            files.insert(material->textureFile);
    }
    return static_cast<unsigned int>(files.size());
}

QString Object3D::getTypeIdentifier() const
{
    return TypeIdentifier::Asset;
}

GlobalAndFrameAttributes Object3D::getAllAttributes() const
{
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes = m_attributes;
    return attributes;
}

std::unique_ptr<Object3D> Object3D::createCopyAsObject3D() const
{
    auto copy = std::make_unique<Object3D>(m_vertices, m_normals, m_indices, m_textureUV);
    // Goes through the setter so that the copy also gets its shift transformations, which the
    // constructor does not derive.
    copy->setBoundingBox(m_boundingBox);
    copy->m_meshNames = m_meshNames;
    copy->m_indexCount = m_indexCount;
    copy->m_indexOffset = m_indexOffset;
    copy->m_materialIndices = m_materialIndices;
    // This copies the pointers: a change to a material record made through the copy also shows in
    // this object.
    copy->m_materials = m_materials;
    copy->m_textures = m_textures;
    copy->m_attributes.clear();
    copy->m_attributes.addAttributes(m_attributes, true);
    // The pose goes with the copy: a set handing out copies keeps its objects in place.
    copy->m_transformation = m_transformation;
    return copy;
}

std::unique_ptr<Variant> Object3D::createCopy() const
{
    return std::make_unique<Object3D>(*this);
}
} // namespace DataObjects
