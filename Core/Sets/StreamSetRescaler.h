#pragma once

// Gives an existing stream set new frame scales: every frame-scale stream of the set is
// replaced by one stream per queued frame position, and the index lists exactly those.
// Image, mask, scalar-field and attribute streams stay as they are.

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT StreamSetRescaler
{
public:
    //! The scales of one frame position, valid for all images.
    struct FrameScales
    {
        std::uint32_t frame = 0;
        Hn::LinearScale x;
        Hn::LinearScale y;
        Hn::LinearScale z;
        Hn::LinearScale intensity;
    };

    //! RTE::VerificationFailed "Destination specification is empty" for an empty path.
    explicit StreamSetRescaler(const QString& setPath);

    //! Queues the scales of a frame position; a position may be queued more than once (the
    //! last one's scales end up in the file, the index gets an entry per record).
    void SetFrameScales(unsigned frame, const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                        const Hn::LinearScale& i);

    //! Replaces the set's frame-scale streams by the queued ones (the queue stays for a
    //! further call). The new files are written first, each replacing its file only when
    //! complete, then the index is saved in the form it was loaded in, and only then are
    //! the scale files it no longer names deleted: a failure on the way leaves the index
    //! naming files that exist. RTE::VerificationFailed "Reader count is zero." for an
    //! index without streams; failures of the index and of the scale writer pass through.
    void Write();

private:
    QString m_setPath;
    std::vector<FrameScales> m_frameScales;
};
} // namespace SetApi
