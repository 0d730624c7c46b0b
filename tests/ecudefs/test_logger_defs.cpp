// Logger definition files: what is read, how values are decoded, and what is left out.
#include "LoggerDefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(QUILLON_DEFS_FIXTURES "/") + QLatin1String(name);
}

TLoggerDefs LoadSmall()
{
    TLoggerDefsLoad load = LoadLoggerDefs(Fixture("logger-small.xml"));
    EXPECT_TRUE(load.Error.isEmpty()) << load.Error.toStdString();
    EXPECT_EQ(load.LeftOut, QStringList()) << load.LeftOut.join("\n").toStdString();
    return load.Defs ? std::move(*load.Defs) : TLoggerDefs();
}

double Convert(const TDefParam& p, const TByteArray& bytes, int conversion = 0)
{
    const TDefConversion& c = p.Conversions[size_t(conversion)];
    return c.Formula->Eval(DecodeDefValue(c, bytes.data(), int(bytes.size())));
}

} // namespace

TEST(LoggerDefs, ReadsTheSsmProtocolsParametersSwitchesAndExtendedParameters)
{
    const TLoggerDefs defs = LoadSmall();
    QStringList ids;
    for (const TDefParam& p : defs.Params)
        ids << p.Id;
    // Another protocol's and the transmission's parameters are not read; derived ones come
    // after what they depend on.
    // Switches are one-bit parameters, offered by the capability bit of their own number.
    EXPECT_EQ(ids, (QStringList{"P7", "P8", "P12", "P24", "P91", "S20", "S60", "E1", "E2", "E3",
                                "E4", "E5", "E6", "E7", "E8", "E9", "P200", "P201", "P202"}));

    const TDefParam* map = defs.Find("P7");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Kind, TDefKind::Standard);
    EXPECT_EQ(map->CapByte, 8);
    EXPECT_EQ(map->CapBit, 6);
    ASSERT_EQ(map->Addresses.size(), 1u);
    EXPECT_EQ(map->Addresses[0].Address, 0x0Du);
    ASSERT_EQ(map->Conversions.size(), 2u);
    EXPECT_EQ(map->Conversions[0].Units, "kPa");
    EXPECT_EQ(map->Conversions[0].GaugeMax, 260.0);
    EXPECT_EQ(map->Conversions[0].GaugeStep, 20.0);
    EXPECT_EQ(map->Conversions[1].Decimals, 2);
    EXPECT_EQ(defs.Find("E3")->Conversions[0].Decimals, 0) << "\"#\"";

    const TDefParam* iam = defs.Find("E1");
    ASSERT_TRUE(iam);
    EXPECT_EQ(iam->Name, "IAM*") << "the name keeps its star";
    ASSERT_EQ(iam->Addresses.size(), 2u);
    EXPECT_EQ(iam->Addresses[0].RomIds, (std::vector<uint64_t>{0x4304594005, 0x4304594006}));
    EXPECT_EQ(iam->Addresses[0].Address, 0x020B87u);
    EXPECT_EQ(iam->Addresses[0].Length, 4);
    EXPECT_EQ(iam->Addresses[1].RomIds, (std::vector<uint64_t>{0xA2101B0000}));
    EXPECT_EQ(defs.Find("P91")->Addresses[0].Bit, 5);

    EXPECT_EQ(defs.Find("P200")->Kind, TDefKind::Derived);
    EXPECT_EQ(defs.Find("P200")->Depends, (QStringList{"P8", "P12"}));
    ASSERT_EQ(defs.Switches.size(), 2u) << "a switch with bit 9 is not read";
    EXPECT_EQ(defs.Switches[0].Byte, 0x64u);
    EXPECT_EQ(defs.Switches[0].Bit, 5);
    EXPECT_EQ(defs.Switches[0].CapByte, 13);
    const TDefParam* defog = defs.Find("S20");
    ASSERT_TRUE(defog);
    EXPECT_EQ(defog->Kind, TDefKind::Standard);
    EXPECT_EQ(defog->CapByte, 13);
    EXPECT_EQ(defog->CapBit, 5);
    EXPECT_EQ(defog->Addresses[0].Address, 0x64u);
    EXPECT_EQ(defog->Addresses[0].Bit, 5);
    EXPECT_EQ(defog->Conversions[0].Units, "");
    EXPECT_EQ(defs.Find("S60")->CapByte, -1) << "no capability byte: always offered";
}

