#pragma once

// Overlay and measurement shapes: small geometric values that hosts draw over images
// and use as regions of interest or measurement tools. Every shape has a type id, a
// name, comparison, cloning and a settings form; the factory creates a default shape
// from its type id, and a shape collection stores shapes of mixed classes in one
// settings node.
//
// Settings form of a shape: the node's class is the type id, "Name" comes first and the
// shape's own keys follow; no version is written and none is checked on reading.
// Polylines and angle measurements write their own keys only (neither class nor name).

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace DataObjects
{
class WEXBASE_EXPORT I_Shape
{
public:
    virtual ~I_Shape();

    virtual QString GetTypeId() const = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual bool operator==(const I_Shape& other) const = 0;
    virtual bool operator!=(const I_Shape& other) const = 0;
    //! A new shape of the same class with the same values and an empty name.
    virtual std::unique_ptr<I_Shape> Clone() const = 0;
    virtual void SerializeTo(Storage::Settings& node) const = 0;
    virtual void DeserializeFrom(const Storage::Settings& node) = 0;
};

//! Holds the name, writes the class tag and "Name", and compares names.
class WEXBASE_EXPORT ShapeBase : public I_Shape, public Storage::I_SerializableSettings
{
public:
    ShapeBase() = default;
    ~ShapeBase() override;

    QString GetName() const override;
    void SetName(const QString& name) override;
    //! The other object is a shape and the names are equal as exact texts.
    bool operator==(const I_Shape& other) const override;
    bool operator!=(const I_Shape& other) const override;
    //! Stores "Name", then sets the node's class to GetTypeId().
    void SerializeTo(Storage::Settings& node) const override;
    //! Reads "Name" (empty when missing) when the node's class is GetTypeId(), and
    //! clears the name otherwise. Never throws of its own.
    void DeserializeFrom(const Storage::Settings& node) override;

protected:
    ShapeBase(const ShapeBase&) = default;
    ShapeBase(ShapeBase&&) = default;
    ShapeBase& operator=(const ShapeBase&) = default;
    ShapeBase& operator=(ShapeBase&&) = default;

private:
    QString m_name;
};

//! The point comparison of the two-point, mark-definition and axis shapes, per
//! coordinate: when either number is 0 the two are equal within 1e-12; otherwise when
//! their difference times 1e12 is at most the smaller of their magnitudes.
WEXBASE_EXPORT bool FuzzyPointsEqual(const QPointF& a, const QPointF& b);

//! The process-wide registry of shape creators by type id (exact, case-sensitive).
//! Every shape source registers its creator while the library loads.
class WEXBASE_EXPORT ShapeFactory
{
public:
    using Creator = std::function<std::unique_ptr<ShapeBase>()>;

    static ShapeFactory& instance();

    //! RTE::InvalidArgumentError for an empty type or an empty creator,
    //! RTE::InvalidRequest "Creator for shape type '%1' already registered" for a type
    //! that has one; the registry is then unchanged.
    void registerCreator(const QString& type, Creator creator);
    //! A new default shape; RTE::InvalidRequest "No creator for shape type '%1'" for a
    //! type without creator, RTE::AssertionFailed when the creator returns nothing.
    std::unique_ptr<ShapeBase> createShape(const QString& type) const;
    //! Removes every registration, those made at load included.
    void clear();

    ShapeFactory(const ShapeFactory&) = delete;
    ShapeFactory& operator=(const ShapeFactory&) = delete;

private:
    ShapeFactory();
    ~ShapeFactory();

    QHash<QString, Creator> m_creators;
};

//! An ordered collection of shared shapes of mixed classes.
//!
//! Settings form: class "Shapes" and one collection item "Shape" per shape, whose class
//! is the shape's type id; no version, no count.
class WEXBASE_EXPORT Shapes : public Storage::I_SerializableSettings
{
public:
    Shapes();
    ~Shapes() override;

    //! Appends the shape; an empty pointer is refused with RTE::InvalidArgumentError and
    //! the collection left unchanged. Repeated shapes are taken.
    void Add(std::shared_ptr<ShapeBase> shape);
    const std::vector<std::shared_ptr<ShapeBase>>& GetShapes() const { return m_shapes; }
    bool IsEmpty() const { return m_shapes.empty(); }
    std::size_t GetSize() const { return m_shapes.size(); }

    //! Sets the class "Shapes" and appends one item "Shape" per shape (a plain setting
    //! "Shape" is removed first).
    void SerializeTo(Storage::Settings& node) const override;
    //! A node of another class empties the collection. Otherwise every item "Shape" is
    //! created by its class through the factory (polylines and angle measurements also
    //! without a registered creator), reads itself and is appended after the shapes
    //! held; an item that fails is reported on the node with the error's text and
    //! skipped.
    void DeserializeFrom(const Storage::Settings& node) override;

private:
    std::vector<std::shared_ptr<ShapeBase>> m_shapes;
};

namespace Private
{
//! Registers a creator while the library loads; used by the shape sources.
WEXBASE_EXPORT bool registerShapeCreator(const QString& type, ShapeFactory::Creator creator);
} // namespace Private
} // namespace DataObjects
