#include "LogXYPage.h"

#include "ChartAxes.h"
#include "LogPageParts.h"
#include "LogPlot.h"
#include "LogReader.h"
#include "LogSeries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace {

constexpr double ClickReach = 10; // pixels from a marker that still pick it

QLineEdit* ValueBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFixedWidth(90);
    return e;
}

void SetBoxColours(QLineEdit* e, const QColor& base, const QColor& text)
{
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Text, text);
    e->setPalette(pal);
}

} // namespace

TLogXYPage::TLogXYPage(const TLogData& data, const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent), FData(data), FHost(host)
{
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    auto* controls = new QGridLayout;
    page->addLayout(controls);

    auto combo = [&]() {
        QComboBox* c = NewColumnCombo(this);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CustomGraphChange(); });
        return c;
    };
    auto check = [&](const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setChecked(true);
        connect(c, &QCheckBox::toggled, this, [this] { CustomGraphChange(); });
        return c;
    };
    cmbX = combo();
    cmbY1 = combo();
    cmbY2 = combo();
    cmbY3 = combo();
    chkY1 = check(QStringLiteral("Y Axis 1"));
    chkY2 = check(QStringLiteral("Y Axis 2"));
    chkY3 = check(QStringLiteral("Y Axis 3"));
    edtxval = ValueBox(this);
    edtyval1 = ValueBox(this);
    edtYval2 = ValueBox(this);
    edtYval3 = ValueBox(this);
    controls->addWidget(new QLabel(QStringLiteral("X Axis"), this), 0, 0);
    controls->addWidget(cmbX, 1, 0);
    controls->addWidget(edtxval, 1, 1);
    QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    for (int k = 0; k < 3; ++k) {
        controls->addWidget(checks[k], 2 + 2 * k, 0);
        controls->addWidget(combos[k], 3 + 2 * k, 0);
        controls->addWidget(boxes[k], 3 + 2 * k, 1);
        // The line's colour, as a key: the value box is the chart's background until a click.
        Keys[size_t(k)] = new QLabel(this);
        Keys[size_t(k)]->setFixedSize(16, 16);
        controls->addWidget(Keys[size_t(k)], 3 + 2 * k, 2);
    }
    trkStart = NewTrackBar(this);
    trkEnd = NewTrackBar(this);
    lblStartTime = new QLabel(this);
    lblEndTime = new QLabel(this);
    controls->addWidget(new QLabel(QStringLiteral("Start Time"), this), 8, 0);
    controls->addWidget(lblStartTime, 8, 1, 1, 2);
    controls->addWidget(trkStart, 9, 0, 1, 3);
    controls->addWidget(new QLabel(QStringLiteral("End Time"), this), 10, 0);
    controls->addWidget(lblEndTime, 10, 1, 1, 2);
    controls->addWidget(trkEnd, 11, 0, 1, 3);
    controls->setRowStretch(12, 1);
    connect(trkStart, &QSlider::valueChanged, this, [this] { CustomGraphChange(); });
    connect(trkEnd, &QSlider::valueChanged, this, [this] { CustomGraphChange(); });

    RChart = new TLogPlot(this);
    StyleChart(RChart, FHost.GetGraphBackgroundColour());
    RChart->xAxis->setLabel(QStringLiteral("Abscissa"));
    RChart->yAxis->setLabel(QStringLiteral("Ordinate"));
    UsePictureLabels(RChart->xAxis, 2);
    UsePictureLabels(RChart->yAxis, 2);
    for (auto& s : CustomSeries)
        s = new TLogSeries(RChart->xAxis, RChart->yAxis);
    page->addWidget(RChart, 1);
    connect(RChart, &TLogPlot::LeftPressed, this,
            [this](QMouseEvent* e) { RChartMouseDown(e->position()); });
}

void TLogXYPage::Fill()
{
    FFilling = true;
    for (QComboBox* c : {cmbX, cmbY1, cmbY2, cmbY3})
        FillColumnCombo(c, FData);
    if (cmbX->count() > 1) {
        const int x = FindItem(cmbX, QStringLiteral("Engine Speed"), 0);
        cmbX->setCurrentIndex(x);
        // A caption not found: the second column, or the first when X is on the second;
        // never X against itself.
        const int other = x == 1 ? 0 : 1;
        auto pick = [&](QComboBox* combo, const QString& caption) {
            const int item = FindItem(combo, caption, other);
            combo->setCurrentIndex(item == x ? other : item);
        };
        pick(cmbY1, QStringLiteral("Manifold"));
        pick(cmbY2, QStringLiteral("Knock"));
        pick(cmbY3, QStringLiteral("Ignition"));
    } else {
        for (QComboBox* c : {cmbX, cmbY1, cmbY2, cmbY3})
            c->setCurrentIndex(-1);
    }
    const int rows = FData.RowCount();
    for (QSlider* bar : {trkStart, trkEnd})
        SetRowCount(bar, rows);
    trkStart->setValue(0);
    trkEnd->setValue(rows - 1);
    FFilling = false;
    CustomGraphChange();
}

