#include "CaptureSession.h"

#include <cmath>

#include "ThdTimer.h"

#include <algorithm>

namespace {

// Counts the handler depth for InHandler, however the handler is left.
class THandlerScope {
  public:
    explicit THandlerScope(int& depth) : FDepth(depth) { ++FDepth; }
    ~THandlerScope() { --FDepth; }
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;

  private:
    int& FDepth;
};

} // namespace

TCaptureSession::TCaptureSession()
    : FTimer(std::make_unique<TThreadedTimer>(QStringLiteral("RequestTimer")))
{
    FTimer->SetInterval(1000);
    FTimer->OnTimer = [this](TThreadedTimer*) {
        if (!FStopped && !FPaused && !Held() && (!CanRequest || CanRequest())) RequestData();
    };
}

TCaptureSession::~TCaptureSession()
{
    FTimer->SetEnabled(false);
}

TParamSet TCaptureSession::AnalogueSet() const
{
    TParamSet set = Params;
    if (Log.ThrottleTrigger) set.set(epThrotAn);
    return set;
}

TSwitchSet TCaptureSession::DigitalSet() const
{
    TSwitchSet set = Switches;
    if (Log.DefogTrigger) set.set(esDefogSw);
    return set;
}

void TCaptureSession::SetInterval(int ms)
{
    FTimer->SetInterval(ms);
}

int TCaptureSession::Interval() const
{
    return FTimer->Interval();
}

void TCaptureSession::SetFastPoll(bool on)
{
    FFastPoll = on;
    TEcuInterface* link = Link ? Link() : nullptr;
    // The stream's last, ordinary reply re-arms the timer as usual.
    if (!on && link && link->FastPolling()) link->StopFastPoll();
}

void TCaptureSession::SetPaused(bool paused)
{
    FPaused = paused;
    TEcuInterface* link = Link ? Link() : nullptr;
    if (paused && link && link->FastPolling())
        link->StopFastPoll(); // its last reply re-arms the timer, whose ticks now send nothing
    else if (!paused)
        RequestData();
}

void TCaptureSession::Release()
{
    if (FHolds > 0) --FHolds;
}

void TCaptureSession::ReArm()
{
    if (!FStopped && !Held()) FTimer->Restart();
}

void TCaptureSession::Poll(TParamSet params, const TSwitchSet& switches)
{
    TEcuInterface* link = Link();
    if (params.none() && switches.none())
        params.set(epEngspd); // keeps the link and the interval display running
    const TLongWordArray extra = ExtraAddresses(params, switches);
    if (FFastPoll && link->SupportsFastPoll()) {
        // The ECU keeps answering this one request until told otherwise.
        if (link->FastPolling()) return;
        FStreamParams = params;
        FStreamSwitches = switches;
        FStreamExtra = extra;
        link->StartFastPoll(params, switches, extra);
    } else {
        link->PollParameters(params, switches, extra);
    }
    if (Extended) Extended->Bind(TEcuInterface::BuildPollList(params, switches, extra));
    ExtraColumns();
}

void TCaptureSession::ExtraColumns()
{
    TExtraColumns columns;
    if (Extended) {
        for (int i : Extended->Selected()) {
            if (!Extended->Items()[size_t(i)].Offered) continue;
            columns.Headings << Extended->Heading(i);
            columns.Decimals.push_back(Extended->Conversion(i).Decimals);
            columns.Values.push_back(std::nan(""));
        }
    }
    if (columns.Headings != Log.Extra.Headings || columns.Decimals != Log.Extra.Decimals)
        Log.Extra = columns;
}

TLongWordArray TCaptureSession::ExtraAddresses(const TParamSet& params,
                                               const TSwitchSet& switches) const
{
    if (!Extended || Extended->Selected().empty()) return {};
    return Extended->PollAddresses(TEcuInterface::BuildPollList(params, switches, {}));
}

void TCaptureSession::RequestData()
{
    TEcuInterface* link = Link ? Link() : nullptr;
    if (FStopped || !link) return;
    // Another request of the link's is still out (a rate change, say): this one would be
    // dropped and nothing would re-arm the timer, so try again after the interval.
    if (link->PendingRequestActive() && !link->FastPolling()) {
        ReArm();
        return;
    }
    try {
        try {
            Poll(AnalogueSet(), DigitalSet());
        } catch (const EEcuInterface&) {
            if (!OnRequestRefused) throw;
            OnRequestRefused();
            const TParamSet unticked = Params;
            Params.reset();
            if (OnParamsUnticked && unticked.any()) OnParamsUnticked(unticked);
            Poll(AnalogueSet(), DigitalSet());
        }
    } catch (const Exception& e) {
        if (!OnLinkError) throw;
        OnLinkError(e.Message);
        return;
    }
    if (PollSensors) PollSensors();
}

