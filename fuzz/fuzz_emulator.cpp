// The emulated ECU fed request frames, as the simulator is by whatever a client sends. The
// first byte picks the ECU type among those the emulator can play; the rest is the line.
//
// Everything runs on the target's clock. A reply is on the line for its wire time, and what
// the tester sends next is heard after it; then the line is free, and a streaming ECU puts
// its next reply on it. What the ECU does later (the held answer to a rate change, a late
// reply) runs once its delay has passed on the clock. After the last byte the line and the
// clock run on for a few more replies and delays.
//
// Every frame the ECU sends must be one the tester can take: from the ECU to the tester, its
// length byte the length of its data (a reply code and at most 254 bytes), its checksum right.
#include "EcuPacket.h"
#include "FakeEcu.h"
#include "FuzzCommon.h"

#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    static TFuzzLink& link = *new TFuzzLink;
    link.Reset();
    link.HoldReadsWhileSending = true;
    link.OnSendRaw = [](const TByteArray& f) {
        if (f.size() < 6 || f.size() > 5 + 255 || f[0] != 0x80 || f[1] != EcuNodes::Tester ||
            f[2] != EcuNodes::Ecu || f[3] != f.size() - 5 ||
            f.back() != PacketChecksum(f[1], f[2], f.data() + 4, int(f.size()) - 5))
            __builtin_trap();
    };

    // Before the emulator, so that its actions die after it.
    std::multimap<uint32_t, std::function<void()>> later;
    TFakeEcu ecu(1u);
    ecu.SetScheduler([&](int ms, std::function<void()> action) {
        later.emplace(FuzzNow() + uint32_t(std::max(ms, 0)), std::move(action));
    });
    if (size > 0) {
        const std::vector<int>& types = DemoEcuTypes;
        if (!types.empty()) ecu.SetEcuType(types[data[0] % types.size()]);
        ++data;
        --size;
    }
    ecu.SetDemoActive(true);
    ecu.Connect(&link);
    link.Feed(data, size);
    constexpr int TailRounds = 8;
    for (int tail = 0; tail < TailRounds;) {
        link.ProcessRx(); // up to the end of the input, or a reply put on the line
        const size_t sent = link.TakeSent();
        if (sent > 0) {
            FuzzNow() += link.WireTime(sent);
            if (link.OnTxEmpty)
                link.OnTxEmpty(); // a stream's next reply is on the line for the next round
        }
        link.Release();
        if (link.AtEnd()) {
            if (sent == 0 && later.empty()) break;
            if (sent == 0) FuzzNow() = std::max(FuzzNow(), later.begin()->first); // a quiet wait
            ++tail;
        }
        while (!later.empty() && int32_t(FuzzNow() - later.begin()->first) >= 0) {
            const std::function<void()> action = std::move(later.begin()->second);
            later.erase(later.begin());
            action();
        }
    }
    ecu.Connect(nullptr);
    return 0;
}
