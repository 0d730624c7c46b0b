#pragma once

// Writing a CSV log: its name, its lines and the open file. This is the one place the
// format's bytes are made; the reader reads what comes out of here. Text is Windows-1252
// with CR LF line ends and "." decimals whatever the locale.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>

// "<dir>/QuillonLog-<ecu>-<ddd MMM d yyyy hh-mm.ss>", without extension. Day and month
// names are the locale's abbreviated ones (the system's unless told otherwise).
QString LogFileBaseName(const QString& dir, const QString& ecuName, const QDateTime& when,
                        const QLocale& locale = QLocale::system());

// The base name itself when neither "<base>.csv" nor "<base>.txt" exists, else the first
// free "<base> (2)", "<base> (3)", ...: a log never replaces one written before.
QString UniqueLogBaseName(const QString& base);

// A value that is no measurement. Any value that is not finite (NaN, an infinity) is
// written as an empty field followed by its separator, so the line keeps its field count
// and a reader sees "no value" rather than a number; pass this to say so on purpose.
constexpr double LogNoValue = std::numeric_limits<double>::quiet_NaN();

// "Time," then one field per caption, each ending in ",". A comma or line break in a
// caption would start another field or line: it is written as a blank. A caption holding a
// double quote is written in quotes, its own doubled; a caption of blanks only (which would
// end the captions) as "?".
QByteArray LogHeaderText(const QStringList& captions);

// One data line, built field by field: the time right-aligned in 8 characters, then the
// values, each field followed by ", " (",  " after a switch).
class TLogLine {
  public:
    explicit TLogLine(uint32_t elapsedMs);
    // In fixed point with that many decimals; a value that is not finite as an empty field.
    void Value(double value, int decimals);
    void Switch(bool on);
    void NoSwitch(); // a switch that was not read: an empty field
    // The line with its CR LF, in the file's bytes.
    QByteArray Bytes() const;

  private:
    QString FText;
};

// The open log. Each line reaches the operating system before WriteLine returns, so a
// crash or a full disk loses at most the line being written; a line that could not be
// written whole is taken back, so the file always ends at a complete line. What the
// system holds reaches the disk only with Sync or Close: a power cut loses the rest.
class TCsvLogFile {
  public:
    TCsvLogFile();
    TCsvLogFile(const TCsvLogFile&) = delete;
    TCsvLogFile& operator=(const TCsvLogFile&) = delete;
    ~TCsvLogFile();

    bool Open(const QString& path,
              QString* error = nullptr); // creates; never opens an existing file
    // False when not every byte was written, or when an earlier Sync found that the disk
    // did not take what was written.
    bool WriteLine(const QByteArray& line);
    // Hands what was written to the disk (fdatasync) without waiting for it: a worker
    // thread waits on the disk, so a slow card never holds up the capture. A sync asked
    // for while one is still under way follows when that one ends.
    void Sync();
    // Hands the rest to the disk, waiting for it, and closes. Errors are of no use by then:
    // ignored.
    void Close();
    bool IsOpen() const;
    // The syncs asked for since Open, the one Close makes included.
    int Syncs() const { return FSyncs; }

    // Test hook: every log opened afterwards fails its WriteLine after `lines` successful
    // ones (-1, the default, never), having written the first half of the failing line, as
    // a disk that fills up in the middle of a line would. Lets a test run out of disk space
    // in the middle of a log.
    static void SimulateWriteFailureAfter(int lines);

  private:
    class TSyncWorker;

    QFile FFile;
    qint64 FGoodSize = 0; // bytes up to the end of the last complete line
    int FLinesLeft = -1;
    int FSyncs = 0;
    std::unique_ptr<TSyncWorker> FWorker; // made at the first Sync of a log
};
