#pragma once

// The link to the ECU: builds request frames, sends one request at a time with retries,
// runs the receive state machine over incoming bytes, decodes what it hears and raises
// events. It is given the port it talks over (bytes in and out, line speed, parity: the
// emulated line in demo mode, a serial port for a real car) and the framing the line uses.

#include "EcuFraming.h"
#include "EcuLog.h"
#include "EcuPacket.h"
#include "EcuPort.h"
#include "EcuTypes.h"
#include "Errors.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

class TThreadedTimer;

class EEcuInterface : public Exception {
public:
    using Exception::Exception;
};

using TParamValues = std::array<double, EcuParamCount>;
using TParamRaw = std::array<uint32_t, EcuParamCount>;
using TParamTexts = std::array<QString, EcuParamCount>;

// Event slots: one handler each; assigning replaces, an empty slot is skipped.
using TFrameEvent = std::function<void(uint8_t dest, uint8_t source, const TByteArray& data)>;
using TReadBlockRequestEvent = std::function<void(uint32_t address, int count)>;
using TReadAddressesRequestEvent = std::function<void(uint8_t dest, uint8_t source, int countMinusOne,
                                                      const TLongWordArray& addresses)>;
using TWriteBlockRequestEvent = std::function<void(uint32_t address, const TByteArray& bytes)>;
using TWriteAddressRequestEvent =
    std::function<void(uint8_t dest, uint8_t source, uint8_t value, int countMinusOne,
                       const TLongWordArray& addresses)>;
using TBlockResponseEvent = std::function<void(int blockAddress, const TByteArray& payload)>;
using TReadAddressesResponseEvent = std::function<void(
    const TLongWordArray& addresses, int countMinusOne, const TByteArray& payload)>;
using TParamValuesEvent = std::function<void(const TParamSet& received, const TParamValues& values,
                                             const TParamRaw& raw, const TSwitchSet& present,
                                             const TSwitchSet& switches)>;
using TParamTextEvent = std::function<void(const TParamSet& received, const TParamTexts& texts)>;
using TWriteAddressResponseEvent =
    std::function<void(uint8_t dest, uint8_t source, const TByteArray& payload, int countMinusOne,
                       const TLongWordArray& addresses)>;
using TRequestTimeoutEvent = std::function<void(const TByteArray& request)>;
using TNotifyEvent = std::function<void()>;

class TEcuInterface : public QObject {
    Q_OBJECT
public:
    // The K-line framing unless another is given.
    explicit TEcuInterface(std::unique_ptr<TEcuPort> port, std::unique_ptr<TEcuFraming> framing = nullptr);
    ~TEcuInterface() override;

    TEcuPort& Port() { return *FPort; }
    const TEcuPort& Port() const { return *FPort; }
    TEcuFraming& Framing() { return *FFraming; }

    // --- the port's operations, as the windows know them ---
    bool ReadByte(uint8_t& b) { return FPort->ReadByte(b); }
    int Read(uint8_t* buffer, int count) { return FPort->Read(buffer, count); }
    bool GetActive() const { return FPort->Active(); }
    void SetActive(bool value) { FPort->SetActive(value); }
    int GetBaudRate() const { return FPort->BaudRate(); }
    void SetBaudRate(int value);  // shows it in the debug fields
    uint8_t GetParity() const { return FPort->Parity(); }
    void SetParity(uint8_t value);  // shows its name in the debug fields
    bool PortReady() const { return FPort->Ready(); }
    void SetRxThreshold(int value) { FPort->SetRxThreshold(value); }
    void SendRaw(const TByteArray& bytes);
    QString GetDescription() const { return FPort->Description(); }
    // Caption of the link's debug window.
    QString Caption() const { return FPort->Caption(); }
    int FlushRxBuf() { return FPort->Flush(); }
    // Whether the ECU end of this link can stream read-addresses replies (read flag 0x01).
    bool SupportsFastPoll() const { return FPort->SupportsFastPoll(); }

    // --- operations offered to the windows ---
    void RequestInit();
    void ResetEcu();
    void ReadAddresses(const TLongWordArray& addresses);
    void WriteAddress(const TLongWordArray& addresses, const TByteArray& values);
    void PollParameters(const TParamSet& params, const TSwitchSet& switches,
                        const TLongWordArray& extra = {});
    void ClearPending();
    // Asks the ECU to change its line speed. The link's BaudRate follows only when the
    // request really went out; asked while another request is outstanding, the change is
    // sent as soon as that one's reply has arrived. OnEcuBaudRateChanged reports the ECU's
    // confirmation.
    void SetEcuBaudRate(int rate);
    int QueuedBaudRate() const { return FQueuedBaudRate; }
    bool FindEcu(int& index) const;

