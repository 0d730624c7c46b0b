#include "LogViewSettings.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(LogViewSettings, ElapsedLabelsReadOnlyAStoredTrue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSettingsStore store;
    store.Open(dir.filePath("settings.ini"));
    const QString key = QString::fromLatin1(TLogViewSettings::Key);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [] {}},
        {"not a flag", [&] { store.WriteString(key, "ElapsedTimeLabels", "maybe"); }},
        {"stored false", [&] { store.WriteBool(key, "ElapsedTimeLabels", false); }},
    };
    for (const auto& [what, write] : cases) {
        store.DeleteKey(key);
        write();
        EXPECT_FALSE(TLogViewSettings::Load(store).ElapsedTimeLabels) << what;
    }

    TLogViewSettings{true}.Save(store);
    EXPECT_TRUE(store.ReadBool("SOFTWARE/Morvane/Quillon/LogViewer", "ElapsedTimeLabels"));
    EXPECT_TRUE(TLogViewSettings::Load(store).ElapsedTimeLabels);
    TLogViewSettings{false}.Save(store);
    EXPECT_FALSE(TLogViewSettings::Load(store).ElapsedTimeLabels);
}

} // namespace
