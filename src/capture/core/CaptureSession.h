#pragma once

// One capture loop over the link: what is polled (the ticked parameters, switches and
// external channels, and what a logging trigger needs), how often, whether the ECU streams
// its replies, what a failed request costs the selection, and every reply's way into the
// log. The live-data window and quillon-log both drive it; it shows nothing itself, the
// owner shows what the hooks report.
//
// One request is outstanding at a time: each reply re-arms the request timer, and its tick
// sends the next request. A fast-poll stream needs no requests; it is ended when the
// selection changes (its last, ordinary reply re-arms the timer, whose next request starts
// a stream of the new items) and falls back to ordinary polling when it dies.

#include "CaptureLogic.h"
#include "EcuInterface.h"
#include "EcuPacket.h"
#include "ExtendedSet.h"
#include "LogSession.h"
#include "SensorTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TThreadedTimer;

// One reply as the owner shows it: the sets in force and the values in display units.
struct TCaptureReply {
    TParamSet Params; // requested, a trigger's items included
    TSwitchSet Switches;
    TSensorChannels Channels;
    TParamSet Received;
    TParamValues Shown{};
    TSwitchSet Present;
    TSwitchSet On;
    // A row of the external channels alone, written while the ECU does not answer: its
    // parameters and switches were not measured.
    bool EcuLost = false;
};

// The messages of the error rules, as the live-data window shows them.
inline constexpr const char* TooManyParamsText =
    "There has been a problem communicating with the ECU. This may be due to too many parameters "
    "being "
    "selected. Some parameters will be deselected in an attempt to correct the problem.";
inline constexpr const char* CablingText =
    "There has been a problem communicating with the ECU. Check your cabling and click OK.";
inline constexpr const char* RequestRefusedText =
    "A problem was encountered in communication. It is likely that too many parameters have been "
    "selected for capture. All analogue parameters have now been deselected.";

class TCaptureSession {
  public:
    TCaptureSession();
    ~TCaptureSession();
    TCaptureSession(const TCaptureSession&) = delete;
    TCaptureSession& operator=(const TCaptureSession&) = delete;

    // --- what the owner supplies ---
    std::function<TEcuInterface*()> Link; // asked each time, never kept
    std::function<bool()> CanRequest;     // the timer's tick sends only when this allows it
    std::function<void()> PollSensors;    // the external channels sampled with each request
    std::function<void(TSensorValues&)> ReadSensors; // and read with each reply

    // --- what it reports ---
    std::function<void(const TCaptureReply&)> OnReply; // after the log line went out
    std::function<void()> OnBeep;                      // a request got no answer
    // The error rule unticked these parameters (the message follows through OnTooManyParams).
    std::function<void(const TParamSet&)> OnParamsUnticked;
    std::function<void()> OnTooManyParams;
    std::function<void()> OnCommsLost; // no answer although the ECU has answered as much before
    // The link refused a request as too large: every analogue parameter is unticked and the
    // request goes out again. Unset, the refusal is a link error.
    std::function<void()> OnRequestRefused;
    // The link could not send a request; unset, the exception goes on to the caller.
    std::function<void(const QString&)> OnLinkError;
    std::function<void()> OnLogFailed;           // a line or a new file could not be written
    std::function<void(bool)> OnFastPollChanged; // the session switched fast poll off
    // Set, a log running when the ECU stops answering goes on: the session keeps asking, writes
    // the external channels alone meanwhile, and notes the outage in the comments file. Unset
    // (or with no log running), a lost ECU is OnCommsLost as before.
    std::function<void(const QDateTime& since)> OnEcuLost;
    std::function<void(const QDateTime& since, const QDateTime& back)> OnEcuBack;
    std::function<QDateTime()> Now; // local time of the outage notes; the clock when unset

    // --- the selection ---
    TParamSet Params; // ticked
    TSwitchSet Switches;
    TSensorChannels Channels;
    // The request's sets: the ticks and what a checked trigger needs.
    TParamSet AnalogueSet() const;
    TSwitchSet DigitalSet() const;

