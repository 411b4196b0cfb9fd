// The instrument link watch end to end, for every instrument it watches: the emulator falls silent during a
// recording and speaks again (one break record, one ring only with the alarm on, the notice while silent, the
// labels back after), its pseudo-terminal is closed and made again under the same name (the port found again and
// readings resume), and the EM34-3 in the manual mode offers its battery-save reconnection. A break begun in stand-by,
// or one lasting across a pause, is recorded once in each recording run. A numbers panel drawn afresh while the
// link is lost shows the notice again. A screen held busy while the EM61-MK2 streams is no
// silence: no break, no frame lost. A reader the system does not schedule for a while (held at its read of the
// port, or in the wait of its re-arm) while the instrument streams is no silence either, for every build's watch.
//
// After the link returns, every instrument's readings are handled and drawn again: the reading count grows and the
// numbers panel draws values, with no red of the notice left anywhere in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/rates.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "processing/em61mk2_decode.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/screen_text.h"
#include "support/survey_harness.h"
#include "support/test_paths.h"

using namespace survey;

namespace {

struct Instrument {
    const char *name;
    int type;
    const char *device;  // the emulator's device spec of COM4
};
void PrintTo(const Instrument &i, std::ostream *os) { *os << i.name; }

// Every instrument the link watch watches, the EM61-MK2 in both its modes.
const Instrument kWatchedInstruments[] = {
    {"em61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV"},
    {"em61mk2_triggered", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OK"},
    {"em61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV"},
    {"em31mk2", INSTRUMENT_EM31MK2, "em31mk2:static"},
    {"em34", INSTRUMENT_EM34, "em34:static"},
    {"em38mk2", INSTRUMENT_EM38MK2, "em38mk2:static"},
    {"em384", INSTRUMENT_EM384, "em384:static"},
    {"grad601", INSTRUMENT_GRAD601, "grad601:static"},
    {"em38", INSTRUMENT_EM38, "em38:static"},
    {"cs21", INSTRUMENT_CS21, "cs21:static"},
};

// The two EM61s, each in its continuous mode (the wheel tests).
const Instrument kEm61s[] = {{"em61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV"},
                             {"em61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV"}};

std::string InstrumentName(const ::testing::TestParamInfo<Instrument> &info) { return info.param.name; }

// "&Logging", then a data file ("&File" answered by the chooser): stand-by.
void OpenDataFile(const std::wstring &name) { CHILD_CHECK(OpenDataFileInStandBy(name)); }

// A data file, then "&Go": recording.
void StartRecording(const std::wstring &name)
{
    OpenDataFile(name);
    PlatformPressKey('G');
    CHILD_CHECK(nRecordingState == 1);
}

// Readings are handled and drawn again: three more are counted and the numbers panel draws values (digits).
bool ReadingsDrawnAgain()
{
    PlatformClearDrawnTexts();
    const int n0 = nTotalReadingCount;
    if (!PlatformWaitFor([n0] { return nTotalReadingCount >= n0 + 3; }, 8000)) {
        fprintf(stderr, "readings: %d before, %d now\n", n0, nTotalReadingCount);
        return false;
    }
    for (const DrawnText &t : PlatformDrawnTexts())
        if (t.window == hwndNumbers && t.text.find_first_of(L"0123456789") != std::wstring::npos) return true;
    fprintf(stderr, "no value drawn in the numbers panel\n");
    return false;
}

int DarkPixelsIn(HWND hwnd, const RECT &rc)
{
    HDC hdc = GetDC(hwnd);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++) {
            const COLORREF c = GetPixel(hdc, x, y);
            n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 300;
        }
    ReleaseDC(hwnd, hdc);
    return n;
}

// Pixels of the lost-link notice's red left anywhere in the window's client area.
int NoticeRedPixelsIn(HWND hwnd)
{
    RECT rc = {0, 0, 0, 0};
    if (!GetClientRect(hwnd, &rc)) return -1;
    return CountColourInRect(hwnd, rc, RGB(255, 0, 0));
}

// Once the notice has given way (a break a loaded machine adds meanwhile is waited out), no pixel of its red is left
// anywhere in the numbers window. The window is written to <build>/test-output/<name>.png.
bool NoNoticeLeftInNumbers(const std::string &name)
{
    if (!PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000)) {
        fprintf(stderr, "the notice stays up (%s)\n", name.c_str());
        return false;
    }
    const int nRed = NoticeRedPixelsIn(hwndNumbers);
    PlatformSaveWindowPng(hwndNumbers, TestOutputDir() + "/" + name + ".png");
    if (nRed == 0) return true;
    fprintf(stderr, "%d notice-red pixels left in the numbers window (%s)\n", nRed, name.c_str());
    return false;
}

size_t CountOf(const std::string &bytes, const std::string &what)
{
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) n++;
    return n;
}

// The data file of that name in <root>/C/data, whatever the build's extension.
std::string ReadDataFile(const std::string &root, const std::string &stem)
{
    for (const auto &e : std::filesystem::directory_iterator(root + "/C/data"))
        if (e.path().stem().string() == stem) return ReadFileBytes(e.path().string());
    return "";
}

class LinkWatch : public ::testing::TestWithParam<Instrument> {};

// Silent for 2.5 s during a recording, then back: one break, one ring, the notice while silent, then the labels. The
// watch's time-out is one second here: a frame a loaded machine holds up past the usual time-out, before or after
// the silence, is no second break.
TEST_P(LinkWatch, SilenceThenBackIsOneBreakOneRingAndTheNoticeUntilDataReturns)
{
    const Instrument inst = GetParam();
    for (int alarm : {1, 0}) {
        SCOPED_TRACE(alarm);
        std::string root = emu::MakeTempRoot(std::string("link_silence_") + inst.name + (alarm ? "_alarm" : ""));
        emu::Emulator dev(root, {std::string("COM4=") + inst.device});
        ASSERT_TRUE(dev.ready()) << dev.error();
        ChildResult r = RunProgramInChild(StartBuildIn(root, inst.type, 1), [&dev, &root, &inst, alarm]() {
            UseEmulatorPorts(false);
            bDisconnectAlarm = alarm;
            nSurveyMode = 0;
            StartRecording(L"silence");
            dwInstrumentTimeoutMs = 1000;
            dwEm384TimeoutMs = 1000;
            PlatformPump(800);
            const int nRingsBefore = SoundCount(L"SOUND_RING"), nPlayedBefore = PlayedCount(L"SOUND_RING");
            // Breaks before the silence (a loaded machine may delay a frame past the time-out) are not this one.
            const long long nBreaksBefore = (long long)CountOf(ReadDataFile(root, "silence"), "X1CONN BRK 1");
            // Another sound is still playing when the link breaks: the alarm is not skipped for it.
            PlatformHoldSoundPlaying(true);
            CHILD_CHECK(dev.ok("COM4 silence 2500"));
            CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 10000));
            CHILD_CHECK(screentext::ShowsText(hwndNumbers,
                                              (rcSidePanel.left + rcSidePanel.right -
                                               screentext::TextSize(hwndNumbers, hFontBold, L"Lost").cx) / 2,
                                              (nInstrumentType == INSTRUMENT_EM61MK2 ? rcSidePanelValues.top
                                                                                     : rcSidePanel.top) + 5,
                                              hFontBold, L"Lost") ||
                        nInstrumentType == INSTRUMENT_EM61MK2);
            // Data returns: the notice gives way to the labels.
            CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
            CHILD_CHECK(DataArrives(3000));
            CHILD_CHECK(ReadingsDrawnAgain());
            PlatformPump(600);
            CHILD_CHECK(NoNoticeLeftInNumbers(std::string("link_silence_numbers_after_") + inst.name));
            PlatformHoldSoundPlaying(false);
            Facts facts;
            facts.Set("rings", SoundCount(L"SOUND_RING") - nRingsBefore);
            facts.Set("played", PlayedCount(L"SOUND_RING") - nPlayedBefore);
            facts.Set("breaksBefore", nBreaksBefore);
            return StopSavingFacts(facts, root);
        }, 120);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0);
        Facts facts = Facts::Load(FactsPath(root));
        EXPECT_EQ(facts.Get("rings"), alarm ? 1 : 0);
        EXPECT_EQ(facts.Get("played"), alarm ? 1 : 0);
        const std::string bytes = ReadDataFile(root, "silence");
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ((long long)CountOf(bytes, "X1CONN BRK 1") - facts.Get("breaksBefore"), 1);
        EXPECT_EQ(CountOf(bytes, "$STARTED"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Instruments, LinkWatch, ::testing::ValuesIn(kWatchedInstruments), InstrumentName);

// Connection-break records of a data file by where they stand: [0] outside every recording run, [k] in run k
// (from its "$STARTED" to the "PAUSED" that ends it).
std::vector<int> BreaksByRun(const std::string &bytes)
{
    std::vector<int> counts(1, 0);
    size_t nRun = 0;  // the run the file is in at this point, 0 between runs
    for (size_t at = bytes.find('X'); at != std::string::npos; at = bytes.find('X', at + 1)) {
        if (at > 0 && bytes[at - 1] != '\n') continue;  // only the tag at a record's start
        if (bytes.compare(at, 9, "X$STARTED") == 0) {
            counts.push_back(0);
            nRun = counts.size() - 1;
        } else if (bytes.compare(at, 7, "XPAUSED") == 0) {
            nRun = 0;
        } else if (bytes.compare(at, 12, "X1CONN BRK 1") == 0) {
            counts[nRun]++;
        }
    }
    return counts;
}

// Breaks recorded so far in recording run k of the survey's file.
int BreaksInRun(const std::string &root, const std::string &stem, size_t k)
{
    const std::vector<int> counts = BreaksByRun(ReadDataFile(root, stem));
    return k < counts.size() ? counts[k] : 0;
}

class LinkWatchAcrossRuns : public ::testing::TestWithParam<Instrument> {};

// The instrument falls silent in stand-by, "&Go" while it is still silent, a pause and "&Go" again, then it speaks
// again: the break is recorded once in each recording run, at the run's first silent tick; nothing is recorded in
// stand-by, and the break rings once.
TEST_P(LinkWatchAcrossRuns, BreakBegunBeforeGoIsRecordedOnceInEachRun)
{
    const Instrument inst = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_across_runs_") + inst.name);
    emu::Emulator dev(root, {std::string("COM4=") + inst.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, inst.type, 1), [&dev, &root]() {
        UseEmulatorPorts(false);
        bDisconnectAlarm = 1;
        nSurveyMode = 0;
        OpenDataFile(L"runs");
        // A frame a loaded machine holds up is no break here: only the emulator's silence is.
        dwInstrumentTimeoutMs = 1000;
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        const int nRingsBefore = SoundCount(L"SOUND_RING");
        CHILD_CHECK(dev.ok("COM4 silence 0"));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 5000));
        for (size_t nRun = 1; nRun <= 2; nRun++) {
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
            CHILD_CHECK(PlatformWaitFor([&root, nRun] { return BreaksInRun(root, "runs", nRun) >= 1; }, 5000));
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
        }
        CHILD_CHECK(dev.ok("COM4 resume"));
        CHILD_CHECK(DataArrives(8000));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        Facts facts;
        facts.Set("rings", SoundCount(L"SOUND_RING") - nRingsBefore);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("rings"), 1);
    const std::vector<int> counts = BreaksByRun(ReadDataFile(root, "runs"));
    ASSERT_EQ(counts.size(), 3u) << "two recording runs";
    EXPECT_EQ(counts[0], 0) << "a break record outside the recording runs";
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
}

