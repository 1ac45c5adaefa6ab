/*
 * Implements what the shape classes share: the name with its comparison and settings form, a
 * registry of creators by type id, and a collection that writes and reads mixed shapes. On
 * writing, the collection gives each shape a child node and tags it with the type id. On reading,
 * that tag selects the creator, and the new shape then reads its own keys from the same node.
 * Creators must therefore be registered before a collection is read, apart from the two classes
 * createItemShape can build itself.
 */
#include "Core/DataObjects/Shape.h"

#include "Core/DataObjects/AngleMeasurementShape.h"
#include "Core/DataObjects/LineShape.h"
#include "Core/DataObjects/ShapeSettings.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>

namespace DataObjects
{
namespace
{
const QString shapesClass = QStringLiteral("Shapes");
const QString shapeKey = QStringLiteral("Shape");
const QString nameKey = QStringLiteral("Name");

bool fuzzyEqual(double a, double b)
{
    // A relative test against 0 would accept exact equality only, so an absolute bound applies
    // here: 0 and 1e-13 are equal. Otherwise the bound grows with the numbers: 1000 and
    // 1000.0000000001 differ by about 1e-10, which gives 100 <= 1000 and equality, while 1 and
    // 1.00000000001 give 10 > 1 and differ.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// The shape of an item's class: through the factory, and for the two classes that
// write their items without class and have no creator of their own, directly.
std::unique_ptr<ShapeBase> createItemShape(const QString& type)
{
    try
    {
        // The factory is asked first, so a creator registered for one of the two classes below
        // takes precedence over the direct construction.
        return ShapeFactory::instance().createShape(type);
    }
    catch (const RTE::InvalidRequest&)
    {
        if (type == PolylineShape::GetStaticTypeId())
            return std::make_unique<PolylineShape>(std::vector<Math::Point2T<double>>(), false, false);
        if (type == AngleMeasurementShape::GetStaticTypeId())
            return std::make_unique<AngleMeasurementShape>(std::vector<Math::Point2T<double>>());
        // Rethrowing keeps the factory's message, which Shapes::DeserializeFrom reports on the
        // node.
        throw;
    }
}
} // namespace

I_Shape::~I_Shape() = default;

ShapeBase::~ShapeBase() = default;

QString ShapeBase::GetName() const
{
    return m_name;
}

void ShapeBase::SetName(const QString& name)
{
    m_name = name;
}

bool ShapeBase::operator==(const I_Shape& other) const
{
    // The cast accepts every class derived from ShapeBase, so shapes of different classes with the
    // same name are equal at this level; type and geometry are not compared.
    const auto* shape = dynamic_cast<const ShapeBase*>(&other);
    return shape != nullptr && shape->m_name == m_name;
}

bool ShapeBase::operator!=(const I_Shape& other) const
{
    // The call to the virtual operator== makes a derived class's override decide this result too.
    return !(*this == other);
}

void ShapeBase::SerializeTo(Storage::Settings& node) const
{
    node.Set(nameKey, m_name);
    node.SetClass(GetTypeId());
}

void ShapeBase::DeserializeFrom(const Storage::Settings& node)
{
    if (node.IsClass(GetTypeId()))
        m_name = Private::readSetting(node, nameKey, QString());
    else
        m_name.clear();
}

bool FuzzyPointsEqual(const QPointF& a, const QPointF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

ShapeFactory::ShapeFactory() = default;

ShapeFactory::~ShapeFactory() = default;

ShapeFactory& ShapeFactory::instance()
{
    // A function-local static is built on first use, so creators registered during the static
    // initialization of other sources find the factory ready.
    static ShapeFactory factory;
    return factory;
}

void ShapeFactory::registerCreator(const QString& type, Creator creator)
{
    if (type.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Bad ShapeFactory::registerCreator(): Empty type string"));
    if (!creator)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Bad ShapeFactory::registerCreator(): Empty creator"));
    // QHash::insert would silently replace an existing creator, hence the test before it.
    if (m_creators.contains(type))
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("Creator for shape type '%1' already registered").arg(type));
    m_creators.insert(type, std::move(creator));
}

std::unique_ptr<ShapeBase> ShapeFactory::createShape(const QString& type) const
{
    const auto found = m_creators.constFind(type);
    if (found == m_creators.constEnd())
        RTE_THROW(RTE::InvalidRequest, QStringLiteral("No creator for shape type '%1'").arg(type));
    // The first call operator yields the stored creator, the second runs it.
    std::unique_ptr<ShapeBase> result = found.value()();
    RTE_ASSERT(result);
    return result;
}

void ShapeFactory::clear()
{
    // Afterwards createShape throws for every type until creators are registered again.
    m_creators.clear();
}

Shapes::Shapes() = default;

Shapes::~Shapes() = default;

void Shapes::Add(std::shared_ptr<ShapeBase> shape)
{
    if (!shape)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Shapes::Add(): empty shape"));
    m_shapes.push_back(std::move(shape));
}

void Shapes::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(shapesClass);
    // A compound value replaces a plain setting of its name; the items do the same.
    if (node.Contains(shapeKey) && !node.IsCollection(shapeKey))
        node.Remove(shapeKey);
    for (const std::shared_ptr<ShapeBase>& shape : m_shapes)
    {
        const std::shared_ptr<Storage::Settings> item =
            node.CreateChild(shapeKey, true, node.GetNextCollectionIndex(shapeKey));
        shape->SerializeTo(*item);
        // Polylines and angle measurements write no class of their own; the item
        // needs it to be read back.
        item->SetClass(shape->GetTypeId());
    }
}

void Shapes::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(shapesClass))
    {
        m_shapes.clear();
        return;
    }
    // Item i as GetClass(key, i) and ReadCollectionItem take it: none at all when there is
    // no item 0, and none for an index without item; such an item has the empty type.
    const bool collection = node.IsCollection(shapeKey);
    for (std::shared_ptr<Storage::Settings> item : node.GetCollectionItems(shapeKey))
    {
        if (!collection)
            item.reset();
        try
        {
            // A missing item yields the empty type, for which registerCreator accepts no creator,
            // so createShape throws and the entry is not taken from the factory.
            std::unique_ptr<ShapeBase> shape = createItemShape(item ? item->GetClass() : QString());
            if (item)
                shape->DeserializeFrom(*item);
            // The shape is appended only after it has read itself; if reading throws, the
            // half-filled shape is destroyed and the loop goes on with the next item.
            m_shapes.push_back(std::shared_ptr<ShapeBase>(std::move(shape)));
        }
        catch (const RTE::Exception& error)
        {
            node.Report(error.message());
        }
    }
}

bool Private::registerShapeCreator(const QString& type, ShapeFactory::Creator creator)
{
    ShapeFactory::instance().registerCreator(type, std::move(creator));
    // The constant result lets the call serve as the initializer of a variable. Failure shows as
    // an exception from registerCreator instead, and one that leaves a static initializer ends the
    // program.
    return true;
}
} // namespace DataObjects
