#pragma once

// quillon-ecu-sim's body: the emulated ECU (TFakeEcu, the same model as demo mode) on the
// ECU's end of a serial line (TSimEcuInterface), its start-up options, and a small command
// channel on standard input so that a test can change faults while it runs.

#include "AdapterEcuPort.h"
#include "FakeEcu.h"
#include "FakeScenario.h"
#include "SimEcuInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;
class TEmulatedAdapter;
class TSimAdapterLine;

struct TEcuSimOptions {
    QString Port;                  // a serial device; empty: a new pseudo-terminal
    int EcuType = -1;              // EcuIds index; -1: the default demo ECU
    QStringList Codes;             // current trouble codes ("P0301", or "11" for Subaru codes)
    QStringList HistoricCodes;
    int DelayMs = 0;               // added before every reply
    TFakeEcuFaults Faults;         // from the start
    std::optional<uint32_t> Seed;
    bool Verbose = false;          // every request and emulator message on standard error
    TScenario Scenario = scDrive;  // what the engine does
    int RoadTestGear = 3;
    QString ReplayFile;            // a log to answer from (the scenario is then Replay)
    TEcuAdapter Interface = TEcuAdapter::KLineCable; // what the host talks to
    TEcuBus Bus = TEcuBus::KLine;
    int CanDelayMs = 5; // the CAN bus's turnaround
    bool Stn = false;   // the ELM327 is an STN chip
    TByteArray RomId;              // played instead of the type's own; empty: the type's
    // --definitions FILE: a replayed log's columns of the file's parameters are answered at
    // their addresses for the ROM id played.
    std::shared_ptr<TLoggerDefs> Definitions;
};

// The bounds of the command line's numbers: a reply later than a minute is a dead line, not
// a slow ECU.
constexpr int MaxSimDelayMs = 60000;

// quillon-ecu-sim's command line, checked before anything is opened: the options, or why
// not (exit code 2), or the help text (exit code 0), or a request for the ECU types.
struct TEcuSimParse {
    std::optional<TEcuSimOptions> Options;
    QString Error;
    QString Help;
    bool ListEcus = false;
};
TEcuSimParse ParseEcuSimOptions(const QStringList& arguments);

class TEcuSimulator : public QObject {
    Q_OBJECT
public:
    TEcuSimulator();
    ~TEcuSimulator() override;

    // Opens the line and sets the ECU up; returns the device the tester should open.
    // Raises Exception for a bad option or a port that cannot be opened.
    QString Start(const TEcuSimOptions& options);

    // One command line: "fault silent|checksum|short|adapter-error|no-prompt|none [COUNT]",
    // "delay MS", "code CODE", "historic CODE", "clear", "ecu INDEX", "poke ADDRESS HEX...",
    // "quit". Returns the answer to print
    // ("ok ..." or "error ...").
    QString Command(const QString& line);
    // Reads commands from standard input and prints their answers on standard output.
    void ListenToStdin();

    TFakeEcu& Ecu() { return *FEcu; }
    TSimEcuInterface& Link() { return *FLink; }

    // A trouble code by its text: an OBD code ("P0301") or a Subaru code number ("11").
    // Returns the list and the code index, or nothing.
    static std::optional<std::pair<TFakeCodeList, int>> FindCode(const QString& code, bool historic);

private:
    void ClearCodes();
    void SetCode(const QString& code, bool historic);
    void ApplyFaults();

    std::unique_ptr<TSimEcuInterface> FLink;
    TEmulatedAdapter* FAdapter = nullptr; // the link's port, behind an adapter
    std::unique_ptr<TSimAdapterLine> FAdapterLine;
    std::unique_ptr<TFakeEcu> FEcu;
    TFakeEcuFaults FFaults;
    int FDelayMs = 0;
    QSocketNotifier* FStdin = nullptr;
    QByteArray FStdinBuffer;
};