INSTANTIATE_TEST_SUITE_P(Instruments, LinkWatchAcrossRuns, ::testing::ValuesIn(kWatchedInstruments), InstrumentName);

// The numbers panel drawn afresh while the link is still lost: the labels of "&Go" (Grad601, EM61-LX2, EM61-MK2)
// or the window arranged again when the map is switched on or off. The instruments that draw the notice once per
// break draw it again at the next silent tick; once the link is back no notice red is left in the numbers window.
struct Redrawn {
    const char *name;
    int type;
    const char *device;
    bool bMapToggle;  // the map switched (else "&Go")
};
void PrintTo(const Redrawn &c, std::ostream *os) { *os << c.name; }

class LinkWatchRedrawn : public ::testing::TestWithParam<Redrawn> {};

TEST_P(LinkWatchRedrawn, PanelDrawnAfreshWhileSilentShowsTheNoticeAgainAndNoRedAfter)
{
    const Redrawn c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_redrawn_") + c.name);
    std::vector<std::string> devices = {std::string("COM4=") + c.device};
    if (c.bMapToggle) devices.push_back("COM6=gps:format=1,hz=5");
    emu::Emulator dev(root, devices);
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &c]() {
        UseEmulatorPorts(c.bMapToggle);
        nGpsFormat = 1;
        bDisconnectAlarm = 0;
        nSurveyMode = 0;
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        CHILD_CHECK(DataArrives(8000));
        CHILD_CHECK(FileButtonEnabled(15000));
        PlatformScriptFileChooser(std::wstring(L"C:\\data\\redrawn.") + DataFileExtension());
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(dev.ok("COM4 silence 0"));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 3000));
        CHILD_CHECK(NoticeRedPixelsIn(hwndNumbers) > 0);
        if (c.bMapToggle) {
            const int bMapBefore = bGpsActive;
            PlatformScriptPopupMenu(511);
            PlatformPressKey('M');
            CHILD_CHECK(PlatformWaitFor([bMapBefore] { return bGpsActive != bMapBefore; }, 3000));
        } else {
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
        }
        // Still silent: the notice is shown again.
        const bool bShownAgain = PlatformWaitFor([] { return NoticeRedPixelsIn(hwndNumbers) > 0; }, 3000);
        PlatformSaveWindowPng(hwndNumbers, TestOutputDir() + "/link_redrawn_numbers_while_silent_" +
                                               c.name + ".png");
        CHILD_CHECK(bShownAgain);
        CHILD_CHECK(dev.ok("COM4 resume"));
        CHILD_CHECK(DataArrives(8000));
        CHILD_CHECK(NoNoticeLeftInNumbers(std::string("link_redrawn_numbers_after_") + c.name));
        PauseAndStop();
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, LinkWatchRedrawn,
    ::testing::Values(Redrawn{"grad601_go", INSTRUMENT_GRAD601, "grad601:static", false},
                      Redrawn{"em384_map_switched", INSTRUMENT_EM384, "em384:static", true},
                      Redrawn{"grad601_map_switched", INSTRUMENT_GRAD601, "grad601:static", true}),
    [](const ::testing::TestParamInfo<Redrawn> &info) { return std::string(info.param.name); });

// The adapter unplugged mid-survey and plugged back: the pseudo-terminal is closed and made again under the same
// COM name. The watch closes the dead port, opens it again by name once it is back and re-arms; one break record;
// readings resume with no operator action.
struct Replug {
    const char *name;
    int type;
    const char *device;
};
void PrintTo(const Replug &c, std::ostream *os) { *os << c.name; }

class LinkReplug : public ::testing::TestWithParam<Replug> {};

TEST_P(LinkReplug, PortClosedAndMadeAgainIsFoundAgainAndReadingsResume)
{
    const Replug c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_replug_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root, &c]() {
        UseEmulatorPorts(false);
        bDisconnectAlarm = 1;
        nSurveyMode = 0;
        StartRecording(L"replug");
        // A frame a loaded machine holds up is no break here: only the unplug's break is counted.
        dwInstrumentTimeoutMs = 1000;
        PlatformPump(800);
        // A loaded machine may be slow to give the first readings: only the break of the unplug is counted.
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 2; }, 8000));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        const long long nBreaksBefore = (long long)CountOf(ReadDataFile(root, "replug"), "X1CONN BRK 1");
        CHILD_CHECK(dev.ok("COM4 close"));
        CHILD_CHECK(PlatformWaitFor([] { return bInstrumentPortLost == 1; }, 3000));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 3000));
        // Still unplugged for a while: the port stays missing, the readers wait.
        PlatformPump(1200);
        CHILD_CHECK(bInstrumentPortLost == 1);
        CHILD_CHECK(IsOpenHandle(hInstrumentThread));
        const int nReadingsBefore = nTotalReadingCount;
        CHILD_CHECK(dev.ok("COM4 reopen"));
        CHILD_CHECK(PlatformWaitFor([] { return bInstrumentPortLost == 0 && IsOpenHandle(hInstrumentPort); }, 3000));
        CHILD_CHECK(DataArrives(8000));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        CHILD_CHECK(ReadingsDrawnAgain());
        PlatformPump(1000);
        CHILD_CHECK(NoNoticeLeftInNumbers(std::string("link_replug_numbers_after_") + c.name));
        Facts facts;
        facts.Set("readingsAfter", nTotalReadingCount - nReadingsBefore);
        facts.Set("breaksBefore", nBreaksBefore);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const std::string bytes = ReadDataFile(root, "replug");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ((long long)CountOf(bytes, "X1CONN BRK 1") - facts.Get("breaksBefore"), 1);
    // Readings go on after the replug.
    EXPECT_GT(facts.Get("readingsAfter"), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LinkReplug,
    ::testing::Values(Replug{"em61mk2_continuous", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV"},
                      Replug{"em61mk2_triggered", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OK"},
                      Replug{"em31mk2", INSTRUMENT_EM31MK2, "em31mk2:static"},
                      Replug{"em61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV"},
                      Replug{"grad601", INSTRUMENT_GRAD601, "grad601:static"},
                      Replug{"em34", INSTRUMENT_EM34, "em34:static"},
                      Replug{"em38mk2", INSTRUMENT_EM38MK2, "em38mk2:static"},
                      Replug{"em384", INSTRUMENT_EM384, "em384:static"},
                      Replug{"em38", INSTRUMENT_EM38, "em38:static"},
                      Replug{"cs21", INSTRUMENT_CS21, "cs21:static"}),
    [](const ::testing::TestParamInfo<Replug> &info) { return std::string(info.param.name); });

// Reading records of an EM61-MK2 data file whose mode letter is `letter`, and whether a connection-break record
// lies between the first and the last of them.
struct LetterRun {
    int readings = 0;
    int breaksWithin = 0;
};
LetterRun ReadingsWithLetter(const std::string &bytes, char letter)
{
    LetterRun run;
    const std::vector<Record> recs = SplitRecords(bytes, 27);
    size_t first = recs.size(), last = 0;
    for (const Record &rec : recs)
        if (IsEm61Mk2Reading(rec) && rec.Kind() == letter) {
            run.readings++;
            first = std::min(first, rec.index);
            last = std::max(last, rec.index);
        }
    for (size_t i = first; i < last; i++) run.breaksWithin += recs[i].StartsWith("X1CONN BRK 1");
    return run;
}

// The screen thread held for 1.5 s (a long redraw, a map rebuild) while the EM61-MK2 streams: the reader waits to
// hand over its reading meanwhile, which is no silence of the instrument. No break record (and so no re-arm, whose
// purge would drop the frames waiting in the port), and every frame the instrument sent is recorded: the counted
// frames carry the letter "E", those before them "T", and every frame is a reading record.
TEST(LinkWatchBusyScreen, ScreenHeldWhileTheEm61Mk2StreamsIsNoBreakAndLosesNoFrame)
{
    constexpr int kFrames = 60;  // 3.3 s of frames: the hold lies inside the stream
    std::string root = emu::MakeTempRoot("link_busy_screen");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&dev, &root]() {
        UseEmulatorPorts(false);
        nSurveyMode = 0;
        dSampleInterval = 0.05;
        SetReadingRateFactors();
        StartRecording(L"busy");
        CHILD_CHECK(nFrameDecimation == 1);
        // A reading stores the tick of the frame before it: the counted frames start after one recorded already.
        CHILD_CHECK(PlatformWaitFor([&root] { return ReadingsWithLetter(ReadDataFile(root, "busy"), 'T').readings > 0; },
                                    8000));
        // The short stop while the letter changes is no break, however slow the machine.
        dwInstrumentTimeoutMs = 10000;
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(dev.ok("COM4 value letter=E"));
        CHILD_CHECK(dev.ok("COM4 frames " + std::to_string(kFrames)));
        auto Recorded = [&root](int n) {
            return PlatformWaitFor(
                [&root, n] { return ReadingsWithLetter(ReadDataFile(root, "busy"), 'E').readings >= n; }, 30000);
        };
        CHILD_CHECK(Recorded(1));
        // A loaded machine may hold the reader itself up for a moment: the hold is three time-outs long.
        dwInstrumentTimeoutMs = 500;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The watch's tick that fell due during the hold comes first, before the reader's waiting reading is taken.
        SendMessage(hwndLog, WM_TIMER, 1, 0);
        Facts facts;
        facts.Set("allRecorded", Recorded(kFrames) ? 1 : 0);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const LetterRun run = ReadingsWithLetter(ReadDataFile(root, "busy"), 'E');
    EXPECT_EQ(facts.Get("allRecorded"), 1);
    EXPECT_EQ(run.readings, kFrames) << "frames lost or doubled";
    EXPECT_EQ(run.breaksWithin, 0) << "a break (and its re-arm) while the screen was busy";
}

// A build and its instrument, for the watch of each.
struct Build {
    const char *name;
    int type;
    const char *device;  // the emulator's device spec of COM4
    int jix;
};
void PrintTo(const Build &b, std::ostream *os) { *os << b.name; }

// The watch's time-outs during a hold, and outside it, where the test's own stops of the instrument are no break.
constexpr DWORD kWatchTimeoutMs = 1000;
constexpr DWORD kStillTimeoutMs = 60000;

void SetWatchTimeouts(DWORD dwMs)
{
    dwInstrumentTimeoutMs = dwMs;
    dwEm384TimeoutMs = (int)dwMs;
}

// What the operator would notice while a reader is held: the lost-link notice (up, or drawn), the rings asked for,
// and the break records of the data file written since *pnBreaksBefore was counted.
struct WatchSeen {
    long long nBreaksBefore = 0;
    int nRingsBefore = 0;
    void Start(const std::string &root, const std::string &stem)
    {
        nBreaksBefore = (long long)CountOf(ReadDataFile(root, stem), "X1CONN BRK 1");
        nRingsBefore = SoundCount(L"SOUND_RING");
        PlatformClearDrawnTexts();
    }
    void Save(Facts *facts) const
    {
        facts->Set("notice", bConnLostNoticeShown == 1 || DrewText(hwndNumbers, L"Lost"));
        facts->Set("rings", SoundCount(L"SOUND_RING") - nRingsBefore);
        facts->Set("breaksBefore", nBreaksBefore);
    }
};

// Three of the watch's time-outs from now, then one tick of the watch (however its timer was scheduled meanwhile).
void WatchThreeTimeouts()
{
    const DWORD dwStart = GetTickCount();
    CHILD_CHECK(PlatformWaitFor([dwStart] { return GetTickCount() - dwStart > 3 * kWatchTimeoutMs; }, 60000));
    SendMessage(hwndLog, WM_TIMER, 1, 0);
}

void ExpectNothingNoticed(const Facts &facts, const std::string &bytes)
{
    EXPECT_EQ(facts.Get("notice"), 0) << "the lost-link notice";
    EXPECT_EQ(facts.Get("rings"), 0);
    EXPECT_EQ((long long)CountOf(bytes, "X1CONN BRK 1") - facts.Get("breaksBefore"), 0) << "break records";
}

// Recording to <stem>, every frame a reading, readings flowing and no notice up; outside the holds the watch waits a
// minute.
void RecordEveryFrame(const std::wstring &stem)
{
    UseEmulatorPorts(false);
    bDisconnectAlarm = 1;
    nSurveyMode = 0;
    dSampleInterval = 0.01;
    nRateChoice = 0;
    SetReadingRateFactors();
    StartRecording(stem);
    SetWatchTimeouts(kStillTimeoutMs);
    CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 2 && bConnLostNoticeShown == 0; }, 10000));
}

