/*
 * Supplies reader plug-ins whose streams are short key=value text files, so that a test can state
 * what a read must deliver or how it must fail. A FakeSet holds the registration of the plug-ins,
 * writes one such file per stream and collects the index entries, which write() saves. When a
 * reader is opened, readSettings parses the file into a map, and the reader computes its pixels,
 * attributes, scales or traces from that map and the position asked for. Registration is counted
 * under a mutex: the first registration object registers the plug-ins, and the last one to go
 * removes them.
 */
#include "StreamSetFakeReaders.h"

#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"
#include "Core/DataObjects/TraceList.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Utils/LinearScale.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <mutex>
#include <new>

namespace StreamSetFakes
{
namespace
{
// Every Open() here goes through this function, so a missing file or a "throw" setting fails the
// opening of whichever reader uses it. When a key occurs twice, the later line wins.
QMap<QString, QString> readSettings(const QString& pathPrefix)
{
    QFile file(pathPrefix + QStringLiteral(".fake"));
    if (!file.open(QIODevice::ReadOnly))
        RTE_THROW(RTE::FileOpenError, pathPrefix);
    QMap<QString, QString> settings;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
    {
        // The first '=' parts key and value, so a value may hold more of them: "attr:a=b=c" gives
        // "attr:a" and "b=c". A line without '=' becomes both key and value, as left(-1) and
        // mid(0) return the whole line.
        const qsizetype equal = line.indexOf(u'=');
        settings.insert(line.left(equal), line.mid(equal + 1));
    }
    // "rte" raises the library's own exception and "badalloc" a standard one; with other values
    // the opening succeeds.
    if (settings.value(QStringLiteral("throw")) == QLatin1String("rte"))
        RTE_THROW(RTE::FileReadError, QStringLiteral("damaged stream ") + pathPrefix);
    if (settings.value(QStringLiteral("throw")) == QLatin1String("badalloc"))
        throw std::bad_alloc();
    return settings;
}

// A missing key and an empty value both give the fallback, while text that is no unsigned number
// gives 0, the result of a failed toUInt(): "width=2.5" yields 0, not 2.
unsigned int number(const QMap<QString, QString>& settings, const char* key, unsigned int fallback)
{
    const QString text = settings.value(QString::fromLatin1(key));
    return text.isEmpty() ? fallback : text.toUInt();
}

// Frames, masks and scalar fields: one class, since each family's interface derives from
// the image frame reader's.
class FakeFrameReader : public SetApi::I_ScalarFieldReader
{
public:
    // One class serves three families, so createFrames passes the family in and GetPluginName()
    // hands it back.
    explicit FakeFrameReader(std::string family) : m_family(std::move(family)) {}
    std::string GetPluginName() override { return m_family; }
    std::string GetPluginType() override { return fakeType.toStdString(); }
    std::string GetPluginDescription() override { return "fake frames"; }

    void Open(const QString& pathPrefix) override
    {
        // The numbers are taken from the map once, here. An empty file stands for one image with
        // one 4 x 3 word frame of a single plane.
        m_settings = readSettings(pathPrefix);
        m_width = number(m_settings, "width", 4);
        m_height = number(m_settings, "height", 3);
        m_depth = number(m_settings, "depth", 1);
        m_frames = number(m_settings, "frames", 1);
        m_images = number(m_settings, "images", 1);
        m_salt = number(m_settings, "salt", 0);
        // The kind comes from the settings alone, not from the family, so a mask stream has to
        // state kind=bool before its bool planes can be loaded.
        m_kind = m_settings.value(QStringLiteral("kind"), QStringLiteral("word"));
        m_scale = Hn::LinearScale(number(m_settings, "ifactor", 1), 0, m_settings.value(QStringLiteral("iunit")),
                                  QStringLiteral("intensity"));
    }
    // Only the text "0" makes the version invalid; a stream without the setting is valid.
    bool IsValidVersion() const override { return m_settings.value(QStringLiteral("version")) != QLatin1String("0"); }
    unsigned int GetFrameWidth() const override { return m_width; }
    unsigned int GetFrameHeight() const override { return m_height; }
    Math::Size2T<unsigned int> frameSize() const override { return {m_width, m_height}; }
    unsigned int GetFramesPerImageCount() const override { return m_frames; }
    unsigned int GetImageCount() const override { return m_images; }
    bool IsDataConsistent() const override { return true; }
    QList<QFileInfo> GetExternalDataFiles() const override { return {}; }
    unsigned int GetFrameDepth() const override { return m_depth; }

