// The Road Dyno window on the emulated link: its set-up fields and presets, the test
// procedure against the "Road Test" scenario (with and without streaming), the files it
// opens and saves, and the graphs and report it rebuilds.
#include "IdentifyEcu.h"
#include "IgaForm.h"

#include "Clock.h"
#include "Dialogs.h"
#include "DynoFiles.h"
#include "DynoProcedure.h"
#include "DynoReport.h"
#include "EcuConstData.h"
#include "EmulatedLink.h"
#include "LogPull.h"
#include "LogReader.h"
#include "NumEdit.h"
#include "Settings.h"
#include "Sounds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

class Iga : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        Link->OnRequestTimeout = [this](const TByteArray&) {
            ++Timeouts;
            if (Form) Form->LinkTimeout(); // as the main window does while not connected
        };
        TToolWindowHost host;
        host.Link = [this] { return Link.get(); };
        host.Connected = [] { return true; };
        host.DialogsImpl = &Dialogs;
        host.SoundsImpl = &Sounds;
        host.DataDirectory = [this] { return Dir.path(); };
        host.RegisterWindow = [this](QWidget*) { ++Registered; };
        host.UnregisterWindow = [this](QWidget*) { --Registered; };
        Form = std::make_unique<TfrmIGA>(host);
    }
    void TearDown() override
    {
        Form.reset();
        Stop();
    }
    QString File(const char* name) const { return Dir.filePath(QLatin1String(name)); }
    // Runs a test to its end, collecting the status texts as they change.
    QStringList RunTest(int timeoutMs = 25000)
    {
        QStringList statuses;
        const QString before = Form->pnlStatus->text(); // the end of the last test
        Ecu->SetScenario(scRoadTest);
        Form->btnStartTest->click();
        (void)QTest::qWaitFor(
            [&] {
                const QString s = Form->pnlStatus->text();
                if (statuses.isEmpty() && s == before) return false;
                if (statuses.isEmpty() || statuses.back() != s) statuses << s;
                return !Form->Testing();
            },
            timeoutMs);
        return statuses;
    }
    void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::unique_ptr<TfrmIGA> Form;
    TRecordingDialogs Dialogs;
    TRecordingSounds Sounds;
    int Timeouts = 0;
    int Registered = 0;
};

TEST_F(Iga, DefaultsAndPresets)
{
    EXPECT_EQ(Form->windowTitle(), "Acceleration & Power Testing");
    EXPECT_EQ(Form->pgcTabs->tabText(0), "Setup && Data Capture");
    EXPECT_EQ(Form->cmbGearset->currentText(), "6spd STI UK&EU");
    EXPECT_EQ(Form->cmbRevLimit->currentText(), "7100 - UK Turbo, GT, WRX");
    EXPECT_EQ(Form->cmbTyre->currentText(), "215 40 17");
    EXPECT_EQ(Form->cmbVehicle->currentText(), "Custom Vehicle Spec.");
    EXPECT_EQ(Form->cmbTestGear->count(), 6);
    EXPECT_EQ(Form->cmbTestGear->currentText(), "3");
    EXPECT_FALSE(Form->neGear[0]->isEnabled());
    EXPECT_TRUE(Form->neMass->isEnabled());

    Form->show();
    EXPECT_EQ(Registered, 1);
    EXPECT_TRUE(Form->chkStreamRpm->isChecked()); // the emulated link streams

    // A five-speed box: gear 6 leaves the list, the selected gear stays.
    Choose(Form->cmbGearset, 0);
    EXPECT_EQ(Form->cmbTestGear->count(), 5);
    EXPECT_EQ(Form->CurrentRun().Ratios[5], 0);
    EXPECT_EQ(Form->CurrentRun().TestGear, 3);
    // "6spd STI JDM&US": its values, locked, gear 6 back, recalculated.
    const double before = Form->CurrentCalc().Circumference;
    Choose(Form->cmbGearset, 4);
    EXPECT_DOUBLE_EQ(Form->neGear[4]->Value(), 1.062);
    EXPECT_DOUBLE_EQ(Form->CurrentRun().Ratios[5], 0.842);
    EXPECT_DOUBLE_EQ(Form->CurrentRun().FinalDrive, 3.9);
    EXPECT_FALSE(Form->neGear[5]->isEnabled());
    EXPECT_EQ(Form->cmbTestGear->count(), 6);
    Choose(Form->cmbTyre, 0);
    EXPECT_NE(Form->CurrentCalc().Circumference, before);
    Choose(Form->cmbVehicle, 1);
    EXPECT_EQ(Form->CurrentRun().Mass, 1400);

    // ECU presets: row "9, 41, ..." gives 7600, gearbox row 3, tyre row 2, vehicle row 4.
    Form->ApplyEcuPresets(9);
    EXPECT_EQ(Form->cmbRevLimit->currentIndex(), 2);
    EXPECT_EQ(Form->cmbGearset->currentIndex(), 3);
    EXPECT_EQ(Form->cmbTyre->currentIndex(), 2);
    EXPECT_EQ(Form->cmbVehicle->currentIndex(), 4);
    // Not listed: the opening set-up, the test gear kept.
    Form->ApplyEcuPresets(84);
    EXPECT_EQ(Form->cmbGearset->currentText(), "6spd STI UK&EU");
    EXPECT_EQ(Form->cmbTyre->currentText(), "215 40 17");
    EXPECT_EQ(Form->cmbVehicle->currentText(), "Custom Vehicle Spec.");
    EXPECT_EQ(Form->neMass->Value(), 1275);
    // A row that leaves tyres and vehicle: those from the opening set-up as well.
    Choose(Form->cmbTyre, 0);
    Form->ApplyEcuPresets(13);
    EXPECT_EQ(Form->cmbRevLimit->currentText(), "6800 - Forester");
    EXPECT_EQ(Form->cmbGearset->currentText(), "5spd WRX, UK Turbo, GT");
    EXPECT_EQ(Form->cmbTyre->currentText(), "215 40 17");
    EXPECT_EQ(Form->cmbTestGear->currentText(), "3");

    Form->hide();
    EXPECT_EQ(Registered, 0);
}

