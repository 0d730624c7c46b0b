#include "DynoPresets.h"

#include <algorithm>

const std::vector<TEcuPreset> EcuPresets{
    {{0, 1, 2, 3}, 7100, 0, 0, 0},
    {{4, 5}, 8200, 0, 0, 1},
    {{7, 8, 15, 16, 17, 25, 44, 45, 50, 53, 69}, 7100, 0, 2, 3},
    {{9, 41, 42, 52, 58, 60}, 7600, 3, 2, 4},
    {{13, 20}, 6800, 0, -1, -1},
    {{18, 19, 38, 49, 59, 68, 71, 81}, 8200, 4, 2, 4},
    {{43, 90}, 7600, 0, 2, 4},
    {{46, 47}, 7600, 0, 0, 1},
};

int PresetCount(TSetupGroup group)
{
    switch (group) {
    case sgGearbox:
        return int(GearSets.size());
    case sgTyre:
        return int(TyreSizes.size());
    case sgRevLimit:
        return int(RevLimits.size());
    case sgVehicle:
        return int(Vehicles.size());
    }
    return 0;
}

std::vector<double> PresetValues(TSetupGroup group, int row)
{
    if (row < 0 || row >= PresetCount(group)) return {};
    switch (group) {
    case sgGearbox: {
        const TGearData& g = GearSets[row];
        std::vector<double> v(g.Ratios.begin(), g.Ratios.end());
        v.push_back(g.FinalDrive);
        return v;
    }
    case sgTyre:
        return {TyreSizes[row].Width, TyreSizes[row].Profile, TyreSizes[row].Diameter};
    case sgRevLimit:
        return {double(RevLimits[row].RPM)};
    case sgVehicle:
        return {Vehicles[row].Mass, Vehicles[row].CD, Vehicles[row].FrontalArea};
    }
    return {};
}

int MatchPreset(TSetupGroup group, const std::vector<double>& values)
{
    for (int row = 0; row < PresetCount(group); ++row)
        if (PresetValues(group, row) == values) return row;
    return -1;
}

const TEcuPreset* EcuPresetFor(int ecuIndex)
{
    for (const TEcuPreset& p : EcuPresets)
        if (std::find(p.Positions.begin(), p.Positions.end(), ecuIndex) != p.Positions.end())
            return &p;
    return nullptr;
}

void ApplyEcuSetup(TRunData& run, int ecuIndex)
{
    const int gear = run.TestGear;
    SetDefaultSetup(run);
    run.TestGear = gear;
    const TEcuPreset* p = EcuPresetFor(ecuIndex);
    if (!p) return;
    run.RevLimit = p->RevLimit;
    const TGearData& g = GearSets.at(p->Gearset);
    run.Ratios = g.Ratios;
    run.FinalDrive = g.FinalDrive;
    if (p->Tyre >= 0) {
        const TTyreSize& t = TyreSizes.at(p->Tyre);
        run.TyreWidth = t.Width;
        run.TyreProfile = t.Profile;
        run.WheelDiameter = t.Diameter;
    }
    if (p->Vehicle >= 0) {
        const TVehicleData& v = Vehicles.at(p->Vehicle);
        run.Mass = v.Mass;
        run.CD = v.CD;
        run.FrontalArea = v.FrontalArea;
    }
}
