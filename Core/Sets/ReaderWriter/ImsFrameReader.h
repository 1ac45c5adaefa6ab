#pragma once

// Reader plug-ins of ims streams: camera frames (8 or 16 bits, float, double, bool,
// optionally compressed or encoded for a frame decoder) and mask streams.
//
// Every size that the table of contents states is checked before it is used: a frame
// must hold exactly the bytes its pixels need (after decompression or as the decoder's
// encoded size), an entry must lie inside its frame-data file, and nothing is read or
// allocated beyond the file and one frame.

#include "Core/Sets/ReaderWriter/ImsFormat.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RTE
{
class I_Compression;
}

namespace DataObjects::FrameDecoder
{
class I_FrameDecoder;
}

namespace SetApi
{
class WEXBASE_EXPORT ImsFrameReader : public I_ImageFrameReader
{
public:
    ImsFrameReader();
    ImsFrameReader(const ImsFrameReader&) = delete;
    ImsFrameReader& operator=(const ImsFrameReader&) = delete;
    ~ImsFrameReader() override;

    //! The plug-in type, "Images_16bit_8Bit".
    static std::string PluginName();
    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Reads the header and the table of contents of "<prefix>-0.ims", creates the codec
    //! the header names and the decoder of "<prefix>-decoder.xml". An unsupported version
    //! is no error: IsValidVersion() answers false and the stream has no images.
    void Open(const QString& prefix) override;
    bool IsValidVersion() const override;
    unsigned int GetFrameWidth() const override;
    unsigned int GetFrameHeight() const override;
    Math::Size2T<unsigned int> frameSize() const override;
    unsigned int GetFramesPerImageCount() const override;
    unsigned int GetImageCount() const override;
    using I_ImageFrameReader::LoadFrame;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer) override;
    //! Whether every image has all its entries and every entry lies inside its file;
    //! only file sizes are looked at.
    bool IsDataConsistent() const override;
    QList<QFileInfo> GetExternalDataFiles() const override;

    //! An image of the stream that cannot be read whole.
    struct ImageDamage
    {
        unsigned int image = 0;
        //! A frame-data file the image needs is missing, is no regular file or cannot be
        //! opened now (permission, I/O error): nothing stored of it is known to be damaged.
        bool unavailable = false;
        //! Why the image cannot be read, naming the file.
        QString reason;
        //! The file, and the system's error number why it cannot be read now (ENOENT,
        //! EACCES, ...; 0 when it is there and damaged, or no regular file).
        QString file;
        int systemError = 0;
    };
    //! What can be read of the stream's images. An image is whole when every entry of it is
    //! read whole from the table, names a regular frame-data file that can be opened and
    //! holds its stored bytes, and has a stored size that can hold the frame
    //! (verifyStoredFrame); it is damaged when an entry is cut short or wrong or its bytes
    //! lie beyond the end of the file.
    struct ImageCondition
    {
        //! The images up to the last one that is not damaged; behind them only damaged images
        //! (the tail a recording cut short leaves). At most GetImageCount(); 0 before a
        //! successful Open.
        unsigned int usable = 0;
        //! The images before `usable` that cannot be read whole, in order.
        std::vector<ImageDamage> damaged;
        //! The file of the first image that cannot be read whole, in the tail or before it;
        //! empty when every image is whole.
        QString firstDamagedFile;
    };
    ImageCondition imageCondition() const;
    //! Throws RTE::VerificationFailed "Corrupt data for imageIndex %1 and frameIndex %2 in
    //! <frame-data file>" when the stored size of the frame's entry cannot hold what the
    //! header announces: an uncompressed entry of another size than the frame's (for planes,
    //! each with its length), a compressed entry beyond the codec's bound for the frame's size
    //! or too short to unpack to it. Nothing is read or allocated; the loads call it before
    //! they read, a caller before it allocates the frame it will load into.
    void verifyStoredFrame(unsigned int imageIndex, unsigned int frameIndex) const;

    unsigned int GetFrameDepth() const override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, float* buffer) override;
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, double* buffer) override;
    //! Stored bytes other than 0 read as true.
    void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, bool* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                   unsigned short* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, float* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, double* buffer) override;
    void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, bool* buffer) override;
    bool IsWordData() const override;
    bool IsFloatData() const override;
    bool IsDoubleData() const override;
    bool IsBoolData() const override;

    //! Forgets the stream; the reader can be opened again.
    void Close();

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    void requireDataType(std::uint32_t dataType) const;
    void loadFrame(unsigned int imageIndex, unsigned int frameIndex, void* buffer);
    void loadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, void* buffer);
    void checkIndices(unsigned int imageIndex, unsigned int frameIndex) const;
    FrameDescriptor entry(unsigned int imageIndex, unsigned int frameIndex) const;
    //! Bytes of one pixel as the loads deliver it.
    std::uint64_t bytesPerPixel() const;
    //! Bytes of one frame or plane, width x height x bytes per pixel.
    std::uint64_t frameBytes() const;
    void finishPixels(void* buffer) const;
    std::uint64_t imagesInTable() const;
    //! Whether an entry of that stored size can hold one frame as the header describes it.
    bool storedSizeHoldsFrame(std::uint64_t storedSize) const;

    QString m_prefix;
    ImageHeader m_header;
    ImageHeaderV2 m_headerV2;
    //! The entries the table holds, image after image.
    std::vector<FrameDescriptor> m_entries;
    //! The entries the table holds whole; a last one cut short follows them.
    std::size_t m_wholeEntries = 0;
    //! Unpacked bytes one stored byte gives at most with the header's codec; 0 when unknown.
    std::uint64_t m_maximalExpansion = 0;
    std::shared_ptr<RTE::I_Compression> m_codec;
    std::unique_ptr<DataObjects::FrameDecoder::I_FrameDecoder> m_decoder;
    bool m_validVersion = false;
};

//! Family "Core.Set.Recording.MaskFrameReader", type "Masks": mask streams, read with
//! the bool loads.
class WEXBASE_EXPORT MaskReader : public ImsFrameReader
{
public:
    MaskReader();
    ~MaskReader() override;

    //! "Masks".
    static std::string PluginName();
    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();
};
} // namespace SetApi
