#include "Log3DPage.h"

#include "LogPageParts.h"
#include "Plot3DFrame.h"
#include "Rot3D.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

TLog3DPage::TLog3DPage(const TLogData& data, const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent), FData(data), FHost(host)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    auto* controls = new QGridLayout;
    page->addLayout(controls);
    auto combo = [&](const QString& caption, int column) {
        QComboBox* c = NewColumnCombo(this);
        controls->addWidget(new QLabel(caption, this), 0, column);
        controls->addWidget(c, 1, column);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Draw3DPlot(); });
        return c;
    };
    cmb3Dx = combo(QStringLiteral("X Axis"), 0);
    cmb3Dy = combo(QStringLiteral("Y Axis"), 1);
    cmb3Dz = combo(QStringLiteral("Z Axis"), 2);
    trkStart3D = NewTrackBar(this);
    trkEnd3D = NewTrackBar(this);
    controls->addWidget(new QLabel(QStringLiteral("Start"), this), 0, 3);
    controls->addWidget(trkStart3D, 1, 3);
    controls->addWidget(new QLabel(QStringLiteral("End"), this), 0, 4);
    controls->addWidget(trkEnd3D, 1, 4);
    controls->setColumnStretch(3, 1);
    controls->setColumnStretch(4, 1);
    connect(trkStart3D, &QSlider::valueChanged, this, [this] { Draw3DPlot(); });
    connect(trkEnd3D, &QSlider::valueChanged, this, [this] { Draw3DPlot(); });
    Log3DFrame = new Tframe3DPlot(this);
    page->addWidget(Log3DFrame, 1);
}

void TLog3DPage::Fill()
{
    FFilling = true;
    for (QComboBox* c : {cmb3Dx, cmb3Dy, cmb3Dz})
        FillColumnCombo(c, FData);
    if (cmb3Dx->count() > 2) {
        cmb3Dx->setCurrentIndex(0);
        cmb3Dy->setCurrentIndex(1);
        cmb3Dz->setCurrentIndex(2);
    } else {
        for (QComboBox* c : {cmb3Dx, cmb3Dy, cmb3Dz})
            c->setCurrentIndex(-1);
    }
    const int rows = FData.RowCount();
    for (QSlider* bar : {trkStart3D, trkEnd3D})
        SetRowCount(bar, rows);
    trkStart3D->setValue(0);
    trkEnd3D->setValue(rows - 1);
    FFilling = false;
    Draw3DPlot();
}

void TLog3DPage::Stop()
{
    Log3DFrame->RotTimer->stop();
}

void TLog3DPage::Draw3DPlot()
{
    if (FFilling) return;
    TRot3D* view = Log3DFrame->Rot3D1;
    view->Clear();
    Log3DFrame->PointsReplaced();
    view->SetPointColour(FHost.GetLogLineColour());
    view->SetBackgroundColour(FHost.GetGraphBackgroundColour());
    const double* x = ColumnOf(FData, cmb3Dx);
    const double* y = ColumnOf(FData, cmb3Dy);
    const double* z = ColumnOf(FData, cmb3Dz);
    if (!x || !y || !z) {
        view->update();
        return;
    }
    view->SetAxisName(0, cmb3Dz->currentText());
    view->SetAxisName(1, cmb3Dy->currentText());
    view->SetAxisName(2, cmb3Dx->currentText());
    Log3DFrame->lblXname->setText(cmb3Dx->currentText());
    Log3DFrame->lblYname->setText(cmb3Dy->currentText());
    Log3DFrame->lblZname->setText(cmb3Dz->currentText());
    const int start = trkStart3D->value(), end = trkEnd3D->value();
    if (start > end) {
        view->update();
        return;
    }
    // Extremes from the points themselves: times and other large values run past any
    // fixed starting value. A row without one of its three values has no point.
    double lo[3], hi[3];
    std::fill(std::begin(lo), std::end(lo), std::numeric_limits<double>::infinity());
    std::fill(std::begin(hi), std::end(hi), -std::numeric_limits<double>::infinity());
    view->Reserve(end - start + 1);
    const unsigned char* keep =
        FRowMask && FRowMask->size() == size_t(FData.RowCount()) ? FRowMask->data() : nullptr;
    for (int r = start; r <= end; ++r) {
        if (keep && !keep[r]) continue;
        const double v[3] = {z[r], y[r], x[r]};
        if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) continue;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
        view->AddPoint(v[0], v[1], v[2], TRot3D::PointDot);
    }
    for (int a = 0; a < 3 && lo[a] <= hi[a]; ++a) {
        view->SetOrigin(a, (lo[a] + hi[a]) / 2);
        view->SetScale(a, 2000 / std::max(1.0, hi[a] - lo[a]));
    }
    view->update();
}

void TLog3DPage::SetRowMask(const std::vector<unsigned char>* mask)
{
    FRowMask = mask;
    Draw3DPlot();
}
