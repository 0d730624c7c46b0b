// Matching set-up values to the preset rows of their group: exact equality of every field,
// the first row in table order, otherwise the group's custom entry.
#include "DynoPresets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DynoPresets, EveryRowMatchesItself)
{
    for (TSetupGroup g : {sgGearbox, sgTyre, sgRevLimit, sgVehicle}) {
        ASSERT_GT(PresetCount(g), 0);
        for (int row = 0; row < PresetCount(g); ++row)
            EXPECT_EQ(MatchPreset(g, PresetValues(g, row)), row) << "group " << g;
        EXPECT_TRUE(PresetValues(g, -1).empty());
        EXPECT_TRUE(PresetValues(g, PresetCount(g)).empty());
    }
}

TEST(DynoPresets, MatchingValues)
{
    struct TCase {
        const char* Name;
        TSetupGroup Group;
        std::vector<double> Values;
        int Row;
    };
    const TCase cases[] = {
        {"6spd STI JDM&US", sgGearbox, {3.636, 2.375, 1.761, 1.346, 1.062, 0.842, 3.9}, 4},
        // Row 0's ratios with another final drive: the Forester row further down.
        {"final drive decides", sgGearbox, {3.454, 1.947, 1.366, 0.972, 0.738, 0, 4.444}, 6},
        {"6th gear must match too", sgGearbox, {3.636, 2.375, 1.761, 1.346, 0.971, 0, 3.8995}, -1},
        {"215 45 17", sgTyre, {215, 45, 17}, 2},
        {"another rim", sgTyre, {215, 45, 16}, -1},
        {"7600", sgRevLimit, {7600}, 2},
        {"almost 7600", sgRevLimit, {7599.9}, -1},
        {"New Shape STI", sgVehicle, {1600, 0.37, 2.2}, 4},
        {"opening set-up is custom", sgVehicle, {1275, 0.35, 2.2}, -1},
        {"too few fields", sgVehicle, {1600, 0.37}, -1},
        {"no fields", sgRevLimit, {}, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchPreset(c.Group, c.Values), c.Row) << c.Name;
}

} // namespace
