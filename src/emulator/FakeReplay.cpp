#include "FakeReplay.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "GenFuncs.h"
#include "LogColumns.h"
#include "LogReader.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

uint32_t RawForValue(int param, double value)
{
    if (param < 0 || param >= EcuParamCount || !std::isfinite(value)) return 0;
    const TParamDef& d = ParamDefs[param];
    if (d.Multiplier == 0) return 0;
    const double x = value / d.Multiplier - d.Offset;
    if (d.Size == 4) {
        // The raw value holds the single's bytes as the link assembles them: the first
        // byte in memory, the most significant, lowest.
        const float f = static_cast<float>(std::clamp<double>(x, -std::numeric_limits<float>::max(),
                                                              std::numeric_limits<float>::max()));
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
    }
    const double top = d.Size == 2 ? 65535.0 : 255.0;
    return static_cast<uint32_t>(std::clamp(std::round(x), 0.0, top));
}

namespace {

// "°F", "F", "degF": the letters of a temperature unit.
QString Bare(const QString& unit)
{
    QString u = unit.trimmed().toLower();
    u.remove(QChar(0x00B0)).remove(QStringLiteral("deg")).remove(QLatin1Char(' '));
    return u;
}

bool In(const TParamSet& set, int p)
{
    return set.test(size_t(p));
}

// A parameter named by name or identifier, ignoring case.
int ParamNamed(const QString& name)
{
    for (int p = 0; p < EcuParamCount; ++p)
        if (SameLogName(name, ParamDefs[p].Name) || SameLogName(name, ParamIdents().value(p)))
            return p;
    return -1;
}

int SwitchNamed(const QString& name)
{
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (SameLogName(name, SwitchDefs[s].Name) || SameLogName(name, SwitchIdents().value(s)))
            return s;
    return -1;
}

// The live-data window's display units, back to the definition's.
std::optional<TReplayUnits> UnitsOf(int p, const QString& unit)
{
    if (Bare(unit) == Bare(ParamDefs[p].Units)) return TReplayUnits::Native;
    const QString u = Bare(unit);
    if (In(TemperatureParams(), p) && u == QLatin1String("f")) return TReplayUnits::Fahrenheit;
    if (In(PressureParams(), p) && u == QLatin1String("bar")) return TReplayUnits::Bar;
    if (In(OxygenParams(), p) && u == QLatin1String("afr")) return TReplayUnits::Afr;
    if (p == epVehspd && u == QLatin1String("mph")) return TReplayUnits::Mph;
    return std::nullopt;
}

double ToDefinitionUnits(TReplayUnits units, double v, double rpm)
{
    switch (units) {
    case TReplayUnits::Native:
        return v;
    case TReplayUnits::Fahrenheit:
        return (v - 32.0) / 1.8;
    case TReplayUnits::Bar:
        return v / 0.06895;
    case TReplayUnits::Afr:
        return v / 14.7;
    case TReplayUnits::Mph:
        return v / 0.625;
    case TReplayUnits::InjectorDuty:
        // duty % = ms * rpm / 1200
        return rpm > 0 ? v * 1200.0 / rpm : std::numeric_limits<double>::quiet_NaN();
    }
    return v;
}

} // namespace

std::optional<TReplayColumn> MatchReplayColumn(const QString& captionIn)
{
    const QString caption = captionIn.trimmed();
    TReplayColumn c;
    // A name or identifier alone: the definition's units.
    if ((c.Param = ParamNamed(caption)) >= 0) return c;
    if ((c.Switch = SwitchNamed(caption)) >= 0) return c;
    // "Name (units)".
    const TLogCaption split = SplitLogCaption(caption);
    if (!split.HasUnits) return std::nullopt;
    const QString& name = split.Name;
    const QString& unit = split.Units;
    if (unit.trimmed() == QLatin1String("%")) {
        if (SameLogName(name, QStringLiteral("Fuel Injection #1 Duty")))
            return TReplayColumn{-1, epFinjpw, -1, TReplayUnits::InjectorDuty};
        if (SameLogName(name, QStringLiteral("Fuel Injection #2 Duty")))
            return TReplayColumn{-1, epFinjpw2, -1, TReplayUnits::InjectorDuty};
    }
    if ((c.Param = ParamNamed(name)) >= 0) {
        const std::optional<TReplayUnits> units = UnitsOf(c.Param, unit);
        if (!units) return std::nullopt;
        c.Units = *units;
        return c;
    }
    return std::nullopt;
}

