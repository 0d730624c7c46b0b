#include "LogViewForm.h"

#include "LogComments.h"
#include "LogMathSettings.h"
#include "LogOpenProgress.h"
#include "LogPull.h"

#include "ChartAxes.h"
#include "ChartPicture.h"
#include "Log3DPage.h"
#include "LogCellTablePage.h"
#include "LogPerformancePage.h"
#include "LogPlot.h"
#include "LogSeries.h"
#include "LogTablePage.h"
#include "LogTimeGraphsPage.h"
#include "LogXYPage.h"
#include "MathChannelForm.h"
#include "MathChannelsForm.h"
#include "Settings.h"
#include "TextCodec.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int ViewerHeight = 450;

const char* const TipsText =
    "When viewing graphs, the view can be zoomed by selecting a range using the mouse.\n"
    "The graph view can be returned to normal by clicking the right mouse button.\n"
    "Once zoomed in, the graphs may be panned by selecting pan from the toolbar,\n"
    "then dragging the mouse pointer across one of the graphs.\n"
    "\n"
    "The data values relating to a point may be shown by clicking on that point.\n"
    "The data values then appear at the top right of each graph.\n"
    "The data point is then also highlighted on the data table for easy location.\n"
    "\n"
    "The 2D custom graphing feature may be used to discover relationships between different "
    "parameters.\n"
    "For example: Take a log of RPM and Manifold Relative Pressure, and load this into the log "
    "viewer.\n"
    "The boost curve can then be plotted by selecting MRP for the Y Axis and RPM for the X axis.\n"
    "\n"
    "The 3D custom graphing feature may be used to discover more complex relationships.\n"
    "For example, plot ignition timing against RPM and boost pressure.\n"
    "With enough data points, this will produce a 'surface' which is effectively the ECU's "
    "ignition map.";

// A page of the window's tabs, with a fresh layout of the given kind and 2-pixel margins.
template <class Layout> Layout* AddPage(QTabWidget* tabs, QWidget*& page, const QString& caption)
{
    page = new QWidget;
    tabs->addTab(page, caption);
    auto* layout = new Layout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

} // namespace

TfrmLogViewer::TfrmLogViewer(const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), FHost(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Log Viewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    pgcPages = new QTabWidget(this);
    layout->addLayout(BuildFilterRow());
    layout->addWidget(pgcPages);
    BuildTimeGraphsPage();
    TablePage = new TLogTablePage(Data);
    pgcPages->addTab(TablePage, QStringLiteral("Data Table"));
    XYPage = new TLogXYPage(Data, FHost);
    pgcPages->addTab(XYPage, QStringLiteral("Custom 2D Graphing"));
    connect(XYPage, &TLogXYPage::RowPicked, TablePage, &TLogTablePage::Select);
    Plot3DPage = new TLog3DPage(Data, FHost);
    pgcPages->addTab(Plot3DPage, QStringLiteral("Custom 3D Graphing"));
    CellTablePage = new TLogCellTablePage(Data, Comparison, FHost);
    pgcPages->addTab(CellTablePage, QStringLiteral("Table"));
    connect(CellTablePage, &TLogCellTablePage::RowsMarked, TimeGraphsPage,
            &TLogTimeGraphsPage::SetMarkedRows);
    connect(CellTablePage, &TLogCellTablePage::KnockEventsFound, TimeGraphsPage,
            &TLogTimeGraphsPage::SetKnockRows);
    PerformancePage = new TLogPerformancePage(Data, [this](double time) {
        return std::isfinite(ClockStart)
                   ? ClockText(time, false)
                   : QString::number(time / 1000, 'f', 2) + QStringLiteral(" s");
    });
    pgcPages->addTab(PerformancePage, QStringLiteral("Performance"));
    connect(PerformancePage, &TLogPerformancePage::RunChosen, this, &TfrmLogViewer::ShowTimes);
    BuildCommentsPage();
    BuildTipsPage();
    pgcPages->setCurrentWidget(TimeGraphsPage);
}

TfrmLogViewer::~TfrmLogViewer()
{
    Unregister();
}

void TfrmLogViewer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (FPainted)
        return;
    FPainted = true;
    emit FirstPainted();
}

void TfrmLogViewer::closeEvent(QCloseEvent* event)
{
    Plot3DPage->Stop();
    Unregister();
    event->accept();
}

