#include "SensorSettings.h"

#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString NameValue = QStringLiteral("SensorName");
const QString UnitsValue = QStringLiteral("Units");
const QString EnabledValue = QStringLiteral("Enabled");

QString DeviceKey(const char* device)
{
    return QString::fromLatin1(SensorSettingsRoot) + QLatin1Char('/') + QLatin1String(device);
}

// The point's voltage as its value name, "." decimal; 15 significant digits bring the
// single back exactly when the name is read.
QString VoltsName(float volts)
{
    return QString::number(static_cast<double>(volts), 'g', 15);
}

// A stored double, only when it really is an 8-byte binary value.
std::optional<double> ReadStoredDouble(const TSettingsStore& store, const QString& key,
                                       const QString& name)
{
    if (store.ReadBinary(key, name).size() != 8) return std::nullopt;
    return store.ReadDouble(key, name);
}

// The identity over 0..5 V.
std::vector<TConvPoint> DefaultConversion()
{
    return {{0.0f, 0.0f}, {5.0f, 5.0f}};
}

// A point as the singles it is kept in; nothing when either is not finite there (NaN,
// infinite, or beyond the range of a float).
std::optional<TConvPoint> FinitePoint(double volts, double value)
{
    const TConvPoint p{static_cast<float>(volts), static_cast<float>(value)};
    if (!std::isfinite(p.Volts) || !std::isfinite(p.Value)) return std::nullopt;
    return p;
}

} // namespace

QString TSensorSettings::DefaultName(TSensorChannel ch)
{
    return QString::fromLatin1(ChanInfs[ch].DefaultName);
}

QString TSensorSettings::DefaultUnits(TSensorChannel ch)
{
    const char* fixed = ChanInfs[ch].FixedUnits;
    return *fixed ? QString::fromLatin1(fixed) : QStringLiteral("Volts");
}

QString TSensorSettings::LoadName(TSensorChannel ch) const
{
    const QString key = SensorChannelKey(ch);
    QString name = FStore.ValueExists(key, NameValue)
                       ? FStore.ReadString(key, NameValue, QStringLiteral("<Sensor Name>"))
                       : QString();
    if (name.isEmpty() || !ChanInfs[ch].Configurable) name = DefaultName(ch);
    return name;
}

void TSensorSettings::LoadChannel(TSensorChannel ch, TSensorChannelSettings& s) const
{
    const bool configurable = ChanInfs[ch].Configurable;
    const QString key = SensorChannelKey(ch);
    s.Name = LoadName(ch);
    // Only configurable channels have user units; a fixed channel keeps its own even if an
    // old or foreign "Units" value is stored for it.
    s.Units = configurable ? FStore.ReadString(key, UnitsValue) : QString();
    if (s.Units.isEmpty()) s.Units = DefaultUnits(ch);
    if (configurable) {
        LoadConversion(ch, s.Conv);
        s.Enabled = FStore.ReadInteger(key, EnabledValue, 1) != 0;
    }
}

void TSensorSettings::SaveChannel(TSensorChannel ch, const TSensorChannelSettings& s)
{
    const QString key = SensorChannelKey(ch);
    FStore.WriteString(key, NameValue, s.Name);
    if (ChanInfs[ch].Configurable) {
        FStore.WriteString(key, UnitsValue, s.Units);
        FStore.WriteInteger(key, EnabledValue, s.Enabled ? 1 : 0);
        SaveConversion(ch, s.Conv);
    }
}

void TSensorSettings::LoadConversion(TSensorChannel ch, TSensorConv& conv) const
{
    const QString conversionKey = SensorConversionKey(ch);
    const QString channelKey = SensorChannelKey(ch);
    // A value that is no number would turn every reading of the channel into one that is
    // no number either, and those reach the log and the gauges: such a calibration is not
    // used at all.
    std::vector<TConvPoint> points;
    for (const QString& name : FStore.ValueNames(conversionKey)) {
        bool ok = false;
        const double volts = name.toDouble(&ok);
        const std::optional<double> value = ReadStoredDouble(FStore, conversionKey, name);
        // A point that cannot be read is skipped rather than failing the whole load.
        if (!ok || !value) continue;
        const std::optional<TConvPoint> point = FinitePoint(volts, *value);
        if (!point) {
            conv.Points = DefaultConversion();
            return;
        }
        points.push_back(*point);
    }
    // The store lists value names in its own order (the INI file sorts them as text, so
    // "10" comes before "2"); interpolation needs them ascending.
    std::stable_sort(points.begin(), points.end(),
                     [](const TConvPoint& a, const TConvPoint& b) { return a.Volts < b.Volts; });
    if (points.size() >= 2) {
        conv.Points = std::move(points);
        return;
    }

    const auto minVolts = ReadStoredDouble(FStore, channelKey, QStringLiteral("MinVolts"));
    const auto minVal = ReadStoredDouble(FStore, channelKey, QStringLiteral("MinVal"));
    const auto maxVolts = ReadStoredDouble(FStore, channelKey, QStringLiteral("MaxVolts"));
    const auto maxVal = ReadStoredDouble(FStore, channelKey, QStringLiteral("MaxVal"));
    const std::optional<TConvPoint> low =
        minVolts && minVal ? FinitePoint(*minVolts, *minVal) : std::nullopt;
    const std::optional<TConvPoint> high =
        maxVolts && maxVal ? FinitePoint(*maxVolts, *maxVal) : std::nullopt;
    if (low && high) {
        conv.Points = {*low, *high};
        if (conv.Points[1].Volts < conv.Points[0].Volts) std::swap(conv.Points[0], conv.Points[1]);
    } else
        conv.Points = DefaultConversion();
}

void TSensorSettings::SaveConversion(TSensorChannel ch, const TSensorConv& conv)
{
    const QString conversionKey = SensorConversionKey(ch);
    FStore.DeleteKey(conversionKey);
    for (const TConvPoint& p : conv.Points)
        FStore.WriteDouble(conversionKey, VoltsName(p.Volts), static_cast<double>(p.Value));
}

TSensorPortSettings TSensorSettings::LoadPort(const char* device) const
{
    const QString key = DeviceKey(device);
    TSensorPortSettings s;
    s.Port = FStore.ReadString(key, QStringLiteral("Port"));
    s.Active = FStore.ReadBool(key, QStringLiteral("Active"), false);
    return s;
}

void TSensorSettings::SavePort(const char* device, const TSensorPortSettings& port)
{
    const QString key = DeviceKey(device);
    FStore.WriteString(key, QStringLiteral("Port"), port.Port);
    FStore.WriteBool(key, QStringLiteral("Active"), port.Active);
}

bool TSensorSettings::LoadInnovateRpm() const
{
    return FStore.ReadBool(DeviceKey("LM1"), QStringLiteral("RPMSensor"), false);
}

void TSensorSettings::SaveInnovateRpm(bool on)
{
    FStore.WriteBool(DeviceKey("LM1"), QStringLiteral("RPMSensor"), on);
}
