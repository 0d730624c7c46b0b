#include "LogCellTablePage.h"

#include "LogReader.h"
#include "LogViewSettings.h"

#include "Colours.h"
#include "Dialogs.h"
#include "Settings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int DefaultBreakpoints = 16;

const QColor BelowColour(40, 100, 230), AboveColour(220, 50, 40);

// The first item whose caption holds one of the words, tried in order; else the fallback.
int FirstOf(const QComboBox* combo, std::initializer_list<const char*> words, int fallback)
{
    for (const char* w : words)
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).contains(QLatin1String(w), Qt::CaseInsensitive)) return i;
    return std::clamp(fallback, 0, std::max(0, combo->count() - 1));
}

int ExactItem(const QComboBox* combo, const QString& text)
{
    return text.isEmpty() ? -1 : combo->findText(text, Qt::MatchExactly);
}

// A round step (1, 2, 2.5 or 5 times a power of ten) at least as large as the value.
double RoundStep(double v)
{
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (v <= m * p * (1 + 1e-9)) return m * p;
    return 10 * p;
}

// Sixteen or fewer breakpoints at round steps over the column's values.
std::vector<double> DefaultBreaks(const TLogData& data, int column)
{
    if (column < 0 || column >= data.ColumnCount()) return {0};
    const double lo = data.Minimum[size_t(column)], hi = data.Maximum[size_t(column)];
    if (std::isnan(lo) || std::isnan(hi) || !std::isfinite(hi - lo)) return {0};
    if (hi <= lo) return {lo};
    const double step = RoundStep((hi - lo) / (DefaultBreakpoints - 1));
    const double first = std::floor(lo / step) * step;
    const int count =
        std::clamp(int(std::ceil((hi - first) / step - 1e-9)) + 1, 2, DefaultBreakpoints);
    const std::vector<double> even =
        EvenBreakpoints(first, first + step * (count - 1), count).Values;
    return even.empty() ? std::vector<double>{lo} : even;
}

// 14.7 for an air/fuel ratio, 1 for lambda, else 0 (a correction).
double DefaultTarget(const QString& caption)
{
    const QString c = caption.toLower();
    if (c.contains(QLatin1String("lambda"))) return 1;
    if (c.contains(QLatin1String("afr")) || c.contains(QLatin1String("air/fuel ratio")) ||
        c.contains(QLatin1String("a/f ratio")) || c.contains(QLatin1String("wideband")))
        return 14.7;
    return 0;
}

} // namespace