void TfrmLogViewer::Unregister()
{
    if (FRegistered) {
        FRegistered = false;
        FHost.Unregister(this);
    }
}

TfrmLogViewer* TfrmLogViewer::Open(const TToolWindowHost& host, const QString& fileName)
{
    // Read before the window is made: a cancelled read leaves nothing behind.
    std::optional<TLogReadResult> read = ReadLogShowingProgress(fileName);
    if (!read) return nullptr;
    auto* viewer = new TfrmLogViewer(host);
    if (!viewer->LoadLog(fileName, std::move(*read))) {
        delete viewer;
        return nullptr;
    }
    const QScreen* screen = viewer->screen();
    viewer->setGeometry(
        FirstGeometry(host.GetToolWindowArea(), screen ? screen->availableGeometry() : QRect()));
    viewer->show();
    host.Register(viewer);
    viewer->FRegistered = true;
    return viewer;
}

QRect TfrmLogViewer::FirstGeometry(const QRect& toolArea, const QRect& screen)
{
    // Most of the room there is: a log's graphs are read together, not two at a time. The
    // rest is left for the window's frame.
    if (toolArea.isValid())
        return QRect(
            toolArea.left(), toolArea.top(), toolArea.width(),
            std::max(std::min(ViewerHeight, toolArea.height()), toolArea.height() * 9 / 10));
    if (screen.isValid()) {
        const QSize size(screen.width() * 9 / 10, screen.height() * 17 / 20);
        return QRect(screen.left() + (screen.width() - size.width()) / 2,
                     screen.top() + (screen.height() - size.height()) / 2, size.width(),
                     size.height());
    }
    return QRect(0, 0, 1024, 768);
}

// ---------------------------------------------------------------- pages

void TfrmLogViewer::BuildTimeGraphsPage()
{
    QWidget* page = TimeGraphsPage = new TLogTimeGraphsPage(Data, Comparison, FHost);
    pgcPages->addTab(page, QStringLiteral("Time Graphs"));
    connect(TimeGraphsPage, &TLogTimeGraphsPage::TimesZoomed, this,
            [this](double lower, double upper) {
                // The custom graph follows the zoomed window.
                XYPage->FollowTimes(lower, upper);
            });
    connect(TimeGraphsPage, &TLogTimeGraphsPage::RowPicked, this,
            [this](int row, int line) { TablePage->Select(row, line); });
    connect(TimeGraphsPage, &TLogTimeGraphsPage::CompareDragged, this,
            [this](double by) { SetCompareOffset(Comparison.Offset + by); });

    btnAddCompare = new QPushButton(QStringLiteral("Add Log to Compare..."), page);
    TimeGraphsPage->AddTool(btnAddCompare);
    connect(btnAddCompare, &QPushButton::clicked, this, [this] { btnAddCompareClick(); });
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(new QLabel(QStringLiteral("Offset (ms)"), page));
    edtCompareOffset = new QLineEdit(QStringLiteral("0"), page);
    edtCompareOffset->setFixedWidth(70);
    edtCompareOffset->setToolTip(
        QStringLiteral("Moves the compared log in time; or drag a graph with Shift held."));
    edtCompareOffset->setEnabled(false);
    offsetRow->addWidget(edtCompareOffset);
    TimeGraphsPage->AddTool(offsetRow);
    connect(edtCompareOffset, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double v = edtCompareOffset->text().trimmed().toDouble(&ok);
        SetCompareOffset(ok && std::isfinite(v) ? std::round(v) : Comparison.Offset);
    });
    btnSavePicture = new QPushButton(QStringLiteral("Save Graphs as Picture..."), page);
    TimeGraphsPage->AddTool(btnSavePicture);
    connect(btnSavePicture, &QPushButton::clicked, this, [this] { btnSavePictureClick(); });
    btnSendPull = new QPushButton(QStringLiteral("Send Pull to Road Dyno"), page);
    btnSendPull->setToolTip(QStringLiteral(
        "The zoomed time range, or the log's full-throttle pull, as a road dyno run."));
    btnSendPull->setVisible(bool(FHost.SendPullToRoadDyno));
    TimeGraphsPage->AddTool(btnSendPull);
    connect(btnSendPull, &QPushButton::clicked, this, [this] { btnSendPullClick(); });

    // What was left out of the file, if anything: said here rather than in a message box.
    lblNotes = new QLabel(page);
    lblNotes->setWordWrap(true);
    lblNotes->hide();
    TimeGraphsPage->AddBanner(lblNotes);
    lblCompare = new QLabel(page);
    lblCompare->setWordWrap(true);
    lblCompare->hide();
    TimeGraphsPage->AddBanner(lblCompare);
}