// The instrument streams into the port while the readers are held at nPoint (held already): once its first bytes
// wait in the port, `whileStreaming` runs, then the instrument stops, the hold ends and every frame is handled. The
// facts get the frames sent and the readings taken from the resume on.
void FramesThroughAHold(emu::Emulator &dev, int nPoint, const std::function<void()> &whileStreaming, Facts *facts)
{
    const long nSentBefore = dev.count("COM4");
    const int nReadingsBefore = nTotalReadingCount;
    CHILD_CHECK(dev.ok("COM4 resume"));
    CHILD_CHECK(PlatformWaitFor([] { return InstrumentPortUnread() > 0; }, 30000));
    whileStreaming();
    CHILD_CHECK(dev.ok("COM4 frames 0"));
    const long nSent = dev.count("COM4") - nSentBefore;
    HoldInstrumentReaders(nPoint, false);
    CHILD_CHECK(InstrumentSilentAndHandled(20000));
    facts->Set("framesSent", nSent);
    facts->Set("readings", nTotalReadingCount - nReadingsBefore);
}

class LinkWatchHeldReader : public ::testing::TestWithParam<Build> {};

// The reader held before its read of the port for three time-outs while the instrument streams into the port (as a
// loaded machine leaves a thread unscheduled): no notice, no ring, no break record; after the hold every frame that
// waited in the port is read and gives its reading (none purged by a re-arm).
TEST_P(LinkWatchHeldReader, ReaderHeldWhileTheInstrumentStreamsIsNoSilenceAndLosesNoFrame)
{
    const Build b = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_held_reader_") + b.name);
    emu::Emulator dev(root, {std::string("COM4=") + b.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, b.type, b.jix), [&dev, &root]() {
        RecordEveryFrame(L"held");
        // The frames are counted from a still instrument whose every frame has been handled.
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        HoldInstrumentReaders(READER_HOLD_AT_READ, true);
        CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 5000));
        Facts facts;
        FramesThroughAHold(dev, READER_HOLD_AT_READ, [&root, &facts] {
            WatchSeen seen;
            seen.Start(root, "held");
            SetWatchTimeouts(kWatchTimeoutMs);
            WatchThreeTimeouts();
            seen.Save(&facts);
            facts.Set("unreadAfterHold", InstrumentPortUnread());
            SetWatchTimeouts(kStillTimeoutMs);
        }, &facts);
        facts.Set("framesPerReading", nFramesPerReading);
        CHILD_CHECK(dev.ok("COM4 resume"));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const std::string bytes = ReadDataFile(root, "held");
    ASSERT_FALSE(bytes.empty());
    ExpectNothingNoticed(facts, bytes);
    EXPECT_GT(facts.Get("unreadAfterHold"), 0) << "the instrument streamed into the port during the hold";
    ASSERT_EQ(facts.Get("framesPerReading"), 1);
    // A re-arm after a false break would have purged the port.
    EXPECT_EQ(facts.Get("readings"), facts.Get("framesSent")) << "frames lost or doubled";
}

// The nine builds, each with its instrument.
INSTANTIATE_TEST_SUITE_P(
    Builds, LinkWatchHeldReader,
    ::testing::Values(Build{"jix601", INSTRUMENT_GRAD601, "grad601:static", 1},
                      Build{"zanth31", INSTRUMENT_EM31MK2, "em31mk2:static", 0},
                      Build{"jix38", INSTRUMENT_EM38, "em38:static", 1},
                      Build{"zanth34", INSTRUMENT_EM34, "em34:static", 0},
                      Build{"jix38mk2", INSTRUMENT_EM38MK2, "em38mk2:static", 1},
                      Build{"zanth384", INSTRUMENT_EM384, "em384:static", 0},
                      Build{"zanthcs21", INSTRUMENT_CS21, "cs21:static", 0},
                      Build{"jix61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", 1},
                      Build{"zanth61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", 0}),
    [](const ::testing::TestParamInfo<Build> &info) { return std::string(info.param.name); });

class LinkWatchReArmWait : public ::testing::TestWithParam<Build> {};

// An EM61 re-armed after a real silence waits for the instrument to start its frames again: the reader held in that
// wait for three time-outs, the command answered and no frame sent yet, leaves the break as it is: one break, one
// ring, one record, the notice up all along; the readings come back after it and end the break.
TEST_P(LinkWatchReArmWait, ReaderHeldInItsReArmWaitKeepsOneBreak)
{
    const Build b = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_rearm_wait_") + b.name);
    emu::Emulator dev(root, {std::string("COM4=") + b.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, b.type, b.jix), [&dev, &root]() {
        RecordEveryFrame(L"rearm");
        HoldInstrumentReaders(READER_HOLD_IN_REARM, true);
        WatchSeen seen;
        seen.Start(root, "rearm");
        dev.received("COM4");
        // The instrument falls silent: a break, and the reader re-arms it. It answers the command but sends no
        // frame until told.
        SetWatchTimeouts(kWatchTimeoutMs);
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 15000));
        CHILD_CHECK(dev.received("COM4").find("HX") != std::string::npos);
        CHILD_CHECK(bConnLostNoticeShown == 1);
        // Three time-outs in the re-arm's wait, the notice sampled all along.
        int nDrops = 0;
        const DWORD dwStart = GetTickCount();
        CHILD_CHECK(PlatformWaitFor(
            [&nDrops, dwStart] {
                nDrops += bConnLostNoticeShown == 0;
                return GetTickCount() - dwStart > 3 * kWatchTimeoutMs;
            },
            60000));
        SendMessage(hwndLog, WM_TIMER, 1, 0);
        nDrops += bConnLostNoticeShown == 0;
        Facts facts;
        seen.Save(&facts);
        facts.Set("drops", nDrops);
        CHILD_CHECK(dev.ok("COM4 resume"));
        HoldInstrumentReaders(READER_HOLD_IN_REARM, false);
        const int nReadings = nTotalReadingCount;
        CHILD_CHECK(PlatformWaitFor([nReadings] { return nTotalReadingCount >= nReadings + 3; }, 10000));
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        SetWatchTimeouts(kStillTimeoutMs);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const std::string bytes = ReadDataFile(root, "rearm");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(facts.Get("notice"), 1);
    EXPECT_EQ(facts.Get("drops"), 0) << "the notice taken down while the instrument was silent";
    EXPECT_EQ(facts.Get("rings"), 1);
    EXPECT_EQ((long long)CountOf(bytes, "X1CONN BRK 1") - facts.Get("breaksBefore"), 1) << "break records";
}

INSTANTIATE_TEST_SUITE_P(
    Em61, LinkWatchReArmWait,
    ::testing::Values(Build{"jix61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", 1},
                      Build{"zanth61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", 0}),
    [](const ::testing::TestParamInfo<Build> &info) { return std::string(info.param.name); });

class LinkWatchReArmTaken : public ::testing::TestWithParam<Build> {};

