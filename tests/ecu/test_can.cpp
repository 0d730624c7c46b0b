#include "ByteCat.h"
#include "CanFraming.h"
#include "IsoTp.h"

#include <gtest/gtest.h>

namespace {
TByteArray Seq(int n, uint8_t first = 1)
{
    TByteArray b(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        b[size_t(i)] = static_cast<uint8_t>(first + i);
    return b;
}
} // namespace

TEST(IsoTp, SegmentsAndReassemblesEveryLength)
{
    // Single frame up to 7, first + consecutive beyond, sequence wrapping past 15, the largest.
    for (int n : {1, 7, 8, 13, 14, 105, 111, 4095}) {
        const TByteArray message = Seq(n);
        const auto frames = IsoTp::Segment(message);
        ASSERT_FALSE(frames.empty()) << n;
        EXPECT_EQ(frames.size(), n <= 7 ? 1u : 1u + size_t((n - 6 + 6) / 7)) << n;
        TIsoTpReassembler rx;
        TIsoTpReassembler::TResult last = TIsoTpReassembler::irError;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].size(), 8u);
            last = rx.Feed(frames[i]);
            if (i == 0 && n > 7) {
                EXPECT_EQ(last, TIsoTpReassembler::irFirstFrame);
            }
        }
        EXPECT_EQ(last, TIsoTpReassembler::irMessage) << n;
        EXPECT_EQ(rx.Message(), message) << n;
    }
    EXPECT_TRUE(IsoTp::Segment({}).empty());
    EXPECT_TRUE(IsoTp::Segment(Seq(4096)).empty());
    EXPECT_EQ(IsoTp::Segment({0xAA}, false), (std::vector<TByteArray>{{0x01, 0xAA}}));
}

TEST(IsoTp, RefusesWhatItCannotUse)
{
    struct TCase {
        TByteArray Frame;
        const char* Error;
    };
    const TCase cases[] = {
        {{}, "Empty CAN frame."},
        {Seq(9, 0x01), "CAN frame of 9 bytes is longer than 8."},
        {{0x00}, "Single frame of length 0 holds 0 bytes."},
        {{0x05, 1, 2}, "Single frame of length 5 holds 2 bytes."},
        {{0x10}, "First frame without its length."},
        {{0x10, 0x05, 1, 2, 3, 4, 5, 6},
         "First frame announces 5 bytes, which fit a single frame."},
        {{0x21, 1, 2}, "Consecutive frame without a first frame."},
        {{0x30, 0}, "Flow control frame of 2 bytes."},
        {{0x35, 0, 0}, "Flow control status 5 unknown."},
        {{0x40, 0, 0}, "CAN frame type 4 unknown."},
    };
    for (const TCase& c : cases) {
        TIsoTpReassembler rx;
        EXPECT_EQ(rx.Feed(c.Frame), TIsoTpReassembler::irError);
        EXPECT_EQ(rx.Error(), QString::fromLatin1(c.Error));
    }
}

TEST(IsoTp, OutOfSequenceDropsTheMessageAndASingleFrameStartsAfresh)
{
    const auto frames = IsoTp::Segment(Seq(20));
    TIsoTpReassembler rx;
    EXPECT_EQ(rx.Feed(frames[0]), TIsoTpReassembler::irFirstFrame);
    EXPECT_EQ(rx.Feed(frames[2]), TIsoTpReassembler::irError);
    EXPECT_EQ(rx.Error(), QStringLiteral("Consecutive frame 2 where 1 was due."));
    EXPECT_FALSE(rx.InMessage());
    EXPECT_EQ(rx.Feed(frames[1]), TIsoTpReassembler::irError); // nothing to continue now
    // A single frame in the middle of a message replaces it.
    EXPECT_EQ(rx.Feed(frames[0]), TIsoTpReassembler::irFirstFrame);
    EXPECT_EQ(rx.Feed(TByteArray{0x02, 0xE8, 0x42}), TIsoTpReassembler::irMessage);
    EXPECT_EQ(rx.Message(), (TByteArray{0xE8, 0x42}));
    // Flow control is reported and leaves a message being received alone.
    EXPECT_EQ(rx.Feed(frames[0]), TIsoTpReassembler::irFirstFrame);
    EXPECT_EQ(rx.Feed(IsoTp::FlowControl(IsoTp::fsWait, 4, 0xF3)),
              TIsoTpReassembler::irFlowControl);
    EXPECT_EQ(rx.FlowStatus(), IsoTp::fsWait);
    EXPECT_EQ(rx.BlockSize(), 4);
    EXPECT_EQ(IsoTp::SeparationMs(rx.StMin()), 1);
    EXPECT_EQ(rx.Feed(frames[1]), TIsoTpReassembler::irPending);
    EXPECT_EQ(rx.Feed(frames[2]), TIsoTpReassembler::irMessage);
    EXPECT_EQ(rx.Message(), Seq(20));
    EXPECT_EQ(IsoTp::SeparationMs(0x20), 0x20);
    EXPECT_EQ(IsoTp::SeparationMs(0x90), 127);
}

