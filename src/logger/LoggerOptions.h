#pragma once

// The command line of quillon-log, parsed and checked before anything is opened.

#include "AdapterEcuPort.h"
#include "DisplayUnits.h"
#include "EcuTypes.h"
#include "LoggerDefs.h"
#include "UserDerived.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Rotation within bounds that keep the byte count and the time finite and a file longer
// than a line or two.
constexpr double MinRotateSizeMb = 0.001, MaxRotateSizeMb = 100000;
constexpr double MinRotateTimeMin = 0.1, MaxRotateTimeMin = 525600; // six seconds to a year

struct TLoggerOptions {
    QString Port;         // --port DEVICE
    bool Demo = false;    // --demo: the emulated ECU
    int DemoEcu = -1;     // --ecu INDEX with --demo; -1 the default one
    QString Scenario;     // --scenario NAME with --demo
    QString ReplayFile;   // --replay FILE with --demo: the emulated ECU answers from a log
    QString SettingsFile; // --settings FILE: the live-data window's selection and units
    TParamSet Params;     // --param
    // --definitions FILE: a logger definition file, read; what it left out, named once.
    std::shared_ptr<TLoggerDefs> Definitions;
    QStringList DefinitionsLeftOut;
    // --param names of the file's parameters (an id such as "E12", or a name), matched to
    // what the identified ECU has.
    QStringList ExtendedParams;
    // The user's own derived parameters, from the --settings file; --param takes them by name.
    std::vector<TUserDerived> UserDerived;
    TSwitchSet Switches; // --switch
    bool UnitsGiven = false;
    TDisplayUnits Units; // --units
    int IntervalMs = -1; // --interval; -1: from the settings, else 100
    bool Fast = false;   // --fast
    QString LogDir;      // --log-dir
    bool TriggerDefog = false, TriggerThrottle = false;
    double RotateSizeMb = 0;  // 0: never
    double RotateTimeMin = 0; // 0: never
    bool Status = false;
    bool LongStatus = false; // --status=long: the file and the latest values too
    bool Retry = false;
    // --sensor: external sensor channels by name or identifier, matched once the settings
    // are read (a user may have named a channel there).
    QStringList Sensors;
    QString InnovatePort; // --innovate-port DEVICE
    QString AP22Port;     // --ap22-port DEVICE
    // --interface, --bus: over the settings file's when given.
    std::optional<TEcuAdapter> Interface;
    std::optional<TEcuBus> Bus;
};

struct TLoggerParse {
    std::optional<TLoggerOptions> Options; // empty: Error says why, or help was asked for
    QString Error;                         // for standard error; exit code 2
    QString Help;                          // --help: for standard output; exit code 0
};

TLoggerParse ParseLoggerOptions(const QStringList& arguments);

// A parameter of a definition file by its id or its name (with or without a trailing "*",
// ignoring case): its index in the file, or -1. CloseDefsMatches names the nearest ones.
int FindDefsParam(const TLoggerDefs& defs, const QString& name);
QStringList CloseDefsMatches(const TLoggerDefs& defs, const QString& name);

// Makes the folder for the logs with its parents and tries a file in it, before any port is
// opened: empty when logs can be written there, else the system's reason ("Read-only file
// system"), with the folder that failed.
QString CheckLogFolder(const QString& dir);

// A parameter or switch by its name in the definitions or its identifier ("epEngspd",
// "Engine Speed"), ignoring case; -1 when nothing matches. CloseMatches names the nearest
// ones for the error message.
int FindParamByName(const QString& name);
int FindSwitchByName(const QString& name);
QStringList CloseParamMatches(const QString& name);
QStringList CloseSwitchMatches(const QString& name);
// An external sensor channel by the name the live-data window shows for it (from the
// settings store) or its identifier ("lc_1_AFR"), ignoring case; -1 when nothing matches.
int FindSensorByName(const QString& name);
QStringList CloseSensorMatches(const QString& name);
// "No sensor is called ..." with the close matches, as for parameters and switches.
QString UnknownNameText(const char* kind, const QString& name, const QStringList& close);
