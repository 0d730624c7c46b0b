#pragma once

// The link through an ELM327, or an STN chip (OBDLink) that speaks the same language, on
// CAN only (K-line SSM through these is not offered). The adapter is reset and set up for
// SSM on 0x7E0/0x7E8 (ElmProtocol.h); each request then goes as one line and its answer is
// read to the prompt, the CAN frames of the reply put back together here.
//
// A request of more than 7 bytes does not fit the one frame the adapter builds itself: an
// STN sends it as a long message (STPX); a plain ELM327 is switched to raw frames (ATCAF0)
// and sent the ISO-TP frames made here, the first answered by the ECU's flow control, the
// middle ones with responses off (ATR0) so that none waits for an answer that never comes.
//
// "NO DATA", "CAN ERROR", "BUFFER FULL", "?" and the other error lines, an answer with no
// frame from the ECU in it, and a prompt that never comes are each an adapter error: the
// link counts it and retries as it does a bad reply.

#include "AdapterEcuPort.h"
#include "ElmProtocol.h"

class TElmEcuPort : public TAdapterEcuPort {
    Q_OBJECT
  public:
    // rate: the adapter's serial speed (38400 for most ELM327s, 115200 for many others).
    TElmEcuPort(std::unique_ptr<TEcuPort> device, int rate = 38400);
    QString Caption() const override { return QStringLiteral("ELM327 Ecu Interface"); }
    // What ATZ answered ("ELM327 v1.5") and STDI ("OBDLink SX r4.2"; empty for a plain ELM327).
    const QString& Version() const { return FVersion; }
    const QString& StnName() const { return FStnName; }
    // Whether long requests go as the STN's long message; off makes an STN behave as a
    // plain ELM327 (tests, and adapters that claim more than they do).
    void SetUseLongMessage(bool use) { FUseLongMessage = use; }

  protected:
    void StartSetup() override;
    void Received(const uint8_t* data, int count) override;
    void Send(const TByteArray& frame) override;
    void AnswerMissing() override;

  private:
    enum TStepKind {
        skFlush,       // a bare CR ending whatever was half typed: any answer, or none
        skReset,       // ATZ: the version
        skIdentify,    // STDI: an STN's name, "?" from a plain ELM327
        skSetup,       // "OK"
        skFlowControl, // the first of a long request's frames: the ECU's flow control
        skQuiet,       // a middle frame with responses off, and the AT commands around them
        skReply        // the request's last (or only) line: the reply's frames
    };
    struct TStep {
        QByteArray Line;
        TStepKind Kind;
    };
    void Next();
    void Answer(const TElmParser::TAnswer& answer);
    void Reply(const QStringList& lines);
    void Fail(const QString& why);

    TElmParser FParser;
    std::deque<TStep> FSteps;
    bool FWaiting = false;
    QString FVersion, FStnName;
    bool FUseLongMessage = true;
    int FRate;
};