TLogCellTablePage::TLogCellTablePage(const TLogData& data, const TLogComparison& comparison,
                                     const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent), FData(data), FComparison(comparison), FHost(host)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(2, 2, 2, 2);
    auto* controls = new QGridLayout;
    page->addLayout(controls);

    auto combo = [this] {
        auto* c = new QComboBox(this);
        c->setMinimumContentsLength(24);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
    cmbX = combo();
    cmbY = combo();
    cmbZ = combo();
    cmbKnock = combo();
    edtXBreaks = new QLineEdit(this);
    edtYBreaks = new QLineEdit(this);
    for (QLineEdit* e : {edtXBreaks, edtYBreaks})
        e->setToolTip(QStringLiteral("Breakpoints with blanks or commas between them; an axis "
                                     "copied from a ROM editor can be pasted here."));
    btnXRange = new QPushButton(QStringLiteral("From Range..."), this);
    btnYRange = new QPushButton(QStringLiteral("From Range..."), this);
    cmbStatistic = new QComboBox(this);
    cmbStatistic->addItems(CellStatisticNames());
    chkWeighted = new QCheckBox(QStringLiteral("Weighted (4 cells)"), this);
    chkWeighted->setToolTip(QStringLiteral(
        "Each row counts in the four cells around it, by how near it is to each, as the ECU "
        "interpolates its maps."));
    spnHits = new QSpinBox(this);
    spnHits->setRange(0, 1000000);
    spnHits->setValue(5);
    spnHits->setToolTip(QStringLiteral("Cells reached by fewer rows are left blank."));
    edtTarget = new QLineEdit(QStringLiteral("0"), this);
    edtTarget->setFixedWidth(70);
    edtTarget->setToolTip(
        QStringLiteral("Cells below the target are blue, above it red, at it white."));
    cmbSource = new QComboBox(this);
    cmbSource->addItems(
        {QStringLiteral("This log"), QStringLiteral("Compared log"), QStringLiteral("Difference")});
    cmbSource->setEnabled(false);
    btnCopy = new QPushButton(QStringLiteral("Copy"), this);
    btnCopy->setToolTip(QStringLiteral("The table with its axes, tab-separated, as a ROM editor "
                                       "pastes a table."));
    btnSaveCsv = new QPushButton(QStringLiteral("Save Table as CSV..."), this);

    controls->addWidget(label("X Axis"), 0, 0);
    controls->addWidget(cmbX, 0, 1);
    controls->addWidget(edtXBreaks, 0, 2, 1, 5);
    controls->addWidget(btnXRange, 0, 7);
    controls->addWidget(label("Y Axis"), 1, 0);
    controls->addWidget(cmbY, 1, 1);
    controls->addWidget(edtYBreaks, 1, 2, 1, 5);
    controls->addWidget(btnYRange, 1, 7);
    controls->addWidget(label("Values"), 2, 0);
    controls->addWidget(cmbZ, 2, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(cmbStatistic);
    row->addWidget(chkWeighted);
    row->addWidget(label("Minimum hits"));
    row->addWidget(spnHits);
    row->addWidget(label("Target"));
    row->addWidget(edtTarget);
    row->addStretch(1);
    controls->addLayout(row, 2, 2, 1, 6);
    controls->addWidget(label("Knock column"), 3, 0);
    controls->addWidget(cmbKnock, 3, 1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(label("Show"));
    row2->addWidget(cmbSource);
    row2->addWidget(btnCopy);
    row2->addWidget(btnSaveCsv);
    row2->addStretch(1);
    controls->addLayout(row2, 3, 2, 1, 6);
    controls->setColumnStretch(2, 1);

    lblError = new QLabel(this);
    lblError->setStyleSheet(QStringLiteral("color: #c00000"));
    lblError->setWordWrap(true);
    lblError->hide();
    page->addWidget(lblError);
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    page->addWidget(lblStatus);

    grdCells = new QTableWidget(this);
    grdCells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCells->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCells->horizontalHeader()->setDefaultSectionSize(
        grdCells->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00")) + 8);
    grdCells->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdCells->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdCells->verticalHeader()->setDefaultSectionSize(grdCells->fontMetrics().height() + 6);
    page->addWidget(grdCells, 1);

    connect(cmbX, &QComboBox::currentIndexChanged, this,
            [this] { ColumnChanged(cmbX, edtXBreaks); });
    connect(cmbY, &QComboBox::currentIndexChanged, this,
            [this] { ColumnChanged(cmbY, edtYBreaks); });
    connect(cmbZ, &QComboBox::currentIndexChanged, this, [this] { ZChanged(); });
    connect(cmbKnock, &QComboBox::currentIndexChanged, this, [this] { KnockChanged(); });
    connect(edtXBreaks, &QLineEdit::editingFinished, this,
            [this] { BreakpointsEdited(edtXBreaks, cmbX); });
    connect(edtYBreaks, &QLineEdit::editingFinished, this,
            [this] { BreakpointsEdited(edtYBreaks, cmbY); });
    connect(btnXRange, &QPushButton::clicked, this, [this] { FromRangeClick(edtXBreaks, cmbX); });
    connect(btnYRange, &QPushButton::clicked, this, [this] { FromRangeClick(edtYBreaks, cmbY); });
    for (QComboBox* c : {cmbStatistic, cmbSource})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Recalculate(); });
    connect(chkWeighted, &QCheckBox::toggled, this, [this] { Recalculate(); });
    connect(spnHits, &QSpinBox::valueChanged, this, [this] { Recalculate(); });
    connect(edtTarget, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double v = edtTarget->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            edtTarget->setText(LogValueText(FSettings.Targets.value(cmbZ->currentText(), 0)));
            return;
        }
        FSettings.Targets.insert(cmbZ->currentText(), v);
        Recalculate();
    });
    connect(grdCells, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClick(c, r); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnSaveCsv, &QPushButton::clicked, this, [this] { btnSaveCsvClick(); });
}

