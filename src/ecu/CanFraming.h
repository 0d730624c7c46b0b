#pragma once

// SSM over CAN (ISO 15765, 11-bit identifiers, 500 kbit/s), as the cars from about 2008 speak
// it: the tester asks on 0x7E0 and the engine ECU answers on 0x7E8. A message is the command
// byte and its data only; the bus brings its own addressing, length and check, so the K-line
// frame's 0x80 header, addresses, length and checksum are not sent. Identification is 0xAA
// answered by 0xEA (0xBF/0xFF on the K-line, with the same reply layout); the link keeps
// speaking its K-line codes and this framing swaps them at the edge. Block reads and writes
// (0xA0/0xB0) are not served over CAN.
//
// Between the link and the adapter port each message travels as one record:
//   length (2 bytes, big-endian, of what follows), CAN identifier (4 bytes, big-endian), data.
// A record with identifier 0 stands for an error the adapter reported in place of a reply:
// the framing hands it on as a bad frame from the ECU, which the link counts and retries
// like a reply that failed its checksum.

#include "EcuFraming.h"

#include <vector>

namespace SsmCan {
constexpr uint32_t RequestId = 0x7E0;
constexpr uint32_t ReplyId = 0x7E8;
constexpr uint32_t AdapterErrorId = 0;
constexpr uint8_t Init = 0xAA;
constexpr uint8_t InitReply = 0xEA;
constexpr int MaxData = 4095;  // what ISO-TP carries
constexpr int HeaderBytes = 6; // record length and identifier

// A record for a message on the bus, and the one that reports an adapter error.
TByteArray Record(uint32_t canId, const TByteArray& data);
TByteArray AdapterErrorRecord();
// Whether a request can be sent on CAN at all (the block commands cannot).
bool CommandServed(uint8_t command);
} // namespace SsmCan

class TSsmCanFraming : public TEcuFraming {
  public:
    TByteArray Build(uint8_t destination, uint8_t source, const TByteArray& data) const override;
    TRxResult Feed(uint8_t b) override;
    void Reset() override;
    uint8_t Destination() const override { return FDest; }
    uint8_t Source() const override { return FSource; }
    const uint8_t* Data() const override { return FData.data(); }
    int DataLength() const override { return static_cast<int>(FData.size()); }
    TByteArray FrameData(const TByteArray& frame) const override;

    // The identifier a record carries (after rxFrame).
    uint32_t CanId() const { return FCanId; }

  private:
    TByteArray FRecord; // the record being received
    int FNeeded = 0;    // its length once both length bytes are in
    uint8_t FDest = 0, FSource = 0;
    uint32_t FCanId = 0;
    TByteArray FData;
};
