#include "EcuConstData.h"
#include "MainSettings.h"
#include "Paths.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

class MainSettings : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Store.Open(FDir.filePath(QStringLiteral("settings.ini")));
    }
    QString Folder() const { return FDir.path(); }

    TSettingsStore Store;

  private:
    QTemporaryDir FDir;
};

TEST_F(MainSettings, MissingValuesGiveTheDefaults)
{
    const TMainSettings s = TMainSettings::Load(Store);
    EXPECT_EQ(s.StartWindow, TMainSettings::NoStartWindow);
    EXPECT_EQ(s.DemoEcu, DefaultDemoEcu);
    EXPECT_EQ(s.Scenario, scDrive);
    EXPECT_EQ(s.ReplayLog, QString());
    EXPECT_EQ(s.LoggingDirectory, TPaths::LogsDir());
    EXPECT_EQ(s.GraphBgColour, 0u);
    EXPECT_EQ(s.LogLineColour, 0x00FF00u);
}

TEST_F(MainSettings, StoredValuesOutsideTheirRange)
{
    const QString key = QString::fromLatin1(TMainSettings::Key);
    const QString prefs = QString::fromLatin1(TMainSettings::FilePrefsKey);
    struct Case {
        const char* What;
        std::function<void(TSettingsStore&)> Store;
        std::function<bool(const TMainSettings&)> Expect;
    };
    const Case cases[] = {
        {"start window past the last code",
         [&](TSettingsStore& st) { st.WriteInteger(key, "StartWindow", 9); },
         [](const TMainSettings& s) { return s.StartWindow == TMainSettings::NoStartWindow; }},
        {"negative start window",
         [&](TSettingsStore& st) { st.WriteInteger(key, "StartWindow", -1); },
         [](const TMainSettings& s) { return s.StartWindow == TMainSettings::NoStartWindow; }},
        {"last real start window",
         [&](TSettingsStore& st) { st.WriteInteger(key, "StartWindow", 6); },
         [](const TMainSettings& s) { return s.StartWindow == 6; }},
        {"demo type not offered is kept as stored",
         [&](TSettingsStore& st) { st.WriteInteger(key, "DemoECU", 100); },
         [](const TMainSettings& s) { return s.DemoEcu == 100; }},
        {"unknown scenario",
         [&](TSettingsStore& st) { st.WriteString(key, "DemoScenario", "Parked"); },
         [](const TMainSettings& s) { return s.Scenario == scDrive; }},
        {"scenario name in another spelling",
         [&](TSettingsStore& st) { st.WriteString(key, "DemoScenario", "road test"); },
         [](const TMainSettings& s) { return s.Scenario == scRoadTest; }},
        {"logging folder that is gone",
         [&](TSettingsStore& st) { st.WriteString(prefs, "LoggingDirectory", Folder() + "/gone"); },
         [](const TMainSettings& s) { return s.LoggingDirectory == TPaths::LogsDir(); }},
        {"logging folder that exists",
         [&](TSettingsStore& st) { st.WriteString(prefs, "LoggingDirectory", Folder()); },
         [&](const TMainSettings& s) { return s.LoggingDirectory == Folder(); }},
    };
    for (const Case& c : cases) {
        Store.DeleteKey(key);
        Store.DeleteKey(prefs);
        c.Store(Store);
        EXPECT_TRUE(c.Expect(TMainSettings::Load(Store))) << c.What;
    }
}

TEST_F(MainSettings, SaveAndLoadRoundTripUnderTheStoredNames)
{
    TMainSettings s;
    s.StartWindow = 4;
    s.DemoEcu = 8;
    s.Scenario = scReplay;
    s.ReplayLog = Folder() + "/drive.csv";
    s.LoggingDirectory = Folder();
    s.GraphBgColour = 0x563412;
    s.LogLineColour = 0xFFFFFF;
    s.Save(Store);

    const TMainSettings back = TMainSettings::Load(Store);
    EXPECT_EQ(back.StartWindow, 4);
    EXPECT_EQ(back.DemoEcu, 8);
    EXPECT_EQ(back.Scenario, scReplay);
    EXPECT_EQ(back.ReplayLog, s.ReplayLog);
    EXPECT_EQ(back.LoggingDirectory, Folder());
    EXPECT_EQ(back.GraphBgColour, 0x563412u);
    EXPECT_EQ(back.LogLineColour, 0xFFFFFFu);

    const QString key = QString::fromLatin1(TMainSettings::Key);
    const QString graphing = QString::fromLatin1(TMainSettings::GraphingKey);
    EXPECT_EQ(Store.ReadString(key, "DemoScenario"), "Replay");
    EXPECT_EQ(Store.ReadInteger(graphing, "GraphBgColour"), 0x563412);
    EXPECT_EQ(Store.ReadInteger(graphing, "GraphLogLineColour"), 0xFFFFFF);
    EXPECT_EQ(
        Store.ReadString(QString::fromLatin1(TMainSettings::FilePrefsKey), "LoggingDirectory"),
        Folder());
}

} // namespace
