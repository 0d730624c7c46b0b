// The viewer's "Table" page on a small drive: its defaults, what a click, Copy and Save give,
// the knock marks on the time graphs, a compared log and the choices remembered.
#include "LogCellTablePage.h"
#include "LogMarks.h"
#include "LogPlot.h"
#include "LogTimeGraphsPage.h"
#include "LogViewForm.h"
#include "LogViewSettings.h"
#include "ViewerTest.h"

#include "Dialogs.h"
#include "Settings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LogCellTablePage : public TViewerTest {
  protected:
    // Both breakpoint lists typed as a user would, each box left as it is done with.
    static void TypeBreaks(TLogCellTablePage* p, const QString& x, const QString& y)
    {
        p->edtXBreaks->setText(x);
        p->edtXBreaks->editingFinished();
        p->edtYBreaks->setText(y);
        p->edtYBreaks->editingFinished();
    }
    std::unique_ptr<TfrmLogViewer> Open(const QByteArray& bytes)
    {
        bool loaded = false;
        auto v = OpenViewer(bytes, "drive.csv", &loaded);
        EXPECT_TRUE(loaded);
        return v;
    }
};

// Twenty rows: ten at 2000 rpm and 0.5 g/rev, AFR 14 (knock on two runs), ten at 3000 rpm
// and 1.0 g/rev, AFR 12 and 13 in turn.
QByteArray Drive(double afrOffset = 0)
{
    QByteArray out = "Time,Engine Speed (rpm),Engine Load (g/rev),A/F Sensor #1 (AFR),Knock "
                     "Correction (degrees),\r\n";
    for (int r = 0; r < 20; ++r) {
        const bool high = r >= 10;
        const double afr = (high ? (r % 2 ? 13 : 12) : 14) + afrOffset;
        const double knock = (r == 2 || r == 3 || r == 6) ? -1.4 : 0;
        out += QByteArray::number(r * 100) + "," + (high ? "3000,1.0," : "2000,0.5,") +
               QByteArray::number(afr) + "," + QByteArray::number(knock) + ",\r\n";
    }
    return out;
}

TEST_F(LogCellTablePage, FillsOnALogWithItsDefaults)
{
    auto v = Open(Drive());
    TLogCellTablePage* p = v->CellTablePage;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(v->pgcPages->tabText(v->pgcPages->indexOf(p)), "Table");
    EXPECT_EQ(p->cmbX->currentText(), "Engine Speed (rpm)");
    EXPECT_EQ(p->cmbY->currentText(), "Engine Load (g/rev)");
    EXPECT_EQ(p->cmbZ->currentText(), "A/F Sensor #1 (AFR)");
    EXPECT_EQ(p->cmbKnock->currentText(), "Knock Correction (degrees)");
    EXPECT_EQ(p->edtTarget->text(), "14.7");
    EXPECT_EQ(p->spnHits->value(), 5);
    EXPECT_EQ(p->cmbStatistic->currentText(), "Mean");
    // Round steps over each column's values.
    EXPECT_EQ(p->edtXBreaks->text(), "2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, "
                                     "2900, 3000");
    EXPECT_EQ(p->edtYBreaks->text(), "0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1");
    TypeBreaks(p, "2000\t3000\t4000", "0.5\n1");
    ASSERT_EQ(p->grdCells->columnCount(), 3);
    ASSERT_EQ(p->grdCells->rowCount(), 2);
    EXPECT_EQ(p->grdCells->horizontalHeaderItem(2)->text(), "4000");
    EXPECT_EQ(p->grdCells->item(0, 0)->text(), "14");
    EXPECT_EQ(p->grdCells->item(1, 1)->text(), "12.5");
    EXPECT_EQ(p->grdCells->item(1, 0)->text(), "");
    EXPECT_EQ(p->grdCells->item(0, 0)->toolTip(),
              "Engine Speed (rpm) 2000, Engine Load (g/rev) 0.5\n10 hits, range 14 to 14");
    // Both below the target: blue, the leaner one paler.
    const QColor lean = p->grdCells->item(0, 0)->background().color();
    const QColor rich = p->grdCells->item(1, 1)->background().color();
    EXPECT_GT(lean.blue(), lean.red());
    EXPECT_GT(rich.blue(), rich.red());
    EXPECT_GT(lean.lightness(), rich.lightness());
    EXPECT_EQ(p->CellColour(14.7), QColor(Qt::white));
    EXPECT_GT(p->CellColour(16).red(), p->CellColour(16).blue());

    p->btnCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\t2000\t3000\t4000\n"
                                                    "0.5\t14\t\t\n"
                                                    "1\t\t12.5\t\n");
    // Knock: three rows in two runs, each run marked on the time graphs.
    EXPECT_EQ(v->TimeGraphsPage->KnockMarks().Moments, (std::vector<double>{200, 600}));
    p->cmbStatistic->setCurrentIndex(int(TCellStatistic::KnockCount));
    EXPECT_EQ(p->grdCells->item(0, 0)->text(), "3");
    EXPECT_EQ(p->grdCells->item(1, 1)->text(), "0");
    p->spnHits->setValue(11);
    EXPECT_EQ(p->grdCells->item(0, 0)->text(), "");
}