// A silence's re-arm taken by the reader (held there, as a thread the system does not schedule would), and the
// instrument streaming again before the reader sends it: the frames waiting in the port are no silence. The reader
// sends no command, whose purge would drop them, and every one of them gives its reading; the break then ends.
TEST_P(LinkWatchReArmTaken, FramesWaitingBeforeTheReArmIsSentAreReadNotPurged)
{
    const Build b = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_rearm_taken_") + b.name);
    emu::Emulator dev(root, {std::string("COM4=") + b.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, b.type, b.jix), [&dev, &root]() {
        RecordEveryFrame(L"taken");
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        HoldInstrumentReaders(READER_HOLD_BEFORE_REARM, true);
        SetWatchTimeouts(kWatchTimeoutMs);
        CHILD_CHECK(PlatformWaitFor(
            [] { return InstrumentReArmState() == REARM_SENDING && nInstrumentReadersHeld > 0; }, 15000));
        SetWatchTimeouts(kStillTimeoutMs);
        dev.received("COM4");
        Facts facts;
        FramesThroughAHold(dev, READER_HOLD_BEFORE_REARM, [] {}, &facts);
        facts.Set("commandSent", dev.received("COM4").find('H') != std::string::npos);
        facts.Set("noticeDown", PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 10000));
        CHILD_CHECK(dev.ok("COM4 resume"));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_GT(facts.Get("framesSent"), 0);
    EXPECT_EQ(facts.Get("readings"), facts.Get("framesSent")) << "frames purged by the re-arm's exchange";
    EXPECT_EQ(facts.Get("commandSent"), 0) << "the re-arm sent over frames waiting in the port";
    EXPECT_EQ(facts.Get("noticeDown"), 1) << "the break did not end with the readings";
}

INSTANTIATE_TEST_SUITE_P(
    Em61, LinkWatchReArmTaken,
    ::testing::Values(Build{"jix61lx2", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", 1},
                      Build{"zanth61mk2", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", 0}),
    [](const ::testing::TestParamInfo<Build> &info) { return std::string(info.param.name); });

// One break, for every watched instrument and every way a link breaks: one ring, the notice up without a gap from
// its first tick until data returns, one record in the recording run, and the readings back after it. A port lost
// and found again within one tick of the watch is a break like any other, in AUTO and in WHEEL; in a wheel run the
// instrument is put back into the wheel mode ("H","X" is never sent), also by the EM61-LX2's only reader and with
// the EM61-MK2's main reader parked in its read when the port goes, and every wheel reading after the replug is
// recorded.
enum BreakKind {
    SILENCE_3S,
    SILENCE_10S,
    QUICK_REPLUG_AUTO,
    QUICK_REPLUG_WHEEL,
    QUICK_REPLUG_WHEEL_MAIN_PARKED,
    STRAY_BYTES_IN_SILENCE,
    TWO_QUICK_REPLUGS_WHEEL
};

struct BreakCase {
    std::string name;
    Instrument inst;
    BreakKind kind;
};
void PrintTo(const BreakCase &c, std::ostream *os) { *os << c.name; }

std::vector<BreakCase> BreakCases()
{
    static const char *const aszKind[] = {"silence_3s",
                                          "silence_10s",
                                          "quick_replug_auto",
                                          "quick_replug_wheel",
                                          "quick_replug_wheel_main_parked",
                                          "stray_bytes_in_silence",
                                          "two_quick_replugs_wheel"};
    std::vector<BreakCase> cases;
    for (const Instrument &inst : kWatchedInstruments)
        for (BreakKind kind : {SILENCE_3S, SILENCE_10S, QUICK_REPLUG_AUTO, STRAY_BYTES_IN_SILENCE})
            cases.push_back({std::string(inst.name) + "_" + aszKind[kind], inst, kind});
    for (const Instrument &inst : kWatchedInstruments) {
        const std::string name = inst.name;
        if (name == "em61mk2" || name == "em61mk2_triggered" || name == "em61lx2" || name == "em31mk2")
            cases.push_back({name + "_" + aszKind[QUICK_REPLUG_WHEEL], inst, QUICK_REPLUG_WHEEL});
        if (name == "em61mk2" || name == "em61mk2_triggered")
            cases.push_back(
                {name + "_" + aszKind[QUICK_REPLUG_WHEEL_MAIN_PARKED], inst, QUICK_REPLUG_WHEEL_MAIN_PARKED});
        if (name == "em61mk2" || name == "em61lx2")
            cases.push_back({name + "_" + aszKind[TWO_QUICK_REPLUGS_WHEEL], inst, TWO_QUICK_REPLUGS_WHEEL});
    }
    return cases;
}

// Samples the notice until it goes down; a drop before dwSilentUntil (the instrument still silent) is a gap.
struct NoticeSampler {
    int nGaps = 0;
    bool bWasUp = true;
    bool Down(DWORD dwSilentUntil)
    {
        const bool bUp = bConnLostNoticeShown == 1;
        const bool bStillSilent = (int32_t)(GetTickCount() - dwSilentUntil) < 0;
        if (bWasUp && !bUp && bStillSilent) nGaps++;
        bWasUp = bUp;
        return !bUp && !bStillSilent;
    }
};

class LinkBreak : public ::testing::TestWithParam<BreakCase> {};

// Stray bytes while the instrument is silent (a loose connector, a power-up byte, a late answer): four single bytes,
// each read by the reader (or by a command waiting for its answer) and each followed by a silence of more than the
// time-out. They are no frame: the break goes on; the silence starts again after each one.
void SendStrayBytesWhileSilent(emu::Emulator &dev, NoticeSampler *pNotice)
{
    const DWORD dwNever = GetTickCount() + 0x40000000u;
    for (int i = 0; i < 4; i++) {
        CHILD_CHECK(dev.ok("COM4 send 55"));
        CHILD_CHECK(PlatformWaitFor(
            [pNotice, dwNever] {
                pNotice->Down(dwNever);
                return InstrumentPortUnread() == 0;
            },
            10000));
        // Silent again for longer than the time-out, and one tick of the watch after that.
        CHILD_CHECK(PlatformWaitFor(
            [pNotice, dwNever] {
                pNotice->Down(dwNever);
                return (int32_t)(GetTickCount() - dwInstrumentHeardTick) > (int32_t)(kWatchTimeoutMs + 400);
            },
            30000));
        SendMessage(hwndLog, WM_TIMER, 1, 0);
        pNotice->Down(dwNever);
    }
}

TEST_P(LinkBreak, OneBreakIsOneRingOneContinuousNoticeAndOneRecord)
{
    const BreakCase c = GetParam();
    const bool bWheel =
        c.kind == QUICK_REPLUG_WHEEL || c.kind == QUICK_REPLUG_WHEEL_MAIN_PARKED || c.kind == TWO_QUICK_REPLUGS_WHEEL;
    // Each quick replug of a wheel run is a break of its own, re-armed as the first one is.
    const int nBreaks = c.kind == TWO_QUICK_REPLUGS_WHEEL ? 2 : 1;
    const bool bEm61 = c.inst.type == INSTRUMENT_EM61MK2 || c.inst.type == INSTRUMENT_EM61LX2;
    std::string root = emu::MakeTempRoot("link_break_" + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.inst.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.inst.type, 1), [&dev, &root, &c, bWheel, bEm61, nBreaks]() {
        UseEmulatorPorts(false);
        bDisconnectAlarm = 1;
        nSurveyMode = bWheel ? 1 : 0;
        OpenDataFile(L"brk");
        if (c.kind == QUICK_REPLUG_WHEEL_MAIN_PARKED) {
            // The main reader stopped before its read (as a loaded machine may leave it) when the wheel run starts:
            // it is parked there, and then in its read of the port.
            HoldInstrumentReaders(READER_HOLD_AT_READ, true);
            CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 5000));
        }
        dev.received("COM4");
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        if (c.kind == QUICK_REPLUG_WHEEL_MAIN_PARKED) {
            HoldInstrumentReaders(READER_HOLD_AT_READ, false);
            CHILD_CHECK(PlatformWaitFor([] { return PlatformThreadParked(hInstrumentThread); }, 5000));
        }
        // A frame a loaded machine holds up is no break here: only the case's own break is.
        SetWatchTimeouts(kWatchTimeoutMs);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 3; }, 10000));
        if (bWheel) {
            // The wheel stands still: no break.
            CHILD_CHECK(dev.ok("COM4 frames 0"));
            CHILD_CHECK(InstrumentSilentAndHandled(5000));
        }
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 6000));
        const int nBreaksBefore = BreaksInRun(root, "brk", 1);
        const int nRingsBefore = SoundCount(L"SOUND_RING");
        std::string sent = dev.received("COM4");
        NoticeSampler notice;
        if (c.kind == STRAY_BYTES_IN_SILENCE) {
            CHILD_CHECK(dev.ok("COM4 silence 0"));
            CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 10000));
            SendStrayBytesWhileSilent(dev, &notice);
            const DWORD dwSilentUntil = GetTickCount();
            CHILD_CHECK(dev.ok("COM4 resume"));
            CHILD_CHECK(PlatformWaitFor([&notice, dwSilentUntil] { return notice.Down(dwSilentUntil); }, 30000));
        } else if (c.kind == SILENCE_3S || c.kind == SILENCE_10S) {
            const DWORD dwMs = c.kind == SILENCE_3S ? 3000 : 10000;
            const DWORD dwSilentUntil = GetTickCount() + dwMs;
            CHILD_CHECK(dev.ok("COM4 silence " + std::to_string(dwMs)));
            CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, (int)dwMs + 5000));
            CHILD_CHECK(PlatformWaitFor([&notice, dwSilentUntil] { return notice.Down(dwSilentUntil); }, 30000));
        } else {
            for (int nBreak = 1; nBreak <= nBreaks; nBreak++) {
                // Closed and made again at once: lost and found again within one tick. The break rings (its notice
                // may already be gone again when data follows at once).
                if (bWheel) CHILD_CHECK(dev.ok("COM4 frames 0"));
                std::string sentInBreak;
                CHILD_CHECK(dev.ok("COM4 reopen"));
                CHILD_CHECK(PlatformWaitFor(
                    [nRingsBefore, nBreak] { return SoundCount(L"SOUND_RING") >= nRingsBefore + nBreak; }, 10000));
                if (bWheel && bEm61) {
                    // The instrument is put back into the wheel mode before the wheel turns again.
                    CHILD_CHECK(PlatformWaitFor(
                        [&dev, &sentInBreak] {
                            sentInBreak += dev.received("COM4");
                            return sentInBreak.find("HW") != std::string::npos && InstrumentReArmPending() == 0;
                        },
                        10000));
                }
                sent += sentInBreak;
                if (bWheel) {
                    const int nBefore = nTotalReadingCount;
                    CHILD_CHECK(dev.ok("COM4 frames 10"));
                    CHILD_CHECK(PlatformWaitFor([nBefore] { return nTotalReadingCount >= nBefore + 10; }, 10000));
                }
                CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 10000));
            }
        }
        if (!bWheel) CHILD_CHECK(ReadingsDrawnAgain());
        sent += dev.received("COM4");
        Facts facts;
        facts.Set("breaks", BreaksInRun(root, "brk", 1) - nBreaksBefore);
        facts.Set("rings", SoundCount(L"SOUND_RING") - nRingsBefore);
        facts.Set("gaps", notice.nGaps);
        facts.Set("hx", sent.find("HX") != std::string::npos);
        SetWatchTimeouts(kStillTimeoutMs);
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("breaks"), nBreaks) << "break records in the run";
    EXPECT_EQ(facts.Get("rings"), nBreaks);
    EXPECT_EQ(facts.Get("gaps"), 0) << "the notice taken down while the instrument was silent";
    if (bWheel) {
        EXPECT_EQ(facts.Get("hx"), 0) << "\"H\",\"X\" sent in a wheel run";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkBreak, ::testing::ValuesIn(BreakCases()),
                         [](const ::testing::TestParamInfo<BreakCase> &info) { return info.param.name; });

}  // namespace

namespace {

// EM34-3 in the manual mode: a silence is the instrument's battery save. Answered Yes, the port is opened again,
// the reader made again and readings go on without another question; answered No, "$CONN END" is written and
// the screen stays in stand-by with "&Go" and "&QLine" disabled (the key G starts nothing) and the pause hint
// and "Push switch RECORD" erased, until "E&xit".
TEST(LinkWatchEm34, BatterySaveAnsweredYesReconnectsAndNoLeavesStandBy)
{
    for (int yes : {1, 0}) {
        SCOPED_TRACE(yes);
        std::string root = emu::MakeTempRoot(std::string("link_em34_battery_") + (yes ? "yes" : "no"));
        emu::Emulator dev(root, {"COM4=em34:static"});
        ASSERT_TRUE(dev.ready()) << dev.error();
        ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM34, 1), [&dev, &root, yes]() {
            UseEmulatorPorts(false);
            bDisconnectAlarm = 1;
            nSurveyMode = 2;
            StartRecording(L"battery");
            CHILD_CHECK(nSurveyModePrev == 2);
            // A frame a loaded machine holds up is no battery save: only the emulator's silence asks.
            dwInstrumentTimeoutMs = 1000;
            PlatformPump(500);
            CHILD_CHECK(screentext::BoxShows(hwndLog, rcHintLine, hFontBold, L"Push switch RECORD"));
            PlatformClearShownDialogs();
            PlatformScriptDialog(L"EM34-3 Battery Save Mode", [&dev, yes](HWND dialog) {
                if (yes) dev.ok("COM4 resume");
                PlatformPressDialogButton(dialog, yes ? 1 : 2);
            }, true);  // a second question is answered too (and counted) rather than left waiting
            CHILD_CHECK(dev.ok("COM4 silence 0"));
            CHILD_CHECK(PlatformWaitFor([] { return ShownWith(L"EM34-3 Battery Save Mode"); }, 4000));
            CHILD_CHECK(ShownWith(L"EM34-3 Battery Save Mode",
                                  L"After the instrument is ON\r\npress YES to connect.\r\npress NO to exit Logging "
                                  L"Mode.\r\n"));
            Facts facts;
            if (yes) {
                CHILD_CHECK(bInstrumentLinkUp == 1);
                CHILD_CHECK(IsOpenHandle(hInstrumentPort));
                CHILD_CHECK(IsOpenHandle(hInstrumentThread));
                CHILD_CHECK(HasTimer(300));
                CHILD_CHECK(DataArrives(3000));
                PlatformPump(1500);
                CHILD_CHECK(NoNoticeLeftInNumbers("link_em34_battery_save_numbers_after_reconnection"));
                // Readings went on: no second question.
                int nQuestions = 0;
                for (const ShownDialog &d : PlatformShownDialogs()) nQuestions += d.caption == L"EM34-3 Battery Save Mode";
                CHILD_CHECK(nQuestions == 1);
                CHILD_CHECK(nRecordingState == 1);
                PauseAndStop();
            } else {
                CHILD_CHECK(nRecordingState == -1);
                CHILD_CHECK(ActiveTimerPeriods().empty());
                CHILD_CHECK(!IsWindowVisible(hwndPauseButton));
                CHILD_CHECK(IsWindowVisible(hwndLogButtonsAlt[0]));
                CHILD_CHECK(!IsWindowEnabled(hwndLogButtonsAlt[0]));
                CHILD_CHECK(!IsWindowEnabled(hwndLogButtonsAlt[1]));
                CHILD_CHECK(IsWindowEnabled(hwndLogButtonsAlt[2]));
                CHILD_CHECK(screentext::BoxShows(hwndLog, rcStatusLineText, hFontNormal, L"Stand By (Manual)"));
                // The pause hint and the record prompt are erased: no dark pixel left in either box.
                CHILD_CHECK(DarkPixelsIn(hwndLog, rcPauseHintArea) == 0);
                CHILD_CHECK(DarkPixelsIn(hwndLog, rcHintLine) == 0);
                PlatformPressKey('G');
                CHILD_CHECK(nRecordingState == -1);
                PlatformAnswerDialog(L"Confirm Exit", 1);
                PlatformPressKey('X');
                CHILD_CHECK(nRecordingState == -2);
            }
            CHILD_CHECK(facts.Save(FactsPath(root)));
            CloseProgram();
            return 0;
        }, 120);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0);
        const std::string bytes = ReadDataFile(root, "battery");
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(CountOf(bytes, "X$CONN END"), yes ? 0u : 1u);
        EXPECT_EQ(CountOf(bytes, "X$STARTED"), 1u);
    }
}

}  // namespace