// Showing the window again applies the ECU presets only for a newly identified ECU type
// and never over a loaded run; the stream choice and another window's reply handler survive.
TEST_F(Iga, ShowingAgainKeepsTheRunAndTheChoices)
{
    auto reshow = [&] {
        Form->hide();
        Form->show();
    };
    Ecu->SetEcuType(52); // 7600, 6spd STI UK&EU, 215 45 17, New Shape STI
    ASSERT_TRUE(IdentifyEcu(*Link));
    Form->show();
    EXPECT_EQ(Form->CurrentRun().Mass, 1600);
    // A custom set-up stays through another showing and a test start.
    Choose(Form->cmbVehicle, Form->cmbVehicle->count() - 1);
    Form->neMass->SetValue(1111);
    emit Form->neMass->ValueAccepted();
    reshow();
    Form->btnStartTest->click();
    EXPECT_EQ(Form->CurrentRun().Mass, 1111);
    EXPECT_EQ(Form->neMass->Value(), 1111);

    // The stream box keeps an unticked choice.
    Form->chkStreamRpm->click();
    EXPECT_FALSE(Form->chkStreamRpm->isChecked());
    reshow();
    EXPECT_FALSE(Form->chkStreamRpm->isChecked());
    Form->chkStreamRpm->click();
    reshow();
    EXPECT_TRUE(Form->chkStreamRpm->isChecked());

    // A loaded run, then another demo ECU type: the run's set-up and report stay.
    auto run = std::make_unique<TRunData>(Form->CurrentRun());
    SetDefaultSetup(*run);
    for (int i = 0; i < 60; ++i)
        run->Samples[run->SampleCount++] = {i * 0.05, 2000.0 + 60 * i};
    ASSERT_EQ(SaveRunFile(File("kept.DDF"), *run), QString());
    Dialogs.FileAnswers = {File("kept.DDF")};
    Form->btnOpenDataFile->click();
    const QString report = Form->memoReport->toPlainText();
    Ecu->SetEcuType(59); // 8200, 6spd STI JDM&US, New Shape STI
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Link->PendingRequestActive(); }, 3000));
    ASSERT_TRUE(IdentifyEcu(*Link));
    reshow();
    EXPECT_EQ(Form->windowTitle(), "Acceleration & Power Testing - kept");
    EXPECT_EQ(Form->CurrentRun().Mass, 1275);
    EXPECT_EQ(Form->cmbGearset->currentText(), "6spd STI UK&EU");
    EXPECT_EQ(Form->memoReport->toPlainText(), report);

    // Hiding leaves a reply handler another window put into the slot since.
    bool other = false;
    Link->OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) {
        other = true;
    };
    Form->hide();
    ASSERT_TRUE(Link->OnReadAddressesResponse);
    Link->OnReadAddressesResponse({}, 0, {});
    EXPECT_TRUE(other);
    // What it borrowed it gives back: the other window's handler while that one holds the
    // slot, and an empty slot once that window has let it go.
    Form->show();
    Form->btnStartTest->click();
    Form->hide();
    other = false;
    ASSERT_TRUE(Link->OnReadAddressesResponse);
    Link->OnReadAddressesResponse({}, 0, {});
    EXPECT_TRUE(other);
    Link->OnReadAddressesResponse = nullptr;
    Form->show();
    Form->btnStartTest->click();
    Form->hide();
    EXPECT_FALSE(Link->OnReadAddressesResponse);
}

