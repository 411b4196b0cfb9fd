// The demo's choice of devices (tools/start-default.sh): for each of the eighteen programs the emulator plays that
// program's instrument on the instrument port the program opens with its defaults, the GPS receiver on its GPS port
// and, where the program has a tilt meter (EM61-MK2), the tilt meter on its tilt port; nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "core/settings.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

namespace {

// The emulator's device that plays each instrument (tools/README.md).
struct Instrument {
    int type;
    const char *device;
};
const Instrument kInstruments[] = {
    {INSTRUMENT_EM61MK2, "em61mk2"}, {INSTRUMENT_EM61LX2, "em61lx2"}, {INSTRUMENT_EM31MK2, "em31mk2"},
    {INSTRUMENT_EM38, "em38"},       {INSTRUMENT_EM34, "em34"},       {INSTRUMENT_EM38MK2, "em38mk2"},
    {INSTRUMENT_EM384, "em384"},     {INSTRUMENT_CS21, "cs21"},       {INSTRUMENT_GRAD601, "grad601"},
};

void PrintTo(const Instrument &instrument, std::ostream *os) { *os << instrument.device; }

std::string Port(int nIndex) { return "COM" + std::to_string(nIndex + 1); }

class DemoDevices : public ::testing::TestWithParam<std::tuple<Instrument, int>> {};

// The program is started as it starts for an operator on a fresh root (its own defaults, no settings file), and its
// ports are compared with the script's list.
TEST_P(DemoDevices, EmulatorPlaysTheProgramsInstrumentGpsAndTiltMeterOnItsDefaultPorts)
{
    const Instrument instrument = std::get<0>(GetParam());
    const int jix = std::get<1>(GetParam());
    const std::string program = survey::ProgramName(instrument.type, jix);
    ASSERT_FALSE(program.empty());
    const std::vector<std::string> devices = emu::DemoDevices(program);
    std::string list;
    for (const std::string &d : devices) list += d + " ";
    SCOPED_TRACE(program + ": " + list);
    ASSERT_FALSE(devices.empty());

    const std::string root = emu::MakeTempRoot("demo_devices_" + program);
    ChildResult r = RunProgramInChild(survey::StartBuildIn(root, instrument.type, jix), [&]() {
        auto Plays = [&devices](const std::string &port, const std::string &device) {
            return std::count(devices.begin(), devices.end(), port + "=" + device) == 1;
        };
        CHILD_CHECK(bInstrumentEnabled == 1);
        // The EM34-3 is played at the coil separation the program expects, so that its mismatch lamp stays dark.
        const std::string device = instrument.type == INSTRUMENT_EM34
                                       ? std::string(instrument.device) + ":sep=" + std::to_string(nEm34Separation)
                                       : std::string(instrument.device);
        CHILD_CHECK(Plays(Port(nInstrumentPort), device));
        CHILD_CHECK(bGpsEnabled == 1);
        CHILD_CHECK(Plays(Port(nGpsPort), "gps"));
        const bool bTiltMeter = instrument.type == INSTRUMENT_EM61MK2;
        if (bTiltMeter) CHILD_CHECK(Plays(Port(nTiltPort), "tilt"));
        CHILD_CHECK(devices.size() == (bTiltMeter ? 3u : 2u));
        survey::CloseProgram();
        return 0;
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Instrument, int>> &info)
{
    std::string name = survey::ProgramName(std::get<0>(info.param).type, std::get<1>(info.param));
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(EighteenPrograms, DemoDevices,
                         ::testing::Combine(::testing::ValuesIn(kInstruments), ::testing::Values(1, 0)), CaseName);

// The script refuses a program it does not know, rather than playing some instrument for it; without a name it plays
// the default program's.
TEST(DemoDevicesScript, UnknownProgramIsRefusedAndTheDefaultIsJix61Mk2)
{
    EXPECT_TRUE(emu::DemoDevices("Jix62").empty());
    EXPECT_TRUE(emu::DemoDevices("jix31").empty());
    EXPECT_EQ(emu::DemoDevices(""), emu::DemoDevices("Jix61MK2"));
}

}  // namespace
