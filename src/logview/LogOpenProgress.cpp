#include "LogOpenProgress.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

std::optional<TLogReadResult> ReadLogShowingProgress(const QString& fileName, QWidget* parent)
{
    TLogReadControl control;
    TLogReadResult result;
    std::unique_ptr<QThread> worker(QThread::create(
        [&result, &control, fileName] { result = ReadLogFile(fileName, &control); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Most logs are read before anyone would see a dialog.
    if (!worker->wait(QDeadlineTimer(LogProgressShowAfterMs))) {
        QProgressDialog progress(QStringLiteral("Reading ") + QFileInfo(fileName).fileName() +
                                     QStringLiteral("..."),
                                 QStringLiteral("Cancel"), 0, 1000, parent);
        progress.setWindowTitle(QStringLiteral("Log Viewer"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
            const qint64 total = control.TotalBytes;
            if (total > 0) progress.setValue(int(control.BytesRead * 1000 / total));
        });
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            control.Cancel = true;
            progress.setLabelText(QStringLiteral("Stopping..."));
        });
        tick.start(50);
        progress.show();
        if (!worker->isFinished()) loop.exec();
    }
    worker->wait();
    if (result.Cancelled) return std::nullopt;
    return result;
}