TEST_F(Iga, OutOfRangeFieldIsClampedAndSkipsTheHandler)
{
    Form->show();
    QApplication::setActiveWindow(Form.get());
    Choose(Form->cmbGearset, Form->cmbGearset->count() - 1); // custom: fields open
    const auto ratios = Form->CurrentRun().Ratios;
    TNumEdit* e = Form->neGear[0];
    e->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->hasFocus(); }, 1000));
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("0.1"));
    Form->neGear[1]->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(e->text(), "0.2");
    EXPECT_EQ(Sounds.Count(TSoundKind::Beep), 1);
    EXPECT_TRUE(e->hasFocus());
    EXPECT_EQ(Form->CurrentRun().Ratios, ratios); // nothing read, nothing recalculated

    // Showing a run in gear 6 on a five-speed box: 1..5 listed, the first selected.
    TRunData& run = Form->CurrentRun();
    run.Ratios[5] = 0;
    run.TestGear = 6;
    Form->ShowRunData(run);
    EXPECT_EQ(Form->cmbTestGear->count(), 5);
    EXPECT_EQ(Form->cmbTestGear->currentText(), "1");
}

TEST_F(Iga, GraphsAndReportOfAnEmptyRun)
{
    Choose(Form->cmbGearset, 0); // five speeds
    Form->rgGraphType->SetItemIndex(TfrmIGA::gtGearRanges);
    Form->rgGraphX->SetItemIndex(TfrmIGA::gxTime);
    Form->RedrawAnalysis();
    EXPECT_EQ(Form->chart->plottableCount(), 5);
    EXPECT_EQ(Form->rgGraphX->ItemIndex(), TfrmIGA::gxEngineRpm);
    EXPECT_FALSE(Form->rgGraphX->isEnabled());
    Form->rgGraphType->SetItemIndex(TfrmIGA::gtEngineRpm);
    Form->RedrawAnalysis();
    EXPECT_TRUE(Form->rgGraphX->isEnabled());
    EXPECT_EQ(Form->rgGraphX->ItemIndex(), TfrmIGA::gxEngineRpm);
    EXPECT_EQ(Form->chart->plottableCount(), 0); // no trace, nothing drawn
    EXPECT_TRUE(Form->chart->StatsLines[0].isEmpty());

    const QStringList report = Form->memoReport->toPlainText().split('\n');
    EXPECT_EQ(report[0], "Dyno Test: <Current Unsaved Dyno Data>");
    EXPECT_EQ(report[1], QString(report[0].size(), '='));
    EXPECT_TRUE(report.contains("Speed per 1000 RPM:"));
    EXPECT_TRUE(
        report.contains("  1st: " +
                        QString::asprintf("%5.1f", 1000 * Form->CurrentCalc().Circumference /
                                                       3.454 / 3.9 / 60 / 0.44704) +
                        " mph"));
    EXPECT_FALSE(report.join('\n').contains("Maximum Wheel Power"));
    EXPECT_TRUE(report.contains("Total Vehicle Mass:   1275kg"));
    EXPECT_TRUE(report.contains("Tyre Circumference:   1897mm"));
}

