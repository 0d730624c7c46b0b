// The log viewer window on small logs: what it builds from a file, the time graphs'
// fitting, zoom and read-out, the custom graph, the 3-D plot and the comments.
#include "Log3DPage.h"
#include "LogPerformancePage.h"
#include "LogTablePage.h"
#include "LogTimeGraphsPage.h"
#include "LogViewForm.h"
#include "LogViewSettings.h"
#include "LogXYPage.h"
#include "RadioGroup.h"
#include "ViewerTest.h"

#include "Dialogs.h"
#include "LogDataGrid.h"
#include "LogPlot.h"
#include "LogSeries.h"
#include "Plot3DFrame.h"
#include "Rot3D.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class LogViewer : public TViewerTest {
  protected:
    // Loads the bytes as a log; the viewer is null when it closed.
    bool Load(const QByteArray& bytes, const QString& name = "log.csv")
    {
        bool loaded = false;
        Viewer = OpenViewer(bytes, name, &loaded);
        return loaded;
    }
    void Show()
    {
        Viewer->resize(1000, 600);
        Viewer->show();
        QTest::qWait(50);
        for (auto& g : Viewer->TimeGraphsPage->Graphs)
            g.Plot->replot();
        Viewer->XYPage->RChart->replot();
    }

    std::unique_ptr<TfrmLogViewer> Viewer;
};

const QByteArray Example = "Time,Engine Speed (rpm),Manifold Pressure (psi),\r\n"
                           "       0, 850, -10.2, \r\n"
                           "     100, 900, -10.1, \r\n";

// Seven rows, 500 ms apart: a ramp, an on/off column and a constant one.
QByteArray Steps()
{
    QByteArray out = "Time,Ramp,Switch,Flat,\r\n";
    for (int r = 0; r < 7; ++r)
        out += QByteArray::number(r * 500).rightJustified(8, ' ') + ", " +
               QByteArray::number(100 + r * 10) + ", " + QByteArray::number(r % 2) + ",  5, \r\n";
    return out;
}

} // namespace

TEST_F(LogViewer, BuildsEveryPageFromTheTwoRowExample)
{
    ASSERT_TRUE(Load(Example));
    const TfrmLogViewer& v = *Viewer;
    EXPECT_EQ(v.windowTitle(), "Log Viewer - " + Dir.filePath("log.csv"));
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_EQ(v.TimeGraphsPage->Graphs.size(), 2u);
    EXPECT_EQ(v.TimeGraphsPage->clbGraphs->count(), 2);
    EXPECT_EQ(v.TimeGraphsPage->clbGraphs->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(v.pgcPages->currentWidget(), v.TimeGraphsPage);
    EXPECT_FALSE(v.pgcPages->isTabVisible(v.pgcPages->indexOf(v.tabComments)));
    // The combo boxes: the columns, then "Time" standing for the row times.
    EXPECT_EQ(v.XYPage->cmbX->count(), 3);
    EXPECT_EQ(v.XYPage->cmbX->itemText(2), "Time");
    EXPECT_EQ(v.XYPage->cmbX->itemData(2).toInt(), TfrmLogViewer::TimeItem);
    EXPECT_EQ(v.XYPage->cmbX->currentText(), "Engine Speed (rpm)");
    EXPECT_EQ(v.XYPage->cmbY1->currentText(), "Manifold Pressure (psi)");
    EXPECT_EQ(v.XYPage->cmbY2->currentIndex(), 1);
    EXPECT_EQ(v.XYPage->cmbY3->currentIndex(), 1);
    EXPECT_EQ(v.Plot3DPage->cmb3Dx->currentIndex(), 0);
    EXPECT_EQ(v.Plot3DPage->cmb3Dy->currentIndex(), 1);
    EXPECT_EQ(v.Plot3DPage->cmb3Dz->currentIndex(), 2);
    EXPECT_EQ(v.XYPage->trkEnd->maximum(), 1);
    EXPECT_EQ(v.XYPage->trkEnd->value(), 1);
    EXPECT_EQ(v.XYPage->trkStart->value(), 0);
    EXPECT_EQ(v.XYPage->RChart->yAxis->label(),
              "Manifold Pressure (psi) & Manifold Pressure (psi) & Manifold Pressure (psi)");
    // The data table: a header row of times, one row per column.
    const QAbstractItemModel* m = v.TablePage->DataGrid->model();
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_EQ(m->columnCount(), 5);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Time (ms)");
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "100");
    EXPECT_EQ(m->index(1, 0).data().toString(), "Manifold Pressure (psi)");
    EXPECT_EQ(m->index(1, 1).data().toString(), "-10.2");
    EXPECT_EQ(m->index(1, 2).data().toString(), "-10.1");
    EXPECT_EQ(m->index(0, 4).data().toString(), "900");
}

TEST_F(LogViewer, MessagesAndWhetherTheViewerStays)
{
    struct TCase {
        QByteArray Bytes;
        TDialogKind Kind;
        QString Text;
        bool Stays;
    };
    QByteArray changed = "Time,A,\r\n";
    for (int r = 0; r < 300; ++r)
        changed += QByteArray::number(r) + ", 1, \r\n";
    changed += "Time,A,B,\r\n1, 2, 3, \r\n";
    const TCase cases[] = {
        {"Date,A,\r\n1, 2,\r\n", TDialogKind::Error,
         "The file is not in a recognised format and cannot be viewed.\nno column of times: the "
         "first line's fields are \"Date\", \"A\"",
         false},
        {"Time,A,\r\n", TDialogKind::Information,
         "This log file contains no data. Perhaps you had data capture paused while logging",
         false},
        {changed, TDialogKind::Warning,
         "The parameters logged in this file were changed during logging. \r\nOnly the original "
         "set will be displayed.",
         true},
        {"Time,A,\r\n1, 2,\r\n2\r\n", TDialogKind::Error,
         "An error occurred while loading in the log file (line 3 has no value for A). The data "
         "displayed will not be complete.",
         true},
    };
    for (const TCase& c : cases) {
        Dialogs.Calls.clear();
        EXPECT_EQ(Load(c.Bytes), c.Stays) << c.Text.toStdString();
        ASSERT_EQ(Dialogs.Calls.size(), 1u);
        EXPECT_EQ(Dialogs.Calls[0].Kind, c.Kind);
        EXPECT_EQ(Dialogs.Calls[0].Text, c.Text);
    }
    EXPECT_EQ(Viewer->Data.RowCount(), 1); // the row before the bad one
    ASSERT_TRUE(Load(changed));
    EXPECT_EQ(Viewer->Data.RowCount(), 300);
    EXPECT_EQ(Viewer->TablePage->DataGrid->model()->columnCount(), 303);
}

