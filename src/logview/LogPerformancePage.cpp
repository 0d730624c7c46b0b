#include "LogPerformancePage.h"

#include "LogViewSettings.h"
#include "Settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString NoColumn = QStringLiteral("(none)");

QString Seconds(double s)
{
    return QString::number(s, 'f', 2);
}

void FillColumnBox(QComboBox* box, const QStringList& names, int chosen)
{
    box->clear();
    box->addItem(NoColumn, -1);
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names[i], i);
    box->setCurrentIndex(chosen + 1);
}

} // namespace

TLogPerformancePage::TLogPerformancePage(const TLogData& data,
                                         std::function<QString(double)> timeText, QWidget* parent)
    : QWidget(parent), FData(data), FTimeText(std::move(timeText))
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    auto* columns = new QFormLayout;
    left->addLayout(columns);
    cmbSpeed = new QComboBox(this);
    cmbEngineSpeed = new QComboBox(this);
    cmbGear = new QComboBox(this);
    for (QComboBox* box : {cmbSpeed, cmbEngineSpeed, cmbGear}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(22);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling) FindRuns();
        });
    }
    columns->addRow(QStringLiteral("Road speed:"), cmbSpeed);
    columns->addRow(QStringLiteral("Engine speed:"), cmbEngineSpeed);
    columns->addRow(QStringLiteral("Gear:"), cmbGear);

    left->addWidget(new QLabel(QStringLiteral("Ranges timed:"), this));
    lstRanges = new QListWidget(this);
    lstRanges->setMaximumWidth(260);
    left->addWidget(lstRanges, 1);
    auto* add = new QHBoxLayout;
    edtRange = new QLineEdit(this);
    edtRange->setPlaceholderText(QStringLiteral("60-130 km/h"));
    edtRange->setToolTip(QStringLiteral(
        "A range of road speed in km/h or mph, or of engine speed in rpm: \"0-100 km/h\", "
        "\"30 to 70 mph\", \"4200-6500 rpm\""));
    btnAddRange = new QPushButton(QStringLiteral("Add Range"), this);
    btnRemoveRange = new QPushButton(QStringLiteral("Remove"), this);
    add->addWidget(edtRange, 1);
    add->addWidget(btnAddRange);
    add->addWidget(btnRemoveRange);
    left->addLayout(add);
    lblRangeError = new QLabel(this);
    lblRangeError->setWordWrap(true);
    lblRangeError->setStyleSheet(QStringLiteral("color: #c00000"));
    lblRangeError->setMaximumWidth(400);
    left->addWidget(lblRangeError);
    connect(btnAddRange, &QPushButton::clicked, this, &TLogPerformancePage::AddRange);
    connect(edtRange, &QLineEdit::returnPressed, this, &TLogPerformancePage::AddRange);
    connect(edtRange, &QLineEdit::textChanged, lblRangeError, &QLabel::clear);
    connect(btnRemoveRange, &QPushButton::clicked, this, &TLogPerformancePage::RemoveRange);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    grdRuns = new QTableWidget(0, 5, this);
    grdRuns->setHorizontalHeaderLabels({QStringLiteral("Range"), QStringLiteral("Starts at"),
                                        QStringLiteral("Time (s)"), QStringLiteral("Gear"),
                                        QStringLiteral("Road speed (km/h)")});
    grdRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRuns->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRuns->verticalHeader()->hide();
    grdRuns->horizontalHeader()->setStretchLastSection(true);
    grdRuns->setToolTip(QStringLiteral("Double-click a run to see it on the time graphs"));
    right->addWidget(grdRuns, 1);
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    right->addWidget(lblStatus);
    connect(grdRuns, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* item = grdRuns->item(row, 0);
        if (!item) return;
        const QPointF span = item->data(Qt::UserRole).toPointF();
        emit RunChosen(span.x(), span.y());
    });

    const TSettingsStore& store = TSettingsStore::Instance();
    const QString key = QString::fromLatin1(TLogViewSettings::Key);
    const QString name = QString::fromLatin1(RangesName);
    FRanges = store.ValueExists(key, name) ? ParsePerfRanges(store.ReadString(key, name))
                                           : DefaultPerfRanges();
    ListRanges();
}

