#include "CanFraming.h"

namespace {
// The K-line codes the link speaks, and the ones the bus uses for them.
uint8_t ToBus(uint8_t code)
{
    if (code == EcuCmd::Init) return SsmCan::Init;
    if (code == EcuCmd::InitReply) return SsmCan::InitReply;
    return code;
}
uint8_t FromBus(uint8_t code)
{
    if (code == SsmCan::Init) return EcuCmd::Init;
    if (code == SsmCan::InitReply) return EcuCmd::InitReply;
    return code;
}
} // namespace

namespace SsmCan {

TByteArray Record(uint32_t canId, const TByteArray& data)
{
    const size_t n = 4 + data.size();
    TByteArray record{static_cast<uint8_t>(n >> 8),      static_cast<uint8_t>(n),
                      static_cast<uint8_t>(canId >> 24), static_cast<uint8_t>(canId >> 16),
                      static_cast<uint8_t>(canId >> 8),  static_cast<uint8_t>(canId)};
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

TByteArray AdapterErrorRecord()
{
    return Record(AdapterErrorId, {0x7F});
}

bool CommandServed(uint8_t command)
{
    return command != EcuCmd::ReadBlock && command != EcuCmd::WriteBlock;
}

} // namespace SsmCan

TByteArray TSsmCanFraming::Build(uint8_t destination, uint8_t, const TByteArray& data) const
{
    TByteArray bus = data;
    if (!bus.empty()) bus[0] = ToBus(bus[0]);
    return SsmCan::Record(destination == EcuNodes::Ecu ? SsmCan::RequestId : SsmCan::ReplyId, bus);
}

void TSsmCanFraming::Reset()
{
    FRecord.clear();
    FNeeded = 0;
}

TEcuFraming::TRxResult TSsmCanFraming::Feed(uint8_t b)
{
    FRecord.push_back(b);
    if (FRecord.size() == 2) {
        FNeeded = (FRecord[0] << 8) | FRecord[1];
        // Too short to hold an identifier and a command, or longer than the bus carries:
        // not a record; look for the next one from the following byte.
        if (FNeeded < 5 || FNeeded > 4 + SsmCan::MaxData) {
            FRecord.erase(FRecord.begin());
            FNeeded = 0;
        }
        return rxContinue;
    }
    if (FRecord.size() < 2 || static_cast<int>(FRecord.size()) < 2 + FNeeded) return rxContinue;
    FCanId = (uint32_t(FRecord[2]) << 24) | (uint32_t(FRecord[3]) << 16) |
             (uint32_t(FRecord[4]) << 8) | FRecord[5];
    FData.assign(FRecord.begin() + SsmCan::HeaderBytes, FRecord.end());
    Reset();
    switch (FCanId) {
    case SsmCan::RequestId:
        FDest = EcuNodes::Ecu;
        FSource = EcuNodes::Tester;
        break;
    case SsmCan::ReplyId:
        FDest = EcuNodes::Tester;
        FSource = EcuNodes::Ecu;
        break;
    case SsmCan::AdapterErrorId:
        FDest = EcuNodes::Tester;
        FSource = EcuNodes::Ecu;
        return rxBadChecksum;
    default:
        // Another node's message: handed on undecoded.
        FDest = EcuNodes::Tester;
        FSource = EcuNodes::Other2;
        return rxFrame;
    }
    FData[0] = FromBus(FData[0]);
    return rxFrame;
}

TByteArray TSsmCanFraming::FrameData(const TByteArray& frame) const
{
    if (frame.size() <= size_t(SsmCan::HeaderBytes)) return {};
    TByteArray data(frame.begin() + SsmCan::HeaderBytes, frame.end());
    data[0] = FromBus(data[0]);
    return data;
}
