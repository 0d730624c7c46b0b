// A trouble-code read through the emulated adapters on CAN, as the reader window does it:
// the layout from the identification, then every block's address list read in turn.
#include "AdapterLink.h"
#include "DtcLayout.h"
#include "DtcReader.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

class DtcOverAdapter : public ::testing::TestWithParam<TAdapterLink::TKind> {};

TEST_P(DtcOverAdapter, ReadsTheCodesTheEcuHolds)
{
    TAdapterLink t(GetParam());
    t.Link->SetActive(true);
    bool identified = false;
    t.Link->OnInitResponse = [&](uint8_t, uint8_t, const TByteArray&) { identified = true; };
    t.Link->RequestInit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return identified; }, 5000));
    t.Link->OnInitResponse = nullptr;

    const bool obd = t.Link->ObdTroubleCodes;
    const int code = 3;
    t.Ecu->SetCodeTicked(obd ? clObdCurrent : clNonObdCurrent, code, true);
    t.Ecu->SetCodeTicked(obd ? clObdHistoric : clNonObdHistoric, code + 1, true);

    TDtcReader reader;
    reader.PrepareAddressLists(TDtcLayout::FromLink(*t.Link));
    TByteArray reply;
    bool answered = false;
    t.Link->OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray& payload) {
        reply = payload;
        answered = true;
    };
    for (int reads = 0; reader.CompletePasses < 2 && reads < 20; ++reads) {
        answered = false;
        t.Link->ReadAddresses(reader.ReadNextBlock());
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000)) << "read " << reads;
        EXPECT_TRUE(reader.DtcDataReceived(reply));
    }
    t.Link->OnReadAddressesResponse = nullptr;
    EXPECT_GE(reader.CompletePasses, 2);
    const auto& current = reader.Codes(true);
    const auto& historic = reader.Codes(false);
    EXPECT_NE(std::find(current.begin(), current.end(), code), current.end());
    EXPECT_NE(std::find(historic.begin(), historic.end(), code + 1), historic.end());
    EXPECT_EQ(t.Link->InvalidReplies, 0);
}

INSTANTIATE_TEST_SUITE_P(, DtcOverAdapter,
                         ::testing::Values(TAdapterLink::OpenPortCan, TAdapterLink::Elm,
                                           TAdapterLink::Stn));
