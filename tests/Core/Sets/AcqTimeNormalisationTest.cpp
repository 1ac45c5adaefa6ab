// Acquisition-time normalisation on attributes that live on a buffer or a frame of the
// buffer model, as the stream-set reader applies it to every attribute set it reads:
// there a single time arrives as a text attribute and a list is stored as a one-row plane.

#include "Core/Sets/StreamSetConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/BufferAttributes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using DataObjects::AttributeValue;

namespace
{
using Values = std::map<std::string, AttributeValue>;

Values valuesOf(const DataObjects::Attributes& attributes)
{
    Values values;
    for (const auto& attribute : attributes.toStdVector())
        values.emplace(attribute.name, attribute.value);
    return values;
}

TEST(AcqTimeNormalisation, WorksOnBufferAndFrameAttributes)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, QString>> texts; // as an attribute reader delivers them
        std::vector<double> listed;                         // "Acq.Time" stored as a list first
        bool changed;
        Values after;
    };
    const std::vector<Case> cases = {
        {"a single time becomes a list",
         {{"Acq.Time", QStringLiteral("1.5")}},
         {},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{1.5})}}},
        {"a list stays", {}, {2.5, 3.5}, false, {{"Acq.Time", AttributeValue(std::vector<double>{2.5, 3.5})}}},
        {"a list with the old text: only the text goes",
         {{"AcqTime", QStringLiteral("9 us")}},
         {2.5},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{2.5})}}},
        {"an empty old text stays and is no change",
         {{"AcqTime", QString()}},
         {},
         false,
         {{"AcqTime", AttributeValue(QString())}}},
        {"the old text gives the times",
         {{"AcqTime", QStringLiteral("30:10 us")}, {"Exposure", QStringLiteral("4")}},
         {},
         true,
         {{"Acq.Time", AttributeValue(std::vector<double>{10, 30})},
          {"Exposure", AttributeValue(QStringLiteral("4"))}}},
    };
    for (const bool onFrame : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (onFrame ? " (frame)" : " (buffer)"));
            std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
            BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(1, 1, 1, BufferApi::E_DataType(7));
            ASSERT_NE(frame, nullptr);
            std::unique_ptr<DataObjects::BufferAttributes> attributes =
                onFrame ? std::make_unique<DataObjects::BufferAttributes>(*frame)
                        : std::make_unique<DataObjects::BufferAttributes>(*buffer);
            if (!c.listed.empty())
                attributes->setValue("Acq.Time", c.listed);
            for (const auto& [name, value] : c.texts)
                attributes->setValue(name, value);

            EXPECT_EQ(SetApi::ConvertAcqTimeAttribute(*attributes), c.changed);
            EXPECT_EQ(valuesOf(*attributes), c.after);
            // A second pass finds the current form and changes nothing.
            EXPECT_FALSE(SetApi::ConvertAcqTimeAttribute(*attributes));
        }
    }
}
} // namespace