    // Fast polling: one read-addresses request with the read flag 0x01, after which the ECU
    // keeps answering without further requests. Every valid reply raises the usual
    // OnReadAddressesResponse / OnParamValues / OnParamText; a reply that fails validation
    // (bad checksum, wrong length) is dropped and counted in InvalidReplies. While the stream
    // runs, other requests are dropped as if one were outstanding; when no valid reply comes
    // for a retry interval the start request is sent again, and after MaxAttempts sends
    // OnRequestTimeout ends the stream. StopFastPoll asks the ECU for one ordinary reply to
    // the same list, which ends the stream; that reply arrives like any other.
    void StartFastPoll(const TParamSet& params, const TSwitchSet& switches,
                       const TLongWordArray& extra = {});
    void StopFastPoll();
    bool FastPolling() const { return FFastPoll; }
    // Sends a request unless one is outstanding; true when it went out.
    bool SendRequest(const TByteArray& data);
    void SendReply(const TByteArray& data);
    void LogMsg(const QString& text, int level) { FLog.Log(text, level); }

    // The address list PollParameters reads: parameters in index order (2-byte ones low
    // byte first, 4-byte ones all four bytes), then the switch bytes ascending, then extra.
    static TLongWordArray BuildPollList(const TParamSet& params, const TSwitchSet& switches,
                                        const TLongWordArray& extra);

    // Run whenever bytes may have arrived (the port's OnRxReady).
    void ProcessRx();
    // Back to Idle, dropping a partial frame (after the port's buffers were flushed).
    void ResetReceiver() { FFraming->Reset(); }

    TEcuLog& Log() { return FLog; }
    const TEcuLog& Log() const { return FLog; }
    bool PendingRequestActive() const { return !PendingRequest.empty(); }
    int Attempts() const { return FAttempts; }
    bool Busy() const { return FBusy; }
    QTimer* RetryTimer() const { return FRetryTimer; }
    // From a request's first send to its time-out when nothing answers it.
    int TimeoutMs() const { return MaxAttempts * FRetryTimer->interval(); }

    // --- fields: what the link knows, read-only to everyone else ---
    const uint8_t& EcuAddress = FEcuAddress;
    const uint8_t& TesterAddress = FTesterAddress;
    const int& BaudRate = FBaudRate;
    const int& MaxAttempts = FMaxAttempts;
    const uint8_t& ReadFlag = FReadFlag;
    const TByteArray& PendingRequest = FPendingRequest;
    const TLongWordArray& AddressList = FAddressList;
    const int& BlockAddress = FBlockAddress;
    const int& LastReadCount = FLastReadCount;
    const int& LastReplyCount = FLastReplyCount;
    // The latest read-addresses reply's data (reply code cut off), set before its events run:
    // for readers of addresses the tables do not know (definition files).
    const TByteArray& LastPayload = FLastPayload;
    // GetTickCount() when the last byte of the latest frame from the ECU arrived, set before
    // its events run: a handler that times what it receives reads it rather than the clock,
    // which a busy event loop would make late.
    const uint32_t& LastReplyTime = FLastReplyTime;
    // Replies dropped because they failed validation: frames from the ECU with a bad
    // checksum, replies that do not answer the outstanding request (another reply code, a
    // read or write reply whose length does not match that request's address count).
    const int& InvalidReplies = FInvalidReplies;
    // Resends of a request that got no answer (retry ticks that sent the request again).
    const int& Retries = FRetries;
    // Read flag byte of the last read-addresses request heard (0x01: stream the replies).
    const uint8_t& HeardReadFlag = FHeardReadFlag;
    const TByteArray& RomId = FRomId;
    // The identification reply's data (reply code cut off): its capability bytes decide what
    // a definition file's parameters this ECU has.
    const TByteArray& Identification = FIdentification;
    // What the identified ECU offers.
    const TParamSet& SupportedParams = FSupportedParams;
    const TSwitchSet& SupportedSwitches = FSupportedSwitches;
    const bool& ObdTroubleCodes = FObdTroubleCodes;
    const bool &DtcGroup4 = FDtcGroup4, &DtcGroup8 = FDtcGroup8, &DtcGroup5a = FDtcGroup5a,
               &DtcGroup5b = FDtcGroup5b, &DtcGroup7 = FDtcGroup7;

    // Sends of a request before it times out (the first send and the retries).
    void SetMaxAttempts(int attempts) { FMaxAttempts = std::max(1, attempts); }
    // The end this link speaks for: a tester (the default) or, in the simulator, the ECU.
    void SetAddresses(uint8_t ecu, uint8_t tester)
    {
        FEcuAddress = ecu;
        FTesterAddress = tester;
    }
    // Parameters and switches offered over what identification found: for what the tables
    // do not know, and for tests and benchmarks that ask for more than an ECU offers.
    void SetSupported(const TParamSet& params, const TSwitchSet& switches)
    {
        FSupportedParams = params;
        FSupportedSwitches = switches;
    }
    // Back to as made: nothing outstanding, no stream, the receiver idle, every field at its
    // default. The event slots are left as they are.
    void ResetState();

