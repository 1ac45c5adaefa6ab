#pragma once

// Reader of frame-scale files (prefix + ".scales"): the plug-in "ScaleReaderV1" of the
// family "Core.Set.Recording.ScaleReader".

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace SetApi
{
class WEXBASE_EXPORT C_ScaleReader : public I_ScaleReader
{
public:
    //! The scales of one "Scales" element and the images they hold for, both ends included.
    struct LinearScaleSet
    {
        std::uint32_t from = 0;
        std::uint32_t to = 4294967295u;
        Hn::LinearScale x;
        Hn::LinearScale y;
        Hn::LinearScale z;
        Hn::LinearScale i;
    };

    C_ScaleReader();
    ~C_ScaleReader() override;

    std::string GetPluginName() override;
    std::string GetPluginType() override;
    std::string GetPluginDescription() override;

    //! Appends the scale records of prefix + ".scales" to those held. On a malformed file
    //! the records read before the fault stay.
    void Open(const QString& pathPrefix) override;
    //! The scales of the first record, in file order, that holds for the image.
    //! RTE::Exception "No scales defined for image index <index>" when none does.
    void ReadScales(unsigned int imageIndex, Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z,
                    Hn::LinearScale& intensity) override;
    //! Drops every record.
    void Close() override;

    const std::vector<LinearScaleSet>& scaleSets() const { return m_scales; }

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context);
    static void pluginRegister();
    static void pluginUnregister();

private:
    void read(const QString& path);

    std::vector<LinearScaleSet> m_scales;
};
} // namespace SetApi
