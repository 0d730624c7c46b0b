#include "DashScreenSettings.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(DashScreenSettings, FullScreenReadsOnlyAStoredTrue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSettingsStore store;
    store.Open(dir.filePath("settings.ini"));
    const QString key = QString::fromLatin1(TDashScreenSettings::Key);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [] {}},
        {"not a flag", [&] { store.WriteString(key, "FullScreen", "maybe"); }},
        {"stored false", [&] { store.WriteBool(key, "FullScreen", false); }},
    };
    for (const auto& [what, write] : cases) {
        store.DeleteKey(key);
        write();
        EXPECT_FALSE(TDashScreenSettings::Load(store).FullScreen) << what;
    }

    TDashScreenSettings{true}.Save(store);
    EXPECT_TRUE(store.ReadBool("InCarDash", "FullScreen"));
    EXPECT_TRUE(TDashScreenSettings::Load(store).FullScreen);
    TDashScreenSettings{false}.Save(store);
    EXPECT_FALSE(TDashScreenSettings::Load(store).FullScreen);
}

} // namespace
