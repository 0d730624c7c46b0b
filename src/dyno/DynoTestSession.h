#pragma once

// The road test's conversation with the ECU: the ambient read, engine speed polled or
// streamed into the test procedure, and after a complete test one reading of engine and
// road speed to check the gear. Every value is decoded through the parameter table. It
// holds no widgets: the window starts and stops it and shows what the hooks report.

#include "DynoProcedure.h"
#include "EcuTypes.h"
#include "EventLease.h"

#include <QString>

#include <functional>

class TEcuInterface;

class TDynoTestSession {
  public:
    // Where the conversation is. A restart first waits for the end of the last test's
    // stream or reply (tsWaitLine); after a streamed test the gear check waits for the
    // stream's closing reply, which frees the line (tsCheckAfterStream).
    enum TState {
        tsIdle,             // no test, nothing awaited
        tsWaitLine,         // a restart: the line must come free before the ambient read
        tsAmbient,          // the ambient read is out
        tsRevs,             // engine speed readings feed the procedure
        tsCheckAfterStream, // complete: the gear check follows the stream's closing reply
        tsGearCheck,        // the gear check is out
    };

    // What the window shows. An empty hook is skipped.
    struct THooks {
        std::function<void(const QString& text)> Status; // progress, or why the test stopped
        std::function<void()> Beep;
        std::function<void()> AmbientRead;      // the run's ambient values are new
        std::function<void(int rpm)> Revs;      // each engine speed reading
        std::function<void()> RecordingStarted; // a new trace has begun
        std::function<void()> Complete;         // the trace is ready to calculate
        // Asked before each further request: false ends the test after the reply in flight
        // (the window was hidden). Empty means go on.
        std::function<bool()> MayGoOn;
    };

    // The link is asked for each time: the window does not keep it.
    TDynoTestSession(TRunData& run, std::function<TEcuInterface*()> link);
    ~TDynoTestSession();
    TDynoTestSession(const TDynoTestSession&) = delete;
    TDynoTestSession& operator=(const TDynoTestSession&) = delete;

    THooks Hooks;

    // A new test from the ambient read; stream asks for engine speed to be streamed when the
    // link can. The procedure starts again; the old trace stays until recording begins.
    void Start(bool stream);
    // Ends the test (or the gear check) silently; a running stream is stopped.
    void Stop();
    // The link gave up on a request: a running test stops and says so.
    void LinkTimeout();
    // Stop, and take the session's handler out of the link's reply slot (a handler another
    // window put there since is left alone).
    void Release();
    // A read-addresses reply, as the link's reply slot delivers it.
    // A reply from the ECU and the time it arrived on the line (the link's LastReplyTime).
    void Reply(const TLongWordArray& addresses, const TByteArray& data, uint32_t arrived);

    TState State() const { return FState; }
    // From Start to the end of the test (the gear check after it is not part of it).
    bool Testing() const { return FState == tsWaitLine || FState == tsAmbient || FState == tsRevs; }
    bool Streaming() const { return Testing() && FStream; }
    const TDynoProcedure& Procedure() const { return FProcedure; }

    // What the test reads, from the parameter table: atmospheric pressure and intake air
    // temperature; engine speed (high byte, low byte); engine speed and road speed.
    static TLongWordArray AmbientAddresses();
    static TLongWordArray RpmAddresses();
    static TLongWordArray GearCheckAddresses();

  private:
    // The handler put into the link's reply slot, recognisable there.
    TEventLease<void(const TLongWordArray&, int, const TByteArray&)> FReplyLease;

    TEcuInterface* Link() const { return FLink ? FLink() : nullptr; }
    void SendAmbientRequest();
    void AmbientReply(const TByteArray& data);
    void RpmReply(const TByteArray& data, uint32_t arrived);
    void RequestRpm();
    void Complete();
    void SendGearCheck();
    void GearCheckReply(const TByteArray& data);
    void StopWith(const QString& status);

    void Status(const QString& text) const;
    void Beep() const;

    TRunData& FRun;
    std::function<TEcuInterface*()> FLink;
    TDynoProcedure FProcedure{FRun};
    TState FState = tsIdle;
    bool FStream = false; // how this test reads engine speed, chosen at its start
};
