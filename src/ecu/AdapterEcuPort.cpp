#include "AdapterEcuPort.h"

#include "CanFraming.h"
#include "GenFuncs.h"

#include <QSerialPortInfo>

QString AdapterName(TEcuAdapter adapter)
{
    switch (adapter) {
    case TEcuAdapter::OpenPort:
        return QStringLiteral("Tactrix OpenPort 2.0");
    case TEcuAdapter::Elm327:
        return QStringLiteral("ELM327 / STN adapter");
    default:
        return QStringLiteral("K-line cable");
    }
}

QString BusName(TEcuBus bus)
{
    return bus == TEcuBus::Can ? QStringLiteral("CAN (2008 on)") : QStringLiteral("K-line");
}

QString AdapterWord(TEcuAdapter adapter)
{
    switch (adapter) {
    case TEcuAdapter::OpenPort:
        return QStringLiteral("openport");
    case TEcuAdapter::Elm327:
        return QStringLiteral("elm327");
    default:
        return QStringLiteral("kline");
    }
}

QString BusWord(TEcuBus bus)
{
    return bus == TEcuBus::Can ? QStringLiteral("can") : QStringLiteral("kline");
}

bool ParseAdapterWord(const QString& word, TEcuAdapter& adapter)
{
    for (TEcuAdapter a : {TEcuAdapter::KLineCable, TEcuAdapter::OpenPort, TEcuAdapter::Elm327})
        if (word.compare(AdapterWord(a), Qt::CaseInsensitive) == 0) {
            adapter = a;
            return true;
        }
    return false;
}

bool ParseBusWord(const QString& word, TEcuBus& bus)
{
    for (TEcuBus b : {TEcuBus::KLine, TEcuBus::Can})
        if (word.compare(BusWord(b), Qt::CaseInsensitive) == 0) {
            bus = b;
            return true;
        }
    return false;
}

QString BusUnavailableReason(TEcuAdapter adapter, TEcuBus bus)
{
    if (adapter == TEcuAdapter::KLineCable && bus == TEcuBus::Can)
        return QStringLiteral(
            "A K-line cable cannot reach the CAN bus: use an OpenPort 2.0 or an ELM327 / STN "
            "adapter.");
    if (adapter == TEcuAdapter::Elm327 && bus == TEcuBus::KLine)
        return QStringLiteral(
            "K-line through an ELM327 is not offered: its 4800-baud custom header mode is "
            "unreliable across clones. Use a K-line cable or an OpenPort 2.0.");
    return {};
}

TAdapterEcuPort::TAdapterEcuPort(std::unique_ptr<TEcuPort> device, TEcuBus bus)
    : FDevice(std::move(device)), FBus(bus)
{
    FDevice->OnRxReady = [this] { DeviceReadyRead(); };
    FAnswerTimer.setSingleShot(true);
    FAnswerTimer.setInterval(2000);
    connect(&FAnswerTimer, &QTimer::timeout, this, [this] { AnswerMissing(); });
}

TAdapterEcuPort::~TAdapterEcuPort()
{
    FDevice->OnRxReady = nullptr;
}

void TAdapterEcuPort::SetActive(bool value)
{
    if (!value) {
        FActive = false;
        FAnswerTimer.stop();
        FDevice->SetActive(false);
        return;
    }
    if (Active()) return;
    FDevice->SetActive(true); // raises when the device cannot be opened
    FActive = true;
    FSetUp = false;
    FBusy = true; // the set-up holds the adapter until SetupFinished
    FSetupError.clear();
    FWaiting.clear();
    FDevice->Flush();
    StartSetup();
}

int TAdapterEcuPort::Read(uint8_t* buffer, int count)
{
    return FRx.Read(buffer, count);
}

int TAdapterEcuPort::Flush()
{
    return FRx.Flush();
}

void TAdapterEcuPort::Write(const TByteArray& frame)
{
    if (!Active()) {
        LogMsg(QStringLiteral("TAdapterEcuPort.SendRaw: Interface Disabled Ignoring Send"), 7);
        return;
    }
    if (frame.empty()) return;
    // The link sends one request at a time: a newer frame replaces one not yet sent.
    FWaiting.clear();
    FWaiting.push_back(frame);
    if (!FBusy) SendNext();
}

void TAdapterEcuPort::SendNext()
{
    if (FWaiting.empty() || !FSetUp || !Active()) return;
    const TByteArray frame = std::move(FWaiting.front());
    FWaiting.pop_front();
    FBusy = true;
    if (LogInformation())
        LogMsg(QStringLiteral("TAdapterEcuPort.SendRaw: Sending ") + HexDumpAddr(frame, 1, 16) +
                   QStringLiteral("."),
               6);
    Send(frame);
}

void TAdapterEcuPort::RequestDone()
{
    FAnswerTimer.stop();
    FBusy = false;
    SendNext();
}

void TAdapterEcuPort::DeviceWrite(const QByteArray& bytes)
{
    FDevice->Write(TByteArray(bytes.begin(), bytes.end()));
}

void TAdapterEcuPort::DeviceReadyRead()
{
    uint8_t buffer[512];
    int n;
    while (FActive && (n = FDevice->Read(buffer, sizeof buffer)) > 0)
        Received(buffer, n);
}

void TAdapterEcuPort::Deliver(const TByteArray& bytes)
{
    FRx.Append(bytes);
    RxReady();
}

void TAdapterEcuPort::ReplyFailed(const QString& why)
{
    ++FAdapterErrors;
    LogMsg(QStringLiteral("TAdapterEcuPort: ") + why, 7);
    if (FBus == TEcuBus::Can) Deliver(SsmCan::AdapterErrorRecord());
}

void TAdapterEcuPort::SetupFinished(const QString& adapterText)
{
    FAdapterText = adapterText;
    FSetUp = true;
    LogMsg(QStringLiteral("TAdapterEcuPort: %1 ready on %2").arg(adapterText, BusName(FBus)), 6);
    if (OnSetupDone) OnSetupDone();
    RequestDone();
}

void TAdapterEcuPort::SetupFailed(const QString& why)
{
    FAnswerTimer.stop();
    FSetupError = why;
    LogMsg(QStringLiteral("TAdapterEcuPort: set-up failed: ") + why, 7);
    if (OnSetupDone) OnSetupDone();
}

QString TAdapterEcuPort::Description() const
{
    const QSerialPortInfo info(FDevice->Name());
    const QString location = info.isNull() ? FDevice->Name() : info.systemLocation();
    QString adapter = FAdapterText;
    if (adapter.isEmpty())
        adapter = FSetupError.isEmpty() ? QStringLiteral("adapter starting")
                                        : QStringLiteral("adapter not answering");
    return location + QStringLiteral(" - ") + adapter + QStringLiteral(", ") +
           (FBus == TEcuBus::Can ? QStringLiteral("CAN") : QStringLiteral("K-line"));
}
