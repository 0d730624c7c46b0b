// quillon-ecu-sim: serves the emulated ECU on a pseudo-terminal (or a named serial port) so
// that Quillon, or any other K-line tool, can be run against it as against a car.
#include "EcuConstData.h"
#include "EcuSimulator.h"
#include "Errors.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-ecu-sim"));

    const TEcuSimParse parse = ParseEcuSimOptions(QCoreApplication::arguments());
    if (!parse.Help.isEmpty()) {
        std::printf("%s", qPrintable(parse.Help));
        return 0;
    }
    if (!parse.Error.isEmpty()) {
        std::fprintf(stderr, "quillon-ecu-sim: %s\n", qPrintable(parse.Error));
        return 2;
    }

    // The line's settings are the simulator's own business: never the user's file.
    QTemporaryDir settingsDir;
    TSettingsStore::Instance().Open(settingsDir.filePath(QStringLiteral("sim.ini")));

    try {
        RestoreDefinitionTables();
        TEcuSimulator sim;
        if (parse.ListEcus) {
            TFakeEcu probe;
            for (int e : probe.SelectableEcuTypes())
                std::printf("%3d  %s\n", e, qPrintable(EcuIds[e].Description));
            return 0;
        }
        const TEcuSimOptions& options = *parse.Options;
        const QString device = sim.Start(options);
        std::printf("%s\n", qPrintable(device));
        std::fflush(stdout);
        if (options.Interface == TEcuAdapter::KLineCable)
            std::fprintf(stderr, "quillon-ecu-sim: %s on %s at 4800 baud\n",
                         qPrintable(EcuIds[sim.Ecu().EcuType()].Description), qPrintable(device));
        else
            std::fprintf(stderr, "quillon-ecu-sim: %s on %s behind an emulated %s on %s\n",
                         qPrintable(EcuIds[sim.Ecu().EcuType()].Description), qPrintable(device),
                         qPrintable(AdapterName(options.Interface)),
                         qPrintable(BusName(options.Bus)));
        sim.ListenToStdin();
        return app.exec();
    } catch (const Exception& e) {
        std::fprintf(stderr, "quillon-ecu-sim: %s\n", qPrintable(e.Message));
        return 2;
    }
}
