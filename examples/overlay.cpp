// Shapes and overlay records: a polygon, an ellipse, a rectangle and a polyline are stored
// as a shape collection in a settings document and read back; the closed ones are drawn
// into the "Overlay" attribute of frame 0 of a buffer, the buffer goes through an IM7
// file, and the records that come back are printed. The last line is the verdict: every
// shape reads back equal to the one stored (none missing, none added) and the overlay
// read from the file equals the one drawn; the exit code is 1 when not.
//
// Usage: overlay [folder]   (the file goes to a temporary folder unless one is given)

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/AreaShapeBase.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/EllipseShape.h"
#include "Core/DataObjects/LineShape.h"
#include "Core/DataObjects/PolygonShape.h"
#include "Core/DataObjects/RectangleShape.h"
#include "Core/DataObjects/Shape.h"
#include "Core/DataObjects/ShapeToOverlay.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

using namespace DataObjects;
using Point = Math::Point2T<double>;

namespace
{
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

Shapes regions()
{
    Shapes shapes;
    auto polygon = std::make_shared<PolygonShape>(std::vector<Point>{{0, 0}, {4, 0}, {0, 3}}, true, 0);
    polygon->SetName(QStringLiteral("Triangle"));
    shapes.Add(polygon);
    auto ellipse = std::make_shared<EllipseShape>(Point(16, 12), 6, 4, 30, true, 0);
    ellipse->SetName(QStringLiteral("Spot"));
    shapes.Add(ellipse);
    auto rectangle = std::make_shared<RectangleShape>(Point(5, 8), Point(1, 2), false, 0);
    rectangle->SetName(QStringLiteral("Background"));
    shapes.Add(rectangle);
    shapes.Add(std::make_shared<PolylineShape>(std::vector<Point>{{0, 10}, {10, 12}, {20, 10}}, false, true));
    return shapes;
}

int run(const QString& folder)
{
    const Shapes written = regions();
    Storage::SettingsStringBasedDocument settings;
    settings.Set(QStringLiteral("Regions"), written);
    const Storage::SettingsStringBasedDocument stored(settings.GetContent());
    Shapes read;
    stored.Read(QStringLiteral("Regions"), read);
    out() << "Read " << read.GetSize() << " of " << written.GetSize() << " shapes back from the settings document:\n";
    // Both lists in full: a shape missing from or added to the list read back counts too.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::max(read.GetSize(), written.GetSize()); ++i)
    {
        const bool inRead = i < read.GetSize();
        const bool inWritten = i < written.GetSize();
        const ShapeBase& shape = inRead ? *read.GetShapes()[i] : *written.GetShapes()[i];
        const bool equal = inRead && inWritten && shape == *written.GetShapes()[i];
        differing += equal ? 0 : 1;
        out() << "  " << shape.GetTypeId() << " \"" << shape.GetName() << "\" "
              << (equal ? "equal" : !inRead ? "MISSING" : !inWritten ? "NOT WRITTEN" : "NOT EQUAL") << '\n';
    }

    const std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    buffer->CreateFrameImage(32, 24, 1, BufferApi::DT_WORD);
    BufferAttributes frame(*buffer->GetFrame(0));
    for (const auto& shape : read.GetShapes())
        if (const auto* area = dynamic_cast<const AreaShapeBase*>(shape.get()))
            AddShapeToOverlayAttribute(frame, *area, 0xff00ff00u, 2, -1);

    const QString path = folder + QStringLiteral("/B00001.im7");
    BufferApi::ExportBuffer(buffer.get(), path, {});
    const std::unique_ptr<BufferApi::I_Buffer> imported(BufferApi::ImportBuffer(path, {}));
    const QString drawn = frame.attributeValue("Overlay").toString();
    const QString overlay = BufferAttributes(*imported->GetFrame(0)).attributeValue("Overlay").toString();
    const bool overlayKept = !drawn.isEmpty() && overlay == drawn;
    out() << "Wrote and read " << path << "; frame 0 \"Overlay\" " << (overlayKept ? "as drawn" : "NOT AS DRAWN")
          << ":\n"
          << overlay;
    if (!overlay.endsWith(u'\n'))
        out() << '\n';
    const bool ok = differing == 0 && overlayKept;
    out() << "Every shape and the overlay read back as written: " << (ok ? "yes" : "no") << '\n';
    out().flush();
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    try
    {
        return run(folder);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "overlay: %s\n", e.what());
        return 1;
    }
}
