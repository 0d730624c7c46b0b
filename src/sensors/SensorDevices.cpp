#include "SensorDevices.h"

#include "Clock.h"
#include "Errors.h"
#include "SensorHub.h"
#include "SensorSettings.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

void ShowError(const TSensorStartupHooks& hooks, const QString& text)
{
    if (hooks.ShowError) hooks.ShowError(text);
}

} // namespace

TSensorDevices::~TSensorDevices()
{
    Detach();
}

void TSensorDevices::Detach()
{
    if (!FHub) return;
    FHub->SetAnalogueCard(nullptr);
    FHub->SetLabJack(nullptr);
    FHub->SetAP22(nullptr);
    FHub->SetInnovate(nullptr);
    FHub = nullptr;
}

void TSensorDevices::ProcessEventsFor(int ms, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString TSensorDevices::MissingPortText(const QString& device)
{
    // The reader keeps trying the port, so nothing needs a restart.
    return QStringLiteral(
               "The Com Port for the %1 connection is no longer available. \r\n"
               "Quillon keeps trying it: the %1 will function once the Com Port is reconnected.")
        .arg(device);
}

void TSensorDevices::Start(TSensorHub& hub, const TSensorStartupHooks& hooks)
{
    FHub = &hub;
    FCard = std::make_unique<TAD132>(); // no card driver on this platform
    FAP22 = std::make_unique<TAP22>();
    FLM1 = std::make_unique<TLM1>();
    hub.SetAnalogueCard(FCard.get());
    hub.SetAP22(FAP22.get());
    hub.SetInnovate(FLM1.get());

    FLM1->SetGetRPM(hooks.StoredDevices &&
                    TSensorSettings(TSettingsStore::Instance()).LoadInnovateRpm());
    OpenSerial(*FLM1, "LM1", hooks.InnovatePort, hooks);

    // The Innovate stream gets its chance to deliver a complete packet, which is what
    // tells which of its devices exist. With its port closed there is nothing to wait
    // for. The tick test keeps the wait off a counter that is about to wrap.
    if (FLM1->Active() && static_cast<uint64_t>(GetTickCount()) + InnovateWaitMs <= 2147483647u) {
        if (hooks.Wait)
            hooks.Wait(InnovateWaitMs);
        else
            ProcessEventsFor(InnovateWaitMs, [this] { return FLM1->ChannelsKnown(); });
    }

    FLabJack = std::make_unique<TLabJack>(hooks.LabJackLibrary);
    if (hooks.StoredDevices) FLabJack->DetectLabJack();
    hub.SetLabJack(FLabJack.get());
    OpenSerial(*FAP22, "AP22", hooks.AP22Port, hooks);
    hub.DetectDevices();
    hub.LoadChannelSettings();
}

void TSensorDevices::OpenSerial(TSerSensor& reader, const char* device, const QString& givenPort,
                                const TSensorStartupHooks& hooks)
{
    const TSensorPortSettings stored = TSensorSettings(TSettingsStore::Instance()).LoadPort(device);
    reader.SetActive(false);
    const bool given = !givenPort.isEmpty();
    reader.SetPort(given ? givenPort : stored.Port);
    const bool wanted = given || (hooks.StoredDevices && stored.Active);
    try {
        reader.SetActive(wanted);
    } catch (const Exception&) {
        ShowError(hooks, MissingPortText(QLatin1String(device)));
    }
}
