// What a definition file offers an identified ECU, and one reply converted.
#include "ExtendedSet.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "GenFuncs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The demo ECU's identification under another ROM id.
TByteArray Identification(const TByteArray& romId)
{
    TByteArray id = EcuInitReplies[DefaultDemoEcu];
    std::copy(romId.begin(), romId.end(), id.begin() + 3);
    return id;
}

std::shared_ptr<TLoggerDefs> Small()
{
    TLoggerDefsLoad load =
        LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
    EXPECT_TRUE(load.Defs);
    return std::make_shared<TLoggerDefs>(std::move(*load.Defs));
}

QStringList OfferedIds(const TExtendedSet& set)
{
    QStringList ids;
    for (int i : set.OfferedItems())
        ids << set.Items()[size_t(i)].Id;
    return ids;
}

} // namespace

class ExtendedSet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { RestoreDefinitionTables(); }
};

TEST_F(ExtendedSet, OffersByRomIdCapabilityAndDependenciesButNoBuiltInTwice)
{
    TExtendedSet listed;
    listed.Setup(Small(), Identification({0x43, 0x04, 0x59, 0x40, 0x05}));
    const QStringList ids = OfferedIds(listed);
    for (const char* id : {"E1", "E2", "E9", "P91", "P200", "P202"})
        EXPECT_TRUE(ids.contains(id)) << id << " in " << ids.join(' ').toStdString();
    // Engine speed and airflow are built-in parameters this ECU offers: read for the derived
    // load, never offered a second time.
    for (const char* id : {"P8", "P12"}) {
        EXPECT_FALSE(ids.contains(id)) << id;
        EXPECT_EQ(listed.Find(id), -1);
    }
    const int e1 = listed.Find("E1");
    EXPECT_EQ(listed.Find("IAM"), e1) << "with or without the star";
    EXPECT_EQ(listed.Find("iam*"), e1);
    EXPECT_EQ(listed.Items()[size_t(e1)].Address.Address, 0x020B87u);
    EXPECT_TRUE(listed.CloseMatches("Knock").contains("Fine Learning Knock Correction"));

    TExtendedSet other;
    other.Setup(Small(), Identification({0xA2, 0x10, 0x1B, 0x00, 0x00}));
    EXPECT_EQ(other.Items()[size_t(other.Find("E1"))].Address.Address, 0x020C00u)
        << "the address for that ROM id";
    EXPECT_EQ(other.Find("E2"), -1);

    TExtendedSet unlisted;
    unlisted.Setup(Small(), Identification({0x11, 0x22, 0x33, 0x44, 0x55}));
    for (const QString& id : OfferedIds(unlisted))
        EXPECT_FALSE(id.startsWith('E')) << id.toStdString();
    EXPECT_EQ(unlisted.Find("P202"), -1) << "it reads E1, which this ECU does not have";
    EXPECT_NE(unlisted.Find("P200"), -1);
}

// A file's switch is a value of 1 or 0 read from its byte; one the ECU has built in (the
// same byte and bit) is not offered a second time.
TEST_F(ExtendedSet, SwitchesAreOneBitValuesAndBuiltInOnesAreNotOfferedTwice)
{
    TByteArray id = Identification({0x43, 0x04, 0x59, 0x40, 0x05});
    id[13] |= 0x20; // the file's capability bit for the defogger
    TExtendedSet set;
    set.Setup(Small(), id);
    TParamSet params;
    TSwitchSet builtIn;
    OfferedByIdentification(id, params, builtIn);
    ASSERT_TRUE(builtIn.test(esDefogSw));
    EXPECT_EQ(set.Find("S20"), -1) << "the built-in defogger switch stays";
    const int launch = set.Find("Launch Control Switch");
    ASSERT_GE(launch, 0);
    set.Select({launch});
    const TLongWordArray request = set.PollAddresses();
    EXPECT_EQ(request, TLongWordArray{0x1F0});
    set.Bind(request);
    for (const auto& [byte, value] : {std::pair{0x08, 1.0}, {0xF7, 0.0}, {0xFF, 1.0}}) {
        set.Decode({uint8_t(byte)});
        EXPECT_EQ(set.Values()[size_t(launch)], value) << byte;
    }
    EXPECT_EQ(set.Heading(launch), "Launch Control Switch*");
}

