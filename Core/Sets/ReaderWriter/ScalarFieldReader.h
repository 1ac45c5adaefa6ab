/*
 * Declares a reader that wraps an ImsFrameReader held by value and adds the field's name and
 * intensity scale. Open() has to succeed before the rest gives meaningful answers, as it fills all
 * three members. The static functions connect the class to the plug-in registry, which creates
 * readers through CreateObject().
 */
#pragma once

// Reader plug-in of scalar-field streams: an ims stream and the header "<prefix>-0.sfn"
// that names the field and its intensity scale.

#include "Core/Sets/ReaderWriter/ImsFrameReader.h"

#include "Utils/LinearScale.h"

namespace SetApi
{
//! Family "Core.Set.Recording.ScalarFieldFrameReader", type "ScalarField".
class WEXBASE_EXPORT C_ScalarFieldReader : public I_ScalarFieldReader
{
public:
    C_ScalarFieldReader();
    ~C_ScalarFieldReader() override;

    //! "ScalarField".
    static std::string PluginName();
    // Returns the family, not the "ScalarField" of PluginName().
    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Reads name and scale from "<prefix>-0.sfn", then opens the ims stream.
    void Open(const QString& prefix) override;
    bool IsValidVersion() const override;
    unsigned int GetFrameWidth() const override;
    unsigned int GetFrameHeight() const override;
    Math::Size2T<unsigned int> frameSize() const override;
    unsigned int GetFramesPerImageCount() const override;
    unsigned int GetImageCount() const override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer) override;
    bool IsDataConsistent() const override;
    QList<QFileInfo> GetExternalDataFiles() const override;
    unsigned int GetFrameDepth() const override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, float* buffer) override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, double* buffer) override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, bool* buffer) override;
    // The plane index stands before the frame index. All three are unsigned int, so swapped
    // arguments still compile.
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                   unsigned short* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, float* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, double* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, bool* buffer) override;
    bool IsWordData() const override;
    bool IsFloatData() const override;
    bool IsDoubleData() const override;
    bool IsBoolData() const override;

    //! As the ims frame reader answers them for the stream.
    ImsFrameReader::ImageCondition imageCondition() const;
    void verifyStoredFrame(unsigned int imageIndex, unsigned int frameIndex) const;

    // Empty before the first successful Open() and not empty after it, since a header without a
    // name is refused.
    QString GetNameOfScalarField() const override;
    const Hn::LinearScale& GetIntensityScale() const override;

    // Has the signature the registry expects of a creation function; its address is passed on in
    // pluginRegister().
    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    // Opened last in Open(), once the header has been accepted.
    ImsFrameReader m_frames;
    QString m_name;
    // Has no default value here, so the constructor has to supply one.
    Hn::LinearScale m_intensityScale;
};
} // namespace SetApi
