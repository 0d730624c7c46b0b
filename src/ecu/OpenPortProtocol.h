#pragma once

// The Tactrix OpenPort 2.0's own protocol over its USB serial device (CDC-ACM): the host sends
// ASCII commands ending CR LF ("ati", "ata", "ato<ch> <flags> <baud> 0", "ats<ch> <param>
// <value>", "atf<ch> <type> <txflags> <len>", "att<ch> <len> <txflags> <timeout>", "atc<ch>",
// "atz"), some followed by raw bytes; the adapter answers "aro", "are <code>", "ari <text>",
// and sends what it receives on the bus as binary frames 'a' 'r' <channel digit> <length>
// <status> ..., interleaved with those answers. The third byte tells the two apart: a
// letter for an answer, a digit for a frame.
//
// Channel 3 is ISO 9141 on the K-line: its data frames carry the line's bytes as they came,
// with no timestamp; its start, end and transmit frames carry only a timestamp. Channel 6 is
// ISO 15765 at 500 kbit/s: the adapter does the ISO-TP segmentation, and every frame carries
// a 4-byte timestamp and then the message, starting with its 4-byte CAN identifier.
//
// Both directions are here: the host's (TOpenPortParser reads the adapter, OpenPort::*
// commands are what the host writes) and the adapter's, for the emulated adapter
// (TOpenPortCommandParser reads the host, OpenPort::Frame and the answers are what it writes).

#include "EcuTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace OpenPort {
constexpr int KLineChannel = 3; // ISO 9141
constexpr int CanChannel = 6;   // ISO 15765
constexpr int KLineBaud = 4800;
constexpr int CanBaud = 500000;

// Status bits of a binary frame.
constexpr uint8_t StatusStart = 0x80;
constexpr uint8_t StatusEnd = 0x40;
constexpr uint8_t StatusLoopback = 0x20;
constexpr uint8_t StatusTxDone = 0x10;

// J2534 parameters and flags the host uses.
constexpr int ParamLoopback = 3;
constexpr int FilterPass = 1;
constexpr int FilterFlowControl = 3;
constexpr uint32_t TxFramePad = 0x40; // ISO15765_FRAME_PAD
// J2534 error codes the adapter answers with.
constexpr int ErrNotSupported = 1;
constexpr int ErrInvalidProtocol = 3;
constexpr int ErrFailed = 7;
constexpr int ErrTimeout = 9;
constexpr int ErrInvalidMsg = 10;
constexpr int ErrChannelInUse = 20;

QByteArray Info();
QByteArray Reset();
QByteArray CloseAll();
QByteArray Open(int channel, uint32_t flags, int baud);
QByteArray SetConfig(int channel, int param, int value);
// A filter of the given type: mask, pattern and (flow control) the flow-control identifier,
// each one message of the same length.
QByteArray Filter(int channel, int type, uint32_t txFlags, const std::vector<TByteArray>& messages);
QByteArray Transmit(int channel, const TByteArray& data, uint32_t txFlags, uint32_t timeoutUs);
QByteArray Close(int channel);

// The adapter's side.
QByteArray Ok();
QByteArray Error(int code);
QByteArray InfoText(const QString& text);
// A binary frame; withTimestamp puts the 4-byte timestamp before data.
QByteArray Frame(int channel, uint8_t status, uint32_t timestamp, const TByteArray& data,
                 bool withTimestamp);
// The longest body one frame carries (status, timestamp and data).
constexpr int MaxFrameBody = 255;

// What an error code means, for the user.
QString ErrorText(int code);
} // namespace OpenPort

// Reads what the adapter sends the host.
class TOpenPortParser {
  public:
    struct TEvent {
        enum TKind { evOk, evError, evInfo, evFrame, evOther, evJunk } Kind = evOther;
        int Code = 0;       // evError: the J2534 code
        QString Text;       // evInfo: the text; evOther: the whole line; evJunk: what was wrong
        int Channel = 0;    // evFrame
        uint8_t Status = 0; // evFrame
        uint32_t Timestamp = 0;
        bool HasTimestamp = false;
        TByteArray Data; // evFrame: the body after the status (and timestamp)
    };

    // Appends every answer and frame the bytes complete.
    void Feed(const uint8_t* data, int count, std::vector<TEvent>& out);
    void Feed(const QByteArray& bytes, std::vector<TEvent>& out)
    {
        Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()),
             out);
    }
    void Reset();

    static constexpr int MaxLine = 256;

  private:
    enum TState { psIdle, psR, psKind, psLine, psLength, psBody };
    void FinishLine(std::vector<TEvent>& out);
    void FinishFrame(std::vector<TEvent>& out);

    TState FState = psIdle;
    QByteArray FLine;
    int FChannel = 0;
    int FLength = 0;
    TByteArray FBody;
};

// Reads what the host sends the adapter (the emulated adapter's side).
class TOpenPortCommandParser {
  public:
    struct TCommand {
        QByteArray Verb;  // "i", "z", "a", "o", "s", "f", "t", "c", ...
        int Channel = -1; // the digit after the verb, when there is one
        std::vector<long long> Args;
        TByteArray Payload;     // att: the message; atf: the filter messages one after the other
        bool Malformed = false; // not a number where one belongs, a payload too long
    };

    void Feed(const uint8_t* data, int count, std::vector<TCommand>& out);
    void Feed(const QByteArray& bytes, std::vector<TCommand>& out)
    {
        Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()),
             out);
    }

    static constexpr int MaxLine = 256;
    static constexpr int MaxPayload = 4200;

  private:
    void FinishLine(std::vector<TCommand>& out);

    QByteArray FLine;
    bool FLineTooLong = false;
    TCommand FPending; // waiting for its payload
    int FPayloadLeft = 0;
};
