#pragma once

// What the log benchmarks share: a drive-shaped log written as the live-data window writes
// it, and the process's peak memory.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <fstream>
#include <string>

// The process's peak resident memory (MB) so far.
inline double PeakRssMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A log of rows, stepMs apart, of columns shaped like a drive: speeds, pressures,
// temperatures with decimals, and every tenth column a switch.
inline void WriteDriveLog(const QString& path, int rows, int columns, int stepMs)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header = "Time,";
    for (int c = 0; c < columns; ++c)
        header += (c % 10 == 9 ? "Switch " : "Parameter ") + QByteArray::number(c) +
                  (c % 10 == 9 ? "," : " (unit),");
    f.write(header + "\r\n");
    QByteArray block;
    for (int r = 0; r < rows; ++r) {
        const double t = r * (stepMs / 1000.0);
        block += QByteArray::number(qint64(r) * stepMs).rightJustified(8, ' ') + ", ";
        for (int c = 0; c < columns; ++c) {
            if (c % 10 == 9)
                block += (int(t / (7 + c)) % 2 ? "1,  " : "0,  ");
            else if (c % 3 == 0)
                block += QByteArray::number(std::round(2500 + 1800 * std::sin(t / (3 + c)))) + ", ";
            else
                block += QByteArray::number(20 * std::sin(t / (5 + c)) + c, 'f', 1 + c % 3) + ", ";
        }
        block += "\r\n";
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
}
