#include "ElmProtocol.h"
#include "OpenPortProtocol.h"

#include <gtest/gtest.h>

using TEvent = TOpenPortParser::TEvent;

namespace {
// Every event the bytes give, fed whole and in pieces of every size: the same either way.
std::vector<TEvent> OpenPortEvents(const QByteArray& bytes)
{
    std::vector<TEvent> whole;
    TOpenPortParser parser;
    parser.Feed(bytes, whole);
    for (int piece = 1; piece < bytes.size(); ++piece) {
        TOpenPortParser p;
        std::vector<TEvent> split;
        for (int pos = 0; pos < bytes.size(); pos += piece)
            p.Feed(bytes.mid(pos, piece), split);
        EXPECT_EQ(split.size(), whole.size()) << piece;
        for (size_t i = 0; i < std::min(split.size(), whole.size()); ++i) {
            EXPECT_EQ(split[i].Kind, whole[i].Kind) << piece;
            EXPECT_EQ(split[i].Data, whole[i].Data) << piece;
            EXPECT_EQ(split[i].Text, whole[i].Text) << piece;
        }
    }
    return whole;
}
} // namespace

TEST(OpenPortProtocol, WritesTheCommandsAsTheAdapterReadsThem)
{
    EXPECT_EQ(OpenPort::Info(), "ati\r\n");
    EXPECT_EQ(OpenPort::Open(6, 0, 500000), "ato6 0 500000 0\r\n");
    EXPECT_EQ(OpenPort::SetConfig(3, OpenPort::ParamLoopback, 1), "ats3 3 1\r\n");
    EXPECT_EQ(OpenPort::Transmit(6, {0, 0, 7, 0xE0, 0xAA}, OpenPort::TxFramePad, 1000000),
              QByteArray("att6 5 64 1000000\r\n\x00\x00\x07\xE0\xAA", 24));
    EXPECT_EQ(OpenPort::Close(3), "atc3\r\n");
    const QByteArray filter = OpenPort::Filter(6, OpenPort::FilterFlowControl, OpenPort::TxFramePad,
                                               {{0, 0, 7, 0xFF}, {0, 0, 7, 0xE8}, {0, 0, 7, 0xE0}});
    EXPECT_TRUE(filter.startsWith("atf6 3 64 4\r\n"));
    EXPECT_EQ(filter.size(), 13 + 12);

    // What the emulated adapter reads back from them, commands and payloads run together.
    TOpenPortCommandParser parser;
    std::vector<TOpenPortCommandParser::TCommand> commands;
    const QByteArray stream =
        "\r\n\r\n" + OpenPort::Info() + OpenPort::Open(6, 0, 500000) + filter +
        OpenPort::Transmit(6, {0, 0, 7, 0xE0, 0x0A, 0x0D}, 64, 1000000) + "bogus\r\n" +
        "ato6 x 1\r\n" + "att6 99999 0 0\r\n" + OpenPort::Close(6);
    for (char c : stream)
        parser.Feed(QByteArray(1, c), commands);
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(commands[0].Verb, "i");
    EXPECT_EQ(commands[1].Verb, "o");
    EXPECT_EQ(commands[1].Channel, 6);
    EXPECT_EQ(commands[1].Args, (std::vector<long long>{0, 500000, 0}));
    EXPECT_EQ(commands[2].Verb, "f");
    EXPECT_EQ(commands[2].Payload.size(), 12u);
    EXPECT_EQ(commands[3].Payload,
              (TByteArray{0, 0, 7, 0xE0, 0x0A, 0x0D})); // CR LF inside the bytes
    EXPECT_TRUE(commands[4].Malformed);
    EXPECT_TRUE(commands[5].Malformed);
    EXPECT_TRUE(commands[6].Malformed);
    EXPECT_EQ(commands[7].Verb, "c");
}

