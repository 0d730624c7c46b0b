#pragma once

// The set-up the road dyno gives each identified ECU type, which the emulated car playing
// that type also drives with. A group a type's row leaves unchanged, and every group of a
// type without a row, is the opening set-up's (SetDefaultSetup).

#include "IgaCalcs.h"

#include <vector>

struct TEcuPreset {
    std::vector<int> Positions; // identification-table positions
    int RevLimit;
    int Gearset; // GearSets row
    int Tyre;    // TyreSizes row; -1: unchanged
    int Vehicle; // Vehicles row; -1: unchanged
};

extern const std::vector<TEcuPreset> EcuPresets;

// The row of an identification-table position, or nullptr.
const TEcuPreset* EcuPresetFor(int ecuIndex);

// The gearing, tyres, rev limit, mass and drag of run for an ECU type; the test gear, the
// comment, the ambient values and the samples are left as they are.
void ApplyEcuSetup(TRunData& run, int ecuIndex);
