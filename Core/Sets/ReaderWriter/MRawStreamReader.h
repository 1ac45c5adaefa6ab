#pragma once

// Frame-reader plug-in (family "Core.Set.Recording.FrameReader", type "MRAW") for
// recordings kept in a Photron MRAW raw file.

#include "Core/Sets/MRaw/MRawReader.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include <memory>

namespace SetApi::MRAW
{
class WEXBASE_EXPORT StreamReader : public I_RecordingFrameReader
{
public:
    StreamReader();
    ~StreamReader() override;

    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    void Open(const QString& pathPrefix) override;
    bool IsValidVersion() const override;
    unsigned int GetFrameWidth() const override;
    unsigned int GetFrameHeight() const override;
    Math::Size2T<unsigned int> frameSize() const override;
    unsigned int GetFramesPerImageCount() const override;
    unsigned int GetImageCount() const override;
    //! Nothing is written while the recording is empty.
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer) override;
    bool IsDataConsistent() const override;
    //! The raw file when it lies outside the folder of the stream prefix; empty otherwise.
    QList<QFileInfo> GetExternalDataFiles() const override;

    const Loader& loader() const { return m_loader; }

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    Loader m_loader;
    QString m_setFolder;
};
} // namespace SetApi::MRAW
