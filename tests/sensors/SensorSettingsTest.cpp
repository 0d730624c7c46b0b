/*
 * Tests TSensorSettings against a temporary store. It checks how a channel's conversion points are
 * loaded from the voltage-named values under its conversion key, with fallback first to four older
 * min/max values and then to an identity 0–5 V mapping. It also checks how points are saved, and
 * how channel units, enabled flags and serial port settings are read and written. The fixture
 * works on lj3 and prefills each loaded conversion with dummy points, so every load must replace
 * them.
 */
#include "SensorSettings.h"
#include "TempSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class SensorConvSettings : public TempSettings {
  protected:
    // Points live under the conversion key as values named by their voltage. The legacy min/max
    // values live under the channel key.
    const QString ConvKey = SensorConversionKey(lj3);
    const QString ChanKey = SensorChannelKey(lj3);

    TSensorConv Load()
    {
        TSensorConv conv;
        conv.Points = {{9, 9}, {9, 9}, {9, 9}}; // must be replaced, not appended to
        TSensorSettings(Store()).LoadConversion(lj3, conv);
        return conv;
    }
    // Writes the legacy pair 0.5 V→0 and 4.5 V→100.
    void WriteLegacy()
    {
        Store().WriteDouble(ChanKey, "MinVolts", 0.5);
        Store().WriteDouble(ChanKey, "MinVal", 0);
        Store().WriteDouble(ChanKey, "MaxVolts", 4.5);
        Store().WriteDouble(ChanKey, "MaxVal", 100);
    }
};

void ExpectPoints(const TSensorConv& conv, std::vector<TConvPoint> expected)
{
    ASSERT_EQ(conv.Points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(conv.Points[i].Volts, expected[i].Volts) << i;
        EXPECT_FLOAT_EQ(conv.Points[i].Value, expected[i].Value) << i;
    }
}

TEST_F(SensorConvSettings, NothingStoredReadsVoltsUnchangedOverZeroToFive)
{
    const TSensorConv conv = Load();
    // With nothing stored the mapping is 0→0 and 5→5. 2.5 V reads 2.5, and 7 V clamps to 5.
    ExpectPoints(conv, {{0, 0}, {5, 5}});
    EXPECT_FLOAT_EQ(conv.Convert(2.5f), 2.5f);
    EXPECT_FLOAT_EQ(conv.Convert(7), 5);
}

TEST_F(SensorConvSettings, FewerThanTwoPointsFallBackToLegacyValues)
{
    // A single point is too few, so the legacy values are used.
    Store().WriteDouble(ConvKey, "1", 42);
    WriteLegacy();
    ExpectPoints(Load(), {{0.5f, 0}, {4.5f, 100}});
}

TEST_F(SensorConvSettings, IncompleteOrMistypedLegacyValuesGiveIdentity)
{
    WriteLegacy();
    // All four legacy values are needed, and each must be a double: a text "0.5" counts as
    // missing.
    Store().DeleteValue(ChanKey, "MaxVal");
    ExpectPoints(Load(), {{0, 0}, {5, 5}});

    WriteLegacy();
    Store().WriteString(ChanKey, "MinVolts", "0.5"); // not an 8-byte binary value
    ExpectPoints(Load(), {{0, 0}, {5, 5}});
}

TEST_F(SensorConvSettings, StoredPointsAreReadAscendingWhateverTheStoreOrder)
{
    // Text order ("10" < "2") and write order both differ from voltage order.
    Store().WriteDouble(ConvKey, "10", 100);
    Store().WriteDouble(ConvKey, "2", 20);
    Store().WriteDouble(ConvKey, "9.5", 95);
    Store().WriteDouble(ConvKey, "-1", -10);
    const TSensorConv conv = Load();
    // 6 V lies between 2→20 and 9.5→95, so it reads 20 + (4 / 7.5) × 75 = 60.
    ExpectPoints(conv, {{-1, -10}, {2, 20}, {9.5f, 95}, {10, 100}});
    EXPECT_FLOAT_EQ(conv.Convert(6), 60);
}

TEST_F(SensorConvSettings, UnreadablePointsAreSkipped)
{
    Store().WriteDouble(ConvKey, "1", 10);
    Store().WriteDouble(ConvKey, "volts", 20); // name is not a number
    Store().WriteString(ConvKey, "3", "30");   // data is not a double
    Store().WriteDouble(ConvKey, "4", 40);
    ExpectPoints(Load(), {{1, 10}, {4, 40}});

    // Only "1" remains usable. With fewer than two points the legacy rules apply, and with no
    // legacy values they give identity.
    Store().DeleteValue(ConvKey, "4"); // one usable point left: legacy rules apply
    ExpectPoints(Load(), {{0, 0}, {5, 5}});
}

