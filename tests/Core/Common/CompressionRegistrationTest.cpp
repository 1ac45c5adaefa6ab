#include "CompressionTestSupport.h"

#include "Core/Common/PluginFactory.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace CompressionTest;

namespace
{
TEST(CompressionRegistration, GroupListsCodecsInFixedOrder)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const std::vector<std::string> types = {"12bit", "LZ4", "Uncompressed", "Zlib"};
    const std::vector<std::string> descriptions = {"Word to 12bit memory compression", "LZ4 memory compression",
                                                   "Uncompressed memory compression", "Zlib memory compression"};
    EXPECT_EQ(factory->GetListOfPluginTypes("Halvoren.Compression"), types);
    EXPECT_EQ(factory->GetListOfPluginDescriptions("Halvoren.Compression"), descriptions);
    EXPECT_TRUE(factory->GetRegistrationErrors().empty());
}

TEST(CompressionRegistration, FactoryCreatesEveryCodec)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const Bytes source = imageLikeBytes(501, 21);
    for (const auto& c : directCodecs())
    {
        std::unique_ptr<RTE::I_Plugin> plugin = factory->CreatePluginObjectPtr("Halvoren.Compression", c.type);
        ASSERT_NE(plugin, nullptr) << c.type;
        auto* codec = dynamic_cast<RTE::I_Compression*>(plugin.get());
        ASSERT_NE(codec, nullptr) << c.type;
        EXPECT_EQ(codec->GetPluginName(), "Halvoren.Compression") << c.type;
        EXPECT_EQ(codec->GetPluginType(), c.type);
        EXPECT_EQ(codec->GetPluginDescription(), c.description) << c.type;
        const auto direct = c.make();
        EXPECT_EQ(typeid(*codec), typeid(*direct)) << c.type;

        // The created codec works, and its blocks are those of a directly made one.
        const Bytes packed = compressed(*codec, source);
        EXPECT_EQ(packed, compressed(*direct, source)) << c.type;
        Bytes out;
        ASSERT_EQ(decompressInto(*codec, packed, source.size(), out), 0) << c.type;
        EXPECT_EQ(out, source) << c.type;
    }
}

TEST(CompressionRegistration, SharedCreationAndContext)
{
    class Context : public RTE::I_CreationContext
    {
    public:
        std::string GetPluginName() override { return "Halvoren.Compression"; }
        std::string GetPluginType() override { return "LZ4"; }
    } context;
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const auto shared = factory->CreatePluginObject("Halvoren.Compression", "LZ4", context);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RTE::I_Compression>(shared), nullptr);
    EXPECT_EQ(shared->GetPluginType(), "LZ4");
}

class NotACodec : public RTE::I_Plugin
{
public:
    std::string GetPluginName() override { return "Halvoren.Compression"; }
    std::string GetPluginType() override { return "NotACodec"; }
    std::string GetPluginDescription() override { return "plug-in of the group that is no codec"; }
    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext*) { return std::make_unique<NotACodec>(); }
};

TEST(CompressionRegistration, CreateCompressionGivesCodecsOnly)
{
    EXPECT_NE(RTE::CreateCompression("LZ4"), nullptr);
    EXPECT_EQ(RTE::CreateCompression("lz4"), nullptr) << "types are case-sensitive";
    EXPECT_EQ(RTE::CreateCompression(""), nullptr);

    auto* factory = RTE::C_PluginFactory::GetInstance();
    ASSERT_TRUE(factory->RegisterPlugin("Halvoren.Compression", "NotACodec", "test", &NotACodec::CreateObject));
    EXPECT_NE(factory->CreatePluginObjectPtr("Halvoren.Compression", "NotACodec"), nullptr);
    EXPECT_EQ(RTE::CreateCompression("NotACodec"), nullptr);
    factory->DeregisterPlugin("Halvoren.Compression", "NotACodec");
}
} // namespace
