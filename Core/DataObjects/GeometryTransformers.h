#pragma once

// The mirror and rotation steps of the frame pipeline. With the identity they cover the
// eight orientations of a rectangular frame; all belong to the category Geometry, so a
// chain holds at most one of them. For an input of width W and height H the output
// pixel (x', y') takes the input pixel:
//
//   step                   output   source pixel        "FrameRotation"
//   HorizontalMirror       W x H    (W-1-x', y')        1
//   VerticalMirror         W x H    (x', H-1-y')        5
//   Rotate180              W x H    (W-1-x', H-1-y')    4
//   RotateCcw90            H x W    (W-1-y', x')        2
//   RotateCw90             H x W    (y', H-1-x')        6
//   RotateCcw90VMirror     H x W    (y', x')            7
//   RotateCw90VMirror      H x W    (W-1-y', H-1-x')    3
//
// The mirrors and the half turn work in place; the quarter turns fill a new frame.
//
// update() records the step: the rotation code, bit 1 of "FrameProcessing", for the
// quarter turns the exchanged "RealFrameSize", and the colour-filter code "RGBFrame" of
// the moved 2 x 2 Bayer cell. Which cell a pixel lands in depends on the parity of the
// frame size when a side is odd; the size taken is "RealFrameSize" as it was before the
// step, and without it both sides count as even. A missing "RGBFrame" or one of 0 or
// less means a frame without a colour filter and is left as it is.

#include "Core/DataObjects/FrameTransformer.h"

namespace DataObjects
{
//! Output pixel (x', y') from input pixel (W-1-x', y').
class WEXBASE_EXPORT HorizontalMirror final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<HorizontalMirror>(); }
};

//! Output pixel (x', y') from input pixel (x', H-1-y').
class WEXBASE_EXPORT VerticalMirror final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<VerticalMirror>(); }
};

//! Output pixel (x', y') from input pixel (W-1-x', H-1-y').
class WEXBASE_EXPORT Rotate180 final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<Rotate180>(); }
};

//! Output pixel (x', y') from input pixel (W-1-y', x').
class WEXBASE_EXPORT RotateCcw90 final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size.transposed(); }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<RotateCcw90>(); }
};

//! Output pixel (x', y') from input pixel (y', H-1-x').
class WEXBASE_EXPORT RotateCw90 final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size.transposed(); }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<RotateCw90>(); }
};

//! Output pixel (x', y') from input pixel (y', x').
class WEXBASE_EXPORT RotateCcw90VMirror final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size.transposed(); }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<RotateCcw90VMirror>(); }
};

//! Output pixel (x', y') from input pixel (W-1-y', H-1-x').
class WEXBASE_EXPORT RotateCw90VMirror final : public FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size.transposed(); }
    FrameData transformed(FrameData&& frame) const override;
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Geometry; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<RotateCw90VMirror>(); }
};
} // namespace DataObjects
