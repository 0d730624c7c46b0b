#pragma once

// An ELM327 (v1.5 as the clones report it), or an STN chip when asked to be one, on a CAN
// bus with the emulated ECU, as the ELM327 datasheet describes it to a host: AT commands
// answered "OK" (or "?"), echo, spaces, headers and line feeds as set, protocol 6 (ISO 15765-4,
// 11-bit, 500 kbit/s), the header (ATSH) the requests go to and the receive address (ATCRA).
// A request is a line of hex: with automatic formatting (ATCAF1) up to 7 bytes, which the
// adapter sends as a single frame and answers "?" beyond; without it (ATCAF0) one raw frame
// of up to 8 bytes. Every CAN frame the ECU answers with is one line; the adapter's own
// flow control (ATCFC1, the default) answers the ECU's first frames. It waits for replies
// until its time-out (ATST, 4 ms a step) after the last frame, or until the number of
// replies given after the request's hex has come; with responses off (ATR0) it waits for
// none. The STN's STDI names the chip and STPX sends a long message (h:, d:, r:).

#include "EmulatedAdapter.h"
#include "IsoTp.h"

#include <QTimer>

class TEmulatedElm : public TEmulatedAdapter {
    Q_OBJECT
  public:
    explicit TEmulatedElm(bool stn = false);
    QString Description() const override { return QStringLiteral("Emulated ELM327"); }
    QString Caption() const override { return QStringLiteral("Emulated ELM327"); }

    static constexpr const char* Version = "ELM327 v1.5";
    static constexpr const char* StnId = "STN1110 v4.2.0";

    void FromHost(const uint8_t* data, int count) override;
    // Lines the adapter printed for the last requests, for tests.
    int Prompts() const { return FPrompts; }

  protected:
    void EcuReplied(const TByteArray& bytes) override;

  private:
    void Line(const QByteArray& line);
    QByteArray At(const QByteArray& command);
    void Data(const TByteArray& bytes, int responses);
    void LongMessage(const QByteArray& line);
    void FromEcuFrame(const TByteArray& frame);
    void PrintFrame(uint32_t id, const TByteArray& frame);
    void Print(const QByteArray& line);
    void Prompt();
    // A whole answer: its line, then the prompt.
    void Answer(const QByteArray& line);
    // A fault typed on the simulator for this request: an adapter error answered in its
    // place (true), or its prompt left out.
    bool TypedFault();
    void Reset();
    void WaitTimeout();

    bool FStn;
    QByteArray FInput;
    bool FEcho = true, FLinefeeds = false, FSpaces = true, FHeaders = false;
    bool FAutoFormat = true, FFlowControl = true, FResponses = true;
    int FProtocol = 0;
    uint32_t FHeader = 0x7DF;
    int FReceive = -1; // the receive address; -1: every identifier
    int FTimeoutMs = 200;
    // The request being answered.
    bool FWaiting = false;
    bool FMessages = true; // counting messages (formatted) or frames (raw)
    int FWanted = 0;       // replies to wait for; 0: until the time-out
    int FReceived = 0;
    bool FSkipPrompt = false;
    bool FHostSegmented =
        false; // raw frames from the host, the ECU's transport putting them together
    QTimer FWaitTimer;
    TIsoTpReassembler FEcuTransport; // the ECU's end, putting the host's frames together
    TIsoTpReassembler FHostView;     // the adapter's end, counting the ECU's messages
    int FPrompts = 0;
};
