// The viewer's math channels and row filter: stored channels applied when a log opens,
// channels added and removed, the filter limiting the 2-D and 3-D plots and shading the
// time graphs, and the channel form's checks as typed.
#include "Log3DPage.h"
#include "LogMathSettings.h"
#include "LogRowShade.h"
#include "LogTimeGraphsPage.h"
#include "LogViewForm.h"
#include "LogXYPage.h"
#include "MathChannelForm.h"
#include "MathChannelsForm.h"

#include "Dialogs.h"
#include "LogPlot.h"
#include "LogSeries.h"
#include "Plot3DFrame.h"
#include "Rot3D.h"
#include "Settings.h"
#include "TestPrint.h"
#include "ViewerTest.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LogMathView : public TViewerTest {
  protected:
    // Ten rows 100 ms apart: the throttle opens fully at rows 4 to 7.
    bool Load(const QString& name = "log.csv")
    {
        QByteArray bytes = "Time,Engine Speed (rpm),Boost (psi),Throttle Opening Angle (%),\r\n";
        const int throttle[] = {10, 10, 20, 50, 95, 100, 100, 98, 30, 10};
        for (int r = 0; r < 10; ++r)
            bytes += QByteArray::number(r * 100) + "," + QByteArray::number(2000 + r * 300) + "," +
                     QByteArray::number(r - 2) + "," + QByteArray::number(throttle[r]) + ",\r\n";
        bool loaded = false;
        Viewer = OpenViewer(bytes, name, &loaded);
        return loaded;
    }
    QStringList GraphCaptions() const
    {
        QStringList out;
        for (const auto& g : Viewer->TimeGraphsPage->Graphs)
            out << g.Plot->LeftCaption();
        return out;
    }

    std::unique_ptr<TfrmLogViewer> Viewer;
};

TEST_F(LogMathView, StoredChannelsBecomeColumnsOfEveryLogThatHasTheirColumns)
{
    TLogMathSettings stored;
    stored.Channels = {{"Boost", "bar", 2, "[Boost (psi)] * 0.0689476"},
                       {"Lambda", "", 2, "[AFR] / 14.7"},
                       {"Boost rise", "bar/s", 1, "([Boost (bar)] - [Boost (bar)]@-0.2s) * 5"}};
    stored.Save(TSettingsStore::Instance());
    ASSERT_TRUE(Load());
    const TLogData& d = Viewer->Data;
    EXPECT_EQ(GraphCaptions(),
              QStringList({"Engine Speed (rpm)", "Boost (psi)", "Throttle Opening Angle (%)",
                           "Boost (bar)", "Boost rise (bar/s)"}));
    ASSERT_EQ(d.ColumnCount(), 5);
    EXPECT_DOUBLE_EQ(d.ParamValues[3][9], 0.48);
    EXPECT_TRUE(std::isnan(d.ParamValues[4][1]));
    EXPECT_DOUBLE_EQ(d.ParamValues[4][9], 0.7);
    EXPECT_EQ(Viewer->MathChannelNotes, QStringList({"", "needs the column \"AFR\"", ""}));
    EXPECT_TRUE(Viewer->lblMathNotes->isVisibleTo(Viewer.get()));
    EXPECT_EQ(Viewer->lblMathNotes->text(),
              "Math channels not shown for this log: Lambda (needs the column \"AFR\").");
    // Every page takes them as columns.
    EXPECT_NE(Viewer->XYPage->cmbY1->findText("Boost rise (bar/s)"), -1);
    EXPECT_NE(Viewer->Plot3DPage->cmb3Dz->findText("Boost (bar)"), -1);

    // Removed: its graph goes; a channel on it is not shown either, and says why.
    QSignalSpy columns(Viewer.get(), &TfrmLogViewer::ColumnsChanged);
    Viewer->SetMathChannels({stored.Channels[1], stored.Channels[2]});
    EXPECT_EQ(columns.count(), 1);
    EXPECT_EQ(Viewer->Data.ColumnCount(), 3);
    EXPECT_EQ(Viewer->TimeGraphsPage->Graphs.size(), 3u);
    EXPECT_EQ(Viewer->TimeGraphsPage->clbGraphs->count(), 3);
    EXPECT_EQ(Viewer->XYPage->cmbY1->findText("Boost (bar)"), -1);
    EXPECT_EQ(Viewer->MathChannelNotes[1], "needs the column \"Boost (bar)\"");
    EXPECT_EQ(TLogMathSettings::Load(TSettingsStore::Instance()).Channels.size(), 2u);
}