    // A frame is plane 0 of the image; the overloads differ in the pixel type alone.
    void LoadFrame(unsigned int image, unsigned int frame, unsigned short* buffer) override
    {
        LoadPlane(image, 0, frame, buffer);
    }
    void LoadFrame(unsigned int image, unsigned int frame, float* buffer) override
    {
        LoadPlane(image, 0, frame, buffer);
    }
    void LoadFrame(unsigned int image, unsigned int frame, double* buffer) override
    {
        LoadPlane(image, 0, frame, buffer);
    }
    void LoadFrame(unsigned int image, unsigned int frame, bool* buffer) override
    {
        LoadPlane(image, 0, frame, buffer);
    }
    // Each typed overload accepts one kind: the float overload throws on a word stream instead of
    // converting. The buffer must hold width * height values.
    void LoadPlane(unsigned int image, unsigned int plane, unsigned int frame, unsigned short* buffer) override
    {
        fill(image, plane, frame, buffer, QStringLiteral("word"));
    }
    void LoadPlane(unsigned int image, unsigned int plane, unsigned int frame, float* buffer) override
    {
        fill(image, plane, frame, buffer, QStringLiteral("float"));
    }
    void LoadPlane(unsigned int image, unsigned int plane, unsigned int frame, double* buffer) override
    {
        fill(image, plane, frame, buffer, QStringLiteral("double"));
    }
    // The flags come from fakeMask, which knows no salt, so two mask streams deliver the same flag
    // at the same position.
    void LoadPlane(unsigned int image, unsigned int plane, unsigned int frame, bool* buffer) override
    {
        check(image, plane, frame, QStringLiteral("bool"));
        for (unsigned int y = 0; y < m_height; ++y)
            for (unsigned int x = 0; x < m_width; ++x)
                buffer[y * m_width + x] = fakeMask(image, frame, plane, x, y);
    }
    bool IsWordData() const override { return m_kind == QLatin1String("word"); }
    bool IsFloatData() const override { return m_kind == QLatin1String("float"); }
    bool IsDoubleData() const override { return m_kind == QLatin1String("double"); }
    bool IsBoolData() const override { return m_kind == QLatin1String("bool"); }
    QString GetNameOfScalarField() const override { return m_settings.value(QStringLiteral("name")); }
    const Hn::LinearScale& GetIntensityScale() const override { return m_scale; }

private:
    // Runs before a load touches the buffer. Position and kind are tested first, so a request
    // outside the stream throws VerificationFailed even with loadfail=1, and FileReadError is left
    // for a valid request on a damaged stream.
    void check(unsigned int image, unsigned int plane, unsigned int frame, const QString& kind) const
    {
        if (image >= m_images || plane >= m_depth || frame >= m_frames || kind != m_kind)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("fake stream: no such %1 plane").arg(kind));
        if (m_settings.value(QStringLiteral("loadfail")) == QLatin1String("1"))
            RTE_THROW(RTE::FileReadError, QStringLiteral("fake stream: damaged frame data"));
    }
    template <typename T>
    void fill(unsigned int image, unsigned int plane, unsigned int frame, T* buffer, const QString& kind) const
    {
        // The plane is stored row by row. With salt 0, image 1, frame 0, plane 0 and width 4, the
        // pixel at x = 2, y = 1 is 1 + 31 + 4 + 2 = 38. fakePixel stays below 50000, so the cast
        // loses nothing for unsigned short, float or double.
        check(image, plane, frame, kind);
        for (unsigned int y = 0; y < m_height; ++y)
            for (unsigned int x = 0; x < m_width; ++x)
                buffer[y * m_width + x] = static_cast<T>(fakePixel(m_salt, image, frame, plane, x, y, m_width));
    }