namespace {

// Reading records in each recording run of a data file of `length`-byte records: [k] in run k (from its "$STARTED"
// to the "PAUSED" that ends it); a reading is a record with an EM61 mode letter and its tick field.
std::vector<int> ReadingsByRun(const std::string &bytes, size_t length)
{
    std::vector<int> counts(1, 0);
    size_t nRun = 0;
    for (const Record &rec : SplitRecords(bytes, length)) {
        if (rec.StartsWith("X$STARTED")) {
            counts.push_back(0);
            nRun = counts.size() - 1;
        } else if (rec.StartsWith("XPAUSED")) {
            nRun = 0;
        } else if (nRun > 0 && rec.bytes.size() == length && rec.bytes[length - 1] == '\n' &&
                   std::string("TDEFMNPQJKjk").find(rec.Kind()) != std::string::npos) {
            bool bTick = true;
            for (size_t i = 16; i < 26 && i < length; i++)
                bTick = bTick && (rec.bytes[i] == ' ' || isdigit((unsigned char)rec.bytes[i]));
            counts[nRun] += bTick;
        }
    }
    return counts;
}

// Repeated starts of an EM61 with the instrument still until "&Go", then a few frames sent after it: every frame
// of the run is a reading of the run, stamped with its own arrival. In AUTO at one frame per reading and in WHEEL
// every frame sent after "&Go" is in the file, the first one included; a MANUAL press right at "&Go" (its first
// marked frame the first frame after it) is recorded: the EM61-MK2 records a press once, the EM61-LX2 every
// frame. Each pause of a wheel run sends "H","X" once.
enum SurveyModeCase { MODE_AUTO = 0, MODE_WHEEL = 1, MODE_MANUAL = 2 };

struct StartCase {
    const char *name;
    int type;
    const char *device;
    SurveyModeCase mode;
    int nReadingsPerStart;  // of the kFramesPerStart frames sent after "&Go"
};
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

constexpr int kStarts = 3;
constexpr int kFramesPerStart = 5;

class LinkFirstReadings : public ::testing::TestWithParam<StartCase> {};

TEST_P(LinkFirstReadings, EveryFrameAfterGoIsAReadingOfTheRun)
{
    const StartCase c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_first_readings_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root, &c]() {
        UseEmulatorPorts(false);
        bDisconnectAlarm = 0;
        nSurveyMode = c.mode;
        dSampleInterval = 0.01;  // one frame per reading
        nRateChoice = 0;
        SetReadingRateFactors();
        OpenDataFile(L"starts");
        SetWatchTimeouts(kStillTimeoutMs);
        Facts facts;
        int nPausesWithOneHx = 0;
        for (int nStart = 1; nStart <= kStarts; nStart++) {
            // The instrument is still, and every frame it sent has been handled.
            CHILD_CHECK(dev.ok("COM4 frames 0"));
            CHILD_CHECK(InstrumentSilentAndHandled(20000));
            const long nSentBefore = dev.count("COM4");
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
            if (c.mode == MODE_AUTO) CHILD_CHECK(nFrameDecimation == 1);
            if (c.mode == MODE_MANUAL) CHILD_CHECK(dev.ok("COM4 value marker=3"));  // the trigger pressed at once
            CHILD_CHECK(dev.ok("COM4 frames " + std::to_string(kFramesPerStart)));
            CHILD_CHECK(PlatformWaitFor(
                [&dev, nSentBefore] { return dev.count("COM4") >= nSentBefore + kFramesPerStart; }, 20000));
            CHILD_CHECK(InstrumentSilentAndHandled(20000));
            dev.received("COM4");
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
            if (c.mode == MODE_WHEEL) {
                const std::string sent = dev.received("COM4");
                nPausesWithOneHx += CountOf(sent, "HX") == 1;
            }
        }
        facts.Set("recordBytes", DataRecordBytes());
        facts.Set("pausesWithOneHx", nPausesWithOneHx);
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const std::vector<int> counts = ReadingsByRun(ReadDataFile(root, "starts"), (size_t)facts.Get("recordBytes"));
    ASSERT_EQ(counts.size(), (size_t)kStarts + 1);
    for (int k = 1; k <= kStarts; k++) EXPECT_EQ(counts[k], c.nReadingsPerStart) << "readings of run " << k;
    if (c.mode == MODE_WHEEL) {
        EXPECT_EQ(facts.Get("pausesWithOneHx"), kStarts) << "pauses that sent \"H\",\"X\" once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Em61, LinkFirstReadings,
    ::testing::Values(
        StartCase{"em61mk2_auto", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", MODE_AUTO, kFramesPerStart},
        StartCase{"em61lx2_auto", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", MODE_AUTO, kFramesPerStart},
        StartCase{"em61mk2_manual", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", MODE_MANUAL, 1},
        StartCase{"em61lx2_manual", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", MODE_MANUAL, kFramesPerStart},
        StartCase{"em61mk2_wheel", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", MODE_WHEEL, kFramesPerStart},
        StartCase{"em61lx2_wheel", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", MODE_WHEEL, kFramesPerStart}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// The EM61-MK2's line hangs up while one of its readers is parked, and its device node stays (a Bluetooth serial
// node, a hung-up line): the main reader parked for a wheel run, or the wheel reader parked for the stand-by after
// one. The parked reader holds nothing, so the watch opens the node again; in the wheel run the instrument is put
// back into its wheel mode and the wheel's readings are recorded, and in the stand-by the next wheel "&Go" works.
struct HangUpCase {
    const char *name;
    bool bStandBy;  // after a wheel run (else in it)
};
void PrintTo(const HangUpCase &c, std::ostream *os) { *os << c.name; }

// True when no one holds the device exclusively (the program's port is let go): a probe from outside takes the lock
// a port takes, and lets it go again.
bool DeviceFree(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool bFree = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return bFree;
}

class LinkHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(LinkHangUp, PortHungUpWhileAReaderIsParkedIsFoundAgain)
{
    const HangUpCase c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_hangup_") + c.name);
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&dev, &root, &c]() {
        UseEmulatorPorts(false);
        bDisconnectAlarm = 1;
        nSurveyMode = 1;
        OpenDataFile(L"hangup");
        SetWatchTimeouts(kStillTimeoutMs);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 3; }, 10000));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        if (c.bStandBy) {
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
            CHILD_CHECK(PlatformWaitFor([] { return PlatformThreadParked(hInstrumentThread2); }, 5000));
        } else {
            CHILD_CHECK(PlatformWaitFor([] { return PlatformThreadParked(hInstrumentThread); }, 5000));
        }
        Facts facts;
        const HANDLE hOld = hInstrumentPort;
        // The watch's ticks are given by hand from here, so that they can be counted.
        KillTimer(hwndLog, 1);
        std::string detail;
        if (!dev.ok("COM4 hangup", &detail)) {
            // No right to hang a terminal up here: nothing to show.
            facts.Set("skipped", 1);
            return StopSavingFacts(facts, root);
        }
        auto Found = [hOld] {
            return bInstrumentPortLost == 0 && IsOpenHandle(hInstrumentPort) && hInstrumentPort != hOld;
        };
        CHILD_CHECK(PlatformWaitFor(
            [hOld] {
                DWORD dwErrors = 0;
                return !ClearCommError(hOld, &dwErrors, nullptr);
            },
            5000));
        // First tick: the dead port is closed and opened again by name. Should the parked reader still be letting
        // go of it then, the second tick (once nothing holds the device any more) finds it.
        SendMessage(hwndLog, WM_TIMER, 1, 0);
        int nTicks = 1;
        if (!Found()) {
            PlatformWaitFor([&dev] { return DeviceFree(dev.linkPath("COM4")); }, 5000);
            SendMessage(hwndLog, WM_TIMER, 1, 0);
            nTicks = 2;
        }
        SetTimer(hwndLog, 1, (UINT)nFixedTimerMs, nullptr);
        facts.Set("found", Found());
        facts.Set("ticks", nTicks);
        CHILD_CHECK(Found());
        if (c.bStandBy) {
            PlatformClearShownDialogs();
            dev.received("COM4");
            PlatformPressKey('G');
            facts.Set("connectionIssue", ShownWith(L"Connection Issue"));
            CHILD_CHECK(nRecordingState == 1);
        } else {
            // The instrument is put back into its wheel mode.
            std::string sent;
            CHILD_CHECK(PlatformWaitFor(
                [&dev, &sent] {
                    sent += dev.received("COM4");
                    return sent.find("HW") != std::string::npos && InstrumentReArmPending() == 0;
                },
                15000));
        }
        const int nBefore = nTotalReadingCount;
        CHILD_CHECK(dev.ok("COM4 frames 10"));
        facts.Set("readingsBack", PlatformWaitFor([nBefore] { return nTotalReadingCount >= nBefore + 10; }, 10000));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    if (facts.Get("skipped") == 1) GTEST_SKIP() << "the emulator may not hang a terminal up here";
    EXPECT_EQ(facts.Get("found"), 1) << "the port was not found again";
    EXPECT_LE(facts.Get("ticks"), 2) << "ticks of the watch until the port was found again";
    EXPECT_EQ(facts.Get("readingsBack"), 1);
    if (c.bStandBy) {
        EXPECT_EQ(facts.Get("connectionIssue"), 0) << "the wheel start failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Em61Mk2, LinkHangUp,
                         ::testing::Values(HangUpCase{"wheel_run", false}, HangUpCase{"standby_after_wheel", true}),
                         [](const ::testing::TestParamInfo<HangUpCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Stand-by in the survey mode nMode with a data file <stem>, no alarm, the watch waiting a minute for a silence.
void StandByInMode(int nMode, const std::wstring &stem)
{
    UseEmulatorPorts(false);
    bDisconnectAlarm = 0;
    nSurveyMode = nMode;
    OpenDataFile(stem);
    SetWatchTimeouts(kStillTimeoutMs);
}

// A re-arm pending at a mode change of an EM61 ("&Go" in AUTO and in WHEEL, Pause of either run): asked and not
// taken yet (the reader held before its read), or taken (the reader held before its exchange). The mode change
// withdraws it: once the reader has passed the point where it sends a re-arm, the only command the instrument got
// since the key is the mode change's own ("H","W" at a wheel "&Go", "H","X" at a wheel pause, none in AUTO), so that
// the instrument is left in the mode of the run or the stand-by. The watch's ticks stop at the key, so that no
// request of the new mode is asked meanwhile.
enum ModeChange { CHANGE_GO_AUTO, CHANGE_GO_WHEEL, CHANGE_PAUSE_AUTO, CHANGE_PAUSE_WHEEL };

struct ModeChangeCase {
    const char *name;
    int type;
    const char *device;
    ModeChange change;
    int nHeldAt;  // READER_HOLD_AT_READ (asked) or READER_HOLD_BEFORE_REARM (taken)
    const char *szOwnCommand;
};
void PrintTo(const ModeChangeCase &c, std::ostream *os) { *os << c.name; }

// The reader let go from its hold, past the point where it takes and sends a re-arm, and stopped again before its
// next read of the port (or parked there, when the session parked it).
bool ReaderPassedItsReArm(int nHeldAt)
{
    if (nHeldAt == READER_HOLD_AT_READ) {
        HoldInstrumentReaders(READER_HOLD_AT_READ, false);
        if (!PlatformWaitFor([] { return nInstrumentReadersHeld == 0; }, 5000)) return false;
        HoldInstrumentReaders(READER_HOLD_AT_READ, true);
    } else {
        HoldInstrumentReaders(READER_HOLD_AT_READ, true);
        HoldInstrumentReaders(nHeldAt, false);
    }
    return PlatformWaitFor(
        [] {
            return InstrumentReArmState() != REARM_SENDING &&
                   (nInstrumentReadersHeld > 0 || PlatformThreadParked(hInstrumentThread));
        },
        15000);
}

class LinkModeChange : public ::testing::TestWithParam<ModeChangeCase> {};

TEST_P(LinkModeChange, AReArmPendingAtAModeChangeIsNeverSentAfterIt)
{
    const ModeChangeCase c = GetParam();
    const bool bWheel = c.change == CHANGE_GO_WHEEL || c.change == CHANGE_PAUSE_WHEEL;
    const bool bPause = c.change == CHANGE_PAUSE_AUTO || c.change == CHANGE_PAUSE_WHEEL;
    std::string root = emu::MakeTempRoot(std::string("link_mode_change_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root, &c, bWheel, bPause]() {
        StandByInMode(bWheel ? 1 : 0, L"mode");
        if (bPause) {
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
        }
        // The instrument still (the wheel standing), every frame it sent handled; the reader held where the case
        // holds it.
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        HoldInstrumentReaders(c.nHeldAt, true);
        if (c.nHeldAt == READER_HOLD_AT_READ)
            CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 5000));
        // A break and its re-arm: a silence, or in a wheel run a port lost and found again.
        SetWatchTimeouts(kWatchTimeoutMs);
        if (c.change == CHANGE_PAUSE_WHEEL) CHILD_CHECK(dev.ok("COM4 reopen"));
        const int nHeldAt = c.nHeldAt;
        CHILD_CHECK(PlatformWaitFor(
            [nHeldAt] {
                return nHeldAt == READER_HOLD_AT_READ ? InstrumentReArmState() == REARM_ASKED
                                                      : InstrumentReArmState() == REARM_SENDING &&
                                                            nInstrumentReadersHeld > 0;
            },
            15000));
        const char chAsked = InstrumentReArmCommand();
        dev.received("COM4");
        PlatformPressKey(bPause ? kKeySpace : 'G');
        KillTimer(hwndLog, 1);
        CHILD_CHECK(nRecordingState == (bPause ? -1 : 1));
        Facts facts;
        facts.Set("passed", ReaderPassedItsReArm(c.nHeldAt));
        const std::string sent = dev.received("COM4");
        fprintf(stderr, "re-arm \"H\",\"%c\" pending at the mode change; sent since: \"%s\"\n", chAsked, sent.c_str());
        facts.Set("ownCommandOnly", sent == c.szOwnCommand);
        // A request refused at its writing is dropped, not put back for a later mode.
        facts.Set("pendingAfter", InstrumentReArmPending());
        HoldInstrumentReaders(READER_HOLD_AT_READ | READER_HOLD_BEFORE_REARM, false);
        SetTimer(hwndLog, 1, (UINT)nFixedTimerMs, nullptr);
        SetWatchTimeouts(kStillTimeoutMs);
        CHILD_CHECK(dev.ok("COM4 resume"));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("passed"), 1) << "the reader did not come back to its read";
    EXPECT_EQ(facts.Get("ownCommandOnly"), 1) << "a command other than the mode change's own \"" << c.szOwnCommand
                                              << "\" after the mode change (see the log)";
    EXPECT_EQ(facts.Get("pendingAfter"), 0) << "a re-arm of the mode that ended still pending";
}

INSTANTIATE_TEST_SUITE_P(
    Em61, LinkModeChange,
    ::testing::Values(
        ModeChangeCase{"em61lx2_wheel_go_asked", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", CHANGE_GO_WHEEL,
                       READER_HOLD_AT_READ, "HW"},
        ModeChangeCase{"em61lx2_wheel_go_taken", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", CHANGE_GO_WHEEL,
                       READER_HOLD_BEFORE_REARM, "HW"},
        ModeChangeCase{"em61lx2_wheel_pause_asked", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV",
                       CHANGE_PAUSE_WHEEL, READER_HOLD_AT_READ, "HX"},
        ModeChangeCase{"em61lx2_wheel_pause_taken", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV",
                       CHANGE_PAUSE_WHEEL, READER_HOLD_BEFORE_REARM, "HX"},
        ModeChangeCase{"em61lx2_auto_go_asked", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", CHANGE_GO_AUTO,
                       READER_HOLD_AT_READ, ""},
        ModeChangeCase{"em61lx2_auto_pause_taken", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", CHANGE_PAUSE_AUTO,
                       READER_HOLD_BEFORE_REARM, ""},
        ModeChangeCase{"em61mk2_wheel_go_taken", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", CHANGE_GO_WHEEL,
                       READER_HOLD_BEFORE_REARM, "HW"},
        ModeChangeCase{"em61mk2_auto_go_asked", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", CHANGE_GO_AUTO,
                       READER_HOLD_AT_READ, ""},
        ModeChangeCase{"em61mk2_auto_pause_taken", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OV", CHANGE_PAUSE_AUTO,
                       READER_HOLD_BEFORE_REARM, ""}),
    [](const ::testing::TestParamInfo<ModeChangeCase> &info) { return std::string(info.param.name); });

// The wheel "&Go" with the instrument streaming at once (switched on and "&Go" pressed together), the screen's
// thread slow right after the reader that serves the run is let go: the first frame that reader hands over is a
// reading of the run, recorded with its own tick (EM61-LX2: the main reader; EM61-MK2: the wheel reader).
class LinkWheelGo : public ::testing::TestWithParam<Instrument> {};

// The screen's clock: the system's, but once the reader serving the run runs again after being parked at the wheel
// "&Go", the screen's thread takes its next tick only once that reader has handed a frame over (its tick kept), and
// later than it. The hand-over is either waiting for the screen's thread or already being served by it (the frame's
// tick is no longer the one it had while the reader was parked).
struct SlowScreenAfterResume {
    std::atomic<int> nPhase{0};  // 0 off, 1 armed, 2 the reader seen parked, 3 done
    std::atomic<DWORD> dwFrameTick{0};
    std::atomic<DWORD> dwParkedFrameTick{0};
    std::atomic<DWORD> dwExtra{0};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    DWORD dwBase = 0;
    DWORD Now() const
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return dwBase + (DWORD)ms + dwExtra.load();
    }
    DWORD Tick()
    {
        const int nAt = nPhase.load();
        if (nAt == 0 || nAt == 3 || !IsUserInterfaceThread()) return Now();
        const HANDLE hReader = IsOpenHandle(hInstrumentThread2) ? hInstrumentThread2 : hInstrumentThread;
        if (nAt == 1) {
            if (PlatformThreadParked(hReader)) {
                dwParkedFrameTick = adwFrameTick[0].load();
                nPhase = 2;
            }
        } else if (!PlatformThreadParked(hReader)) {
            // Bounded only against a reader that never hands one over; a busy machine may take long.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (PlatformSentMessagesWaiting() == 0 && adwFrameTick[0].load() == dwParkedFrameTick.load() &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            dwFrameTick = adwFrameTick[0].load();
            dwExtra += 2;
            nPhase = 3;
        }
        return Now();
    }
};

TEST_P(LinkWheelGo, AFrameReadAtTheWheelGoIsAReadingOfTheRun)
{
    const Instrument c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_wheel_go_frame_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root]() {
        StandByInMode(1, L"wheelgo");
        static SlowScreenAfterResume clock;
        clock.dwBase = GetTickCount();
        clock.start = std::chrono::steady_clock::now();
        PlatformSetTickSource([] { return clock.Tick(); });
        // Still until the wheel command: every reader waits at its read, none with a frame for the screen. The
        // instrument streams from its answer on, at twenty times its rate.
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        dev.received("COM4");
        std::atomic<bool> bStreaming{false};
        std::thread instrument([&dev, &bStreaming] {
            // The wheel command is waited for, not a number of looks: on a busy machine the key's handling may come
            // after many of them.
            std::string sent;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (sent.find("HW") == std::string::npos && std::chrono::steady_clock::now() < until) {
                sent += dev.received("COM4");
                std::this_thread::yield();
            }
            bStreaming = dev.ok("COM4 rate 20") && dev.ok("COM4 resume");
        });
        clock.nPhase = 1;
        PlatformPressKey('G');
        instrument.join();
        CHILD_CHECK(bStreaming);
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return clock.nPhase == 3; }, 60000));
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 3; }, 60000));
        Facts facts;
        facts.Set("frameTick", clock.dwFrameTick.load());
        facts.Set("startTick", dwRecordingStartTick.load());
        facts.Set("recordBytes", DataRecordBytes());
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const long long nFrameTick = facts.Get("frameTick");
    ASSERT_GT(nFrameTick, 0) << "no frame handed over right after the reader ran again";
    EXPECT_GE((int32_t)((DWORD)nFrameTick - (DWORD)facts.Get("startTick")), 0) << "a frame of the run before its start";
    bool bRecorded = false;
    for (const Record &rec : SplitRecords(ReadDataFile(root, "wheelgo"), (size_t)facts.Get("recordBytes")))
        bRecorded = bRecorded || (std::string("TDEFMNPQJKjk").find(rec.Kind()) != std::string::npos &&
                                  rec.Tick() == nFrameTick);
    EXPECT_TRUE(bRecorded) << "the first frame read at the wheel \"&Go\" is no reading of the run";
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkWheelGo, ::testing::ValuesIn(kEm61s), InstrumentName);

// The EM61-MK2's main reader parked by the wheel "&Go" while its read counted as under way (held between the count
// and the platform's gate, as a thread the system does not schedule would be): once parked, no read of it counts,
// so that an exchange (the pause's command) takes the port at once instead of waiting out the bound on reads.
TEST(LinkParkedRead, AReaderParkedInItsReadIsNoReadUnderWay)
{
    std::string root = emu::MakeTempRoot("link_parked_read");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&dev, &root]() {
        StandByInMode(1, L"parked");
        HoldInstrumentReaders(READER_HOLD_IN_READ, true);
        CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 5000));
        // The wheel reader stopped before its reads from the moment the Go lets it run, so that only the parked
        // reader could still count (held only after the Go, it may already be in a read of its own: a real one).
        HoldInstrumentReaders(READER_HOLD_AT_READ, true);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        HoldInstrumentReaders(READER_HOLD_IN_READ, false);
        CHILD_CHECK(PlatformWaitFor(
            [] { return PlatformThreadParked(hInstrumentThread) && nInstrumentReadersHeld > 0; }, 5000));
        Facts facts;
        facts.Set("readsUnderWay", PortReadsUnderWay(1));
        // The wait of an exchange for the port while the reader is parked (shown, not judged: a time).
        const auto t0 = std::chrono::steady_clock::now();
        const int bLocked = LockPortExchange(1, 3600);
        const auto t1 = std::chrono::steady_clock::now();
        if (bLocked) UnlockPortExchange(1);
        const long long nWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count();
        fprintf(stderr, "an exchange waited %lld ms for the port\n", nWaitMs);
        facts.Set("locked", bLocked);
        HoldInstrumentReaders(READER_HOLD_AT_READ, false);
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("locked"), 1);
    EXPECT_EQ(facts.Get("readsUnderWay"), 0) << "a parked reader counted as reading: every exchange waits for it";
}

}  // namespace

