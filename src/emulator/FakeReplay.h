#pragma once

// A recorded drive played back by the emulated ECU: the columns of a log (the program's own,
// or another logger's) matched to parameters and switches, and at any moment of the replay
// clock the raw bytes the ECU would have sent for the logged values. The link, the scaling
// and the display then run as they do with a car.

#include "DefInverse.h"
#include "EcuTypes.h"
#include "LoggerDefs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct TLogData;

// The raw value whose scaled value is nearest value: the inverse of the parameter's
// definition record (offset and multiplier; a single for 4-byte values), clamped to what
// its bytes hold.
uint32_t RawForValue(int param, double value);

// How a logged column's units convert back to the definition's.
enum class TReplayUnits { Native, Fahrenheit, Bar, Afr, Mph, InjectorDuty };

struct TReplayColumn {
    int Column = -1; // in the log
    int Param = -1;  // or
    int Switch = -1;
    TReplayUnits Units = TReplayUnits::Native;
};

// The column that caption names: the program's header ("Engine Speed (rpm)", any of the
// live-data window's display units), an identifier ("epEngspd") or a name without its unit,
// ignoring case. Nothing for a caption that names no parameter or switch, or whose units
// cannot be converted back.
std::optional<TReplayColumn> MatchReplayColumn(const QString& caption);

class TReplayLog {
  public:
    struct TLoad {
        bool Ok = false;
        QString Error;           // why the log cannot be replayed
        QStringList NotReplayed; // columns that match nothing, or that the ECU type lacks
    };

    // A definition file's parameters for this ROM id: a logged column of one ("Name (units)"
    // in one of its conversions' units) is answered at its address through the conversion's
    // inverse, where it has one; otherwise it is not replayed. Set before Load.
    void SetDefinitions(std::shared_ptr<TLoggerDefs> defs, uint64_t romId);
    // Reads the file with the log reader and matches its columns for ECU type ecuType.
    TLoad Load(const QString& fileName, int ecuType);
    TLoad Load(const TLogData& data, int ecuType);

    bool Loaded() const { return !FColumns.empty() || !FExtended.empty(); }
    QString FileName() const { return FFileName; }
    // From the first row to the last, milliseconds.
    double DurationMs() const { return FDurationMs; }
    // At the end, hold the last row instead of starting again.
    bool HoldAtEnd = false;
    // The position in the log at replay time ms (looped or held).
    double Position(double ms) const;

    // The values at position ms of the log (not looped), as raw bytes by address.
    void Seek(double positionMs);
    // The replayed byte of a variable-area address; nothing for addresses not replayed.
    std::optional<uint8_t> Byte(int address) const;
    // A switch byte: the stored bits, with those of the replayed switches from the log.
    uint8_t SwitchByte(int address, uint8_t stored) const;
    bool ReplaysSwitchByte(int address) const;
    // The replayed byte of a definition file's parameter at any address.
    std::optional<uint8_t> ExtendedByte(uint32_t address) const;

    const std::vector<TReplayColumn>& Columns() const { return FColumns; }

    static constexpr int AddressSpace = 0x200; // the variable area

  private:
    // A column's value at the position: interpolated between rows for parameters, held for
    // switches; a gap holds the last value; nothing before the column's first value.
    std::optional<double> ValueAt(size_t column, bool interpolate) const;
    std::optional<double> ValueAt(const std::vector<double>& values,
                                  const std::vector<double>& filled, bool interpolate) const;
    // The definition file's parameter logged under that caption, for this ROM id.
    struct TExtendedColumn {
        int Column = -1;
        uint32_t Address = 0;
        int Length = 1;
        std::shared_ptr<TDefInverse> Inverse;
        std::vector<double> Values, Filled;
    };
    enum class TExtendedMatch { None, Replayed, NoInverse };
    TExtendedMatch MatchExtended(const QString& caption, TExtendedColumn& column) const;

    std::shared_ptr<TLoggerDefs> FDefs;
    uint64_t FRomId = 0;
    std::vector<TExtendedColumn> FExtended;
    std::map<uint32_t, uint8_t> FExtendedBytes; // at the last Seek

    QString FFileName;
    std::vector<TReplayColumn> FColumns;
    std::vector<double> FTimes;               // ms from the first row
    std::vector<std::vector<double>> FValues; // [matched column][row], in definition units
    std::vector<std::vector<double>> FFilled; // gaps filled with the value before
    double FDurationMs = 0;
    // State of the last Seek.
    size_t FRow = 0;
    double FFraction = 0;
    std::vector<int16_t> FBytes;      // -1: not replayed
    std::vector<uint8_t> FSwitchMask; // bits of each byte the log drives
    std::vector<uint8_t> FSwitchBits;
};