TEST(LoggerDefs, EachStorageTypeAndByteOrder)
{
    const TLoggerDefs defs = LoadSmall();
    float f = 0.75f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    const TByteArray floatBig{uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8),
                              uint8_t(bits)};
    const TByteArray floatLittle{floatBig[3], floatBig[2], floatBig[1], floatBig[0]};
    const struct {
        const char* Id;
        TByteArray Bytes; // in address order
        double Expected;
        int Conversion = 0;
    } cases[] = {
        {"E1", floatBig, 0.75},
        {"E1", floatBig, 75, 1},
        {"E2", {0x7C}, -1.0},
        {"E3", {0xFE}, -2},
        {"E4", {0x12, 0x34}, 0x1234},
        {"E5", {0xFE, 0xFF}, -2},
        {"E6", {0xFF, 0xFF, 0xFF, 0xFE}, 4294967294.0},
        {"E7", {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        {"E8", floatLittle, 0.75},
        {"E9", {0x01, 0x02, 0x03}, 0x010203},
        {"P8", {0x1F, 0x40}, 2000},
        {"P7", {100}, 100 * 37.0 / 255, 1},
    };
    for (const auto& c : cases) {
        const TDefParam* p = defs.Find(c.Id);
        ASSERT_TRUE(p) << c.Id;
        EXPECT_DOUBLE_EQ(Convert(*p, c.Bytes, c.Conversion), c.Expected) << c.Id;
    }
    // A float that is not a number is no value.
    EXPECT_TRUE(std::isnan(Convert(*defs.Find("E1"), {0x7F, 0xC0, 0x00, 0x00})));
    EXPECT_TRUE(std::isnan(Convert(*defs.Find("E1"), {0x7F, 0x80, 0x00, 0x00})));
}

TEST(LoggerDefs, DerivedFormulasReadTheirDependenciesInTheUnitNamed)
{
    TLoggerDefs defs = LoadSmall();
    const int map = defs.IndexOf("P7"), atm = defs.IndexOf("P24"), rpm = defs.IndexOf("P8"),
              maf = defs.IndexOf("P12");
    *defs.Slots->Slot(map, 1) = 30.0;
    *defs.Slots->Slot(atm, 1) = 14.5;
    *defs.Slots->Slot(rpm, 0) = 3000;
    *defs.Slots->Slot(maf, 0) = 100;
    EXPECT_DOUBLE_EQ(defs.Find("P201")->Conversions[0].Formula->Expr.Value(), 15.5);
    EXPECT_DOUBLE_EQ(defs.Find("P200")->Conversions[0].Formula->Expr.Value(), 2.0);
    *defs.Slots->Slot(rpm, 0) = 0;
    EXPECT_FALSE(defs.Find("P200")->Conversions[0].Formula->Expr.Evaluate().has_value())
        << "no value, never inf";
}

TEST(LoggerDefs, BadParametersAreLeftOutAndNamedOnce)
{
    const TLoggerDefsLoad load = LoadLoggerDefs(Fixture("logger-bad-params.xml"));
    ASSERT_TRUE(load.Defs) << load.Error.toStdString();
    ASSERT_EQ(load.Defs->Params.size(), 1u);
    EXPECT_EQ(load.Defs->Params[0].Id, "P1");
    const struct {
        const char* Id;
        const char* Says;
    } expected[] = {
        {"P2 Bad Expression:", "expression \"x*(2\""},
        {"P3 Bad Storage:", "unknown storage type \"double\""},
        {"P4 High Address:", "over 0xFFFFFF"},
        {"P5 Missing Ref:", "P99"},
        {"P6 Cycle A:", "depends on itself"},
        {"P7 Cycle B:", "depends on itself"},
        {"P8 On A Cycle:", ""},
        {"P9 Missing Unit:", "psi"},
        {"P10 Unknown Name:", "\"y\""},
        {"P11 Too Short For Float:", "storage type"},
    };
    EXPECT_EQ(load.LeftOut.size(), int(std::size(expected)))
        << load.LeftOut.join("\n").toStdString();
    for (const auto& e : expected) {
        const QStringList lines = load.LeftOut.filter(QString::fromLatin1(e.Id));
        ASSERT_EQ(lines.size(), 1) << e.Id << "\n" << load.LeftOut.join("\n").toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(e.Says))) << lines[0].toStdString();
    }
}

TEST(LoggerDefs, FilesThatCannotBeReadSayWhy)
{
    const TLoggerDefsLoad bad = LoadLoggerDefs(Fixture("logger-not-well-formed.xml"));
    EXPECT_FALSE(bad.Defs);
    EXPECT_TRUE(bad.Error.contains("line 6, column")) << bad.Error.toStdString();

    EXPECT_TRUE(LoadLoggerDefs(Fixture("no-such-file.xml")).Error.startsWith("Cannot open"));
    EXPECT_FALSE(ReadLoggerDefs("<logger><protocols/></logger>").Defs);
    EXPECT_FALSE(ReadLoggerDefs("").Defs);

    QTemporaryDir dir;
    QFile big(dir.filePath("big.xml"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(MaxLoggerDefsSize + 1));
    big.close();
    const TLoggerDefsLoad huge = LoadLoggerDefs(big.fileName());
    EXPECT_FALSE(huge.Defs);
    EXPECT_EQ(huge.Error, "The file is over 64 MB");
}