TEST_F(LogCellTablePage, ACellsRowsAreMarkedOnTheTimeGraphs)
{
    auto v = Open(Drive());
    TLogCellTablePage* p = v->CellTablePage;
    TypeBreaks(p, "2000, 3000", "0.5, 1");
    p->CellClick(1, 1);
    EXPECT_EQ(v->TimeGraphsPage->MarkedRows().Spans,
              (std::vector<std::pair<double, double>>{{1000, 1900}}));
    p->CellClick(1, 1); // again: cleared
    EXPECT_TRUE(v->TimeGraphsPage->MarkedRows().Spans.empty());
    // Breakpoints either side: 2000 rpm is nearest to 1000, but a third of it is at 4000
    // when weighted.
    p->edtXBreaks->setText("1000, 4000");
    p->edtXBreaks->editingFinished();
    p->CellClick(1, 0);
    EXPECT_TRUE(v->TimeGraphsPage->MarkedRows().Spans.empty());
    p->spnHits->setValue(3);
    p->chkWeighted->setChecked(true);
    EXPECT_EQ(p->grdCells->item(0, 1)->text(), "14");
    EXPECT_EQ(p->grdCells->item(0, 1)->toolTip(),
              "Engine Speed (rpm) 4000, Engine Load (g/rev) 0.5\n3.33 hits, range 14 to 14");
    p->CellClick(1, 0);
    EXPECT_EQ(v->TimeGraphsPage->MarkedRows().Spans,
              (std::vector<std::pair<double, double>>{{0, 900}}));
}

// The marks drawn: a cell's rows shaded behind the lines, each knock event a triangle at
// the top.
TEST_F(LogCellTablePage, MarksAreDrawnOnTheTimeGraphs)
{
    auto v = Open(Drive());
    v->resize(1000, 600);
    v->show();
    QTest::qWait(50);
    TLogCellTablePage* p = v->CellTablePage;
    TypeBreaks(p, "2000, 3000", "0.5, 1");
    p->CellClick(1, 1);
    TLogPlot* plot = v->TimeGraphsPage->Graphs[0].Plot;
    plot->replot();
    const QImage image = plot->grab().toImage();
    const QRect area = plot->axisRect()->rect();
    auto shaded = [&](double time) {
        const int x = int(plot->xAxis->coordToPixel(time));
        int blue = 0;
        for (int y = area.top() + 10; y < area.bottom() - 1; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > c.red() + 30) ++blue;
        }
        return blue;
    };
    EXPECT_GT(shaded(1450), (area.height() - 11) / 2);
    EXPECT_EQ(shaded(500), 0);
    for (double knock : {200.0, 600.0}) {
        const QColor c = image.pixelColor(int(plot->xAxis->coordToPixel(knock)), area.top() + 2);
        EXPECT_GT(c.red(), 200) << knock;
        EXPECT_LT(c.blue(), 60) << knock;
    }
    EXPECT_LT(image.pixelColor(int(plot->xAxis->coordToPixel(400)), area.top() + 2).red(), 100);
}

TEST_F(LogCellTablePage, BreakpointsRefusedOrFromARange)
{
    auto v = Open(Drive());
    TLogCellTablePage* p = v->CellTablePage;
    p->edtXBreaks->setText("3000, 2000");
    p->edtXBreaks->editingFinished();
    EXPECT_EQ(p->lblError->text(),
              "X breakpoints: The breakpoints must rise: 2000 comes after 3000.");
    EXPECT_EQ(p->grdCells->columnCount(), 0);
    EXPECT_EQ(p->CopyText(), "\n");

    Dialogs.InputAnswers = {QString("0, 7000, 8"), QString("0, 7000")};
    p->btnXRange->click();
    EXPECT_EQ(p->edtXBreaks->text(), "0, 1000, 2000, 3000, 4000, 5000, 6000, 7000");
    EXPECT_TRUE(p->lblError->text().isEmpty());
    EXPECT_EQ(p->grdCells->columnCount(), 8);
    p->btnXRange->click();
    EXPECT_EQ(Dialogs.Texts(TDialogKind::Error),
              QStringList{"'0, 7000' is not a first breakpoint, a last and a count (such as 0, "
                          "7000, 15)."});
    EXPECT_EQ(p->grdCells->columnCount(), 8);
}

