#pragma once

// The first intensity correction of Lumetra sCMOS cameras: a per-pixel dark image is
// subtracted from every 16-bit frame and a pedestal of 300 counts added, the result
// limited to 0 ... 65535. The dark image is shared between clones and kept in the
// one-frame IM7 side file "<prefix>-scmos-1.im7".

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <memory>

namespace DataObjects
{
class WEXBASE_EXPORT ScmosDarkImageSubtraction : public FrameTransformer
{
public:
    //! The counts added to every corrected pixel.
    static constexpr int pedestal = 300;

    //! The registry prototype: a 16 x 1 dark image of 0.
    ScmosDarkImageSubtraction();
    //! RTE::InvalidArgumentError "Pointer may not be NULL (<file>, line <n>)" for an empty
    //! pointer, "Lumetra sCMOS correction 1: Image size must be multiple of 4, but is <n>"
    //! for a pixel count that is not a multiple of 4.
    explicit ScmosDarkImageSubtraction(std::shared_ptr<FrameData> dark);
    ~ScmosDarkImageSubtraction() override;

    QSize transformed(const QSize& size) const override;
    //! p - d + 300, limited to 0 ... 65535, in place. RTE::LogicError "Lumetra sCMOS
    //! correction 1: Image area mismatch: expected <dark>, got <frame>" unless the frame has
    //! the dark image's width and height: the pixel counts when they differ, the sizes
    //! written "W x H" when only the shape does. The frame is then untouched.
    FrameData transformed(FrameData&& frame) const override;
    //! Records nothing.
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override;
    //! RTE::LogicError "Lumetra sCMOS: File for intensity correction 1 already exists:
    //! <name>" when the side file exists.
    void store(const QString& prefix) const override;
    //! RTE::FileReadError for a missing side file; the constructor's refusals for an image
    //! of another pixel type or size. A failed load keeps the previous dark image.
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    const FrameData& reference() const { return *m_reference; }

private:
    std::shared_ptr<const FrameData> m_reference;
};
} // namespace DataObjects
