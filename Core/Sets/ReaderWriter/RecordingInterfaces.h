#pragma once

// The interfaces that tie the two sides of a recording stream together: the writer
// of a stream reports which reader plug-in (family and type) reads it back, and the
// stream-set reader creates that plug-in through the plug-in factory and reads the
// stream through the family's interface.

#include "Core/Common/Plugin.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <memory>
#include <string>

namespace RTE
{
class I_AttributesSink;
}

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class FrameTransformer;
class Trace;
} // namespace DataObjects

namespace SetApi
{
class ContentPurpose;

//! The reader plug-in families (plug-in groups) of recording streams.
namespace RecordingFamily
{
inline constexpr const char* FrameReader = "Core.Set.Recording.FrameReader";
inline constexpr const char* MaskFrameReader = "Core.Set.Recording.MaskFrameReader";
inline constexpr const char* ScalarFieldFrameReader = "Core.Set.Recording.ScalarFieldFrameReader";
inline constexpr const char* ScaleReader = "Core.Set.Recording.ScaleReader";
inline constexpr const char* AttributeReader = "Core.Set.Recording.AttributeReader";
inline constexpr const char* TraceReader = "Core.Set.Recording.TraceReader";
//! No plug-in of this system serves it; a host may register some.
inline constexpr const char* MaskReader = "Core.Set.Recording.MaskReader";
} // namespace RecordingFamily

//! Every stream writer. The configuration assigns it its files and stores the names of
//! the reader that reads them back.
class WEXBASE_EXPORT I_RecordingWriter
{
public:
    virtual ~I_RecordingWriter();
    //! Called once, at registration: set folder, "/" and the writer's file prefix.
    virtual void SetDestination(const QString& pathPrefix) = 0;
    //! The reader plug-in family.
    virtual QString GetCorrespondingReaderType() const = 0;
    //! The reader plug-in type within the family.
    virtual QString GetCorrespondingReaderName() const = 0;
    //! Never empty.
    virtual QString GetFormatDescription() const = 0;
    //! True when the frames can only be read with a frame decoder.
    virtual bool usesDecoders() const = 0;
    //! True only for the AD trace writer.
    virtual bool writesTraces() const = 0;
};

//! The configuration with which writers and frame transformers are registered.
class WEXBASE_EXPORT I_StreamSetConfiguration
{
public:
    virtual ~I_StreamSetConfiguration();
    //! Returns the file prefix given to the writer.
    virtual QString registerWriter(I_RecordingWriter& writer, const ContentPurpose& purpose) = 0;
    //! Returns the file prefix under which the caller stores the transformer's side files.
    virtual QString registerTransformer(const DataObjects::FrameTransformer& transformer,
                                        const ContentPurpose& purpose) = 0;
};

//! Family "Core.Set.Recording.FrameReader": a stream of camera frames, several per image.
class WEXBASE_EXPORT I_RecordingFrameReader : public RTE::I_Plugin
{
public:
    ~I_RecordingFrameReader() override;
    //! Opens the stream at the path prefix; throws an RTE::Exception when it cannot be read.
    virtual void Open(const QString& pathPrefix) = 0;
    //! False when the stream was written in a newer format version.
    virtual bool IsValidVersion() const = 0;
    virtual unsigned int GetFrameWidth() const = 0;
    virtual unsigned int GetFrameHeight() const = 0;
    virtual Math::Size2T<unsigned int> frameSize() const = 0;
    virtual unsigned int GetFramesPerImageCount() const = 0;
    virtual unsigned int GetImageCount() const = 0;
    //! Fills width x height pixels; the frame index counts from the stream's first frame.
    virtual void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, unsigned short* buffer) = 0;
    //! The stream's files are complete for the images it reports.
    virtual bool IsDataConsistent() const = 0;
    //! Data files outside the set folder.
    virtual QList<QFileInfo> GetExternalDataFiles() const = 0;
};

//! Frame readers with volume frames and further pixel types (families
//! "Core.Set.Recording.FrameReader" and "Core.Set.Recording.MaskFrameReader"). A load of
//! a pixel type the stream does not hold throws RTE::VerificationFailed.
class WEXBASE_EXPORT I_ImageFrameReader : public I_RecordingFrameReader
{
public:
    ~I_ImageFrameReader() override;
    using I_RecordingFrameReader::LoadFrame;