TEST_F(LogViewer, GraphsAreFittedToTheirColumns)
{
    ASSERT_TRUE(Load(Steps()));
    auto& g = Viewer->TimeGraphsPage->Graphs;
    EXPECT_EQ(g[0].Plot->height(), 90);
    EXPECT_DOUBLE_EQ(g[0].Plot->yAxis->range().lower, 94);
    EXPECT_DOUBLE_EQ(g[0].Plot->yAxis->range().upper, 166);
    EXPECT_EQ(g[1].Plot->height(), 60); // on/off
    EXPECT_EQ(g[1].Plot->yAxis->range(), QCPRange(-0.5, 1.5));
    EXPECT_EQ(g[2].Plot->height(), 60); // constant
    EXPECT_EQ(g[2].Plot->yAxis->range(), QCPRange(4, 6));
    for (auto& graph : g)
        EXPECT_EQ(graph.Plot->xAxis->range(), QCPRange(0, 3000));

    for (auto [button, height] : {std::pair{Viewer->TimeGraphsPage->rgGraphSize->Button(2), 160},
                                  {Viewer->TimeGraphsPage->rgGraphSize->Button(1), 120},
                                  {Viewer->TimeGraphsPage->rgGraphSize->Button(0), 90}}) {
        button->click();
        EXPECT_EQ(g[0].Plot->height(), height);
        EXPECT_EQ(g[1].Plot->height(), 60);
        EXPECT_EQ(g[2].Plot->height(), 60);
    }

    // The check list shows and hides graphs.
    Show();
    Viewer->TimeGraphsPage->clbGraphs->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(g[1].Plot->isVisible());
    Viewer->TimeGraphsPage->clbGraphs->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(g[1].Plot->isVisible());
    Viewer->TimeGraphsPage->btnUncheckAll->click();
    for (auto& graph : g)
        EXPECT_FALSE(graph.Plot->isVisible());
}

TEST_F(LogViewer, ClickingAPointReadsItOutInEveryGraphAndTheTable)
{
    ASSERT_TRUE(Load(Steps()));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    const QPointF at = g[0].Series->RowPixel(3); // time 1500
    QTest::mouseClick(g[0].Plot, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0), "Ramp=130, Time=1500ms");
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(1), "Switch=1, Time=1500ms");
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(2), "Flat=5, Time=1500ms");
    for (auto& graph : g)
        EXPECT_EQ(graph.Series->Marked(), 3);
    EXPECT_EQ(Viewer->TablePage->DataGrid->Col(), 3 + 3);
    EXPECT_EQ(Viewer->TablePage->DataGrid->Row(), 1);

    // Another point in another graph moves the marks; far from any point nothing changes.
    QTest::mouseClick(g[2].Plot, Qt::LeftButton, {}, g[2].Series->RowPixel(5).toPoint());
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0), "Ramp=150, Time=2500ms");
    EXPECT_EQ(g[0].Series->Marked(), 5);
    EXPECT_EQ(Viewer->TablePage->DataGrid->Col(), 3 + 5);
    EXPECT_EQ(Viewer->TablePage->DataGrid->Row(), 3);
    QTest::mouseClick(g[0].Plot, Qt::LeftButton, {},
                      (g[0].Series->RowPixel(5) + QPointF(0, 40)).toPoint());
    EXPECT_EQ(g[0].Series->Marked(), 5);
}