void TLogCellTablePage::Fill()
{
    FFilling = true;
    FSaved = FSettings = TLogCellTableSettings::Load(TSettingsStore::Instance());
    for (QComboBox* c : {cmbX, cmbY, cmbZ, cmbKnock}) {
        c->clear();
        if (c == cmbKnock) c->addItem(QStringLiteral("(none)"), -1);
        for (int p = 0; p < FData.ColumnCount(); ++p)
            c->addItem(FData.ParamNames[p], p);
    }
    auto pick = [](QComboBox* c, const QString& remembered, int fallback) {
        const int i = ExactItem(c, remembered);
        c->setCurrentIndex(i >= 0 ? i : fallback);
    };
    pick(cmbX, FSettings.XColumn, FirstOf(cmbX, {"Engine Speed", "rpm"}, 0));
    pick(cmbY, FSettings.YColumn,
         FirstOf(cmbY,
                 {"Engine Load", "Load", "Mass Air", "Air Flow", "Airflow", "Manifold Relative",
                  "Boost", "Manifold", "MAP"},
                 1));
    pick(cmbZ, FSettings.ZColumn,
         FirstOf(cmbZ,
                 {"AFR", "Air/Fuel", "Wideband", "Lambda", "A/F Correction", "Knock", "Ignition"},
                 2));
    const int knock = ExactItem(cmbKnock, FSettings.KnockColumn);
    cmbKnock->setCurrentIndex(knock >= 0 ? knock : FindKnockColumn(FData.ParamNames) + 1);
    cmbStatistic->setCurrentIndex(FSettings.Statistic);
    chkWeighted->setChecked(FSettings.Weighted);
    spnHits->setValue(FSettings.MinimumHits);
    ColumnChanged(cmbX, edtXBreaks);
    ColumnChanged(cmbY, edtYBreaks);
    ZChanged();
    FFilling = false;
    KnockChanged();
}

void TLogCellTablePage::ComparisonChanged()
{
    cmbSource->setEnabled(FComparison.Active());
    FTheirKnock = {};
    if (FComparison.Active()) {
        const int mine = cmbKnock->currentData().toInt();
        if (mine >= 0 && size_t(mine) < FComparison.Columns.size())
            FTheirKnock = FindKnockEvents(FComparison.Other, FComparison.Columns[size_t(mine)]);
    }
    Recalculate();
}

void TLogCellTablePage::SetRowMask(const std::vector<unsigned char>* mask)
{
    FRowMask = mask;
    Recalculate();
}

void TLogCellTablePage::ColumnChanged(QComboBox* combo, QLineEdit* edit)
{
    const int column = combo->currentData().toInt();
    const QString caption = combo->currentText();
    // The breakpoints last used with this column, else round ones over its values.
    const TBreakpoints remembered = ParseBreakpoints(FSettings.Breakpoints.value(caption));
    edit->setText(remembered.Error.isEmpty() ? BreakpointsText(remembered.Values)
                                             : BreakpointsText(DefaultBreaks(FData, column)));
    Recalculate();
}

void TLogCellTablePage::ZChanged()
{
    const QString caption = cmbZ->currentText();
    edtTarget->setText(LogValueText(FSettings.Targets.value(caption, DefaultTarget(caption))));
    Recalculate();
}

void TLogCellTablePage::KnockChanged()
{
    if (FFilling) return;
    Knock = FindKnockEvents(FData, cmbKnock->currentData().toInt());
    emit KnockEventsFound(Knock.Starts);
    ComparisonChanged();
}

