#pragma once

// How messages are framed on the line: building a frame around a message's data and taking
// frames apart from the bytes received. The K-line framing (0x80, destination, source,
// length, data, checksum) is the one the cable speaks; another bus brings another framing,
// and the link is given the one its line needs.

#include "EcuPacket.h"

class TEcuFraming {
public:
    enum TRxResult { rxContinue, rxStopTimer, rxFrame, rxBadChecksum };

    virtual ~TEcuFraming() = default;
    virtual TByteArray Build(uint8_t destination, uint8_t source, const TByteArray& data) const = 0;
    // Fed one received byte at a time. rxStopTimer: the frame-complete timer need not run
    // (the framing is between frames); rxFrame: a whole frame is ready (valid until the next
    // Feed); rxBadChecksum: a whole frame arrived and was dropped.
    virtual TRxResult Feed(uint8_t b) = 0;
    // Back to waiting for a frame's start, dropping a partial one.
    virtual void Reset() = 0;
    // The last frame's addresses and data; after rxBadChecksum, Source() names the sender.
    virtual uint8_t Destination() const = 0;
    virtual uint8_t Source() const = 0;
    virtual const uint8_t* Data() const = 0;
    virtual int DataLength() const = 0;
    // The addresses and data of a frame this framing built (empty data when it is not one).
    virtual TByteArray FrameData(const TByteArray& frame) const = 0;
};

class TKLineFraming : public TEcuFraming {
public:
    TByteArray Build(uint8_t destination, uint8_t source, const TByteArray& data) const override
    {
        return BuildPacket(destination, source, data);
    }
    TRxResult Feed(uint8_t b) override { return static_cast<TRxResult>(FReceiver.Feed(b)); }
    void Reset() override { FReceiver.Reset(); }
    uint8_t Destination() const override { return FReceiver.Destination(); }
    uint8_t Source() const override { return FReceiver.Source(); }
    const uint8_t* Data() const override { return FReceiver.Data(); }
    int DataLength() const override { return FReceiver.DataLength(); }
    TByteArray FrameData(const TByteArray& frame) const override;

private:
    TEcuReceiver FReceiver;
};
