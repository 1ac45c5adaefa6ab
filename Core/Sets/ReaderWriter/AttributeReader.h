#pragma once

// Reader of the attribute streams that SetApi::AttributeWriter writes.

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace SetApi::Private
{
class WEXBASE_EXPORT C_AttributeReader : public I_AttributeReader
{
public:
    C_AttributeReader();
    ~C_AttributeReader() override;

    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Reads the header and, for version 1, the image table of prefix + ".attr".
    void Open(const QString& pathPrefix) override;
    bool IsValidVersion() const override;
    //! Hands every item of the image to the sink; an image beyond the table delivers nothing.
    void ReadAttributes(unsigned int imageIndex, RTE::I_AttributesSink& sink) override;
    void Close() override;

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    void openStream(const QString& pathPrefix);
    void readImage(unsigned int imageIndex, RTE::I_AttributesSink& sink);

    QString m_path;
    std::vector<int64_t> m_imageOffsets;
    uint32_t m_version = 1;
    bool m_validVersion = false;
};
} // namespace SetApi::Private