TEST_F(LogViewer, AZoomInOneGraphMovesEveryGraphAndTheTrackBars)
{
    ASSERT_TRUE(Load(Steps()));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    // What a zoom or a pan ends in: a new time range in one graph.
    g[1].Plot->xAxis->setRange(700, 2000);
    for (auto& graph : g)
        EXPECT_EQ(graph.Plot->xAxis->range(), QCPRange(700, 2000));
    EXPECT_EQ(g[1].Plot->yAxis->range(), QCPRange(-0.5, 1.5)); // a switch keeps its fit
    EXPECT_DOUBLE_EQ(g[0].Plot->yAxis->range().lower, 94); // the others keep theirs
    EXPECT_EQ(Viewer->XYPage->trkStart->value(), 1);       // the row before the first one after 700
    EXPECT_EQ(Viewer->XYPage->trkEnd->value(), 4);         // the first row at 2000 or later
    EXPECT_EQ(Viewer->XYPage->CustomSeries[0]->Begin(), 1);
    EXPECT_EQ(Viewer->XYPage->CustomSeries[0]->End(), 5);

    // A zoom by the mouse, a drag across the graph.
    Viewer->TimeGraphsPage->Unzoom();
    const QPoint from = g[0].Series->RowPixel(2).toPoint(), to = g[0].Series->RowPixel(4).toPoint();
    QTest::mousePress(g[0].Plot, Qt::LeftButton, {}, QPoint(from.x(), 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(to.x(), 40),
                     g[0].Plot->mapToGlobal(QPointF(to.x(), 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(g[0].Plot, &move);
    QTest::mouseRelease(g[0].Plot, Qt::LeftButton, {}, QPoint(to.x(), 40));
    EXPECT_NEAR(g[2].Plot->xAxis->range().lower, 1000, 20);
    EXPECT_NEAR(g[2].Plot->xAxis->range().upper, 2000, 20);

    // The right button unzooms.
    QTest::mouseClick(g[2].Plot, Qt::RightButton, {}, QPoint(100, 30));
    for (auto& graph : g)
        EXPECT_EQ(graph.Plot->xAxis->range(), QCPRange(0, 3000));
    EXPECT_EQ(g[1].Plot->yAxis->range(), QCPRange(-0.5, 1.5));

    // Pan mode drags instead of zooming.
    Viewer->TimeGraphsPage->rgMouseMode->Button(0)->click();
    EXPECT_EQ(g[0].Plot->selectionRectMode(), QCP::srmNone);
    EXPECT_TRUE(g[0].Plot->interactions().testFlag(QCP::iRangeDrag));
}

// A square wave and a switch zoomed into: the tops stay on the graph, inside its frame, and
// the switch's "on" periods are drawn.
TEST_F(LogViewer, AfterAZoomTheHighestValuesStayInsideTheFrame)
{
    QByteArray log = "Time,Square,Switch,\r\n";
    for (int r = 0; r < 400; ++r)
        log += QByteArray::number(r * 20) + ", " + ((r / 50) % 2 ? "100" : "-100") + ", " +
               QByteArray::number((r / 80) % 2) + ",\r\n";
    ASSERT_TRUE(Load(log));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    g[0].Plot->xAxis->setRange(900, 3100);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        TLogPlot* plot = g[size_t(k)].Plot;
        plot->replot();
        const QImage image = plot->grab().toImage();
        const QRect area = plot->axisRect()->rect();
        // The highest value 5 pixels inside the frame; its marker (3 pixels) below the edge.
        int top = -1;
        for (int y = area.top(); y < area.bottom() && top < 0; ++y)
            for (int x = area.left() + 2; x < area.right() - 2 && top < 0; ++x)
                if (image.pixelColor(x, y) == QColor(Qt::yellow)) top = y;
        ASSERT_GE(top, 0);
        EXPECT_GE(top - area.top(), 2);
        EXPECT_NEAR(top, plot->yAxis->coordToPixel(k == 0 ? 100 : 1), 2);
    }
}

// A constant column shows one label, its value; large values fit the common margin.
TEST_F(LogViewer, LabelsFitAndDoNotStack)
{
    ASSERT_TRUE(Load("Time,Flat,Odometer (m),\r\n0, 5, 123456789,\r\n1000, 5, 123459789,\r\n"));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    EXPECT_EQ(g[0].Plot->yAxis->tickVectorLabels(), QVector<QString>{"5"});
    const QVector<QString> labels = g[1].Plot->yAxis->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    QFont small = Viewer->font();
    small.setPointSizeF(7);
    for (const QString& label : labels) {
        EXPECT_FALSE(label.contains('e', Qt::CaseInsensitive)) << label.toStdString();
        EXPECT_LT(QFontMetrics(small).horizontalAdvance(label) + 6,
                  g[1].Plot->axisRect()->margins().left());
    }
    EXPECT_EQ(g[0].Plot->axisRect()->margins().left(), g[1].Plot->axisRect()->margins().left());
}

// The wheel scrolls the stack of graphs; Ctrl+wheel zooms every graph's time about the
// pointer. The choice of h:mm:ss labels is remembered.
TEST_F(LogViewer, WheelScrollsAndCtrlWheelZoomsTime)
{
    QByteArray log = "Time";
    for (int c = 0; c < 12; ++c)
        log += ",C" + QByteArray::number(c);
    log += ",\r\n";
    for (int r = 0; r < 11; ++r) {
        log += QByteArray::number(r * 1000);
        for (int c = 0; c < 12; ++c)
            log += ", " + QByteArray::number(r * c);
        log += ",\r\n";
    }
    ASSERT_TRUE(Load(log));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    QScrollBar* bar = Viewer->TimeGraphsPage->sbGraphs->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    auto wheel = [&](TLogPlot* plot, QPointF at, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, plot->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot, &e);
    };
    wheel(g[0].Plot, QPointF(300, 40), Qt::NoModifier);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(g[0].Plot->xAxis->range(), QCPRange(0, 10000));

    const double at = g[0].Plot->xAxis->pixelToCoord(300);
    wheel(g[0].Plot, QPointF(300, 40), Qt::ControlModifier); // one notch back: zoom out
    wheel(g[0].Plot, QPointF(300, 40), Qt::ControlModifier);
    QWheelEvent in(QPointF(300, 40), QPointF(), QPoint(), QPoint(0, 360), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g[0].Plot, &in);
    const QCPRange r = g[5].Plot->xAxis->range();
    EXPECT_LT(r.size(), 10000);
    EXPECT_NEAR(g[0].Plot->xAxis->pixelToCoord(300), at, 1e-6 * 10000);
    EXPECT_EQ(g[0].Plot->xAxis->range(), r);

    Viewer->TimeGraphsPage->chkElapsed->click();
    g[0].Plot->replot();
    EXPECT_TRUE(g[0].Plot->xAxis->tickVectorLabels().value(0).contains(':'));
    ASSERT_TRUE(Load(log));
    EXPECT_TRUE(Viewer->TimeGraphsPage->chkElapsed->isChecked());
}

// Only graphs on the screen are drawn: the others wait until they come into view. None
// keeps a picture of itself (the window's own keeps what is shown).
TEST_F(LogViewer, OnlyGraphsOnTheScreenAreDrawnAndNoneHoldsAPicture)
{
    QByteArray log = "Time";
    for (int c = 0; c < 40; ++c)
        log += ",C" + QByteArray::number(c);
    log += ",\r\n";
    for (int r = 0; r < 20; ++r) {
        log += QByteArray::number(r * 100);
        for (int c = 0; c < 40; ++c)
            log += ", " + QByteArray::number(r * (c + 2));
        log += ",\r\n";
    }
    ASSERT_TRUE(Load(log));
    QCoreApplication::processEvents();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    for (auto& graph : g)
        ASSERT_TRUE(!graph.Plot->HasBuffers() && graph.Plot->ReplotPending());

    Viewer->resize(1000, 600);
    Viewer->show();
    QTest::qWait(50);
    // Graphs scrolled away after being drawn have nothing pending; the others must.
    auto check = [&](const char* when, bool offScreenPending = true) {
        SCOPED_TRACE(when);
        int on = 0;
        for (auto& graph : g) {
            const bool shown = graph.Plot->OnScreen();
            on += shown;
            EXPECT_FALSE(graph.Plot->HasBuffers());
            if (shown || offScreenPending) {
                EXPECT_EQ(graph.Plot->ReplotPending(), !shown)
                    << graph.Plot->LeftCaption().toStdString();
            }
        }
        EXPECT_GT(on, 0);
        EXPECT_LT(on, 20);
    };
    check("opened");
    EXPECT_TRUE(g[0].Plot->OnScreen());

    g[0].Plot->xAxis->setRange(300, 900); // a zoom replots only what can be seen
    QTest::qWait(20);
    check("zoomed");
    EXPECT_EQ(g[39].Plot->xAxis->range(), QCPRange(300, 900));

    Viewer->TimeGraphsPage->sbGraphs->verticalScrollBar()->setValue(
        Viewer->TimeGraphsPage->sbGraphs->verticalScrollBar()->maximum());
    QTest::qWait(50);
    check("scrolled to the end", false);
    EXPECT_FALSE(g[39].Plot->ReplotPending());
    EXPECT_EQ(g[39].Plot->xAxis->range(), QCPRange(300, 900));
}

// "Save Graphs as Picture...": the checked graphs at the size asked for, under a caption,
// as PNG or PDF; a size that is none is refused.
TEST_F(LogViewer, SavesTheGraphsAsAPicture)
{
    ASSERT_TRUE(Load(Steps()));
    Show();
    Viewer->TimeGraphsPage->clbGraphs->item(2)->setCheckState(Qt::Unchecked);
    const QString png = Dir.filePath("graphs.png"), pdf = Dir.filePath("graphs.pdf");
    Dialogs.FileAnswers = {png, pdf, png};
    Dialogs.InputAnswers = {QString("800 x 300"), QString("640x240"), QString("big")};
    Viewer->btnSavePicture->click();
    QImage image(png);
    ASSERT_EQ(image.size(), QSize(800, 300));
    EXPECT_TRUE(Dialogs.Texts(TDialogKind::Error).isEmpty());
    // The caption names the file and the range; below it two graphs' lines, not the third.
    EXPECT_EQ(Viewer->PictureCaption(), "log.csv: 0 ms to 3000 ms");
    int caption = 0, lines = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            caption += y < 20 && c != QColor(Qt::black);
            lines += c == QColor(Qt::yellow);
        }
    EXPECT_GT(caption, 50);
    EXPECT_GT(lines, 800);

    Viewer->btnSavePicture->click();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));

    Viewer->btnSavePicture->click();
    EXPECT_EQ(Dialogs.Texts(TDialogKind::Error),
              QStringList{"'big' is not a picture size (such as 1280 x 800)."});
}

