#include "DynoTestSession.h"

#include "Clock.h"
#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "EcuInterface.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The ECU gives atmospheric pressure in psi; the run keeps bar.
constexpr double PsiPerBar = 14.5;

// The addresses of parameters as the table places them: a two-byte value's high byte first.
TLongWordArray AddressesOf(std::initializer_list<TEcuParam> params)
{
    TLongWordArray addresses;
    for (TEcuParam p : params) {
        const TParamDef& def = ParamDefs[p];
        if (def.Size == 2) addresses.push_back(uint32_t(def.HighAddress));
        addresses.push_back(uint32_t(def.LowAddress));
    }
    return addresses;
}

// A parameter's value in a reply to addresses: its bytes found by the table's addresses and
// scaled as the table says.
double Decode(TEcuParam p, const TLongWordArray& addresses, const TByteArray& data)
{
    const TParamDef& def = ParamDefs[p];
    uint32_t raw = 0;
    for (size_t i = 0; i < std::min(addresses.size(), data.size()); ++i) {
        const int a = int(addresses[i]);
        if (a == def.LowAddress)
            raw += data[i];
        else if (def.Size == 2 && a == def.HighAddress)
            raw += uint32_t(data[i]) << 8;
    }
    return ScaleParam(p, raw);
}

} // namespace

TLongWordArray TDynoTestSession::AmbientAddresses()
{
    return AddressesOf({epApres, epAirTemp});
}

TLongWordArray TDynoTestSession::RpmAddresses()
{
    return AddressesOf({epEngspd});
}

TLongWordArray TDynoTestSession::GearCheckAddresses()
{
    return AddressesOf({epEngspd, epVehspd});
}

TDynoTestSession::TDynoTestSession(TRunData& run, std::function<TEcuInterface*()> link)
    : FRun(run), FLink(std::move(link))
{
}

TDynoTestSession::~TDynoTestSession()
{
    Release();
}

void TDynoTestSession::Status(const QString& text) const
{
    if (Hooks.Status) Hooks.Status(text);
}

void TDynoTestSession::Beep() const
{
    if (Hooks.Beep) Hooks.Beep();
}

void TDynoTestSession::Start(bool stream)
{
    TEcuInterface* link = Link();
    if (!link) return;
    FProcedure.Start();
    FStream = stream && link->SupportsFastPoll();
    if (!FReplyLease.Holds())
        FReplyLease.Take(link->OnReadAddressesResponse,
                         [this](const TLongWordArray& addresses, int, const TByteArray& data) {
                             Reply(addresses, data, Link()->LastReplyTime);
                         });
    if (link->FastPolling() || link->PendingRequestActive()) {
        // A stream of the last test still runs, or its closing reply is on the way: the
        // ambient request would be dropped while that is outstanding, so the next reply
        // brings it.
        FState = tsWaitLine;
        link->StopFastPoll();
        return;
    }
    SendAmbientRequest();
}

void TDynoTestSession::Stop()
{
    FState = tsIdle;
    // A stream left running would make the link drop every other window's requests.
    TEcuInterface* link = Link();
    if (link && link->FastPolling()) link->StopFastPoll();
}

void TDynoTestSession::StopWith(const QString& status)
{
    // Stopped first, so that the window showing the status sees the test over.
    Stop();
    Status(status);
}

void TDynoTestSession::LinkTimeout()
{
    if (!Testing()) {
        // A gear check that got no answer is simply dropped.
        FState = tsIdle;
        return;
    }
    Stop();
    Status(QStringLiteral("Test Stopped - the ECU did not answer"));
}

void TDynoTestSession::Release()
{
    Stop();
    // The slot goes back to whoever had it, unless another window has filled it since.
    if (Link())
        FReplyLease.Release();
    else
        FReplyLease.Forget();
}

void TDynoTestSession::Reply(const TLongWordArray& addresses, const TByteArray& data, uint32_t arrived)
{
    switch (FState) {
    case tsIdle:
        return; // the end of a stream, or a reply that came after the test stopped
    case tsWaitLine:
        SendAmbientRequest();
        return;
    case tsCheckAfterStream:
        SendGearCheck(); // the stream's closing reply has come: the line is free
        return;
    case tsGearCheck:
        if (addresses == GearCheckAddresses()) GearCheckReply(data);
        return;
    case tsAmbient:
        if (addresses == AmbientAddresses()) AmbientReply(data);
        return;
    case tsRevs:
        if (addresses == RpmAddresses()) RpmReply(data, arrived);
        return;
    }
}

