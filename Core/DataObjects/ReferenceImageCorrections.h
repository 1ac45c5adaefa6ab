#pragma once

// Corrections of 16-bit camera frames against one reference image each: dark-image and
// background subtraction (p - r, at least 0) and the white-image correction (p / r,
// limited to 65535). The reference is shared between clones, never copied; it must have
// the frame's width and height. Each keeps its reference in a one-frame IM7 side file
// named from a prefix ("<prefix>-dark.im7", "<prefix>-bgnd.im7", "<prefix>-white.im7").

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <memory>

namespace DataObjects
{
//! Subtracts a dark image: p - d when d < p, else 0. Records bit 3 of "FrameProcessing".
class WEXBASE_EXPORT DarkImageSubtraction : public FrameTransformer
{
public:
    //! The registry prototype: a 1 x 1 dark image of 0.
    DarkImageSubtraction();
    //! RTE::InvalidArgumentError "Pointer may not be NULL (<file>, line <n>)" for an empty
    //! pointer.
    explicit DarkImageSubtraction(std::shared_ptr<FrameData> dark);
    ~DarkImageSubtraction() override;

    QSize transformed(const QSize& size) const override;
    //! RTE::LogicError "Size of camera image and dark image do not match" unless the frame
    //! has the dark image's width and height; the frame is then untouched.
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override;
    void store(const QString& prefix) const override;
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    const FrameData& reference() const { return *m_reference; }

private:
    std::shared_ptr<const FrameData> m_reference;
};

//! Subtracts a background image: p - b when b < p, else 0. Records bit 0 of
//! "FrameProcessing".
class WEXBASE_EXPORT BackgroundSubtraction : public FrameTransformer
{
public:
    //! The registry prototype: a 1 x 1 background image of 0.
    BackgroundSubtraction();
    explicit BackgroundSubtraction(std::shared_ptr<FrameData> background);
    ~BackgroundSubtraction() override;

    QSize transformed(const QSize& size) const override;
    //! RTE::LogicError "Size of camera image and background image do not match".
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override;
    void store(const QString& prefix) const override;
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    const FrameData& reference() const { return *m_reference; }

private:
    std::shared_ptr<const FrameData> m_reference;
};

//! Divides by a white image: for w > 0 the pixel becomes p / w in single precision,
//! limited to 65535 and truncated; a white value that is not a number gives 65535; a
//! white value of 0 or less leaves the pixel. Records bit 4 of "FrameProcessing".
class WEXBASE_EXPORT WhiteImageCorrection : public FrameTransformer
{
public:
    //! The registry prototype: a 1 x 1 white image of 0.
    WhiteImageCorrection();
    explicit WhiteImageCorrection(std::shared_ptr<FloatFrame> white);
    ~WhiteImageCorrection() override;

    QSize transformed(const QSize& size) const override;
    //! RTE::LogicError "Size of camera image and white image do not match".
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override;
    void store(const QString& prefix) const override;
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    const FloatFrame& reference() const { return *m_reference; }

private:
    std::shared_ptr<const FloatFrame> m_reference;
};
} // namespace DataObjects
