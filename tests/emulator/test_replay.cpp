// A recorded log played back by the emulated ECU: the inverse of each kind of scaling, the
// columns of other loggers' files matched by name, identifier or name alone, the units of the
// live-data window converted back, gaps held, and logs that cannot be replayed refused.
#include "DefInverse.h"
#include "FakeEcu.h"
#include "FakeReplay.h"
#include "FakeScenario.h"
#include "LoggerDefs.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "LogReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Replay, RawForValueIsTheNearestRawValueOfEachKindOfScaling)
{
    // A parameter of each kind: two bytes, an offset, a fraction, an offset with a fraction,
    // a single; in range, between raw steps, and beyond what the bytes hold.
    int single = -1;
    for (int p = 0; p < EcuParamCount && single < 0; ++p)
        if (ParamDefs[p].Size == 4) single = p;
    ASSERT_GE(single, 0);
    const struct {
        int Param;
        double Value;
        double Expected; // the scaled value of the raw value found
    } cases[] = {
        {epEngspd, 3000, 3000},   // 2 bytes, 0.25 rpm a step
        {epEngspd, 3000.1, 3000}, // nearest step
        {epEngspd, 3000.2, 3000.25},
        {epEngspd, 20000, 16383.75}, // the most two bytes hold
        {epEngspd, -5, 0},
        {epCooltemp, 87, 87}, // offset -40
        {epCooltemp, -40, -40},
        {epCooltemp, -60, -40},
        {epCooltemp, 300, 215},
        {epThrotAn, 50, 100.0 / 255 * 128},      // 100/255 a step: 127.5 steps, rounded up
        {epMrp, -5.8, (-128 + 88) * 37.0 / 255}, // offset and a fraction
        {epMrp, 10, (-128 + 197) * 37.0 / 255},
        {epAFS1, 0.85, 109.0 / 128}, // 1/128 a step
        {single, 1234.5, 1234.5},    // an IEEE single
        {single, -0.001, double(-0.001f)},
    };
    for (const auto& c : cases) {
        const uint32_t raw = RawForValue(c.Param, c.Value);
        EXPECT_NEAR(ScaleParam(c.Param, raw), c.Expected, 1e-6)
            << ParamIdents().value(c.Param).toStdString() << " " << c.Value;
    }
    // Every in-range value comes back within half a step.
    for (double v = 0; v < 100; v += 0.37)
        EXPECT_LE(std::abs(ScaleParam(epThrotAn, RawForValue(epThrotAn, v)) - v),
                  100.0 / 255 / 2 + 1e-9);
    EXPECT_EQ(RawForValue(epEngspd, std::nan("")), 0u);
}

TEST(Replay, ColumnsAreMatchedByHeaderIdentifierOrNameAndTheirUnitsConvertedBack)
{
    const struct {
        const char* Caption;
        int Param, Switch;
        TReplayUnits Units;
    } matched[] = {
        {"Engine Speed (rpm)", epEngspd, -1, TReplayUnits::Native},
        {"epEngspd", epEngspd, -1, TReplayUnits::Native},
        {"engine speed", epEngspd, -1, TReplayUnits::Native},
        {"Coolant Temperature (\xc2\xb0"
         "F)",
         epCooltemp, -1, TReplayUnits::Fahrenheit},
        {"Coolant Temperature (\xc2\xb0"
         "C)",
         epCooltemp, -1, TReplayUnits::Native},
        {"Manifold Absolute Pressure (Bar)", epMap, -1, TReplayUnits::Bar},
        {"A/F Sensor #1 (AFR)", epAFS1, -1, TReplayUnits::Afr},
        {"Vehicle Speed (mph)", epVehspd, -1, TReplayUnits::Mph},
        {"Fuel Injection #1 Duty (%)", epFinjpw, -1, TReplayUnits::InjectorDuty},
    };
    for (const auto& m : matched) {
        const std::optional<TReplayColumn> c = MatchReplayColumn(QString::fromUtf8(m.Caption));
        ASSERT_TRUE(c) << m.Caption;
        EXPECT_EQ(c->Param, m.Param) << m.Caption;
        EXPECT_EQ(c->Units, m.Units) << m.Caption;
    }
    const QString defog = SwitchDefs[esDefogSw].Name;
    ASSERT_TRUE(MatchReplayColumn(defog));
    EXPECT_EQ(MatchReplayColumn(defog)->Switch, int(esDefogSw));
    for (const char* unmatched : {"Boost", "Engine Speed (rad/s)", "Vehicle Speed (knots)", "Time"})
        EXPECT_FALSE(MatchReplayColumn(QString::fromLatin1(unmatched))) << unmatched;
}

