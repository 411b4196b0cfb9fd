// Keys of greyed screen buttons end to end: while "&File" is disabled (the EM61 normalisation, the wait for the
// first GPS position) its keys F and Enter, and G after them, open no save dialog, make no file and start no
// recording; once the button is enabled the same keys make the file and the recording, and readings are recorded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "processing/em61mk2_decode.h"
#include "processing/handler_state.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

struct Build {
    const char *name;
    int type;
    int jix;
    const char *device;  // the emulator's device spec of COM4
};
void PrintTo(const Build &b, std::ostream *os) { *os << b.name; }

int SaveDialogsShown()
{
    int n = 0;
    for (const ShownDialog &d : PlatformShownDialogs()) n += d.templateName == L"SAVEFILE";
    return n;
}

// F, Enter (with "&File" the default button) and G while "&File" is greyed: nothing opens, nothing is made, no
// recording starts.
void PressKeysOfGreyedFile(const std::string &root, Facts *facts)
{
    CHILD_CHECK(IsWindowVisible(hwndLogButtons[0]) && !IsWindowEnabled(hwndLogButtons[0]));
    CHILD_CHECK(nDefaultButton == 0);
    PlatformClearShownDialogs();
    PlatformScriptFileChooser(std::wstring(L"C:\\data\\greyed.") + DataFileExtension());
    for (int key : {(int)'F', VK_RETURN, (int)'G'}) {
        PlatformPressKey(key);
        CHILD_CHECK(nRecordingState == 0);
    }
    facts->Set("saveDialogs", SaveDialogsShown());
    facts->Set("files", OnlyDataFile(root).empty() ? 0 : 1);
}

// A build's session on the emulator's ports (GPS in format 1 on COM6 when given): "&Logging"; `hold` keeps "&File"
// greyed while its keys are pressed, `release` lets it be enabled; then F makes the file (the chooser scripted with
// the keys answers), G starts recording, and readings are recorded from the first ones on. One recording run, with
// its readings, and nothing from the keys before.
void KeysWhileGreyedThenFileAndGo(const Build &b, const std::string &rootName, const std::vector<std::string> &ports,
                                  const std::function<void(emu::Emulator &)> &hold,
                                  const std::function<void(emu::Emulator &)> &release)
{
    std::string root = emu::MakeTempRoot(rootName + "_" + b.name);
    emu::Emulator dev(root, ports);
    ASSERT_TRUE(dev.ready()) << dev.error();
    const bool bGps = ports.size() > 1;
    if (bGps) {
        ASSERT_TRUE(dev.ok("COM6 value quality=0"));
    }
    ChildResult r = RunProgramInChild(StartBuildIn(root, b.type, b.jix), [&]() {
        Facts facts;
        UseEmulatorPorts(bGps);
        nGpsFormat = 1;
        nSurveyMode = 0;
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        hold(dev);
        PressKeysOfGreyedFile(root, &facts);
        release(dev);
        CHILD_CHECK(PlatformWaitFor([] { return IsWindowEnabled(hwndLogButtons[0]) != 0; }, 40000));
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 3; }, 10000));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("saveDialogs"), 0) << "a save dialog opened for a greyed \"&File\"";
    EXPECT_EQ(facts.Get("files"), 0) << "a data file made through a greyed \"&File\"";
    const std::string bytes = ReadFileBytes(OnlyDataFile(root));
    ASSERT_FALSE(bytes.empty());
    const size_t nStart = bytes.find("X$STARTED");
    EXPECT_NE(nStart, std::string::npos);
    EXPECT_EQ(bytes.find("X$STARTED", nStart + 1), std::string::npos) << "more than one recording run";
}

class GreyedFileDuringNormalisation : public ::testing::TestWithParam<Build> {};

// The instrument falls silent before the normalisation is complete, which holds it (and "&File" greyed) while the
// keys are pressed; it speaks again and the normalisation ends.
TEST_P(GreyedFileDuringNormalisation, KeysStartNothingUntilItEndsThenReadingsAreRecorded)
{
    KeysWhileGreyedThenFileAndGo(
        GetParam(), "greyed_normalisation", {std::string("COM4=") + GetParam().device},
        [](emu::Emulator &dev) {
            CHILD_CHECK(FramesArrive(8000));
            CHILD_CHECK(dev.ok("COM4 silence 0"));
            CHILD_CHECK(InstrumentSilentAndHandled(8000));
            CHILD_CHECK(nEm61ProcedureState == 0);
        },
        [](emu::Emulator &dev) {
            CHILD_CHECK(dev.ok("COM4 resume"));
            CHILD_CHECK(WaitNormalOperation(40000));
        });
}

INSTANTIATE_TEST_SUITE_P(
    Builds, GreyedFileDuringNormalisation,
    ::testing::Values(Build{"jix61mk2", INSTRUMENT_EM61MK2, 1, "em61mk2:static,answer=OV"},
                      Build{"zanth61mk2", INSTRUMENT_EM61MK2, 0, "em61mk2:static,answer=OV"},
                      Build{"jix61lx2", INSTRUMENT_EM61LX2, 1, "em61lx2:static,answer=OV"}),
    [](const ::testing::TestParamInfo<Build> &info) { return std::string(info.param.name); });

class GreyedFileBeforeFirstPosition : public ::testing::TestWithParam<Build> {};

// GPS sentences without a fix: "&File" waits for the first position (the EM61-MK2's after its normalisation).
TEST_P(GreyedFileBeforeFirstPosition, KeysStartNothingUntilThePositionThenReadingsAreRecorded)
{
    KeysWhileGreyedThenFileAndGo(
        GetParam(), "greyed_first_position", {std::string("COM4=") + GetParam().device, "COM6=gps:format=1"},
        [](emu::Emulator &) {
            if (nInstrumentType == INSTRUMENT_EM61MK2) CHILD_CHECK(WaitNormalOperation(40000));
            CHILD_CHECK(bGpsPositionValid == 0);
        },
        [](emu::Emulator &dev) {
            CHILD_CHECK(dev.ok("COM6 value quality=1"));
            CHILD_CHECK(PlatformWaitFor([] { return bGpsPositionValid == 1; }, 15000));
        });
}

INSTANTIATE_TEST_SUITE_P(
    Builds, GreyedFileBeforeFirstPosition,
    ::testing::Values(Build{"jix61mk2", INSTRUMENT_EM61MK2, 1, "em61mk2:static,answer=OV"},
                      Build{"zanth31", INSTRUMENT_EM31MK2, 0, "em31mk2:static"},
                      Build{"jix601", INSTRUMENT_GRAD601, 1, "grad601:static"}),
    [](const ::testing::TestParamInfo<Build> &info) { return std::string(info.param.name); });

}  // namespace
