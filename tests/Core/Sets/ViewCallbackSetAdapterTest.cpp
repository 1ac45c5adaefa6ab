// The view-callback set adapter: a native set that answers the type identifier chosen by
// its creator. A strain plot opened through the factory is the plot set's data under the
// strain-plot identifier; a created callback set holds both callbacks in its ".set" file.

#include "VirtualSetSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"

#include "Core/Common/Exception.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::ViewCallbackSetAdapter;
using namespace VirtualSetTests;

namespace
{
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString textParameter(const QString& setPath, const char* name)
{
    SetApi::C_DataSetParameter parameters;
    if (!SetApi::C_SetUtilities::ReadSetGroupVariables(setPath + QStringLiteral(".set"), parameters))
        return QStringLiteral("<unreadable>");
    QString value;
    if (!parameters.GetValue(name, value))
        return QStringLiteral("<missing>");
    return value;
}

class ViewCallbackSetAdapterTest : public testing::Test
{
protected:
    QString folder = TestSupport::makeTempFolder();
};

TEST_F(ViewCallbackSetAdapterTest, AStrainPlotKeepsThePlotSetsDataAndType)
{
    const QString path = folder + QStringLiteral("/Strain");
    nativeSet(path, Content::WordImages, 3, I_Set::SET_TYPE_PLOT)->SetTitle(QStringLiteral("Strain title"));
    QFile settings(path + QLatin1Char('/') + SetApi::STRAIN_PLOT_SETTINGS_V2_XML);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();

    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(path, false);
    ASSERT_NE(dynamic_cast<const ViewCallbackSetAdapter*>(opened.get()), nullptr);
    EXPECT_EQ(opened->GetTypeIdentifier(), SetApi::SET_TYPE_ID_STRAIN_PLOT);
    const C_Set plot(path);
    EXPECT_EQ(opened->GetSetType(), I_Set::SET_TYPE_PLOT);
    EXPECT_EQ(opened->getSize(), 3u);
    EXPECT_EQ(opened->GetTitle(), QStringLiteral("Strain title"));
    for (unsigned int i = 0; i < 3; ++i)
        expectSameData(*opened, i, plot, i, "buffer " + std::to_string(i));
    // What it loads says it came from a strain plot.
    EXPECT_EQ(bufferText(*opened->LoadBuffer(1), "LoadSetType"), SetApi::SET_TYPE_ID_STRAIN_PLOT);
    EXPECT_EQ(bufferText(*opened->LoadBuffer(1), "LoadSetIndex"), QStringLiteral("2"));
}

TEST_F(ViewCallbackSetAdapterTest, ACreatedCallbackSetHoldsBothCallbacksAndNoIdentifier)
{
    for (const QString& identifier : {SetApi::SET_TYPE_ID_IMAGE, SetApi::SET_TYPE_ID_VECTOR, SetApi::SET_TYPE_ID_PLOT,
                                      QStringLiteral("HostView"), QString()})
    {
        const std::string label = "identifier '" + identifier.toStdString() + "'";
        const QString path = folder + QStringLiteral("/Callback") + identifier;
        // A set there already, with a buffer file of its own: the new set replaces it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const std::shared_ptr<I_Set> earlier = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
        ASSERT_TRUE(earlier && earlier->IsOpen()) << label;
        earlier->Close();
        C_SetFactory::Instance().RemoveFromCacheAndClose(path);
        QFile stale(path + QStringLiteral("/B00001.im7"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();

        const std::shared_ptr<ViewCallbackSetAdapter> set = SetApi::CreateViewCallbackSet(
            path, QStringLiteral("Title"), identifier, QStringLiteral("ViewV"), QStringLiteral("LoadL"));
        ASSERT_NE(set, nullptr) << label;
        EXPECT_TRUE(set->IsOpen()) << label;
        EXPECT_EQ(set->GetTypeIdentifier(), identifier) << label;
        EXPECT_EQ(set->GetSetType(), I_Set::SET_TYPE_IMAGE) << label;
        EXPECT_EQ(set->GetTitle(), QStringLiteral("Title")) << label;
        // The folder was cleared as for every new native set.
        EXPECT_TRUE(QDir(path).entryList(QDir::Files).isEmpty()) << label;

        EXPECT_EQ(textParameter(path, "SetViewCallback"), QStringLiteral("ViewV")) << label;
        EXPECT_EQ(textParameter(path, "SetLoadCallback"), QStringLiteral("LoadL")) << label;
        EXPECT_EQ(textParameter(path, "SetIdentifier"), QStringLiteral("<missing>")) << label;
        EXPECT_FALSE(readFile(path + QStringLiteral(".set")).contains("SetIdentifier")) << label;
        EXPECT_TRUE(readFile(path + QStringLiteral(".set")).contains("\nSetType = 256;\n")) << label;
        QString view;
        EXPECT_TRUE(set->viewParameters().GetValue("SetViewCallback", view));
        EXPECT_EQ(view, QStringLiteral("ViewV"));
    }
}

TEST_F(ViewCallbackSetAdapterTest, TheFactoryReopensACallbackSetThroughItsRegisteredView)
{
    const QString path = folder + QStringLiteral("/Hosted");
    SetApi::CreateViewCallbackSet(path, QString(), QStringLiteral("HostView"), QStringLiteral("AdapterTestView"),
                                  QStringLiteral("AdapterTestLoad"));
    C_SetFactory::Instance().registerViewCallbackSet(QStringLiteral("AdapterTestView"), [](const QString& opened) {
        return SetApi::OpenSetWithTypeIdentifier(opened, QStringLiteral("HostView"));
    });
    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(opened->IsOpen());
    EXPECT_NE(dynamic_cast<const ViewCallbackSetAdapter*>(opened.get()), nullptr);
    EXPECT_EQ(opened->GetTypeIdentifier(), QStringLiteral("HostView"));
    EXPECT_EQ(opened->GetSetType(), I_Set::SET_TYPE_IMAGE);
}

TEST_F(ViewCallbackSetAdapterTest, ACallbackSetThatCannotBeWrittenIsNotReportedCreated)
{
    // A folder in the place of the ".set" file: nothing can be written there.
    const QString path = folder + QStringLiteral("/Blocked");
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".set")));
    EXPECT_THROW(SetApi::CreateViewCallbackSet(path, QString(), SetApi::SET_TYPE_ID_IMAGE, QStringLiteral("V"),
                                               QStringLiteral("L")),
                 RTE::FileIOError);
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".set")).isDir());
}

