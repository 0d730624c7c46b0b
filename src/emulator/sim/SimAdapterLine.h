#pragma once

// The host's end of an emulated adapter for quillon-ecu-sim: a pseudo-terminal (or a named
// serial device) whose bytes go to the adapter, and the adapter's answers back. A USB adapter
// (the OpenPort) has no line speed of its own, so its bytes pass as they come; a serial one
// (the ELM327) keeps the host's line speed, as read back from the pseudo-terminal: every byte
// each way takes its 10 bits' time, so that the hex text costs what it costs on a real line.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QSocketNotifier;
class TEmulatedAdapter;

class TSimAdapterLine : public QObject {
    Q_OBJECT
  public:
    // paced: the line keeps the host's speed (a serial adapter).
    TSimAdapterLine(TEmulatedAdapter* adapter, bool paced);
    ~TSimAdapterLine() override;

    // Creates a pseudo-terminal and returns the path of the host's end. Raises Exception.
    QString OpenPty();
    // Opens a serial device. Raises Exception.
    void OpenDevice(const QString& name);

  private:
    void ReadReady();
    void Close();
    // Microseconds a byte takes at the host's line speed (0: not paced).
    qint64 ByteTimeUs() const;
    void Drain();

    struct TChunk {
        QByteArray Bytes;
        qint64 DueUs;
        bool ToHost;
    };

    TEmulatedAdapter* FAdapter;
    int FFd = -1;
    int FSlaveFd = -1; // kept open so the line survives the host closing its end
    QSocketNotifier* FNotifier = nullptr;
    bool FPaced = false;
    QElapsedTimer FClock;
    QTimer FTimer;
    std::deque<TChunk> FQueue;            // both ways, each in the order it is due
    qint64 FInFreeUs = 0, FOutFreeUs = 0; // when each direction of the line comes free
};