TLogData Log(const QStringList& names, const std::vector<double>& times,
             const std::vector<std::vector<double>>& columns)
{
    TLogData d;
    d.ParamNames = names;
    d.Times = times;
    d.ParamValues = columns;
    return d;
}

double Rpm(const TFakeScenario& s)
{
    return (*s.Byte(0x0E) * 256 + *s.Byte(0x0F)) / 4.0;
}

TEST(Replay, ValuesAreInterpolatedGapsHeldAndTheLogLoopsOrHolds)
{
    const double nan = std::nan("");
    TFakeScenario s;
    const TReplayLog::TLoad r = s.Replay().Load(
        Log({"Engine Speed (rpm)",
             QString::fromUtf8("Coolant Temperature (\xc2\xb0"
                               "F)"),
             "Boost", SwitchDefs[esDefogSw].Name},
            {5000, 6000, 7000, 8000}, // another logger's clock: times from the first row
            {{1000, 2000, nan, 4000}, {32, nan, 212, 212}, {1, 2, 3, 4}, {0, 1, 1, 0}}),
        DefaultDemoEcu);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.NotReplayed, QStringList{"Boost"});
    EXPECT_EQ(s.Replay().DurationMs(), 3000);
    uint32_t now = 100000;
    s.Start(scReplay, now);
    EXPECT_EQ(Rpm(s), 1000);
    EXPECT_EQ(*s.Byte(0x08), 40) << "32 F is 0 C, raw 40";
    s.Advance(now += 500);
    EXPECT_EQ(Rpm(s), 1500) << "between two rows";
    EXPECT_EQ(*s.Byte(0x08), 40) << "towards a gap the value holds";
    s.Advance(now += 1000);
    EXPECT_EQ(Rpm(s), 2000) << "a gap holds the last value";
    s.Advance(now += 1000);
    EXPECT_EQ(Rpm(s), 2000) << "from a gap the value holds too";
    EXPECT_EQ(*s.Byte(0x08), 140) << "212 F is 100 C";
    const TSwitchDef& defog = SwitchDefs[esDefogSw];
    ASSERT_TRUE(s.Replay().ReplaysSwitchByte(defog.ByteAddress));
    EXPECT_TRUE(s.Replay().SwitchByte(defog.ByteAddress, 0) & (1 << defog.Bit));
    // Parameters the log does not hold come from the drive cycle.
    EXPECT_TRUE(s.Byte(0x10).has_value());
    // At the end it starts again; held, it stays on the last row.
    s.Advance(now += 1000);
    EXPECT_EQ(Rpm(s), 1500) << "3.5 s into a 3 s log";
    s.Replay().HoldAtEnd = true;
    s.Advance(now += 10);
    EXPECT_EQ(Rpm(s), 4000);
    EXPECT_FALSE(s.Replay().SwitchByte(defog.ByteAddress, 0xFF) & (1 << defog.Bit));
    EXPECT_EQ(s.Replay().SwitchByte(defog.ByteAddress, 0xFF) | (1 << defog.Bit), 0xFF)
        << "other bits stay";
}