TEST_F(LogCellTablePage, SavesACsvAndRemembersItsChoices)
{
    {
        auto v = Open(Drive());
        TLogCellTablePage* p = v->CellTablePage;
        TypeBreaks(p, "2000 3000", "0.5 1");
        p->cmbStatistic->setCurrentIndex(int(TCellStatistic::Maximum));
        p->spnHits->setValue(3);
        p->edtTarget->setText("13");
        p->edtTarget->editingFinished();
        const QString csv = Dir.filePath("table.csv");
        Dialogs.FileAnswers = {csv};
        p->btnSaveCsvClick();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), ",2000,3000\r\n0.5,14,\r\n1,,13\r\n");
        Dialogs.FileAnswers = {Dir.filePath("no/such/folder/table.csv")};
        p->btnSaveCsvClick();
        ASSERT_EQ(Dialogs.Count(TDialogKind::Error), 1);
        EXPECT_TRUE(Dialogs.Texts(TDialogKind::Error)[0].startsWith(
            "Unable to save the table to '" + Dir.filePath("no/such/folder/table.csv") + "'"));
    }
    auto v = Open(Drive());
    TLogCellTablePage* p = v->CellTablePage;
    EXPECT_EQ(p->edtXBreaks->text(), "2000, 3000");
    EXPECT_EQ(p->edtYBreaks->text(), "0.5, 1");
    EXPECT_EQ(p->cmbStatistic->currentIndex(), int(TCellStatistic::Maximum));
    EXPECT_EQ(p->spnHits->value(), 3);
    EXPECT_EQ(p->edtTarget->text(), "13");
    // A store with nonsense in it gives the defaults.
    TSettingsStore& store = TSettingsStore::Instance();
    const QString key = TLogCellTableSettings::Key;
    store.WriteString(key, "Statistic", "many");
    store.WriteString(key, "MinimumHits", "-4");
    store.WriteString(key, "Breakpoints", "Engine Speed (rpm)\tfast, faster\nno tab here");
    store.WriteString(key, "Targets", "A/F Sensor #1 (AFR)\tnan");
    auto w = Open(Drive());
    p = w->CellTablePage;
    EXPECT_EQ(p->cmbStatistic->currentIndex(), 0);
    EXPECT_EQ(p->spnHits->value(), 0);
    EXPECT_EQ(p->edtXBreaks->text().left(10), "2000, 2100");
    EXPECT_EQ(p->edtTarget->text(), "14.7");
}

TEST_F(LogCellTablePage, AComparedLogsTableAndTheDifference)
{
    auto v = Open(Drive());
    TLogCellTablePage* p = v->CellTablePage;
    EXPECT_FALSE(p->cmbSource->isEnabled());
    TypeBreaks(p, "2000 3000", "0.5 1");
    ASSERT_TRUE(v->AddCompareLog(Write("richer.csv", Drive(-0.5))));
    EXPECT_TRUE(p->cmbSource->isEnabled());
    p->cmbSource->setCurrentIndex(TLogCellTablePage::ComparedLog);
    EXPECT_EQ(p->grdCells->item(0, 0)->text(), "13.5");
    p->cmbSource->setCurrentIndex(TLogCellTablePage::Difference);
    EXPECT_EQ(p->CopyText(), "\t2000\t3000\n0.5\t0.5\t\n1\t\t0.5\n");
    EXPECT_EQ(p->grdCells->item(1, 1)->toolTip(),
              "Engine Speed (rpm) 3000, Engine Load (g/rev) 1\n"
              "This log: 10 hits, range 12 to 13\nCompared log: 10 hits, range 11.5 to 12.5");
    p->CellClick(1, 1);
    EXPECT_EQ(v->TimeGraphsPage->MarkedRows().Spans,
              (std::vector<std::pair<double, double>>{{1000, 1900}}));
}

} // namespace