TEST_F(LogMathView, AChannelAddedIsSavedAndShownAndOneThatCannotBeIsRefused)
{
    ASSERT_TRUE(Load());
    EXPECT_FALSE(Viewer->lblMathNotes->isVisibleTo(Viewer.get()));
    Viewer->XYPage->cmbY2->setCurrentIndex(Viewer->XYPage->cmbY2->findText("Boost (psi)"));
    Viewer->TimeGraphsPage->Graphs[0].Plot->xAxis->setRange(200, 500);
    EXPECT_TRUE(Viewer->AddMathChannel({"Power guess", "hp", 0, "[Engine Speed] * [Boost] / 100"}));
    EXPECT_EQ(GraphCaptions().last(), "Power guess (hp)");
    // The pages keep what was chosen in them.
    EXPECT_EQ(Viewer->XYPage->cmbY2->currentText(), "Boost (psi)");
    EXPECT_EQ(Viewer->TimeGraphsPage->Graphs[3].Plot->xAxis->range(), QCPRange(200, 500));
    EXPECT_EQ(Viewer->XYPage->trkStart->value(), 2); // the row at 200 ms
    EXPECT_DOUBLE_EQ(Viewer->Data.ParamValues[3][9], 329);
    EXPECT_TRUE(Dialogs.Calls.empty());

    EXPECT_FALSE(Viewer->AddMathChannel({"Lambda", "", 2, "[AFR] / 14.7"}));
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Text, "The math channel \"Lambda\" cannot be added to this log: "
                                     "needs the column \"AFR\".");
    EXPECT_EQ(Viewer->Data.ColumnCount(), 4);

    // The next log opened gets it.
    ASSERT_TRUE(Load("other.csv"));
    EXPECT_EQ(GraphCaptions().last(), "Power guess (hp)");
}

// A compared log has the channels too, as they are changed, not only as they were when it
// was added.
TEST_F(LogMathView, AComparedLogFollowsTheChannels)
{
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Viewer->AddCompareLog(Dir.filePath("log.csv"))); // the same log, compared
    EXPECT_TRUE(Viewer->AddMathChannel({"Boost x2", "psi", 0, "[Boost] * 2"}));
    EXPECT_TRUE(Viewer->Comparison.Other.ParamNames.contains("Boost x2 (psi)"));
    const int column = int(Viewer->Data.ParamNames.indexOf("Boost x2 (psi)"));
    ASSERT_GE(column, 0);
    EXPECT_GE(Viewer->Comparison.Columns[size_t(column)], 0) << "drawn for the compared log";
    Viewer->SetMathChannels({});
    EXPECT_FALSE(Viewer->Comparison.Other.ParamNames.contains("Boost x2 (psi)"));
    EXPECT_EQ(Viewer->Comparison.Other.ColumnCount(), 3);
}

