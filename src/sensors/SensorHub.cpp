/*
 * Keeps one settings entry per channel and a set of available channels, and turns the attached
 * readers' raw readings into calibrated values. DetectDevices fills the available set once at
 * start-up, and LoadChannelSettings then reads the stored settings of those channels only. Each
 * GetSensorValues call first runs AddLateDevices, so a device that starts sending later gains its
 * channels without a restart. PollAnalogue must run before GetSensorValues in each cycle, because
 * the LabJack read and its new-data flag come from the poll. TStaleDeviceWatch compares the hub's
 * SerialDevices between calls to report each stop and restart once.
 */
#include "SensorHub.h"

#include "Errors.h"
#include "IAP22Reader.h"
#include "IAnalogueCard.h"
#include "IInnovateReader.h"
#include "ILabJack.h"
#include "LM1.h"
#include "SensorSettings.h"
#include "Settings.h"

#include <algorithm>
#include <limits>

namespace {

// The channels each serial reader brings.
TSensorChannels AP22Channels()
{
    return SensorChannelRange(rtLat, 2);
}
TSensorChannels InnovateChannels()
{
    // The count runs from lmLambda through the last MTS auxiliary input, so both the LM-1 and the
    // LC-1 channels fall inside this one range.
    return SensorChannelRange(lmLambda, mtsAux0 + InnovateAuxInputs - lmLambda);
}

// A serial reader whose values are measurements now: open, and its device sending.
template <class TReader> bool Sends(const TReader* reader)
{
    // A null reader counts as not sending, so callers need no separate null check.
    return reader && reader->Active() && reader->Fresh();
}

// Serial auxiliary inputs are 10-bit counts over 0..5.12 V.
constexpr double InnovateAuxVoltsPerCount = 5.12 / 1023.0;

bool ValidChannel(TSensorChannel ch)
{
    // Only the upper bound is checked; this guards indexing into the FChannels array.
    return ch < SensorChannelCount;
}

// Calibrations take singles: the voltage is narrowed before and the value widened after.
double Calibrated(const TSensorConv& conv, double volts)
{
    return static_cast<double>(conv.Convert(static_cast<float>(volts)));
}

} // namespace

TSensorHub::TSensorHub()
{
    // Every channel gets its default name and units, including channels that never become
    // available, so lookups have text before any settings are loaded.
    for (int n = 0; n < SensorChannelCount; ++n) {
        const auto ch = static_cast<TSensorChannel>(n);
        FChannels[n].Name = TSensorSettings::DefaultName(ch);
        FChannels[n].Units = TSensorSettings::DefaultUnits(ch);
    }
}

TSensorHub::TChannelSettings& TSensorHub::Settings(TSensorChannel ch)
{
    // An out-of-range channel throws instead of indexing past the array.
    if (!ValidChannel(ch))
        throw Exception(QStringLiteral("Sensor channel %1 out of range").arg(int(ch)));
    return FChannels[ch];
}

const TSensorHub::TChannelSettings& TSensorHub::Settings(TSensorChannel ch) const
{
    // Shares the range check of the non-const overload.
    return const_cast<TSensorHub*>(this)->Settings(ch);
}

void TSensorHub::SetAvailableChannels(const TSensorChannels& channels)
{
    // Any bit outside the range that starts at elan0 is dropped.
    FAvailable = channels & SensorChannelRange(elan0, SensorChannelCount);
}

void TSensorHub::DetectDevices()
{
    TSensorChannels set;
    // The set is built from scratch, so this replaces any earlier availability. An open AP22 port
    // is enough here, while AddLateDevices also requires fresh data.
    if (CardPresent()) set |= SensorChannelRange(elan0, AnalogueCardInputs);
    if (LabJackPresent()) set |= SensorChannelRange(lj0, LabJackInputs);
    if (FAP22 && FAP22->Active()) set |= SensorChannelRange(rtLat, 2);
    if (FInnovate && FInnovate->Active()) set |= FInnovate->Channels();
    SetAvailableChannels(set);
}

void TSensorHub::LoadChannelSettings()
{
    LoadChannelSettings(FAvailable);
}

QString TSensorHub::StoredName(TSensorChannel ch)
{
    // Out of range gives an empty name rather than throwing as Settings does.
    if (!ValidChannel(ch)) return QString();
    return TSensorSettings(TSettingsStore::Instance()).LoadName(ch);
}

void TSensorHub::LoadChannelSettings(const TSensorChannels& which)
{
    const TSensorSettings settings(TSettingsStore::Instance());
    for (int n = 0; n < SensorChannelCount; ++n)
        if (which.test(n)) settings.LoadChannel(static_cast<TSensorChannel>(n), FChannels[n]);
}

