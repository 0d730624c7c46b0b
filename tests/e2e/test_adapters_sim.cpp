// The adapters as a user meets them, against quillon-ecu-sim serving the emulated ECU behind
// an emulated OpenPort 2.0 or ELM327/STN on a pty: the port dialog's "Detect", the main
// window connected through each, and quillon-log through each with a bad reply and a silent
// ECU.
#include "DataFolderTest.h"
#include "SimProcess.h"

#include "ChoosePortForm.h"
#include "Dialogs.h"
#include "EcuConstData.h"
#include "EcuInterface.h"
#include "EcuLinkSettings.h"
#include "MainForm.h"
#include "Paths.h"
#include "Settings.h"
#include "Sounds.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct TAdapterCase {
    const char* Name;
    QStringList SimArgs;
    TEcuAdapter Interface;
    TEcuBus Bus;
    const char* Detected; // what "Detect" finds
    const char* BadReply; // the simulator's command that spoils one reply
};

const TAdapterCase Cases[] = {
    {"OpenPortCan",
     {"--interface", "openport", "--bus", "can"},
     TEcuAdapter::OpenPort,
     TEcuBus::Can,
     "Found: OpenPort 2.0 (1.17.4877)",
     "fault short 1"},
    {"OpenPortKLine",
     {"--interface", "openport", "--bus", "kline"},
     TEcuAdapter::OpenPort,
     TEcuBus::KLine,
     "Found: OpenPort 2.0 (1.17.4877)",
     "fault checksum 1"},
    {"Elm327",
     {"--interface", "elm327", "--bus", "can"},
     TEcuAdapter::Elm327,
     TEcuBus::Can,
     "Found: ELM327 v1.5",
     "fault adapter-error 1"},
    {"Stn",
     {"--interface", "elm327", "--bus", "can", "--stn"},
     TEcuAdapter::Elm327,
     TEcuBus::Can,
     "Found: STN1110 v4.2.0 (ELM327 v1.5)",
     "fault no-prompt 1"},
};

// Named in the test's listing by its case, not by its bytes.
void PrintTo(const TAdapterCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AdapterSim : public TDataFolderTest<::testing::TestWithParam<TAdapterCase>> {
  protected:
};

} // namespace

TEST_P(AdapterSim, DetectNamesTheAdapter)
{
    const TAdapterCase& c = GetParam();
    TSimProcess sim(c.SimArgs);
    ASSERT_TRUE(sim.Device.startsWith("/dev/")) << sim.Errors().toStdString();
    TPortEntry entry{sim.Device, QStringLiteral("emulated adapter")};
    if (c.Interface == TEcuAdapter::OpenPort) {
        entry.VendorId = OpenPortVendorId; // as the USB device would be listed
        entry.ProductId = OpenPortProductId;
    }
    TfrmChoosePort dialog({entry}, TPortChoice{true, {}, TEcuAdapter::KLineCable, TEcuBus::KLine});
    dialog.cmbPort->setCurrentIndex(1);
    if (c.Interface == TEcuAdapter::OpenPort) {
        EXPECT_EQ(dialog.cmbInterface->currentIndex(),
                  int(TEcuAdapter::OpenPort)); // recognised by its USB id
    }
    dialog.cmbInterface->setCurrentIndex(int(c.Interface));
    dialog.cmbBus->setCurrentIndex(int(c.Bus));
    if (c.Interface == TEcuAdapter::Elm327) {
        EXPECT_TRUE(dialog.lblBusNote->text().contains("K-line through an ELM327 is not offered"));
    }
    dialog.show();
    dialog.btnDetect->click();
    EXPECT_EQ(dialog.lblDetected->text(), QString::fromLatin1(c.Detected));
    const TPortChoice choice = dialog.Choice();
    EXPECT_EQ(choice.Port, sim.Device);
    EXPECT_EQ(choice.Interface, c.Interface);
    EXPECT_EQ(choice.Bus, c.Bus);
    if (const QByteArray shots = qgetenv("QUILLON_SHOTS_DIR"); !shots.isEmpty())
        dialog.grab().save(QDir(QString::fromLocal8Bit(shots))
                               .filePath(QStringLiteral("port-dialog-%1.png").arg(c.Name)));
}

