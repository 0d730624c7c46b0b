#pragma once

// The link's keys in the settings store, under "SOFTWARE/Morvane/EcuInterface": the serial
// port last used and the eight-times line speed of some adapters, and the interface on that
// port (a K-line cable, an OpenPort 2.0, an ELM327/STN), the bus it reaches and an ELM327's
// serial speed. Read and written by whoever makes links; the link itself never touches the
// store. A file from before the interfaces reads as the K-line cable it was written for.

#include "AdapterEcuPort.h"

#include <QString>

class TSettingsStore;

struct TEcuLinkSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/EcuInterface";

    QString ComPort = QStringLiteral("COM1");
    bool X8Baud = false;
    TEcuAdapter Interface = TEcuAdapter::KLineCable;
    TEcuBus Bus = TEcuBus::KLine;
    int ElmBaud = 38400;

    // A missing or empty port reads as "COM1"; an unknown interface or bus, or a pair that
    // cannot go together, as the K-line cable; an ELM327 speed other than 9600, 38400,
    // 57600, 115200, 230400 or 500000 as 38400.
    static TEcuLinkSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
