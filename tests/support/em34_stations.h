// Test support: the EM34-3 in its station mode on the emulator's ports: presses of the record switch, fixes handled
// by the screen, and a receiver standing at the stations of a line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "processing/gps_position.h"
#include "support/emulator_client.h"
#include "support/survey_harness.h"

namespace survey {

// EM34-3 in MANUAL mode: the record switch takes one reading per press (the emulator marks the next frame).
class Em34ManualSurvey {
public:
    explicit Em34ManualSurvey(emu::Emulator &dev) : dev_(dev) {}
    // MANUAL, three readings a station without a sample series; the instrument and the GPS on the emulator's ports.
    static void UseThreeReadingStations()
    {
        UseEmulatorPorts(true);
        nSurveyMode = 2;
        nDipoleMode = 2;  // "3 readings"
        dwInstrumentTimeoutMs = 10000;  // a reader held up on a loaded machine is no EM34-3 battery save
        nReadingsPerStation = 0;
    }
    // The switch pressed at these values (sent as the next frame); true once the program has handled that frame.
    bool PressOnly(const std::string &values, const std::function<bool()> &taken)
    {
        if (!PlatformWaitFor([] { return nRecordTrigger == 0; }, 10000)) return false;
        if (!dev_.ok("COM4 value " + values + " marker=1")) return false;
        return PlatformWaitFor(taken, 10000);
    }
    // One press of the switch at these values; true once the program has handled the pressed frame and then a
    // released one (so that the next press is a new one).
    bool Press(const std::string &values, const std::function<bool()> &taken)
    {
        return PressOnly(values, taken) && PlatformWaitFor([] { return nRecordTrigger == 0; }, 10000);
    }

private:
    emu::Emulator &dev_;
};

// A position sentence handled by the screen after this call (the GPS lamps turn at every one).
inline bool FixHandled()
{
    const char c = chGpsBlink;
    return PlatformWaitFor([c] { return chGpsBlink != c; }, 10000);
}

// The receiver standing at station k of a line east from 45.5 N 75.5 W, stations 4 m apart.
inline std::string StationPosition(int k)
{
    char sz[80];
    snprintf(sz, sizeof sz, "COM6 position 45.5 %.8f", -75.5 + k * 4.0 / 78046.0);
    return sz;
}

}  // namespace survey
