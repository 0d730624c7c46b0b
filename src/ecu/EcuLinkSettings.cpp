#include "EcuLinkSettings.h"

#include "Settings.h"

TEcuLinkSettings TEcuLinkSettings::Load(const TSettingsStore& store)
{
    TEcuLinkSettings s;
    const QString port = store.ReadString(Key, QStringLiteral("ComPort"), QString());
    if (!port.isEmpty())
        s.ComPort = port;
    s.X8Baud = store.ReadBool(Key, QStringLiteral("x8Baud"), false);
    TEcuAdapter adapter = TEcuAdapter::KLineCable;
    TEcuBus bus = TEcuBus::KLine;
    if (ParseAdapterWord(store.ReadString(Key, QStringLiteral("Interface"), QString()), adapter) &&
        ParseBusWord(store.ReadString(Key, QStringLiteral("Bus"), QString()), bus) &&
        BusUnavailableReason(adapter, bus).isEmpty()) {
        s.Interface = adapter;
        s.Bus = bus;
    }
    const int rate = store.ReadInteger(Key, QStringLiteral("ElmBaud"), 38400);
    for (int allowed : {9600, 38400, 57600, 115200, 230400, 500000})
        if (rate == allowed) s.ElmBaud = rate;
    return s;
}

void TEcuLinkSettings::Save(TSettingsStore& store) const
{
    store.WriteString(Key, QStringLiteral("ComPort"), ComPort);
    store.WriteBool(Key, QStringLiteral("x8Baud"), X8Baud);
    store.WriteString(Key, QStringLiteral("Interface"), AdapterWord(Interface));
    store.WriteString(Key, QStringLiteral("Bus"), BusWord(Bus));
    store.WriteInteger(Key, QStringLiteral("ElmBaud"), ElmBaud);
}
