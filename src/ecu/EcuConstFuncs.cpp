#include "EcuConstFuncs.h"

#include "EcuConstData.h"
#include "NumFormat.h"
#include "GenFuncs.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>


double ScaleParam(int index, uint32_t raw)
{
    if (index < 0 || index >= EcuParamCount) return 0;
    const TParamDef& d = ParamDefs[index];
    double x = raw;
    if (d.Size == 4) {
        // The first byte in memory was added as the lowest byte of raw; it is the float's
        // most significant byte.
        const uint32_t bits =
            (raw >> 24) | ((raw >> 8) & 0xFF00u) | ((raw << 8) & 0xFF0000u) | (raw << 24);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) return -1.0;
        x = f;
    }
    return (d.Offset + x) * d.Multiplier;
}

QString ParamValueText(int index, double value)
{
    const int decimals = index >= 0 && index < EcuParamCount ? ParamDefs[index].Decimals : 0;
    return FormatFixed(value, decimals);
}

bool FindEcu(const TByteArray& romId, int& index)
{
    if (romId.size() != 5) return false;
    for (int i = 0; i < EcuIdCount; ++i)
        if (EcuIds[i].RomId == romId) {
            index = i;
            return true;
        }
    return false;
}

std::optional<TByteArray> RomIdFromText(const QString& text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(' '));
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits.remove(0, 2);
    if (digits.size() != 10) return std::nullopt;
    TByteArray id;
    for (int i = 0; i < 10; i += 2) {
        bool ok = false;
        const uint v = digits.mid(i, 2).toUInt(&ok, 16);
        if (!ok || !std::isxdigit(digits[i].toLatin1()) || !std::isxdigit(digits[i + 1].toLatin1()))
            return std::nullopt;
        id.push_back(uint8_t(v));
    }
    return id;
}

QString RomIdText(const TByteArray& romId)
{
    QString text;
    for (const uint8_t b : romId)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

QString EcuFileName(const TByteArray& romId)
{
    int index = -1;
    if (FindEcu(romId, index))
        return EcuIds[index].ShortName.isEmpty() ? QStringLiteral("ECU") : EcuIds[index].ShortName;
    return romId.size() == 5 ? RomIdText(romId) : QStringLiteral("ECU");
}

void ApplyEcuAdjustments(int e, TParamSet& supported)
{
    auto listed = [e](const std::vector<int>& list) {
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    if (listed(MapThrotAnEcus)) {
        supported.set(epMap);
        supported.set(epThrotAn);
    }
    if (listed(TimeStampEcus))
        for (int p = epGearManTS; p <= epUC4TS; ++p)
            supported.set(p);
    for (const TAddressOverride& o : AddressOverrides) {
        if (!listed(o.EcuIndices)) continue;
        TParamDef& d = ParamDefs[o.Param];
        if (o.TwoBytes) {
            d.HighAddress = o.Address;
            d.LowAddress = o.Address + 1;
        } else {
            d.LowAddress = o.Address;
        }
        supported.set(o.Param);
    }
}

void OfferedByIdentification(const TByteArray& payload, TParamSet& params, TSwitchSet& switches)
{
    const int n = static_cast<int>(payload.size());
    auto capable = [&](int position, int bit) {
        return position >= 1 && position <= n && BitTest(payload[size_t(position - 1)], bit);
    };
    for (int i = 0; i < EcuParamCount; ++i)
        params.set(size_t(i), ParamDefs[i].CapPosition != -1 && capable(ParamDefs[i].CapPosition, ParamDefs[i].CapBit));
    for (int s = 0; s < EcuSwitchCount; ++s)
        switches.set(size_t(s), SwitchDefs[s].CapPosition != -1 && capable(SwitchDefs[s].CapPosition, SwitchDefs[s].Bit));
}

void OfferedByEcuType(int e, TParamSet& params, TSwitchSet& switches)
{
    params.reset();
    switches.reset();
    if (e < 0 || e >= EcuIdCount) return;
    OfferedByIdentification(EcuInitReplies[size_t(e)], params, switches);
    ApplyEcuAdjustments(e, params);
}

namespace {

// The identifiers of a definition table: its first column, one row per index, in order.
QStringList TableIds(const QString& fileName, int count)
{
    QStringList ids;
    QFile f(QStringLiteral(":/data/") + fileName);
    if (f.open(QIODevice::ReadOnly)) {
        bool header = true;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
                continue;
            if (header) {
                header = false;
                continue;
            }
            ids << line.section(QLatin1Char('\t'), 0, 0).trimmed();
        }
    }
    while (ids.size() < count)
        ids << QString();
    return ids;
}

} // namespace

const QStringList& ParamIdents()
{
    static const QStringList ids = TableIds(QStringLiteral("params.tsv"), EcuParamCount);
    return ids;
}

const QStringList& SwitchIdents()
{
    static const QStringList ids = TableIds(QStringLiteral("switches.tsv"), EcuSwitchCount);
    return ids;
}

namespace {

TParamSet ParamsOf(std::initializer_list<TEcuParam> params)
{
    TParamSet s;
    for (TEcuParam p : params)
        s.set(size_t(p));
    return s;
}

} // namespace

TParamSet TemperatureParams()
{
    return ParamsOf({epCooltemp, epAirTemp, epEGT, epFuelTemp});
}

TParamSet PressureParams()
{
    return ParamsOf({epMap, epMrp, epApres, epPresDiff});
}

TParamSet OxygenParams()
{
    return ParamsOf({epAFS1, epAFS2});
}
