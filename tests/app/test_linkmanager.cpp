// The link manager: demo and cable links wired once, identification and what follows from
// it, and the authenticity read that gives the link's slots back whatever happens.

#include "LinkManager.h"

#include "EcuConstData.h"
#include "EcuMemoryMap.h"
#include "FakeEcu.h"
#include "Settings.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LinkManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSettingsStore::Instance().Open(Dir.filePath("s.ini"));
        Links = std::make_unique<TLinkManager>(std::make_unique<TFakeEcu>(3u));
        Links->OnIdentified = [this] { ++Identified; };
        Links->OnRequestTimeout = [this] { ++Timeouts; };
    }
    bool Identify()
    {
        const int before = Identified;
        Links->Identify();
        return QTest::qWaitFor([&] { return Identified > before; }, 3000);
    }

    QTemporaryDir Dir;
    std::unique_ptr<TLinkManager> Links;
    int Identified = 0, Timeouts = 0;
};

} // namespace

TEST_F(LinkManager, IdentifiesKnownAndLiveTuningEcusAndKeepsTheDemoLinkItHas)
{
    const struct {
        int Type;
        bool LiveTuning;
    } cases[] = {{LiveTuningEcus[0], true}, {DefaultDemoEcu, false}};
    Links->SwitchToDemo();
    TEcuInterface* first = Links->Link();
    ASSERT_TRUE(first && Links->DemoMode());
    for (const auto& c : cases) {
        Links->Emulator().SetEcuType(c.Type);
        Links->SwitchToDemo();
        EXPECT_EQ(Links->Link(), first) << "a demo link already there is kept";
        EXPECT_FALSE(Links->Connected());
        ASSERT_TRUE(Identify()) << c.Type;
        EXPECT_TRUE(Links->Connected());
        EXPECT_EQ(Links->EcuName(), EcuIds[c.Type].Description);
        EXPECT_EQ(Links->LiveTuningEcu(), c.LiveTuning);
        EXPECT_EQ(Links->ConnectedText(), "Connected to " + EcuIds[c.Type].Description);
    }

    // The same type under a ROM id no table lists.
    Links->Emulator().SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
    ASSERT_TRUE(Identify());
    EXPECT_TRUE(Links->UnknownEcu());
    EXPECT_FALSE(Links->LiveTuningEcu());
    EXPECT_EQ(Links->ConnectedText(), "Connected to an unknown ECU (ROM ID 4304594005)");
    EXPECT_TRUE(Links->Link()->SupportedParams.test(epEngspd));
}

TEST_F(LinkManager, APortThatCannotBeOpenedLeavesNoLinkAndDemoModeComesBack)
{
    Links->SwitchToDemo();
    int replacing = 0, replaced = 0;
    Links->OnLinkReplacing = [&] { ++replacing; };
    Links->OnLinkReplaced = [&] { ++replaced; };
    EXPECT_THROW(Links->SwitchToSerial(Dir.filePath("no-such-port"), false), EEcuInterface);
    EXPECT_EQ(Links->Link(), nullptr);
    EXPECT_FALSE(Links->DemoMode());
    EXPECT_FALSE(Links->Emulator().DemoActive());
    Links->SwitchToDemo();
    ASSERT_TRUE(Links->Link());
    EXPECT_TRUE(Links->DemoMode());
    EXPECT_EQ(replacing, replaced);
    ASSERT_TRUE(Identify()) << "the emulated ECU answers the new demo link";
}

// The marker byte's three answers, a reply to something else, and an ECU that stays silent:
// the read slot and the time-out slot are the manager's own again afterwards.
TEST_F(LinkManager, AuthenticityReadGivesTheSlotsBack)
{
    Links->SwitchToDemo();
    ASSERT_TRUE(Identify());
    TEcuInterface& link = *Links->Link();
    int other = 0;
    link.OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) { ++other; };
    const std::pair<uint8_t, TLinkManager::TAuthenticity> cases[] = {
        {'O', TLinkManager::auPartner}, {'o', TLinkManager::auOtherReprogram}, {'0', TLinkManager::auUnmodified}};
    for (const auto& [byte, expected] : cases) {
        Links->Emulator().RomImage()[TLinkManager::AuthenticityMarker % 0x20000] = byte;
        std::optional<TLinkManager::TAuthenticity> answer;
        Links->CheckAuthenticity([&](TLinkManager::TAuthenticity a) { answer = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 3000)) << int(byte);
        EXPECT_EQ(*answer, expected);
        ASSERT_TRUE(link.OnReadAddressesResponse);
        link.OnReadAddressesResponse({}, 0, {});
        EXPECT_EQ(other, 1) << "the earlier handler is back";
        other = 0;
    }

    link.SetMaxAttempts(1);
    Links->Emulator().SetFaults({.Silent = true});
    bool answered = false;
    Links->CheckAuthenticity([&](TLinkManager::TAuthenticity) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Timeouts == 1; }, 5000)) << "the time-out goes on to the manager's hook";
    EXPECT_FALSE(answered);
    link.OnReadAddressesResponse({}, 0, {});
    EXPECT_EQ(other, 1);
}