namespace {

// The pause of an EM61-MK2 wheel run, its wheel reader in a read (so that the session's command waits for it): from
// the moment the command takes the port until its answer the port stays taken, one hold of the exchange lock, with
// no moment between the reader's parking, the purge and the command in which another exchange could take it. A
// thread standing in for another exchange looks at the lock all along.
TEST(LinkSessionCommand, TheCommandParksPurgesAndSendsUnderOneHoldOfThePort)
{
    std::string root = emu::MakeTempRoot("link_session_command");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&dev, &root]() {
        StandByInMode(1, L"command");
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        HoldInstrumentReaders(READER_HOLD_IN_READ, true);
        CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 5000));
        std::atomic<bool> bDone{false};
        std::atomic<int> nHolds{0};
        std::thread other([&bDone, &nHolds] {
            bool bWasTaken = false;
            while (!bDone) {
                bool bTaken;
                {
                    PortRead probe(1);
                    bTaken = !probe;
                }
                if (bTaken && !bWasTaken) ++nHolds;
                bWasTaken = bTaken;
            }
        });
        dev.received("COM4");
        PlatformPressKey(kKeySpace);
        bDone = true;
        other.join();
        CHILD_CHECK(nRecordingState == -1);
        HoldInstrumentReaders(READER_HOLD_IN_READ, false);
        Facts facts;
        facts.Set("holds", nHolds.load());
        facts.Set("sentHx", dev.received("COM4") == "HX");
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("sentHx"), 1);
    EXPECT_EQ(facts.Get("holds"), 1) << "the port let go between the reader's parking and the command";
}

}  // namespace