TReplayLog::TLoad TReplayLog::Load(const QString& fileName, int ecuType)
{
    const TLogReadResult read = ReadLogFile(fileName);
    if (!read.Usable) {
        TLoad r;
        r.Error = QStringLiteral("%1 cannot be read as a log").arg(QFileInfo(fileName).fileName());
        for (const TLogMessage& m : read.Messages)
            if (m.Kind == TLogMessageKind::Error) {
                r.Error += QStringLiteral(": ") + m.Text;
                break;
            }
        return r;
    }
    TLoad r = Load(read.Data, ecuType);
    if (r.Ok) FFileName = fileName;
    return r;
}

void TReplayLog::SetDefinitions(std::shared_ptr<TLoggerDefs> defs, uint64_t romId)
{
    FDefs = std::move(defs);
    FRomId = romId;
}

TReplayLog::TExtendedMatch TReplayLog::MatchExtended(const QString& caption,
                                                     TExtendedColumn& column) const
{
    if (!FDefs) return TExtendedMatch::None;
    const TLogCaption split = SplitLogCaption(caption.trimmed());
    const QString name = split.HasUnits ? split.Name.trimmed() : caption.trimmed();
    const QString units = split.HasUnits ? split.Units.trimmed() : QString();
    for (const TDefParam& p : FDefs->Params) {
        if (p.Kind == TDefKind::Derived || p.Name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const TDefAddress* where = nullptr;
        for (const TDefAddress& a : p.Addresses)
            if (!where && (p.Kind == TDefKind::Standard ||
                           std::find(a.RomIds.begin(), a.RomIds.end(), FRomId) != a.RomIds.end()))
                where = &a;
        if (!where || where->Bit >= 0) continue;
        for (const TDefConversion& c : p.Conversions) {
            if (c.Units.trimmed() != units) continue;
            column.Address = where->Address;
            column.Length = where->Length;
            column.Inverse = std::make_shared<TDefInverse>(c, where->Length);
            return column.Inverse->Ok() ? TExtendedMatch::Replayed : TExtendedMatch::NoInverse;
        }
    }
    return TExtendedMatch::None;
}

TReplayLog::TLoad TReplayLog::Load(const TLogData& data, int ecuType)
{
    TLoad r;
    if (data.RowCount() == 0) {
        r.Error = QStringLiteral("the log has no rows");
        return r;
    }
    if (!data.TimesAscending) {
        r.Error = QStringLiteral("the log's times go backwards");
        return r;
    }
    TParamSet offered;
    TSwitchSet offeredSwitches;
    OfferedByEcuType(ecuType, offered, offeredSwitches);

    std::vector<TReplayColumn> columns;
    std::vector<TExtendedColumn> extended;
    TParamSet taken;
    TSwitchSet takenSwitches;
    int rpmColumn = -1;
    for (int i = 0; i < data.ColumnCount(); ++i) {
        std::optional<TReplayColumn> c = MatchReplayColumn(data.ParamNames[i]);
        const bool usable =
            c && (c->Param >= 0 ? offered.test(size_t(c->Param)) && !taken.test(size_t(c->Param)) &&
                                      ParamDefs[c->Param].LowAddress + ParamDefs[c->Param].Size <=
                                          AddressSpace
                                : offeredSwitches.test(size_t(c->Switch)) &&
                                      !takenSwitches.test(size_t(c->Switch)));
        if (!usable) {
            TExtendedColumn ext;
            if (!c && MatchExtended(data.ParamNames[i], ext) == TExtendedMatch::Replayed) {
                ext.Column = i;
                extended.push_back(std::move(ext));
            } else {
                r.NotReplayed << data.ParamNames[i];
            }
            continue;
        }
        c->Column = i;
        if (c->Param >= 0)
            taken.set(size_t(c->Param));
        else
            takenSwitches.set(size_t(c->Switch));
        if (c->Param == epEngspd) rpmColumn = i;
        columns.push_back(*c);
    }
    // Injector duty needs the same row's engine speed to become a pulse width again.
    for (auto it = columns.begin(); it != columns.end();) {
        if (it->Units == TReplayUnits::InjectorDuty && rpmColumn < 0) {
            r.NotReplayed << data.ParamNames[it->Column];
            it = columns.erase(it);
        } else {
            ++it;
        }
    }
    if (extended.empty() && std::none_of(columns.begin(), columns.end(),
                                         [](const TReplayColumn& c) { return c.Param >= 0; })) {
        r.Error = QStringLiteral("none of its columns is a parameter this ECU offers");
        return r;
    }

    FColumns = columns;
    FFileName.clear();
    const double t0 = data.Times.front();
    FTimes.resize(data.Times.size());
    for (size_t k = 0; k < FTimes.size(); ++k)
        FTimes[k] = data.Times[k] - t0;
    FDurationMs = FTimes.back();
    FValues.assign(FColumns.size(), {});
    FFilled.assign(FColumns.size(), {});
    for (size_t c = 0; c < FColumns.size(); ++c) {
        const TReplayColumn& col = FColumns[c];
        const std::vector<double>& in = data.ParamValues[size_t(col.Column)];
        std::vector<double>& out = FValues[c];
        out.resize(in.size());
        double last = std::numeric_limits<double>::quiet_NaN();
        FFilled[c].resize(in.size());
        for (size_t k = 0; k < in.size(); ++k) {
            const double rpm = rpmColumn >= 0 ? data.ParamValues[size_t(rpmColumn)][k] : 0;
            out[k] = col.Param >= 0 ? ToDefinitionUnits(col.Units, in[k], rpm) : in[k];
            if (std::isfinite(out[k]))
                last = out[k];
            else
                out[k] = std::numeric_limits<double>::quiet_NaN();
            FFilled[c][k] = last;
        }
    }
    for (TExtendedColumn& e : extended) {
        const std::vector<double>& in = data.ParamValues[size_t(e.Column)];
        e.Values.resize(in.size());
        e.Filled.resize(in.size());
        double last = std::numeric_limits<double>::quiet_NaN();
        for (size_t k = 0; k < in.size(); ++k) {
            e.Values[k] = std::isfinite(in[k]) ? in[k] : std::numeric_limits<double>::quiet_NaN();
            if (std::isfinite(in[k])) last = in[k];
            e.Filled[k] = last;
        }
    }
    FExtended = std::move(extended);
    FBytes.assign(AddressSpace, -1);
    FSwitchMask.assign(AddressSpace, 0);
    FSwitchBits.assign(AddressSpace, 0);
    Seek(0);
    r.Ok = true;
    return r;
}

double TReplayLog::Position(double ms) const
{
    if (FDurationMs <= 0 || ms <= 0) return 0;
    if (HoldAtEnd) return std::min(ms, FDurationMs);
    return std::fmod(ms, FDurationMs);
}

std::optional<double> TReplayLog::ValueAt(size_t c, bool interpolate) const
{
    return ValueAt(FValues[c], FFilled[c], interpolate);
}

std::optional<double> TReplayLog::ValueAt(const std::vector<double>& v,
                                          const std::vector<double>& filled, bool interpolate) const
{
    const double held = filled[FRow];
    if (!std::isfinite(held)) return std::nullopt;
    if (!interpolate || FRow + 1 >= v.size() || !std::isfinite(v[FRow]) ||
        !std::isfinite(v[FRow + 1]))
        return held;
    return v[FRow] + (v[FRow + 1] - v[FRow]) * FFraction;
}

void TReplayLog::Seek(double positionMs)
{
    if (FTimes.empty()) return;
    // The last row at or before the position.
    const int after = LogRowBound(FTimes, true, positionMs, TLogRowBound::After);
    FRow = after == 0 ? 0 : size_t(after) - 1;
    FFraction = 0;
    if (FRow + 1 < FTimes.size() && FTimes[FRow + 1] > FTimes[FRow])
        FFraction =
            std::clamp((positionMs - FTimes[FRow]) / (FTimes[FRow + 1] - FTimes[FRow]), 0.0, 1.0);

    FExtendedBytes.clear();
    for (const TExtendedColumn& e : FExtended) {
        const std::optional<double> v = ValueAt(e.Values, e.Filled, true);
        uint8_t bytes[4];
        if (!v || e.Length > 4 || !e.Inverse->Bytes(*v, bytes)) continue;
        for (int k = 0; k < e.Length; ++k)
            FExtendedBytes.emplace(e.Address + uint32_t(k), bytes[k]);
    }
    std::fill(FBytes.begin(), FBytes.end(), int16_t(-1));
    std::fill(FSwitchMask.begin(), FSwitchMask.end(), uint8_t(0));
    std::fill(FSwitchBits.begin(), FSwitchBits.end(), uint8_t(0));
    // In reverse, so that where two parameters share an address the first one's byte stays,
    // as the link decodes it.
    for (size_t c = FColumns.size(); c-- > 0;) {
        const TReplayColumn& col = FColumns[c];
        if (col.Switch >= 0) {
            const std::optional<double> v = ValueAt(c, false);
            const TSwitchDef& s = SwitchDefs[col.Switch];
            if (!v || s.ByteAddress < 0 || s.ByteAddress >= AddressSpace) continue;
            const uint8_t bit = uint8_t(1u << s.Bit);
            FSwitchMask[size_t(s.ByteAddress)] |= bit;
            if (*v >= 0.5) FSwitchBits[size_t(s.ByteAddress)] |= bit;
            continue;
        }
        const std::optional<double> v = ValueAt(c, true);
        if (!v) continue; // before its first value: the drive model's
        const TParamDef& d = ParamDefs[col.Param];
        const uint32_t raw = RawForValue(col.Param, *v);
        if (d.Size == 2) {
            FBytes[size_t(d.LowAddress)] = int16_t(raw & 0xFF);
            if (d.HighAddress >= 0 && d.HighAddress < AddressSpace)
                FBytes[size_t(d.HighAddress)] = int16_t(raw >> 8);
        } else if (d.Size == 4) {
            for (int k = 0; k < 4; ++k)
                FBytes[size_t(d.LowAddress + k)] = int16_t((raw >> (8 * k)) & 0xFF);
        } else {
            FBytes[size_t(d.LowAddress)] = int16_t(raw & 0xFF);
        }
    }
}

std::optional<uint8_t> TReplayLog::Byte(int address) const
{
    if (address < 0 || address >= int(FBytes.size()) || FBytes[size_t(address)] < 0)
        return std::nullopt;
    return uint8_t(FBytes[size_t(address)]);
}

std::optional<uint8_t> TReplayLog::ExtendedByte(uint32_t address) const
{
    const auto at = FExtendedBytes.find(address);
    if (at == FExtendedBytes.end()) return std::nullopt;
    return at->second;
}

bool TReplayLog::ReplaysSwitchByte(int address) const
{
    return address >= 0 && address < int(FSwitchMask.size()) && FSwitchMask[size_t(address)] != 0;
}

uint8_t TReplayLog::SwitchByte(int address, uint8_t stored) const
{
    if (!ReplaysSwitchByte(address)) return stored;
    const uint8_t mask = FSwitchMask[size_t(address)];
    return uint8_t((stored & ~mask) | (FSwitchBits[size_t(address)] & mask));
}
