#include "CaptureSession.h"

#include <cmath>

#include "ThdTimer.h"

#include <algorithm>
#include <limits>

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
    TLongWordArray extra = ExtraAddresses(params, switches);
    const TLongWordArray all = TEcuInterface::BuildPollList(params, switches, extra);
    FSplit = TSplitRead();
    if (int(all.size()) > MaxRequestAddresses) {
        // Too many for one request: the extended addresses that do not fit follow in
        // requests of their own, one after each reply. A stream carries one request only, so
        // a split read is polled.
        const size_t first =
            size_t(std::max<int>(0, MaxRequestAddresses - int(all.size() - extra.size())));
        for (size_t at = std::min(first, extra.size()); at < extra.size();
             at += MaxRequestAddresses)
            FSplit.Rest.emplace_back(extra.begin() + long(at),
                                     extra.begin() +
                                         long(std::min(extra.size(), at + MaxRequestAddresses)));
        extra.resize(std::min(first, extra.size()));
        if (link->FastPolling()) link->StopFastPoll();
        link->PollParameters(params, switches, extra);
    } else if (FFastPoll && link->SupportsFastPoll()) {
        // The ECU keeps answering this one request until told otherwise.
        if (link->FastPolling()) return;
        FStreamParams = params;
        FStreamSwitches = switches;
        FStreamExtra = extra;
        link->StartFastPoll(params, switches, extra);
    } else {
        link->PollParameters(params, switches, extra);
    }
    if (Extended) Extended->Bind(all);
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

QDateTime TCaptureSession::CurrentTime() const
{
    return Now ? Now() : QDateTime::currentDateTime();
}

void TCaptureSession::WriteLostRow()
{
    // At most every tenth of a second, however short the interval: the rows only carry the
    // external channels until the ECU is back.
    const uint32_t now = Log.Tick();
    if (uint32_t(now - FLostRowTick) < 100) return;
    FLostRowTick = now;
    THandlerScope scope(FInHandler);
    TCaptureReply reply;
    reply.Params = AnalogueSet();
    reply.Switches = DigitalSet();
    reply.Channels = Channels;
    reply.EcuLost = true;
    for (double& v : reply.Shown)
        v = std::numeric_limits<double>::quiet_NaN();
    if (ReadSensors) ReadSensors(ChannelValues);
    // A row only of empty fields says nothing the step in the times does not say.
    if (Log.Logging && reply.Channels.any()) {
        // The definition file's parameters were not measured either.
        std::fill(Log.Extra.Values.begin(), Log.Extra.Values.end(),
                  std::numeric_limits<double>::quiet_NaN());
        const bool ok = Log.WriteReply(reply.Params, reply.Shown, {}, reply.Switches, {},
                                       reply.Channels, ChannelValues, TSwitchSet());
        if (!ok && OnLogFailed) OnLogFailed();
        if (FStopped) return;
    }
    if (OnReply) OnReply(reply);
}