TEST_F(ExtendedSet, PollsEveryByteOnceAndConvertsAReply)
{
    TExtendedSet set;
    set.Setup(Small(), Identification({0x43, 0x04, 0x59, 0x40, 0x05}));
    const int iam = set.Find("E1"), fine = set.Find("E2"), load = set.Find("P200"),
              knock = set.Find("P202");
    set.Select({iam, fine, knock});
    const TLongWordArray builtIn{0x0E, 0x0F}; // engine speed, already in the request
    const TLongWordArray extra = set.PollAddresses(builtIn);
    EXPECT_EQ(extra,
              (TLongWordArray{0x13, 0x14, 0x020B87, 0x020B88, 0x020B89, 0x020B8A, 0x020B8B}));

    TLongWordArray request = builtIn;
    request.insert(request.end(), extra.begin(), extra.end());
    set.Bind(request);
    // 3000 rpm, 100 g/s, IAM 0.75, fine correction 0x7C.
    set.Decode({0x2E, 0xE0, 0x27, 0x10, 0x3F, 0x40, 0x00, 0x00, 0x7C});
    EXPECT_DOUBLE_EQ(set.Values()[size_t(iam)], 0.75);
    EXPECT_DOUBLE_EQ(set.Values()[size_t(fine)], -1.0);
    EXPECT_DOUBLE_EQ(set.Values()[size_t(load)], 2.0) << "read for the knock sum";
    EXPECT_DOUBLE_EQ(set.Values()[size_t(knock)], 2.75);
    EXPECT_EQ(set.ValueText(fine), "-1.00");
    EXPECT_EQ(set.Heading(iam), "IAM* (multiplier)");
    set.SetConversion(iam, 1);
    EXPECT_EQ(set.Heading(iam), "IAM* (percent)");

    // Engine speed 0: the load is no value, and so is what reads it; a short reply leaves
    // the bytes it lacks without value.
    set.Decode({0x00, 0x00, 0x27, 0x10, 0x3F, 0x40, 0x00, 0x00, 0x7C});
    EXPECT_TRUE(std::isnan(set.Values()[size_t(knock)]));
    EXPECT_EQ(set.ValueText(knock), "");
    set.Decode({0x2E, 0xE0});
    EXPECT_TRUE(std::isnan(set.Values()[size_t(iam)]));
}

TEST_F(ExtendedSet, UsersDerivedParametersReadBuiltInAndFileParametersOfThisEcu)
{
    const std::vector<TUserDerived> user = {
        {"Rev Load", "g/rev", 3, "(P12*60)/epEngspd"},
        {"IAM Percent", "%", 0, "[E1:percent] + 0*E2"},
        {"Bad Syntax", "", 2, "E1 +* 2"},
        {"Unknown Name", "", 2, "Q99 * 2"},
        {"Other ROM", "", 2, "E3 * 2"}, // only for ROM 4304594005
        {"No Such Unit", "", 2, "[E1:bar]"},
    };
    TExtendedSet set;
    set.Setup(Small(), Identification({0xA2, 0x10, 0x1B, 0x00, 0x00}), user);
    const QStringList leftOut = set.UserLeftOut();
    ASSERT_EQ(leftOut.size(), 5) << leftOut.join('\n').toStdString();
    EXPECT_EQ(leftOut[0], "IAM Percent: E2 is not offered by this ECU");
    EXPECT_TRUE(leftOut[1].startsWith("Bad Syntax: "));
    EXPECT_TRUE(leftOut[2].contains("\"Q99\"")) << leftOut[2].toStdString();
    EXPECT_EQ(leftOut[3], "Other ROM: E3 is not offered by this ECU");
    EXPECT_EQ(leftOut[4], "No Such Unit: E1 has no units \"bar\"");
    EXPECT_EQ(set.Find("IAM Percent"), -1);

    const int load = set.Find("rev load");
    ASSERT_GE(load, 0);
    EXPECT_EQ(set.Heading(load), "Rev Load (g/rev)");
    EXPECT_EQ(set.ConversionCount(load), 1);
    set.Select({load});
    const TLongWordArray extra = set.PollAddresses();
    EXPECT_EQ(extra, (TLongWordArray{0x13, 0x14, 0x0F, 0x0E})) << "airflow, then engine speed";
    set.Bind(extra);
    set.Decode({0x27, 0x10, 0xE0, 0x2E}); // 100 g/s at 3000 rpm
    EXPECT_DOUBLE_EQ(set.Values()[size_t(load)], 2.0);
    EXPECT_EQ(set.ValueText(load), "2.000");
    set.Decode({0x27, 0x10, 0x00, 0x00});
    EXPECT_EQ(set.ValueText(load), "") << "a division by zero is no value";
    set.Decode({0x27, 0x10, 0xE0, 0x2E});
    set.ClearValues();
    EXPECT_EQ(set.ValueText(load), "");

    // The same parameters with no definition file: only what reads built-in ones is there.
    TExtendedSet bare;
    bare.Setup(nullptr, Identification({0xA2, 0x10, 0x1B, 0x00, 0x00}),
               {{"Krpm", "krpm", 1, "epEngspd/1000"}, {"Rev Load", "", 2, "P12/epEngspd"}});
    ASSERT_EQ(bare.OfferedItems().size(), 1u);
    ASSERT_EQ(bare.UserLeftOut().size(), 1);
    EXPECT_TRUE(bare.UserLeftOut()[0].startsWith("Rev Load: Unknown name \"P12\""))
        << bare.UserLeftOut()[0].toStdString();

    // What the add dialog says as a formula is typed.
    EXPECT_EQ(set.CheckUserFormula("epEngspd / P12"), "");
    EXPECT_EQ(set.CheckUserFormula(" "), "The formula is empty");
    EXPECT_EQ(set.CheckUserFormula("E3"), "E3 is not offered by this ECU");
    EXPECT_FALSE(set.CheckUserFormula("(epEngspd").isEmpty());
}
