// SSM over CAN as the link hears it: the records an adapter port hands on (taken apart by the
// CAN framing), and the CAN frames an ELM327 prints (put back together by the ISO-TP
// reassembler). The first byte splits the rest: below it, records; above it, 8-byte frames,
// each led by its length.
//
// Neither may read past what it was given; a message handed on must be no longer than
// the bus carries, and a record's data never empty.
#include "CanFraming.h"
#include "IsoTp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t split = std::min<size_t>(size - 1, data[0] * size / 256 + 1);
    TSsmCanFraming framing;
    for (size_t i = 1; i < split; ++i) {
        const auto r = framing.Feed(data[i]);
        if (r == TEcuFraming::rxFrame &&
            (framing.DataLength() < 1 || framing.DataLength() > SsmCan::MaxData))
            __builtin_trap();
    }
    TIsoTpReassembler rx;
    size_t pos = split;
    while (pos < size) {
        const int length = std::min<int>(data[pos] % 10, int(size - pos - 1));
        ++pos;
        if (rx.Feed(data + pos, length) == TIsoTpReassembler::irMessage &&
            (rx.Message().empty() || rx.Message().size() > size_t(IsoTp::MaxMessage)))
            __builtin_trap();
        pos += size_t(std::max(length, 0));
    }
    return 0;
}
