#pragma once

// Reader of AD trace streams (P + "-meta.xml" and P + "-" + key + ".trc"): the plug-in
// "TraceReaderV1" of the family "Core.Set.Recording.TraceReader". It serves whole traces
// and, per image, the snippets of every trace as device data.

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QFile;
class QXmlStreamReader;

namespace SetApi
{
class WEXBASE_EXPORT C_TraceReader : public I_TraceReader
{
public:
    C_TraceReader();
    ~C_TraceReader() override;

    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Reads the metadata file and every data file. The reader counts as opened from the
    //! start, also when this fails; what was read before a failure stays.
    void Open(const QString& pathPrefix) override;
    unsigned int GetTraceCount() const override;
    //! The trace of that position in the metadata file; empty when there is none.
    std::shared_ptr<DataObjects::Trace> GetTrace(unsigned int traceIndex) override;
    //! One float device trace per trace of the stream, with the image's samples when the
    //! image has a snippet; nothing reaches the sink when this fails.
    void AddSnippetsToImage(unsigned int imageIndex, RTE::I_AttributesSink& sink) override;

    //! Factor and offset spanning the whole trace (mean spacing, x of the first point),
    //! with the trace's x unit and description.
    Hn::LinearScale snippetXScaleFor(unsigned int traceIndex) const;
    //! The y values of the image's snippet of the trace, cut to the points the trace has.
    std::vector<float> ExtractTraceSnippetForImage(unsigned int imageIndex, int traceIndex);

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    void requireOpened() const;
    void ReadTraceMetaData(QXmlStreamReader& reader);
    void ReadImageSnippet(QXmlStreamReader& reader);
    std::shared_ptr<DataObjects::Trace> ReadTrace(int traceIndex);
    std::shared_ptr<DataObjects::Trace> ReadUint16(QFile& file, std::uint64_t count,
                                                   const Private::TraceMetaData& entry);
    std::shared_ptr<DataObjects::Trace> ReadDoublePairs(QFile& file, std::uint64_t count,
                                                        const Private::TraceMetaData& entry);

    QString m_pathPrefix;
    bool m_opened = false;
    std::vector<Private::TraceMetaData> m_traceMetaData;
    std::map<unsigned int, std::shared_ptr<DataObjects::Trace>> m_traces;
    //! First and last sample of each image's snippet, first <= last.
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> m_imageSnippets;
};
} // namespace SetApi