void TLogCellTablePage::BreakpointsEdited(QLineEdit* edit, QComboBox* column)
{
    const TBreakpoints b = ParseBreakpoints(edit->text());
    if (b.Error.isEmpty()) {
        // Shown as they will be read back.
        edit->setText(BreakpointsText(b.Values));
        FSettings.Breakpoints.insert(column->currentText(), edit->text());
    }
    Recalculate();
}

void TLogCellTablePage::FromRangeClick(QLineEdit* edit, QComboBox* column)
{
    TDialogs& dialogs = FHost.GetDialogs();
    const std::vector<double> now = DefaultBreaks(FData, column->currentData().toInt());
    const auto answer = dialogs.InputBox(
        QStringLiteral("From Range"),
        QStringLiteral("First breakpoint, last breakpoint and how many (such as 0, 7000, 15):"),
        BreakpointsText({now.front(), now.back(), double(now.size() < 2 ? 2 : now.size())}));
    if (!answer) return;
    const QStringList parts =
        answer->split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    bool ok[3] = {};
    const double first = parts.size() == 3 ? parts[0].toDouble(&ok[0]) : 0;
    const double last = parts.size() == 3 ? parts[1].toDouble(&ok[1]) : 0;
    const int count = parts.size() == 3 ? parts[2].toInt(&ok[2]) : 0;
    if (!ok[0] || !ok[1] || !ok[2]) {
        dialogs.Error(QStringLiteral("'") + *answer +
                      QStringLiteral("' is not a first breakpoint, a last and a count (such as "
                                     "0, 7000, 15)."));
        return;
    }
    const TBreakpoints b = EvenBreakpoints(first, last, count);
    if (!b.Error.isEmpty()) {
        dialogs.Error(b.Error);
        return;
    }
    edit->setText(BreakpointsText(b.Values));
    BreakpointsEdited(edit, column);
}

TCellTableOptions TLogCellTablePage::Options(bool* ok) const
{
    TCellTableOptions o;
    o.XColumn = cmbX->currentData().toInt();
    o.YColumn = cmbY->currentData().toInt();
    o.ZColumn = cmbZ->currentData().toInt();
    o.Statistic = TCellStatistic(std::max(0, cmbStatistic->currentIndex()));
    o.Weighted = chkWeighted->isChecked();
    o.MinimumHits = spnHits->value();
    o.RowMask = FRowMask;
    o.KnockRows = &Knock.Rows;
    QStringList errors;
    const TBreakpoints x = ParseBreakpoints(edtXBreaks->text());
    const TBreakpoints y = ParseBreakpoints(edtYBreaks->text());
    if (!x.Error.isEmpty()) errors << QStringLiteral("X breakpoints: ") + x.Error;
    if (!y.Error.isEmpty()) errors << QStringLiteral("Y breakpoints: ") + y.Error;
    o.XBreaks = x.Values;
    o.YBreaks = y.Values;
    lblError->setText(errors.join(QLatin1Char('\n')));
    if (ok) *ok = errors.isEmpty();
    return o;
}

bool TLogCellTablePage::ComparedOptions(TCellTableOptions& o) const
{
    const std::vector<int>& shared = FComparison.Columns;
    for (int* c : {&o.XColumn, &o.YColumn, &o.ZColumn}) {
        if (*c < 0 || size_t(*c) >= shared.size() || shared[size_t(*c)] < 0) return false;
        *c = shared[size_t(*c)];
    }
    // The filter is of this log's rows.
    o.RowMask = nullptr;
    o.KnockRows = &FTheirKnock.Rows;
    return true;
}

