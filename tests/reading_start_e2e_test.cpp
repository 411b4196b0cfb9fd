// A frame in flight at Go, end to end for the handlers that record a frame's tick: the screen is held busy while
// the emulator streams, so that a frame the reader read before the key is handed over after it. Such a frame is
// not in the file, and the reading count ("Tot. Stns") is the number of readings the file holds, over several
// starts of recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

struct Instrument {
    const char *name;
    int type;
    const char *device;        // the emulator's device spec of COM4
    const char *readingKinds;  // first characters of its reading records
};
void PrintTo(const Instrument &i, std::ostream *os) { *os << i.name; }

class ReadingStartTest : public ::testing::TestWithParam<Instrument> {};

TEST_P(ReadingStartTest, FrameInFlightAtGoIsNeitherRecordedNorCounted)
{
    const Instrument inst = GetParam();
    std::string root = emu::MakeTempRoot(std::string("reading_start_") + inst.name);
    emu::Emulator dev(root, {std::string("COM4=") + inst.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, inst.type, 0), [&inst, &root]() {
        UseEmulatorPorts(false);
        nSurveyMode = 0;
        CHILD_CHECK(OpenDataFileInStandBy(L"inflight"));
        std::vector<DWORD> starts;
        for (int run = 0; run < 4; run++) {
            // The screen is busy while frames arrive: the reader reads the next one and hands it over, and the key
            // is taken before it.
            CHILD_CHECK(DataArrives(5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
            starts.push_back(dwRecordingStartTick.load());
            CHILD_CHECK(DataArrives(5000));
            PlatformPump(700);
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
        }
        FlushDataFile();
        Facts facts;
        facts.Set("count", nTotalReadingCount);
        facts.Set("perStation", inst.type == INSTRUMENT_EM384 && nEm34Configuration > 1 ? nEm34Configuration : 1);
        facts.Set("starts", (long long)starts.size());
        // The readings of each run against the start of its run.
        const std::vector<Record> records =
            SplitRecords(ReadFileBytes(OnlyDataFile(root)), (size_t)DataRecordBytes());
        long long nReadings = 0, nEarly = 0;
        int nRun = -1;
        for (const Record &rec : records) {
            if (rec.StartsWith("X$STARTED")) {
                nRun++;
                continue;
            }
            if (!strchr(inst.readingKinds, rec.Kind())) continue;
            nReadings++;
            if (nRun < 0 || nRun >= (int)starts.size() || !TickNotBefore((DWORD)rec.Tick(), starts[(size_t)nRun]))
                nEarly++;
        }
        facts.Set("readings", nReadings);
        facts.Set("early", nEarly);
        return StopSavingFacts(facts, root);
    }, 180);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    const Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("starts"), 4);
    EXPECT_GT(facts.Get("readings"), 4);
    EXPECT_EQ(facts.Get("early"), 0);
    EXPECT_EQ(facts.Get("count") * facts.Get("perStation"), facts.Get("readings"));
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, ReadingStartTest,
    ::testing::Values(Instrument{"em61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", "DEFMNPQT"},
                      Instrument{"em61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", "DEFKMNPQTk"},
                      Instrument{"em384", INSTRUMENT_EM384, "em384:static", "T23456"},
                      Instrument{"cs21", INSTRUMENT_CS21, "cs21:static", "T"},
                      Instrument{"grad601", INSTRUMENT_GRAD601, "grad601:static", "T"}),
    [](const ::testing::TestParamInfo<Instrument> &info) { return std::string(info.param.name); });

}  // namespace