TEST_F(LogMathView, TheFilterLimitsThePlotsAndShadesTheTimeGraphs)
{
    ASSERT_TRUE(Load());
    EXPECT_EQ(Viewer->RowMask(), nullptr);
    ASSERT_EQ(Viewer->cmbFilterPresets->count(), 3);
    EXPECT_EQ(Viewer->cmbFilterPresets->itemText(1), "Full throttle only");
    QSignalSpy changed(Viewer.get(), &TfrmLogViewer::RowMaskChanged);

    // Chosen from the presets: applied at once.
    Viewer->cmbFilterPresets->activated(1);
    EXPECT_EQ(Viewer->edtFilter->text(), "[Throttle Opening Angle (%)] > 90");
    ASSERT_NE(Viewer->RowMask(), nullptr);
    EXPECT_EQ(*Viewer->RowMask(), (std::vector<unsigned char>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Viewer->lblFilter->text(),
              "The filter keeps 4 of 10 rows; the time graphs shade the rows it drops.");

    // The 2-D plot's X (engine speed) runs over the kept rows only; the 3-D plot has as
    // many points.
    bool found = false;
    const QCPRange keys = Viewer->XYPage->CustomSeries[0]->getKeyRange(found);
    ASSERT_TRUE(found);
    EXPECT_EQ(keys.lower, 3200);
    EXPECT_EQ(keys.upper, 4100);
    EXPECT_EQ(Viewer->Plot3DPage->Log3DFrame->Rot3D1->PointCount(), 4);
    // Every time graph shades the two runs of dropped rows, to the next kept row's time.
    const std::vector<TLogRowShade*> shades = Viewer->TimeGraphsPage->RowShades();
    ASSERT_EQ(shades.size(), 3u);
    const TLogSpans want = {{0, 400}, {800, 900}};
    for (const TLogRowShade* s : shades) {
        ASSERT_NE(s->Spans(), nullptr);
        EXPECT_EQ(*s->Spans(), want);
    }
    // Drawn: behind the curve, lighter than the black background over dropped rows only.
    Viewer->resize(1000, 600);
    Viewer->show();
    TLogPlot* plot = Viewer->TimeGraphsPage->Graphs[0].Plot;
    plot->replot();
    const QImage picture = plot->toPixmap(plot->width(), plot->height()).toImage();
    // The darkest of a few pixels down the middle, clear of a grid line or the curve.
    auto lightness = [&](double time) {
        const int x = int(plot->xAxis->coordToPixel(time));
        const int middle = plot->axisRect()->rect().center().y();
        int darkest = 255;
        for (int y = middle - 4; y <= middle + 4; ++y)
            darkest = std::min(darkest, QColor(picture.pixel(x, y)).lightness());
        return darkest;
    };
    EXPECT_GT(lightness(250), 20);
    EXPECT_GT(lightness(850), 20);
    EXPECT_LT(lightness(650), 10);

    // Typed wrong: said under the box as typed, applied never; the filter stays.
    Viewer->edtFilter->setText("[Throttle Opening Angle (%)] >");
    EXPECT_EQ(Viewer->lblFilter->text(), "Unexpected end of expression at position 31");
    Viewer->edtFilter->setText("[Coolant] > 70");
    EXPECT_EQ(Viewer->lblFilter->text(), "needs the column \"Coolant\"");
    QTest::keyClick(Viewer->edtFilter, Qt::Key_Return);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(std::count(Viewer->RowMask()->begin(), Viewer->RowMask()->end(), 1), 4);

    // A filter on a math channel; emptied, every row again.
    ASSERT_TRUE(Viewer->AddMathChannel({"Boost", "bar", 2, "[Boost (psi)] * 0.0689476"}));
    Viewer->edtFilter->setText("[Boost (bar)] >= 0");
    QTest::keyClick(Viewer->edtFilter, Qt::Key_Return);
    EXPECT_EQ(std::count(Viewer->RowMask()->begin(), Viewer->RowMask()->end(), 1), 8);
    EXPECT_EQ(Viewer->TimeGraphsPage->RowShades().size(), 4u);
    Viewer->SetMathChannels({});
    EXPECT_EQ(Viewer->RowMask(), nullptr); // it named the channel now gone
    EXPECT_EQ(Viewer->lblFilter->text(), "needs the column \"Boost (bar)\"");
    Viewer->edtFilter->clear();
    QTest::keyClick(Viewer->edtFilter, Qt::Key_Return);
    EXPECT_EQ(Viewer->RowMask(), nullptr);
    EXPECT_EQ(Viewer->Plot3DPage->Log3DFrame->Rot3D1->PointCount(), 10);
}

TEST_F(LogMathView, TheHidden2DPlotFitsItsAxesToTheZoomedRowsWhenShown)
{
    ASSERT_TRUE(Load());
    Viewer->resize(1000, 600);
    Viewer->show();
    ASSERT_FALSE(Viewer->XYPage->isVisible());
    Viewer->TimeGraphsPage->Graphs[0].Plot->xAxis->setRange(400, 700);
    Viewer->pgcPages->setCurrentWidget(Viewer->XYPage);
    // Engine speed over rows 4 to 7, with its margin of 1 %.
    EXPECT_DOUBLE_EQ(Viewer->XYPage->RChart->xAxis->range().lower, 3191);
    EXPECT_DOUBLE_EQ(Viewer->XYPage->RChart->xAxis->range().upper, 4109);
}

TEST(MathChannelForm, SaysWhatIsWrongAsTypedAndAllowsOkOnlyWhenRight)
{
    TfrmMathChannel form({"Engine Speed (rpm)", "Boost (psi)"},
                         {"Engine Speed (rpm)", "Boost (psi)", "Boost (bar)"});
    QPushButton* ok = form.btnsOkCancel->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    const struct {
        const char *Name, *Units, *Expression, *Problem;
    } cases[] = {
        {"Boost", "bar", "[Boost (psi)] / 14.5", "There is a column \"Boost (bar)\" already."},
        {"Boost", "kPa", "", "Type an expression."},
        {"Boost", "kPa", "[Boost (psi)] *", "Unexpected end of expression at position 16"},
        {"Boost", "kPa", "[Boost (bar)] * 100", "Needs the column \"Boost (bar)\""},
        {"Boost, gauge", "kPa", "[Boost] * 6.895", "The name and units cannot hold [ ] , or \"."},
        {"Boost", "kPa", "[Boost] * 6.895", ""},
    };
    for (const auto& c : cases) {
        form.edtName->setText(c.Name);
        form.edtUnits->setText(c.Units);
        form.edtExpression->setText(c.Expression);
        EXPECT_EQ(form.lblError->text(), c.Problem) << c.Expression;
        EXPECT_EQ(ok->isEnabled(), *c.Problem == 0) << c.Expression;
    }
    // A double click on a column puts it into the expression.
    form.edtExpression->clear();
    emit form.lstColumns->itemDoubleClicked(form.lstColumns->item(1));
    EXPECT_EQ(form.edtExpression->text(), "[Boost (psi)]");
    form.spnDecimals->setValue(1);
    EXPECT_EQ(form.Channel(), (TMathChannel{"Boost", "kPa", 1, "[Boost (psi)]"}));
}

TEST(MathChannelsForm, ListsEachChannelWithWhyItIsNotShownAndRemovesThem)
{
    const std::vector<TMathChannel> channels = {{"Boost", "bar", 2, "[Boost (psi)] / 14.5"},
                                                {"Lambda", "", 2, "[AFR] / 14.7"}};
    TfrmMathChannels form(channels, {"", "needs the column \"AFR\""}, {"Boost (psi)"});
    ASSERT_EQ(form.lstChannels->count(), 2);
    EXPECT_EQ(form.lstChannels->item(0)->text(), "Boost (bar) = [Boost (psi)] / 14.5");
    EXPECT_EQ(form.lstChannels->item(1)->text(),
              "Lambda = [AFR] / 14.7   (not offered for this log: needs the column \"AFR\")");
    form.Remove(0);
    form.Remove(5); // none there
    ASSERT_EQ(form.Channels().size(), 1u);
    EXPECT_EQ(form.Channels()[0].Name, "Lambda");
    EXPECT_EQ(form.lstChannels->item(0)->text(),
              "Lambda = [AFR] / 14.7   (not offered for this log: needs the column \"AFR\")");
    form.Remove(0);
    EXPECT_FALSE(form.btnRemove->isEnabled());
    EXPECT_FALSE(form.btnEdit->isEnabled());
}

} // namespace
