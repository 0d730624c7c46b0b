#pragma once

// The viewer's acceleration timers: every run in the log between two road speeds or two
// engine speeds in one gear, for the ranges a user keeps (0-100 km/h, 4200-6500 rpm...).
// A double-click on a run shows it on the time graphs.

#include "LogData.h"
#include "LogPerformance.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TLogPerformancePage : public QWidget {
    Q_OBJECT
  public:
    // The settings' name for the ranges kept (under the viewer's key).
    static constexpr const char* RangesName = "PerformanceRanges";

    // The data stays owned by the caller. timeText writes a log time (ms) as the time
    // graphs label it.
    TLogPerformancePage(const TLogData& data, std::function<QString(double)> timeText,
                        QWidget* parent = nullptr);

    // Call after the data has been read: finds the columns and the runs.
    void Fill();
    // Times the runs again (after a change of column or range).
    void FindRuns();
    // Adds the range typed in edtRange; false, with the reason under it, when it cannot.
    bool AddRange();
    void RemoveRange();

    QComboBox *cmbSpeed, *cmbEngineSpeed, *cmbGear;
    QListWidget* lstRanges;
    QLineEdit* edtRange;
    QPushButton *btnAddRange, *btnRemoveRange;
    QLabel* lblRangeError;
    QTableWidget* grdRuns;
    QLabel* lblStatus; // why nothing is listed

  signals:
    // A run was double-clicked: its times (ms).
    void RunChosen(double start, double end);

  private:
    TPerfColumns ChosenColumns() const;
    void ListRanges();
    void SaveRanges() const;

    const TLogData& FData;
    std::function<QString(double)> FTimeText;
    QList<TPerfRange> FRanges;
    bool FFilling = false;
};