void TfrmLogViewer::BuildCommentsPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabComments, QStringLiteral("Log File Comments"));
    memoComments = new QPlainTextEdit(tabComments);
    memoComments->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->addWidget(memoComments, 1);
    btnResaveComments = new QPushButton(QStringLiteral("Resave Comments"), tabComments);
    auto* row = new QHBoxLayout;
    row->addWidget(btnResaveComments);
    row->addStretch(1);
    page->addLayout(row);
    connect(btnResaveComments, &QPushButton::clicked, this, [this] { btnResaveCommentsClick(); });
}

void TfrmLogViewer::BuildTipsPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabTips, QStringLiteral("Tips"));
    memoTips = new QPlainTextEdit(tabTips);
    memoTips->setReadOnly(true);
    memoTips->setPlainText(QString::fromLatin1(TipsText));
    page->addWidget(memoTips);
}

// ---------------------------------------------------------------- loading

bool TfrmLogViewer::LoadLog(const QString& fileName)
{
    return LoadLog(fileName, ReadLogFile(fileName));
}

QStringList TfrmLogViewer::ShowMessages(const TLogReadResult& result)
{
    TDialogs& dialogs = FHost.GetDialogs();
    QStringList notes;
    for (const TLogMessage& m : result.Messages) {
        switch (m.Kind) {
        case TLogMessageKind::Note:
            notes << m.Text;
            break;
        case TLogMessageKind::Error:
            dialogs.Error(m.Text);
            break;
        case TLogMessageKind::Warning:
            dialogs.Warning(m.Text);
            break;
        case TLogMessageKind::Information:
            dialogs.Information(m.Text);
            break;
        }
    }
    return notes;
}

void TfrmLogViewer::UpdateCaption()
{
    QString title = QStringLiteral("Log Viewer - ") + FFileName;
    if (!std::isnan(ClockStart))
        title += QStringLiteral(" (started ") + ClockText(0, true) + QStringLiteral(")");
    if (Comparison.Active())
        title += QStringLiteral(" - compared with ") + QFileInfo(CompareFile).fileName();
    setWindowTitle(title);
}

bool TfrmLogViewer::LoadLog(const QString& fileName, TLogReadResult result)
{
    setWindowTitle(QStringLiteral("Log Viewer - ") + fileName);
    FFileName = fileName;
    LoadComments(fileName);
    const QStringList notes = ShowMessages(result);
    if (!result.Usable) return false;
    Data = std::move(result.Data);
    lblNotes->setText(notes.join(QStringLiteral("  ")));
    lblNotes->setVisible(!notes.isEmpty());
    if (!std::isnan(Data.ClockStart)) {
        // Clock times (since 1970): shown from the start, which the caption names.
        ClockStart = Data.ClockStart;
        for (double& t : Data.Times)
            t -= ClockStart;
        setWindowTitle(windowTitle() + QStringLiteral(" (started ") + ClockText(0, true) +
                       QStringLiteral(")"));
    }
    const auto [first, last] = std::minmax_element(Data.Times.begin(), Data.Times.end());
    FFirstTime = *first;
    FLastTime = *last;
    if (FLastTime <= FFirstTime) {
        // One instant: a range of a second around it.
        FFirstTime -= 500;
        FLastTime += 500;
    }
    FOwnColumns = Data.ColumnCount();
    MathChannels = TLogMathSettings::Load(TSettingsStore::Instance()).Channels;
    ApplyMathChannels();
    FillPages();
    FillFilterPresets();
    return true;
}

void TfrmLogViewer::LoadComments(const QString& fileName)
{
    const QString name = CommentsFileName(fileName);
    const TCommentsRead comments = ReadCommentsFile(name, MaxCommentsBytes);
    if (!comments.Found) {
        pgcPages->setTabVisible(pgcPages->indexOf(tabComments), false);
        CommentsFile.clear();
        return;
    }
    FCommentsPartial = comments.Partial;
    memoComments->setPlainText(comments.Text);
    CommentsFile = name;
    pgcPages->setTabVisible(pgcPages->indexOf(tabComments), true);
}

