#include "LogWriter.h"

#include "NumFormat.h"
#include "TextCodec.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace {

int GWriteFailureAfter = -1;

// A name as one header field: a comma would start a new field and shift every caption
// after it, a line break would start a new line. A reader takes a field that starts with a
// double quote to run to the closing one, and two quotes in a caption for one: a name with a
// quote goes in quotes, its own doubled. An empty field ends the captions: a name of blanks
// only is "?", as a character Windows-1252 does not have is.
QString HeaderField(QString name)
{
    for (QChar& c : name)
        if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= ' '; }))
        return QStringLiteral("?");
    if (name.contains(QLatin1Char('"')))
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return name;
}

// A value and its separator; a value that is not a measurement leaves the field empty.
QString ValueField(double value, int decimals)
{
    return std::isfinite(value) ? FormatFixed(value, decimals) + QStringLiteral(", ")
                                : QStringLiteral(", ");
}

// What the system holds of the file, onto the disk. A file that cannot be synced (not
// one on a disk) has nothing to lose.
bool SyncToDisk(int fd)
{
    int r;
    do
        r = ::fdatasync(fd);
    while (r != 0 && errno == EINTR);
    return r == 0 || errno == EINVAL || errno == EROFS;
}

} // namespace

// Waits on the disk for a log, so that the thread writing its lines does not.
class TCsvLogFile::TSyncWorker {
  public:
    explicit TSyncWorker(int fd) : FFd(fd), FThread([this] { Run(); }) {}
    TSyncWorker(const TSyncWorker&) = delete;
    TSyncWorker& operator=(const TSyncWorker&) = delete;
    ~TSyncWorker()
    {
        {
            const std::lock_guard lock(FMutex);
            FQuit = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    void Request()
    {
        {
            const std::lock_guard lock(FMutex);
            FPending = true;
        }
        FWake.notify_one();
    }
    bool Failed() const { return FFailed; }

  private:
    void Run()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FPending || FQuit; });
            if (FQuit) return; // the closing sync follows at once
            FPending = false;
            lock.unlock();
            if (!SyncToDisk(FFd)) FFailed = true;
            lock.lock();
        }
    }

    const int FFd;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FPending = false;
    bool FQuit = false;
    std::atomic<bool> FFailed{false};
    std::thread FThread; // last: it starts on everything above
};

QString LogFileBaseName(const QString& dir, const QString& ecuName, const QDateTime& when,
                        const QLocale& locale)
{
    return dir + QStringLiteral("/QuillonLog-") + ecuName + QLatin1Char('-') +
           locale.toString(when, QStringLiteral("ddd MMM d yyyy hh-mm.ss"));
}

QString UniqueLogBaseName(const QString& base)
{
    auto taken = [](const QString& b) {
        return QFileInfo::exists(b + QStringLiteral(".csv")) ||
               QFileInfo::exists(b + QStringLiteral(".txt"));
    };
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral(" (%1)").arg(n);
        if (!taken(candidate)) return candidate;
    }
}

QByteArray LogHeaderText(const QStringList& captions)
{
    QString line = QStringLiteral("Time,");
    for (const QString& caption : captions)
        line += HeaderField(caption) + QLatin1Char(',');
    line += QStringLiteral("\r\n");
    return ToWin1252(line);
}

TLogLine::TLogLine(uint32_t elapsedMs)
    : FText(QString::number(elapsedMs).rightJustified(8, QLatin1Char(' ')) + QStringLiteral(", "))
{
}

void TLogLine::Value(double value, int decimals)
{
    FText += ValueField(value, decimals);
}

void TLogLine::Switch(bool on)
{
    FText += on ? QStringLiteral("1,  ") : QStringLiteral("0,  ");
}

void TLogLine::NoSwitch()
{
    FText += QStringLiteral(",  ");
}

QByteArray TLogLine::Bytes() const
{
    return ToWin1252(FText + QStringLiteral("\r\n"));
}

TCsvLogFile::TCsvLogFile() = default;

TCsvLogFile::~TCsvLogFile()
{
    Close();
}

bool TCsvLogFile::Open(const QString& path, QString* error)
{
    Close();
    FFile.setFileName(path);
    // Unbuffered: every write goes straight to the operating system, so a failure shows
    // at the line that caused it rather than at some later flush.
    // NewOnly: a file that is already there holds a log and is never overwritten.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error) *error = FFile.errorString();
        return false;
    }
    FLinesLeft = GWriteFailureAfter;
    FGoodSize = 0;
    FSyncs = 0;
    return true;
}

bool TCsvLogFile::WriteLine(const QByteArray& line)
{
    if (!FFile.isOpen()) return false;
    // Lines the disk did not take are lost already; going on would hide it.
    if (FWorker && FWorker->Failed()) return false;
    qint64 size = line.size();
    const bool simulatedFailure = FLinesLeft == 0;
    if (simulatedFailure) size /= 2;
    if (FLinesLeft > 0) --FLinesLeft;
    qint64 done = 0;
    bool ok = !simulatedFailure;
    while (done < size) {
        const qint64 n = FFile.write(line.constData() + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    ok = FFile.flush() && ok;
    if (!ok) {
        // Take back the part of the line that did get out: a reader must never meet half
        // a line. Shrinking frees space, so this works on a full disk.
        FFile.resize(FGoodSize);
        return false;
    }
    FGoodSize += done;
    return true;
}

void TCsvLogFile::Sync()
{
    if (!FFile.isOpen()) return;
    ++FSyncs;
    try {
        if (!FWorker) FWorker = std::make_unique<TSyncWorker>(int(FFile.handle()));
        FWorker->Request();
    } catch (const std::system_error&) {
        SyncToDisk(int(FFile.handle())); // no thread to be had: wait for the disk here
    }
}

void TCsvLogFile::Close()
{
    if (!FFile.isOpen()) return;
    FWorker.reset(); // lets a sync under way finish
    if (FGoodSize > 0) {
        ++FSyncs;
        SyncToDisk(int(FFile.handle()));
    }
    FFile.close();
}

bool TCsvLogFile::IsOpen() const
{
    return FFile.isOpen();
}

void TCsvLogFile::SimulateWriteFailureAfter(int lines)
{
    GWriteFailureAfter = lines;
}
