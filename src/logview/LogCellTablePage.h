#pragma once

// The viewer's "Table" page: a map made from the log. The user picks the X and Y columns
// (engine speed and load, say) with their breakpoints, a Z column and a statistic; each
// cell shows what reached it, coloured blue below a target and red above it. Hovering a
// cell gives its hits and range, clicking it marks its rows on the time graphs; "Copy" and
// "Save Table as CSV..." give the table as a ROM editor pastes one. With a compared log,
// its table or the difference of the two. The page also finds the knock column and its
// events, which the time graphs mark.

#include "LogCellTable.h"
#include "LogCompare.h"
#include "LogData.h"
#include "LogViewSettings.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TLogCellTablePage : public QWidget {
    Q_OBJECT
  public:
    // What the table shows when a log is compared.
    enum TSource { ThisLog, ComparedLog, Difference };

    // The data, the comparison and the host stay owned by the caller.
    TLogCellTablePage(const TLogData& data, const TLogComparison& comparison,
                      const TToolWindowHost& host, QWidget* parent = nullptr);

    // Call after the data has been read: lists the columns, picks the remembered ones or
    // engine speed against load, and makes the table.
    void Fill();
    // A log has been compared (or its columns matched again).
    void ComparisonChanged();
    // Makes the table again from the controls.
    void Recalculate();
    // Rows to leave out (0) of this log's table, per row; null: none. Kept by the caller.
    void SetRowMask(const std::vector<unsigned char>* mask);

    // The options the controls give for this log; ok false (and the reason in lblError)
    // when a breakpoint list is refused.
    TCellTableOptions Options(bool* ok = nullptr) const;
    // The table shown, and the text "Copy" puts on the clipboard.
    const TLogCellTable& Shown() const { return FShown; }
    QString CopyText() const;
    // The target the colours centre on.
    double Target() const;
    // A cell's colour for its value (blue below the target, white at it, red above).
    QColor CellColour(double value) const;
    // The rows of a cell marked on the time graphs.
    void CellClick(int x, int y);
    void btnCopyClick();
    void btnSaveCsvClick();
    // Writes the table with commas; false (the reason said) when it cannot.
    bool SaveCsv(const QString& fileName);
    // Asks for a first, last and count and puts even breakpoints in the edit.
    void FromRangeClick(QLineEdit* edit, QComboBox* column);

    QComboBox *cmbX, *cmbY, *cmbZ, *cmbStatistic, *cmbKnock, *cmbSource;
    QLineEdit *edtXBreaks, *edtYBreaks, *edtTarget;
    QPushButton *btnXRange, *btnYRange, *btnCopy, *btnSaveCsv;
    QCheckBox* chkWeighted; // "Weighted (4 cells)"
    QSpinBox* spnHits;
    QLabel *lblError, *lblStatus;
    QTableWidget* grdCells;
    TKnockEvents Knock;  // of this log's knock column
    QString StartFolder; // where "Save Table as CSV..." starts

  signals:
    // A cell was clicked: its rows, of this log or of the compared one.
    void RowsMarked(const std::vector<int>& rows, bool compared);
    // The knock column was found or chosen: its events' first rows.
    void KnockEventsFound(const std::vector<int>& rows);

  private:
    void ColumnChanged(QComboBox* combo, QLineEdit* edit);
    void ZChanged();
    void KnockChanged();
    void BreakpointsEdited(QLineEdit* edit, QComboBox* column);
    void SaveSettings();
    void ShowTable();
    // The comparison's options: the same with its columns, or none shared.
    bool ComparedOptions(TCellTableOptions& options) const;
    int Decimals() const;
    QString CellTip(int x, int y) const;

    const TLogData& FData;
    const TLogComparison& FComparison;
    const TToolWindowHost& FHost;
    TLogCellTable FShown, FMine, FTheirs;
    TKnockEvents FTheirKnock;
    TLogCellTableSettings FSettings, FSaved; // as chosen, as last written
    const std::vector<unsigned char>* FRowMask = nullptr;
    double FExtent = 0;                      // the largest distance of a cell from the target
    std::pair<int, int> FMarkedCell{-1, -1}; // the cell whose rows are marked
    bool FFilling = false;
};