    //! Planes per frame, at least 1.
    virtual unsigned int GetFrameDepth() const = 0;
    virtual void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, float* buffer) = 0;
    virtual void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, double* buffer) = 0;
    virtual void LoadFrame(unsigned int imageIndex, unsigned int frameIndex, bool* buffer) = 0;
    virtual void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                           unsigned short* buffer) = 0;
    virtual void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                           float* buffer) = 0;
    virtual void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex,
                           double* buffer) = 0;
    virtual void LoadPlane(unsigned int imageIndex, unsigned int planeIndex, unsigned int frameIndex, bool* buffer) = 0;
    //! 8- or 16-bit words.
    virtual bool IsWordData() const = 0;
    virtual bool IsFloatData() const = 0;
    virtual bool IsDoubleData() const = 0;
    virtual bool IsBoolData() const = 0;
};

//! Family "Core.Set.Recording.ScalarFieldFrameReader".
class WEXBASE_EXPORT I_ScalarFieldReader : public I_ImageFrameReader
{
public:
    ~I_ScalarFieldReader() override;
    //! The name under which the field is attached to the image.
    virtual QString GetNameOfScalarField() const = 0;
    virtual const Hn::LinearScale& GetIntensityScale() const = 0;
};

//! Family "Core.Set.Recording.MaskReader"; no plug-in of this system implements it.
class WEXBASE_EXPORT I_MaskReader : public RTE::I_Plugin
{
public:
    ~I_MaskReader() override;
    virtual void Open(const QString& pathPrefix) = 0;
    virtual bool IsValidVersion() const = 0;
    //! Not called by this system.
    virtual unsigned int GetImageCount() const = 0;
    //! Not called by this system.
    virtual unsigned int GetFramesPerImageCount() const = 0;
    virtual Math::Size2T<unsigned int> maskSize() const = 0;
    //! One byte per pixel, 1 valid and 0 invalid; the frame index counts from the
    //! stream's first frame.
    virtual void LoadMask(unsigned int imageIndex, unsigned int frameIndex, unsigned char* mask) = 0;
};

//! Family "Core.Set.Recording.AttributeReader".
class WEXBASE_EXPORT I_AttributeReader : public RTE::I_Plugin
{
public:
    ~I_AttributeReader() override;
    virtual void Open(const QString& pathPrefix) = 0;
    virtual bool IsValidVersion() const = 0;
    //! Writes every attribute stored for the image into the sink.
    virtual void ReadAttributes(unsigned int imageIndex, RTE::I_AttributesSink& sink) = 0;
    virtual void Close() = 0;
};

//! Family "Core.Set.Recording.ScaleReader".
class WEXBASE_EXPORT I_ScaleReader : public RTE::I_Plugin
{
public:
    ~I_ScaleReader() override;
    virtual void Open(const QString& pathPrefix) = 0;
    //! Assigns the four scales valid for the image.
    virtual void ReadScales(unsigned int imageIndex, Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z,
                            Hn::LinearScale& intensity) = 0;
    virtual void Close() = 0;
};

//! Family "Core.Set.Recording.TraceReader".
class WEXBASE_EXPORT I_TraceReader : public RTE::I_Plugin
{
public:
    ~I_TraceReader() override;
    virtual void Open(const QString& pathPrefix) = 0;
    virtual unsigned int GetTraceCount() const = 0;
    //! Empty when the stream holds no trace of that index.
    virtual std::shared_ptr<DataObjects::Trace> GetTrace(unsigned int traceIndex) = 0;
    //! Writes the trace snippets recorded around the image into the sink as attributes.
    virtual void AddSnippetsToImage(unsigned int imageIndex, RTE::I_AttributesSink& sink) = 0;
};

//! The reader plug-in of that family and type from the plug-in factory, as the family's
//! interface; null when none is registered or it does not offer that interface.
template <typename Interface>
std::unique_ptr<Interface> createRecordingReader(const std::string& family, const std::string& type);

//! The plug-in of that family and type from the plug-in factory; null when none is registered.
WEXBASE_EXPORT std::unique_ptr<RTE::I_Plugin> createRecordingPlugin(const std::string& family, const std::string& type);

template <typename Interface>
std::unique_ptr<Interface> createRecordingReader(const std::string& family, const std::string& type)
{
    std::unique_ptr<RTE::I_Plugin> plugin = createRecordingPlugin(family, type);
    auto* reader = dynamic_cast<Interface*>(plugin.get());
    if (!reader)
        return nullptr;
    plugin.release();
    return std::unique_ptr<Interface>(reader);
}
} // namespace SetApi
