#include "EcuLinkFactory.h"

#include "CanFraming.h"
#include "ElmEcuPort.h"
#include "OpenPortEcuPort.h"
#include "SerialEcuInterface.h"

std::unique_ptr<TEcuInterface> MakeSerialLink(const QString& port, const TEcuLinkSettings& settings)
{
    if (settings.Interface == TEcuAdapter::KLineCable)
        return std::make_unique<TSerialEcuInterface>(port, settings.X8Baud);
    auto device = std::make_unique<TSerialEcuPort>(port);
    std::unique_ptr<TEcuPort> adapter;
    TEcuBus bus = settings.Bus;
    if (settings.Interface == TEcuAdapter::OpenPort) {
        adapter = std::make_unique<TOpenPortEcuPort>(std::move(device), bus);
    } else {
        bus = TEcuBus::Can; // the only bus offered through an ELM327
        adapter = std::make_unique<TElmEcuPort>(std::move(device), settings.ElmBaud);
    }
    std::unique_ptr<TEcuFraming> framing;
    if (bus == TEcuBus::Can) framing = std::make_unique<TSsmCanFraming>();
    return std::make_unique<TEcuInterface>(std::move(adapter), std::move(framing));
}
