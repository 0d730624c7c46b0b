// The frame receiver fed a byte stream, and the link's decoding of what it hears behind it:
// echoed requests, identification replies, read replies matched against the address list.
//
// The first byte picks what is outstanding (below), and with bit 6 set the parameters'
// texts are made too. With its bit 7 clear the rest is the line, heard in one go. With bit 7
// set the rest is a series of bursts, each [silence before it, in tens of ms][length][bytes],
// so that the stalled-frame reset runs where a real line would fall silent for its 500 ms.
//
// A read reply handed on must answer what was asked (a byte per address), and every
// parameter it carries must scale to a number.
#include "FuzzCommon.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    static TFuzzLink& link = *new TFuzzLink;
    link.Reset();
    double sink = 0;
    link.OnParamValues = [&](const TParamSet& received, const TParamValues& values, const TParamRaw&,
                             const TSwitchSet&, const TSwitchSet&) {
        for (int p = 0; p < EcuParamCount; ++p)
            if (received.test(p)) {
                if (!std::isfinite(values[p]))
                    __builtin_trap();  // the tables scale every byte to a number
                sink += values[p];
            }
    };
    link.OnReadAddressesResponse = [&](const TLongWordArray& a, int, const TByteArray& p) {
        // Only a reply that answers what was asked is handed on: a byte per address.
        if (p.size() != a.size())
            __builtin_trap();
        sink += double(a.size() + p.size());
    };
    link.OnInitResponse = [&](uint8_t, uint8_t, const TByteArray& p) {
        int index = -1;
        sink += link.FindEcu(index) ? index : double(p.size());
    };
    link.OnReadBlockResponse = [&](int, const TByteArray& p) { sink += double(p.size()); };
    link.OnWriteAddressResponse = [&](uint8_t, uint8_t, const TByteArray& p, int, const TLongWordArray&) {
        sink += double(p.size());
    };
    if (size > 0 && (data[0] & 0x40)) {
        // Every parameter's text for every reply: only when asked for, as it costs more than
        // the rest of the decoding.
        link.OnParamText = [&](const TParamSet&, const TParamTexts& texts) { sink += texts[0].size(); };
    }
    if (size > 0) {
        // The first byte picks what is outstanding: nothing, a poll of some parameters and
        // switches, or a stream; bit 6 asks for the texts; bit 7 says how the rest is heard.
        TParamSet params;
        TSwitchSet switches;
        for (int i = 0; i < EcuParamCount; i += 1 + data[0] % 7)
            params.set(i);
        for (int i = 0; i < EcuSwitchCount; i += 1 + data[0] % 5)
            switches.set(i);
        try {
            if (data[0] % 3 == 1)
                link.PollParameters(params, switches);
            else if (data[0] % 3 == 2)
                link.StartFastPoll(params, switches);
        } catch (const EEcuInterface&) {
            // Too many addresses for one request: refused by design, as the window expects.
        }
    }
    if (size == 0 || !(data[0] & 0x80)) {
        if (size > 0) {
            ++data;
            --size;
        }
        link.Feed(data, size);
        link.ProcessRx();
        return sink == 12345.678 ? 1 : 0;
    }
    constexpr uint32_t StallMs = 500; // the link's packet-complete time
    size_t pos = 1;
    while (pos + 2 <= size) {
        const uint32_t silence = uint32_t(data[pos]) * 10;
        const size_t length = std::min<size_t>(data[pos + 1], size - pos - 2);
        pos += 2;
        FuzzNow() += silence;
        if (silence >= StallMs)
            link.ResetReceiver();
        link.Feed(data + pos, length);
        link.ProcessRx();
        pos += length;
    }
    return sink == 12345.678 ? 1 : 0;
}