// "Add Log to Compare...": a second log on the same graphs, matched by caption, aligned at
// its start and moved by the offset typed or dragged with Shift.
TEST_F(LogViewer, ComparesASecondLogOnTheSameGraphs)
{
    ASSERT_TRUE(Load(Steps()));
    // Starts at 10 s, one shared column with other values, one of its own.
    QByteArray other = "Time,Boost,Ramp,\r\n";
    for (int r = 0; r < 7; ++r)
        other += QByteArray::number(10000 + r * 500) + ", 1, " + QByteArray::number(200 + r) +
                 ",\r\n";
    Dialogs.FileAnswers = {Write("after.csv", other)};
    Viewer->btnAddCompare->click();
    ASSERT_EQ(Viewer->Comparison.Columns, (std::vector<int>{1, -1, -1}));
    ASSERT_NE(Viewer->TimeGraphsPage->CompareSeries[0], nullptr);
    EXPECT_EQ(Viewer->Comparison.Times.front(), 0); // aligned at the start
    EXPECT_TRUE(Viewer->lblCompare->text().contains("not shown: Boost"));
    // The ramp's axis holds both logs' values.
    EXPECT_LT(Viewer->TimeGraphsPage->Graphs[0].Plot->yAxis->range().lower, 100);
    EXPECT_GT(Viewer->TimeGraphsPage->Graphs[0].Plot->yAxis->range().upper, 206);
    Show();

    Viewer->edtCompareOffset->setText("250");
    emit Viewer->edtCompareOffset->editingFinished();
    EXPECT_EQ(Viewer->Comparison.Times.front(), 250);
    // Shift+drag moves it further, by the time dragged over.
    TLogPlot* plot = Viewer->TimeGraphsPage->Graphs[0].Plot;
    const QPoint a = Viewer->TimeGraphsPage->Graphs[0].Series->RowPixel(2).toPoint();
    const QPoint b = Viewer->TimeGraphsPage->Graphs[0].Series->RowPixel(4).toPoint();
    const double by = plot->xAxis->pixelToCoord(b.x()) - plot->xAxis->pixelToCoord(a.x());
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, a);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), plot->mapToGlobal(QPointF(b)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, b);
    EXPECT_NEAR(Viewer->Comparison.Offset, 250 + by, 1e-6);
    EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 3000)); // no zoom

    // The read-out gives the compared log's value at the same moment.
    Viewer->SetCompareOffset(0);
    QTest::mouseClick(plot, Qt::LeftButton, {},
                      Viewer->TimeGraphsPage->Graphs[0].Series->RowPixel(3).toPoint());
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0), "Ramp=130, Time=1500ms; compared: 203");
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(1), "Switch=1, Time=1500ms");

    // The table holds the compared log too: a row for the shared column, below the log's own,
    // with its value at each of the log's times; moved with the offset like the graphs.
    const QAbstractItemModel* m = Viewer->TablePage->DataGrid->model();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(3, 0).data().toString(), "Ramp (compared)");
    EXPECT_EQ(m->index(3, 1).data().toString(), "200");
    EXPECT_EQ(m->index(3, 2).data().toString(), "206");
    EXPECT_EQ(m->index(3, 3 + 3).data().toString(), "203");
    Viewer->SetCompareOffset(1000);
    EXPECT_EQ(m->index(3, 3 + 0).data().toString(), ""); // before the compared log starts
    EXPECT_EQ(m->index(3, 3 + 3).data().toString(), "201");
}

TEST_F(LogViewer, CustomGraphDefaultsByCaption)
{
    ASSERT_TRUE(Load("Time,Knock Correction (deg),Ignition Timing (deg),ENGINE SPEED "
                     "(rpm),Manifold Relative (psi),\r\n"
                     "0, 1, 2, 3, 4,\r\n"));
    EXPECT_EQ(Viewer->XYPage->cmbX->currentIndex(), 2);
    EXPECT_EQ(Viewer->XYPage->cmbY1->currentIndex(), 3);
    EXPECT_EQ(Viewer->XYPage->cmbY2->currentIndex(), 0);
    EXPECT_EQ(Viewer->XYPage->cmbY3->currentIndex(), 1);
    EXPECT_EQ(Viewer->XYPage->RChart->xAxis->label(), "ENGINE SPEED (rpm)");
    EXPECT_EQ(Viewer->XYPage->RChart->yAxis->label(),
              "Manifold Relative (psi) & Knock Correction (deg) & Ignition Timing (deg)");

    // One column: X on it, the Y axes on "Time".
    ASSERT_TRUE(Load("Time,Boost,\r\n0, 1,\r\n"));
    EXPECT_EQ(Viewer->XYPage->cmbX->currentIndex(), 0);
    EXPECT_EQ(Viewer->XYPage->cmbY1->currentText(), "Time");
    EXPECT_EQ(Viewer->Plot3DPage->cmb3Dx->currentIndex(), -1);
}