    // --- event slots ---
    TFrameEvent OnAnyRequest;
    TReadBlockRequestEvent OnReadBlockRequest;
    TReadAddressesRequestEvent OnReadAddressesRequest;
    TWriteBlockRequestEvent OnWriteBlockRequest;
    TWriteAddressRequestEvent OnWriteAddressRequest;
    TFrameEvent OnInitRequest;
    TFrameEvent OnAnyResponse;
    TBlockResponseEvent OnReadBlockResponse;
    TReadAddressesResponseEvent OnReadAddressesResponse;
    TParamValuesEvent OnParamValues;
    TParamTextEvent OnParamText;
    TBlockResponseEvent OnWriteBlockResponse;
    TWriteAddressResponseEvent OnWriteAddressResponse;
    TFrameEvent OnInitResponse;
    TFrameEvent OnOtherSource;
    TFrameEvent OnUnknownCommand;
    TRequestTimeoutEvent OnRequestTimeout;
    // Raised when everything the port was given to send has left the line; the ECU end uses
    // it to pace streamed replies.
    TNotifyEvent OnTxEmpty;
    // The ECU confirmed a change of line speed asked for by SetEcuBaudRate.
    std::function<void(int rate)> OnEcuBaudRateChanged;

    static QString ParityName(uint8_t parity);  // "None".."Space"; empty for others
    // The addresses a read-addresses or write-address request's data (command first) names.
    static TLongWordArray RequestAddresses(const TByteArray& request);
    // Whether a reply's data (reply code first) answers a request's data: the matching reply
    // code and, for address reads and writes, one byte per address of that request.
    static bool Answers(const TByteArray& request, const TByteArray& data);

private:
    void ShowBaudRate(int value);
    void RetryTimerTick();
    void ResendAfterBadReply();
    void Dispatch(uint8_t dest, uint8_t source, const uint8_t* data, int length);
    void DecodeRequest(uint8_t dest, uint8_t source, const TByteArray& data);
    void DecodeReply(uint8_t dest, uint8_t source, const TByteArray& data);
    void AnalyseIdentification(const TByteArray& payload);
    void DecodeValues(const TByteArray& payload);
    void SendQueuedBaudRate();

    TByteArray ReadAddressesData(const TLongWordArray& addresses, uint8_t flag) const;
    // The 3-byte addresses of a request's data from byte `first` on.
    static TLongWordArray AddressesFrom(const TByteArray& data, size_t first);

    TEcuLog FLog;
    uint8_t FEcuAddress = EcuNodes::Ecu;
    uint8_t FTesterAddress = EcuNodes::Tester;
    int FBaudRate = 4800;
    int FMaxAttempts = 3;
    uint8_t FReadFlag = 0x00;
    TByteArray FPendingRequest;
    TLongWordArray FAddressList;
    int FBlockAddress = -1;
    int FLastReadCount = 0;
    int FLastReplyCount = 0;
    TByteArray FLastPayload;
    // GetTickCount() when the last byte of the latest frame from the ECU arrived, set before
    // its events run: a handler that times what it receives reads it rather than the clock,
    // which a busy event loop would make late.
    uint32_t FLastReplyTime = 0;
    // Replies dropped because they failed validation: frames from the ECU with a bad
    // checksum, replies that do not answer the outstanding request (another reply code, a
    // read or write reply whose length does not match that request's address count).
    int FInvalidReplies = 0;
    // Resends of a request that got no answer (retry ticks that sent the request again).
    int FRetries = 0;
    // Read flag byte of the last read-addresses request heard (0x01: stream the replies).
    uint8_t FHeardReadFlag = 0x00;
    TByteArray FRomId;
    TByteArray FIdentification;
    TParamSet FSupportedParams;
    TSwitchSet FSupportedSwitches;
    bool FObdTroubleCodes = false;
    bool FDtcGroup4 = false, FDtcGroup8 = false, FDtcGroup5a = false, FDtcGroup5b = false,
         FDtcGroup7 = false;

    std::unique_ptr<TEcuPort> FPort;
    std::unique_ptr<TEcuFraming> FFraming;
    TByteArray FPendingData;  // the outstanding request's data, command first
    bool FFastPoll = false;
    int FQueuedBaudRate = 0;   // asked for while busy; sent after the next reply
    int FSentBaudRate = 0;     // sent, awaiting the ECU's confirmation
    uint8_t FSentBaudCode = 0;
    TByteArray FFastRequest;  // the frame that starts the stream, resent by the watchdog
    TByteArray FFastData;     // and its data
    bool FBusy = false;
    int FAttempts = 0;
    bool FResendWhenQuiet = false;  // a reply did not answer the outstanding request
    TThreadedTimer* FPacketCompleteTimer = nullptr;
    QTimer* FRetryTimer = nullptr;
};