TEST_P(AdapterSim, MainWindowConnectsAndRidesOutABadReplyAndASilentEcu)
{
    const TAdapterCase& c = GetParam();
    TScopedRecordingDialogs dialogs;
    TScopedRecordingSounds sounds;
    TSimProcess sim(c.SimArgs);
    ASSERT_TRUE(sim.Device.startsWith("/dev/")) << sim.Errors().toStdString();
    TfrmMain w;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Connected(); }, 5000));
    w.PortDialog = [&](const std::vector<TPortEntry>&, const TPortChoice& current) {
        EXPECT_TRUE(current.Demo);
        return std::optional<TPortChoice>(TPortChoice{false, sim.Device, c.Interface, c.Bus});
    };
    w.menuSerialPort->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ClosingTools(); }, 10000));
    ASSERT_FALSE(w.DemoMode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Connected(); }, 8000)) << sim.Errors().toStdString();
    const QString adapter =
        c.Interface == TEcuAdapter::OpenPort ? QStringLiteral("OpenPort 2.0 (1.17.4877)")
        : c.SimArgs.contains("--stn")        ? QStringLiteral("STN1110 v4.2.0 (ELM327 v1.5)")
                                             : QStringLiteral("ELM327 v1.5");
    EXPECT_EQ(w.pnlStatus1->toolTip(),
              QStringLiteral("Using %1 - %2, %3")
                  .arg(sim.Device, adapter, c.Bus == TEcuBus::Can ? "CAN" : "K-line"));
    // The ECU's baud-rate change is not offered through an adapter, and says why.
    for (QAction* a : w.menuBaud) {
        EXPECT_FALSE(a->isEnabled());
        EXPECT_TRUE(
            a->statusTip().startsWith("The ECU's line speed cannot be changed through an adapter"));
    }
    // The choice is remembered.
    const TEcuLinkSettings saved = TEcuLinkSettings::Load(TSettingsStore::Instance());
    EXPECT_EQ(saved.Interface, c.Interface);
    EXPECT_EQ(saved.Bus, c.Bus);

    // Polls go on through a bad reply, which is counted.
    TEcuInterface& link = *w.Link();
    int rows = 0;
    link.OnParamValues = [&](const TParamSet&, const TParamValues&, const TParamRaw&,
                             const TSwitchSet&, const TSwitchSet&) { ++rows; };
    TParamSet params;
    params.set(epEngspd);
    params.set(epCooltemp);
    auto poll = [&](int n, int ms) {
        const int target = rows + n;
        return QTest::qWaitFor(
            [&] {
                if (!link.PendingRequestActive()) link.PollParameters(params, {});
                return rows >= target;
            },
            ms);
    };
    ASSERT_TRUE(poll(3, 5000));
    const int invalidBefore = link.InvalidReplies + link.Retries;
    ASSERT_TRUE(sim.Command(QString::fromLatin1(c.BadReply)));
    ASSERT_TRUE(poll(5, 10000));
    EXPECT_GT(link.InvalidReplies + link.Retries, invalidBefore);

    // A silent ECU: the link gives up and the window is no longer connected.
    ASSERT_TRUE(sim.Command("fault silent"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!link.PendingRequestActive() && w.Connected()) link.PollParameters(params, {});
            return !w.Connected();
        },
        15000));
    link.OnParamValues = nullptr;
}

TEST_P(AdapterSim, LoggerLogsThroughTheAdapterAndTellsOfASilentEcu)
{
    const TAdapterCase& c = GetParam();
    TSimProcess sim(c.SimArgs);
    ASSERT_TRUE(sim.Device.startsWith("/dev/")) << sim.Errors().toStdString();
    const QString logs = Dir.filePath("logs");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("QUILLON_SETTINGS"), Dir.filePath("logger.ini"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_LOG),
            {"--port", sim.Device, "--interface",
             c.Interface == TEcuAdapter::OpenPort ? "openport" : "elm327", "--bus",
             c.Bus == TEcuBus::Can ? "can" : "kline", "--param", "epEngspd", "--param",
             "epCooltemp", "--interval", "20", "--log-dir", logs, "--status"});
    QString out, err;
    auto waitOut = [&](const QString& text, int ms) {
        return QTest::qWaitFor(
            [&] {
                out += QString::fromLocal8Bit(p.readAllStandardOutput());
                err += QString::fromLocal8Bit(p.readAllStandardError());
                return out.contains(text) || err.contains(text);
            },
            ms);
    };
    ASSERT_TRUE(waitOut("Logging to ", 20000)) << err.toStdString();
    ASSERT_TRUE(waitOut("rows ", 10000));
    ASSERT_TRUE(sim.Command(QString::fromLatin1(c.BadReply)));
    const QRegularExpression counted(
        QStringLiteral("(bad replies|retries), [^,]*[1-9]\\d* retries|[1-9]\\d* bad replies"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            waitOut("\n", 10);
            return counted.match(out).hasMatch();
        },
        10000))
        << out.toStdString();
    ASSERT_TRUE(sim.Command("fault silent"));
    EXPECT_TRUE(waitOut("the ECU stopped answering", 30000)) << err.toStdString();
    // The logger ends by itself on a silent ECU, or on the signal when it is still going;
    // waitForFinished() says false for a process that has already ended.
    SignalChild(p, SIGINT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
    const QStringList files = QDir(logs).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(QDir(logs).filePath(files.front()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.readAll().count("\r\n"), 3);
}

INSTANTIATE_TEST_SUITE_P(, AdapterSim, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TAdapterCase>& info) {
                             return info.param.Name;
                         });