void TDynoTestSession::SendAmbientRequest()
{
    FState = tsAmbient;
    if (TEcuInterface* link = Link()) link->ReadAddresses(AmbientAddresses());
}

void TDynoTestSession::AmbientReply(const TByteArray& data)
{
    TEcuInterface* link = Link();
    if (data.empty() || !link) {
        StopWith(QStringLiteral("Unexpected Error 1"));
        return;
    }
    const TLongWordArray addresses = AmbientAddresses();
    FRun.AtmPressure = Decode(epApres, addresses, data) / PsiPerBar;
    if (link->SupportedParams.test(epAirTemp)) {
        if (data.size() != 2) {
            StopWith(QStringLiteral("Unexpected Error 2"));
            return;
        }
        FRun.AIT = Decode(epAirTemp, addresses, data);
    } else {
        FRun.AIT = NotMeasured;
    }
    FState = tsRevs;
    if (Hooks.AmbientRead) Hooks.AmbientRead();
    FProcedure.Start();
    RequestRpm();
}

void TDynoTestSession::RequestRpm()
{
    TEcuInterface* link = Link();
    if (!link || (Hooks.MayGoOn && !Hooks.MayGoOn())) {
        Stop();
        return;
    }
    if (!FStream) {
        link->ReadAddresses(RpmAddresses());
        return;
    }
    if (!link->FastPolling()) link->StartFastPoll(TParamSet(), TSwitchSet(), RpmAddresses());
}

void TDynoTestSession::RpmReply(const TByteArray& data, uint32_t arrived)
{
    if (data.size() != 2) {
        StopWith(QStringLiteral("Unexpected Error 3"));
        return;
    }
    const int rpm = int(Decode(epEngspd, RpmAddresses(), data)); // whole revolutions, as read
    if (Hooks.Revs) Hooks.Revs(rpm);
    // The time the reply arrived, not the time it is handled: a late event loop would
    // otherwise put a dip and a spike into the trace.
    switch (FProcedure.Feed(rpm, arrived)) {
    case TDynoProcedure::psRevsTooHigh:
        Status(QStringLiteral("Reduce revs to below ") + QString::number(TDynoProcedure::LowRevs) +
               QStringLiteral(" RPM"));
        break;
    case TDynoProcedure::psArmed:
        Beep();
        Status(QStringLiteral("RPM is low enough now - floor it !"));
        break;
    case TDynoProcedure::psWaiting:
    case TDynoProcedure::psRecorded:
        break;
    case TDynoProcedure::psStarted:
        Beep();
        Status(QStringLiteral("Recording Data from ") +
               QString::number(TDynoProcedure::LaunchRevs) + QStringLiteral(" RPM"));
        if (Hooks.RecordingStarted) Hooks.RecordingStarted();
        break;
    case TDynoProcedure::psComplete:
        Complete();
        return;
    case TDynoProcedure::psFull:
        if (FRun.SampleCount == 0) {
            StopWith(QStringLiteral("Failed to store RPM 1. - Test Aborted"));
        } else {
            Beep();
            StopWith(QStringLiteral("Test Aborted - Took Too Long"));
        }
        return;
    }
    RequestRpm();
}

void TDynoTestSession::Complete()
{
    TEcuInterface* link = Link();
    const bool streamed = link && link->FastPolling();
    Stop();
    Beep();
    Status(QStringLiteral("Test Complete !"));
    if (Hooks.Complete) Hooks.Complete();
    // Still in gear: one reading of both speeds tells which gear the pull was made in.
    link = Link();
    if (link && link->SupportedParams.test(epEngspd) && link->SupportedParams.test(epVehspd)) {
        if (streamed)
            FState = tsCheckAfterStream;
        else
            SendGearCheck();
    }
}

void TDynoTestSession::SendGearCheck()
{
    FState = tsIdle;
    TEcuInterface* link = Link();
    if (!link || link->PendingRequestActive() || link->FastPolling()) return;
    FState = tsGearCheck;
    link->ReadAddresses(GearCheckAddresses());
}

void TDynoTestSession::GearCheckReply(const TByteArray& data)
{
    FState = tsIdle;
    if (data.size() != 3) return;
    const TLongWordArray addresses = GearCheckAddresses();
    const QString warning = GearCheckWarning(FRun, Decode(epEngspd, addresses, data),
                                             Decode(epVehspd, addresses, data));
    if (!warning.isEmpty()) {
        Beep();
        Status(warning);
    }
}