TEST(OpenPortProtocol, ReadsAnswersAndFramesInterleaved)
{
    const TByteArray reply{0x00, 0x00, 0x07, 0xE8, 0xE8, 0x61, 0x72}; // "ar" inside the data
    const QByteArray stream =
        "\r\n" + OpenPort::InfoText(QStringLiteral("main code version : 1.17.4877")) +
        OpenPort::Frame(6, OpenPort::StatusStart, 0x01020304, {0, 0, 7, 0xE8}, true) +
        OpenPort::Ok() + OpenPort::Frame(6, OpenPort::StatusEnd, 7, reply, true) + "are 9 12\r\n" +
        // K-line: the line's bytes with no timestamp; the echo marked
        OpenPort::Frame(3, OpenPort::StatusLoopback, 0, {0x80, 0x10, 0xF0}, false) +
        OpenPort::Frame(3, 0, 0, {0x80, 0xF0, 0x10}, false) +
        OpenPort::Frame(3, OpenPort::StatusEnd, 99, {}, true) + "arz what\r\n";
    const auto events = OpenPortEvents(stream);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].Kind, TEvent::evInfo);
    EXPECT_EQ(events[0].Text, QStringLiteral("main code version : 1.17.4877"));
    EXPECT_EQ(events[1].Kind, TEvent::evFrame);
    EXPECT_EQ(events[1].Status, OpenPort::StatusStart);
    EXPECT_EQ(events[1].Timestamp, 0x01020304u);
    EXPECT_EQ(events[2].Kind, TEvent::evOk);
    EXPECT_EQ(events[3].Data, reply);
    EXPECT_EQ(events[3].Channel, 6);
    EXPECT_EQ(events[4].Kind, TEvent::evError);
    EXPECT_EQ(events[4].Code, 9);
    EXPECT_EQ(events[5].Status, OpenPort::StatusLoopback);
    EXPECT_FALSE(events[5].HasTimestamp);
    EXPECT_EQ(events[6].Data, (TByteArray{0x80, 0xF0, 0x10}));
    EXPECT_EQ(events[7].Kind, TEvent::evFrame);
    EXPECT_TRUE(events[7].Data.empty());
    EXPECT_EQ(events[8].Kind, TEvent::evOther); // an answer this program does not ask for
    EXPECT_EQ(events[8].Text, QStringLiteral("arz what"));
    EXPECT_EQ(OpenPort::ErrorText(9),
              QStringLiteral("timeout: nothing acknowledged the message on the bus"));
}

TEST(OpenPortProtocol, RefusesFramesAndAnswersItCannotUse)
{
    struct TCase {
        QByteArray Bytes;
        const char* Text;
    };
    const TCase cases[] = {
        {QByteArray("ar6\x00", 4), "OpenPort frame on channel 6 without a status byte."},
        {QByteArray("ar6\x03\x40\x00\x00", 7),
         "OpenPort frame on channel 6 of 3 bytes has no room for its timestamp."},
        {"ari " + QByteArray(300, 'x') + "\r\n", "OpenPort answer longer than 256 characters."},
    };
    for (const TCase& c : cases) {
        const auto events = OpenPortEvents(c.Bytes + OpenPort::Ok());
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0].Kind, TEvent::evJunk);
        EXPECT_EQ(events[0].Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(events.back().Kind, TEvent::evOk); // and the next answer is read
    }
}

TEST(ElmProtocol, WritesRequestsAndSetUp)
{
    EXPECT_EQ(Elm::DataLine({0xAA}), "AA\r");
    EXPECT_EQ(Elm::DataLine({0x10, 0x0B, 0xA8, 0x00}, 1), "100BA800 1\r");
    EXPECT_EQ(Elm::LongMessage(0x7E0, {0xA8, 0x00, 0x00, 0x00, 0x08}),
              "STPX h:7E0, d:A800000008, r:1\r");
    const auto setup = Elm::CanSetup();
    EXPECT_EQ(setup.front(), "ATE0\r");
    EXPECT_NE(std::find(setup.begin(), setup.end(), QByteArray("ATSP6\r")), setup.end());
    EXPECT_NE(std::find(setup.begin(), setup.end(), QByteArray("ATCRA7E8\r")), setup.end());
    EXPECT_EQ(Elm::FormatCanLine(0x7E8, {0x02, 0xE8, 0x0A}, false), "7E802E80A");
    EXPECT_EQ(Elm::FormatCanLine(0x7E8, {0x02, 0xE8}, true), "7E8 02 E8");
}