TEST_F(LogViewer, CustomGraphClickAndAxes)
{
    ASSERT_TRUE(Load(Steps()));
    Viewer->XYPage->cmbX->setCurrentIndex(0);  // Ramp
    Viewer->XYPage->cmbY1->setCurrentIndex(3); // Time
    Viewer->XYPage->cmbY2->setCurrentIndex(2); // Flat
    Viewer->XYPage->chkY3->setChecked(false);
    EXPECT_TRUE(Viewer->XYPage->edtYval3->text().isEmpty());
    EXPECT_EQ(Viewer->XYPage->edtYval3->palette().color(QPalette::Base),
              Viewer->palette().color(QPalette::Button));
    EXPECT_EQ(Viewer->XYPage->edtYval2->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(Viewer->XYPage->RChart->yAxis->label(), "Time & Flat");
    Viewer->pgcPages->setCurrentWidget(Viewer->XYPage);
    Show();
    const QPointF at = Viewer->XYPage->CustomSeries[0]->RowPixel(4);
    QTest::mouseClick(Viewer->XYPage->RChart, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(Viewer->XYPage->edtxval->text(), "140");
    EXPECT_EQ(Viewer->XYPage->edtyval1->text(), "2000");
    EXPECT_EQ(Viewer->XYPage->edtYval2->text(), "5");
    EXPECT_EQ(Viewer->XYPage->CustomSeries[1]->Marked(), 4);
    EXPECT_EQ(Viewer->TablePage->DataGrid->Col(), 4 + 3);

    // A start after the end draws nothing.
    Viewer->XYPage->trkStart->setValue(5);
    Viewer->XYPage->trkEnd->setValue(2);
    EXPECT_EQ(Viewer->XYPage->CustomSeries[0]->End(), Viewer->XYPage->CustomSeries[0]->Begin());
}

TEST_F(LogViewer, ThreeDOriginsAndScales)
{
    QByteArray log = "Time,X,Y,Z,Five,\r\n";
    for (int r = 0; r < 100; ++r)
        log += QByteArray::number(r * 50) + ", " +
               QByteArray::number(1000 + r * 5000.0 / 99, 'g', 17) + ", " +
               QByteArray::number(r * 20.0 / 99, 'g', 17) + ", " +
               QByteArray::number(10 + r * 30.0 / 99, 'g', 17) + ", 5,\r\n";
    ASSERT_TRUE(Load(log));
    TRot3D* view = Viewer->Plot3DPage->Log3DFrame->Rot3D1;
    ASSERT_EQ(view->PointCount(), 100);
    // The view's axes carry Z, Y, X.
    EXPECT_EQ(view->AxisName(0), "Z");
    EXPECT_EQ(view->AxisName(2), "X");
    EXPECT_EQ(Viewer->Plot3DPage->Log3DFrame->lblXname->text(), "X");
    EXPECT_NEAR(view->Origin(2), 3500, 1e-9);
    EXPECT_NEAR(view->Origin(1), 10, 1e-9);
    EXPECT_NEAR(view->Origin(0), 25, 1e-9);
    EXPECT_NEAR(view->Scale(2), 0.4, 1e-9);
    EXPECT_NEAR(view->Scale(1), 100, 1e-9);
    EXPECT_NEAR(view->Scale(0), 66.67, 0.005);

    // A constant column; the row times, which run far past 99999.
    Viewer->Plot3DPage->cmb3Dz->setCurrentIndex(3);
    EXPECT_EQ(view->Origin(0), 5);
    EXPECT_EQ(view->Scale(0), 2000);
    Viewer->Plot3DPage->cmb3Dx->setCurrentIndex(4); // Time
    EXPECT_EQ(view->Origin(2), 99 * 50 / 2.0);

    // A start after the end clears the view.
    Viewer->Plot3DPage->trkStart3D->setValue(60);
    Viewer->Plot3DPage->trkEnd3D->setValue(40);
    EXPECT_EQ(view->PointCount(), 0);
}

TEST_F(LogViewer, ThreeDReadOutAndRotation)
{
    ASSERT_TRUE(Load("Time,A,B,C,\r\n0, 1, 2, 3,\r\n50, 4, 5, 6,\r\n"));
    Viewer->pgcPages->setCurrentWidget(Viewer->Plot3DPage);
    Show();
    Tframe3DPlot* f = Viewer->Plot3DPage->Log3DFrame;
    TRot3D* view = f->Rot3D1;
    EXPECT_EQ(view->width(), view->height());
    EXPECT_EQ(view->Centre(), QPoint(view->width() / 2, view->width() / 2));
    EXPECT_DOUBLE_EQ(view->Magnification(), view->width() * 0.7 / Tframe3DPlot::DesignHeight);

    const QPoint p = view->Project(view->Point(1).Coord).toPoint();
    QTest::mouseClick(view, Qt::RightButton, {}, p);
    EXPECT_EQ(f->edtXval->text(), "4");
    EXPECT_EQ(f->edtYval->text(), "5");
    EXPECT_EQ(f->edtZVal->text(), "6");
    EXPECT_EQ(view->Point(1).Colour, QColor(Qt::red));

    // An empty view: the highlight goes, the read-out stays.
    Viewer->Plot3DPage->trkStart3D->setValue(1);
    Viewer->Plot3DPage->trkEnd3D->setValue(0);
    QTest::mouseClick(view, Qt::RightButton, {}, p);
    EXPECT_EQ(f->edtXval->text(), "4");

    view->SetViewAngles(360, 10, 0);
    f->RotTimerTimer();
    EXPECT_EQ(view->ViewAngleX(), 1);
    EXPECT_EQ(view->ViewAngleY(), 11);
    EXPECT_EQ(view->ViewAngleZ(), 270);
    f->SBAutoRot->click();
    EXPECT_TRUE(f->RotTimer->isActive());
    f->SBAutoRot->click();
    EXPECT_FALSE(f->RotTimer->isActive());
}

// Values that were not measured (empty fields): the log opens with all its rows, and no
// range built from them is NaN, so every axis stays usable.
TEST_F(LogViewer, OpensALogWithEmptyFields)
{
    QByteArray log = "Time,Ramp,Gone,Flat,\r\n";
    for (int r = 0; r < 7; ++r)
        log += QByteArray::number(r * 500).rightJustified(8, ' ') + ", " +
               (r % 3 == 1 ? QByteArray() : QByteArray::number(100 + r * 10)) + ", , " +
               (r == 0 ? QByteArray() : QByteArray("5")) + ", \r\n";
    ASSERT_TRUE(Load(log));
    EXPECT_TRUE(Dialogs.Calls.empty());
    ASSERT_EQ(Viewer->Data.RowCount(), 7);
    Viewer->XYPage->cmbX->setCurrentIndex(0);  // Ramp
    Viewer->XYPage->cmbY1->setCurrentIndex(1); // Gone
    Viewer->XYPage->cmbY2->setCurrentIndex(2); // Flat
    Viewer->Plot3DPage->cmb3Dx->setCurrentIndex(0);
    Viewer->Plot3DPage->cmb3Dy->setCurrentIndex(3); // Time
    Viewer->Plot3DPage->cmb3Dz->setCurrentIndex(2);
    Show();
    Viewer->TimeGraphsPage->Graphs[0].Plot->xAxis->setRange(400,
                                                            2600); // a zoom fits the Y range again

    auto usable = [](const QCPRange& r) {
        return std::isfinite(r.lower) && std::isfinite(r.upper) && r.lower < r.upper;
    };
    for (const auto& g : Viewer->TimeGraphsPage->Graphs)
        EXPECT_TRUE(usable(g.Plot->yAxis->range())) << g.Plot->LeftCaption().toStdString();
    EXPECT_EQ(Viewer->TimeGraphsPage->Graphs[1].Plot->yAxis->range(),
              QCPRange(-0.5, 1.5)); // not one value
    // Fitted again with the highest value 5 pixels inside the frame.
    EXPECT_NEAR(Viewer->TimeGraphsPage->Graphs[0].Plot->yAxis->coordToPixel(160) -
                    Viewer->TimeGraphsPage->Graphs[0].Plot->axisRect()->top(),
                4.5, 0.6);
    EXPECT_TRUE(usable(Viewer->XYPage->RChart->xAxis->range()));
    EXPECT_TRUE(usable(Viewer->XYPage->RChart->yAxis->range()));
    // A point for each row with both Ramp and Flat.
    TRot3D* view = Viewer->Plot3DPage->Log3DFrame->Rot3D1;
    EXPECT_EQ(view->PointCount(), 4);
    for (int a = 0; a < 3; ++a)
        EXPECT_TRUE(std::isfinite(view->Origin(a)) && std::isfinite(view->Scale(a))) << a;

    // The table: an empty cell where no value was logged, and extremes of the values there.
    const QAbstractItemModel* m = Viewer->TablePage->DataGrid->model();
    EXPECT_EQ(m->index(0, 3 + 1).data().toString(), "");
    EXPECT_EQ(m->index(0, 3 + 2).data().toString(), "120");
    EXPECT_EQ(m->index(0, 1).data().toString(), "100");
    EXPECT_EQ(m->index(1, 1).data().toString(), "");

    // A point read out where another column has no value.
    const QPointF at = Viewer->TimeGraphsPage->Graphs[0].Series->RowPixel(2);
    QTest::mouseClick(Viewer->TimeGraphsPage->Graphs[0].Plot, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0), "Ramp=120, Time=1000ms");
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(1), "Gone=, Time=1000ms");
}

