#pragma once

// The host's end of an emulated adapter for quillon-ecu-sim: a pseudo-terminal (or a named
// serial device) whose bytes go to the adapter, and the adapter's answers back. A USB adapter
// has no line speed of its own to keep, so the bytes are passed on as they come.

#include <QObject>
#include <QString>

class QSocketNotifier;
class TEmulatedAdapter;

class TSimAdapterLine : public QObject {
    Q_OBJECT
  public:
    explicit TSimAdapterLine(TEmulatedAdapter* adapter);
    ~TSimAdapterLine() override;

    // Creates a pseudo-terminal and returns the path of the host's end. Raises Exception.
    QString OpenPty();
    // Opens a serial device. Raises Exception.
    void OpenDevice(const QString& name);

  private:
    void ReadReady();
    void Close();

    TEmulatedAdapter* FAdapter;
    int FFd = -1;
    int FSlaveFd = -1; // kept open so the line survives the host closing its end
    QSocketNotifier* FNotifier = nullptr;
};