void TCaptureSession::RequestData()
{
    TEcuInterface* link = Link ? Link() : nullptr;
    if (FStopped || !link) return;
    const bool ridesOut = OnEcuLost && Log.Logging;
    if (FEcuLost) {
        // No log to keep going any more (the user stopped it): the next time-out is the
        // ordinary lost ECU again.
        if (!Log.Logging)
            FEcuLost = false;
        else
            WriteLostRow();
        if (FStopped) return;
    } else if (ridesOut && link->PendingRequestActive() && !link->FastPolling() &&
               link->Attempts() > 1) {
        // Overdue by a retry already: the external channels need not wait for the time-out.
        WriteLostRow();
        if (FStopped) return;
    }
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
    // No reply may come to re-arm the timer, and the external channels go on meanwhile.
    if (FEcuLost || ridesOut) ReArm();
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

bool TCaptureSession::SplitReply(TParamSet& received, TParamValues& values, TParamRaw& raw,
                                 TSwitchSet& present, TSwitchSet& on, TByteArray& payload)
{
    TEcuInterface* link = Link ? Link() : nullptr;
    if (FSplit.Rest.empty() && !FSplit.Waiting) return false;
    if (!link) {
        FSplit = TSplitRead();
        return false;
    }
    if (!FSplit.Waiting) {
        // The first request's reply: its built-in values are the row's.
        FSplit.Received = received;
        FSplit.Values = values;
        FSplit.Raw = raw;
        FSplit.Present = present;
        FSplit.On = on;
        FSplit.Waiting = true;
    }
    FSplit.Payload.insert(FSplit.Payload.end(), link->LastPayload.begin(), link->LastPayload.end());
    if (!FSplit.Rest.empty()) {
        const TLongWordArray next = FSplit.Rest.front();
        FSplit.Rest.erase(FSplit.Rest.begin());
        link->ReadAddresses(next);
        return true;
    }
    received = FSplit.Received;
    values = FSplit.Values;
    raw = FSplit.Raw;
    present = FSplit.Present;
    on = FSplit.On;
    payload = std::move(FSplit.Payload);
    FSplit = TSplitRead();
    return false;
}

void TCaptureSession::ParamValues(const TParamSet& receivedNow, const TParamValues& valuesNow,
                                  const TParamRaw& rawNow, const TSwitchSet& presentNow,
                                  const TSwitchSet& onNow)
{
    // A reply that arrives while held waits for no one: polling starts again on release.
    if (FStopped || Held()) return;
    THandlerScope scope(FInHandler);
    TEcuInterface* link = Link ? Link() : nullptr;
    TParamSet received = receivedNow;
    TParamValues values = valuesNow;
    TParamRaw raw = rawNow;
    TSwitchSet present = presentNow, on = onNow;
    TByteArray payload = link ? link->LastPayload : TByteArray();
    // The largest reply seen tells the error rule what the ECU can answer.
    if (link) LargestReply = std::max(LargestReply, link->LastReplyCount);
    if (SplitReply(received, values, raw, present, on, payload)) return;
    FAnsweredTick = Log.Tick();
    if (FEcuLost) {
        FEcuLost = false;
        const QDateTime back = CurrentTime();
        if (Log.Logging)
            Log.NoteOutage(FLostSince, back, FLostTick - Log.StartTick,
                           FAnsweredTick - Log.StartTick);
        if (OnEcuBack) OnEcuBack(FLostSince, back);
        if (FStopped) return;
    }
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
        Extended->Decode(payload);
        Log.Extra.Values.clear();
        for (int i : Extended->Selected())
            if (Extended->Items()[size_t(i)].Offered)
                Log.Extra.Values.push_back(Extended->Values()[size_t(i)]);
    }

    // The log line, handed to the system before anything else happens.
    if (Log.Logging) {
        const bool ok =
            Rotated() && Log.WriteReply(reply.Params, reply.Shown, received, reply.Switches, on,
                                        reply.Channels, ChannelValues, present);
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
    FSplit = TSplitRead(); // a split read that lost a reply starts again
    // A stream that died falls back to ordinary polling.
    if (FFastPoll) {
        FFastPoll = false;
        if (OnFastPollChanged) OnFastPollChanged(false);
    }
    TEcuInterface* link = Link ? Link() : nullptr;
    const bool neverThatLarge = link && LargestReply < link->LastReadCount;
    if (!neverThatLarge && OnEcuLost && Log.Logging) {
        // Ridden out: one beep and one notice when it begins, then the requests go on.
        if (!FEcuLost) {
            // Lost since its last answer, a few attempts before this time-out.
            const uint32_t now = Log.Tick();
            const uint32_t silent = FAnsweredTick != 0 ? now - FAnsweredTick : 0;
            FEcuLost = true;
            FLostSince = CurrentTime().addMSecs(-qint64(silent));
            FLostTick = now - silent;
            FLostRowTick = now;
            // Nothing measured now: the definition file's values are no value too.
            if (Extended) Extended->ClearValues();
            std::fill(Log.Extra.Values.begin(), Log.Extra.Values.end(),
                      std::numeric_limits<double>::quiet_NaN());
            if (OnBeep) OnBeep();
            OnEcuLost(FLostSince);
        }
        ReArm();
        return;
    }
    if (OnBeep) OnBeep();
    if (neverThatLarge) {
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
