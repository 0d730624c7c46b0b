#pragma once

// ISO 15765-2 transport on classic CAN frames of up to 8 data bytes: a message of up to 7 bytes
// goes as one single frame, a longer one (up to 4095 bytes) as a first frame, the receiver's
// flow control, and consecutive frames numbered 1..15, 0, 1, ... The adapters that do this
// themselves (the OpenPort) never need it; the host does it for an ELM327 whose automatic
// formatting cannot send more than one frame, and the emulated bus does it for both ends.

#include "EcuTypes.h"

#include <QString>

#include <vector>

namespace IsoTp {
constexpr int MaxMessage = 4095;
constexpr int FrameBytes = 8;
constexpr uint8_t PadByte = 0x00;

enum TFrameType : uint8_t { ftSingle = 0, ftFirst = 1, ftConsecutive = 2, ftFlowControl = 3 };
enum TFlowStatus : uint8_t { fsClearToSend = 0, fsWait = 1, fsOverflow = 2 };

// The frames that carry a message, the first frame's flow control aside; each padded to
// 8 bytes when pad is set. Empty for an empty or over-long message.
std::vector<TByteArray> Segment(const TByteArray& message, bool pad = true);
// A flow-control frame: status, block size (0: no more flow control), separation time.
TByteArray FlowControl(TFlowStatus status = fsClearToSend, uint8_t blockSize = 0, uint8_t stMin = 0,
                       bool pad = true);
// Milliseconds an STmin byte asks for between consecutive frames (0xF1..0xF9, which are
// hundreds of microseconds, round up to 1; reserved values count as the longest, 127).
int SeparationMs(uint8_t stMin);
} // namespace IsoTp

// Puts received frames back together. Fed one CAN frame's data at a time.
class TIsoTpReassembler {
  public:
    enum TResult {
        irPending,     // part of a message taken; more to come
        irFirstFrame,  // a first frame began a message: the sender waits for flow control
        irMessage,     // a whole message is ready in Message()
        irFlowControl, // the peer's flow control (FlowStatus, BlockSize, StMin)
        irError        // the frame was refused; Error() says why, any partial message is dropped
    };

    TResult Feed(const uint8_t* frame, int length);
    TResult Feed(const TByteArray& frame)
    {
        return Feed(frame.data(), static_cast<int>(frame.size()));
    }
    void Reset();

    const TByteArray& Message() const { return FMessage; }
    const QString& Error() const { return FError; }
    bool InMessage() const { return FExpected > 0; }
    uint8_t FlowStatus() const { return FFlowStatus; }
    uint8_t BlockSize() const { return FBlockSize; }
    uint8_t StMin() const { return FStMin; }

  private:
    TResult Fail(const QString& error);

    TByteArray FMessage;
    QString FError;
    int FExpected = 0; // length of the message being put together; 0 between messages
    uint8_t FNextSequence = 1;
    uint8_t FFlowStatus = 0, FBlockSize = 0, FStMin = 0;
};