    std::string m_family;
    QMap<QString, QString> m_settings;
    // Before Open() the image count is 0, so check() refuses each load.
    unsigned int m_width = 0, m_height = 0, m_depth = 1, m_frames = 1, m_images = 0, m_salt = 0;
    QString m_kind;
    Hn::LinearScale m_scale;
};

// Frames of an outside format: 16-bit frames without planes, perhaps with an outside file.
class FakeRecordingReader : public SetApi::I_RecordingFrameReader
{
public:
    std::string GetPluginName() override { return SetApi::RecordingFamily::FrameReader; }
    std::string GetPluginType() override { return fakeRecordingType.toStdString(); }
    std::string GetPluginDescription() override { return "fake outside frames"; }
    void Open(const QString& pathPrefix) override
    {
        // Depth, kind and loadfail are not looked at: the frames are 16-bit, and a load fails only
        // for a position outside the stream.
        m_settings = readSettings(pathPrefix);
        m_width = number(m_settings, "width", 4);
        m_height = number(m_settings, "height", 3);
        m_frames = number(m_settings, "frames", 1);
        m_images = number(m_settings, "images", 1);
        m_salt = number(m_settings, "salt", 0);
    }
    bool IsValidVersion() const override { return true; }
    unsigned int GetFrameWidth() const override { return m_width; }
    unsigned int GetFrameHeight() const override { return m_height; }
    Math::Size2T<unsigned int> frameSize() const override { return {m_width, m_height}; }
    unsigned int GetFramesPerImageCount() const override { return m_frames; }
    unsigned int GetImageCount() const override { return m_images; }
    void LoadFrame(unsigned int image, unsigned int frame, unsigned short* buffer) override
    {
        if (image >= m_images || frame >= m_frames)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("fake outside stream: no such frame"));
        // With plane 0, equal salt and equal width, the values are those of a word stream of
        // FakeFrameReader.
        for (unsigned int y = 0; y < m_height; ++y)
            for (unsigned int x = 0; x < m_width; ++x)
                buffer[y * m_width + x] =
                    static_cast<unsigned short>(fakePixel(m_salt, image, frame, 0, x, y, m_width));
    }
    bool IsDataConsistent() const override { return true; }
    QList<QFileInfo> GetExternalDataFiles() const override
    {
        // "external" is a comma-separated list of paths, passed on without a look at whether the
        // files exist. A missing setting gives an empty list.
        QList<QFileInfo> files;
        for (const QString& file : m_settings.value(QStringLiteral("external")).split(u',', Qt::SkipEmptyParts))
            files.append(QFileInfo(file));
        return files;
    }

private:
    QMap<QString, QString> m_settings;
    unsigned int m_width = 0, m_height = 0, m_frames = 1, m_images = 0, m_salt = 0;
};

// The older mask family: one byte per pixel, one mask per frame.
class FakeOldMaskReader : public SetApi::I_MaskReader
{
public:
    std::string GetPluginName() override { return SetApi::RecordingFamily::MaskReader; }
    std::string GetPluginType() override { return fakeType.toStdString(); }
    std::string GetPluginDescription() override { return "fake older masks"; }
    void Open(const QString& pathPrefix) override { m_settings = readSettings(pathPrefix); }
    bool IsValidVersion() const override { return true; }
    unsigned int GetImageCount() const override { return number(m_settings, "images", 1); }
    unsigned int GetFramesPerImageCount() const override { return number(m_settings, "frames", 1); }
    Math::Size2T<unsigned int> maskSize() const override
    {
        return {number(m_settings, "width", 4), number(m_settings, "height", 3)};
    }
    // Writes the flags for plane 0 as bytes 1 and 0. For image 0, frame 0 and width 4, the first
    // row is 0, 1, 1, 0.
    void LoadMask(unsigned int image, unsigned int frame, unsigned char* mask) override
    {
        const Math::Size2T<unsigned int> size = maskSize();
        for (unsigned int y = 0; y < size.height; ++y)
            for (unsigned int x = 0; x < size.width; ++x)
                mask[y * size.width + x] = fakeMask(image, frame, 0, x, y) ? 1 : 0;
    }

private:
    QMap<QString, QString> m_settings;
};

