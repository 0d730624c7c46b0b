#pragma once

// The port dialog (Options > "Choose ECU Comms Serial Port..."): the serial port, the
// interface on it (a K-line cable, an OpenPort 2.0, an ELM327/STN adapter) and the bus it
// reaches, with "Detect" asking the adapter on the port what it is. A bus the interface
// cannot reach is shown disabled, with the reason beside it. An OpenPort is recognised in
// the list by its USB identity and chosen as the interface when its port is.

#include "AdapterDetect.h"
#include "AdapterEcuPort.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

struct TPortEntry {
    QString Location;    // "/dev/ttyACM0"
    QString Description; // the system's name for it, may be empty
    int VendorId = -1, ProductId = -1;
    bool IsOpenPort() const;
    QString Text() const; // as listed
};

struct TPortChoice {
    bool Demo = false;
    QString Port;
    TEcuAdapter Interface = TEcuAdapter::KLineCable;
    TEcuBus Bus = TEcuBus::KLine;
};

class TfrmChoosePort : public QDialog {
    Q_OBJECT
  public:
    TfrmChoosePort(const std::vector<TPortEntry>& ports, const TPortChoice& current,
                   QWidget* parent = nullptr);

    TPortChoice Choice() const;
    // The serial ports on this computer.
    static std::vector<TPortEntry> SystemPorts();

    QComboBox* cmbPort;
    QComboBox* cmbInterface;
    QComboBox* cmbBus;
    QLabel* lblBusNote;
    QPushButton* btnDetect;
    QLabel* lblDetected;

    // Asked for "Detect" (the port, the interface); tests put their own in.
    std::function<TAdapterDetection(const QString&, TEcuAdapter)> Detect;

  private:
    void PortChanged();
    void InterfaceChanged();
    void DetectClick();
    QString ChosenPort() const;

    std::vector<TPortEntry> FPorts;
};
