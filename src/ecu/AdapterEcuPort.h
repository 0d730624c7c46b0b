#pragma once

// A port through an adapter that speaks its own text protocol over a serial device (the
// OpenPort 2.0, an ELM327 or STN), for the link that neither knows nor cares: the link writes
// the frames its framing builds and reads back the frames it expects. On the K-line those
// are the SSM bytes themselves; on CAN they are the CAN framing's records (TSsmCanFraming).
//
// The adapter is set up when the port is made active; what the link sends before the set-up
// is done waits for it, and what it sends while the adapter is still busy with the last
// request replaces whatever was waiting (the link only ever sends one request, or resends
// it). An error the adapter reports in place of a reply, or an answer that never comes, is
// logged, counted, and on CAN handed to the link as a bad reply, which it retries as it does
// a reply with a bad checksum.

#include "EcuPort.h"
#include "RxQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>

enum class TEcuAdapter { KLineCable, OpenPort, Elm327 };
enum class TEcuBus { KLine, Can };

// The names the user sees ("K-line cable", "CAN (2008 on)"), and the command-line words
// ("kline", "openport", "elm327"; "kline", "can").
QString AdapterName(TEcuAdapter adapter);
QString BusName(TEcuBus bus);
QString AdapterWord(TEcuAdapter adapter);
QString BusWord(TEcuBus bus);
bool ParseAdapterWord(const QString& word, TEcuAdapter& adapter);
bool ParseBusWord(const QString& word, TEcuBus& bus);
// Why an interface cannot reach a bus; empty when it can.
QString BusUnavailableReason(TEcuAdapter adapter, TEcuBus bus);

class TAdapterEcuPort : public QObject, public TEcuPort {
    Q_OBJECT
  public:
    // device: the serial device the adapter is on (opened when this port is made active).
    TAdapterEcuPort(std::unique_ptr<TEcuPort> device, TEcuBus bus);
    ~TAdapterEcuPort() override;

    int Read(uint8_t* buffer, int count) override;
    void Write(const TByteArray& frame) override;
    bool Active() const override { return FActive && FDevice->Active(); }
    void SetActive(bool value) override;
    // The line speed is the adapter's business: the link's is kept for its fields only.
    int BaudRate() const override { return FLinkRate; }
    void SetBaudRate(int value) override { FLinkRate = value; }
    uint8_t Parity() const override { return 0; }
    void SetParity(uint8_t) override {}
    bool Ready() const override { return Active() && FSetUp; }
    int Flush() override;
    QString Name() const override { return FDevice->Name(); }
    bool FlushesBeforeSend() const override { return true; }
    // "/dev/ttyACM0 - OpenPort 2.0 (1.17.4877), CAN"
    QString Description() const override;

    TEcuBus Bus() const { return FBus; }
    TEcuPort& Device() { return *FDevice; }
    // What the adapter says it is, once set up ("OpenPort 2.0 (1.17.4877)").
    const QString& AdapterText() const { return FAdapterText; }
    bool SetUp() const { return FSetUp; }
    // Why the set-up failed; empty while it has not.
    const QString& SetupError() const { return FSetupError; }
    // Errors the adapter reported, and answers that never came.
    int AdapterErrors() const { return FAdapterErrors; }
    // How long an answer may take before it is taken as missing.
    void SetAnswerTimeoutMs(int ms) { FAnswerTimer.setInterval(ms); }

    // The set-up is done (or failed: SetupError).
    std::function<void()> OnSetupDone;

  protected:
    virtual void StartSetup() = 0;
    virtual void Received(const uint8_t* data, int count) = 0;
    // Sends one of the link's frames; the adapter is idle.
    virtual void Send(const TByteArray& frame) = 0;
    // No answer came in time.
    virtual void AnswerMissing() = 0;

    void DeviceWrite(const QByteArray& bytes);
    void StartAnswerTimer() { FAnswerTimer.start(); }
    void StopAnswerTimer() { FAnswerTimer.stop(); }
    // Bytes for the link.
    void Deliver(const TByteArray& bytes);
    // The adapter answered with an error, or not at all, where a reply belonged.
    void ReplyFailed(const QString& why);
    void SetupFinished(const QString& adapterText);
    void SetupFailed(const QString& why);
    // The current request is over (answered or given up): the next waiting one goes.
    void RequestDone();
    bool Busy() const { return FBusy; }

  private:
    void DeviceReadyRead();
    void SendNext();

    std::unique_ptr<TEcuPort> FDevice;
    TEcuBus FBus;
    bool FActive = false;
    bool FSetUp = false;
    bool FBusy = false;
    QString FSetupError;
    QString FAdapterText;
    int FAdapterErrors = 0;
    int FLinkRate = 4800;
    TRxQueue FRx;
    std::deque<TByteArray> FWaiting; // at most one: the link's latest frame
    QTimer FAnswerTimer;
};