// Attributes: "attr:<name>" settings, "%i" in a value replaced by the image number;
// "devdata" lists the device-data entry numbers to write; "images" bounds the readable images.
class FakeAttributeReader : public SetApi::I_AttributeReader
{
public:
    std::string GetPluginName() override { return SetApi::RecordingFamily::AttributeReader; }
    std::string GetPluginType() override { return fakeType.toStdString(); }
    std::string GetPluginDescription() override { return "fake attributes"; }
    void Open(const QString& pathPrefix) override { m_settings = readSettings(pathPrefix); }
    bool IsValidVersion() const override { return m_settings.value(QStringLiteral("version")) != QLatin1String("0"); }
    void ReadAttributes(unsigned int image, RTE::I_AttributesSink& sink) override
    {
        // Without "images" the bound is so high that ordinary image numbers pass; a test lowers it
        // to make later images unreadable.
        if (image >= number(m_settings, "images", 1000000))
            RTE_THROW(RTE::FileReadError, QStringLiteral("fake attributes: image %1 not stored").arg(image));
        for (auto it = m_settings.begin(); it != m_settings.end(); ++it)
            if (it.key().startsWith(QLatin1String("attr:")))
            {
                // replace() changes the string in place, so it works on a copy and the stored
                // setting keeps its "%i" for the next image. "attr:Name=run %i" gives Name = "run
                // 7" for image 7, with mid(5) cutting off "attr:".
                QString value = it.value();
                sink.Add(it.key().mid(5), value.replace(QLatin1String("%i"), QString::number(image)));
            }
        // "devdata=2,5" adds for image 3 the name "A2" with the trace {2, 3}, the name "A5" with
        // {5, 3}, and DevDataSources = "2", the number of entries. FakeTraceReader writes the same
        // attributes with "T", so the name tells which reader delivered an entry.
        const QStringList entries = m_settings.value(QStringLiteral("devdata")).split(u',', Qt::SkipEmptyParts);
        for (const QString& entry : entries)
        {
            sink.Add(QStringLiteral("DevDataName") + entry, QStringLiteral("A") + entry);
            const float values[2] = {entry.toFloat(), float(image)};
            sink.AddArray(QStringLiteral("DevDataTrace") + entry, 2, values);
        }
        if (!entries.isEmpty())
            sink.Add(QStringLiteral("DevDataSources"), QString::number(entries.size()));
    }
    void Close() override {}

private:
    QMap<QString, QString> m_settings;
};

// Scales: factors from the settings plus the image number, units from the settings.
class FakeScaleReader : public SetApi::I_ScaleReader
{
public:
    std::string GetPluginName() override { return SetApi::RecordingFamily::ScaleReader; }
    std::string GetPluginType() override { return fakeType.toStdString(); }
    std::string GetPluginDescription() override { return "fake scales"; }
    void Open(const QString& pathPrefix) override { m_settings = readSettings(pathPrefix); }
    // The X and Y factors grow with the image, while Z and intensity stay the same. With the
    // default factor 2, image 3 gets 5 for X and Y and 2 for Z; the offsets 1, 2 and 3 tell the
    // axes apart.
    void ReadScales(unsigned int image, Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z,
                    Hn::LinearScale& intensity) override
    {
        const double base = number(m_settings, "factor", 2);
        x = Hn::LinearScale(base + image, 1, QStringLiteral("mm"), QStringLiteral("X"));
        y = Hn::LinearScale(base + image, 2, QStringLiteral("mm"), QStringLiteral("Y"));
        z = Hn::LinearScale(base, 3, QStringLiteral("mm"), QStringLiteral("Z"));
        intensity = Hn::LinearScale(0.5, 0, QStringLiteral("counts"), QStringLiteral("I"));
    }
    void Close() override {}

private:
    QMap<QString, QString> m_settings;
};

