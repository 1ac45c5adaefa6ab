// Feeds settings documents to the shape readers: the input is parsed as the XML text of a
// settings document, and its node "s" (or the root when there is none) is read as a shape
// collection and as every shape class. Reading must give defaults or report; any exception
// other than one of the settings store's own, a crash, a sanitizer report or an allocation
// beyond libFuzzer's limit is a finding. A collection that was read is written again and
// every closed shape drawn into an overlay.

#include "Core/Common/SettingsDocument.h"
#include "Core/Common/StorageErrors.h"
#include "Core/DataObjects/AngleMeasurementShape.h"
#include "Core/DataObjects/ArrowedRangeShape.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/AxisShape.h"
#include "Core/DataObjects/EllipseShape.h"
#include "Core/DataObjects/LineShape.h"
#include "Core/DataObjects/MarkDefinitionShape.h"
#include "Core/DataObjects/PointShape.h"
#include "Core/DataObjects/PolygonShape.h"
#include "Core/DataObjects/RangeShape.h"
#include "Core/DataObjects/RectangleShape.h"
#include "Core/DataObjects/Shape.h"
#include "Core/DataObjects/ShapeToOverlay.h"
#include "Core/DataObjects/TextShape.h"
#include "Core/DataObjects/TwoPointShape.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace DataObjects;

namespace
{
std::vector<std::unique_ptr<ShapeBase>> everyShape()
{
    std::vector<std::unique_ptr<ShapeBase>> shapes;
    for (const char* type : {"ArrowedRange", "AxisShape", "Ellipse", "Line", "MarkDefinition", "Point", "Polygon",
                             "Range", "Rectangle", "Text", "TwoPointShape"})
        shapes.push_back(ShapeFactory::instance().createShape(QString::fromLatin1(type)));
    shapes.push_back(std::make_unique<PolylineShape>(std::vector<Math::Point2T<double>>(), false, false));
    shapes.push_back(std::make_unique<AngleMeasurementShape>(std::vector<Math::Point2T<double>>()));
    return shapes;
}

void drawClosed(const ShapeBase& shape)
{
    const auto* area = dynamic_cast<const AreaShapeBase*>(&shape);
    const QString type = shape.GetTypeId();
    if (area == nullptr || (type != "Polygon" && type != "Ellipse" && type != "Rectangle"))
        return;
    AttributesContainer attributes;
    AddShapeToOverlayAttribute(attributes, *area, 0xff0000ffu, 2, -1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Storage::SettingsStringBasedDocument doc(xml);
    std::shared_ptr<Storage::Settings> node;
    try
    {
        node = doc.Contains("s") ? doc.GetNode("s") : nullptr;
    }
    catch (const Storage::StorageError&)
    {
        return 0;
    }
    const Storage::Settings& source = node ? *node : static_cast<const Storage::Settings&>(doc);
    try
    {
        Shapes shapes;
        shapes.DeserializeFrom(source);
        Storage::SettingsStringBasedDocument written;
        shapes.SerializeTo(written);
        for (const auto& shape : shapes.GetShapes())
            drawClosed(*shape);
    }
    catch (const Storage::StorageError&)
    {
    }
    for (const std::unique_ptr<ShapeBase>& shape : everyShape())
    {
        try
        {
            shape->DeserializeFrom(source);
            (void)(*shape == *shape->Clone());
            drawClosed(*shape);
        }
        catch (const Storage::StorageError&)
        {
        }
    }
    return 0;
}