void TCaptureSession::Stop()
{
    FStopped = true;
    FTimer->SetEnabled(false);
    if (TEcuInterface* link = Link ? Link() : nullptr) {
        // Ending a stream talks to the port, which may be the one that just went away; the
        // capture ends all the same.
        try {
            if (link->FastPolling()) link->StopFastPoll();
            link->ClearPending();
        } catch (...) {
        }
    }
    if (Log.Logging) Log.Stop();
}

bool TCaptureSession::Rotated()
{
    const bool bySize = RotateBytes > 0 && Log.FileSize() >= RotateBytes;
    const bool byTime = RotateMs > 0 && double(Log.Tick() - Log.StartTick) >= RotateMs;
    return !(bySize || byTime) || Log.Rotate();
}

void TCaptureSession::ParamValues(const TParamSet& received, const TParamValues& values,
                                  const TParamRaw&, const TSwitchSet& present, const TSwitchSet& on)
{
    // A reply that arrives while held waits for no one: polling starts again on release.
    if (FStopped || Held()) return;
    THandlerScope scope(FInHandler);
    TEcuInterface* link = Link ? Link() : nullptr;
    // The largest reply seen tells the error rule what the ECU can answer.
    if (link) LargestReply = std::max(LargestReply, link->LastReplyCount);

    // This reply's sets and its values in display units.
    TCaptureReply reply;
    reply.Params = AnalogueSet();
    reply.Switches = DigitalSet();
    reply.Channels = Channels;
    reply.Received = received;
    reply.Shown = values;
    reply.Present = present;
    reply.On = on;
    Units.ApplyConversions(reply.Shown, received);

    // Triggers: defog first, then throttle.
    Log.ApplyTriggers(reply.Params, reply.Switches, reply.Channels, received, reply.Shown, present,
                      on);

    if (ReadSensors) ReadSensors(ChannelValues);

    // A definition file's parameters from the same reply.
    if (Extended && link) {
        Extended->Decode(link->LastPayload);
        Log.Extra.Values.clear();
        for (int i : Extended->Selected())
            if (Extended->Items()[size_t(i)].Offered)
                Log.Extra.Values.push_back(Extended->Values()[size_t(i)]);
    }

    // The log line, handed to the system before anything else happens.
    if (Log.Logging) {
        const bool ok =
            Rotated() && Log.WriteReply(reply.Params, reply.Shown, received, reply.Switches, on,
                                        reply.Channels, ChannelValues);
        if (!ok && OnLogFailed) OnLogFailed();
        if (FStopped) return;
    }

    if (OnReply) OnReply(reply);
    if (FStopped || !link) return;

    // The next request. A stream needs none; when the items changed, it is ended.
    if (link->FastPolling()) {
        TParamSet wanted = reply.Params;
        if (wanted.none() && reply.Switches.none()) wanted.set(epEngspd);
        if (wanted != FStreamParams || reply.Switches != FStreamSwitches ||
            ExtraAddresses(wanted, reply.Switches) != FStreamExtra)
            link->StopFastPoll();
        return;
    }
    ReArm();
}

void TCaptureSession::CommsError()
{
    if (FStopped || Held()) return;
    THandlerScope scope(FInHandler);
    if (OnBeep) OnBeep();
    // A stream that died falls back to ordinary polling.
    if (FFastPoll) {
        FFastPoll = false;
        if (OnFastPollChanged) OnFastPollChanged(false);
    }
    TEcuInterface* link = Link ? Link() : nullptr;
    if (link && LargestReply < link->LastReadCount) {
        // Never an answer this large: the request asks more than the ECU sends at once.
        const TParamSet untick = ParamsToUntick(Params, ParamSetBytes(AnalogueSet()), LargestReply);
        Params &= ~untick;
        if (OnParamsUnticked && untick.any()) OnParamsUnticked(untick);
        if (OnTooManyParams) OnTooManyParams();
    } else if (OnCommsLost) {
        OnCommsLost();
    }
    ReArm();
}