bool TSensorHub::AddLateDevices()
{
    TSensorChannels found;
    if (Sends(FAP22)) found |= AP22Channels();
    if (FInnovate && FInnovate->Active()) found |= FInnovate->Channels();
    // Only channels that are not yet available count, and none are ever removed. For example, an
    // LC-1 reported after start-up loads just its own channels and leaves the user's unsaved edits
    // to the LM-1 channels in place.
    const TSensorChannels added = found & ~FAvailable;
    if (added.none()) return false;
    SetAvailableChannels(FAvailable | added);
    LoadChannelSettings(added);
    return true;
}

void TSensorHub::SaveChannelSettings() const
{
    TSensorSettings settings(TSettingsStore::Instance());
    // Channels that are not available are skipped, so the stored settings of absent devices
    // survive the save.
    for (int n = 0; n < SensorChannelCount; ++n)
        if (FAvailable.test(n)) settings.SaveChannel(static_cast<TSensorChannel>(n), FChannels[n]);

    // The serial readers' ports and states, as the port dialogs may have changed them; the
    // user's choice, not whether the port happens to be open at exit.
    if (FAP22) settings.SavePort("AP22", {FAP22->Port(), FAP22->Wanted()});
    if (FInnovate) {
        settings.SavePort("LM1", {FInnovate->Port(), FInnovate->Wanted()});
        settings.SaveInnovateRpm(FInnovate->GetRPM());
    }
}

QString TSensorHub::GetSensorName(TSensorChannel ch) const
{
    if (!ValidChannel(ch) || !FAvailable.test(ch)) return QStringLiteral("???");
    return FChannels[ch].Name;
}

QString TSensorHub::GetSensorUnits(TSensorChannel ch) const
{
    if (!ValidChannel(ch) || !FAvailable.test(ch)) return QString();
    return FChannels[ch].Units;
}

void TSensorHub::SetSensorName(TSensorChannel ch, const QString& name)
{
    Settings(ch).Name = name;
}

void TSensorHub::SetSensorUnits(TSensorChannel ch, const QString& units)
{
    Settings(ch).Units = units;
}

bool TSensorHub::Enabled(TSensorChannel ch) const
{
    return Settings(ch).Enabled;
}

void TSensorHub::SetEnabled(TSensorChannel ch, bool enabled)
{
    Settings(ch).Enabled = enabled;
}

TSensorConv& TSensorHub::Conversion(TSensorChannel ch)
{
    return Settings(ch).Conv;
}

const TSensorConv& TSensorHub::Conversion(TSensorChannel ch) const
{
    return Settings(ch).Conv;
}

bool TSensorHub::CardPresent() const
{
    return FCard && FCard->Present();
}

bool TSensorHub::LabJackPresent() const
{
    return FLabJack && FLabJack->LabJackPresent();
}

void TSensorHub::PollAnalogue()
{
    if (CardPresent()) FCard->StartSampling();
    // The flag keeps the result of this read until the next poll, and GetSensorValues relies on
    // it.
    if (LabJackPresent())
        FLabJackNewData = FLabJack->ReadLabJack(GetActiveChannels(), FLabJackVolts);
}

