#include "SimAdapterLine.h"

#include "EmulatedAdapter.h"
#include "Errors.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
QString SystemError(const QString& what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}
} // namespace

TSimAdapterLine::TSimAdapterLine(TEmulatedAdapter* adapter, bool paced)
    : FAdapter(adapter), FPaced(paced)
{
    FClock.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TSimAdapterLine::Drain);
    FAdapter->ToHost = [this](const QByteArray& bytes) {
        if (FFd < 0) return;
        const qint64 step = ByteTimeUs();
        if (step == 0) {
            // Nobody reading the far end fills its buffer; what does not fit is lost, as
            // from a device whose host stopped reading.
            const ssize_t w = ::write(FFd, bytes.constData(), static_cast<size_t>(bytes.size()));
            (void)w;
            return;
        }
        const qint64 now = FClock.nsecsElapsed() / 1000;
        FOutFreeUs = std::max(now, FOutFreeUs) + step * bytes.size();
        FQueue.push_back({bytes, FOutFreeUs, true});
        Drain();
    };
}

TSimAdapterLine::~TSimAdapterLine()
{
    FAdapter->ToHost = nullptr;
    Close();
}

void TSimAdapterLine::Close()
{
    delete FNotifier;
    FNotifier = nullptr;
    if (FFd >= 0) ::close(FFd);
    if (FSlaveFd >= 0) ::close(FSlaveFd);
    FFd = FSlaveFd = -1;
}

QString TSimAdapterLine::OpenPty()
{
    Close();
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw Exception(SystemError(QStringLiteral("openpty")));
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    MakeRaw(slave);
    FFd = master;
    FSlaveFd = slave;
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSimAdapterLine::ReadReady);
    return QString::fromLocal8Bit(name);
}

void TSimAdapterLine::OpenDevice(const QString& name)
{
    Close();
    const int fd =
        ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !MakeRaw(fd)) {
        const QString why = SystemError(name);
        if (fd >= 0) ::close(fd);
        throw Exception(why);
    }
    FFd = fd;
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSimAdapterLine::ReadReady);
}

qint64 TSimAdapterLine::ByteTimeUs() const
{
    // A real device's own speed is the wire's: only a pseudo-terminal needs pacing here.
    if (!FPaced || FSlaveFd < 0) return 0;
    termios t{};
    if (tcgetattr(FSlaveFd, &t) != 0) return 0;
    static const std::pair<speed_t, int> speeds[] = {
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B500000, 500000}};
    for (const auto& [code, rate] : speeds)
        if (cfgetospeed(&t) == code) return (10 * 1000000LL + rate / 2) / rate;
    return 0;
}

void TSimAdapterLine::Drain()
{
    const qint64 now = FClock.nsecsElapsed() / 1000;
    // Each direction's chunks are queued in order; the two directions interleave by time.
    for (bool more = true; more;) {
        more = false;
        for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
            if (it->DueUs > now) continue;
            const TChunk chunk = std::move(*it);
            FQueue.erase(it);
            if (chunk.ToHost) {
                if (FFd >= 0) {
                    const ssize_t w = ::write(FFd, chunk.Bytes.constData(),
                                              static_cast<size_t>(chunk.Bytes.size()));
                    (void)w;
                }
            } else {
                FAdapter->FromHost(chunk.Bytes);
            }
            more = true;
            break;
        }
    }
    if (!FQueue.empty()) {
        qint64 next = FQueue.front().DueUs;
        for (const TChunk& c : FQueue)
            next = std::min(next, c.DueUs);
        FTimer.start(static_cast<int>(std::max<qint64>(0, (next - now + 999) / 1000)));
    }
}

void TSimAdapterLine::ReadReady()
{
    std::array<uint8_t, 4096> buf;
    const ssize_t n = ::read(FFd, buf.data(), buf.size());
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        FNotifier->setEnabled(false);
        return;
    }
    const qint64 step = ByteTimeUs();
    if (step == 0) {
        FAdapter->FromHost(buf.data(), static_cast<int>(n));
        return;
    }
    // The adapter reads the bytes as they come off the line.
    const qint64 now = FClock.nsecsElapsed() / 1000;
    FInFreeUs = std::max(now, FInFreeUs) + step * n;
    FQueue.push_back(
        {QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(n)),
         FInFreeUs, false});
    Drain();
}
