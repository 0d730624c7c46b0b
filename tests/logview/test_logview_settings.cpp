#include "LogMathSettings.h"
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

TEST(LogViewSettings, MathChannelsRoundTripAndBadStoredOnesAreLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSettingsStore store;
    store.Open(dir.filePath("settings.ini"));
    EXPECT_TRUE(TLogMathSettings::Load(store).Channels.empty());

    TLogMathSettings saved;
    saved.Channels = {{"Boost", "bar", 3, "[Boost (psi)] * 0.0689476"},
                      {"Lambda", "", 0, "[A/F Sensor #1 (AFR)] / 14.7"},
                      {"Rise", "psi/s", 1, "([Boost (psi)] - [Boost (psi)]@-0.5s) * 2"}};
    saved.Save(store);
    EXPECT_EQ(TLogMathSettings::Load(store).Channels, saved.Channels);

    // Written by hand or by another version: out of order, bad values, a stray key.
    const QString key = QString::fromLatin1(TLogMathSettings::Key);
    auto write = [&](const char* sub, const char* name, const char* units, const QVariant& decimals,
                     const char* expression) {
        const QString at = key + "/" + sub;
        store.WriteString(at, "Name", name);
        store.WriteString(at, "Units", units);
        if (decimals.typeId() == QMetaType::Int)
            store.WriteInteger(at, "Decimals", decimals.toInt());
        else
            store.WriteString(at, "Decimals", decimals.toString());
        store.WriteString(at, "Expression", expression);
    };
    store.DeleteKey(key);
    write("Channel10", "Last", "", 2, "1");
    write("Channel2", "Clamped", "x", 99, "2");
    write("Channel3", "Unreadable decimals", "", "lots", "3");
    write("Channel4", "", "", 2, "4");            // no name
    write("Channel5", "Bad [name]", "", 2, "5");  // brackets
    write("Channel6", "No formula", "", 2, "  "); // nothing to compute
    write("Channel7", "clamped", "X", 2, "7");    // the same caption again
    write("Channel8", "Long", "", 2, QByteArray(5000, '1').constData());
    write("Other", "Stray", "", 2, "9");
    write("Channel0", "Zero", "", -3, "0");
    const std::vector<TMathChannel> want = {
        {"Clamped", "x", 6, "2"}, {"Unreadable decimals", "", 2, "3"}, {"Last", "", 2, "1"}};
    EXPECT_EQ(TLogMathSettings::Load(store).Channels, want);
}

} // namespace
