#include "ChoosePortForm.h"

#include "AdapterDetect.h"
#include "FakeEcuInterface.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStandardItemModel>
#include <QVBoxLayout>

bool TPortEntry::IsOpenPort() const
{
    return VendorId == OpenPortVendorId && ProductId == OpenPortProductId;
}

QString TPortEntry::Text() const
{
    QString text = Location;
    if (IsOpenPort())
        text += QStringLiteral(" - Tactrix OpenPort 2.0");
    else if (!Description.isEmpty())
        text += QStringLiteral(" - ") + Description;
    if (VendorId >= 0 && ProductId >= 0)
        text += QStringLiteral(" [USB %1:%2]")
                    .arg(VendorId, 4, 16, QLatin1Char('0'))
                    .arg(ProductId, 4, 16, QLatin1Char('0'));
    return text;
}

std::vector<TPortEntry> TfrmChoosePort::SystemPorts()
{
    std::vector<TPortEntry> ports;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
        TPortEntry e{p.systemLocation(), p.description()};
        if (p.hasVendorIdentifier() && p.hasProductIdentifier()) {
            e.VendorId = p.vendorIdentifier();
            e.ProductId = p.productIdentifier();
        }
        ports.push_back(e);
    }
    return ports;
}

TfrmChoosePort::TfrmChoosePort(const std::vector<TPortEntry>& ports, const TPortChoice& current,
                               QWidget* parent)
    : QDialog(parent), FPorts(ports)
{
    setWindowTitle(QStringLiteral("Choose ECU Comms Serial Port"));
    cmbPort = new QComboBox(this);
    cmbPort->setEditable(true);
    cmbPort->addItem(TFakeEcuInterface::Description());
    int currentIndex = 0;
    for (const TPortEntry& p : FPorts) {
        cmbPort->addItem(p.Text());
        if (!current.Demo && p.Location == current.Port) currentIndex = cmbPort->count() - 1;
    }
    if (!current.Demo && currentIndex == 0 && !current.Port.isEmpty()) {
        cmbPort->addItem(current.Port);
        currentIndex = cmbPort->count() - 1;
    }
    cmbPort->setCurrentIndex(currentIndex);
    cmbPort->setMinimumContentsLength(40);

    cmbInterface = new QComboBox(this);
    for (TEcuAdapter a : {TEcuAdapter::KLineCable, TEcuAdapter::OpenPort, TEcuAdapter::Elm327})
        cmbInterface->addItem(AdapterName(a), static_cast<int>(a));
    cmbInterface->setCurrentIndex(static_cast<int>(current.Interface));
    cmbBus = new QComboBox(this);
    for (TEcuBus b : {TEcuBus::KLine, TEcuBus::Can})
        cmbBus->addItem(BusName(b), static_cast<int>(b));
    cmbBus->setCurrentIndex(static_cast<int>(current.Bus));
    lblBusNote = new QLabel(this);
    lblBusNote->setWordWrap(true);
    btnDetect = new QPushButton(QStringLiteral("Detect"), this);
    lblDetected = new QLabel(this);
    lblDetected->setWordWrap(true);
    lblDetected->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Serial port (or type a device name):"), cmbPort);
    form->addRow(QStringLiteral("Interface:"), cmbInterface);
    form->addRow(QStringLiteral("Bus:"), cmbBus);
    form->addRow(QString(), lblBusNote);
    form->addRow(btnDetect, lblDetected);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmbPort, &QComboBox::currentIndexChanged, this, [this] { PortChanged(); });
    connect(cmbPort, &QComboBox::editTextChanged, this, [this] { PortChanged(); });
    connect(cmbInterface, &QComboBox::currentIndexChanged, this, [this] { InterfaceChanged(); });
    connect(btnDetect, &QPushButton::clicked, this, [this] { DetectClick(); });

    Detect = [](const QString& port, TEcuAdapter adapter) { return DetectAdapter(port, adapter); };
    InterfaceChanged();
    PortChanged();
}

QString TfrmChoosePort::ChosenPort() const
{
    const int i = cmbPort->currentIndex();
    const QString text = cmbPort->currentText().trimmed();
    if (i > 0 && i <= static_cast<int>(FPorts.size()) && text == cmbPort->itemText(i))
        return FPorts[size_t(i - 1)].Location;
    if (i == 0 && text == cmbPort->itemText(0)) return {};
    return text;
}

void TfrmChoosePort::PortChanged()
{
    const int i = cmbPort->currentIndex();
    const bool demo = i == 0 && cmbPort->currentText() == cmbPort->itemText(0);
    cmbInterface->setEnabled(!demo);
    cmbBus->setEnabled(!demo);
    btnDetect->setEnabled(!demo);
    lblDetected->clear();
    // An OpenPort in the list is one: say so for the user.
    if (i > 0 && i <= static_cast<int>(FPorts.size()) && FPorts[size_t(i - 1)].IsOpenPort())
        cmbInterface->setCurrentIndex(static_cast<int>(TEcuAdapter::OpenPort));
}

void TfrmChoosePort::InterfaceChanged()
{
    const auto adapter = static_cast<TEcuAdapter>(cmbInterface->currentData().toInt());
    auto* model = static_cast<QStandardItemModel*>(cmbBus->model());
    QStringList notes;
    int firstOffered = -1;
    for (int b = 0; b < cmbBus->count(); ++b) {
        const QString why = BusUnavailableReason(adapter, static_cast<TEcuBus>(b));
        model->item(b)->setEnabled(why.isEmpty());
        if (why.isEmpty() && firstOffered < 0) firstOffered = b;
        if (!why.isEmpty()) notes << why;
    }
    if (!BusUnavailableReason(adapter, static_cast<TEcuBus>(cmbBus->currentIndex())).isEmpty())
        cmbBus->setCurrentIndex(firstOffered);
    lblBusNote->setText(notes.join(QLatin1Char(' ')));
    lblDetected->clear();
}

void TfrmChoosePort::DetectClick()
{
    const QString port = ChosenPort();
    if (port.isEmpty()) return;
    lblDetected->setText(QStringLiteral("Asking %1...").arg(port));
    lblDetected->repaint();
    const TAdapterDetection d =
        Detect(port, static_cast<TEcuAdapter>(cmbInterface->currentData().toInt()));
    lblDetected->setText(d.Found ? QStringLiteral("Found: ") + d.Text : d.Text);
}

TPortChoice TfrmChoosePort::Choice() const
{
    TPortChoice c;
    c.Port = ChosenPort();
    c.Demo = c.Port.isEmpty();
    c.Interface = static_cast<TEcuAdapter>(cmbInterface->currentData().toInt());
    c.Bus = static_cast<TEcuBus>(cmbBus->currentData().toInt());
    return c;
}
