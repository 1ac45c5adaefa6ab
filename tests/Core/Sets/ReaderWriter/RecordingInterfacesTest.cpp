// Reader plug-in families: the stream-set reader finds each reader through the plug-in
// factory by family and type and uses it through the family's interface.

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/PluginFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// Exact, case-sensitive match over the whole list. An empty list gives false, so a family the
// factory knows no types for fails the caller's check.
bool listed(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}
} // namespace

// Each row is used twice: family and type are the key for creating a reader, and the same strings
// must then come back from the reader itself and from the factory's lists. Changing a registered
// name therefore means changing its row here.
TEST(RecordingReaderFamilies, RegisteredReadersCarryTheirFamilyTypeAndDescription)
{
    struct Case
    {
        const char* family;
        const char* type;
        const char* description;
    };
    const Case cases[] = {
        {"Core.Set.Recording.AttributeReader", "AttributeReaderV1", "Reader for attributes of recording V1."},
        {"Core.Set.Recording.FrameReader", "Images_16bit_8Bit",
         "Reader for raw images with 16- or 8-bit, optionally compressed, for float and for double and for bool "
         "images."},
        {"Core.Set.Recording.MaskFrameReader", "Masks", "Reader for 8-bit (bool) mask data."},
        {"Core.Set.Recording.ScalarFieldFrameReader", "ScalarField",
         "Reader for scalar field data of type word, float or double."},
    };
    auto* factory = RTE::C_PluginFactory::GetInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::unique_ptr<RTE::I_Plugin> plugin = SetApi::createRecordingPlugin(c.family, c.type);
        // The checks below dereference the plug-in, so a null one has to end the test here. Rows
        // after a failing one are then not checked.
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->GetPluginName(), c.family);
        EXPECT_EQ(plugin->GetPluginType(), c.type);
        EXPECT_EQ(plugin->GetPluginDescription(), c.description);
        EXPECT_TRUE(listed(factory->GetListOfPluginTypes(c.family), c.type));
        EXPECT_TRUE(listed(factory->GetListOfPluginDescriptions(c.family), c.description));
    }
}

// The template argument is the interface the caller wants, and the two others select the plug-in.
// A result needs both to fit: a registered pair and a plug-in that implements the interface.
TEST(RecordingReaderFamilies, ReaderComesAsItsFamilysInterfaceOrNotAtAll)
{
    EXPECT_NE(SetApi::createRecordingReader<SetApi::I_AttributeReader>(SetApi::RecordingFamily::AttributeReader,
                                                                       "AttributeReaderV1"),
              nullptr);
    EXPECT_NE(SetApi::createRecordingReader<SetApi::I_ImageFrameReader>(SetApi::RecordingFamily::FrameReader,
                                                                        "Images_16bit_8Bit"),
              nullptr);
    // Mask readers have a family of their own but share the image interface with the frame
    // readers, so the interface alone does not tell the two apart.
    EXPECT_NE(
        SetApi::createRecordingReader<SetApi::I_ImageFrameReader>(SetApi::RecordingFamily::MaskFrameReader, "Masks"),
        nullptr);
    EXPECT_NE(SetApi::createRecordingReader<SetApi::I_ScalarFieldReader>(
                  SetApi::RecordingFamily::ScalarFieldFrameReader, "ScalarField"),
              nullptr);
    // An ims reader is no scalar-field reader.
    EXPECT_EQ(SetApi::createRecordingReader<SetApi::I_ScalarFieldReader>(SetApi::RecordingFamily::FrameReader,
                                                                         "Images_16bit_8Bit"),
              nullptr);
    // The right pair asked for the wrong interface gives nothing rather than a bad cast.
    EXPECT_EQ(SetApi::createRecordingReader<SetApi::I_ScaleReader>(SetApi::RecordingFamily::AttributeReader,
                                                                   "AttributeReaderV1"),
              nullptr);
}

// Each row is a near miss: a type registered under another family, a family that serves nothing,
// an empty type, a type differing only in case, and a version number that is not registered.
// Lookup must give null without throwing.
TEST(RecordingReaderFamilies, UnservedEntriesFindNoPlugIn)
{
    struct Case
    {
        const char* family;
        const char* type;
    };
    const Case cases[] = {
        {"Core.Set.Recording.FrameReader", "Masks"},
        {"Core.Set.Recording.MaskReader", "Masks"},
        {"Core.Set.Recording.MaskReader", ""},
        {"Core.Set.Recording.FrameReader", "images_16bit_8bit"},
        {"Core.Set.Recording.AttributeReader", "AttributeReaderV2"},
    };
    for (const Case& c : cases)
    {
        // Family and type are both traced because either one repeats across the rows.
        SCOPED_TRACE(std::string(c.family) + " / " + c.type);
        EXPECT_EQ(SetApi::createRecordingPlugin(c.family, c.type), nullptr);
    }
    // Asking for the types of an unknown family must be harmless too and give an empty list.
    EXPECT_TRUE(RTE::C_PluginFactory::GetInstance()->GetListOfPluginTypes("Core.Set.Recording.MaskReader").empty());
}
