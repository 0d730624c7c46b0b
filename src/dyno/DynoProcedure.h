#pragma once

// The road test's procedure over a stream of engine-speed readings, each with the time it
// was taken: armed once the revs fall below 1800, recording from 2000, complete when the
// revs fall 500 below the highest so far. The window feeds it the link's replies; a pull
// taken from a log goes through the same steps.

#include "IgaCalcs.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TDynoProcedure {
  public:
    enum TTestState { WaitLowRevs, WaitLaunch, Recording };
    static constexpr int LowRevs = 1800;
    static constexpr int LaunchRevs = 2000;
    static constexpr int EndDrop = 500;

    // What one reading did.
    enum TStep {
        psRevsTooHigh, // waiting for the revs to fall below LowRevs
        psArmed,       // they did: the driver may floor it
        psWaiting,     // armed, below LaunchRevs
        psStarted,     // recording began with this reading
        psRecorded,    // one more sample
        psComplete,    // the revs fell EndDrop below the peak: this reading is not kept
        psFull,        // no room for the sample: the test cannot go on
    };

    explicit TDynoProcedure(TRunData& run) : FRun(run) {}

    // A new test: WaitLowRevs, or WaitLaunch when the pull is known to start here.
    void Start(TTestState from = WaitLowRevs);
    // One reading at timeMs on a millisecond counter that may wrap.
    TStep Feed(int rpm, uint32_t timeMs);

    TTestState State() const { return FState; }
    int PeakRpm() const { return FPeakRpm; }

  private:
    bool Store(int rpm, uint32_t timeMs);

    TRunData& FRun;
    TTestState FState = WaitLowRevs;
    int FPeakRpm = 0;
    uint32_t FStartTime = 0;
};

// The gear engine speed and road speed (km/h) imply with run's gearing and tyres: the
// nearest ratio within 8 %, or 0 when none is (clutch down, wheels spinning, too slow).
int ImpliedGear(const TRunData& run, double rpm, double kmh);
// "The road speed says 4th gear; the test was set for 3rd." when the gear implied at the
// end of a test is another than run's test gear; empty otherwise.
QString GearCheckWarning(const TRunData& run, double rpm, double kmh);

// A pull from a log: times in seconds, engine speeds in rpm, one pair per reading.
struct TLoggedPull {
    std::vector<double> Times;
    std::vector<double> Rpms;
};

// Runs a logged pull through the procedure, armed from its first reading, into run (its
// set-up is left as it is). The pull ends where the revs fall EndDrop below the peak or
// at the last reading. Returns an empty string, or why there is no run: fewer than two
// samples from LaunchRevs up, readings out of order, not finite or too many.
QString RunFromLoggedPull(const TLoggedPull& pull, TRunData& run);
