#pragma once

#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BufferApi
{
class I_Frame;
class I_FrameImage;
class I_FrameVector;
class I_PlaneBase;

//! What Finish does with the result minimum.
enum CMMode_t : std::int32_t
{
    CM_RANGE = 0,     //!< as found
    CM_ZERO_MIN = 1,  //!< 0
    CM_SYMMETRIC = 2, //!< minus the larger magnitude of minimum and maximum
};

//! Gathers minimum, maximum and number of values over planes, frame components, image
//! frames and vector frames; below 100 percent, Finish cuts (100 - percentage) percent of
//! the values off each end by a histogram of 65536 bins. Use: Process once per plane or
//! frame, Finish once, then GetMin, GetMax and GetCount.
//!
//! NaN values are counted but change neither minimum nor maximum; in the histogram they
//! count in bin 0, values below its origin in bin 0, values beyond it (also infinite
//! ones) in the last bin. The histogram spans the finite values only.
class WEXBASE_EXPORT C_PlaneMinMaxHistogram
{
public:
    static constexpr unsigned int HistogramBins = 65536;

    //! Percentages of 0.1 and below become 0.1, above 100 (and NaN) 100.
    explicit C_PlaneMinMaxHistogram(double percentage);
    C_PlaneMinMaxHistogram(const C_PlaneMinMaxHistogram&) = delete;
    C_PlaneMinMaxHistogram& operator=(const C_PlaneMinMaxHistogram&) = delete;
    virtual ~C_PlaneMinMaxHistogram();

    //! Gathers the plane's values where the mask's GetPixelInt32 is not 0 (all without a
    //! mask; RGB planes ignore it and count their three channels as 0 to 255). A null
    //! plane, or one without memory, gathers nothing.
    void Process(I_PlaneBase* plane, I_PlaneBase* mask);
    //! Plane z of the frame's "PIXEL" component, with plane z of "MASK" when useMask is set.
    void Process(I_FrameImage* frame, unsigned int z);
    //! Every z plane of the named component, with the "MASK" planes when useMask is set;
    //! nothing for a null frame or an unknown component.
    void Process(I_Frame* frame, const std::string& component);
    //! The enabled vectors of slice z (skipping masked points when useMask is set), as
    //! vectorQuantity chooses. Nothing for a null frame or z beyond it; frames that are no
    //! float vector frames throw as C_CompatibleVectorPlaneAccess does.
    void Process(I_FrameVector* frame, unsigned int z);
    //! Makes the histogram unless there is one; atLeastOne keeps the bin width >= 1.
    void PrepareHistoArray(bool atLeastOne);
    //! Computes the results and frees the histogram.
    void Finish(CMMode_t mode);

    //! Each throws RTE::Exception "Finish() not called" before Finish.
    double GetMin() const;
    double GetMax() const;
    //! Saturates at 4294967295.
    unsigned int GetCount() const;

    //! Apply the frame's mask when processing frames.
    bool useMask = false;
    //! What a vector contributes: 0, 1, 2 its first, second, third component, 3 its
    //! length; any other value contributes 0.
    int vectorQuantity = 3;

private:
    bool UsesHistogram() const { return m_percentage != 100.0; }
    void Merge(double low, double high);
    void MergeFinite(double low, double high);
    unsigned int BinOf(double value) const;
    void ProcessWords(I_PlaneBase& plane, I_PlaneBase* mask);
    void ProcessColours(I_PlaneBase& plane);
    template <typename T>
    void ProcessValues(I_PlaneBase& plane, I_PlaneBase* mask);
    void CheckFinished() const;

    double m_percentage;
    std::unique_ptr<std::uint64_t[]> m_histogram;
    std::uint64_t m_count = 0;
    double m_min;
    double m_max;
    //! The range of the finite values, which the histogram spans.
    double m_finiteMin;
    double m_finiteMax;
    double m_binWidth = 1.0;
    //! The finite minimum when the histogram was made.
    double m_origin = 0.0;
    double m_resultMin;
    double m_resultMax;
    bool m_finished = false;
};
} // namespace BufferApi
