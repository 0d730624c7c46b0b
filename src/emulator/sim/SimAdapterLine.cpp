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
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}
} // namespace

TSimAdapterLine::TSimAdapterLine(TEmulatedAdapter* adapter) : FAdapter(adapter)
{
    FAdapter->ToHost = [this](const QByteArray& bytes) {
        if (FFd < 0) return;
        // Nobody reading the far end fills its buffer; what does not fit is lost, as from a
        // device whose host stopped reading.
        const ssize_t w = ::write(FFd, bytes.constData(), static_cast<size_t>(bytes.size()));
        (void)w;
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

void TSimAdapterLine::ReadReady()
{
    std::array<uint8_t, 4096> buf;
    const ssize_t n = ::read(FFd, buf.data(), buf.size());
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        FNotifier->setEnabled(false);
        return;
    }
    FAdapter->FromHost(buf.data(), static_cast<int>(n));
}