TEST_F(ViewCallbackSetAdapterTest, CallbacksThatCannotBeWrittenAreReportedNotLost)
{
    // A native set of the same title at a path of the same length gives the size of the
    // parameter file without callbacks; the limit lets that size through but not the
    // callback set's own parameter file. A new callback set is moved in whole with its
    // callbacks or not made: nothing of it is left, neither at its name nor beside it.
    const QString reference = folder + QStringLiteral("/Ref1");
    C_Set(reference, QStringLiteral("Title"), I_Set::SET_TYPE_IMAGE).Close();
    const qint64 firstSize = QFileInfo(reference + QStringLiteral(".set")).size();
    ASSERT_GT(firstSize, 0);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString path = folder + QStringLiteral("/Cbk1");
    const QString view = QStringLiteral("AViewCallbackNameLongerThanAnySlack");
    std::string outcome = "created";
    {
        const TestSupport::FileSizeLimit limit(static_cast<rlim_t>(firstSize + 4));
        ASSERT_TRUE(limit.active());
        try
        {
            SetApi::CreateViewCallbackSet(path, QStringLiteral("Title"), SetApi::SET_TYPE_ID_IMAGE, view,
                                          QStringLiteral("L"));
        }
        catch (const RTE::FileIOError& e)
        {
            outcome = e.message().toStdString();
        }
    }
    EXPECT_NE(outcome, "created");
    EXPECT_FALSE(QFileInfo(path + QStringLiteral(".set")).exists());
    EXPECT_FALSE(QFileInfo(path).exists());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}
} // namespace
