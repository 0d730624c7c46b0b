#include "LinkManager.h"

#include "EcuConstData.h"
#include "EcuLinkFactory.h"
#include "EcuConstFuncs.h"
#include "EcuMemoryMap.h"
#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "SerialEcuInterface.h"

TLinkManager::TLinkManager(std::unique_ptr<TFakeEcu> emulator) : FEmulator(std::move(emulator)) {}

TLinkManager::~TLinkManager()
{
    FAuthRead.Release();
    FAuthTimeout.Release();
    FEmulator->SetDemoActive(false);
    FEmulator->Connect(nullptr);
    FLink.reset();
}

void TLinkManager::Replace(std::unique_ptr<TEcuInterface> link, bool demo)
{
    FAuthRead.Release();
    FAuthTimeout.Release();
    if (OnLinkReplacing)
        OnLinkReplacing();
    if (FLink) {
        try {
            FLink->SetActive(false);
            FLink.reset();
        } catch (...) {
            (void)FLink.release();  // a port that fails while closing is left behind
        }
    }
    FLink = std::move(link);
    FDemo = demo;
    if (FLink)
        Wire();
    if (OnLinkReplaced)
        OnLinkReplaced();
}

void TLinkManager::Wire()
{
    FLink->OnInitResponse = [this](uint8_t, uint8_t, const TByteArray&) {
        int index = -1;
        const bool found = FLink->FindEcu(index);
        FEcuName = found ? EcuIds[index].Description : QStringLiteral("Subaru Ecu");
        FUnknownEcu = !found;
        FLiveTuningEcu = found && IsLiveTuningEcu(index);
        // An answer means connected, from the emulator or from a car.
        FConnected = true;
        if (OnIdentified)
            OnIdentified();
    };
    FLink->OnRequestTimeout = [this](const TByteArray&) {
        if (OnRequestTimeout)
            OnRequestTimeout();
    };
    FLink->OnEcuBaudRateChanged = [this](int rate) {
        if (OnEcuBaudRateChanged)
            OnEcuBaudRateChanged(rate);
    };
}

QString TLinkManager::ConnectedText() const
{
    if (FUnknownEcu && FLink)
        return QStringLiteral("Connected to an unknown ECU (ROM ID %1)")
            .arg(RomIdText(FLink->RomId));
    return QStringLiteral("Connected to ") + FEcuName;
}

void TLinkManager::SwitchToDemo()
{
    FEmulator->SetDemoActive(true);
    if (!FDemo || !FLink)
        Replace(std::make_unique<TFakeEcuInterface>(), true);
    FEmulator->AttachTester(*FLink);
    FLink->SetActive(true);
    FConnected = false;
}

void TLinkManager::SwitchToSerial(const QString& port, bool x8Baud)
{
    TEcuLinkSettings settings;
    settings.X8Baud = x8Baud;
    SwitchToSerial(port, settings);
}

void TLinkManager::SwitchToSerial(const QString& port, const TEcuLinkSettings& settings)
{
    FEmulator->SetDemoActive(false);
    FEmulator->Connect(nullptr);
    Replace(MakeSerialLink(port, settings), false);
    FConnected = false;
    try {
        FLink->SetActive(true);
    } catch (...) {
        Replace(nullptr, false);
        throw;
    }
}

void TLinkManager::Deactivate()
{
    if (FLink)
        FLink->SetActive(false);
}

void TLinkManager::Identify()
{
    if (FLink)
        FLink->RequestInit();
}

void TLinkManager::CheckAuthenticity(std::function<void(TAuthenticity)> done)
{
    if (!FLink)
        return;
    FAuthRead.Take(FLink->OnReadAddressesResponse,
                   [this, done](const TLongWordArray& addresses, int, const TByteArray& payload) {
                       if (addresses.size() != 1 || addresses[0] != AuthenticityMarker || payload.size() != 1)
                           return;
                       // Giving the slot back ends this handler's life: keep what is needed.
                       const uint8_t b = payload[0];
                       const auto callback = done;
                       TLinkManager* self = this;
                       self->EndAuthenticity();
                       if (callback)
                           callback(b == 'O' ? auPartner : b == 'o' ? auOtherReprogram : auUnmodified);
                   });
    // A request nobody answers gives the slot back too, and goes on to the usual handler.
    FAuthTimeout.Take(FLink->OnRequestTimeout, [this](const TByteArray& request) {
        const auto previous = FAuthTimeout.Previous();
        TLinkManager* self = this;
        self->EndAuthenticity();
        if (previous)
            previous(request);
    });
    FLink->ReadAddresses({AuthenticityMarker});
}

void TLinkManager::EndAuthenticity()
{
    FAuthRead.Release();
    FAuthTimeout.Release();
}
