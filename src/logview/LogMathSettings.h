#pragma once

// The user's math channels, kept under "SOFTWARE/Morvane/Quillon/LogViewer/MathChannels",
// one sub-key per channel ("Channel1", "Channel2", ... in the order they are applied) with
// its Name, Units, Decimals and Expression. A channel whose stored values cannot make a
// column (no name, a name with brackets, an expression too long) is left out; decimals
// out of range are clamped.

#include "LogMath.h"

#include <vector>

class TSettingsStore;

struct TLogMathSettings {
    static constexpr const char* Key = "SOFTWARE/Morvane/Quillon/LogViewer/MathChannels";
    static constexpr int MaxChannels = 100;

    std::vector<TMathChannel> Channels;

    static TLogMathSettings Load(const TSettingsStore& store);
    void Save(TSettingsStore& store) const;
};
