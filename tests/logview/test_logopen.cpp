// Opening a log that takes a while to read: a progress dialog with Cancel shows, the
// windows keep running, and Cancel leaves no viewer behind. The log comes through a named
// pipe, so the read lasts exactly as long as the test keeps the pipe open.
#include "LogOpenProgress.h"
#include "LogViewForm.h"

#include "Dialogs.h"
#include "Settings.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

class LogOpen : public ::testing::Test {
  protected:
    LogOpen() { TSettingsStore::Instance().Open(Dir.filePath("settings.ini")); }

    // Writes rows into a pipe; the rest and the end of the file wait for Release.
    void StartWriter()
    {
        Pipe = Dir.filePath("slow.csv");
        ASSERT_EQ(mkfifo(Pipe.toLocal8Bit().constData(), 0600), 0);
        Writer = std::thread([this] {
            QFile f(Pipe);
            if (!f.open(QIODevice::WriteOnly)) return;
            f.write("Time,RPM,\r\n0, 800,\r\n50, 820,\r\n");
            f.flush();
            while (!Release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            f.write("100, 840,\r\n");
        });
    }

    // After the dialog has had time to show: whether it did, and then what the test does.
    template <class Act> void WhenShown(Act act)
    {
        QTimer::singleShot(LogProgressShowAfterMs + 400, [this, act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) {
                    Shown = true;
                    Label = p->labelText();
                    act(p);
                }
            Release = true;
        });
    }

    // The viewers on the pipe (other tests' viewers may still wait to be deleted).
    int Viewers() const
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TfrmLogViewer*>(w); v && v->windowTitle().contains(Pipe))
                ++n;
        return n;
    }

    TToolWindowHost Host()
    {
        TToolWindowHost host;
        host.DialogsImpl = &Dialogs;
        return host;
    }

    QTemporaryDir Dir;
    TRecordingDialogs Dialogs;
    QString Pipe;
    std::thread Writer;
    std::atomic<bool> Release{false};
    bool Shown = false;
    QString Label;
};

} // namespace

TEST_F(LogOpen, CancelLeavesNoViewer)
{
    StartWriter();
    WhenShown([](QProgressDialog* p) { p->findChild<QPushButton*>()->click(); });
    TfrmLogViewer* viewer = TfrmLogViewer::Open(Host(), Pipe);
    Release = true;
    Writer.join();
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Label, "Reading slow.csv...");
    EXPECT_EQ(viewer, nullptr);
    EXPECT_EQ(Viewers(), 0);
    EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(LogOpen, ALongReadShowsProgressThenTheViewer)
{
    StartWriter();
    WhenShown([](QProgressDialog*) {});
    TfrmLogViewer* viewer = TfrmLogViewer::Open(Host(), Pipe);
    Writer.join();
    EXPECT_TRUE(Shown);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Data.RowCount(), 3);
    EXPECT_EQ(Viewers(), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
    delete viewer;
}