// Another logger's file: clock times in milliseconds since 1970, a column of words and a
// last line cut short. No message box; the notes say what was left out, the times run from
// the start and the start's clock time is in the caption and the read-out.
TEST_F(LogViewer, ClockTimesShowFromTheStartAndNotesNeedNoAnswer)
{
    const double start = 1733900000000;
    QByteArray log = "\"Time (ms)\";\"Gear\";\"RPM\"\n";
    for (int r = 0; r < 5; ++r)
        log += QByteArray::number(qint64(start) + r * 100) + ";N;" +
               QByteArray::number(800 + r * 10) + ",5\n";
    log += QByteArray::number(qint64(start) + 500) + ";N";
    ASSERT_TRUE(Load(log));
    EXPECT_TRUE(Dialogs.Calls.empty());
    ASSERT_EQ(Viewer->Data.ParamNames, QStringList{"RPM"});
    EXPECT_EQ(Viewer->Data.Times.front(), 0);
    EXPECT_EQ(Viewer->Data.Times.back(), 400);
    EXPECT_EQ(Viewer->TimeGraphsPage->Graphs[0].Plot->xAxis->range(), QCPRange(0, 400));
    const QString clock = QDateTime::fromMSecsSinceEpoch(qint64(start)).toString("HH:mm:ss");
    EXPECT_TRUE(Viewer->windowTitle().contains("(started ")) << Viewer->windowTitle().toStdString();
    EXPECT_TRUE(Viewer->windowTitle().contains(clock + ".000)"));
    EXPECT_FALSE(Viewer->lblNotes->isHidden());
    EXPECT_TRUE(Viewer->lblNotes->text().contains("not shown: Gear"));
    EXPECT_TRUE(Viewer->lblNotes->text().contains("last line of the file is cut short"));

    Show();
    QTest::mouseClick(Viewer->TimeGraphsPage->Graphs[0].Plot, Qt::LeftButton, {},
                      Viewer->TimeGraphsPage->Graphs[0].Series->RowPixel(2).toPoint());
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0),
              "RPM=820.5, Time=200ms (" +
                  QDateTime::fromMSecsSinceEpoch(qint64(start) + 200).toString("HH:mm:ss.zzz") +
                  ")");

    // The program's own log: no notes, its times as written.
    ASSERT_TRUE(Load(Example));
    EXPECT_TRUE(Viewer->lblNotes->isHidden());
    EXPECT_TRUE(std::isnan(Viewer->ClockStart));
}

TEST_F(LogViewer, CommentsBesideTheLog)
{
    Write("abc.txt", "Log From Subaru ECU\r\nWet road, 20 \xB0"
                     "C\r\n");
    ASSERT_TRUE(Load(Example, "abc.csv"));
    EXPECT_TRUE(Viewer->pgcPages->isTabVisible(Viewer->pgcPages->indexOf(Viewer->tabComments)));
    EXPECT_EQ(Viewer->CommentsFile, Dir.filePath("abc.txt"));
    EXPECT_EQ(Viewer->memoComments->toPlainText(), "Log From Subaru ECU\nWet road, 20 \u00B0C");

    Viewer->memoComments->setPlainText("Dry\n25 \u00B0C");
    Viewer->btnResaveComments->click();
    QFile f(Dir.filePath("abc.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Dry\r\n25 \xB0"
                           "C\r\n");
    EXPECT_TRUE(Dialogs.Calls.empty());

    // A comments file longer than is read is never written back shorter.
    const QByteArray big =
        QByteArray("Pull 1, 3rd gear\r\n").repeated(int(TfrmLogViewer::MaxCommentsBytes / 18) + 100);
    Write("big.txt", big);
    ASSERT_TRUE(Load(Example, "big.csv"));
    Viewer->btnResaveComments->click();
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::Error);
    EXPECT_TRUE(Dialogs.Calls[0].Text.contains("is longer than 4 MB"))
        << Dialogs.Calls[0].Text.toStdString();
    QFile b(Dir.filePath("big.txt"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), big);

    // Without a comments file the page is hidden; a log named ".txt" is not its own.
    for (const char* name : {"other.csv", "log.txt"}) {
        ASSERT_TRUE(Load(Example, name));
        EXPECT_FALSE(
            Viewer->pgcPages->isTabVisible(Viewer->pgcPages->indexOf(Viewer->tabComments)));
        EXPECT_TRUE(Viewer->CommentsFile.isEmpty());
    }
}

