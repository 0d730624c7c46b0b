#include "SerialEcuPort.h"

#include "EcuInterface.h"

#include "Clock.h"
#include "GenFuncs.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

#include <algorithm>

TSerialEcuPort::TSerialEcuPort(const QString& name, bool x8Baud) : FName(name), FX8Baud(x8Baud)
{
    connect(&FPort, &QSerialPort::readyRead, this, [this] { RxReady(); });
    connect(&FPort, &QSerialPort::errorOccurred, this, &TSerialEcuPort::PortError);
}

TSerialEcuPort::~TSerialEcuPort()
{
    FActive = false;
    FPort.disconnect(this);
    if (FPort.isOpen())
        FPort.close();
}

bool TSerialEcuPort::ReadByte(uint8_t& b)
{
    if (!FPort.isOpen())
        return false;
    char c;
    if (!FPort.getChar(&c))
        return false;
    b = static_cast<uint8_t>(c);
    return true;
}

uint32_t TSerialEcuPort::RxTime() const
{
    // 1 start, 8 data, a parity bit when one is set, 1 stop bit.
    const qint64 bits = FParity != 0 ? 11 : 10;
    const qint64 later = FPort.isOpen() ? FPort.bytesAvailable() : 0;
    const qint64 ms = FBaudRate > 0 ? later * bits * 1000 / FBaudRate : 0;
    return GetTickCount() - static_cast<uint32_t>(std::min<qint64>(ms, 1000));
}

int TSerialEcuPort::Read(uint8_t* buffer, int count)
{
    if (!FPort.isOpen() || count <= 0)
        return 0;
    const qint64 n = FPort.read(reinterpret_cast<char*>(buffer), count);
    return n > 0 ? static_cast<int>(n) : 0;
}

bool TSerialEcuPort::Active() const
{
    return FActive && !FPortLost && FPort.isOpen();
}

void TSerialEcuPort::SetActive(bool value)
{
    if (!value) {
        FActive = false;
        if (FPort.isOpen())
            FPort.close();
        return;
    }
    if (FActive && FPort.isOpen())
        return;
    FPortLost = false;
    FPort.setPortName(FName);
    if (!FPort.open(QIODevice::ReadWrite))
        throw EEcuInterface(QStringLiteral("Unable to open %1: %2").arg(FName, FPort.errorString()));
    const bool ok = FPort.setBaudRate(PortRate(FBaudRate)) && FPort.setDataBits(QSerialPort::Data8) &&
                    FPort.setStopBits(QSerialPort::OneStop) &&
                    FPort.setFlowControl(QSerialPort::NoFlowControl);
    SetParity(FParity);
    if (!ok) {
        const QString why = FPort.errorString();
        FPort.close();
        throw EEcuInterface(QStringLiteral("Unable to set up %1: %2").arg(FName, why));
    }
    FPort.clear();
    FActive = true;
}

void TSerialEcuPort::SetBaudRate(int value)
{
    if (value == FBaudRate && FActive)
        return;
    FBaudRate = value;
    if (FPort.isOpen() && !FPort.setBaudRate(PortRate(value)))
        LogMsg(QStringLiteral("TSerialEcuInterface.SetBaudRate: %1 refused: %2")
                   .arg(value)
                   .arg(FPort.errorString()),
               7);
}

void TSerialEcuPort::SetParity(uint8_t value)
{
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    if (value > 4)
        return;
    FParity = value;
    if (FPort.isOpen())
        FPort.setParity(parities[value]);
}

int TSerialEcuPort::Flush()
{
    if (!FPort.isOpen())
        return 0;
    const int dropped = static_cast<int>(FPort.bytesAvailable());
    FPort.clear(QSerialPort::Input);
    FPort.readAll();  // whatever the driver had already handed over
    if (dropped > 0)
        LogMsg(QStringLiteral("TSerialEcuInterface.FlushRxBuf: %1 stale bytes dropped").arg(dropped), 6);
    return dropped;
}

void TSerialEcuPort::Write(const TByteArray& bytes)
{
    if (!Active()) {
        LogMsg(QStringLiteral("TSerialEcuInterface.SendRaw: Interface Disabled Ignoring Send"), 7);
        return;
    }
    // The link has flushed the stale input and reset its receiver (FlushesBeforeSend).
    if (LogInformation())
        LogMsg(QStringLiteral("TSerialEcuInterface.SendRaw: Sending ") + HexDumpAddr(bytes, 1, 16) +
                   QStringLiteral("."),
               6);
    if (bytes.empty())
        return;
    const qint64 n =
        FPort.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (n != static_cast<qint64>(bytes.size()))
        ReportLost(FPort.errorString());
}

QString TSerialEcuPort::Description() const
{
    const QSerialPortInfo info(FName);
    const QString name = info.isNull() ? FName : info.systemLocation();
    const QString description = info.isNull() ? QString() : info.description();
    return description.isEmpty() ? name : name + QStringLiteral(" - ") + description;
}

void TSerialEcuPort::PortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        if (FActive)
            ReportLost(FPort.errorString());
        break;
    default:
        break;
    }
}

void TSerialEcuPort::ReportLost(const QString& reason)
{
    if (FPortLost)
        return;
    FPortLost = true;
    LogMsg(QStringLiteral("TSerialEcuInterface: port %1 lost: %2").arg(FName, reason), 7);
    if (FPort.isOpen())
        FPort.close();
    // Raised from a call of its own: the handler frees this link and returns to demo mode,
    // which must not happen inside the port's signal or the receive pass.
    const QString message = QString::fromLatin1(LostMessage).arg(FName, reason);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [message] { throw ESerialPortError(message); },
        Qt::QueuedConnection);
}
