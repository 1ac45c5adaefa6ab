#pragma once

// The frame step that sums blocks of neighbouring pixels: xBinning adjacent pixels of a
// row and yBinning adjacent rows become one output pixel, limited to 65535. A remainder
// narrower than a block is dropped; a side shorter than its factor becomes one pixel,
// the sum of the whole side. The factors live in the side file "<prefix>-binning.xml",
// a settings document of class "Binner", version 1, with the int32 settings "xBinning"
// and "yBinning".

#include "Core/Common/Constrained.h"
#include "Core/DataObjects/FrameTransformer.h"

namespace DataObjects
{
class WEXBASE_EXPORT Binner final : public FrameTransformer
{
public:
    using Factor = Hn::Constrained<int, Hn::PositivePredicate<int>>;

    Binner(Factor xBinning = 1, Factor yBinning = 1);

    //! (max(1, width / xBinning), max(1, height / yBinning)).
    QSize transformed(const QSize& size) const override;
    //! The binned frame; the sums never wrap, whatever the factors.
    FrameData transformed(FrameData&& frame) const override;
    //! For an active binner: "RealFrameSize" divided by the factors (when it holds two
    //! ints) and the factors of "AOIused" multiplied by them. Sets no processing bit.
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Binning; }
    //! Writes "<prefix>-binning.xml". RTE::LogicError "File for binning already exists:
    //! <path>" when the file is there; RTE::FileWriteError when the document cannot be
    //! written completely, in which case no file is left.
    void store(const QString& prefix) const override;
    //! Reads and checks both factors; on failure the factors stay as they were.
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    //! Whether either factor exceeds 1.
    bool isActive() const;
    //! The "RealFrameSize" part of update, active or not.
    void patchRealFrameSize(Attributes& attributes) const;
    //! The "AOIused" part of update, active or not. The factors are multiplied in double
    //! and stored as ints while they are whole ints, else as doubles.
    void patchAoiUsed(Attributes& attributes) const;

    int xBinning() const { return m_xBinning; }
    int yBinning() const { return m_yBinning; }

private:
    Factor m_xBinning;
    Factor m_yBinning;
};
} // namespace DataObjects