TEST(LogViewerPull, SendsTheFullThrottlePullOrTheZoomedRangeToTheRoadDyno)
{
    QTemporaryDir dir;
    TSettingsStore::Instance().Open(dir.filePath("settings.ini"));
    TRecordingDialogs dialogs;
    std::vector<double> sentTimes, sentRpms;
    QString sentTitle;
    TToolWindowHost host;
    host.DialogsImpl = &dialogs;
    host.SendPullToRoadDyno = [&](const std::vector<double>& t, const std::vector<double>& r, const QString& title) {
        sentTimes = t;
        sentRpms = r;
        sentTitle = title;
        return QString();
    };
    // Cruising, a full-throttle pull from row 10 to row 30, then lifting off.
    QByteArray log = "Time,Engine Speed (rpm),Throttle Opening Angle (%),\r\n";
    for (int r = 0; r < 40; ++r) {
        const bool pull = r >= 10 && r <= 30;
        const int rpm = r < 10 ? 2500 - r * 100 : pull ? 1500 + (r - 10) * 250 : 6500 - (r - 30) * 300;
        log += QByteArray::number(r * 100) + ", " + QByteArray::number(rpm) + ", " + (pull ? "100.0" : "5.0") + ", \r\n";
    }
    const QString file = dir.filePath("pull.csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(log);
    f.close();

    TfrmLogViewer viewer(host);
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.LoadLog(file));
    ASSERT_TRUE(viewer.btnSendPull->isVisibleTo(&viewer));
    viewer.btnSendPull->click();
    ASSERT_EQ(sentRpms.size(), 21u) << "the rows at full throttle";
    EXPECT_EQ(sentRpms.front(), 1500);
    EXPECT_EQ(sentRpms.back(), 6500);
    EXPECT_DOUBLE_EQ(sentTimes.front(), 1.0) << "seconds";
    EXPECT_EQ(sentTitle, "pull.csv, 1000 to 3000 ms");

    // Zoomed, the rows the graphs show go, whatever the throttle.
    viewer.TimeGraphsPage->Graphs.front().Plot->xAxis->setRange(500, 1500);
    viewer.btnSendPull->click();
    ASSERT_EQ(sentRpms.size(), 11u);
    EXPECT_DOUBLE_EQ(sentTimes.front(), 0.5);
    EXPECT_TRUE(dialogs.Calls.empty());

    // A log without engine speed says so.
    f.open(QIODevice::WriteOnly);
    f.write("Time,Boost (psi),\r\n0, 1.0, \r\n100, 2.0, \r\n");
    f.close();
    TfrmLogViewer other(host);
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(other.LoadLog(file));
    other.btnSendPull->click();
    ASSERT_EQ(dialogs.Count(TDialogKind::Error), 1);
    EXPECT_TRUE(dialogs.Texts(TDialogKind::Error)[0].contains("no engine speed column"));
}

namespace {

// Throttle held at 100 %, the link lost for 50 s, then 5 %: rows 50 ms apart around it.
QByteArray Outage(double start)
{
    QByteArray out = "Time,Throttle (%),\r\n";
    for (int r = 0; r < 40; ++r) {
        const double t = start + (r < 20 ? r * 50 : 50000 + r * 50);
        out += QByteArray::number(t) + ", " + (r < 20 ? "100" : "5") + ",\r\n";
    }
    return out;
}

} // namespace

// Where the rows jump (the ECU lost for a while) the line breaks, in the log and in the
// compared log, as it does for a value not measured; the values themselves stay as read.
TEST_F(LogViewer, ARowsJumpIsAGapInTheLines)
{
    ASSERT_TRUE(Load(Outage(0)));
    Dialogs.FileAnswers = {Write("other.csv", Outage(0))};
    Viewer->btnAddCompare->click();
    Viewer->SetCompareOffset(200);
    Show();
    EXPECT_EQ(Viewer->Data.RowCount(), 40);
    EXPECT_EQ(Viewer->TimeGraphsPage->Graphs[0].Series->Breaks(), std::vector<int>{20});
    ASSERT_NE(Viewer->TimeGraphsPage->CompareSeries[0], nullptr);
    EXPECT_EQ(Viewer->TimeGraphsPage->CompareSeries[0]->Breaks(), std::vector<int>{20});

    TLogPlot* plot = Viewer->TimeGraphsPage->Graphs[0].Plot;
    const QImage image = plot->grab().toImage();
    const QRect area = plot->axisRect()->rect();
    auto lineIn = [&](int x) {
        int n = 0;
        for (int y = area.top() + 1; y < area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            n += c == QColor(Qt::yellow) || c == Viewer->CompareColour();
        }
        return n;
    };
    // Nothing in the middle of the outage, a line before it and after it.
    EXPECT_EQ(lineIn(int(plot->xAxis->coordToPixel(25000))), 0);
    EXPECT_GT(lineIn(int(plot->xAxis->coordToPixel(500))), 0);
    EXPECT_GT(lineIn(int(plot->xAxis->coordToPixel(51500))), 0);
}

// A click reads the moment under the pointer: the row nearest in time, however far its
// point is drawn from the pointer.
TEST_F(LogViewer, AClickReadsTheNearestTime)
{
    ASSERT_TRUE(Load(Steps()));
    Show();
    auto& g = Viewer->TimeGraphsPage->Graphs;
    TLogPlot* plot = g[0].Plot;
    // At 1400 ms, near the top of the chart; the ramp's point for 1500 ms is far below.
    const QPoint at(int(plot->xAxis->coordToPixel(1400)), plot->axisRect()->top() + 2);
    ASSERT_GT(std::abs(g[0].Series->RowPixel(3).y() - at.y()), 10);
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(0), "Ramp=130, Time=1500ms");
    EXPECT_EQ(Viewer->TimeGraphsPage->GraphCaption(2), "Flat=5, Time=1500ms");
    EXPECT_EQ(g[1].Series->Marked(), 3);
}