bool TSensorHub::GetSensorValues(TSensorValues& values)
{
    // This runs first so that a device found on this call already delivers values.
    AddLateDevices();
    const bool card = CardPresent();
    if (card) {
        FCard->ReadChannels(FCardVolts);
        for (int i = 0; i < AnalogueCardInputs; ++i)
            values[elan0 + i] = Calibrated(FChannels[elan0 + i].Conv, FCardVolts[i]);
    }

    // Without a new sample, the LabJack entries keep whatever the caller held.
    if (LabJackPresent() && FLabJackNewData)
        for (int i = 0; i < LabJackInputs; ++i)
            values[lj0 + i] = Calibrated(FChannels[lj0 + i].Conv, FLabJackVolts[i]);

    // A serial device that was found but stopped sending (or whose port went) gives no
    // values for its channels: what it sent last is no measurement now.
    const auto noValues = [&](const TSensorChannels& channels) {
        // Only available channels become NaN, so entries for devices never found stay as the
        // caller left them.
        for (int ch = 0; ch < SensorChannelCount; ++ch)
            if (channels.test(ch) && FAvailable.test(ch))
                values[ch] = std::numeric_limits<double>::quiet_NaN();
    };
    if (Sends(FAP22)) {
        values[rtLat] = FAP22->LatG();
        values[rtLong] = FAP22->LongG();
    } else if (FAP22) {
        noValues(AP22Channels());
    }

    // A stale or closed stream blanks all Innovate channels, including the LC-1 and MTS ones.
    if (FInnovate && !Sends(FInnovate)) {
        noValues(InnovateChannels());
    } else if (FInnovate) {
        const IInnovateReader& r = *FInnovate;
        values[lmLambda] = r.Lambda();
        values[lmO2] = r.O2();
        values[lmAfrMult] = r.AfrMult();
        values[lmAFR] = r.AFR();
        values[lmBatVolts] = r.BatVolts();
        // Counts become volts before calibration: count 512 gives 512 × 5.12 / 1023 ≈ 2.563 V.
        for (int i = 0; i < InnovateAuxInputs; ++i)
            values[lmAux0 + i] =
                Calibrated(FChannels[lmAux0 + i].Conv, r.GetLmAux(i) * InnovateAuxVoltsPerCount);
        values[lc_1_Lambda] = r.LcLambda();
        values[lc_1_O2] = r.LcO2();
        values[lc_1_AfrMult] = r.LcAfrMult();
        values[lc_1_AFR] = r.LcAFR();
        for (int i = 0; i < InnovateAuxInputs; ++i)
            values[mtsAux0 + i] =
                Calibrated(FChannels[mtsAux0 + i].Conv, r.GetMtsAux(i) * InnovateAuxVoltsPerCount);
    }

    // Serial values do not affect the result; only the card or a fresh LabJack sample makes it
    // true.
    return card || FLabJackNewData;
}

std::vector<TSensorHub::TSerialDevice> TSensorHub::SerialDevices() const
{
    std::vector<TSerialDevice> devices;
    // A device is listed only when some of its channels are available, whether or not it sends
    // now.
    if (FAP22 && (FAvailable & AP22Channels()).any())
        devices.push_back({QStringLiteral("The AP22 accelerometer"), FAP22->Port(),
                           FAvailable & AP22Channels(), Sends(FAP22)});
    if (FInnovate && (FAvailable & InnovateChannels()).any())
        devices.push_back({QStringLiteral("The Innovate stream"), FInnovate->Port(),
                           FAvailable & InnovateChannels(), Sends(FInnovate)});
    return devices;
}

QString TSensorHub::InnovateStatusText() const
{
    if (!FInnovate) return QString();
    const bool fresh = Sends(FInnovate);
    QStringList parts;
    // A device whose first channel is not available is left out. A stale stream, or an empty name
    // for status -1, gives "no data", for example "LM-1: no data".
    const auto add = [&](TSensorChannel first, const char* device, int status) {
        if (!FAvailable.test(first)) return;
        const QString name = fresh ? TLM1::StatusName(status) : QString();
        parts << QString::fromLatin1(device) + QStringLiteral(": ") +
                     (name.isEmpty() ? QStringLiteral("no data") : name);
    };
    add(lmLambda, "LM-1", FInnovate->LmStatus());
    add(lc_1_Lambda, "LC-1", FInnovate->LcStatus());
    return parts.join(QStringLiteral(", "));
}

void TSensorHub::GetActiveChannels(TSensorChannels& set) const
{
    // The set is cleared first, so bits the caller held beforehand do not leak into the result.
    set.reset();
    // Non-configurable channels count as active whenever they are available; the Enabled flag
    // applies only to configurable ones.
    for (int n = 0; n < SensorChannelCount; ++n)
        if (FAvailable.test(n) && (!ChanInfs[n].Configurable || FChannels[n].Enabled)) set.set(n);
}

TSensorChannels TSensorHub::GetActiveChannels() const
{
    TSensorChannels set;
    GetActiveChannels(set);
    return set;
}

std::vector<TStaleDeviceWatch::TChange> TStaleDeviceWatch::Update(const TSensorHub& hub,
                                                                  const TSensorChannels& used)
{
    std::vector<TChange> changes;
    for (const TSensorHub::TSerialDevice& d : hub.SerialDevices()) {
        // The key joins name and port, so the same device on a new port is tracked as a separate
        // entry.
        const QString where = d.Name + QStringLiteral(" on ") + d.Port;
        const auto said = std::find(FStopped.begin(), FStopped.end(), where);
        // A stop is reported only while the device's channels are in use, but a restart is
        // reported regardless. Erasing the entry lets a later stop be reported again.
        if (!d.Fresh && said == FStopped.end() && (d.Channels & used).any()) {
            FStopped.push_back(where);
            changes.push_back({where, true});
        } else if (d.Fresh && said != FStopped.end()) {
            FStopped.erase(said);
            changes.push_back({where, false});
        }
    }
    return changes;
}