TEST(Replay, LogsThatCannotBeReplayedAreRefusedWithTheReasonAndTheScenarioStays)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    TFakeEcu ecu;
    ecu.SetScenario(scDrive);
    const struct {
        QString File;
        const char* Says;
    } refused[] = {
        {write("nothing.csv", "Time (s),Boost,Gear Position\r\n0.0,1.0,1\r\n0.1,1.2,2\r\n"),
         "none of its columns is a parameter this ECU offers"},
        {write("empty.csv", ""), "cannot be read as a log"},
        {dir.filePath("missing.csv"), "cannot be read as a log"},
    };
    for (const auto& c : refused) {
        const TReplayLog::TLoad r = ecu.LoadReplay(c.File);
        EXPECT_FALSE(r.Ok) << c.File.toStdString();
        EXPECT_TRUE(r.Error.contains(QLatin1String(c.Says))) << r.Error.toStdString();
        EXPECT_EQ(ecu.Scenario(), scDrive);
        EXPECT_FALSE(ecu.Replay().Loaded());
    }
    // Another logger's file: seconds, names without units, a column of no parameter.
    const QString other =
        write("other.csv", "Time (s),Engine Speed,Vehicle Speed,Boost\r\n"
                           "0.0,800,0,0.1\r\n0.5,1600,10,0.2\r\n1.0,2400,20,0.3\r\n");
    const TReplayLog::TLoad r = ecu.LoadReplay(other);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.NotReplayed, QStringList{"Boost"});
    EXPECT_EQ(ecu.Scenario(), scReplay);
    EXPECT_EQ(ecu.Replay().DurationMs(), 1000);
    EXPECT_EQ(ecu.Replay().FileName(), other);

    // As European tools write it: ";" between fields, decimal commas, quoted names, a column
    // of words (left out by the reader), clock-time stamps.
    const QString european = write(
        "european.csv", "\"Time (ms)\";\"Engine Speed (rpm)\";\"Gear\";\"Coolant Temperature\"\r\n"
                        "1733900000000;800,5;N;80,5\r\n1733900000500;1600,0;D;81,0\r\n");
    const TReplayLog::TLoad e = ecu.LoadReplay(european);
    ASSERT_TRUE(e.Ok) << e.Error.toStdString();
    EXPECT_TRUE(e.NotReplayed.isEmpty())
        << e.NotReplayed.join(", ").toStdString() << "|" << e.Error.toStdString();
    EXPECT_EQ(ecu.Replay().DurationMs(), 500);
}

} // namespace

namespace {

// Parameters of a definition file for ROM 4304594005, with an inverse of each kind and one
// without.
std::shared_ptr<TLoggerDefs> ReplayDefs()
{
    const QByteArray xml = R"xml(<logger><protocols><protocol id="SSM"><parameters>
      <parameter id="P200" name="Calc" desc=""><depends><ref ecuparam="E1"/></depends>
        <conversions><conversion units="u" expr="E1*2" format="0.00"/></conversions></parameter>
      </parameters><ecuparams>
      <ecuparam id="E1" name="IAM*"><ecu id="4304594005"><address length="4">0x020B87</address></ecu>
        <conversions><conversion units="multiplier" expr="x" format="0.00" storagetype="float"/>
        <conversion units="percent" expr="x*100" format="0" storagetype="float"/></conversions></ecuparam>
      <ecuparam id="E2" name="Fine Knock"><ecu id="4304594005"><address>0x020B8B</address></ecu>
        <conversions><conversion units="degrees" expr="(x-128)/4" format="0.00" storagetype="uint8"/></conversions></ecuparam>
      <ecuparam id="E3" name="Squared"><ecu id="4304594005"><address length="2">0x020B90</address></ecu>
        <conversions><conversion units="" expr="x*x/100" format="0" storagetype="int16" endian="little"/></conversions></ecuparam>
      <ecuparam id="E4" name="Root"><ecu id="4304594005"><address length="4">0x020B98</address></ecu>
        <conversions><conversion units="" expr="sqrt(x)" format="0" storagetype="float"/></conversions></ecuparam>
      <ecuparam id="E5" name="Other ROM"><ecu id="1111111111"><address>0x020BA0</address></ecu>
        <conversions><conversion units="" expr="x" format="0"/></conversions></ecuparam>
    </ecuparams></protocol></protocols></logger>)xml";
    TLoggerDefsLoad load = ReadLoggerDefs(xml);
    EXPECT_TRUE(load.Defs) << load.Error.toStdString();
    return std::make_shared<TLoggerDefs>(std::move(*load.Defs));
}

} // namespace