namespace {

// The mode the emulated EM61 runs in ("off", "auto", "wheel").
std::string InstrumentMode(emu::Emulator &dev)
{
    std::string mode;
    return dev.ok("COM4 mode", &mode) ? mode : "?";
}

// The command sNeedle reaches the instrument within the bound (what it got meanwhile is added to *pSent).
bool CommandArrives(emu::Emulator &dev, const std::string &sNeedle, std::string *pSent, int nMs = 15000)
{
    return PlatformWaitFor(
        [&dev, &sNeedle, pSent] {
            *pSent += dev.received("COM4");
            return pSent->find(sNeedle) != std::string::npos;
        },
        nMs);
}

// A wheel run of an EM61 recording to <stem>, the wheel standing still, every frame handled.
void WheelRunStanding(emu::Emulator &dev, const std::wstring &stem)
{
    StandByInMode(1, stem);
    PlatformPressKey('G');
    CHILD_CHECK(nRecordingState == 1);
    CHILD_CHECK(dev.ok("COM4 frames 0"));
    CHILD_CHECK(InstrumentSilentAndHandled(20000));
}

// Two losses of the port in one break of a wheel run, the wheel standing still between them (no frame ends the
// break): each loss is re-armed with "H","W", and after each the instrument runs in its wheel mode; the second loss
// also as the instrument's power going (it comes back out of its wheel mode). Then the wheel turns: every frame is
// a reading of the run. The first loss is the control.
struct WheelLossCase {
    const char *name;
    int type;
    const char *device;
    bool bPower;  // the second loss is the instrument's power
};
void PrintTo(const WheelLossCase &c, std::ostream *os) { *os << c.name; }

class LinkWheelLosses : public ::testing::TestWithParam<WheelLossCase> {};

TEST_P(LinkWheelLosses, EachPortLossOfAWheelRunIsReArmed)
{
    const WheelLossCase c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_wheel_losses_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root, &c]() {
        WheelRunStanding(dev, L"losses");
        dev.received("COM4");
        Facts facts;
        for (int nLoss = 1; nLoss <= 2; nLoss++) {
            const HANDLE hBefore = hInstrumentPort;
            CHILD_CHECK(dev.ok("COM4 reopen"));
            if (nLoss == 2 && c.bPower) CHILD_CHECK(dev.ok("COM4 power"));
            // Found again: a new handle (handles are never given out twice).
            CHILD_CHECK(PlatformWaitFor(
                [hBefore] { return hInstrumentPort.load() != hBefore && IsOpenHandle(hInstrumentPort); }, 10000));
            std::string sent;
            facts.Set("hw" + std::to_string(nLoss), CommandArrives(dev, "HW", &sent));
            CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
            facts.Set("wheel" + std::to_string(nLoss), InstrumentMode(dev) == "wheel");
            facts.Set("hx" + std::to_string(nLoss), sent.find("HX") != std::string::npos);
        }
        const int nBefore = nTotalReadingCount;
        CHILD_CHECK(dev.ok("COM4 frames 10"));
        facts.Set("readings", PlatformWaitFor([nBefore] { return nTotalReadingCount >= nBefore + 10; }, 15000));
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("hw1"), 1) << "the first loss not re-armed";
    EXPECT_EQ(facts.Get("wheel1"), 1);
    EXPECT_EQ(facts.Get("hw2"), 1) << "the second loss of the break not re-armed";
    EXPECT_EQ(facts.Get("wheel2"), 1) << "the instrument left out of its wheel mode";
    EXPECT_EQ(facts.Get("hx1") + facts.Get("hx2"), 0) << "\"H\",\"X\" sent in a wheel run";
    EXPECT_EQ(facts.Get("readings"), 1) << "the turning wheel gave no readings";
}

INSTANTIATE_TEST_SUITE_P(
    Em61, LinkWheelLosses,
    ::testing::Values(WheelLossCase{"em61mk2_replugs", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OK", false},
                      WheelLossCase{"em61mk2_power", INSTRUMENT_EM61MK2, "em61mk2:static,answer=OK", true},
                      WheelLossCase{"em61lx2_power", INSTRUMENT_EM61LX2, "em61lx2:static,answer=OV", true}),
    [](const ::testing::TestParamInfo<WheelLossCase> &info) { return std::string(info.param.name); });

// A wheel run's port lost and found again while the wheel turns: the re-arm is taken by the reader (held there, as
// a thread the system does not schedule would) and six wheel frames arrive in the port before it is sent. Each of
// them is a reading of the run; the instrument is put back into its wheel mode all the same. The reader then reads
// on at once after the answer: a frame that arrives while it is held right after the answer is stamped when it is
// read, not a second later.
class LinkWheelReArmOverFrames : public ::testing::TestWithParam<Instrument> {};

TEST_P(LinkWheelReArmOverFrames, WheelFramesWaitingAtTheReArmAreReadingsStampedAtArrival)
{
    const Instrument c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_wheel_rearm_frames_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root]() {
        WheelRunStanding(dev, L"overframes");
        HoldInstrumentReaders(READER_HOLD_BEFORE_REARM, true);
        CHILD_CHECK(dev.ok("COM4 reopen"));
        CHILD_CHECK(PlatformWaitFor(
            [] { return InstrumentReArmState() == REARM_SENDING && nInstrumentReadersHeld > 0; }, 15000));
        dev.received("COM4");
        const int nReadingsBefore = nTotalReadingCount;
        const long nSentBefore = dev.count("COM4");
        CHILD_CHECK(dev.ok("COM4 frames 6"));
        CHILD_CHECK(PlatformWaitFor([&dev, nSentBefore] { return dev.count("COM4") >= nSentBefore + 6; }, 10000));
        CHILD_CHECK(PlatformWaitFor([] { return InstrumentPortUnread() >= 6 * 15; }, 10000));
        // Held again right after the answer.
        HoldInstrumentReaders(READER_HOLD_IN_REARM, true);
        HoldInstrumentReaders(READER_HOLD_BEFORE_REARM, false);
        Facts facts;
        std::string sent;
        facts.Set("hw", CommandArrives(dev, "HW", &sent));
        CHILD_CHECK(PlatformWaitFor([] { return nInstrumentReadersHeld > 0; }, 15000));
        // One more frame, arriving while the reader is held after the answer.
        const long nSentThen = dev.count("COM4");
        CHILD_CHECK(dev.ok("COM4 frames 1"));
        CHILD_CHECK(PlatformWaitFor([&dev, nSentThen] { return dev.count("COM4") > nSentThen; }, 10000));
        CHILD_CHECK(PlatformWaitFor([] { return InstrumentPortUnread() >= 15; }, 10000));
        const DWORD dwArrived = GetTickCount();
        HoldInstrumentReaders(READER_HOLD_IN_REARM, false);
        facts.Set("readings", PlatformWaitFor([nReadingsBefore] { return nTotalReadingCount >= nReadingsBefore + 7; },
                                              15000));
        facts.Set("readingsTaken", nTotalReadingCount - nReadingsBefore);
        facts.Set("lateMs", (int32_t)(adwFrameTick[0].load() - dwArrived));
        facts.Set("wheel", InstrumentMode(dev) == "wheel");
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("hw"), 1) << "the lost port not re-armed";
    EXPECT_EQ(facts.Get("wheel"), 1);
    EXPECT_EQ(facts.Get("readings"), 1) << facts.Get("readingsTaken") << " of 7 wheel frames became readings";
    // The reader goes back to its read at once: a second's sleep would stamp the frame at least that late.
    EXPECT_LT(facts.Get("lateMs"), 1000) << "the frame stamped a second after it waited in the port";
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkWheelReArmOverFrames, ::testing::ValuesIn(kEm61s), InstrumentName);

// An instrument that streams bytes that never make a frame (here its frames come with a letter the readers do not
// take, as after a power cycle in another format): from a live link a break begins (notice, record, "H","X"); in a
// break the re-arm is asked again while they last. Its frames back, the break ends. The control: the same stream
// with the instrument's own letter is no break.
class LinkUnframedBytes : public ::testing::TestWithParam<Instrument> {};

