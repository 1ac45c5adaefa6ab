#pragma once

// Frame-reader plug-in (family "Core.Set.Recording.FrameReader", type "CINE") for
// recordings kept in a Vision Research cine file beside or below the stream set.

#include "Core/Sets/Cine/CineReader.h"
#include "Core/Sets/ReaderWriter/CineMetaData.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include <array>
#include <memory>
#include <vector>

namespace SetApi::Cine
{
class WEXBASE_EXPORT StreamReader : public I_RecordingFrameReader
{
public:
    StreamReader();
    ~StreamReader() override;

    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Reads prefix + ".xml", opens the cine file it names and sets up the scaling.
    //! Colour files, white levels not above the black level and the like are refused
    //! with RTE::VerificationFailed; a failure of reading a file is an
    //! RTE::FileVerificationFailed naming it (the metadata or the cine file).
    void Open(const QString& pathPrefix) override;
    bool IsValidVersion() const override;
    unsigned int GetFrameWidth() const override;
    unsigned int GetFrameHeight() const override;
    Math::Size2T<unsigned int> frameSize() const override;
    unsigned int GetFramesPerImageCount() const override;
    unsigned int GetImageCount() const override;
    //! Writes width x height scaled values. Throws RTE::VerificationFailed for an image
    //! index beyond the images or a frame index beyond the frames per image, and
    //! RTE::FileVerificationFailed naming the cine file when its image can't be read.
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer) override;
    bool IsDataConsistent() const override;
    QList<QFileInfo> GetExternalDataFiles() const override;

    void setupNormalization();
    double normalize(double value) const;

    const CineMetaData& metaData() const { return m_metaData; }
    const Loader& loader() const { return m_loader; }

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    //! Opens the cine file and checks that its images fit it.
    void openCineFile();

    QString m_cinePath;
    CineMetaData m_metaData;
    Loader m_loader;
    double m_scale = 1.0;
    double m_offset = 0.0;
    double m_maximum = 65535.0;
    //! normalize() of every 16-bit value, filled by setupNormalization().
    std::vector<std::uint16_t> m_table;
    //! The image read last; its buffers serve every LoadFrame.
    Image m_image;
    //! Set once Open has succeeded.
    bool m_ready = false;
};
} // namespace SetApi::Cine
