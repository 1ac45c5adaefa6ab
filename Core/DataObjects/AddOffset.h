#pragma once

// The frame step that adds one fixed signed offset to every pixel, limited to 0..65535.
// Its parameter lives in the side file "<prefix>-offset.xml", a settings document of
// class "AddOffset", version 1, with the int32 setting "offset".

#include "Core/DataObjects/FrameTransformer.h"

namespace DataObjects
{
class WEXBASE_EXPORT AddOffset final : public FrameTransformer
{
public:
    explicit AddOffset(int offset = 0);

    QSize transformed(const QSize& size) const override { return size; }
    //! Every pixel p becomes p + offset limited to 0..65535, in place. Any int offset is
    //! taken whole: the sum never wraps.
    FrameData transformed(FrameData&& frame) const override;
    //! Sets bit 7 of "FrameProcessing", also for offset 0.
    void update(Attributes& attributes) const override;
    QString id() const override;
    QVersionNumber minimalZentuVersion() const override;
    QString label() const override;
    Category category() const override { return Offset; }
    //! Writes "<prefix>-offset.xml". RTE::LogicError "File for offset adjustment already
    //! exists: <path>" when the file is there; RTE::FileWriteError when the document
    //! cannot be written completely, in which case no file is left.
    void store(const QString& prefix) const override;
    //! Reads the offset back; on failure the offset stays as it was.
    void load(const QString& prefix) override;
    std::unique_ptr<FrameTransformer> clone() const override;

    int offset() const { return m_offset; }

private:
    int m_offset;
};
} // namespace DataObjects