// A calibration holding a value that is no number (or none a float can hold) would turn
// every reading into one: the channel reads its volts unchanged instead.
TEST_F(SensorConvSettings, AValueThatIsNotFiniteGivesTheDefaultConversion)
{
    // Each case spoils one value among otherwise valid data, and the whole result falls back to
    // identity. That happens even when three good points remain, or when legacy values exist. 1e39
    // and -4e38 are valid doubles but lie beyond the float range of about 3.4e38.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* Name;
        const char* Value; // a legacy value, or the name of a point's voltage
        double Data;
        bool Legacy;
    } cases[] = {
        {"MinVolts NaN", "MinVolts", nan, true},
        {"MaxVolts infinite", "MaxVolts", inf, true},
        {"MinVal minus infinite", "MinVal", -inf, true},
        {"MaxVal beyond a float", "MaxVal", 1e39, true},
        {"a point's value NaN", "2", nan, false},
        {"a point's value beyond a float", "2", -4e38, false},
        {"a point's voltage beyond a float", "1e39", 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deleting the conversion key makes each case start with only its own points.
        Store().DeleteKey(ConvKey);
        WriteLegacy();
        if (!c.Legacy) {
            Store().WriteDouble(ConvKey, "1", 10);
            Store().WriteDouble(ConvKey, "3", 30);
            Store().WriteDouble(ConvKey, "4", 40);
        }
        Store().WriteDouble(c.Legacy ? ChanKey : ConvKey, c.Value, c.Data);
        const TSensorConv conv = Load();
        ExpectPoints(conv, {{0, 0}, {5, 5}});
        EXPECT_FLOAT_EQ(conv.Convert(2.5f), 2.5f);
    }
}

TEST_F(SensorConvSettings, SaveReplacesThePointsAndLoadsThemBackExactly)
{
    TSensorConv conv;
    conv.Points = {{0.1f, 1.0f / 3.0f}, {1.25f, 2}, {3, 4}};
    TSensorSettings(Store()).SaveConversion(lj3, conv);
    conv.Points = {{-0.3f, 0.7f}, {12.345678f, 1e6f}};
    // The second save must remove the first save's three values and leave exactly two.
    TSensorSettings(Store()).SaveConversion(lj3, conv);

    EXPECT_EQ(Store().ValueNames(ConvKey).size(), 2);
    const TSensorConv back = Load();
    ASSERT_EQ(back.Points.size(), 2u);
    for (size_t i = 0; i < 2; ++i) { // singles survive the text names bit for bit
        EXPECT_EQ(back.Points[i].Volts, conv.Points[i].Volts);
        EXPECT_EQ(back.Points[i].Value, conv.Points[i].Value);
    }
    // The name is the float widened to double and written with 15 significant digits, which is
    // enough to rebuild the float exactly.
    EXPECT_TRUE(Store().ValueExists(ConvKey, "-0.300000011920929"));

    conv.Points.clear();
    // Saving an empty list leaves nothing stored, so loading falls back to identity.
    TSensorSettings(Store()).SaveConversion(lj3, conv);
    ExpectPoints(Load(), {{0, 0}, {5, 5}});
}

TEST_F(SensorConvSettings, ChannelsReadTheirDefaultsAndFixedOnesKeepTheirOwn)
{
    TSensorSettings settings(Store());
    Store().WriteString(SensorChannelKey(lj0), "Units", "psi");
    Store().WriteInteger(SensorChannelKey(lj0), "Enabled", 0);
    Store().WriteString(SensorChannelKey(rtLat), "Units", "m/s2");
    Store().WriteInteger(SensorChannelKey(rtLat), "Enabled", 0);
    // This stored rtLat calibration would change the point count if fixed channels read it.
    Store().WriteDouble(SensorConversionKey(rtLat), "0", 0);
    Store().WriteDouble(SensorConversionKey(rtLat), "1", 9);
    const struct {
        TSensorChannel Ch;
        const char* Units;
        bool Enabled;
        size_t Points; // 3: left as it was
    } cases[] = {
        {lj0, "psi", false, 2},
        {lj1, "Volts", true, 2}, // nothing stored
        {rtLat, "G", true, 3},   // fixed: stored units, flag and calibration unread
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Ch));
        TSensorChannelSettings s;
        s.Conv.Points = {{9, 9}, {9, 9}, {9, 9}};
        settings.LoadChannel(c.Ch, s);
        // The name always equals DefaultName here, whether or not the channel is fixed.
        EXPECT_EQ(s.Name, TSensorSettings::DefaultName(c.Ch));
        EXPECT_EQ(s.Units, QLatin1String(c.Units));
        EXPECT_EQ(s.Enabled, c.Enabled);
        EXPECT_EQ(s.Conv.Points.size(), c.Points);
    }
}

TEST_F(SensorConvSettings, SerialReadersPortsAndStatesRoundTrip)
{
    TSensorSettings settings(Store());
    // An unknown device reads as an empty port that is inactive, and the RPM flag is false when
    // absent.
    const TSensorPortSettings none = settings.LoadPort("AP22");
    EXPECT_EQ(none.Port, QString());
    EXPECT_FALSE(none.Active);
    EXPECT_FALSE(settings.LoadInnovateRpm());

    settings.SavePort("AP22", {"/dev/ttyUSB1", true});
    settings.SavePort("LM1", {"/dev/ttyUSB2", false});
    settings.SaveInnovateRpm(true);
    // Each device's settings sit under its own subkey, holding Port, Active and, for LM1,
    // RPMSensor.
    EXPECT_EQ(Store().ReadString("SOFTWARE/Morvane/ExternalSensors/AP22", "Port"), "/dev/ttyUSB1");
    EXPECT_TRUE(Store().ReadBool("SOFTWARE/Morvane/ExternalSensors/AP22", "Active"));
    EXPECT_TRUE(Store().ReadBool("SOFTWARE/Morvane/ExternalSensors/LM1", "RPMSensor"));
    const TSensorPortSettings lm1 = settings.LoadPort("LM1");
    EXPECT_EQ(lm1.Port, "/dev/ttyUSB2");
    EXPECT_FALSE(lm1.Active);
    EXPECT_TRUE(settings.LoadPort("AP22").Active);
    EXPECT_TRUE(settings.LoadInnovateRpm());
}

} // namespace