TEST_P(LinkUnframedBytes, BytesThatMakeNoFrameAreSilence)
{
    const Instrument c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_unframed_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root]() {
        RecordEveryFrame(L"unframed");
        SetWatchTimeouts(kWatchTimeoutMs);
        Facts facts;
        // The control: three time-outs of frames the reader takes.
        WatchSeen seen;
        seen.Start(root, "unframed");
        const int nReadings = nTotalReadingCount;
        WatchThreeTimeouts();
        facts.Set("controlReadings", nTotalReadingCount > nReadings);
        facts.Set("controlBreaks", (long long)CountOf(ReadDataFile(root, "unframed"), "X1CONN BRK 1") -
                                       seen.nBreaksBefore);
        // In a run: the instrument speaks, but nothing it sends makes a frame.
        std::string sent;
        dev.received("COM4");
        CHILD_CHECK(dev.ok("COM4 value letter=Z"));
        facts.Set("breakInRun", PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 15000));
        facts.Set("hxInRun", CommandArrives(dev, "HX", &sent));
        // In the break: the re-arm is asked again while the bytes go on.
        sent.clear();
        facts.Set("hxInBreak", CommandArrives(dev, "HX", &sent));
        facts.Set("noticeUp", bConnLostNoticeShown == 1);
        // The instrument still sends: its count of frames grows (bytes waiting in the port would say so only while
        // the reader lags behind them).
        const long nSentBefore = dev.count("COM4");
        facts.Set("streaming", nSentBefore >= 0 && PlatformWaitFor([&dev, nSentBefore] {
                                   return dev.count("COM4") > nSentBefore;
                               }, 30000));
        // Its frames back: the break ends.
        CHILD_CHECK(dev.ok("COM4 value letter=T"));
        facts.Set("ended", PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 15000));
        SetWatchTimeouts(kStillTimeoutMs);
        facts.Set("breaksBefore", seen.nBreaksBefore);
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("controlReadings"), 1);
    EXPECT_EQ(facts.Get("controlBreaks"), 0) << "a break while the frames came";
    EXPECT_EQ(facts.Get("breakInRun"), 1) << "no break while only bytes that make no frame came";
    EXPECT_EQ(facts.Get("hxInRun"), 1) << "no re-arm";
    EXPECT_EQ(facts.Get("hxInBreak"), 1) << "the re-arm not asked again while the bytes went on";
    EXPECT_EQ(facts.Get("noticeUp"), 1);
    EXPECT_EQ(facts.Get("streaming"), 1);
    EXPECT_EQ(facts.Get("ended"), 1) << "the break did not end with the frames";
    EXPECT_GE((long long)CountOf(ReadDataFile(root, "unframed"), "X1CONN BRK 1") - facts.Get("breaksBefore"), 1);
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkUnframedBytes, ::testing::ValuesIn(kEm61s), InstrumentName);

}  // namespace

namespace {

// A break begun in stand-by (the instrument silent) and still on at a wheel "&Go": the Go's own "H","W", answered,
// stands for the break's re-arm. The watch's ticks after it send nothing more; the break is recorded once in the
// run (its first tick).
class LinkWheelGoOverBreak : public ::testing::TestWithParam<Instrument> {};

TEST_P(LinkWheelGoOverBreak, TheGosAnsweredCommandStandsForTheBreaksReArm)
{
    const Instrument c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_wheel_go_break_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root]() {
        StandByInMode(0, L"gobreak");
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 0 && bConnLostNoticeShown == 0; }, 10000));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        SetWatchTimeouts(kWatchTimeoutMs);
        std::string sent;
        CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 1; }, 15000));
        CHILD_CHECK(CommandArrives(dev, "HX", &sent));
        // The watch stopped once its re-arm is done; the wheel "&Go" over the break.
        CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
        KillTimer(hwndLog, 1);
        CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
        dev.received("COM4");
        nSurveyMode = 1;
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        Facts facts;
        // Three ticks of the watch in the run, then whatever they asked is done.
        for (int i = 0; i < 3; i++) SendMessage(hwndLog, WM_TIMER, 1, 0);
        CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
        std::string sinceGo;
        CHILD_CHECK(CommandArrives(dev, "HW", &sinceGo));
        facts.Set("commands", (long long)CountOf(sinceGo, "HW") + (long long)CountOf(sinceGo, "HX"));
        facts.Set("noticeUp", bConnLostNoticeShown == 1);
        facts.Set("breaksInRun", BreaksInRun(root, "gobreak", 1));
        SetWatchTimeouts(kStillTimeoutMs);
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("commands"), 1) << "the break re-armed again after the Go's answered \"H\",\"W\"";
    EXPECT_EQ(facts.Get("noticeUp"), 1) << "the break ended without data";
    EXPECT_EQ(facts.Get("breaksInRun"), 1);
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkWheelGoOverBreak, ::testing::ValuesIn(kEm61s), InstrumentName);

// The pause of an EM61-MK2 wheel run while another exchange holds the port's lock past the pause's wait: the wheel
// reader is parked all the same (it never shares the port with the main reader in the stand-by), and the pause's
// "H","X", which could not go out, reaches the instrument once the port is free. The control: the same pause with
// the lock free sends its "H","X" at once.
TEST(LinkWheelPauseLock, TheWheelPauseParksItsReaderWhenTheLockDoesNotCome)
{
    for (int bHeld : {0, 1}) {
        SCOPED_TRACE(bHeld);
        std::string root = emu::MakeTempRoot(std::string("link_wheel_pause_lock_") + (bHeld ? "held" : "free"));
        emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
        ASSERT_TRUE(dev.ready()) << dev.error();
        ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&dev, &root, bHeld]() {
            WheelRunStanding(dev, L"pauselock");
            std::atomic<int> nPhase{0};  // 1 the lock held, 2 let it go, -1 not had
            std::thread holder([&nPhase, bHeld] {
                if (!bHeld) return;
                if (!LockPortExchange(1, 20000)) {
                    nPhase = -1;
                    return;
                }
                nPhase = 1;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (nPhase.load() != 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                UnlockPortExchange(1);
            });
            const bool bLockAsCase = !bHeld || PlatformWaitFor([&nPhase] { return nPhase.load() != 0; }, 30000);
            dev.received("COM4");
            PlatformPressKey(kKeySpace);
            Facts facts;
            facts.Set("lockAsCase", bLockAsCase && nPhase.load() == (bHeld ? 1 : 0));
            facts.Set("paused", nRecordingState == -1);
            facts.Set("parked", PlatformWaitFor([] { return PlatformThreadParked(hInstrumentThread2); }, 10000));
            nPhase = 2;
            holder.join();
            std::string sent;
            facts.Set("hx", CommandArrives(dev, "HX", &sent));
            CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
            facts.Set("auto", InstrumentMode(dev) == "auto");
            return StopSavingFacts(facts, root);
        }, 150);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0);
        Facts facts = Facts::Load(FactsPath(root));
        EXPECT_EQ(facts.Get("lockAsCase"), 1);
        EXPECT_EQ(facts.Get("paused"), 1);
        EXPECT_EQ(facts.Get("parked"), 1) << "the wheel reader left reading the port in the stand-by";
        EXPECT_EQ(facts.Get("hx"), 1) << "the pause's \"H\",\"X\" never reached the instrument";
        EXPECT_EQ(facts.Get("auto"), 1) << "the instrument left in its wheel mode";
    }
}

// A pause of a wheel run right after the port was lost and found again, before the watch's next tick: the pause's
// "H","X" goes out on the port that is open then (the instrument leaves its wheel mode), and the loss is recorded
// as a break of the run. The control: the same pause without the replug records no break.
class LinkWheelPauseAfterReplug : public ::testing::TestWithParam<Instrument> {};

TEST_P(LinkWheelPauseAfterReplug, ThePausesCommandGoesOutOnThePortFoundAgain)
{
    const Instrument c = GetParam();
    for (int bReplug : {0, 1}) {
        SCOPED_TRACE(bReplug);
        std::string root = emu::MakeTempRoot(std::string("link_wheel_pause_replug_") + c.name + (bReplug ? "" : "_c"));
        emu::Emulator dev(root, {std::string("COM4=") + c.device});
        ASSERT_TRUE(dev.ready()) << dev.error();
        ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root, bReplug]() {
            WheelRunStanding(dev, L"pausereplug");
            CHILD_CHECK(PlatformWaitFor([] { return bConnLostNoticeShown == 0; }, 10000));
            const int nBreaksBefore = BreaksInRun(root, "pausereplug", 1);
            dev.received("COM4");
            if (bReplug) CHILD_CHECK(dev.ok("COM4 reopen"));
            PlatformPressKey(kKeySpace);
            Facts facts;
            facts.Set("paused", nRecordingState == -1);
            std::string sent;
            facts.Set("hx", CommandArrives(dev, "HX", &sent));
            CHILD_CHECK(PlatformWaitFor([] { return InstrumentReArmPending() == 0; }, 15000));
            facts.Set("auto", InstrumentMode(dev) == "auto");
            facts.Set("breaks", BreaksInRun(root, "pausereplug", 1) - nBreaksBefore);
            return StopSavingFacts(facts, root);
        }, 150);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exitCode, 0);
        Facts facts = Facts::Load(FactsPath(root));
        EXPECT_EQ(facts.Get("paused"), 1);
        EXPECT_EQ(facts.Get("hx"), 1) << "the pause's \"H\",\"X\" lost with the old port";
        EXPECT_EQ(facts.Get("auto"), 1) << "the instrument left in its wheel mode";
        EXPECT_EQ(facts.Get("breaks"), bReplug) << "break records in the run";
    }
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkWheelPauseAfterReplug, ::testing::ValuesIn(kEm61s), InstrumentName);

}  // namespace

namespace {

// A reader held up with a frame it read before the pause (its reading waits for the screen, which is busy with the
// key): the frame arrived in the run and is a reading of it, recorded with its own tick; frames that arrive after
// the pause are none.
class LinkPauseHeldFrame : public ::testing::TestWithParam<Instrument> {};

TEST_P(LinkPauseHeldFrame, AFrameThatArrivedBeforeThePauseIsAReadingOfTheRun)
{
    const Instrument c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("link_pause_held_frame_") + c.name);
    emu::Emulator dev(root, {std::string("COM4=") + c.device});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.type, 1), [&dev, &root]() {
        RecordEveryFrame(L"held");
        // The screen's thread takes no message now: a reader that reads a frame waits with it for the screen.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (PlatformSentMessagesWaiting() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        CHILD_CHECK(PlatformSentMessagesWaiting() > 0);
        const DWORD dwHeld = adwFrameTick[0];
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        const DWORD dwPaused = GetTickCount();
        // The held reading taken, and a few frames of the stand-by after it.
        const int nCount = nInstrumentDataCount;
        CHILD_CHECK(PlatformWaitFor([nCount] { return (int)nInstrumentDataCount >= nCount + 3; }, 15000));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(20000));
        Facts facts;
        facts.Set("held", dwHeld);
        facts.Set("paused", dwPaused);
        facts.Set("recordBytes", DataRecordBytes());
        return StopSavingFacts(facts, root);
    }, 150);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    bool bHeldRecorded = false;
    int nAfterPause = 0;
    for (const Record &rec : SplitRecords(ReadDataFile(root, "held"), (size_t)facts.Get("recordBytes"))) {
        if (std::string("TDEFMNPQ").find(rec.Kind()) == std::string::npos || rec.Tick() < 0) continue;
        bHeldRecorded = bHeldRecorded || rec.Tick() == facts.Get("held");
        nAfterPause += (int32_t)((DWORD)rec.Tick() - (DWORD)facts.Get("paused")) > 0;
    }
    EXPECT_TRUE(bHeldRecorded) << "the frame read before the pause is no reading of the run";
    EXPECT_EQ(nAfterPause, 0) << "frames of the stand-by recorded";
}

INSTANTIATE_TEST_SUITE_P(Em61, LinkPauseHeldFrame, ::testing::ValuesIn(kEm61s), InstrumentName);

}  // namespace
