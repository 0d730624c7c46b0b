#include "EcuFraming.h"

#include <algorithm>

static_assert(int(TEcuFraming::rxContinue) == int(TEcuReceiver::rxContinue) &&
              int(TEcuFraming::rxStopTimer) == int(TEcuReceiver::rxStopTimer) &&
              int(TEcuFraming::rxFrame) == int(TEcuReceiver::rxFrame) &&
              int(TEcuFraming::rxBadChecksum) == int(TEcuReceiver::rxBadChecksum));

TByteArray TKLineFraming::FrameData(const TByteArray& frame) const
{
    // Header, destination, source, data length, data..., checksum.
    if (frame.size() < 5)
        return {};
    const size_t end = std::min(frame.size() - 1, size_t(4) + frame[3]);
    if (end <= 4)
        return {};
    return TByteArray(frame.begin() + 4, frame.begin() + static_cast<std::ptrdiff_t>(end));
}
