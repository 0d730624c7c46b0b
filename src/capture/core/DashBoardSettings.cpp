#include "DashBoardSettings.h"

#include <QCryptographicHash>

#include "Settings.h"

namespace {

const char* const SpeedNames[] = {"VehSpdKMH", "VehSpdMPH", "VehSpdKMHSC", "VehSpdMPHSC"};
const TSpeedUnit SpeedUnits[] = {vsKMH, vsMPH, vsKMHSC, vsMPHSC};

template <size_t N>
void LoadBits(const TSettingsStore& store, const QString& key, std::bitset<N>& bits,
              const std::bitset<N>& allowed, int count)
{
    for (int i = 0; i < count; ++i)
        if (allowed.test(i)) bits.set(i, store.ReadBool(key, QString::number(i), bits.test(i)));
}

template <size_t N>
void SaveBits(TSettingsStore& store, const QString& key, const std::bitset<N>& bits,
              const std::bitset<N>& allowed, int count)
{
    for (int i = 0; i < count; ++i)
        if (allowed.test(i)) store.WriteBool(key, QString::number(i), bits.test(i));
}

} // namespace

QString TDashBoardSettings::Key(const char* sub)
{
    return QString::fromLatin1(Root) + QLatin1Char('/') + QString::fromLatin1(sub);
}

void TDashBoardSettings::LoadSelection(TDashBoardSelection& sel, const TParamSet& supported,
                                       const TSwitchSet& supportedSwitches,
                                       const TSensorChannels& available) const
{
    LoadBits(FStore, Key("Analogue"), sel.Analogue, supported, EcuParamCount);
    LoadBits(FStore, Key("Digital"), sel.Digital, supportedSwitches, EcuSwitchCount);
    LoadBits(FStore, Key("External"), sel.External, available, SensorChannelCount);
}

void TDashBoardSettings::SaveSelection(const TDashBoardSelection& sel, const TParamSet& supported,
                                       const TSwitchSet& supportedSwitches,
                                       const TSensorChannels& available)
{
    SaveBits(FStore, Key("Analogue"), sel.Analogue, supported, EcuParamCount);
    SaveBits(FStore, Key("Digital"), sel.Digital, supportedSwitches, EcuSwitchCount);
    SaveBits(FStore, Key("External"), sel.External, available, SensorChannelCount);
}

int TDashBoardSettings::LoadCaptureInterval() const
{
    const int ms = FStore.ReadInteger(Key("Capture"), QStringLiteral("CaptureIntervalMilliseconds"),
                                      DefaultCaptureInterval);
    return ms > 0 ? ms : FastestCaptureInterval;
}

void TDashBoardSettings::SaveCaptureInterval(int ms)
{
    FStore.WriteInteger(Key("Capture"), QStringLiteral("CaptureIntervalMilliseconds"), ms);
}

int TDashBoardSettings::LoadDataPoints() const
{
    const int points =
        FStore.ReadInteger(Key("Capture"), QStringLiteral("CaptureWindowSize"), DefaultDataPoints);
    return points > 0 ? points : DefaultDataPoints;
}

void TDashBoardSettings::SaveDataPoints(int points)
{
    FStore.WriteInteger(Key("Capture"), QStringLiteral("CaptureWindowSize"), points);
}

void TDashBoardSettings::LoadTriggers(bool& onDefog, bool& onFullThrottle) const
{
    onDefog = FStore.ReadBool(Key("Capture"), QStringLiteral("LogOnDefogSwitch"), false);
    onFullThrottle = FStore.ReadBool(Key("Capture"), QStringLiteral("LogOnFullThrottle"), false);
}

void TDashBoardSettings::SaveTriggers(bool onDefog, bool onFullThrottle)
{
    FStore.WriteBool(Key("Capture"), QStringLiteral("LogOnDefogSwitch"), onDefog);
    FStore.WriteBool(Key("Capture"), QStringLiteral("LogOnFullThrottle"), onFullThrottle);
}

