// Borrowing an event slot: the previous handler comes back, unless someone else took the
// slot in between; a handler may end its own lease.

#include "EventLease.h"
#include "ScriptedLink.h"

#include <gtest/gtest.h>

TEST(EventLease, GivesBackWhatWasThereUnlessTheSlotWasTakenSince)
{
    std::function<void(int)> slot;
    std::vector<std::string> heard;
    slot = [&](int v) { heard.push_back("owner " + std::to_string(v)); };
    {
        TEventLease<void(int)> lease(slot, [&](int v) { heard.push_back("lease " + std::to_string(v)); });
        EXPECT_TRUE(lease.Holds());
        slot(1);
    }
    slot(2);
    {
        TEventLease<void(int)> lease(slot, [&](int) { heard.push_back("lease"); });
        slot = [&](int v) { heard.push_back("later " + std::to_string(v)); };  // someone else's now
        EXPECT_FALSE(lease.Holds());
    }
    slot(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"lease 1", "owner 2", "later 3"}));
}

TEST(EventLease, MovesAndEndsFromInsideItsOwnHandler)
{
    std::function<void(int)> slot = [](int) {};
    TEventLease<void(int)> outer;
    int calls = 0;
    {
        TEventLease<void(int)> first(slot, [&](int) { ++calls; });
        outer = std::move(first);
    }
    EXPECT_TRUE(outer.Holds()) << "a moved lease keeps the slot";
    auto counter = std::make_shared<int>(0);
    outer.Take(slot, [&outer, counter](int) {
        const auto kept = counter;  // what the handler needs after the lease ends
        TEventLease<void(int)>* self = &outer;
        self->Release();
        ++*kept;
    });
    slot(1);
    EXPECT_EQ(*counter, 1);
    EXPECT_FALSE(outer.Active());
    slot(2);  // the first owner's empty handler again
    EXPECT_EQ(*counter, 1);
    EXPECT_EQ(calls, 0);
}

// The link reads through the port it was given, with the framing it was given.
TEST(LinkParts, PortAndFramingAreTheLinksOwn)
{
    struct TCountingFraming : TKLineFraming {
        int *Built, *Fed;
        TCountingFraming(int* b, int* f) : Built(b), Fed(f) {}
        TByteArray Build(uint8_t d, uint8_t s, const TByteArray& data) const override
        {
            ++*Built;
            return TKLineFraming::Build(d, s, data);
        }
        TRxResult Feed(uint8_t b) override
        {
            ++*Fed;
            return TKLineFraming::Feed(b);
        }
    };
    int built = 0, fed = 0;
    auto port = std::make_unique<TScriptedPort>();
    TScriptedPort& line = *port;
    TEcuInterface link(std::move(port), std::make_unique<TCountingFraming>(&built, &fed));
    link.SetActive(true);
    int replies = 0;
    link.OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) { ++replies; };
    link.ReadAddresses({0x000008});
    ASSERT_EQ(line.Sent.size(), 1u);
    EXPECT_EQ(built, 1);
    const TByteArray reply = BuildPacket(0xF0, 0x10, {0xE8, 0x42});
    line.Rx.insert(line.Rx.end(), reply.begin(), reply.end());
    link.ProcessRx();
    EXPECT_EQ(fed, int(reply.size()));
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(link.PendingRequestActive());
}
