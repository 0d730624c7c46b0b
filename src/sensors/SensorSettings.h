#pragma once

// The external sensors' keys in the settings store, under SensorSettingsRoot. Each channel
// has "<root>/<ordinal>" with its "SensorName", "Units" and "Enabled", and its calibration
// under ".../Conversion" (one double per point, named by its voltage). The serial readers
// have "<root>/AP22" and "<root>/LM1" with their "Port" and "Active" (the user's choice),
// and the LM1 its "RPMSensor". Only configurable channels keep units, flag and calibration;
// a fixed channel keeps its own whatever is stored for it.

#include "SensorTypes.h"

#include <QString>

class TSettingsStore;

struct TSensorChannelSettings {
    QString Name;
    QString Units;
    bool Enabled = true;
    TSensorConv Conv;
};

struct TSensorPortSettings {
    QString Port;
    bool Active = false;
};

class TSensorSettings {
  public:
    explicit TSensorSettings(TSettingsStore& store) : FStore(store) {}

    // The user's name of a configurable channel; a name that is there but unreadable shows
    // as a placeholder, a missing or empty one (and any of a fixed channel) as the default.
    QString LoadName(TSensorChannel ch) const;
    // Name and units of any channel (missing units read as the channel's default); the
    // enabled flag (missing reads as enabled) and calibration of a configurable one only,
    // a fixed channel's are left as they are.
    void LoadChannel(TSensorChannel ch, TSensorChannelSettings& s) const;
    // Writes the name of any channel, the rest for a configurable one only.
    void SaveChannel(TSensorChannel ch, const TSensorChannelSettings& s);

    // Fills conv.Points from the channel's calibration. With fewer than two usable points
    // there it takes the legacy two-point calibration ("MinVolts", "MinVal", "MaxVolts",
    // "MaxVal" under the channel's key), and failing that the identity over 0..5 V. A
    // stored voltage or value that is not finite as a float (NaN, infinite, beyond a
    // float's range) gives the identity too. Never throws because of what is stored.
    void LoadConversion(TSensorChannel ch, TSensorConv& conv) const;
    // Replaces the channel's stored calibration with conv.Points.
    void SaveConversion(TSensorChannel ch, const TSensorConv& conv);

    // device is "AP22" or "LM1"; a missing port reads as empty, a missing state as off.
    TSensorPortSettings LoadPort(const char* device) const;
    void SavePort(const char* device, const TSensorPortSettings& port);
    bool LoadInnovateRpm() const; // missing reads as false
    void SaveInnovateRpm(bool on);

    static QString DefaultName(TSensorChannel ch);
    static QString DefaultUnits(TSensorChannel ch); // the channel's fixed units, else "Volts"

  private:
    TSettingsStore& FStore;
};
