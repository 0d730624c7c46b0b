#include "SensorTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ChanInfCase {
    TSensorChannel Ch;
    const char* Ident;
    const char* Source;
    const char* Channel;
    const char* DefaultName;
    bool Configurable;
    const char* FixedUnits;
};

// The first and last row of every numbered range and every fixed row.
const ChanInfCase ChanInfCases[] = {
    {elan0, "elan0", "Elan", "1", "Elan Channel 1", true, ""},
    {elan9, "elan9", "Elan", "10", "Elan Channel 10", true, ""},
    {elanA, "elanA", "Elan", "11", "Elan Channel 11", true, ""},
    {elanF, "elanF", "Elan", "16", "Elan Channel 16", true, ""},
    {lj0, "lj0", "LabJack", "AI0", "LabJack Channel AI0", true, ""},
    {lj7, "lj7", "LabJack", "AI7", "LabJack Channel AI7", true, ""},
    {rtLat, "rtLat", "RT AP22", "Lat. G", "Lateral Acceleration", false, "G"},
    {rtLong, "rtLong", "RT AP22", "Long. G", "Longitudinal Acceleration", false, "G"},
    {lmLambda, "lmLambda", "IM LM1", "Lambda", "LM1 Lambda", false, "Lambda"},
    {lmO2, "lmO2", "IM LM1", "O2", "LM1 % Oxygen", false, "% Oxygen"},
    {lmAfrMult, "lmAfrMult", "IM LM1", "AfrMult", "LM1 AFR Multiplier", false, "AFR"},
    {lmAFR, "lmAFR", "IM LM1", "AFR", "LM1 Air/Fuel Ratio", false, "AFR"},
    {lmBatVolts, "lmBatVolts", "IM LM1", "BatVolts", "LM1 Battery Voltage", false, "Volts"},
    {lmAux0, "lmAux0", "IM LM1", "Aux1", "LM1 Aux Channel 1", true, ""},
    {lmAux4, "lmAux4", "IM LM1", "Aux5", "LM1 Aux Channel 5", true, ""},
    {lc_1_Lambda, "lc_1_Lambda", "IM LC1", "Lambda", "LC1 Lambda", false, "Lambda"},
    {lc_1_O2, "lc_1_O2", "IM LC1", "O2", "LC1 % Oxygen", false, "% Oxygen"},
    {lc_1_AfrMult, "lc_1_AfrMult", "IM LC1", "AfrMult", "LC1 AFR Multiplier", false, "AFR"},
    {lc_1_AFR, "lc_1_AFR", "IM LC1", "AFR", "LC1 Air/Fuel Ratio", false, "AFR"},
    {mtsAux0, "mtsAux0", "IM MT1", "MtsAux1", "MTS Aux Channel 1", true, ""},
    {mtsAux4, "mtsAux4", "IM MT1", "MtsAux5", "MTS Aux Channel 5", true, ""},
};

TEST(SensorChannels, TableRowsIdentifiersAndOrdinals)
{
    EXPECT_EQ(int(mtsAux4), SensorChannelCount - 1);
    EXPECT_EQ(sizeof(TSensorChannel), 1u);
    for (const ChanInfCase& c : ChanInfCases) {
        SCOPED_TRACE(c.Ident);
        const TChanInf& inf = ChanInfs[c.Ch];
        EXPECT_STREQ(inf.Source, c.Source);
        EXPECT_STREQ(inf.Channel, c.Channel);
        EXPECT_STREQ(inf.DefaultName, c.DefaultName);
        EXPECT_EQ(inf.Configurable, c.Configurable);
        EXPECT_STREQ(inf.FixedUnits, c.FixedUnits);
        EXPECT_EQ(SensorChannelIdent(c.Ch), QLatin1String(c.Ident));
    }
    // Every identifier leads back to its own ordinal; near misses are not channels.
    for (int n = 0; n < SensorChannelCount; ++n) {
        const auto ch = static_cast<TSensorChannel>(n);
        EXPECT_EQ(SensorChannelFromIdent(SensorChannelIdent(ch)), ch);
        EXPECT_EQ(ChanInfs[n].Configurable, *ChanInfs[n].FixedUnits == 0) << n;
    }
    for (const char* bad : {"elanG", "LJ0", "lc1_AFR", "mtsAux5", ""})
        EXPECT_FALSE(SensorChannelFromIdent(QLatin1String(bad))) << bad;
}

TEST(SensorChannels, SettingsKeysUseTheOrdinal)
{
    EXPECT_EQ(SensorChannelKey(elan0), "SOFTWARE/Morvane/ExternalSensors/0");
    EXPECT_EQ(SensorConversionKey(mtsAux4), "SOFTWARE/Morvane/ExternalSensors/44/Conversion");
}

TEST(SensorConvConvert, InterpolatesAndClamps)
{
    TSensorConv conv;
    EXPECT_EQ(conv.Convert(1.0f), 0.0f); // no points

    conv.Points = {{1, 10}, {2, 30}, {4, 50}};
    const struct {
        float Volts, Value;
    } cases[] = {{0.5f, 10}, {1, 10}, {1.5f, 20}, {2, 30}, {3, 40}, {4, 50}, {9, 50}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(conv.Convert(c.Volts), c.Value) << c.Volts;

    conv.Points = {{2, 7}};
    EXPECT_EQ(conv.Convert(0), 7);
    EXPECT_EQ(conv.Convert(5), 7);

    // A falling calibration interpolates the same way.
    conv.Points = {{0, 100}, {10, 0}};
    EXPECT_FLOAT_EQ(conv.Convert(2.5f), 75);
}

} // namespace