TEST_F(Iga, FilesAndComparisons)
{
    auto saved = std::make_unique<TRunData>(Form->CurrentRun());
    for (int i = 0; i < 60; ++i)
        saved->Samples[saved->SampleCount++] = {i * 0.05, 2000.0 + 60 * i};
    saved->Comment.Assign(QStringLiteral("Dry road\r\n2 up"));
    saved->Mass = 1400;
    ASSERT_EQ(SaveRunFile(File("a.DDF"), *saved), QString());
    saved->Comment.Assign(QStringLiteral("Wet"));
    ASSERT_EQ(SaveRunFile(File("b.DDF"), *saved), QString());

    Dialogs.FileAnswers = {File("a.DDF"), File("b.DDF")};
    Form->btnOpenCompare[0]->click();
    Form->btnOpenCompare[1]->click();
    EXPECT_EQ(Form->chkShowCompare[0]->text(), "a: Dry road, 2 up");
    EXPECT_TRUE(Form->chkShowCompare[1]->isChecked());
    EXPECT_GT(Form->CompareCalc(0).MaxWheelPower, 0);
    // The comparison keeps its own set-up whatever the fields say.
    Choose(Form->cmbVehicle, 4);
    EXPECT_EQ(Form->CompareRun(0).Mass, 1400);
    EXPECT_EQ(Form->memoReport->toPlainText().count("Dyno Test: "), 3);
    Form->chkShowCompare[1]->click(); // unticked: no section, no statistics line
    EXPECT_EQ(Form->memoReport->toPlainText().count("Dyno Test: "), 2);
    EXPECT_TRUE(Form->chart->StatsLines[2].isEmpty());
    EXPECT_FALSE(Form->chart->StatsLines[1].isEmpty());

    // A refused file: message, the current run untouched.
    QFile bad(File("bad.DDF"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(RunFileBytes(*saved).left(500));
    bad.close();
    const double mass = Form->CurrentRun().Mass;
    Dialogs.FileAnswers = {File("bad.DDF")};
    Form->btnOpenDataFile->click();
    EXPECT_EQ(Dialogs.Count(TDialogKind::Error), 1);
    EXPECT_EQ(Form->CurrentRun().Mass, mass);
    EXPECT_EQ(Form->FileName(), QString());

    // Open, then save under a new name: the caption follows; export offers "-Export.csv".
    Dialogs.FileAnswers = {File("a.DDF"), File("c.DDF")};
    Form->btnOpenDataFile->click();
    EXPECT_EQ(Form->CurrentRun().SampleCount, 60);
    EXPECT_EQ(Form->rgGraphType->ItemIndex(), TfrmIGA::gtWheelPowerTorque);
    EXPECT_EQ(Form->memoComment->toPlainText(), "Dry road\n2 up");
    Form->btnSaveDataFile->click();
    EXPECT_EQ(Form->windowTitle(), "Acceleration & Power Testing - c");
    EXPECT_EQ(QFile(File("c.DDF")).size(), 400 + 16 * 60);
    Dialogs.FileAnswers = {std::nullopt};
    Form->btnExportSave->click();
    EXPECT_EQ(Dialogs.Calls.back().DefaultText, File("c-Export.csv"));
    EXPECT_EQ(Dialogs.Calls.back().Caption, "Export Recorded Data");
}

TEST_F(Iga, RoadTestFindsTheModelsCurve)
{
    // The event loop is kept busy for 15 ms in every 25, so replies are handled late and
    // in bunches: the samples carry the time each reply arrived on the line, and the peaks
    // stay within 2 % of the model, streamed and polled.
    QTimer busy;
    busy.setInterval(25);
    QObject::connect(&busy, &QTimer::timeout, [] {
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 15) {
        }
    });
    busy.start();
    Form->show();
    const double power = TVehicleModel::PeakPower(7100);
    const double torque = TVehicleModel::PeakTorque(7100);
    for (bool stream : {true, false}) {
        SCOPED_TRACE(stream ? "streaming" : "request per reply");
        Form->chkStreamRpm->setChecked(stream);
        const QStringList statuses = RunTest();
        ASSERT_FALSE(Form->Testing())
            << statuses.join(" | ").toStdString() << " state " << Form->TestState() << " fast "
            << Link->FastPolling() << " pending " << Link->PendingRequestActive();
        // Each status once, in order (the revs are already above 1800 at the start).
        const QStringList expected{"Reduce revs to below 1800 RPM",
                                   "RPM is low enough now - floor it !",
                                   "Recording Data from 2000 RPM", "Test Complete !"};
        QStringList seen;
        for (const QString& s : statuses)
            if (expected.contains(s)) seen << s;
        EXPECT_EQ(seen, expected);
        EXPECT_FALSE(Link->FastPolling()); // the stream ended with the test
        const TCalcData& c = Form->CurrentCalc();
        EXPECT_NEAR(c.MaxWheelPower, power, power * 0.02);
        EXPECT_NEAR(c.MaxWheelTorque, torque, torque * 0.02);
        EXPECT_TRUE(Form->pnlRPM->text().startsWith("Max RPM = "));
        EXPECT_TRUE(Form->memoReport->toPlainText().contains("Maximum Wheel Power:   "));
        EXPECT_EQ(Form->pnlAtmPressure->text(), "Atmospheric Pressure 1.00 bar");
        EXPECT_EQ(Form->pnlIntakeTemp->text(),
                  QString("Air Intake Temp 25.0") + QChar(0xB0) + "C (77.0" + QChar(0xB0) + "F)");
        EXPECT_GE(Sounds.Count(TSoundKind::Beep), 3);
        Sounds.Calls.clear();
        const TRunData& run = Form->CurrentRun();
        RecordProperty(
            stream ? "streamed_samples_per_s" : "polled_samples_per_s",
            int(std::lround((run.SampleCount - 1) / run.Samples[run.SampleCount - 1].Time)));
    }
}

TEST_F(Iga, AReplayedRoadTestLogMeasuresTheModel)
{
    // The Road Test logged as a live-data log would hold it (a row every 50 ms, engine speed
    // to the rpm, road speed to the km/h), then replayed by the emulated ECU: the road dyno
    // measures the same car from the log, within 2 % of the model as the live test does.
    TFakeScenario car = Ecu->ScenarioModel();
    uint32_t now = 0;
    car.Start(scRoadTest, now);
    TLogData log;
    log.ParamNames = {"Engine Speed (rpm)", "Vehicle Speed (km/h)", "Throttle Opening Angle (%)"};
    log.ParamValues.resize(3);
    for (int row = 0; row < 20000 / 50; ++row, now += 50) {
        car.Advance(now);
        const TEngineState& e = car.State();
        log.Times.push_back(now);
        log.ParamValues[0].push_back(std::round(e.Rpm));
        log.ParamValues[1].push_back(std::round(e.SpeedMs * 3.6));
        log.ParamValues[2].push_back(std::round(e.Throttle * 1000) / 10);
    }
    const TReplayLog::TLoad loaded = Ecu->LoadReplay(log);
    ASSERT_TRUE(loaded.Ok) << loaded.Error.toStdString();
    ASSERT_TRUE(loaded.NotReplayed.isEmpty()) << loaded.NotReplayed.join(", ").toStdString();

    Form->show();
    Form->chkStreamRpm->setChecked(true);
    Form->btnStartTest->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Testing(); }, 30000))
        << Form->pnlStatus->text().toStdString();
    EXPECT_EQ(Form->pnlStatus->text(), "Test Complete !");
    const double power = TVehicleModel::PeakPower(7100);
    const double torque = TVehicleModel::PeakTorque(7100);
    const TCalcData& c = Form->CurrentCalc();
    EXPECT_NEAR(c.MaxWheelPower, power, power * 0.02);
    EXPECT_NEAR(c.MaxWheelTorque, torque, torque * 0.02);
}

