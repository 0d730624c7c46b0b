#pragma once

// Demo mode for a test: a settings file in a temporary folder, the emulated link and the
// emulated ECU on its far end, connected and identified as the main window does. A fixture
// derives from it to reach Dir, Link and Ecu by name, and calls Start in its SetUp.

#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "IdentifyEcu.h"
#include "Settings.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

struct TEmulatedLinkOptions {
    std::optional<int> EcuType = {};   // none: the emulator's own default
    std::optional<uint32_t> Seed = 7u; // the ECU's random numbers; none for a fresh seed
    bool WithEcu = true;               // false: the link alone, nobody on the far end
    bool Active = true;                // the link opened
    bool Identify = true;              // the ECU identified (needs Active)
    bool LogInformation = false;       // the link's log keeps its information messages
    bool SettingsFile = true;          // false: the settings store is left as it is
};

struct TEmulatedLink {
    TEmulatedLink() = default;
    TEmulatedLink(const TEmulatedLink&) = delete;
    TEmulatedLink& operator=(const TEmulatedLink&) = delete;
    ~TEmulatedLink() { Stop(); }

    // Builds the set afresh (an earlier one is stopped first); false when the ECU was to be
    // identified and did not answer within two seconds.
    [[nodiscard]] bool Start(const TEmulatedLinkOptions& options = {})
    {
        Stop();
        if (options.SettingsFile) TSettingsStore::Instance().Open(Dir.filePath("s.ini"));
        Link = std::make_unique<TFakeEcuInterface>();
        if (options.LogInformation) Link->Log().SetLogInformation(true);
        if (options.WithEcu) {
            Ecu = std::make_unique<TFakeEcu>(options.Seed);
            if (options.EcuType) Ecu->SetEcuType(*options.EcuType);
            Ecu->Connect(Link.get());
        }
        if (!options.Active) return true;
        Link->SetActive(true);
        return !options.Identify || IdentifyEcu(*Link);
    }
    // Closes the link and drops the ECU, then the link.
    void Stop()
    {
        if (Link) Link->SetActive(false);
        Ecu.reset();
        Link.reset();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TFakeEcuInterface> Link;
    std::unique_ptr<TFakeEcu> Ecu;
};
