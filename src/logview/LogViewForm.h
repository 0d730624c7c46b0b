#pragma once

// The log viewer: one CSV log shown as a stack of time graphs (one per column, with zoom,
// pan and point read-out), a data table, a custom 2-D graph of up to three columns against
// a fourth, a rotating 3-D plot and the log's comments. One viewer per file; it frees
// itself when closed. The log's values are held once (Data) and every page reads them;
// the window reads the files and keeps the controls that act on them.

#include "LogCompare.h"
#include "LogMath.h"
#include "LogPageParts.h"
#include "LogReader.h"
#include "LogViewSettings.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <limits>
#include <vector>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TLog3DPage;
class TLogCellTablePage;
class TLogPerformancePage;
class TLogTablePage;
class TLogTimeGraphsPage;
class TLogXYPage;
class TLogPlot;

class TfrmLogViewer : public QWidget {
    Q_OBJECT
  public:
    // The combo-box item that stands for the row times.
    static constexpr int TimeItem = LogTimeItem;
    // Read of a comments file at most; a longer one is shown in part and never saved.
    static constexpr qint64 MaxCommentsBytes = 4 << 20;
    static constexpr const char* SettingsKey = TLogViewSettings::Key;

    explicit TfrmLogViewer(const TToolWindowHost& host, QWidget* parent = nullptr);
    ~TfrmLogViewer() override;

    // Creates a viewer on the file, shows it below the main bar and lists it in the
    // "&Window" menu. Null when the file cannot be viewed (its messages have been shown) or
    // its read was cancelled. A long read shows its progress, with Cancel.
    static TfrmLogViewer* Open(const TToolWindowHost& host, const QString& fileName);

    // Reads the file and builds every page. False when there is nothing to show; the
    // viewer is then to be freed.
    bool LoadLog(const QString& fileName);
    // The same from a reader's result (the file name gives the caption and comments).
    bool LoadLog(const QString& fileName, TLogReadResult result);

    // --- the log ---
    TLogData Data;
    QString CommentsFile;
    // Milliseconds since 1970 of the first row for a log of clock times (Data.Times then
    // run from 0), else NaN.
    double ClockStart = std::numeric_limits<double>::quiet_NaN();

    // --- a second log, compared on the same time graphs ---
    TLogComparison Comparison; // its columns per graph, its times on this log's clock
    QString CompareFile;

    // --- pages and controls ---
    QTabWidget* pgcPages;
    TLogTimeGraphsPage* TimeGraphsPage;
    TLogTablePage* TablePage;
    TLogXYPage* XYPage;
    TLog3DPage* Plot3DPage;
    TLogCellTablePage* CellTablePage; // "Table": a map made from the log
    TLogPerformancePage* PerformancePage;
    QWidget *tabComments, *tabTips;
    QPushButton* btnSavePicture;
    QPushButton* btnSendPull; // "Send Pull to Road Dyno"
    QPushButton* btnAddCompare;
    QLineEdit* edtCompareOffset;
    QLabel* lblCompare;
    QLabel* lblNotes; // what the reader left out
    QPlainTextEdit* memoComments;
    QPushButton* btnResaveComments;
    QPlainTextEdit* memoTips;

    // --- operations ---
    void btnResaveCommentsClick();
    // The checked time graphs (or the custom graph when its page is up) as a PNG, or a PDF
    // when the name ends in ".pdf", at the given size, under a caption naming the file and
    // the time range. False when nothing could be written.
    bool SavePicture(const QString& fileName, QSize size);
    void btnSavePictureClick();
    // The graphs' time range when zoomed, else the log's full-throttle pull, to the road dyno.
    void btnSendPullClick();
    // Overlays another log: columns matched by caption, drawn in a second colour, aligned
    // at the starts. False (its messages shown) when it cannot be read.
    bool AddCompareLog(const QString& fileName);
    void SetCompareOffset(double ms);
    void btnAddCompareClick();
    QColor CompareColour() const;
    QString PictureCaption() const;
    // The time graphs, zoomed to the times (ms).
    void ShowTimes(double from, double to);

    // --- math channels and the row filter ---
    // The user's channels (saved per user), each made a column of the log after its own
    // when the log has what it names; MathChannelNotes says, per channel, why not (empty
    // when it is shown).
    std::vector<TMathChannel> MathChannels;
    QStringList MathChannelNotes;
    QPushButton *btnAddMathChannel, *btnMathChannels;
    QLabel* lblMathNotes; // the channels not offered for this log, and why
    QLineEdit* edtFilter;
    QComboBox* cmbFilterPresets; // "Presets", then the presets this log's columns allow
    // Under the filter: its error as typed, or how many rows it keeps.
    QLabel* lblFilter;
    // Replaces the user's channels, saves them and shows the log with them.
    void SetMathChannels(std::vector<TMathChannel> channels);
    // Adds a channel after the others (saved); false with the reason shown when this log
    // cannot have it.
    bool AddMathChannel(const TMathChannel& channel);
    void btnAddMathChannelClick();
    void btnMathChannelsClick();
    // Filters the rows: an empty text shows them all. False, its error under the box and
    // the filter as it was, when the text is wrong.
    bool ApplyFilter(const QString& text);
    // The rows the filter keeps (1) or drops (0), one per row; null when nothing is filtered.
    const std::vector<unsigned char>* RowMask() const { return FFiltered ? &FRowMask : nullptr; }

    // Where a viewer first opens: most of the tool-window area below the main bar, or of
    // the screen when there is none.
    static QRect FirstGeometry(const QRect& toolArea, const QRect& screen);

    // The clock time of a time from the start (a log of clock times only).
    QString ClockText(double time, bool withDate) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildTimeGraphsPage();
    void BuildCommentsPage();
    void BuildTipsPage();
    void FillPages();
    void LoadComments(const QString& fileName);
    // Shows the reader's messages; answers its notes, which need no answer.
    QStringList ShowMessages(const TLogReadResult& result);
    void Unregister();
    // The window's title: the file, its start for clock times, the compared log.
    void UpdateCaption();
    // The plots in a printed document's colours (white page, dark lines), or back.
    void SetPrintColours(const std::vector<TLogPlot*>& plots, bool print);

    TToolWindowHost FHost;
    double FFirstTime = 0, FLastTime = 0;
    QString FFileName;
    bool FCommentsPartial = false; // the comments file is longer than was read
    bool FRegistered = false;

  signals:
    // The window's first paint: what a user waits for when starting with a log.
    void FirstPainted();
    // The filter has changed: RowMask() is new (or null).
    void RowMaskChanged();
    // Math channels were added or removed: the log's columns after its own have changed
    // (its rows have not), and every page has been filled again.
    void ColumnsChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool FPainted = false;

    QLayout* BuildFilterRow();
    // The stored channels made columns again, after the log's own; notes shown.
    void ApplyMathChannels();
    // Every page again, for the columns as they are now.
    void RefillPages();
    void FillFilterPresets();
    void ShareRowMask();
    void FilterTextChanged();
    int FOwnColumns = 0;        // the log's columns before its math channels
    int FCompareOwnColumns = 0; // the compared log's
    std::vector<unsigned char> FRowMask;
    bool FFiltered = false;
    QString FFilterText;   // the filter applied
    QString FFilterStatus; // how many rows it keeps
};