void TLogXYPage::FollowTimes(double lower, double upper)
{
    const int rows = FData.RowCount();
    // The rows either side of the window.
    int start = FData.RowAfter(lower) - 1;
    int end = FData.RowFrom(upper);
    start = std::clamp(start, 0, rows - 1);
    end = end >= rows ? rows - 1 : end;
    FFilling = true;
    trkStart->setValue(start);
    trkEnd->setValue(end);
    FFilling = false;
    // Behind another page the axes wait until it shows: fitting them scans every row
    // followed, at each step of a zoom on the time graphs of a long log.
    FFitLater = !isVisible();
    CustomGraphChange();
}

void TLogXYPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FFitLater) {
        FFitLater = false;
        CustomGraphChange();
    }
}

void TLogXYPage::CustomGraphChange()
{
    if (FFilling) return;
    const QColor background = FHost.GetGraphBackgroundColour();
    StyleChart(RChart, background);
    const QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    const QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    const QColor pens[] = {FHost.GetLogLineColour(), QColor(Qt::blue), QColor(0x00, 0xFF, 0x00)};
    const double* x = ColumnOf(FData, cmbX);
    const int start = trkStart->value(), end = trkEnd->value();
    auto timeText = [this](int row) {
        return row >= 0 && row < FData.RowCount()
                   ? LogValueText(FData.Times[size_t(row)]) + QStringLiteral(" ms")
                   : QString();
    };
    lblStartTime->setText(timeText(start));
    lblEndTime->setText(timeText(end));
    QStringList captions;
    bool any = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (int k = 0; k < 3; ++k) {
        TLogSeries* s = CustomSeries[size_t(k)];
        s->Clear();
        const double* y = ColumnOf(FData, combos[k]);
        Keys[size_t(k)]->setVisible(checks[k]->isChecked());
        if (!checks[k]->isChecked()) {
            SetBoxColours(boxes[k], palette().color(QPalette::Button),
                          palette().color(QPalette::Text));
            boxes[k]->clear();
            continue;
        }
        SetBoxColours(boxes[k], background, pens[k]);
        Keys[size_t(k)]->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid %2;")
                .arg(pens[k].name(), palette().color(QPalette::WindowText).name()));
        s->setPen(QPen(pens[k]));
        if (combos[k]->currentIndex() >= 0) captions << combos[k]->currentText();
        if (!x || !y || start > end) continue;
        s->SetData(x, y, start, end + 1, false);
        s->SetMask(FRowMask && FRowMask->size() == size_t(FData.RowCount()) ? FRowMask->data()
                                                                            : nullptr);
        if (FFitLater) continue;
        bool found = false;
        const QCPRange kr = s->getKeyRange(found);
        const QCPRange vr = s->getValueRange(found);
        if (!found) continue; // not one row with both values
        xlo = any ? std::min(xlo, kr.lower) : kr.lower;
        xhi = any ? std::max(xhi, kr.upper) : kr.upper;
        ylo = any ? std::min(ylo, vr.lower) : vr.lower;
        yhi = any ? std::max(yhi, vr.upper) : vr.upper;
        any = true;
    }
    RChart->yAxis->setLabel(captions.join(QStringLiteral(" & ")));
    RChart->xAxis->setLabel(cmbX->currentIndex() >= 0 ? cmbX->currentText() : QString());
    if (any) {
        auto margin = [](double lo, double hi) { return hi > lo ? (hi - lo) * 0.01 : 1.0; };
        RChart->xAxis->setRange(xlo - margin(xlo, xhi), xhi + margin(xlo, xhi));
        RChart->yAxis->setRange(ylo - margin(ylo, yhi), yhi + margin(ylo, yhi));
    }
    RChart->RequestReplot();
}

void TLogXYPage::RChartMouseDown(const QPointF& pos)
{
    const QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    const QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    if (!chkY1->isChecked() && !chkY2->isChecked() && !chkY3->isChecked()) return;
    for (TLogSeries* s : CustomSeries)
        s->SetMarked(-1);
    int row = -1, clicked = -1;
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        if (!checks[k]->isChecked()) continue;
        double d = 0;
        const int r = CustomSeries[size_t(k)]->NearestRow(pos, ClickReach, &d);
        if (r >= 0 && (row < 0 || d < best)) {
            row = r;
            best = d;
            clicked = k;
        }
    }
    if (row >= 0) {
        edtxval->setText(LogValueText(CustomSeries[size_t(clicked)]->Key(row)));
        for (int k = 0; k < 3; ++k) {
            TLogSeries* s = CustomSeries[size_t(k)];
            if (!checks[k]->isChecked() || row < s->Begin() || row >= s->End()) continue;
            s->SetMarked(row);
            boxes[k]->setText(LogValueText(s->Value(row)));
        }
    }
    RChart->RequestReplot();
    if (row >= 0) {
        // "Time" has no row of its own in the table (the times head it): its column only.
        const int item = combos[clicked]->currentIndex();
        emit RowPicked(row, item < FData.ColumnCount() ? item + 1 : 1);
    }
}

void TLogXYPage::SetRowMask(const std::vector<unsigned char>* mask)
{
    FRowMask = mask;
    CustomGraphChange();
}
