#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/DataType.h"
#include "Core/Common/BoundingBox.h"
#include "Core/Common/Euclidean.h"
#include "Core/Common/Point.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Core3D
{
//! One material of a mesh. The object interprets only the texture file; the other fields
//! are kept for whoever fills them (the 3D-object set files and the host).
struct WEXBASE_EXPORT MaterialData
{
    QString leadingText;
    std::array<float, 3> firstTriple{};
    std::array<float, 3> secondTriple{};
    std::array<float, 3> thirdTriple{};
    float singleValue = 0.0f;
    //! Path of the texture image file.
    QString textureFile;
};

//! One texture image: width x height colour pixels. Copies share the pixel array.
struct WEXBASE_EXPORT SurfaceTexture
{
    //! 0 x 0, no pixel array.
    SurfaceTexture() = default;
    //! width x height pixels, all bytes zero; no array when the product is 0. A product
    //! that no memory can hold is refused with RTE::OutOfRangeError.
    SurfaceTexture(std::uint32_t width, std::uint32_t height);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<RgbQuad[]> pixels;
};
} // namespace Core3D

namespace DataObjects
{
//! The data object of a textured triangle mesh placed in space ("Asset"): vertices,
//! normals, a triangle index list divided into named meshes, materials and textures, a
//! bounding box and a rigid transformation applied about the centre of that box.
//!
//! The per-mesh tables are kept as given. The derived shift transformations follow the
//! box: they are recomputed whenever the box is set or computed. Copies share the material
//! records and the texture pixel arrays.
class WEXBASE_EXPORT Object3D : public Variant
{
public:
    using Vertex = Math::Point3T<float>;
    using Normal = Math::Vector3T<float>;
    using Box = Math::BoundingBoxT<double>;

    //! Everything empty, identity transformations, the empty box.
    Object3D();
    //! The vectors become the object's; the box is not computed.
    Object3D(const std::vector<Vertex>& vertices, const std::vector<Normal>& normals,
             const std::vector<std::uint32_t>& indices);
    Object3D(std::vector<Vertex>&& vertices, std::vector<Normal>&& normals, std::vector<std::uint32_t>&& indices);
    Object3D(const std::vector<Vertex>& vertices, const std::vector<Normal>& normals,
             const std::vector<std::uint32_t>& indices, const std::vector<std::vector<float>>& textureUV);
    Object3D(std::vector<Vertex>&& vertices, std::vector<Normal>&& normals, std::vector<std::uint32_t>&& indices,
             std::vector<std::vector<float>>&& textureUV);
    //! Every field, pose and name included.
    Object3D(const Object3D& other);
    Object3D(Object3D&& other) noexcept;
    Object3D& operator=(const Object3D& other);
    Object3D& operator=(Object3D&& other) noexcept;
    ~Object3D() override;

    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    const std::vector<Normal>& getNormals() const { return m_normals; }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices; }
    const std::vector<std::vector<float>>& getTextureUV() const { return m_textureUV; }
    const std::vector<std::shared_ptr<Core3D::MaterialData>>& getMaterials() const { return m_materials; }
    const std::vector<Core3D::SurfaceTexture>& getTextures() const { return m_textures; }
    const std::vector<std::uint32_t>& getMaterialIndices() const { return m_materialIndices; }
    const std::vector<QString>& getMeshNames() const { return m_meshNames; }
    const std::vector<std::uint32_t>& getIndexCount() const { return m_indexCount; }
    const std::vector<std::uint32_t>& getIndexOffset() const { return m_indexOffset; }
    const Box& getBoundingBox() const { return m_boundingBox; }
    const Math::Euclidean& getTransformation() const { return m_transformation; }
    const Math::Euclidean& shiftToZeroAndScale() const { return m_shiftToZeroAndScale; }
    const Math::Euclidean& shiftBackFromZero() const { return m_shiftBackFromZero; }
    AttributesContainer& getAttributes() { return m_attributes; }
    const AttributesContainer& getAttributes() const { return m_attributes; }
    QString getName() const { return m_name; }
    double getMaxTriangleLength() const { return m_maxTriangleLength; }
    //! Always 1.
    double getScaling() const { return 1.0; }
    bool hasMeshes() const { return !m_indices.empty(); }

    void setMeshNames(const std::vector<QString>& names) { m_meshNames = names; }
    void setIndexCount(const std::vector<std::uint32_t>& counts) { m_indexCount = counts; }
    void setIndexOffset(const std::vector<std::uint32_t>& offsets) { m_indexOffset = offsets; }
    void setMaterialIndices(const std::vector<std::uint32_t>& indices) { m_materialIndices = indices; }
    void setMaterials(const std::vector<std::shared_ptr<Core3D::MaterialData>>& materials) { m_materials = materials; }
    void setTextures(const std::vector<Core3D::SurfaceTexture>& textures) { m_textures = textures; }
    void setName(const QString& name) { m_name = name; }
    void setTransformation(const Math::Euclidean& transformation) { m_transformation = transformation; }

    //! Stores the box and recomputes the derived transformations.
    void setBoundingBox(const Box& box);
    //! The box of the vertices (NaN coordinates take no part; no vertices give the empty
    //! box), then the derived transformations.
    void computeBoundingBox();
    //! The shifts between the box centre and the origin, and their inverses.
    void updateShiftAndScaleTransforms();
    //! Shift back from zero x transformation x shift to zero: the transformation rotates
    //! about the box centre.
    Math::Euclidean getWorldTransform() const;
    //! Sets the transformation so that getWorldTransform() gives `world`.
    void setWorldTransform(const Math::Euclidean& world);
    //! The axis-aligned box of the box corners under the world transform; the empty box
    //! stays empty.
    Box calculateWorldBoundingBox() const;
    //! Multiplies every vertex coordinate by the factor (in single precision, about the
    //! origin), then computes the box. Normals stay.
    void scaleVertices(double factor);
    //! Stores the longest edge of the whole triangles of the index list (a trailing
    //! incomplete triangle is not one). An index beyond the vertices is refused with
    //! RTE::OutOfRangeError before anything is stored.
    void computeMaxTriangleLength();
    //! The number of distinct existing files that the materials name as textures.
    unsigned int getTextureCount() const;

    //! "Asset".
    QString getTypeIdentifier() const override;
    //! Global attributes: a copy of the object's attributes; no frames.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! A copy of the geometry, box, per-mesh tables, attributes and transformation, sharing
    //! materials and texture pixels; the name stays empty and the triangle length 0.
    std::unique_ptr<Object3D> createCopyAsObject3D() const;
    //! A complete copy, name and transformation included.
    std::unique_ptr<Variant> createCopy() const override;

private:
    std::vector<Vertex> m_vertices;
    std::vector<Normal> m_normals;
    std::vector<std::uint32_t> m_indices;
    std::vector<std::shared_ptr<Core3D::MaterialData>> m_materials;
    std::vector<Core3D::SurfaceTexture> m_textures;
    std::vector<std::uint32_t> m_materialIndices;
    std::vector<std::vector<float>> m_textureUV;
    Math::Euclidean m_transformation;
    Box m_boundingBox;
    Math::Euclidean m_shiftToZeroAndScale;
    Math::Euclidean m_shiftBackFromZero;
    Math::Euclidean m_inverseShiftToZeroAndScale;
    Math::Euclidean m_inverseShiftBackFromZero;
    QString m_name;
    std::vector<QString> m_meshNames;
    std::vector<std::uint32_t> m_indexCount;
    std::vector<std::uint32_t> m_indexOffset;
    double m_maxTriangleLength = 0.0;
    AttributesContainer m_attributes;
};
} // namespace DataObjects