void TfrmLogViewer::FillPages()
{
    TimeGraphsPage->Fill(FFirstTime, FLastTime);
    XYPage->Fill();
    Plot3DPage->Fill();
    TablePage->Fill();
    CellTablePage->StartFolder = QFileInfo(FFileName).absolutePath();
    CellTablePage->Fill();
    PerformancePage->Fill();
}

void TfrmLogViewer::ShowTimes(double from, double to)
{
    pgcPages->setCurrentWidget(TimeGraphsPage);
    if (TimeGraphsPage->Graphs.empty()) return;
    // A little either side, so that the run's ends show.
    const double margin = std::max(500.0, (to - from) * 0.1);
    TLogPlot* plot = TimeGraphsPage->Graphs.front().Plot;
    plot->xAxis->setRange(from - margin, to + margin);
    plot->replot();
}

QString TfrmLogViewer::ClockText(double time, bool withDate) const
{
    return TLogTimeGraphsPage::ClockText(ClockStart, time, withDate);
}

// ---------------------------------------------------------------- a log to compare

bool TfrmLogViewer::AddCompareLog(const QString& fileName)
{
    TLogReadResult result = ReadLogFile(fileName);
    QStringList notes = ShowMessages(result);
    if (!result.Usable) return false;
    if (!result.Data.TimesAscending) {
        FHost.GetDialogs().Error(QStringLiteral("The times of '") + fileName +
                                 QStringLiteral("' do not run forwards; it cannot be compared."));
        return false;
    }
    // The user's channels on the compared log too, where it has their columns.
    FCompareOwnColumns = result.Data.ColumnCount();
    ::SetMathChannels(result.Data, FCompareOwnColumns, MathChannels);
    Comparison.Match(Data.ParamNames, std::move(result.Data));
    CompareFile = fileName;
    const QStringList& alone = Comparison.NotShared;
    const QColor pen = CompareColour();
    TimeGraphsPage->ShowComparison(pen);
    if (!alone.isEmpty())
        notes << QStringLiteral("Compared log ") + QFileInfo(fileName).fileName() +
                     QStringLiteral(": not in this log, not shown: ") +
                     alone.join(QStringLiteral(", "));
    notes.prepend(QStringLiteral("Compared with ") + QFileInfo(fileName).fileName() +
                  QStringLiteral("."));
    // Its colour shown, not named: a swatch of the compared log's lines before the text.
    lblCompare->setTextFormat(Qt::RichText);
    lblCompare->setText(
        QStringLiteral("<span style=\"color:%1\">&#9632;&#9632;</span> ").arg(pen.name()) +
        notes.join(QStringLiteral("  ")).toHtmlEscaped());
    lblCompare->show();
    edtCompareOffset->setEnabled(true);
    SetCompareOffset(0);
    UpdateCaption();
    TablePage->FitCaptions();
    TimeGraphsPage->Unzoom();
    CellTablePage->ComparisonChanged();
    return true;
}

QColor TfrmLogViewer::CompareColour() const
{
    // Away from the line colour and the background: its complement, unless that is grey.
    const QColor line = FHost.GetLogLineColour();
    QColor c(255 - line.red(), 255 - line.green(), 255 - line.blue());
    if (std::abs(c.lightness() - FHost.GetGraphBackgroundColour().lightness()) < 60)
        c = QColor(Qt::magenta);
    return c;
}

void TfrmLogViewer::SetCompareOffset(double ms)
{
    // Whole milliseconds in the box (a drag moves by fractions of one, kept underneath).
    edtCompareOffset->setText(LogValueText(std::round(ms) + 0.0));
    Comparison.Align(FFirstTime, ms);
    if (!Comparison.Active()) return;
    TimeGraphsPage->ComparisonMoved();
    TablePage->SetCompared(&Comparison);
}

void TfrmLogViewer::btnAddCompareClick()
{
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Add Log to Compare");
    // Other loggers' logs too: MegaLogViewer's .msl, text and .log files.
    options.Filter = QStringLiteral("CSV Log Files|*.CSV|Other Loggers' Logs|*.MSL;*.TXT;*.LOG|All Files|*.*");
    options.DefaultExt = QStringLiteral("CSV");
    options.StartFolder = QFileInfo(FFileName).absolutePath();
    if (const auto file = FHost.GetDialogs().OpenFile(options)) AddCompareLog(*file);
}

