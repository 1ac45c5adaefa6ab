// The legacy file types among the buffer file types.

#include "Buffer2File.IM7/Legacy/LegacyTestSupport.h"

#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"

using namespace LegacyTest;
using namespace BufferApi;

TEST(LegacyPlugins, AreListedAfterIm7AndVc7)
{
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("IM7"), QStringLiteral("Halvoren image file format IM7")},
        {QStringLiteral("VC7"), QStringLiteral("Halvoren file format VC7")},
        {QStringLiteral("IMG"), QStringLiteral("Halvoren image file format IMG")},
        {QStringLiteral("IMX"), QStringLiteral("Halvoren image file format IMX")},
        {QStringLiteral("VEC"), QStringLiteral("Halvoren vector file format VEC")}};
    EXPECT_EQ(GetListOfFiletypes(), expected);
    for (const char* type : {"img", "IMX", "Vec"})
        EXPECT_TRUE(IsFiletypeAvailable(QString::fromLatin1(type)));
}

TEST(LegacyPlugins, ListTheirParameters)
{
    for (const char* name : {"a.img", "a.imx", "a.vec"})
    {
        const QString path = QString::fromLatin1(name);
        const FileParameters exported = GetExportParameters(path);
        ASSERT_EQ(exported.size(), 1u);
        EXPECT_EQ(std::get<bool>(exported.at("IMG")), false);
        EXPECT_TRUE(GetImportParameters(path).empty());
    }
    C_IMX plugin;
    EXPECT_EQ(plugin.GetPluginName(), "Halvoren.Buffer2File");
    EXPECT_EQ(plugin.GetPluginType(), "IMX");
}