void TDashBoardSettings::LoadGraphs(TGraphModel& model) const
{
    for (int g = 0; g < GraphCount; ++g) {
        const TGraphSources stored = TGraphModel::Decode(
            FStore.ReadInteger(Key("Graph"), QStringLiteral("Graph%1").arg(g + 1), 0xFFFF));
        model.Graphs[g].A.Source = stored.A.Source;
        model.Graphs[g].B.Source = stored.B.Source;
    }
}

void TDashBoardSettings::SaveGraphs(const TGraphModel& model)
{
    for (int g = 0; g < GraphCount; ++g)
        FStore.WriteInteger(Key("Graph"), QStringLiteral("Graph%1").arg(g + 1),
                            TGraphModel::Encode(model.Graphs[g]));
}

QString TDashBoardSettings::ExtendedContext(const QString& defsFile, const QString& romIdHex)
{
    // A key name of letters and digits only, whatever the file's path holds.
    const QByteArray hash =
        QCryptographicHash::hash(defsFile.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return Key("Extended") + QLatin1Char('/') + romIdHex + QLatin1Char('-') +
           (defsFile.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(hash));
}

TExtendedChoice TDashBoardSettings::LoadExtended(const QString& context) const
{
    TExtendedChoice c;
    const auto list = [&](const QString& name) {
        return FStore.ReadString(context, name).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    for (const QString& id : list(QStringLiteral("Selected")))
        if (!c.Selected.contains(id.trimmed())) c.Selected << id.trimmed();
    for (const QString& pair : list(QStringLiteral("Units"))) {
        bool ok = false;
        const int conversion = pair.section(QLatin1Char('='), 1).toInt(&ok);
        if (ok && conversion >= 0) c.Units.insert(pair.section(QLatin1Char('='), 0, 0), conversion);
    }
    for (int g = 0; g < GraphCount; ++g)
        for (int t = 0; t < 2; ++t)
            c.Graphs[size_t(g)][size_t(t)] =
                FStore
                    .ReadString(context,
                                QStringLiteral("Graph%1%2").arg(g + 1).arg(t == 0 ? 'A' : 'B'))
                    .trimmed();
    return c;
}

void TDashBoardSettings::SaveExtended(const QString& context, const TExtendedChoice& choice)
{
    FStore.WriteString(context, QStringLiteral("Selected"), choice.Selected.join(QLatin1Char(',')));
    QStringList units;
    for (auto it = choice.Units.begin(); it != choice.Units.end(); ++it)
        units << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    units.sort();
    FStore.WriteString(context, QStringLiteral("Units"), units.join(QLatin1Char(',')));
    for (int g = 0; g < GraphCount; ++g)
        for (int t = 0; t < 2; ++t)
            FStore.WriteString(context,
                               QStringLiteral("Graph%1%2").arg(g + 1).arg(t == 0 ? 'A' : 'B'),
                               choice.Graphs[size_t(g)][size_t(t)]);
}

void TDashBoardSettings::LoadUnits(TDisplayUnits& units) const
{
    const QString key = Key("Units");
    // A stored true checks its item (they are all unchecked at creation); false leaves it.
    if (FStore.ReadBool(key, QStringLiteral("InjDuty"))) units.InjDuty = true;
    if (FStore.ReadBool(key, QStringLiteral("Temp"))) units.Temp = true;
    if (FStore.ReadBool(key, QStringLiteral("Pressure"))) units.Pressure = true;
    if (FStore.ReadBool(key, QStringLiteral("Oxygen"))) units.Oxygen = true;
    for (int i = 0; i < 4; ++i)
        if (FStore.ReadBool(key, QString::fromLatin1(SpeedNames[i]))) units.Speed = SpeedUnits[i];
}

void TDashBoardSettings::SaveUnits(const TDisplayUnits& units)
{
    const QString key = Key("Units");
    FStore.WriteBool(key, QStringLiteral("InjDuty"), units.InjDuty);
    FStore.WriteBool(key, QStringLiteral("Temp"), units.Temp);
    FStore.WriteBool(key, QStringLiteral("Pressure"), units.Pressure);
    FStore.WriteBool(key, QStringLiteral("Oxygen"), units.Oxygen);
    for (int i = 0; i < 4; ++i)
        FStore.WriteBool(key, QString::fromLatin1(SpeedNames[i]), units.Speed == SpeedUnits[i]);
}