void TLogPerformancePage::Fill()
{
    FFilling = true;
    const TPerfColumns found = FindPerfColumns(FData);
    FillColumnBox(cmbSpeed, FData.ParamNames, found.Speed);
    FillColumnBox(cmbEngineSpeed, FData.ParamNames, found.EngineSpeed);
    FillColumnBox(cmbGear, FData.ParamNames, found.Gear);
    FFilling = false;
    FindRuns();
}

TPerfColumns TLogPerformancePage::ChosenColumns() const
{
    TPerfColumns c;
    c.Speed = cmbSpeed->currentData().toInt();
    c.EngineSpeed = cmbEngineSpeed->currentData().toInt();
    c.Gear = cmbGear->currentData().toInt();
    return c;
}

void TLogPerformancePage::FindRuns()
{
    const TPerfColumns c = ChosenColumns();
    grdRuns->setRowCount(0);
    QStringList missing;
    const bool speedKnown =
        c.Speed >= 0 && SpeedColumnToKmh(FData.ParamNames.value(c.Speed)).has_value();
    if (c.Speed >= 0 && !speedKnown)
        missing << QStringLiteral("the road speed column's units are not km/h, mph or m/s");
    int found = 0;
    for (const TPerfRange& range : FRanges) {
        if (range.IsEngineSpeed() ? c.EngineSpeed < 0 : !speedKnown) continue;
        for (const TPerfRun& run : FindPerfRuns(FData, c, range)) {
            const int row = grdRuns->rowCount();
            grdRuns->insertRow(row);
            auto* name = new QTableWidgetItem(range.Text());
            name->setData(Qt::UserRole, QPointF(run.Start, run.End));
            grdRuns->setItem(row, 0, name);
            grdRuns->setItem(row, 1, new QTableWidgetItem(FTimeText(run.Start)));
            auto* time = new QTableWidgetItem(Seconds(run.Seconds()));
            time->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdRuns->setItem(row, 2, time);
            // Without a gear column, the revs per road speed tell the gears apart.
            QString gear;
            if (std::isfinite(run.Gear))
                gear = QString::number(std::lround(run.Gear));
            else if (range.IsEngineSpeed() && run.SpeedTo > 1)
                gear = QStringLiteral("%1 rpm per km/h").arg(std::lround(range.To / run.SpeedTo));
            grdRuns->setItem(row, 3, new QTableWidgetItem(gear));
            grdRuns->setItem(
                row, 4,
                new QTableWidgetItem(std::isfinite(run.SpeedFrom) && std::isfinite(run.SpeedTo)
                                         ? QString::number(run.SpeedFrom, 'f', 1) +
                                               QStringLiteral(" to ") +
                                               QString::number(run.SpeedTo, 'f', 1)
                                         : QString()));
            ++found;
        }
    }
    grdRuns->resizeColumnsToContents();
    if (c.Speed < 0) missing << QStringLiteral("no road speed column is chosen");
    if (c.EngineSpeed < 0) missing << QStringLiteral("no engine speed column is chosen");
    QString status = found ? QStringLiteral("%1 runs found.").arg(found)
                           : QStringLiteral("No run in this log covers a range timed.");
    if (!missing.isEmpty()) {
        QString why = missing.join(QStringLiteral("; "));
        why[0] = why[0].toUpper();
        status += QLatin1Char(' ') + why + QLatin1Char('.');
    }
    lblStatus->setText(status);
}

bool TLogPerformancePage::AddRange()
{
    QString why;
    const std::optional<TPerfRange> range = TPerfRange::Parse(edtRange->text(), &why);
    if (!range) {
        lblRangeError->setText(why.left(1).toUpper() + why.mid(1) + QLatin1Char('.'));
        return false;
    }
    if (!FRanges.contains(*range)) FRanges << *range;
    edtRange->clear();
    ListRanges();
    SaveRanges();
    FindRuns();
    return true;
}

void TLogPerformancePage::RemoveRange()
{
    const int row = lstRanges->currentRow();
    if (row < 0 || row >= FRanges.size()) return;
    FRanges.removeAt(row);
    ListRanges();
    SaveRanges();
    FindRuns();
}

void TLogPerformancePage::ListRanges()
{
    lstRanges->clear();
    for (const TPerfRange& r : FRanges)
        lstRanges->addItem(r.Text());
}

void TLogPerformancePage::SaveRanges() const
{
    TSettingsStore::Instance().WriteString(QString::fromLatin1(TLogViewSettings::Key),
                                           QString::fromLatin1(RangesName),
                                           PerfRangesText(FRanges));
}