TEST_F(Iga, AmbientWithoutIntakeTemperature)
{
    Form->show();
    Link->SetSupported(TParamSet(Link->SupportedParams).reset(epAirTemp), Link->SupportedSwitches);
    Ecu->SetScenario(scRoadTest);
    Form->btnStartTest->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Form->TestState() != TfrmIGA::WaitLowRevs ||
                   Form->pnlStatus->text().startsWith("Reduce");
        },
        3000));
    EXPECT_EQ(Form->pnlIntakeTemp->text(), "-----");
    EXPECT_EQ(Form->CurrentRun().AIT, 999);
    // Hiding the window ends the test and its stream.
    Form->hide();
    EXPECT_FALSE(Form->Testing());
    QTest::qWait(200);
    EXPECT_FALSE(Link->FastPolling());
}

TEST_F(Iga, SilentEcuStopsTheTestWithAReason)
{
    Form->show();
    Link->SetMaxAttempts(1);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streaming" : "request per reply");
        Form->chkStreamRpm->setChecked(stream);
        Ecu->SetScenario(scRoadTest);
        const int timeouts = Timeouts;
        Form->btnStartTest->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Form->pnlStatus->text().startsWith("Reduce"); }, 3000));
        Ecu->SetFaults({.Silent = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Testing(); }, 10000));
        EXPECT_EQ(Form->pnlStatus->text(), "Test Stopped - the ECU did not answer");
        EXPECT_GT(Timeouts, timeouts);
        Ecu->SetFaults({});
    }
}

// A bad reply to the first request or to a reading during the test is retried: the test
// goes on to its end, polled and streamed.
TEST_F(Iga, ABadReplyIsRetriedAndTheTestGoesOn)
{
    Form->show();
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streaming" : "request per reply");
        Form->chkStreamRpm->setChecked(stream);
        const int invalid = Link->InvalidReplies;
        Ecu->SetFaults({.LengthError = -1, .Count = 1}); // the first reply: the ambient read
        bool faulted = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!faulted && Form->pnlStatus->text().startsWith("Reduce")) {
                faulted = true;
                Ecu->SetFaults({.LengthError = 1, .Count = 1});
            }
        });
        watch.start();
        const QStringList statuses = RunTest();
        watch.stop();
        EXPECT_TRUE(faulted);
        EXPECT_EQ(Link->InvalidReplies, invalid + 2);
        EXPECT_EQ(statuses.value(statuses.size() - 1), "Test Complete !")
            << statuses.join(" | ").toStdString();
        EXPECT_EQ(Timeouts, 0);
    }
}

TEST_F(Iga, ATestByHandShowsWhatTheSessionReports)
{
    uint32_t now = 0xFFFFFF00u;
    const TTickSource previous = SetTickSource([&] { return now; });
    Form->show();
    Form->chkStreamRpm->setChecked(false);
    // Drive the test by hand through the session's replies: 1700, then 2500 (recording
    // starts), then 2600 after the counter wrapped.
    Ecu->SetDemoActive(false);
    Dialogs.FileAnswers = {File("old.DDF")};
    Form->btnSaveDataFile->click();
    ASSERT_EQ(Form->FileName(), File("old.DDF"));
    Form->memoComment->setPlainText(QStringLiteral("typed before the test"));
    Form->btnStartTest->click();
    auto reply = [&](const TLongWordArray& a, TByteArray d) {
        Form->TestSession().Reply(a, d, now);
    };
    reply({0x23, 0x12}, {100, 65});
    reply({0x0E, 0x0F}, {0x1A, 0x90}); // 6800 / 4 = 1700
    EXPECT_EQ(Form->TestState(), TfrmIGA::WaitLaunch);
    reply({0x0E, 0x0F}, {0x27, 0x10}); // 2500
    EXPECT_EQ(Form->TestState(), TfrmIGA::Recording);
    // The ambient display kept the comment being typed; the new trace has no file yet.
    EXPECT_EQ(Form->memoComment->toPlainText(), "typed before the test");
    EXPECT_EQ(Form->FileName(), QString());
    EXPECT_EQ(Form->windowTitle(), "Acceleration & Power Testing");
    now += 0x200;                      // past the wrap
    reply({0x0E, 0x0F}, {0x28, 0xA0}); // 2600
    ASSERT_EQ(Form->CurrentRun().SampleCount, 2);
    EXPECT_DOUBLE_EQ(Form->CurrentRun().Samples[1].Time, 0.512);
    // The revs fall 500 below the peak: complete, then one reading of both speeds. At
    // 5000 rpm and 108 km/h the car was in 4th, not in the 3rd the test was set for.
    Link->ClearPending();              // the ECU is not answering here: nothing may hold the line
    reply({0x0E, 0x0F}, {0x13, 0x88}); // 1250
    EXPECT_EQ(Form->pnlStatus->text(), "Test Complete !");
    reply({0x0E, 0x0F}, {0x4E, 0x20}); // a late reading: no answer to the check
    EXPECT_EQ(Form->pnlStatus->text(), "Test Complete !");
    reply({0x0E, 0x0F, 0x10}, {0x4E, 0x20, 108});
    EXPECT_EQ(Form->pnlStatus->text(), "The road speed says 4th gear; the test was set for 3rd.");
    // A full trace is the session's (test_dynotestsession.cpp); here, a test that stops
    // says why in the status panel.
    Link->ClearPending();
    Form->btnStartTest->click();
    reply({0x23, 0x12}, {100, 65});
    reply({0x0E, 0x0F}, {0x1A});
    EXPECT_EQ(Form->pnlStatus->text(), "Unexpected Error 3");
    EXPECT_FALSE(Form->Testing());
    SetTickSource(previous);
}

} // namespace

