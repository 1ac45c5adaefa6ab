// 3-D mesh objects: the bounding box and the transformation about its centre, the world
// box, scaling, the longest triangle edge with its index checks, textures, and copies
// that keep the pose.

#include "Core/DataObjects/Object3D.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using Box = Object3D::Box;
using Vertex = Object3D::Vertex;

namespace
{
// An empty box holds its corners swapped, min at +largest and max at -largest, so the first finite
// point taken in becomes both corners.
constexpr double largest = std::numeric_limits<double>::max();
// NaN is unequal even to itself, so checks on a coordinate holding this value have to ask
// std::isnan.
constexpr float floatNan = std::numeric_limits<float>::quiet_NaN();

// The tolerance is absolute and suits the single-digit coordinates used here. It is needed because
// the cosine of pi / 2 is not exactly 0 in double, so a turned point misses its whole numbers by a
// tiny amount.
void expectPointNear(const Math::Point3T<double>& actual, const Math::Point3T<double>& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// Asks for the exact swapped corners as well as IsEmpty(), so a box that was emptied and then
// moved or turned would fail.
void expectEmptyBox(const Box& box)
{
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.GetMin(), Box::Point(largest, largest, largest));
    EXPECT_EQ(box.GetMax(), Box::Point(-largest, -largest, -largest));
}

// The turn takes (x, y, z) to (-y, x, z), and the shift is added after it. With the shift (1, 0,
// -1) the point (2, -1, -3), already turned, ends at (3, -1, -4).
Math::Euclidean quarterTurnAboutZ(double tx = 0.0, double ty = 0.0, double tz = 0.0)
{
    return Math::Euclidean(0.0, 0.0, std::numbers::pi / 2, tx, ty, tz);
}

// A triangle with sides 3, 4 and 5. Neither its box nor its longest edge is known until the
// compute methods are called, which the copy test does itself.
Object3D triangleObject()
{
    return Object3D(std::vector<Vertex>{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, std::vector<Object3D::Normal>{},
                    std::vector<std::uint32_t>{0, 1, 2});
}
} // namespace

// Construction derives nothing from the vertices: box, edge length and pose keep their start
// values until a setter or a compute method is called.
TEST(Object3D, FreshObjects)
{
    struct Case
    {
        const char* name;
        std::function<Object3D()> make;
        // True just for the cases that pass indices; vertices and normals alone do not count as
        // meshes.
        bool meshes;
    };
    const std::vector<Vertex> vertices{{1, 2, 3}};
    const std::vector<Object3D::Normal> normals{{0, 0, 1}, {0, 1, 0}};
    // Three equal indices form a triangle without area, which is still enough for hasMeshes().
    const std::vector<std::uint32_t> indices{0, 0, 0};
    const std::vector<std::vector<float>> uv{{0.5f, 0.5f}};
    const std::vector<Case> cases = {
        {"default", [] { return Object3D(); }, false},
        {"copied vectors", [&] { return Object3D(vertices, normals, indices); }, true},
        {"copied vectors, no indices", [&] { return Object3D(vertices, normals, {}); }, false},
        {"moved vectors with texture coordinates",
         [&] {
             // The copies are temporaries that the constructor may empty, so the shared vectors
             // stay whole for the object built after the loop.
             return Object3D(std::vector<Vertex>(vertices), std::vector<Object3D::Normal>(normals),
                             std::vector<std::uint32_t>(indices), std::vector<std::vector<float>>(uv));
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Object3D object = c.make();
        expectEmptyBox(object.getBoundingBox());
        EXPECT_EQ(object.getWorldTransform(), Math::Euclidean());
        EXPECT_EQ(object.getTransformation(), Math::Euclidean());
        EXPECT_EQ(object.hasMeshes(), c.meshes);
        EXPECT_EQ(object.getScaling(), 1.0);
        // 0 here means "not computed yet", the same value that an object without complete
        // triangles gets.
        EXPECT_EQ(object.getMaxTriangleLength(), 0.0);
        EXPECT_TRUE(object.getName().isEmpty());
        EXPECT_EQ(object.getTypeIdentifier(), QStringLiteral("Asset"));
    }
    // Two normals for one vertex are kept as given; the constructor does not match the counts.
    const Object3D full(vertices, normals, indices, uv);
    EXPECT_EQ(full.getNormals().size(), 2u);
    EXPECT_EQ(full.getTextureUV(), uv);
}

// The transformation rotates about the box centre; setWorldTransform inverts it.
TEST(Object3D, WorldTransformAboutTheBoxCentre)
{
    Object3D object;
    // The centre of this box is (1, 2, 3), the fixed point of the turns below.
    object.setBoundingBox(Box(Box::Point(0, 0, 0), Box::Point(2, 4, 6)));
    // The two shifts are opposites at scaling 1: the first takes the centre to the origin, the
    // second takes the origin back to the centre.
    expectPointNear(object.shiftToZeroAndScale() * Math::Point3T<double>(1, 2, 3), {0, 0, 0});
    expectPointNear(object.shiftBackFromZero() * Math::Point3T<double>(0, 0, 0), {1, 2, 3});

    struct Case
    {
        const char* name;
        Math::Euclidean transformation;
        // The centre is moved by the shift part alone: (1, 2, 3) + (1, 0, -1) = (2, 2, 2).
        Math::Point3T<double> centreImage;
        Math::Point3T<double> cornerImage; // of (0, 0, 0)
    };
    // A quarter turn about z moves (0, 0, 0) - c = (-1, -2, -3) to (2, -1, -3).
    const Case cases[] = {
        {"identity", Math::Euclidean(), {1, 2, 3}, {0, 0, 0}},
        {"quarter turn", quarterTurnAboutZ(), {1, 2, 3}, {3, 1, 0}},
        {"quarter turn and shift", quarterTurnAboutZ(1, 0, -1), {2, 2, 2}, {4, 1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        object.setTransformation(c.transformation);
        const Math::Euclidean world = object.getWorldTransform();
        expectPointNear(world * Math::Point3T<double>(1, 2, 3), c.centreImage);
        // Adding the centre back to the turned corner gives (2, -1, -3) + (1, 2, 3) = (3, 1, 0),
        // and the shift (1, 0, -1) then gives (4, 1, -1).
        expectPointNear(world * Math::Point3T<double>(0, 0, 0), c.cornerImage);

        // The second object needs the same box before it takes the world transform, because the
        // transformation is recovered by undoing the shifts to and from that box's centre. Another
        // centre would give another shift part.
        Object3D other;
        other.setBoundingBox(object.getBoundingBox());
        other.setWorldTransform(world);
        // The way there and back multiplies several rounded matrices, so the result is compared
        // with a tolerance and not with ==.
        EXPECT_TRUE(other.getTransformation().Equals(c.transformation, 1e-12));
    }
}

// The world box is the axis-aligned box around the transformed stored box. For the quarter turn
// the half sizes (1, 2, 3) become (2, 1, 3) about the unmoved centre (1, 2, 3), which gives (-1,
// 1, 0) to (3, 3, 6).
TEST(Object3D, WorldBoundingBox)
{
    struct Case
    {
        const char* name;
        // Nothing here means that no box is set, so the object keeps the empty box it was
        // constructed with.
        std::optional<Box> stored;
        Math::Euclidean transformation;
        std::optional<Box> expected; // nothing: the empty box
    };
    const Box box(Box::Point(0, 0, 0), Box::Point(2, 4, 6));
    const Case cases[] = {
        {"identity gives the stored box", box, Math::Euclidean(), box},
        {"quarter turn about the centre", box, quarterTurnAboutZ(), Box(Box::Point(-1, 1, 0), Box::Point(3, 3, 6))},
        {"shift", box, Math::Euclidean(0, 0, 0, 1, 2, 3), Box(Box::Point(1, 2, 3), Box::Point(3, 6, 9))},
        {"empty box with identity", std::nullopt, Math::Euclidean(), std::nullopt},
        {"empty box with a turn and a shift", std::nullopt, quarterTurnAboutZ(5, 5, 5), std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object3D object;
        if (c.stored)
            object.setBoundingBox(*c.stored);
        object.setTransformation(c.transformation);
        const Box world = object.calculateWorldBoundingBox();
        if (!c.expected)
        {
            // The empty box must come through a turn and a shift unchanged. Transforming its
            // swapped corners like ordinary points would yield a huge box that is no longer empty.
            expectEmptyBox(world);
            continue;
        }
        expectPointNear(world.GetMin(), c.expected->GetMin());
        expectPointNear(world.GetMax(), c.expected->GetMax());
    }
}

// scaleVertices multiplies the coordinates and then derives the box from the result, so no
// separate computeBoundingBox call is needed, not even for the factor 1.
TEST(Object3D, BoundingBoxFromVertices)
{
    struct Case
    {
        const char* name;
        std::vector<Vertex> vertices;
        double factor;
        std::vector<Vertex> scaled;
        // Nothing stands for the empty box, expected when there are no vertices to enclose.
        std::optional<Box> expected;
    };
    // A NaN drops just its own coordinate, not the whole vertex. In the NaN case x comes from 2
    // and 4, y from 1 and 5, z from 1 and 3, so the box runs from (2, 1, 1) to (4, 5, 3).
    const Case cases[] = {
        {"scaled by 2",
         {{1, 1, 1}, {-1, 0, 3}},
         2.0,
         {{2, 2, 2}, {-2, 0, 6}},
         Box(Box::Point(-2, 0, 2), Box::Point(2, 2, 6))},
        {"scaled by 1", {{0.5f, -1, 7}}, 1.0, {{0.5f, -1, 7}}, Box(Box::Point(0.5, -1, 7), Box::Point(0.5, -1, 7))},
        {"NaN coordinates take no part",
         {{floatNan, 1, 1}, {2, floatNan, 3}, {4, 5, floatNan}},
         1.0,
         {{floatNan, 1, 1}, {2, floatNan, 3}, {4, 5, floatNan}},
         Box(Box::Point(2, 1, 1), Box::Point(4, 5, 3))},
        {"no vertices", {}, 3.0, {}, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One normal is always present, even without vertices, so that the check of the normals
        // below has an element to read.
        Object3D object(c.vertices, {{0, 0, 1}}, {});
        object.scaleVertices(c.factor);
        ASSERT_EQ(object.getVertices().size(), c.scaled.size());
        for (std::size_t index = 0; index < c.scaled.size(); ++index)
        {
            const Vertex& actual = object.getVertices()[index];
            const Vertex& expected = c.scaled[index];
            // Plain equality is exact enough because the factors 1, 2 and 3 meet small values that
            // float holds exactly; the second half accepts a NaN where a NaN is expected.
            EXPECT_TRUE(actual.x == expected.x || (std::isnan(actual.x) && std::isnan(expected.x)));
            EXPECT_TRUE(actual.y == expected.y || (std::isnan(actual.y) && std::isnan(expected.y)));
            EXPECT_TRUE(actual.z == expected.z || (std::isnan(actual.z) && std::isnan(expected.z)));
        }
        // Scaling leaves normals alone; multiplying them too would spoil their unit length.
        EXPECT_EQ(object.getNormals()[0], Object3D::Normal(0, 0, 1));
        if (!c.expected)
        {
            expectEmptyBox(object.getBoundingBox());
            // An empty box has no usable centre, so the world transform must stay the identity and
            // not pick up a shift computed from the swapped corners.
            EXPECT_EQ(object.getWorldTransform(), Math::Euclidean());
            continue;
        }
        EXPECT_EQ(object.getBoundingBox().GetMin(), c.expected->GetMin());
        EXPECT_EQ(object.getBoundingBox().GetMax(), c.expected->GetMax());
        // The shifts follow the new box.
        expectPointNear(object.shiftToZeroAndScale() * c.expected->GetCenter(), {0, 0, 0});
    }
}

// computeMaxTriangleLength reads the indices in groups of three, measures the three sides of each
// complete triangle and keeps the longest.
TEST(Object3D, LongestTriangleEdge)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> indices;
        // Nothing for a refused list, which leaves the stored length at its start value 0.
        std::optional<double> length;
        // Nothing means that no exception is expected, which is how thrownMessage reports a call
        // that returns normally.
        std::optional<QString> refusal;
    };
    // Vertices: a 3-4-5 triangle and a far vertex.
    const std::vector<Vertex> vertices{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {0, 0, 12}};
    // {0, 1, 2} has the side of length 5 between its second and third corner, {1, 0, 2} between
    // its first and third, so leaving out a side shows up. In {1, 2, 3} the sides are 5, about
    // 12.37 and sqrt(160), about 12.65. The refusal counts triangles from 0, and index 4 is the
    // first one past four vertices; the 9 in an incomplete group is never looked up.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, 5.0, std::nullopt},
        {"edge c to b counts", {1, 0, 2}, 5.0, std::nullopt},
        {"two triangles", {0, 1, 2, 1, 2, 3}, std::sqrt(16.0 + 144.0), std::nullopt},
        {"no indices", {}, 0.0, std::nullopt},
        {"trailing incomplete triangle ignored", {0, 1, 2, 3, 0}, 5.0, std::nullopt},
        {"only an incomplete triangle", {0, 3}, 0.0, std::nullopt},
        {"index beyond the vertices",
         {0, 1, 2, 0, 4, 1},
         std::nullopt,
         QStringLiteral("Triangle 1 names vertex 4, beyond the 4 vertices of the object.")},
        {"incomplete triangle beyond is no triangle", {0, 1, 2, 9}, 5.0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case, so a length left from an earlier case cannot pass for a
        // result. In the refused list the first triangle is valid with length 5, yet 0 must
        // remain: the length is stored only after all triangles passed.
        Object3D object(vertices, {}, c.indices);
        EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { object.computeMaxTriangleLength(); }), c.refusal);
        // A refused list stores nothing.
        EXPECT_EQ(object.getMaxTriangleLength(), c.length.value_or(0.0));
    }
}

// The count is the number of different texture files that exist on disk, whatever number of
// materials name them.
TEST(Object3D, TextureCountAndTextures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The space and the umlaut check that the path survives the lookup in the file system.
    const QString existing = folder.filePath(QStringLiteral("Stein ä.png"));
    const QString other = folder.filePath(QStringLiteral("other.png"));
    for (const QString& path : {existing, other})
    {
        QFile file(path);
        // Opening for writing creates an empty file, which is enough because the count does not
        // need a readable image.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Each call makes a new object, so two materials for one file differ as pointers and can be
    // recognised as duplicates only by their path.
    const auto material = [](const QString& path) {
        auto data = std::make_shared<Core3D::MaterialData>();
        data->textureFile = path;
        return data;
    };
    struct Case
    {
        const char* name;
        std::vector<std::shared_ptr<Core3D::MaterialData>> materials;
        unsigned int count;
    };
    // In the second case the repeated file counts once, and the missing file and the null pointer
    // count nothing, which leaves 1. In the third the empty path drops out, which leaves 2.
    const Case cases[] = {
        {"none", {}, 0},
        {"same file twice, a missing one, a null one",
         {material(existing), material(existing), material(folder.filePath(QStringLiteral("missing.png"))), nullptr},
         1},
        {"two files and an empty path", {material(existing), material(QString()), material(other)}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object3D object;
        object.setMaterials(c.materials);
        EXPECT_EQ(object.getTextureCount(), c.count);
    }

    // A texture without area gets no pixel array but keeps the sizes it was given.
    const Core3D::SurfaceTexture none(0, 5);
    EXPECT_EQ(none.pixels, nullptr);
    EXPECT_EQ(none.height, 5u);
    const Core3D::SurfaceTexture texture(2, 3);
    ASSERT_NE(texture.pixels, nullptr);
    // 2 * 3 = 6 pixels, all of them initialised by the constructor.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(texture.pixels[index], RgbQuad{});
    // Copying a texture copies the pointer to the pixels, so a pixel written through one copy
    // shows in the other.
    const Core3D::SurfaceTexture shared = texture;
    EXPECT_EQ(shared.pixels.get(), texture.pixels.get());
    const Core3D::MaterialData fresh;
    EXPECT_EQ(fresh.singleValue, 0.0f);
    EXPECT_EQ(fresh.firstTriple, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(fresh.leadingText.isEmpty());
}

// Copies keep the pose: createCopy everything, createCopyAsObject3D all but the name and
// the triangle length. Both share materials and texture pixels.
TEST(Object3D, CopiesKeepThePose)
{
    Object3D source = triangleObject();
    // The box gets the corners (0, 0, 0) and (3, 4, 0), so the pose set below turns about (1.5, 2,
    // 0).
    source.computeBoundingBox();
    source.computeMaxTriangleLength();
    source.setName(QStringLiteral("Flügel"));
    source.setTransformation(quarterTurnAboutZ(1, 2, 3));
    source.setMeshNames({QStringLiteral("wing"), QStringLiteral("tip")});
    // The first mesh takes three indices from offset 0; the second is empty and starts where the
    // first ends.
    source.setIndexCount({3, 0});
    source.setIndexOffset({0, 3});
    source.setMaterialIndices({1, 0});
    // The test keeps its own pointer to compare with the one found in the copies.
    auto material = std::make_shared<Core3D::MaterialData>();
    material->leadingText = QStringLiteral("steel");
    source.setMaterials({material});
    source.setTextures({Core3D::SurfaceTexture(1, 1)});
    source.getAttributes().setValue("Part", QStringLiteral("Rotor"));

    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Object3D>()> copy;
        QString name_;
        double triangleLength;
    };
    // createCopy returns a pointer to a base type, so ownership is moved over by release and a
    // cast. A failed cast gives null, which the assertion in the loop reports.
    const std::vector<Case> cases = {
        {"createCopy",
         [&] { return std::unique_ptr<Object3D>(dynamic_cast<Object3D*>(source.createCopy().release())); },
         QStringLiteral("Flügel"), 5.0},
        {"createCopyAsObject3D", [&] { return source.createCopyAsObject3D(); }, QString(), 0.0},
    };
    // Each copy is made inside the loop, after the previous one was changed. The second round
    // therefore also shows that the first copy's "Part" never reached the source.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Object3D> copy = c.copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getName(), c.name_);
        EXPECT_EQ(copy->getMaxTriangleLength(), c.triangleLength);
        EXPECT_EQ(copy->getTransformation(), source.getTransformation());
        EXPECT_EQ(copy->getWorldTransform(), source.getWorldTransform());
        EXPECT_EQ(copy->getBoundingBox().GetMin(), source.getBoundingBox().GetMin());
        EXPECT_EQ(copy->getBoundingBox().GetMax(), source.getBoundingBox().GetMax());
        // The shifts belong to the pose: a copy with the box but without them would turn about the
        // wrong point.
        EXPECT_EQ(copy->shiftToZeroAndScale(), source.shiftToZeroAndScale());
        EXPECT_EQ(copy->getVertices(), source.getVertices());
        EXPECT_EQ(copy->getIndices(), source.getIndices());
        EXPECT_EQ(copy->getMeshNames(), source.getMeshNames());
        EXPECT_EQ(copy->getIndexCount(), source.getIndexCount());
        EXPECT_EQ(copy->getIndexOffset(), source.getIndexOffset());
        EXPECT_EQ(copy->getMaterialIndices(), source.getMaterialIndices());
        EXPECT_EQ(copy->getAllAttributes().globalAttributes.attributeValue("Part").toString(), QStringLiteral("Rotor"));
        ASSERT_EQ(copy->getMaterials().size(), 1u);
        EXPECT_EQ(copy->getMaterials()[0].get(), material.get());
        ASSERT_EQ(copy->getTextures().size(), 1u);
        EXPECT_EQ(copy->getTextures()[0].pixels.get(), source.getTextures()[0].pixels.get());

        // A material changed through the copy changes for the source; attributes do not.
        copy->getMaterials()[0]->singleValue = 2.5f;
        EXPECT_EQ(source.getMaterials()[0]->singleValue, 2.5f);
        copy->getAttributes().setValue("Part", QStringLiteral("Other"));
        EXPECT_EQ(source.getAttributes().attributeValue("Part").toString(), QStringLiteral("Rotor"));
    }
}
