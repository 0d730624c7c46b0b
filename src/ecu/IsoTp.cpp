#include "IsoTp.h"

#include <algorithm>

namespace IsoTp {

namespace {
void Pad(TByteArray& frame, bool pad)
{
    if (pad && frame.size() < size_t(FrameBytes)) frame.resize(FrameBytes, PadByte);
}
} // namespace

std::vector<TByteArray> Segment(const TByteArray& message, bool pad)
{
    const size_t n = message.size();
    if (n == 0 || n > size_t(MaxMessage)) return {};
    std::vector<TByteArray> frames;
    if (n <= 7) {
        TByteArray frame{static_cast<uint8_t>(n)};
        frame.insert(frame.end(), message.begin(), message.end());
        Pad(frame, pad);
        frames.push_back(std::move(frame));
        return frames;
    }
    TByteArray first{static_cast<uint8_t>(0x10 | (n >> 8)), static_cast<uint8_t>(n & 0xFF)};
    first.insert(first.end(), message.begin(), message.begin() + 6);
    frames.push_back(std::move(first));
    uint8_t sequence = 1;
    for (size_t pos = 6; pos < n; pos += 7) {
        TByteArray frame{static_cast<uint8_t>(0x20 | sequence)};
        const size_t end = std::min(n, pos + 7);
        frame.insert(frame.end(), message.begin() + static_cast<std::ptrdiff_t>(pos),
                     message.begin() + static_cast<std::ptrdiff_t>(end));
        Pad(frame, pad);
        frames.push_back(std::move(frame));
        sequence = (sequence + 1) & 0x0F;
    }
    return frames;
}

TByteArray FlowControl(TFlowStatus status, uint8_t blockSize, uint8_t stMin, bool pad)
{
    TByteArray frame{static_cast<uint8_t>(0x30 | status), blockSize, stMin};
    Pad(frame, pad);
    return frame;
}

int SeparationMs(uint8_t stMin)
{
    if (stMin <= 0x7F) return stMin;
    if (stMin >= 0xF1 && stMin <= 0xF9) return 1;
    return 0x7F;
}

} // namespace IsoTp

void TIsoTpReassembler::Reset()
{
    FMessage.clear();
    FExpected = 0;
    FNextSequence = 1;
}

TIsoTpReassembler::TResult TIsoTpReassembler::Fail(const QString& error)
{
    FError = error;
    Reset();
    return irError;
}

TIsoTpReassembler::TResult TIsoTpReassembler::Feed(const uint8_t* frame, int length)
{
    if (length <= 0) return Fail(QStringLiteral("Empty CAN frame."));
    if (length > IsoTp::FrameBytes)
        return Fail(QStringLiteral("CAN frame of %1 bytes is longer than 8.").arg(length));
    const int type = frame[0] >> 4;
    switch (type) {
    case IsoTp::ftSingle: {
        const int n = frame[0] & 0x0F;
        if (n == 0 || n > length - 1)
            return Fail(
                QStringLiteral("Single frame of length %1 holds %2 bytes.").arg(n).arg(length - 1));
        // A single frame ends whatever was being put together.
        Reset();
        FMessage.assign(frame + 1, frame + 1 + n);
        return irMessage;
    }
    case IsoTp::ftFirst: {
        if (length < 2) return Fail(QStringLiteral("First frame without its length."));
        const int n = ((frame[0] & 0x0F) << 8) | frame[1];
        if (n <= 7)
            return Fail(
                QStringLiteral("First frame announces %1 bytes, which fit a single frame.").arg(n));
        Reset();
        FExpected = n;
        FMessage.assign(frame + 2, frame + std::min(length, 2 + n));
        return irFirstFrame;
    }
    case IsoTp::ftConsecutive: {
        if (FExpected == 0) return Fail(QStringLiteral("Consecutive frame without a first frame."));
        const uint8_t sequence = frame[0] & 0x0F;
        if (sequence != FNextSequence)
            return Fail(QStringLiteral("Consecutive frame %1 where %2 was due.")
                            .arg(sequence)
                            .arg(FNextSequence));
        FNextSequence = (FNextSequence + 1) & 0x0F;
        const int take = std::min(length - 1, FExpected - static_cast<int>(FMessage.size()));
        FMessage.insert(FMessage.end(), frame + 1, frame + 1 + take);
        if (static_cast<int>(FMessage.size()) < FExpected) return irPending;
        FExpected = 0;
        FNextSequence = 1;
        return irMessage;
    }
    case IsoTp::ftFlowControl:
        if (length < 3) return Fail(QStringLiteral("Flow control frame of %1 bytes.").arg(length));
        if ((frame[0] & 0x0F) > IsoTp::fsOverflow)
            return Fail(QStringLiteral("Flow control status %1 unknown.").arg(frame[0] & 0x0F));
        FFlowStatus = frame[0] & 0x0F;
        FBlockSize = frame[1];
        FStMin = frame[2];
        return irFlowControl;
    default:
        return Fail(QStringLiteral("CAN frame type %1 unknown.").arg(type));
    }
}