namespace {

TEST_F(Iga, CorrectionIsShownButNeverExported)
{
    // A slow pull in 6th gear in thin, hot air: drag is a good part of the power and the
    // air's density (0.73 kg/m^3) changes it by several per cent.
    auto run = std::make_unique<TRunData>(Form->CurrentRun());
    run->TestGear = 6;
    for (int i = 0; i < 80; ++i)
        run->Samples[run->SampleCount++] = {i * 0.05, 2000.0 + 2 * i};
    run->AtmPressure = 0.70;
    run->AIT = 60;
    ASSERT_EQ(SaveRunFile(File("hot.DDF"), *run), QString());
    Dialogs.FileAnswers = {File("hot.DDF")};
    Form->btnOpenDataFile->click();
    EXPECT_TRUE(Form->memoReport->toPlainText().contains(
        "Correction: none (air density 1, power as measured)"));
    const TAccPoint last = Form->CurrentCalc().Accels.back();
    const double plain = Form->CurrentCalc().MaxWheelPower;
    ASSERT_EQ(plain, last.WheelPower);
    const double density = 0.70e5 / (287.05 * 333.15);
    const double drag = run->CD * run->FrontalArea * last.Speed * last.Speed * last.Speed / 2;
    ASSERT_GT(drag * (1 - density), plain * 0.05); // a difference a test can see

    Choose(Form->cmbCorrection, crMeasuredDensity);
    EXPECT_NEAR(Form->CurrentCalc().MaxWheelPower, last.AccelerativePower + density * drag, 1e-6);
    Choose(Form->cmbCorrection, crSaeJ1349);
    const double corrected = Form->CurrentCalc().MaxWheelPower;
    const double factor = 1.18 * (99 / 70.0) * std::sqrt(333.15 / 298.15) - 0.18;
    EXPECT_NEAR(corrected, factor * (last.AccelerativePower + density * drag), 1e-6);
    EXPECT_TRUE(Form->memoReport->toPlainText().contains("Correction: SAE J1349"));
    EXPECT_TRUE(Form->memoReport->toPlainText().contains("humidity not measured"));
    EXPECT_TRUE(Form->chart->StatsLines[0].startsWith(
        QString::number(std::lround(corrected * PowerUnit(1).Factor))));

    // The export keeps the measured values; the file keeps what was measured.
    Dialogs.FileAnswers = {File("hot.csv")};
    Form->btnExportSave->click();
    QFile csv(File("hot.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    double exported = 0;
    for (const QByteArray& line : csv.readAll().split('\n').mid(16))
        if (line.count(',') == 10) exported = std::max(exported, line.split(',')[9].toDouble());
    EXPECT_NEAR(exported, plain, 0.1);
    Choose(Form->cmbCorrection, crNone);
    EXPECT_DOUBLE_EQ(Form->CurrentCalc().MaxWheelPower, plain);
}

// A drive of the Road Test car logged every 100 ms (engine speed and throttle), its
// full-throttle pull found and sent to the dyno: the same peaks, within 2 %, as the dyno
// reading the car live every 40 ms.
TEST_F(Iga, PullFromALogMatchesTheLiveTest)
{
    auto drive = [](int stepMs, const std::function<void(double, const TFakeScenario&)>& read) {
        TFakeScenario car;
        car.Start(scRoadTest, 0);
        for (uint32_t t = 0; t < 16000; t += stepMs) {
            car.Advance(t);
            read(t / 1000.0, car);
        }
    };
    auto rpmOf = [](const TFakeScenario& car) {
        return (*car.Byte(0x0E) * 256 + *car.Byte(0x0F)) / 4;
    };
    auto live = std::make_unique<TRunData>(Form->CurrentRun());
    TDynoProcedure procedure(*live);
    procedure.Start();
    bool complete = false;
    drive(40, [&](double t, const TFakeScenario& car) {
        if (!complete)
            complete = procedure.Feed(rpmOf(car), uint32_t(std::lround(t * 1000))) ==
                       TDynoProcedure::psComplete;
    });
    ASSERT_TRUE(complete);
    TCalcData liveCalc;
    CalcRunData(*live, liveCalc, Form->SmoothingPercent());

    std::vector<double> times, rpms, throttle;
    drive(100, [&](double t, const TFakeScenario& car) {
        times.push_back(t);
        rpms.push_back(rpmOf(car));
        throttle.push_back(*car.Byte(0x15) * 100 / 255.0);
    });
    const auto [first, last] = FindFullThrottlePull(rpms, throttle);
    ASSERT_LT(first, last);
    EXPECT_LT(rpms[first], 2000);
    EXPECT_GT(rpms[last], 7000);
    TLoggedPull pull;
    pull.Times.assign(times.begin() + first, times.begin() + last + 1);
    pull.Rpms.assign(rpms.begin() + first, rpms.begin() + last + 1);
    ASSERT_EQ(Form->OpenLoggedPull(pull, QStringLiteral("Road Test drive")), QString());
    const TCalcData& c = Form->CurrentCalc();
    EXPECT_NEAR(c.MaxWheelPower, liveCalc.MaxWheelPower, liveCalc.MaxWheelPower * 0.02);
    EXPECT_NEAR(c.MaxWheelTorque, liveCalc.MaxWheelTorque, liveCalc.MaxWheelTorque * 0.02);
    EXPECT_EQ(Form->CurrentRun().Comment.ToString(), "Road Test drive");
    EXPECT_EQ(Form->pgcTabs->currentIndex(), 1);
    EXPECT_TRUE(Form->memoReport->toPlainText().contains("Maximum Wheel Power:   "));

    // Readings out of order, or no rise from 2000 rpm: a message, the run as it was.
    const int samples = Form->CurrentRun().SampleCount;
    TLoggedPull bad = pull;
    std::swap(bad.Times[3], bad.Times[4]);
    TLoggedPull flat{{0, 0.1, 0.2}, {1500, 1600, 1700}};
    for (const TLoggedPull& p : {bad, flat})
        EXPECT_FALSE(Form->OpenLoggedPull(p).isEmpty());
    EXPECT_EQ(Dialogs.Count(TDialogKind::Error), 2);
    EXPECT_EQ(Form->CurrentRun().SampleCount, samples);
}

// A pull from a log, then a live test, then a run file: each shows its own comment, peak and
// status, never the one before's. During the test the button stops it and the lamp changes.
TEST_F(Iga, EachRunShowsItsOwnCommentAndStatus)
{
    uint32_t now = 1000;
    const TTickSource previous = SetTickSource([&] { return now; });
    TLoggedPull pull;
    for (int i = 0; i <= 100; ++i) {
        pull.Times.push_back(i * 0.05);
        pull.Rpms.push_back(1900 + 50 * i);
    }
    const QString title = QStringLiteral("QuillonLog-Demo 76080 to 83924 ms");
    ASSERT_EQ(Form->OpenLoggedPull(pull, title), QString());
    EXPECT_EQ(Form->memoComment->toPlainText(), title);
    EXPECT_EQ(Form->pnlRPM->text(), "Max RPM = 6900");
    EXPECT_EQ(Form->pnlStatus->text(), "Pull from a log");
    const QString idleLamp = Form->lblTestLamp->styleSheet();

    Form->show();
    Form->chkStreamRpm->setChecked(false);
    Ecu->SetDemoActive(false);
    Link->ClearPending();
    Form->btnStartTest->click();
    ASSERT_TRUE(Form->Testing());
    EXPECT_EQ(Form->btnStartTest->text(), "Stop Test");
    EXPECT_EQ(Form->pnlRPM->text(), "RPM");
    const QString waitingLamp = Form->lblTestLamp->styleSheet();
    EXPECT_NE(waitingLamp, idleLamp);
    auto reply = [&](const TLongWordArray& a, TByteArray d) {
        Form->TestSession().Reply(a, d, now);
    };
    reply({0x23, 0x12}, {100, 65});
    // The new run does not carry the pull's comment.
    EXPECT_EQ(Form->memoComment->toPlainText(), "");
    EXPECT_TRUE(Form->CurrentRun().Comment.Empty());
    reply({0x0E, 0x0F}, {0x1A, 0x90}); // 1700
    reply({0x0E, 0x0F}, {0x27, 0x10}); // 2500: recording
    ASSERT_EQ(Form->TestState(), TfrmIGA::Recording);
    EXPECT_NE(Form->lblTestLamp->styleSheet(), waitingLamp);
    EXPECT_NE(Form->lblTestLamp->styleSheet(), idleLamp);
    // "Stop Test" ends it.
    Form->btnStartTest->click();
    EXPECT_FALSE(Form->Testing());
    EXPECT_EQ(Form->btnStartTest->text(), "Start Test");
    EXPECT_EQ(Form->pnlStatus->text(), "Test Stopped");
    EXPECT_EQ(Form->lblTestLamp->styleSheet(), idleLamp);

    // A comment typed for the next test is kept.
    Form->memoComment->setPlainText(QStringLiteral("3rd gear, 2 up"));
    Link->ClearPending();
    Form->btnStartTest->click();
    reply({0x23, 0x12}, {100, 65});
    EXPECT_EQ(Form->CurrentRun().Comment.ToString(), "3rd gear, 2 up");
    Form->btnStartTest->click();

    // A run file: its own comment, peak and status.
    auto saved = std::make_unique<TRunData>(Form->CurrentRun());
    saved->SampleCount = 0;
    for (int i = 0; i < 60; ++i)
        saved->Samples[saved->SampleCount++] = {i * 0.05, 2000.0 + 80 * i};
    saved->Comment.Assign(QStringLiteral("Wet"));
    ASSERT_EQ(SaveRunFile(File("wet.DDF"), *saved), QString());
    Dialogs.FileAnswers = {File("wet.DDF")};
    Form->btnOpenDataFile->click();
    EXPECT_EQ(Form->memoComment->toPlainText(), "Wet");
    EXPECT_EQ(Form->pnlRPM->text(), "Max RPM = 6720");
    EXPECT_EQ(Form->pnlStatus->text(), "Run from wet");
    SetTickSource(previous);
}

// What a run is called on its sheet.
TEST(DynoSheetTitle, FileNameThenCommentThenUnsaved)
{
    auto run = std::make_unique<TRunData>();
    EXPECT_EQ(SheetTitle(QString(), *run), "<Current Unsaved Dyno Data>");
    run->Comment.Assign(QStringLiteral("QuillonLog-Demo 76080 to 83924 ms\r\nsecond line"));
    EXPECT_EQ(SheetTitle(QString(), *run), "QuillonLog-Demo 76080 to 83924 ms");
    EXPECT_EQ(SheetTitle(QStringLiteral("/runs/wet.DDF"), *run), "wet");
    run->Comment.Assign(QStringLiteral("  "));
    EXPECT_EQ(SheetTitle(QString(), *run), "<Current Unsaved Dyno Data>");
}

// "Save Dyno Sheet...": the graph with the runs' figures beside it, as PNG and as PDF.
TEST_F(Iga, DynoSheet)
{
    auto run = std::make_unique<TRunData>(Form->CurrentRun());
    for (int i = 0; i < 80; ++i)
        run->Samples[run->SampleCount++] = {i * 0.05, 2000.0 + 60 * i};
    run->Comment.Assign(QStringLiteral("Dry road"));
    ASSERT_EQ(SaveRunFile(File("sheet.DDF"), *run), QString());
    Dialogs.FileAnswers = {File("sheet.DDF"), File("sheet.DDF"), File("sheet.png"),
                           File("sheet.pdf")};
    Form->btnOpenDataFile->click();
    Form->btnOpenCompare[0]->click();
    Form->btnSaveSheet->click();
    Form->btnSaveSheet->click();
    EXPECT_EQ(Dialogs.Count(TDialogKind::Error), 0);
    QImage png(File("sheet.png"));
    ASSERT_EQ(png.size(), QSize(1800, 1000));
    // The key squares of both runs, red and aqua, in the figures' column.
    bool red = false, aqua = false;
    for (int y = 0; y < png.height(); ++y)
        for (int x = png.width() * 6 / 10; x < png.width(); ++x) {
            red = red || png.pixel(x, y) == qRgb(255, 0, 0);
            aqua = aqua || png.pixel(x, y) == qRgb(0, 255, 255);
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(aqua);
    QFile pdf(File("sheet.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));

    // Power and torque apart, named in a legend; numbers on both value axes.
    TDynoChart* chart = Form->chart;
    ASSERT_EQ(Form->rgGraphType->ItemIndex(), TfrmIGA::gtWheelPowerTorque);
    EXPECT_TRUE(chart->legend->visible());
    ASSERT_GE(chart->legend->itemCount(), 4);
    QStringList names;
    QSet<QRgb> colours;
    for (int i = 0; i < chart->plottableCount(); ++i) {
        names << chart->plottable(i)->name();
        colours << chart->plottable(i)->pen().color().rgb();
    }
    EXPECT_TRUE(names.contains("Power - sheet")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Torque - sheet")) << names.join(", ").toStdString();
    EXPECT_EQ(colours.size(), chart->plottableCount());
    EXPECT_TRUE(chart->yAxis2->tickLabels());
    chart->replot();
    EXPECT_EQ(chart->yAxis2->tickVectorLabels(), chart->yAxis->tickVectorLabels());

    const QStringList lines = SheetLines(QStringLiteral("sheet"), *run, Form->CurrentCalc(),
                                         TDynoUnits{}, CorrectionText(*run, crNone));
    EXPECT_EQ(lines.value(0), "sheet");
    EXPECT_EQ(lines.value(1), "Dry road");
    EXPECT_TRUE(lines.value(2).startsWith("Power  "));
    EXPECT_TRUE(lines.contains("Tyres 215/40 R17, 1275 kg, Cd 0.35, 2.20 m^2"));
    EXPECT_TRUE(lines.contains("Ambient not measured"));
}

} // namespace