TEST(ElmProtocol, ClassifiesEveryLine)
{
    for (const QString& error : Elm::ErrorTexts())
        EXPECT_EQ(Elm::Classify(error), Elm::lkError) << qPrintable(error);
    EXPECT_EQ(Elm::Classify(QStringLiteral("ERR94")), Elm::lkError);
    EXPECT_EQ(Elm::Classify(QStringLiteral("BUS INIT: ...ERROR")), Elm::lkError);
    EXPECT_EQ(Elm::Classify(QStringLiteral("OK")), Elm::lkOk);
    EXPECT_EQ(Elm::Classify(QStringLiteral("ELM327 v1.5")), Elm::lkText);
    EXPECT_EQ(Elm::Classify(QStringLiteral("SEARCHING...")), Elm::lkText);
    EXPECT_EQ(Elm::Classify(QStringLiteral("7E8 02 E8 42")), Elm::lkFrame);

    struct TCase {
        const char* Line;
        const char* Error; // empty: a frame
    };
    const TCase cases[] = {
        {"7E80603E8", ""},
        {"7E8", "\"7E8\" is too short for a CAN frame."},
        {"7E80", "\"7E80\" is too short for a CAN frame."},
        {"7E806E", "\"7E806E\" is not an identifier and whole bytes."},
        {"7E8101112131415161718", "\"7E8101112131415161718\" holds more than 8 bytes."},
        {"XYZ0102", "\"XYZ0102\" has no identifier."},
        {"7E8 0G 01", "\"7E8 0G 01\" is not hex."},
    };
    for (const TCase& c : cases) {
        uint32_t id = 0;
        TByteArray bytes;
        QString error;
        const bool ok = Elm::ParseCanLine(QString::fromLatin1(c.Line), id, bytes, &error);
        EXPECT_EQ(ok, *c.Error == 0) << c.Line;
        if (!ok)
            EXPECT_EQ(error, QString::fromLatin1(c.Error));
        else
            EXPECT_EQ(id, 0x7E8u);
    }
}

TEST(ElmProtocol, SplitsAnswersAtThePromptWhateverTheReads)
{
    const QByteArray stream = "ATZ\r\r\rELM327 v1.5\r\r>" + QByteArray("\0", 1) + "OK\r\r>" +
                              "7E8100BE8010203\r7E82104050607080910\r\r>NO DATA\r\r>\r>";
    for (int piece = 1; piece <= stream.size(); ++piece) {
        TElmParser parser;
        std::vector<TElmParser::TAnswer> answers;
        for (int pos = 0; pos < stream.size(); pos += piece)
            parser.Feed(stream.mid(pos, piece), answers);
        ASSERT_EQ(answers.size(), 5u) << piece;
        EXPECT_EQ(answers[0].Lines, (QStringList{"ATZ", "ELM327 v1.5"}));
        EXPECT_EQ(answers[1].Lines, QStringList{"OK"});
        EXPECT_EQ(answers[2].Lines.size(), 2);
        EXPECT_EQ(answers[3].Lines, QStringList{"NO DATA"});
        EXPECT_TRUE(answers[4].Lines.isEmpty());
        EXPECT_FALSE(parser.InAnswer());
    }
    // An endless line or answer is cut short, and the next prompt still ends it.
    TElmParser parser;
    std::vector<TElmParser::TAnswer> answers;
    parser.Feed(QByteArray(TElmParser::MaxLine + 10, '7') + "\r>", answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].Overflow);
    QByteArray many;
    for (int i = 0; i < TElmParser::MaxLines + 5; ++i)
        many += "7E80102\r";
    parser.Feed(many + ">", answers);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].Overflow);
    EXPECT_EQ(answers[1].Lines.size(), TElmParser::MaxLines);
}