void TLogCellTablePage::Recalculate()
{
    if (FFilling) return;
    bool ok = false;
    const TCellTableOptions o = Options(&ok);
    FMine = ok ? MakeLogCellTable(FData, o) : TLogCellTable();
    FTheirs = TLogCellTable();
    const int source = FComparison.Active() ? cmbSource->currentIndex() : ThisLog;
    if (ok && source != ThisLog) {
        TCellTableOptions theirs = o;
        if (ComparedOptions(theirs))
            FTheirs = MakeLogCellTable(FComparison.Other, theirs);
        else
            lblError->setText(QStringLiteral("The compared log does not have every column of "
                                             "the table."));
    }
    FShown = source == ThisLog       ? FMine
             : source == ComparedLog ? FTheirs
                                     : LogCellTableDifference(FMine, FTheirs);
    lblError->setVisible(!lblError->text().isEmpty());
    FMarkedCell = {-1, -1};
    SaveSettings();
    ShowTable();
}

void TLogCellTablePage::SaveSettings()
{
    if (FFilling) return;
    FSettings.XColumn = cmbX->currentText();
    FSettings.YColumn = cmbY->currentText();
    FSettings.ZColumn = cmbZ->currentText();
    FSettings.KnockColumn = cmbKnock->currentIndex() > 0 ? cmbKnock->currentText() : QString();
    FSettings.Statistic = std::max(0, cmbStatistic->currentIndex());
    FSettings.Weighted = chkWeighted->isChecked();
    FSettings.MinimumHits = spnHits->value();
    // Written when a choice changes, not whenever the table is made again: a write of the
    // store costs more than the table.
    if (FSettings == FSaved) return;
    FSettings.Save(TSettingsStore::Instance());
    FSaved = FSettings;
}

double TLogCellTablePage::Target() const
{
    bool ok = false;
    const double v = edtTarget->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

int TLogCellTablePage::Decimals() const
{
    const auto s = TCellStatistic(cmbStatistic->currentIndex());
    if (s == TCellStatistic::Count || s == TCellStatistic::KnockCount)
        return chkWeighted->isChecked() ? 1 : 0;
    // Small values (lambda, a correction) get one more.
    const int z = cmbZ->currentData().toInt();
    if (z >= 0 && z < FData.ColumnCount() &&
        std::max(std::fabs(FData.Minimum[size_t(z)]), std::fabs(FData.Maximum[size_t(z)])) < 10)
        return 3;
    return 2;
}

QString TLogCellTablePage::CopyText() const
{
    return LogCellTableText(FShown, QLatin1Char('\t'), Decimals());
}

QColor TLogCellTablePage::CellColour(double value) const
{
    if (std::isnan(value)) return palette().color(QPalette::Base);
    const double t = FExtent > 0 ? std::clamp((value - Target()) / FExtent, -1.0, 1.0) : 0;
    return Blend(Qt::white, t < 0 ? BelowColour : AboveColour, std::fabs(t));
}

QString TLogCellTablePage::CellTip(int x, int y) const
{
    const bool weighted = chkWeighted->isChecked();
    auto about = [&](const TLogCellTable& t) {
        if (x >= t.Width() || y >= t.Height()) return QStringLiteral("no data");
        const TLogCell& c = t.At(x, y);
        QString s = (weighted ? CellValueText(c.Hits, 2) : LogValueText(c.Hits)) +
                    (c.Hits == 1 ? QStringLiteral(" hit") : QStringLiteral(" hits"));
        if (!std::isnan(c.Low))
            s += QStringLiteral(", range ") + LogValueText(c.Low) + QStringLiteral(" to ") +
                 LogValueText(c.High);
        return s;
    };
    const int source = FComparison.Active() ? cmbSource->currentIndex() : ThisLog;
    QString head = cmbX->currentText() + QStringLiteral(" ") +
                   LogValueText(FShown.XBreaks[size_t(x)]) + QStringLiteral(", ") +
                   cmbY->currentText() + QStringLiteral(" ") +
                   LogValueText(FShown.YBreaks[size_t(y)]) + QLatin1Char('\n');
    if (source == Difference)
        return head + QStringLiteral("This log: ") + about(FMine) +
               QStringLiteral("\nCompared log: ") + about(FTheirs);
    return head + about(source == ComparedLog ? FTheirs : FMine);
}

void TLogCellTablePage::ShowTable()
{
    const int w = FShown.Width(), h = FShown.Height();
    double placed = 0;
    FExtent = 0;
    const double target = Target();
    for (const TLogCell& c : FShown.Cells) {
        if (!std::isnan(c.Value)) FExtent = std::max(FExtent, std::fabs(c.Value - target));
        placed += c.Hits;
    }
    grdCells->clear();
    grdCells->setColumnCount(w);
    grdCells->setRowCount(h);
    QStringList xs, ys;
    for (double v : FShown.XBreaks)
        xs << LogValueText(v);
    for (double v : FShown.YBreaks)
        ys << LogValueText(v);
    grdCells->setHorizontalHeaderLabels(xs);
    grdCells->setVerticalHeaderLabels(ys);
    const int decimals = Decimals();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = FShown.At(x, y).Value;
            auto* item = new QTableWidgetItem(CellValueText(v, decimals));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!std::isnan(v)) {
                const QColor back = CellColour(v);
                item->setBackground(back);
                item->setForeground(back.lightness() < 140 ? QColor(Qt::white) : QColor(Qt::black));
            }
            item->setToolTip(CellTip(x, y));
            grdCells->setItem(y, x, item);
        }

    QString status;
    if (w > 0)
        status = QStringLiteral("%1 rows in the table; blue below the target, red above. Click "
                                "a cell to mark its rows on the time graphs.")
                     .arg(LogValueText(std::round(placed)));
    const int knock = cmbKnock->currentData().toInt();
    if (knock >= 0)
        status += QStringLiteral("  Knock: %1 events in %2.")
                      .arg(Knock.Starts.size())
                      .arg(cmbKnock->currentText());
    else if (TCellStatistic(cmbStatistic->currentIndex()) == TCellStatistic::KnockCount)
        status += QStringLiteral("  No knock column: choose one.");
    lblStatus->setText(status.trimmed());
}

