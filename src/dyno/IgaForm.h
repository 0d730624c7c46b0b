#pragma once

// The Road Dyno window ("Acceleration & Power Testing"): the vehicle set-up, the test that
// records engine speed during a full-throttle pull, the run files, the graphs and the
// performance report. The arithmetic is IgaCalcs, the files DynoFiles and the texts
// DynoReport; this window records, shows and calls them.

#include "DynoChart.h"
#include "DynoPresets.h"
#include "DynoProcedure.h"
#include "DynoTestSession.h"
#include "EcuTypes.h"
#include "IgaCalcs.h"
#include "RadioGroup.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TNumEdit;
class QVBoxLayout;

class TfrmIGA : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmIGA(TToolWindowHost host, QWidget* parent = nullptr);
    ~TfrmIGA() override;

    using TTestState = TDynoProcedure::TTestState;
    static constexpr TTestState WaitLowRevs = TDynoProcedure::WaitLowRevs;
    static constexpr TTestState WaitLaunch = TDynoProcedure::WaitLaunch;
    static constexpr TTestState Recording = TDynoProcedure::Recording;
    static constexpr int LowRevs = TDynoProcedure::LowRevs;
    static constexpr int LaunchRevs = TDynoProcedure::LaunchRevs;

    // --- operations ---
    void ShowRunData(const TRunData& run);
    // The set-up fields of run, the presets matching them selected.
    void ShowSetup(const TRunData& run);
    void ReadSetup();
    int SmoothingPercent() const;
    void Recalculate();
    void RedrawAnalysis();
    // The link did not answer while the ECU was not connected (the main window says so):
    // the test stops and says why.
    void LinkTimeout();

    // --- handlers ---
    void GearingChanged();
    void WheelorTyreChanged();
    void RevLimitChange();
    void MassOrDragChanged();
    void cmbTestGearChange();
    void SmoothingChange();
    void btnStartTestClick();
    void btnSaveDataFileClick();
    void btnOpenDataFileClick();
    void btnExportSaveClick();
    void btnOpenCompareFile(int slot);
    void btnSaveSheetClick();

    // The dyno sheet: the graph as shown with each shown run's figures beside it, on a
    // page of width x height logical pixels.
    void PaintSheet(QPainter& painter, int width, int height);
    // Writes the sheet as PNG, or as PDF for a name ending ".pdf"; the error, or empty.
    QString SaveSheet(const QString& fileName);

    // A pull from a log (times and engine speeds, e.g. a viewer's selected range or the
    // pull FindFullThrottlePull found) becomes the current run, with the current set-up,
    // through the same procedure as a live test. `title` becomes the run's comment. On
    // failure a message is shown, the current run stays, and the message is returned.
    QString OpenLoggedPull(const TLoggedPull& pull, const QString& title = {});

    // --- state, for the tests ---
    const TRunData& CurrentRun() const { return *FRun; }
    TRunData& CurrentRun() { return *FRun; }
    const TCalcData& CurrentCalc() const { return FCalc; }
    const TRunData& CompareRun(int slot) const { return *FSlots.at(slot).Run; }
    const TCalcData& CompareCalc(int slot) const { return FSlots.at(slot).Calc; }
    QString FileName() const { return FFileName; }
    TTestState TestState() const { return FSession.Procedure().State(); }
    bool Testing() const { return FSession.Testing(); }
    bool StreamingTest() const { return FSession.Streaming(); }
    int PeakRpm() const { return FSession.Procedure().PeakRpm(); }
    // The test's conversation with the ECU, which this window starts and shows.
    TDynoTestSession& TestSession() { return FSession; }
    // The ECU presets for an identification-table position (nothing for others).
    void ApplyEcuPresets(int ecuIndex);

    // --- controls ---
    QTabWidget* pgcTabs;
    QComboBox* cmbGearset;
    std::array<TNumEdit*, 6> neGear{};
    TNumEdit* neFinalDrive;
    QComboBox* cmbTyre;
    TNumEdit* neTyreWidth;
    TNumEdit* neTyreProfile;
    TNumEdit* neWheelDiameter;
    QComboBox* cmbRevLimit;
    TNumEdit* neRevLimit;
    QComboBox* cmbVehicle;
    TNumEdit* neMass;
    TNumEdit* neCD;
    TNumEdit* neFrontalArea;
    QComboBox* cmbTestGear;
    QLabel* pnlAtmPressure;
    QLabel* pnlIntakeTemp;
    QLabel* pnlRPM;
    QLabel* pnlStatus;
    QPushButton* btnStartTest; // "Stop Test" while a test runs
    QLabel* lblTestLamp;       // the current run's colour; amber, then green, during a test
    QCheckBox* chkStreamRpm;
    QPushButton* btnSaveDataFile;
    QPushButton* btnOpenDataFile;
    QPushButton* btnExportSave;
    QPushButton* btnSaveSheet;
    QPlainTextEdit* memoComment;

    TDynoChart* chart;
    TRadioGroup* rgGraphType;
    TRadioGroup* rgGraphX;
    TRadioGroup* rgAccSmooth;
    TRadioGroup* rgSpeedUnits;
    TRadioGroup* rgPowerUnits;
    TRadioGroup* rgTorqueUnits;
    QComboBox* cmbCorrection;
    QCheckBox* chkGraphsStats;
    std::array<QPushButton*, 3> btnOpenCompare{};
    std::array<QCheckBox*, 3> chkShowCompare{};

    QPlainTextEdit* memoReport;

    // Graph choices.
    enum TGraphType {
        gtGearRanges,
        gtEngineRpm,
        gtVehicleSpeed,
        gtDistance,
        gtAcceleration,
        gtAccelerativePower,
        gtDragPower,
        gtWheelPowerTorque
    };
    enum TGraphX { gxTime, gxEngineRpm, gxVehicleSpeed, gxDistance };

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct TSlot {
        std::unique_ptr<TRunData> Run = std::make_unique<TRunData>();
        TCalcData Calc;
        QString FileName;
    };

    QWidget* BuildSetupTab();
    // A set-up group: a choice list above labelled edits. An accepted edit runs changed; a
    // choice runs apply (which fills the edits), then changed.
    QComboBox* ChoiceGroup(QVBoxLayout* into, const QString& caption, TSetupGroup group,
                           std::initializer_list<std::pair<QString, TNumEdit*>> rows,
                           void (TfrmIGA::*changed)());
    QWidget* BuildGraphTab();
    QWidget* BuildReportTab();
    TNumEdit* NumEdit(double lo, double hi, int maxLength = 0);

    // Presets: apply the selected item of a group (fields filled and locked, or unlocked
    // for the custom entry), and select the row matching the fields.
    struct TPresetBox {
        QComboBox* Box = nullptr;
        std::vector<TNumEdit*> Edits; // in the order of the group's preset values
    };
    void ApplyPresetChoice(TSetupGroup group);
    void MatchPresetRow(TSetupGroup group);
    void SelectData(QComboBox* box, int row);
    void RebuildTestGears(int keepGear);

    void Calc(const TRunData& run, TCalcData& calc) const;
    TCorrection Correction() const;
    // slot: 0 the current run, 1-3 the comparisons; name, when given, is in the legend.
    void PlotRun(const TRunData& run, const TCalcData& calc, int slot, const QString& name);
    void UpdateCaption();
    void SetStatus(const QString& text);
    // The start button's text and the lamp beside it, for where the test is.
    void UpdateTestControls();
    // A run put on screen from a file or a log: its comment, peak and status.
    void ShowLoadedRun(const QString& status);

    // --- the test ---
    TEcuInterface* Link() const { return FHost.GetLink(); }
    void TestComplete();

    TToolWindowHost FHost;
    std::unique_ptr<TRunData> FRun = std::make_unique<TRunData>();
    TCalcData FCalc;
    QString FFileName;
    std::array<TSlot, 3> FSlots;
    std::array<TPresetBox, SetupGroupCount> FPresets;
    TDynoTestSession FSession{*FRun, [this] { return Link(); }};

    bool FUpdating = false;
    bool FRedrawing = false;
    int FPresetsEcu = -1;      // the ECU type the presets were last applied for
    bool FStreamChosen = true; // the user's choice for "Stream engine speed"
    // The comment a loaded file or pull put in the box: a new test does not inherit it
    // (one typed since is kept).
    QString FLoadedComment;
};
