#pragma once

// The ordered set of frame transformers that applies to the frames of one camera: at
// most one step per category, in ascending category. A chain is a value: with() and
// without() return new chains and leave this one as it is.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <functional>
#include <memory>
#include <vector>

namespace DataObjects
{
class Attributes;

class WEXBASE_EXPORT FrameTransformerChain
{
public:
    FrameTransformerChain();
    //! Clones every step.
    FrameTransformerChain(const FrameTransformerChain& other);
    FrameTransformerChain(FrameTransformerChain&& other) noexcept;
    //! Clones first, then replaces the own steps.
    FrameTransformerChain& operator=(const FrameTransformerChain& other);
    FrameTransformerChain& operator=(FrameTransformerChain&& other) noexcept;
    ~FrameTransformerChain();

    //! A chain of clones of this chain's steps with `transformer` moved in at its
    //! category's place, replacing the step of that category. RTE::InvalidArgumentError
    //! "Cannot add null pointer to transformer chain" for a null pointer.
    FrameTransformerChain with(std::unique_ptr<FrameTransformer> transformer) const;
    //! A chain of clones of this chain's steps without the first of that category.
    FrameTransformerChain without(FrameTransformer::Category category) const;

    //! The size after all steps.
    QSize transformed(const QSize& size) const;
    //! The frame after all steps.
    FrameData transformed(FrameData&& frame) const;

    //! Records the processing of all steps in a frame's attributes, once: only when
    //! "Acq.AttributesTransformed" is 0, which it then sets to "1". When a step fails,
    //! "FrameProcessing", "FrameRotation", "RealFrameSize", "AOIused" and "RGBFrame" are
    //! put back as they were before the call (missing ones removed) and the error passes
    //! on, so that a later update does not apply the earlier steps twice.
    void update(Attributes& attributes) const;

    //! Calls `function` for every step, in chain order.
    void forEachTransformer(const std::function<void(const FrameTransformer&)>& function) const;

    std::size_t size() const { return m_transformers.size(); }
    bool empty() const { return m_transformers.empty(); }

private:
    std::vector<std::unique_ptr<FrameTransformer>> m_transformers;
};
} // namespace DataObjects
