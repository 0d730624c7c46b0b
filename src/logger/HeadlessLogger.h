#pragma once

// quillon-log's work: opens the link, identifies the ECU, and runs the same capture session
// as the live-data window over it: the same polling, triggers, error rule and log.

#include "CaptureSession.h"
#include "LogSession.h"
#include "LinkManager.h"
#include "LoggerOptions.h"
#include "SensorHub.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

class TEcuInterface;
class TFakeEcu;
class TSensorDevices;

// What a silent ECU is reported as, whether it went quiet or never spoke.
inline constexpr const char* StoppedAnsweringText = "the ECU stopped answering";

class THeadlessLogger : public QObject {
    Q_OBJECT
public:
    explicit THeadlessLogger(const TLoggerOptions& options);
    ~THeadlessLogger() override;

    // Opens the link and asks the ECU who it is; false (with the message printed) when the
    // port cannot be opened and no retry was asked for.
    bool Start();
    // Ends the log on its last whole line and stops polling.
    void Stop();
    // The serial port went away (the application's error handler calls this).
    void PortLost(const QString& message);

    // Called with the exit code when the logger has finished by itself.
    std::function<void(int code)> OnFinished;
    FILE* Out = stdout;
    FILE* Err = stderr;

    TCaptureSession Capture;
    TLogSession& Session = Capture.Log;
    int Rows() const { return FRows; }
    // The link while one is open (a test watches its replies).
    TEcuInterface* Link() const { return FLinks ? FLinks->Link() : nullptr; }
    // The emulated ECU behind the link in demo mode; null otherwise.
    TFakeEcu* Emulator() const { return FLinks && FLinks->DemoMode() ? &FLinks->Emulator() : nullptr; }
    // The external sensors, and the channels logged from them.
    const TSensorHub& Sensors() const { return FHub; }
    TSensorDevices* SensorDevices() const { return FDevices.get(); }
    TSensorChannels LoggedChannels() const { return FChannels; }
    // How long the start waits for each sensor device's first complete packet.
    static constexpr int SensorWaitMs = 1000;

    // How long between tries to open a port that is not there.
    int RelinkIntervalMs = 2000;
    // The same trouble is told again after this long; a new one at once.
    static constexpr uint32_t ReminderIntervalMs = 60000;

private:
    bool StartSensors();
    bool OpenLink();
    void CloseLink();
    void Identified();
    void Reply(const TCaptureReply& reply);
    void Timeout();
    void ConnectionLost(const QString& why);
    void Finish(int code);
    void PrintStatus();
    void Print(FILE* f, const QString& text);
    void Complain(const QString& text);

    TLoggerOptions FOptions;
    std::unique_ptr<TLinkManager> FLinks;
    TSensorHub FHub;
    std::unique_ptr<TSensorDevices> FDevices;  // after the hub: detaches from it first
    TSensorChannels& FChannels = Capture.Channels;  // logged
    TExtendedSet FExtended; // --definitions: what the file offers the identified ECU
    TStaleDeviceWatch FStaleDevices;
    bool FConnected = false;
    bool FStopped = false;
    int FInterval = 100;
    QTimer FRetryTimer;
    QTimer FStatusTimer;
    int FRows = 0;
    int FRowsAtLastStatus = 0;
    int FRowsAtFileStart = 0; // the rows before the current file
    QString FLastValues;
    QString FLastComplaint;
    uint32_t FLastComplaintTick = 0;
};