TEST(Replay, DefinitionFileColumnsAreAnsweredAtTheirAddressesThroughTheInverse)
{
    const std::shared_ptr<TLoggerDefs> defs = ReplayDefs();
    TFakeEcu ecu;
    ecu.SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
    ecu.SetLoggerDefinitions(defs);
    const TLogData log =
        Log({"Engine Speed (rpm)", "IAM* (percent)", "Fine Knock (degrees)", "Squared", "Root",
             "Other ROM", "Calc (u)", "IAM* (bar)"},
            {0, 1000},
            {{2000, 2000}, {75, 75}, {-1, -1}, {-50, -50}, {2, 2}, {3, 3}, {1.5, 1.5}, {1, 1}});
    const TReplayLog::TLoad r = ecu.LoadReplay(log);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.NotReplayed, (QStringList{"Root", "Other ROM", "Calc (u)", "IAM* (bar)"}))
        << "no inverse, not this ROM's, derived, units it does not have";
    const auto bytes = [&](uint32_t address, int n) {
        TByteArray b;
        for (int k = 0; k < n; ++k)
            b.push_back(ecu.ReadAddress(address + uint32_t(k)));
        return b;
    };
    EXPECT_EQ(bytes(0x020B87, 4), (TByteArray{0x3F, 0x40, 0x00, 0x00})) << "0.75 as a float";
    EXPECT_EQ(bytes(0x020B8B, 1), TByteArray{0x7C});
    // x*x/100 = -50 has no raw value; the nearest is 0 (value 0), little-endian.
    EXPECT_EQ(bytes(0x020B90, 2), (TByteArray{0x00, 0x00}));
    ecu.Poke(0x020B8B, {0x84});
    EXPECT_EQ(bytes(0x020B8B, 1), TByteArray{0x84}) << "a poked byte wins";

    // Without the file those columns are not replayed.
    TFakeEcu bare;
    bare.SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
    EXPECT_TRUE(bare.LoadReplay(log).NotReplayed.contains("IAM* (percent)"));
}

TEST(DefInverse, EachStorageAndEndianRoundTripsOrHasNoInverse)
{
    const struct {
        const char* Expr;
        TDefStorage Storage;
        bool Little;
        int Length;
        double Value;
        TByteArray Bytes; // empty: no inverse
    } cases[] = {
        {"(x-128)/4", TDefStorage::Uint8, false, 1, -1.0, {0x7C}},
        {"x", TDefStorage::Int8, false, 1, -3, {0xFD}},
        {"x*0.5", TDefStorage::Int16, true, 2, -2.0, {0xFC, 0xFF}},
        {"x", TDefStorage::Uint16, false, 2, 0x1234, {0x12, 0x34}},
        {"x/10", TDefStorage::Uint32, false, 4, 6553.6, {0x00, 0x01, 0x00, 0x00}},
        {"x", TDefStorage::Int32, true, 4, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"x*100", TDefStorage::Float, false, 4, 75, {0x3F, 0x40, 0x00, 0x00}},
        {"x", TDefStorage::Float, true, 4, 0.75, {0x00, 0x00, 0x40, 0x3F}},
        {"x", TDefStorage::Default, false, 3, 0x010203, {0x01, 0x02, 0x03}},
        {"x*x", TDefStorage::Uint8, false, 1, 100, {0x0A}},           // looked up
        {"x<128 ? x : 0", TDefStorage::Uint8, false, 1, 300, {0x7F}}, // the nearest
        {"sqrt(x)", TDefStorage::Float, false, 4, 2, {}},
        {"x*x", TDefStorage::Uint32, false, 4, 4, {}},
    };
    for (const auto& c : cases) {
        TDefConversion conv;
        conv.Storage = c.Storage;
        conv.LittleEndian = c.Little;
        conv.Formula = std::make_shared<TDefFormula>();
        TDefFormula* f = conv.Formula.get();
        ASSERT_TRUE(
            f->Expr.Compile(c.Expr, [f](const QString& n) { return n == "x" ? &f->X : nullptr; }));
        const TDefInverse inverse(conv, c.Length);
        EXPECT_EQ(inverse.Ok(), !c.Bytes.empty()) << c.Expr;
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        if (!inverse.Ok()) continue;
        ASSERT_TRUE(inverse.Bytes(c.Value, out)) << c.Expr;
        EXPECT_EQ(TByteArray(out, out + c.Length), c.Bytes) << c.Expr;
        EXPECT_FALSE(inverse.Bytes(std::nan(""), out)) << "no value, no bytes";
    }
}