// Traces: "traces" lists the lengths; "devdata" the entry numbers added to every image.
class FakeTraceReader : public SetApi::I_TraceReader
{
public:
    std::string GetPluginName() override { return SetApi::RecordingFamily::TraceReader; }
    std::string GetPluginType() override { return fakeType.toStdString(); }
    std::string GetPluginDescription() override { return "fake traces"; }
    void Open(const QString& pathPrefix) override { m_settings = readSettings(pathPrefix); }
    unsigned int GetTraceCount() const override { return static_cast<unsigned int>(lengths().size()); }
    // Builds the trace anew for each call. An index past the last length gives a null pointer, not
    // an exception.
    std::shared_ptr<DataObjects::Trace> GetTrace(unsigned int index) override
    {
        const QStringList all = lengths();
        if (index >= unsigned(all.size()))
            return nullptr;
        auto trace = std::make_shared<DataObjects::Trace>(QStringLiteral("T%1").arg(index));
        const unsigned int length = all[index].toUInt();
        // Trace 1 with length 3 gets the points (0, 1000), (0.5, 1001) and (1, 1002). The values
        // of different traces stay apart as long as no length exceeds 1000.
        for (unsigned int i = 0; i < length; ++i)
            trace->append(0.5 * i, 1000.0 * index + i);
        trace->setXScaleProperties(QStringLiteral("s"), QStringLiteral("time"));
        trace->setYScaleProperties(QStringLiteral("V"), QStringLiteral("voltage"));
        return trace;
    }
    // Unlike the attribute reader, this one has no bound on the image and writes no
    // DevDataSources.
    void AddSnippetsToImage(unsigned int image, RTE::I_AttributesSink& sink) override
    {
        for (const QString& entry : m_settings.value(QStringLiteral("devdata")).split(u',', Qt::SkipEmptyParts))
        {
            sink.Add(QStringLiteral("DevDataName") + entry, QStringLiteral("T") + entry);
            const float values[2] = {entry.toFloat(), float(image)};
            sink.AddArray(QStringLiteral("DevDataTrace") + entry, 2, values);
        }
    }

private:
    // Empty parts are skipped, so "3,,5" means two traces, and the length 5 belongs to index 1.
    QStringList lengths() const { return m_settings.value(QStringLiteral("traces")).split(u',', Qt::SkipEmptyParts); }
    QMap<QString, QString> m_settings;
};

// For readers without constructor arguments; the creation context is not used.
template <typename T>
std::unique_ptr<RTE::I_Plugin> create(RTE::I_CreationContext*)
{
    return std::make_unique<T>();
}

// FakeFrameReader needs its family, but the create function has no parameter for it, so the family
// is a template argument. It is the address of a constant, because a string literal cannot be a
// template argument.
template <const char* const* Family>
std::unique_ptr<RTE::I_Plugin> createFrames(RTE::I_CreationContext*)
{
    return std::make_unique<FakeFrameReader>(*Family);
}

// registrations() uses these constants both for the family column and for createFrames, so the
// family registered and the family reported agree.
constexpr const char* frameFamily = SetApi::RecordingFamily::FrameReader;
constexpr const char* maskFamily = SetApi::RecordingFamily::MaskFrameReader;
constexpr const char* scalarFamily = SetApi::RecordingFamily::ScalarFieldFrameReader;
} // namespace

