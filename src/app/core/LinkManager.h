#pragma once

// Who owns the link to the ECU: the emulated line in demo mode or a serial port, made and
// torn down here and wired once; the emulated ECU that answers in demo mode; identifying the
// ECU and the connected state that follows. No widgets: the main window shows this state and
// the headless logger uses the same manager.

#include "EcuInterface.h"
#include "EcuLinkSettings.h"
#include "EcuTypes.h"
#include "EventLease.h"

#include <functional>
#include <memory>
#include <optional>

class TFakeEcu;

class TLinkManager {
public:
    // The emulated ECU, which lives as long as the manager.
    explicit TLinkManager(std::unique_ptr<TFakeEcu> emulator);
    ~TLinkManager();
    TLinkManager(const TLinkManager&) = delete;
    TLinkManager& operator=(const TLinkManager&) = delete;

    TEcuInterface* Link() const { return FLink.get(); }
    TFakeEcu& Emulator() const { return *FEmulator; }
    bool DemoMode() const { return FDemo; }

    // The emulated line with the emulated ECU on it; a demo link already there is kept
    // (with its event slots) and the emulator is connected to it again. Raises what making
    // the link raises.
    void SwitchToDemo();
    // A link on the serial port; raises EEcuInterface when the port cannot be opened, and
    // then no link is left (the caller goes back to demo mode).
    void SwitchToSerial(const QString& port, bool x8Baud);
    // The same through the interface the settings name (a cable, an OpenPort, an ELM327).
    void SwitchToSerial(const QString& port, const TEcuLinkSettings& settings);
    // Makes the link inactive (the program is closing).
    void Deactivate();

    // Sends an identification request; the answer sets the state below.
    void Identify();
    bool Connected() const { return FConnected; }
    void SetConnected(bool connected) { FConnected = connected; }
    // The identified ECU's description, "Subaru Ecu" for one not in the tables.
    const QString& EcuName() const { return FEcuName; }
    // What the status bar says of the identified ECU: "Connected to " and its description,
    // or "Connected to an unknown ECU (ROM ID 4304594005)" for one the tables do not know.
    QString ConnectedText() const;
    bool UnknownEcu() const { return FUnknownEcu; }
    bool LiveTuningEcu() const { return FLiveTuningEcu; }

    // Reads the partner's marker byte; the answer comes to the callback once, as 'O', 'o'
    // or another byte. The link's read slot is borrowed until it answers or gives up.
    enum TAuthenticity { auPartner, auOtherReprogram, auUnmodified };
    void CheckAuthenticity(std::function<void(TAuthenticity)> done);
    static constexpr uint32_t AuthenticityMarker = 0x028011;

    // --- hooks (one handler each) ---
    // The link is about to go (tear down what holds it), and a new one is in place.
    std::function<void()> OnLinkReplacing;
    std::function<void()> OnLinkReplaced;
    // The ECU answered an identification request.
    std::function<void()> OnIdentified;
    // The link gave up on a request.
    std::function<void()> OnRequestTimeout;
    // The ECU confirmed a change of line speed.
    std::function<void(int rate)> OnEcuBaudRateChanged;

private:
    void Replace(std::unique_ptr<TEcuInterface> link, bool demo);
    void Wire();
    void EndAuthenticity();

    std::unique_ptr<TFakeEcu> FEmulator;
    std::unique_ptr<TEcuInterface> FLink;
    bool FDemo = false;
    bool FConnected = false;
    bool FLiveTuningEcu = false;
    bool FUnknownEcu = false;
    QString FEcuName;
    TEventLease<void(const TLongWordArray&, int, const TByteArray&)> FAuthRead;
    TEventLease<void(const TByteArray&)> FAuthTimeout;
};
