#pragma once

// The link through an emulated adapter, in one process: the host's link and its adapter port
// (OpenPort or ELM327/STN) on one side, a pipe standing for the serial device, and the
// emulated adapter with the emulated ECU's own link on the far side. Bytes cross the pipe
// from the event loop, as they would from a device, so that neither side runs inside the
// other's handlers.

#include "CanFraming.h"
#include "EcuInterface.h"
#include "ElmEcuPort.h"
#include "EmulatedElm.h"
#include "EmulatedOpenPort.h"
#include "FakeEcu.h"
#include "OpenPortEcuPort.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class TPipeDevice : public TEcuPort {
  public:
    explicit TPipeDevice(TEmulatedAdapter* adapter) : FAdapter(adapter)
    {
        adapter->ToHost = [this](const QByteArray& bytes) {
            FIn.append(bytes);
            QTimer::singleShot(0, FContext.get(), [this] { RxReady(); });
        };
    }
    ~TPipeDevice() override
    {
        if (FAdapter) FAdapter->ToHost = nullptr;
    }
    int Read(uint8_t* buffer, int count) override
    {
        const int n = std::min<int>(count, static_cast<int>(FIn.size()));
        std::copy(FIn.begin(), FIn.begin() + n, buffer);
        FIn.remove(0, n);
        return n;
    }
    void Write(const TByteArray& bytes) override
    {
        Written += QByteArray(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        const QByteArray b(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size()));
        QPointer<TEmulatedAdapter> adapter(FAdapter.data());
        QTimer::singleShot(0, FContext.get(), [adapter, b] {
            if (adapter) adapter->FromHost(b);
        });
    }
    bool Active() const override { return FActive; }
    void SetActive(bool value) override { FActive = value; }
    int BaudRate() const override { return FRate; }
    void SetBaudRate(int value) override { FRate = value; }
    uint8_t Parity() const override { return 0; }
    void SetParity(uint8_t) override {}
    bool Ready() const override { return FActive; }
    int Flush() override
    {
        const int n = static_cast<int>(FIn.size());
        FIn.clear();
        return n;
    }
    QString Description() const override { return QStringLiteral("pipe"); }
    QString Name() const override { return QStringLiteral("/dev/pipe0"); }
    QString Caption() const override { return QStringLiteral("pipe"); }

    QByteArray Written; // everything the host sent the adapter

  private:
    QPointer<TEmulatedAdapter> FAdapter;
    std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
    QByteArray FIn;
    bool FActive = false;
    int FRate = 0;
};

struct TAdapterLink {
    enum TKind { OpenPortKLine, OpenPortCan, Elm, Stn };

    explicit TAdapterLink(TKind kind, int canDelayMs = 5)
    {
        const TEcuBus bus = kind == OpenPortKLine ? TEcuBus::KLine : TEcuBus::Can;
        std::unique_ptr<TEmulatedAdapter> adapter;
        if (kind == OpenPortKLine || kind == OpenPortCan)
            adapter = std::make_unique<TEmulatedOpenPort>(bus);
        else
            adapter = std::make_unique<TEmulatedElm>(kind == Stn);
        Adapter = adapter.get();
        Adapter->SetCanDelayMs(canDelayMs);
        auto framing = [bus]() -> std::unique_ptr<TEcuFraming> {
            if (bus == TEcuBus::Can) return std::make_unique<TSsmCanFraming>();
            return std::make_unique<TKLineFraming>();
        };
        EcuLink = std::make_unique<TEcuInterface>(std::move(adapter), framing());
        Ecu = std::make_unique<TFakeEcu>(7u);
        Ecu->Connect(EcuLink.get());
        Ecu->SetDemoActive(true);
        Ecu->CycleIgnition();
        EcuLink->SetActive(true);

        auto device = std::make_unique<TPipeDevice>(Adapter);
        Device = device.get();
        std::unique_ptr<TAdapterEcuPort> port;
        if (kind == OpenPortKLine || kind == OpenPortCan)
            port = std::make_unique<TOpenPortEcuPort>(std::move(device), bus);
        else
            port = std::make_unique<TElmEcuPort>(std::move(device));
        Port = port.get();
        Link = std::make_unique<TEcuInterface>(std::move(port), framing());
    }
    ~TAdapterLink()
    {
        Link->SetActive(false);
        Ecu->Connect(nullptr);
        Link.reset();
        Ecu.reset();
        EcuLink.reset();
    }

    TEmulatedAdapter* Adapter = nullptr;
    std::unique_ptr<TEcuInterface> EcuLink;
    std::unique_ptr<TFakeEcu> Ecu;
    TPipeDevice* Device = nullptr;
    TAdapterEcuPort* Port = nullptr;
    std::unique_ptr<TEcuInterface> Link;
};
