#pragma once

// The bytes a port has received and the link has not read yet, in order. Reading takes them
// from the front; the buffer is emptied, not shifted, once all have been read.

#include "EcuTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class TRxQueue {
  public:
    void Append(const TByteArray& bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
    void Append(const uint8_t* bytes, int count) { FBytes.insert(FBytes.end(), bytes, bytes + count); }
    int Pending() const { return static_cast<int>(FBytes.size() - FPos); }

    int Read(uint8_t* buffer, int count)
    {
        const int n = std::min(count, Pending());
        if (n <= 0) return 0;
        const auto from = FBytes.begin() + static_cast<std::ptrdiff_t>(FPos);
        std::copy(from, from + n, buffer);
        FPos += static_cast<size_t>(n);
        if (FPos == FBytes.size()) Clear();
        return n;
    }
    bool ReadByte(uint8_t& b) { return Read(&b, 1) == 1; }
    // Drops what was not read; answers how many bytes that was.
    int Flush()
    {
        const int dropped = Pending();
        Clear();
        return dropped;
    }

  private:
    void Clear()
    {
        FBytes.clear();
        FPos = 0;
    }

    TByteArray FBytes;
    size_t FPos = 0;
};
