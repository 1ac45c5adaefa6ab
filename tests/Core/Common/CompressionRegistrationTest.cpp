/*
 * Compares the codecs created by the plug-in factory with codecs constructed directly. allCodecs()
 * supplies the expected types, descriptions and constructors, and two tests hold the factory's
 * lists and objects against it. Further tests cover creation through a context and
 * RTE::CreateCompression, which must hand out codecs only. The tests use the factory from
 * GetInstance(), so the one that registers an extra plug-in removes it again.
 */
#include "CompressionTestSupport.h"

#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "Core/Common/PluginFactory.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace CompressionTest;

namespace
{
//! Every codec of the library, in registration order.
std::vector<CodecCase> allCodecs()
{
    std::vector<CodecCase> codecs = directCodecs();
    // Inserting after the first entry keeps "12bit" in front and moves "LZ4" and the rest behind
    // "IMX". This relies on directCodecs() returning at least one entry, with "12bit" first.
    codecs.insert(codecs.begin() + 1,
                  {{"FixedBitsOfWord", "Word to 8 or 12 bit compression",
                    [] { return std::make_unique<RTE::C_FixedBitsOfWord>(); }},
                   {"IMX", "IMX memory compression", [] { return std::make_unique<RTE::C_IMX>(); }}});
    return codecs;
}

TEST(CompressionRegistration, GroupListsCodecsInFixedOrder)
{
    std::vector<std::string> types, descriptions;
    for (const auto& c : allCodecs())
    {
        types.push_back(c.type);
        descriptions.push_back(c.description);
    }
    // Vector comparison is order-sensitive, so this pins the table itself before the factory is
    // measured against it.
    ASSERT_EQ(types, (std::vector<std::string>{"12bit", "FixedBitsOfWord", "IMX", "LZ4", "Uncompressed", "Zlib"}));
    auto* factory = RTE::C_PluginFactory::GetInstance();
    EXPECT_EQ(factory->GetListOfPluginTypes("Halvoren.Compression"), types);
    EXPECT_EQ(factory->GetListOfPluginDescriptions("Halvoren.Compression"), descriptions);
    EXPECT_TRUE(factory->GetRegistrationErrors().empty());
}

TEST(CompressionRegistration, FactoryCreatesEveryCodec)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const Bytes source = imageLikeBytes(500, 21);
    for (const auto& c : allCodecs())
    {
        std::unique_ptr<RTE::I_Plugin> plugin = factory->CreatePluginObjectPtr("Halvoren.Compression", c.type);
        ASSERT_NE(plugin, nullptr) << c.type;
        auto* codec = dynamic_cast<RTE::I_Compression*>(plugin.get());
        ASSERT_NE(codec, nullptr) << c.type;
        EXPECT_EQ(codec->GetPluginName(), "Halvoren.Compression") << c.type;
        EXPECT_EQ(codec->GetPluginType(), c.type);
        EXPECT_EQ(codec->GetPluginDescription(), c.description) << c.type;
        const auto direct = c.make();
        // Both operands are dereferenced, so typeid yields the class of the object and not the
        // interface it is reached through.
        EXPECT_EQ(typeid(*codec), typeid(*direct)) << c.type;

        // The created codec is in the default state of a directly made one.
        EXPECT_EQ(codec->GetParameters(), direct->GetParameters()) << c.type;
        const Bytes packed = compressed(*codec, source);
        // Without this check, two codecs that both produced nothing would pass the comparison
        // below.
        EXPECT_FALSE(packed.empty()) << c.type;
        EXPECT_EQ(packed, compressed(*direct, source)) << c.type;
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

// Belongs to the codec group by name but does not implement I_Compression, so it separates "not
// registered" from "registered with the wrong interface".
class NotACodec : public RTE::I_Plugin
{
public:
    std::string GetPluginName() override { return "Halvoren.Compression"; }
    std::string GetPluginType() override { return "NotACodec"; }
    std::string GetPluginDescription() override { return "plug-in of the group that is no codec"; }
    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext*)
    {
        return std::make_unique<NotACodec>();
    }
};

TEST(CompressionRegistration, CreateCompressionGivesCodecsOnly)
{
    EXPECT_NE(RTE::CreateCompression("LZ4"), nullptr);
    EXPECT_EQ(RTE::CreateCompression("lz4"), nullptr) << "types are case-sensitive";
    EXPECT_EQ(RTE::CreateCompression(""), nullptr);

    auto* factory = RTE::C_PluginFactory::GetInstance();
    ASSERT_TRUE(factory->RegisterPlugin("Halvoren.Compression", "NotACodec", "test", &NotACodec::CreateObject));
    // The factory can create the object, so the null expected next comes from the missing
    // interface and not from a failed registration.
    EXPECT_NE(factory->CreatePluginObjectPtr("Halvoren.Compression", "NotACodec"), nullptr);
    EXPECT_EQ(RTE::CreateCompression("NotACodec"), nullptr);
    // A leftover entry would break the exact list comparison in GroupListsCodecsInFixedOrder if
    // that test ran later.
    factory->DeregisterPlugin("Halvoren.Compression", "NotACodec");
}
} // namespace