namespace {
struct THeard {
    TEcuFraming::TRxResult Result;
    uint8_t Dest, Source;
    TByteArray Data;
};
std::vector<THeard> FeedAll(TSsmCanFraming& framing, const TByteArray& bytes)
{
    std::vector<THeard> out;
    for (uint8_t b : bytes) {
        const auto r = framing.Feed(b);
        if (r == TEcuFraming::rxFrame || r == TEcuFraming::rxBadChecksum)
            out.push_back({r, framing.Destination(), framing.Source(),
                           TByteArray(framing.Data(), framing.Data() + framing.DataLength())});
    }
    return out;
}
} // namespace

TEST(SsmCanFraming, BuildsCommandAndDataOnTheSsmIdentifiers)
{
    TSsmCanFraming f;
    // Identification goes out as 0xAA; a read keeps its command, flag and addresses.
    EXPECT_EQ(f.Build(EcuNodes::Ecu, EcuNodes::Tester, {EcuCmd::Init}),
              (TByteArray{0x00, 0x05, 0x00, 0x00, 0x07, 0xE0, 0xAA}));
    EXPECT_EQ(f.Build(EcuNodes::Ecu, EcuNodes::Tester, {0xA8, 0x00, 0x00, 0x00, 0x08}),
              (TByteArray{0x00, 0x09, 0x00, 0x00, 0x07, 0xE0, 0xA8, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(f.Build(EcuNodes::Tester, EcuNodes::Ecu, {EcuCmd::InitReply, 1, 2}),
              (TByteArray{0x00, 0x07, 0x00, 0x00, 0x07, 0xE8, 0xEA, 1, 2}));
    // The link matches replies on the data it asked with, in its own codes.
    EXPECT_EQ(f.FrameData(f.Build(EcuNodes::Ecu, EcuNodes::Tester, {EcuCmd::Init})),
              TByteArray{EcuCmd::Init});
    EXPECT_TRUE(f.FrameData({0x00, 0x04, 0, 0, 7, 0xE0}).empty());
    EXPECT_FALSE(SsmCan::CommandServed(EcuCmd::ReadBlock));
    EXPECT_FALSE(SsmCan::CommandServed(EcuCmd::WriteBlock));
    EXPECT_TRUE(SsmCan::CommandServed(EcuCmd::ReadAddresses));
}

TEST(SsmCanFraming, TakesRecordsApartWhateverTheirSplit)
{
    const TByteArray reply = SsmCan::Record(SsmCan::ReplyId, {0xEA, 1, 2, 3});
    const TByteArray request = SsmCan::Record(SsmCan::RequestId, {0xA8, 0x00, 0x00, 0x00, 0x08});
    const TByteArray other = SsmCan::Record(0x7E9, {0x41, 0x00});
    const TByteArray stream = Cat({reply,
                                   SsmCan::AdapterErrorRecord(),
                                   request,
                                   other,
                                   // longer than the bus carries: skipped a byte at a time
                                   {0xFF, 0xFF},
                                   SsmCan::Record(SsmCan::ReplyId, {0xE8, 0x42})});
    std::vector<THeard> whole;
    {
        TSsmCanFraming f;
        whole = FeedAll(f, stream);
    }
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0].Result, TEcuFraming::rxFrame);
    EXPECT_EQ(whole[0].Source, EcuNodes::Ecu);
    EXPECT_EQ(whole[0].Data, (TByteArray{EcuCmd::InitReply, 1, 2, 3}));
    EXPECT_EQ(whole[1].Result, TEcuFraming::rxBadChecksum);
    EXPECT_EQ(whole[1].Source, EcuNodes::Ecu);
    EXPECT_EQ(whole[2].Source, EcuNodes::Tester);
    EXPECT_EQ(whole[2].Dest, EcuNodes::Ecu);
    EXPECT_EQ(whole[3].Source, EcuNodes::Other2);
    EXPECT_EQ(whole[4].Data, (TByteArray{0xE8, 0x42}));
    // Fed in pieces of every size, with a reset in between records, the same comes out.
    for (size_t piece = 1; piece < stream.size(); piece += 3) {
        TSsmCanFraming f;
        std::vector<THeard> heard;
        for (size_t pos = 0; pos < stream.size(); pos += piece) {
            const auto part =
                FeedAll(f, TByteArray(stream.begin() + long(pos),
                                      stream.begin() + long(std::min(stream.size(), pos + piece))));
            heard.insert(heard.end(), part.begin(), part.end());
        }
        ASSERT_EQ(heard.size(), whole.size()) << piece;
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_EQ(heard[i].Data, whole[i].Data) << piece;
    }
    // A record cut short and then reset leaves the next one whole.
    TSsmCanFraming f;
    FeedAll(f, TByteArray(reply.begin(), reply.begin() + 5));
    f.Reset();
    EXPECT_EQ(FeedAll(f, reply).size(), 1u);
}
