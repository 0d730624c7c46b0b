#pragma once

// The link's keys in the settings store, under "SOFTWARE/Morvane/EcuInterface": the serial
// port last used and the eight-times line speed of some adapters. Read and written by
// whoever makes links; the link itself never touches the store.

#include <QString>

class TSettingsStore;

struct TEcuLinkSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/EcuInterface";

    QString ComPort = QStringLiteral("COM1");
    bool X8Baud = false;

    // A missing or empty port reads as "COM1".
    static TEcuLinkSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