void TfrmLogViewer::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmLogViewer::dropEvent(QDropEvent* event)
{
    // A log dropped on a viewer is compared with the one it shows.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            AddCompareLog(url.toLocalFile());
            return;
        }
}

// ---------------------------------------------------------------- pulls

void TfrmLogViewer::btnSendPullClick()
{
    TDialogs& dialogs = FHost.GetDialogs();
    if (!FHost.SendPullToRoadDyno) {
        dialogs.Error(QString::fromLatin1(LogNoEngineSpeedText));
        return;
    }
    const QCPRange range = TimeGraphsPage->TimeRange();
    const bool zoomed = range.lower > FFirstTime + 1e-9 || range.upper < FLastTime - 1e-9;
    const TLogPull pull = ExtractLogPull(
        Data, zoomed ? std::optional(std::pair(range.lower, range.upper)) : std::nullopt);
    if (!pull.Error.isEmpty()) {
        dialogs.Error(pull.Error);
        return;
    }
    // The road dyno says itself why a pull makes no run.
    FHost.SendPullToRoadDyno(pull.Times, pull.Rpms,
                             QFileInfo(FFileName).fileName() + QStringLiteral(", ") + pull.Span);
}

// ---------------------------------------------------------------- pictures

QString TfrmLogViewer::PictureCaption() const
{
    const QCPRange range = TimeGraphsPage->TimeRange();
    QString text = QFileInfo(FFileName).fileName() + QStringLiteral(": ") +
                   LogValueText(std::round(range.lower)) + QStringLiteral(" ms to ") +
                   LogValueText(std::round(range.upper)) + QStringLiteral(" ms");
    if (!std::isnan(ClockStart))
        text += QStringLiteral(" (") + ClockText(range.lower, true) + QStringLiteral(" to ") +
                ClockText(range.upper, false) + QStringLiteral(")");
    if (Comparison.Active())
        text += QStringLiteral("; compared with ") + QFileInfo(CompareFile).fileName() +
                QStringLiteral(" at an offset of ") +
                LogValueText(std::round(Comparison.Offset) + 0.0) + QStringLiteral(" ms");
    return text;
}