// The compared log is named by its file (window title, banner, saved pictures) with its
// offset in whole milliseconds, however far a Shift+drag moved it.
TEST_F(LogViewer, TheComparedLogIsNamedWithItsOffset)
{
    ASSERT_TRUE(Load(Steps()));
    Dialogs.FileAnswers = {Write("after.csv", Steps())};
    Viewer->btnAddCompare->click();
    Show();
    EXPECT_TRUE(Viewer->windowTitle().endsWith(" - compared with after.csv"))
        << Viewer->windowTitle().toStdString();
    EXPECT_TRUE(Viewer->lblCompare->text().contains("Compared with after.csv"));
    EXPECT_FALSE(Viewer->lblCompare->text().contains("drawn in"));

    TLogPlot* plot = Viewer->TimeGraphsPage->Graphs[0].Plot;
    const QPoint a(plot->axisRect()->left() + 20, plot->axisRect()->center().y());
    const QPoint b = a + QPoint(37, 0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, a);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), plot->mapToGlobal(QPointF(b)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, b);
    const QString offset = Viewer->edtCompareOffset->text();
    EXPECT_TRUE(QRegularExpression("^-?[0-9]+$").match(offset).hasMatch()) << offset.toStdString();
    EXPECT_EQ(offset.toDouble(), std::round(Viewer->Comparison.Offset));
    EXPECT_TRUE(Viewer->PictureCaption().endsWith("; compared with after.csv at an offset of " +
                                                  offset + " ms"))
        << Viewer->PictureCaption().toStdString();
}

// The 2-D page opens on two different columns, keys its lines in their colours and tells
// the times its sliders stand at.
TEST_F(LogViewer, CustomGraphStartsOnTwoColumnsWithColourKeysAndTimes)
{
    ASSERT_TRUE(Load("Time,Throttle (%),Engine Speed (rpm),Boost (psi),\r\n"
                     "0, 10, 900, -10,\r\n"
                     "250, 90, 3000, 5,\r\n"));
    TLogXYPage* xy = Viewer->XYPage;
    EXPECT_EQ(xy->cmbX->currentText(), "Engine Speed (rpm)");
    EXPECT_NE(xy->cmbY1->currentIndex(), xy->cmbX->currentIndex());
    EXPECT_EQ(xy->cmbY1->currentText(), "Throttle (%)");
    EXPECT_TRUE(xy->Keys[0]->styleSheet().contains(QColor(Qt::yellow).name()));
    EXPECT_TRUE(xy->Keys[1]->styleSheet().contains(QColor(Qt::blue).name()));
    EXPECT_EQ(xy->lblStartTime->text(), "0 ms");
    EXPECT_EQ(xy->lblEndTime->text(), "250 ms");
    xy->trkEnd->setValue(0);
    EXPECT_EQ(xy->lblEndTime->text(), "0 ms");
}

// A viewer opens over most of the room below the main bar (or of the screen), not in a
// strip that shows two graphs.
TEST(LogViewerGeometry, OpensAtMostOfTheRoom)
{
    const QRect below(0, 60, 1920, 1000);
    const QRect first = TfrmLogViewer::FirstGeometry(below, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(first.topLeft(), below.topLeft());
    EXPECT_EQ(first.width(), 1920);
    EXPECT_GE(first.height(), 850);
    EXPECT_LE(first.height(), 1000);
    const QRect screen(0, 0, 1366, 768);
    const QRect alone = TfrmLogViewer::FirstGeometry(QRect(), screen);
    EXPECT_TRUE(screen.contains(alone));
    EXPECT_GE(alone.height(), 600);
    // A small area is used whole.
    EXPECT_EQ(TfrmLogViewer::FirstGeometry(QRect(0, 0, 800, 300), screen).height(), 300);
}

// A log of two standing starts to 120 km/h at 4 m/s^2, 30 s apart, and a user's own range.
TEST_F(LogViewer, PerformanceListsEachRunAndShowsItOnTheGraphs)
{
    QByteArray log = "Time,Engine Speed (rpm),Vehicle Speed (km/h),\r\n";
    for (int r = 0; r < 1200; ++r) {
        const double t = std::fmod(r * 0.05, 30);
        const double kmh = t < 2 ? 0 : std::min(120.0, (t - 2) * 4 * 3.6);
        log += QByteArray::number(r * 50) + "," + QByteArray::number(800 + kmh * 40, 'f', 0) +
               "," + QByteArray::number(kmh, 'f', 2) + ",\r\n";
    }
    ASSERT_TRUE(Load(log));
    Show();
    TLogPerformancePage* p = Viewer->PerformancePage;
    EXPECT_EQ(p->cmbSpeed->currentText(), "Vehicle Speed (km/h)");
    EXPECT_EQ(p->cmbEngineSpeed->currentText(), "Engine Speed (rpm)");
    EXPECT_EQ(p->cmbGear->currentText(), "(none)");
    // 0-100 km/h and 0-60 mph twice each; 60-130 km/h is never reached; 4200-6500 rpm
    // (105 to 142 km/h) neither.
    QStringList listed;
    for (int r = 0; r < p->grdRuns->rowCount(); ++r)
        listed << p->grdRuns->item(r, 0)->text() + " " + p->grdRuns->item(r, 1)->text() + " " +
                      p->grdRuns->item(r, 2)->text();
    EXPECT_EQ(listed, QStringList({"0-100 km/h 2.00 s 6.94", "0-100 km/h 32.00 s 6.94",
                                   "0-60 mph 2.00 s 6.71", "0-60 mph 32.00 s 6.71"}));
    EXPECT_EQ(p->lblStatus->text(), "4 runs found.");

    // A range that cannot be used says why; one that can is timed and kept for next time.
    p->edtRange->setText("100-20 km/h");
    EXPECT_FALSE(p->AddRange());
    EXPECT_EQ(p->lblRangeError->text(), "The range must rise: 100 is not below 20.");
    p->edtRange->setText("20 to 40 km/h");
    EXPECT_TRUE(p->AddRange());
    EXPECT_EQ(p->grdRuns->rowCount(), 6);
    EXPECT_EQ(p->grdRuns->item(5, 2)->text(), "1.39");
    EXPECT_TRUE(TSettingsStore::Instance()
                    .ReadString(TLogViewSettings::Key, TLogPerformancePage::RangesName)
                    .endsWith(";20-40 km/h"));

    // Without a road speed column only engine speed is timed, and the page says why.
    p->cmbSpeed->setCurrentIndex(0);
    EXPECT_EQ(p->grdRuns->rowCount(), 0);
    EXPECT_EQ(p->lblStatus->text(),
              "No run in this log covers a range timed. No road speed column is chosen.");
    p->cmbSpeed->setCurrentIndex(2);

    // A double-click shows the run on the time graphs.
    Viewer->pgcPages->setCurrentWidget(p);
    emit p->grdRuns->cellDoubleClicked(1, 0);
    EXPECT_EQ(Viewer->pgcPages->currentWidget(), Viewer->TimeGraphsPage);
    const QCPRange shown = Viewer->TimeGraphsPage->Graphs.back().Plot->xAxis->range();
    EXPECT_LT(shown.lower, 32000);
    EXPECT_GT(shown.upper, 38944);
    EXPECT_LT(shown.size(), 10000);
}
