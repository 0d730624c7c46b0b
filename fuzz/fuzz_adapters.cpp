// What the adapters send the host, and what a host sends the emulated OpenPort: the OpenPort's
// answers and binary frames, the ELM327's lines and prompts, and the OpenPort's command
// lines with their payloads. The same bytes go to all three parsers, cut at the points the
// first byte gives, so that a read ending anywhere is tried.
//
// None may read past what it was given; every frame's data fits the frame, every answer
// keeps to its bounds.
#include "ElmProtocol.h"
#include "OpenPortProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 17;
    ++data;
    --size;
    TOpenPortParser openport;
    TElmParser elm;
    TOpenPortCommandParser commands;
    std::vector<TOpenPortParser::TEvent> events;
    std::vector<TElmParser::TAnswer> answers;
    std::vector<TOpenPortCommandParser::TCommand> heard;
    for (size_t pos = 0; pos < size; pos += piece) {
        const int n = int(std::min(piece, size - pos));
        openport.Feed(data + pos, n, events);
        elm.Feed(data + pos, n, answers);
        commands.Feed(data + pos, n, heard);
    }
    for (const auto& e : events)
        if (e.Data.size() > size_t(OpenPort::MaxFrameBody)) __builtin_trap();
    for (const auto& a : answers) {
        if (a.Lines.size() > TElmParser::MaxLines) __builtin_trap();
        for (const QString& line : a.Lines) {
            uint32_t id;
            TByteArray bytes;
            if (Elm::Classify(line) == Elm::lkFrame &&
                (!Elm::ParseCanLine(line, id, bytes) || bytes.size() > 8))
                __builtin_trap();
        }
    }
    for (const auto& c : heard)
        if (c.Payload.size() > size_t(TOpenPortCommandParser::MaxPayload)) __builtin_trap();
    return 0;
}
