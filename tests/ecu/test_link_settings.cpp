#include "EcuLinkSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

TEST(EcuLinkSettings, OldFilesReadAsTheCableAndTheInterfaceIsRemembered)
{
    TSettingsStore& store = TSettingsStore::Instance();
    store.OpenInMemory();
    // A file from before the interfaces: port and x8Baud only.
    store.WriteString(TEcuLinkSettings::Key, QStringLiteral("ComPort"),
                      QStringLiteral("/dev/ttyUSB0"));
    store.WriteBool(TEcuLinkSettings::Key, QStringLiteral("x8Baud"), true);
    TEcuLinkSettings s = TEcuLinkSettings::Load(store);
    EXPECT_EQ(s.ComPort, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(s.X8Baud);
    EXPECT_EQ(s.Interface, TEcuAdapter::KLineCable);
    EXPECT_EQ(s.Bus, TEcuBus::KLine);
    EXPECT_EQ(s.ElmBaud, 38400);

    s.Interface = TEcuAdapter::Elm327;
    s.Bus = TEcuBus::Can;
    s.ElmBaud = 115200;
    s.Save(store);
    const TEcuLinkSettings back = TEcuLinkSettings::Load(store);
    EXPECT_EQ(back.Interface, TEcuAdapter::Elm327);
    EXPECT_EQ(back.Bus, TEcuBus::Can);
    EXPECT_EQ(back.ElmBaud, 115200);

    // What cannot be used reads as the cable and the usual speed.
    const struct {
        const char *Interface, *Bus;
        int Rate;
    } bad[] = {{"elm327", "kline", 1234},
               {"kline", "can", -1},
               {"usb", "can", 0},
               {"openport", "flexray", 38400}};
    for (const auto& b : bad) {
        store.WriteString(TEcuLinkSettings::Key, QStringLiteral("Interface"),
                          QString::fromLatin1(b.Interface));
        store.WriteString(TEcuLinkSettings::Key, QStringLiteral("Bus"), QString::fromLatin1(b.Bus));
        store.WriteInteger(TEcuLinkSettings::Key, QStringLiteral("ElmBaud"), b.Rate);
        const TEcuLinkSettings read = TEcuLinkSettings::Load(store);
        EXPECT_EQ(read.Interface, TEcuAdapter::KLineCable) << b.Interface << " " << b.Bus;
        EXPECT_EQ(read.Bus, TEcuBus::KLine);
        EXPECT_EQ(read.ElmBaud, 38400);
    }
}
