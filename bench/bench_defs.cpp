// Logger definition files: loading a large file, and converting one reply's extended and
// derived parameters.
#include "EcuConstData.h"
#include "ExtendedSet.h"
#include "LoggerDefs.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Resident memory of this process in kB (VmRSS), or 0.
long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QByteArray Conversion(int k, bool isFloat)
{
    static const char* exprs[] = {"x",    "x*100",      "(x-128)/4", "x*0.0078125", "x/4",
                                  "x-40", "(x*37)/255", "x*0.01",    "x/2.55",      "100*x/255"};
    return QByteArray("<conversion units=\"u") + QByteArray::number(k % 7) + "\" expr=\"" +
           exprs[k % 10] + "\" format=\"0.00\"" + (isFloat ? " storagetype=\"float\"" : "") +
           " gauge_min=\"0\" gauge_max=\"100\"/>";
}

// A file the size of the community's: 300 extended parameters with 50 ROM id entries each,
// four ids an entry, and 200 standard and 40 derived parameters around them.
QByteArray LargeFile()
{
    QByteArray x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logger version=\"bench\"><protocols>"
        "<protocol id=\"SSM\" baud=\"4800\"><parameters>\n";
    for (int p = 1; p <= 200; ++p)
        x += "<parameter id=\"P" + QByteArray::number(p) + "\" name=\"Standard parameter " +
             QByteArray::number(p) +
             "\" desc=\"A standard parameter read by its capability bit, with a description of "
             "some length.\" "
             "ecubyteindex=\"" +
             QByteArray::number(8 + p % 40) + "\" ecubit=\"" + QByteArray::number(p % 8) +
             "\" target=\"1\"><address length=\"" + QByteArray::number(1 + p % 2) + "\">0x" +
             QByteArray::number(0x100 + p * 2, 16) + "</address><conversions>" +
             Conversion(p, false) + Conversion(p + 1, false) + "</conversions></parameter>\n";
    for (int d = 0; d < 40; ++d)
        x += "<parameter id=\"P" + QByteArray::number(300 + d) + "\" name=\"Derived " +
             QByteArray::number(d) + "\" desc=\"d\" target=\"1\"><depends><ref parameter=\"P" +
             QByteArray::number(1 + d) + "\"/><ref parameter=\"P" + QByteArray::number(2 + d) +
             "\"/></depends><conversions>"
             "<conversion units=\"u\" expr=\"(P" +
             QByteArray::number(1 + d) + "*60)/P" + QByteArray::number(2 + d) +
             "\" format=\"0.00\"/></conversions></parameter>\n";
    x += "</parameters><ecuparams>\n";
    uint64_t rom = 0x1000000000;
    for (int e = 1; e <= 300; ++e) {
        x += "<ecuparam id=\"E" + QByteArray::number(e) + "\" name=\"Extended parameter " +
             QByteArray::number(e) + "*\" desc=\"E" + QByteArray::number(e) + ": " +
             QByteArray(1300, 'd') + "\" target=\"1\">\n";
        for (int k = 0; k < 50; ++k) {
            x += "  <ecu id=\"";
            for (int i = 0; i < 4; ++i)
                x += (i ? "," : "") + QByteArray::number(qulonglong(rom++), 16).toUpper();
            x += "\"><address length=\"4\">0x" +
                 QByteArray::number(0xFF0000 + e * 64 + k, 16).toUpper() + "</address></ecu>\n";
        }
        x += "  <conversions>" + Conversion(e, true) + Conversion(e + 3, true) +
             "</conversions></ecuparam>\n";
    }
    x += "</ecuparams></protocol></protocols></logger>\n";
    return x;
}

void BM_LoadLargeFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("logger.xml"));
    const QByteArray bytes = LargeFile();
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        state.SkipWithError("cannot write the file");
    f.close();
    long before = ResidentKb(), grown = 0;
    for (auto _ : state) {
        TLoggerDefsLoad load = LoadLoggerDefs(name);
        if (!load.Defs || !load.LeftOut.isEmpty())
            state.SkipWithError("the file did not load whole");
        grown = std::max(grown, ResidentKb() - before);
        benchmark::DoNotOptimize(load);
    }
    state.counters["file_MB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["ecu_entries"] = double(bytes.count("<ecu id="));
    state.counters["resident_growth_MB"] = double(grown) / 1024;
}
BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One reply of 20 extended parameters (ten floats, ten of one to four bytes) and 5 derived.
void BM_ConvertReply(benchmark::State& state)
{
    QByteArray x = "<logger><protocols><protocol id=\"SSM\"><parameters>";
    for (int d = 0; d < 5; ++d)
        x += "<parameter id=\"P" + QByteArray::number(200 + d) + "\" name=\"D" +
             QByteArray::number(d) + "\"><depends><ref ecuparam=\"E" + QByteArray::number(1 + d) +
             "\"/><ref ecuparam=\"E" + QByteArray::number(11 + d) +
             "\"/></depends><conversions><conversion units=\"u\" expr=\"(E" +
             QByteArray::number(1 + d) + "*60)/E" + QByteArray::number(11 + d) + "+[E" +
             QByteArray::number(12 + d) + ":b]\" format=\"0.00\"/></conversions></parameter>";
    x += "</parameters><ecuparams>";
    for (int e = 1; e <= 20; ++e) {
        const bool isFloat = e <= 10;
        const int length = isFloat ? 4 : 1 + e % 4;
        x += "<ecuparam id=\"E" + QByteArray::number(e) + "\" name=\"X" + QByteArray::number(e) +
             "\"><ecu id=\"4304594005\"><address length=\"" + QByteArray::number(length) + "\">0x" +
             QByteArray::number(0x20000 + e * 4, 16) +
             "</address></ecu><conversions>"
             "<conversion units=\"a\" expr=\"x*0.5+1\" format=\"0.00\"" +
             (isFloat ? " storagetype=\"float\"" : "") + (e % 3 == 0 ? " endian=\"little\"" : "") +
             "/><conversion units=\"b\" expr=\"x/4\" format=\"0\"" +
             (isFloat ? " storagetype=\"float\"" : "") + "/></conversions></ecuparam>";
    }
    x += "</ecuparams></protocol></protocols></logger>";
    TLoggerDefsLoad load = ReadLoggerDefs(x);
    if (!load.Defs || load.Defs->Params.size() != 25) {
        state.SkipWithError("the definitions did not load");
        return;
    }
    TByteArray id = EcuInitReplies[DefaultDemoEcu];
    const uint8_t rom[5] = {0x43, 0x04, 0x59, 0x40, 0x05};
    std::copy(rom, rom + 5, id.begin() + 3);
    TExtendedSet set;
    set.Setup(std::make_shared<TLoggerDefs>(std::move(*load.Defs)), id);
    set.Select(set.OfferedItems());
    const TLongWordArray request = set.PollAddresses();
    set.Bind(request);
    TByteArray payload(request.size());
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(0x3F + i * 7);
    for (auto _ : state) {
        set.Decode(payload);
        benchmark::DoNotOptimize(set.Values().data());
    }
    state.counters["items"] = double(set.Selected().size());
    state.counters["reply_bytes"] = double(payload.size());
}
BENCHMARK(BM_ConvertReply)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    RestoreDefinitionTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