namespace
{
struct Registration
{
    const char* family;
    QString type;
    RTE::PluginCreateFunction create;
};

// Serves registering and removing alike, so a reader added to this list is covered by both.
std::vector<Registration> registrations()
{
    return {{frameFamily, fakeType, createFrames<&frameFamily>},
            {maskFamily, fakeType, createFrames<&maskFamily>},
            {scalarFamily, fakeType, createFrames<&scalarFamily>},
            {frameFamily, fakeRecordingType, create<FakeRecordingReader>},
            {SetApi::RecordingFamily::MaskReader, fakeType, create<FakeOldMaskReader>},
            {SetApi::RecordingFamily::AttributeReader, fakeType, create<FakeAttributeReader>},
            {SetApi::RecordingFamily::ScaleReader, fakeType, create<FakeScaleReader>},
            {SetApi::RecordingFamily::TraceReader, fakeType, create<FakeTraceReader>}};
}

// Guards the factory calls as well as the counter, so that a second thread cannot find the count
// raised while the plug-ins are still being registered.
std::mutex registrationMutex;
int registrationCount = 0;
} // namespace

FakeReaderRegistration::FakeReaderRegistration()
{
    std::lock_guard<std::mutex> lock(registrationMutex);
    // With two objects the count goes 0, 1, 2 and back; only the step from 0 to 1 registers, and
    // only the step from 1 to 0 removes.
    if (registrationCount++ == 0)
        for (const Registration& r : registrations())
            RTE::C_PluginFactory::GetInstance()->RegisterPlugin(r.family, r.type.toStdString(), "fake", r.create);
}

// Has to run once for each constructor call, copies included, or the count does not return to 0.
FakeReaderRegistration::~FakeReaderRegistration()
{
    std::lock_guard<std::mutex> lock(registrationMutex);
    if (--registrationCount == 0)
        for (const Registration& r : registrations())
            RTE::C_PluginFactory::GetInstance()->DeregisterPlugin(r.family, r.type.toStdString());
}

// The registration is the first member, so the fakes are registered before the rest of the set is
// built and removed after it is gone. mkpath also creates missing parent folders.
FakeSet::FakeSet(const QString& parent, const QString& name) : m_setPath(parent + QStringLiteral("/") + name)
{
    QDir().mkpath(m_setPath);
}

// The index entry stays in memory until write(), while the ".fake" file is written at once. A
// second call with the same prefix overwrites the file of the first.
void FakeSet::add(const QString& family, const QString& prefix, const SetApi::ContentPurpose& purpose,
                  const QMap<QString, QString>& settings, const QString& type)
{
    m_index.append(SetApi::ReaderInfo(type, family, prefix, QStringLiteral("fake stream"), purpose));
    QFile file(m_setPath + QStringLiteral("/") + prefix + QStringLiteral(".fake"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        RTE_THROW(RTE::FileOpenError, file.fileName());
    // Declared after the file, so the text stream is destroyed first and flushes while the file is
    // still open.
    QTextStream out(&file);
    // readSettings splits at line breaks and at the first '=', so a value must not contain a line
    // break, nor a key an '='.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        out << it.key() << '=' << it.value() << '\n';
}

void FakeSet::addTransformer(const SetApi::TransformerInfo& transformer)
{
    m_index.append(transformer);
}

// Call this after the last add(), as it saves the index as it stands. The ".set" file lies beside
// the folder under the same base name, not inside it.
void FakeSet::write() const
{
    m_index.save(indexPath());
    SetApi::C_DataSetParameter parameters;
    parameters.Add("SetIdentifier", QStringLiteral("StreamSet"));
    parameters.Add("SetType", 0);
    parameters.Add("SetTitle", QString());
    parameters.Add("SetComments", QString());
    if (!SetApi::C_SetUtilities::WriteSettings(m_setPath + QStringLiteral(".set"), parameters, std::string()))
        RTE_THROW(RTE::FileWriteError, m_setPath);
}
} // namespace StreamSetFakes
