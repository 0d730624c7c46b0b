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

// The set-up groups a drop-down list of presets fills, each with its fields in order:
// gearbox (1st..6th, final drive), tyres (width, profile, rim diameter), rev limit (rpm),
// vehicle (mass, drag coefficient, frontal area).
enum TSetupGroup { sgGearbox, sgTyre, sgRevLimit, sgVehicle };
constexpr int SetupGroupCount = 4;

// The preset rows of a group.
int PresetCount(TSetupGroup group);
// The field values of a group's preset row; empty for a row out of range.
std::vector<double> PresetValues(TSetupGroup group, int row);
// The first row whose values all equal values exactly, or -1 (the group's custom entry).
int MatchPreset(TSetupGroup group, const std::vector<double>& values);

// The row of an identification-table position, or nullptr.
const TEcuPreset* EcuPresetFor(int ecuIndex);

// The gearing, tyres, rev limit, mass and drag of run for an ECU type; the test gear, the
// comment, the ambient values and the samples are left as they are.
void ApplyEcuSetup(TRunData& run, int ecuIndex);