    // A definition file's parameters for this ECU: polled with the others when selected,
    // converted from each reply and logged after the built-in parameters. Not owned.
    TExtendedSet* Extended = nullptr;
    // Sets the log's columns for the extended selection (values empty until a reply): call
    // it before starting a log whose first request has not gone out yet.
    void ExtraColumns();

    // --- logging; its triggers are Log.DefogTrigger and Log.ThrottleTrigger ---
    TLogSession Log;
    TDisplayUnits& Units = Log.Units;
    TSensorValues ChannelValues{};
    // A log that has grown this large or run this long goes on in a new file; 0: never.
    qint64 RotateBytes = 0;
    double RotateMs = 0;

    // --- polling ---
    void SetInterval(int ms);
    int Interval() const;
    TThreadedTimer& RequestTimer() const { return *FTimer; }
    bool FastPoll() const { return FFastPoll; }
    // On: the next request starts the stream. Off: the stream ends with one ordinary reply.
    void SetFastPoll(bool on);
    bool Paused() const { return FPaused; }
    // Paused, no request goes out (a running stream ends); unpaused, one goes out at once.
    void SetPaused(bool paused);
    // While held (a message is up, the link is not ready) replies and time-outs are passed
    // over and nothing is requested; the owner re-arms when it lets go.
    void Hold() { ++FHolds; }
    void Release();
    bool Held() const { return FHolds > 0; }
    // The largest reply the ECU has sent: what the error rule measures a request against.
    int LargestReply = 0;

    // The next request one interval from now.
    void ReArm();
    // Sends the request for the current selection now.
    void RequestData();
    // Ends polling and the log for good (the owner is closing).
    void Stop();

    // --- the link's events, wired by the owner ---
    void ParamValues(const TParamSet& received, const TParamValues& values, const TParamRaw& raw,
                     const TSwitchSet& present, const TSwitchSet& on);
    void CommsError();
    // Inside one of the two above: a message raised now must wait until the handler returned.
    bool InHandler() const { return FInHandler > 0; }
    // The ECU stopped answering while a log ran, and has not answered since.
    bool EcuLost() const { return FEcuLost; }

    // The most addresses one read-addresses request carries: extended parameters beyond it
    // are read by further requests, each sent as the reply before it comes, and the row is
    // written when the last one is in.
    static constexpr int MaxRequestAddresses = (MaxRequestData - 2) / 3;

  private:
    // A reply to the first request of a split read, held until the rest are in.
    struct TSplitRead {
        std::vector<TLongWordArray> Rest; // the requests still to send
        TByteArray Payload;               // the replies so far, in request order
        TParamSet Received;
        TParamValues Values{};
        TParamRaw Raw{};
        TSwitchSet Present, On;
        bool Waiting = false; // the first reply is in and a further request is out
    };
    // True when the reply belongs to a split read that is not complete yet (sends the next
    // request); complete, the reply's values are the first request's.
    bool SplitReply(TParamSet& received, TParamValues& values, TParamRaw& raw, TSwitchSet& present,
                    TSwitchSet& on, TByteArray& payload);
    void Poll(TParamSet params, const TSwitchSet& switches);
    TLongWordArray ExtraAddresses(const TParamSet& params, const TSwitchSet& switches) const;
    bool Rotated();
    QDateTime CurrentTime() const;
    void WriteLostRow();

    std::unique_ptr<TThreadedTimer> FTimer;
    TParamSet FStreamParams; // what the running stream reads
    TSwitchSet FStreamSwitches;
    TLongWordArray FStreamExtra;
    TSplitRead FSplit;
    bool FFastPoll = false;
    bool FPaused = false;
    bool FStopped = false;
    int FHolds = 0;
    int FInHandler = 0;
    bool FEcuLost = false;
    QDateTime FLostSince;
    uint32_t FLostTick = 0;     // log ticks: when the outage began, and the last row written
    uint32_t FLostRowTick = 0;  // during it
    uint32_t FAnsweredTick = 0; // the ECU's last answer
};