bool TfrmLogViewer::SavePicture(const QString& fileName, QSize size)
{
    // The custom graph when its page is up, else the stack of checked time graphs.
    const std::vector<TLogPlot*> plots = pgcPages->currentWidget() == XYPage
                                             ? std::vector<TLogPlot*>{XYPage->RChart}
                                             : TimeGraphsPage->CheckedPlots();
    if (plots.empty() || size.width() < 50 || size.height() < 50) return false;
    // A document is printed: dark lines on a white page, whatever the screen's colours.
    const bool print = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    const QColor background = print ? QColor(Qt::white) : FHost.GetGraphBackgroundColour();
    if (print) SetPrintColours(plots, true);
    QFont font = this->font();
    const int captionHeight = QFontMetrics(font).height() + 8;
    // Each chart keeps its share of the height it has on the screen.
    double total = 0;
    for (TLogPlot* p : plots)
        total += p->height();
    const double scale = (size.height() - captionHeight) / std::max(1.0, total);

    const QString caption = PictureCaption();
    TChartPicture picture;
    picture.Size = size;
    picture.Title = caption;
    picture.Paint = [&](QCPPainter& painter, QSize) {
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        painter.setPen(ChartTextColour(background));
        painter.setFont(font);
        painter.drawText(QRect(6, 0, size.width() - 12, captionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, caption);
        double y = captionHeight;
        for (TLogPlot* p : plots) {
            const int h = int(std::lround(p->height() * scale));
            painter.save();
            painter.translate(0, std::round(y));
            p->toPainter(&painter, size.width(), std::max(20, h));
            painter.restore();
            y += h;
        }
    };
    const bool written = WriteChartPicture(fileName, picture).isEmpty();
    if (print) SetPrintColours(plots, false);
    return written;
}

void TfrmLogViewer::SetPrintColours(const std::vector<TLogPlot*>& plots, bool print)
{
    const QColor background = print ? QColor(Qt::white) : FHost.GetGraphBackgroundColour();
    // A light line colour darkened until it reads on white; a dark one kept.
    auto ink = [print](const QColor& c) {
        return print && c.lightness() > 100 ? c.darker(c.lightness() * 100 / 70) : c;
    };
    const QColor line = FHost.GetLogLineColour(), compared = CompareColour();
    for (TLogPlot* plot : plots) {
        StyleChart(plot, background);
        plot->SetCaptionColour(ChartTextColour(background));
        if (plot == XYPage->RChart) continue; // its pens below
        for (size_t g = 0; g < TimeGraphsPage->Graphs.size(); ++g) {
            if (TimeGraphsPage->Graphs[g].Plot != plot) continue;
            TimeGraphsPage->Graphs[g].Series->setPen(QPen(ink(line)));
            if (g < TimeGraphsPage->CompareSeries.size() && TimeGraphsPage->CompareSeries[g])
                TimeGraphsPage->CompareSeries[g]->setPen(QPen(ink(compared)));
        }
    }
    if (std::find(plots.begin(), plots.end(), XYPage->RChart) != plots.end()) {
        if (print)
            for (TLogSeries* series : XYPage->CustomSeries)
                series->setPen(QPen(ink(series->pen().color())));
        else
            XYPage->CustomGraphChange(); // its own colours again
    }
}

void TfrmLogViewer::btnSavePictureClick()
{
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Save Graphs as Picture");
    options.Filter = QStringLiteral("PNG Pictures|*.png|PDF Documents|*.pdf");
    options.DefaultExt = QStringLiteral("png");
    options.StartFolder = QFileInfo(FFileName).absolutePath();
    options.FileName = QFileInfo(FFileName).completeBaseName() + QStringLiteral(".png");
    TDialogs& dialogs = FHost.GetDialogs();
    const auto file = dialogs.SaveFile(options);
    if (!file) return;
    QWidget* shown = pgcPages->currentWidget() == XYPage ? static_cast<QWidget*>(XYPage->RChart)
                                                         : TimeGraphsPage->sbGraphs->widget();
    const QSize own(shown->width(), std::max(shown->height(), 100));
    const auto answer =
        dialogs.InputBox(QStringLiteral("Save Graphs as Picture"),
                         QStringLiteral("Size of the picture in pixels (width x height):"),
                         QStringLiteral("%1 x %2").arg(own.width()).arg(own.height()));
    if (!answer) return;
    const QStringList parts = answer->split(QLatin1Char('x'), Qt::SkipEmptyParts);
    bool okW = false, okH = false;
    const int w = parts.size() == 2 ? parts[0].trimmed().toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts[1].trimmed().toInt(&okH) : 0;
    if (!okW || !okH || w < 50 || h < 50 || w > 20000 || h > 20000) {
        dialogs.Error(QStringLiteral("'") + *answer +
                      QStringLiteral("' is not a picture size (such as 1280 x 800)."));
        return;
    }
    if (!SavePicture(*file, QSize(w, h)))
        dialogs.Error(QStringLiteral("Unable to save the picture to '") + *file +
                      QStringLiteral("'."));
}

// ---------------------------------------------------------------- comments

void TfrmLogViewer::btnResaveCommentsClick()
{
    if (CommentsFile.isEmpty()) return;
    if (FCommentsPartial) {
        // Only its start was read: writing the page back would cut the rest off.
        FHost.GetDialogs().Error(
            QStringLiteral("The comments file '") + CommentsFile +
            QStringLiteral("' is longer than %1 MB and only its start is shown; it is not saved, "
                           "so that nothing in it is lost.")
                .arg(MaxCommentsBytes >> 20));
        return;
    }
    const QString text = memoComments->toPlainText();
    // Written beside and then put in place: a failed write leaves the old comments.
    QString why;
    if (!WriteCommentsFile(CommentsFile,
                           text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')), &why))
        FHost.GetDialogs().Error(QStringLiteral("Unable to save the comments to '") + CommentsFile +
                                 QStringLiteral("' (") + why + QStringLiteral(")."));
}

// ---------------------------------------------------------------- math channels and filter

QLayout* TfrmLogViewer::BuildFilterRow()
{
    auto* rows = new QVBoxLayout;
    rows->setSpacing(1);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    edtFilter = new QLineEdit(this);
    edtFilter->setPlaceholderText(
        QStringLiteral("Rows to keep, e.g. [Throttle Opening Angle (%)] > 90 && [Coolant "
                       "Temperature] > 70 (Enter applies; empty shows all rows)"));
    row->addWidget(edtFilter, 1);
    cmbFilterPresets = new QComboBox(this);
    cmbFilterPresets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(cmbFilterPresets);
    btnAddMathChannel = new QPushButton(QStringLiteral("Add Math Channel..."), this);
    btnMathChannels = new QPushButton(QStringLiteral("Math Channels..."), this);
    row->addWidget(btnAddMathChannel);
    row->addWidget(btnMathChannels);
    lblFilter = new QLabel(this);
    lblFilter->setWordWrap(true);
    lblFilter->hide();
    rows->addWidget(lblFilter);
    lblMathNotes = new QLabel(this);
    lblMathNotes->setWordWrap(true);
    lblMathNotes->hide();
    rows->addWidget(lblMathNotes);
    connect(edtFilter, &QLineEdit::textChanged, this, [this] { FilterTextChanged(); });
    connect(edtFilter, &QLineEdit::returnPressed, this, [this] { ApplyFilter(edtFilter->text()); });
    connect(cmbFilterPresets, &QComboBox::activated, this, [this](int index) {
        if (index <= 0) return;
        edtFilter->setText(cmbFilterPresets->itemData(index).toString());
        ApplyFilter(edtFilter->text());
        cmbFilterPresets->setCurrentIndex(0);
    });
    connect(btnAddMathChannel, &QPushButton::clicked, this, [this] { btnAddMathChannelClick(); });
    connect(btnMathChannels, &QPushButton::clicked, this, [this] { btnMathChannelsClick(); });
    FillFilterPresets();
    return rows;
}

void TfrmLogViewer::FillFilterPresets()
{
    cmbFilterPresets->clear();
    cmbFilterPresets->addItem(QStringLiteral("Presets"));
    for (const TLogFilterPreset& p : LogFilterPresets(Data))
        cmbFilterPresets->addItem(p.Caption, p.Expression);
    cmbFilterPresets->setEnabled(cmbFilterPresets->count() > 1);
}

void TfrmLogViewer::FilterTextChanged()
{
    // Said as typed; applied only on Enter.
    const QString text = edtFilter->text().trimmed();
    TLogFormula formula;
    if (text.isEmpty() || formula.Compile(text, Data)) {
        lblFilter->setStyleSheet(QString());
        const bool pending = text != FFilterText;
        lblFilter->setText(pending ? QStringLiteral("Press Enter to apply the filter.")
                                   : FFilterStatus);
        lblFilter->setVisible(pending || FFiltered);
        return;
    }
    lblFilter->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblFilter->setText(formula.Error());
    lblFilter->show();
}

bool TfrmLogViewer::ApplyFilter(const QString& textIn)
{
    const QString text = textIn.trimmed();
    if (text.isEmpty()) {
        FRowMask.clear();
        FFiltered = false;
        FFilterText.clear();
        lblFilter->hide();
        ShareRowMask();
        return true;
    }
    std::vector<unsigned char> mask;
    const QString why = LogRowMask(Data, text, mask);
    if (!why.isEmpty()) {
        lblFilter->setStyleSheet(QStringLiteral("color: #c00000;"));
        lblFilter->setText(why);
        lblFilter->show();
        return false;
    }
    FRowMask = std::move(mask);
    FFiltered = true;
    FFilterText = text;
    const auto kept = std::count(FRowMask.begin(), FRowMask.end(), 1);
    FFilterStatus = QStringLiteral("The filter keeps %1 of %2 rows; the time graphs shade the "
                                   "rows it drops.")
                        .arg(kept)
                        .arg(FRowMask.size());
    lblFilter->setStyleSheet(QString());
    lblFilter->setText(FFilterStatus);
    lblFilter->show();
    ShareRowMask();
    return true;
}

void TfrmLogViewer::ShareRowMask()
{
    const std::vector<unsigned char>* mask = RowMask();
    TimeGraphsPage->SetRowMask(mask);
    XYPage->SetRowMask(mask);
    Plot3DPage->SetRowMask(mask);
    CellTablePage->SetRowMask(mask);
    emit RowMaskChanged();
}

void TfrmLogViewer::ApplyMathChannels()
{
    MathChannelNotes = ::SetMathChannels(Data, FOwnColumns, MathChannels);
    QStringList skipped;
    for (size_t i = 0; i < MathChannels.size(); ++i)
        if (const QString& why = MathChannelNotes[qsizetype(i)]; !why.isEmpty())
            skipped << MathChannels[i].Caption() + QStringLiteral(" (") + why + QLatin1Char(')');
    lblMathNotes->setText(QStringLiteral("Math channels not shown for this log: ") +
                          skipped.join(QStringLiteral("; ")) + QLatin1Char('.'));
    lblMathNotes->setVisible(!skipped.isEmpty());
}

void TfrmLogViewer::RefillPages()
{
    // The pages keep the zoom and the columns chosen in them, where those are still there.
    const QCPRange range = TimeGraphsPage->TimeRange();
    const bool zoomed = range.lower > FFirstTime + 1e-9 || range.upper < FLastTime - 1e-9;
    const std::vector<QComboBox*> combos = {XYPage->cmbX,
                                            XYPage->cmbY1,
                                            XYPage->cmbY2,
                                            XYPage->cmbY3,
                                            Plot3DPage->cmb3Dx,
                                            Plot3DPage->cmb3Dy,
                                            Plot3DPage->cmb3Dz,
                                            PerformancePage->cmbSpeed,
                                            PerformancePage->cmbEngineSpeed,
                                            PerformancePage->cmbGear};
    QStringList chosen;
    for (const QComboBox* c : combos)
        chosen << c->currentText();
    TimeGraphsPage->Refill(FFirstTime, FLastTime);
    XYPage->Fill();
    Plot3DPage->Fill();
    TablePage->Fill();
    CellTablePage->Fill(); // its choices are kept in the settings as they are made
    PerformancePage->Fill();
    for (size_t i = 0; i < combos.size(); ++i)
        if (const int item = combos[i]->findText(chosen[int(i)]); item >= 0)
            combos[i]->setCurrentIndex(item);
    if (zoomed && !TimeGraphsPage->Graphs.empty())
        TimeGraphsPage->Graphs.front().Plot->xAxis->setRange(range); // the others follow
    if (Comparison.Active()) {
        // Its channels made again as this log's were, and its columns matched again.
        const double offset = Comparison.Offset;
        ::SetMathChannels(Comparison.Other, FCompareOwnColumns, MathChannels);
        Comparison.Match(Data.ParamNames, std::move(Comparison.Other));
        TimeGraphsPage->ShowComparison(CompareColour());
        Comparison.Align(FFirstTime, offset);
        TimeGraphsPage->ComparisonMoved();
        TablePage->SetCompared(&Comparison);
        CellTablePage->ComparisonChanged();
    }
    FillFilterPresets();
    // A filter that named a channel now gone shows every row, with its error.
    if (FFiltered && !ApplyFilter(FFilterText)) {
        const QString why = lblFilter->text();
        ApplyFilter(QString());
        lblFilter->setStyleSheet(QStringLiteral("color: #c00000;"));
        lblFilter->setText(why);
        lblFilter->show();
    } else {
        ShareRowMask();
    }
    emit ColumnsChanged();
}

void TfrmLogViewer::SetMathChannels(std::vector<TMathChannel> channels)
{
    MathChannels = std::move(channels);
    TLogMathSettings{MathChannels}.Save(TSettingsStore::Instance());
    // The channels are read again as stored: what the next log will get.
    MathChannels = TLogMathSettings::Load(TSettingsStore::Instance()).Channels;
    ApplyMathChannels();
    RefillPages();
}

bool TfrmLogViewer::AddMathChannel(const TMathChannel& channel)
{
    // Tried on the names alone first: a wrong channel is not saved.
    if (const QString why = MathChannelProblem(Data.ParamNames, channel); !why.isEmpty()) {
        FHost.GetDialogs().Error(QStringLiteral("The math channel \"") + channel.Caption() +
                                 QStringLiteral("\" cannot be added to this log: ") + why +
                                 QLatin1Char('.'));
        return false;
    }
    std::vector<TMathChannel> channels = MathChannels;
    channels.push_back(channel);
    SetMathChannels(std::move(channels));
    return true;
}

void TfrmLogViewer::btnAddMathChannelClick()
{
    QStringList taken = Data.ParamNames;
    for (const TMathChannel& c : MathChannels)
        taken << c.Caption();
    TfrmMathChannel form(Data.ParamNames, taken, this);
    if (form.exec() == QDialog::Accepted) AddMathChannel(form.Channel());
}

void TfrmLogViewer::btnMathChannelsClick()
{
    TfrmMathChannels form(MathChannels, MathChannelNotes, Data.ParamNames.mid(0, FOwnColumns),
                          this);
    if (form.exec() == QDialog::Accepted && form.Channels() != MathChannels)
        SetMathChannels(form.Channels());
}
