#pragma once

// One correction or geometry step applied to every raw camera frame, and the
// process-wide registry of one prototype per step class.
//
// A step predicts the output size, transforms the pixels, records in the frame
// attributes what it did, keeps its parameters in a side file named from a caller's
// prefix, and copies itself. Steps are combined in a chain ordered by category
// (FrameTransformerChain); the registry lets a reader rebuild a chain from the ids
// stored with a recording.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameData.h"

#include <QSize>
#include <QString>
#include <QVersionNumber>

#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
class Attributes;

class WEXBASE_EXPORT FrameTransformer
{
public:
    //! The position of a step in a chain; a chain holds at most one step per category,
    //! in ascending category.
    enum Category : int
    {
        IntensityCorrection1 = 0,
        IntensityCorrection2 = 1,
        Binning = 2,
        Offset = 3,
        DarkImage = 4,
        WhiteImage = 5,
        Background = 6,
        Geometry = 7
    };

    virtual ~FrameTransformer();

    //! The size of the frame this step makes from a frame of `size`.
    virtual QSize transformed(const QSize& size) const = 0;
    //! Consumes the frame and returns the transformed one (the same storage or a new
    //! frame). A frame with pixels comes back with the size transformed(QSize) predicts.
    virtual FrameData transformed(FrameData&& frame) const = 0;
    //! Records in a frame's attributes what this step does.
    virtual void update(Attributes& attributes) const = 0;
    virtual QString id() const = 0;
    //! The oldest product version that knows this step.
    virtual QVersionNumber minimalZentuVersion() const = 0;
    virtual QString label() const = 0;
    virtual Category category() const = 0;
    //! Writes the parameters to the side file of `prefix`; steps without parameters do
    //! nothing. An existing side file is never overwritten.
    virtual void store(const QString& prefix) const = 0;
    //! Reads the parameters from the side file of `prefix`; steps without parameters do
    //! nothing.
    virtual void load(const QString& prefix) = 0;
    virtual std::unique_ptr<FrameTransformer> clone() const = 0;

protected:
    FrameTransformer() = default;
    FrameTransformer(const FrameTransformer&) = default;
    FrameTransformer& operator=(const FrameTransformer&) = default;
};

//! The registry of transformer prototypes, in registration order. It is filled while
//! the library loads and only read afterwards; it has no lock.
class WEXBASE_EXPORT FrameTransformers
{
public:
    FrameTransformers();
    FrameTransformers(const FrameTransformers&) = delete;
    FrameTransformers& operator=(const FrameTransformers&) = delete;
    //! Destroys the prototypes from the last registered to the first.
    ~FrameTransformers();

    //! Registers a default prototype of T; returns 0 so that a source file can keep the
    //! call's result in a static integer.
    template <typename T>
    int registerTransformer()
    {
        registerPrototype(std::make_unique<T>());
        return 0;
    }

    //! Appends the prototype. An empty id throws RTE::InvalidArgumentError
    //! "Transformer has invalid ID", a registered id "Frame transformer '<label>' is
    //! already registered (id: <id>"; the prototype is then destroyed and the registry
    //! left unchanged.
    void registerPrototype(std::unique_ptr<FrameTransformer> prototype);

    //! True when a prototype's id equals `id` exactly.
    bool exists(const QString& id) const;
    //! A clone of the first prototype with that id; no value when there is none.
    std::optional<std::unique_ptr<FrameTransformer>> create(const QString& id) const;
    //! Number of registered prototypes.
    std::size_t size() const { return m_prototypes.size(); }

private:
    std::vector<std::unique_ptr<FrameTransformer>> m_prototypes;
};

//! The process-wide registry, created on first use.
WEXBASE_EXPORT FrameTransformers& frameTransformers();
} // namespace DataObjects
