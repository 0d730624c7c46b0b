#pragma once

// A definition file's conversion run backwards: the bytes an ECU holds for a converted
// value, as the emulated ECU needs them to replay a logged column. A conversion that is
// linear in x (a*x + b, found by evaluating it at a few points) is solved; another over a
// raw value of at most two integer bytes is looked up among every raw value (the nearest);
// anything else has no inverse.

#include "LoggerDefs.h"

#include <cstdint>
#include <utility>
#include <vector>

class TDefInverse {
  public:
    // length: the bytes at the address.
    TDefInverse(const TDefConversion& conversion, int length);
    bool Ok() const { return FLinear || !FTable.empty(); }
    // The bytes in address order for this converted value (length of them); false for a
    // value that is not finite or when there is no inverse.
    bool Bytes(double value, uint8_t* out) const;

  private:
    TDefConversion FConversion;
    int FLength = 1;
    bool FLinear = false;
    double FA = 1, FB = 0;
    std::vector<std::pair<double, int64_t>> FTable; // converted value, raw; by value
};