void TLogCellTablePage::CellClick(int x, int y)
{
    if (x < 0 || y < 0 || x >= FShown.Width() || y >= FShown.Height()) return;
    const bool again = FMarkedCell == std::pair(x, y);
    FMarkedCell = again ? std::pair(-1, -1) : std::pair(x, y);
    const int source = FComparison.Active() ? cmbSource->currentIndex() : ThisLog;
    const bool compared = source == ComparedLog;
    std::vector<int> rows;
    if (!again) {
        TCellTableOptions o = Options();
        if (!compared || ComparedOptions(o))
            rows = LogCellRows(compared ? FComparison.Other : FData, o, x, y);
    }
    emit RowsMarked(rows, compared);
    if (again)
        lblStatus->setText(QStringLiteral("No rows marked."));
    else
        lblStatus->setText(
            QStringLiteral("%1 rows of the cell at %2, %3 marked on the time "
                           "graphs%4. Click it again to clear them.")
                .arg(rows.size())
                .arg(LogValueText(FShown.XBreaks[size_t(x)]))
                .arg(LogValueText(FShown.YBreaks[size_t(y)]))
                .arg(compared ? QStringLiteral(" (the compared log's)") : QString()));
}

void TLogCellTablePage::btnCopyClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(CopyText());
}

bool TLogCellTablePage::SaveCsv(const QString& fileName)
{
    QSaveFile file(fileName);
    const QByteArray bytes =
        LogCellTableText(FShown, QLatin1Char(','), Decimals(), QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        FHost.GetDialogs().Error(QStringLiteral("Unable to save the table to '") + fileName +
                                 QStringLiteral("' (") + file.errorString() + QStringLiteral(")."));
        return false;
    }
    return true;
}

void TLogCellTablePage::btnSaveCsvClick()
{
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Save Table as CSV");
    options.Filter = QStringLiteral("CSV Files|*.CSV|All Files|*.*");
    options.DefaultExt = QStringLiteral("csv");
    options.StartFolder = StartFolder;
    options.FileName = QStringLiteral("table.csv");
    if (const auto file = FHost.GetDialogs().SaveFile(options)) SaveCsv(*file);
}
