// The legacy file types among the buffer file types.

#include "Buffer2File.IM7/Legacy/LegacyTestSupport.h"

#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"

using namespace LegacyTest;
using namespace BufferApi;

// The listing order of all file types is checked with the IM7 entry points.
TEST(LegacyPlugins, AreAvailableByExtension)
{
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
