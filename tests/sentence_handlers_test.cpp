// CS-21 and Grad601 reading handlers: values from the sentences, records cut at the tick, colour cells of one and
// two sensors, the station count and the result sound, driven with sentences and a data file in a private root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "displays/scales.h"
#include "logscreen/logscreen.h"
#include "map/map_state.h"
#include "map/pens.h"
#include "platform/platform.h"
#include "processing/em61mk2_handler.h"
#include "processing/sentence_handlers.h"
#include "support/test_root.h"

namespace {

// Set up once for the whole test program: makes a private root, starts the platform layer with a
// one-word argument list and creates the C/data folder under the root, where the data files of
// these tests are written.
class SentenceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string root = MakeTestRoot("sentence-handlers");
        // An empty root means no private folder could be made, so nothing else in SetUp runs.
        ASSERT_FALSE(root.empty());
        // Static, so the argument vector and the string it points to stay alive after SetUp
        // returns; argv ends in a null pointer like a real main's.
        static char arg0[] = "sentence-handlers-test";
        static char *argv[] = {arg0, nullptr};
        hInst = PlatformInit(1, argv);
        std::filesystem::create_directories(root + "/C/data");
    }
};
// Registered while the program starts, so gtest runs SetUp before any test; gtest owns and deletes
// the environment.
const ::testing::Environment *const gEnvironment = ::testing::AddGlobalTestEnvironment(new SentenceEnvironment);

// Reads the whole file as raw bytes so records can be compared byte for byte; a file that cannot
// be opened gives an empty string.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SentenceHandlerTest : public ::testing::Test {
protected:
    // Puts every global the handlers read into a known state: logging on (state 1), station 0
    // rising by 0.5, colour map view and swath sampling on, an empty row, scale 0 to 50, no
    // sounds, one sensor, real readings. It then opens a fresh data file. With these settings a
    // value of 12.5 falls in class 12.
    void Open(int nInstrument, int nLength)
    {
        nInstrumentType = nInstrument;
        SetDataRecordLength(nLength);
        nRecordingState = 1;
        dStation = 0.0;
        dStationIncrement = 0.5;
        bStationStarted = 0;
        nTotalReadingCount = 0;
        nColorMapView = 1;
        bSwathSampling = 1;
        nSwathRow = 0;
        nSwathCellCount = 0;
        dScale1Min = 0.0;
        dScale1Max = 50.0;
        ComputeColorStep(0.0, 50.0);  // class width 1
        bAudioTicks = 0;
        nSensorsMinus1 = 0;
        bSimulatedReadings = 0;
        // The file name is kept so each test can read back what the handlers wrote.
        path = NameFreshDataFile(L"sentence", L"DAT");
        // A failed ASSERT here returns only from Open; gtest still marks the test as failed.
        ASSERT_EQ(OpenDataFileHandle(), 1);
    }
    // Closing the data file after each test lets the next Open start a file of its own.
    void TearDown() override { CloseDataFile(); }
    // Feeds one sentence to a handler the way it would arrive. The record buffer is zeroed first
    // so no bytes of an earlier, longer sentence remain, and at most 127 bytes are copied. The
    // given tick goes into the first frame tick slot. The handler is called with a null window and
    // zero arguments and must return 0.
    void Sentence(const std::string &s, DWORD dwTick, LRESULT (*handler)(HWND, UINT, WPARAM, LPARAM))
    {
        memset(szInstrumentRecord, 0, sizeof szInstrumentRecord);
        memcpy(szInstrumentRecord, s.data(), s.size() < 127 ? s.size() : 127);
        adwFrameTick[0] = dwTick;
        EXPECT_EQ(handler(nullptr, 0, 0, 0), 0);
    }
    std::string path;
};

TEST(DualEmValues, FieldsThreeToSixAreTheFourValues)
{
    double ad[4] = {9, 9, 9, 9};
    // The checksum after the last value does not spoil it: "1.2*23" still reads as 1.2.
    DualEmSentenceValues("$PDLM1,112345.234,12.5,-0.8,30.1,1.2*23", ad);
    EXPECT_DOUBLE_EQ(ad[0], 12.5);
    EXPECT_DOUBLE_EQ(ad[1], -0.8);
    EXPECT_DOUBLE_EQ(ad[2], 30.1);
    EXPECT_DOUBLE_EQ(ad[3], 1.2);
    // Missing and empty fields keep what was there; text that is no number gives 0.
    DualEmSentenceValues("$PDLM2,1,,abc", ad);
    EXPECT_DOUBLE_EQ(ad[0], 12.5);
    EXPECT_DOUBLE_EQ(ad[1], 0.0);
    EXPECT_DOUBLE_EQ(ad[2], 30.1);
    EXPECT_DOUBLE_EQ(ad[3], 1.2);
}

// The -7 entries mark slots the call must leave alone. Kind '1' fills p[0..3], q[0..1] and
// i[0..1]. Kind '2' fills p[4] and q[2] onward and leaves the first half as it was. Kind 'A'
// changes nothing.
TEST(DualEmValues, KindsFillTheirOwnHalfOfTheRows)
{
    dScale1Max = 50;
    dScale2Max = 10;
    dScale1PixPerUnit = 2;
    dScale2PixPerUnit = 4;
    dScale1PixPerUnitB = 1;
    dScale2PixPerUnitB = 3;
    int p[8], q[4], i[4];
    for (int k = 0; k < 8; k++) p[k] = -7;
    for (int k = 0; k < 4; k++) q[k] = i[k] = -7;
    ScaleDualEmReadings('1', 12.5, -0.8, 30.1, 1.2, p, q, i);
    EXPECT_EQ(p[0], 75);
    EXPECT_EQ(p[1], 43);
    EXPECT_EQ(p[2], 39);
    EXPECT_EQ(p[3], 35);
    EXPECT_EQ(p[4], -7);
    EXPECT_EQ(q[0], 37);
    EXPECT_EQ(q[1], 19);
    EXPECT_EQ(i[0], 32);
    EXPECT_EQ(i[1], 26);
    EXPECT_EQ(q[2], -7);
    ScaleDualEmReadings('2', 0, 0, 0, 0, p, q, i);
    EXPECT_EQ(p[4], 100);
    EXPECT_EQ(q[2], 50);
    EXPECT_EQ(p[0], 75);
    ScaleDualEmReadings('A', 0, 0, 0, 0, p, q, i);
    EXPECT_EQ(p[0], 75);
}

// Record layout: 'T', the sentence, spaces up to byte 53, the tick right-aligned in ten columns at
// bytes 54 to 63, and a line feed at byte 64. This 39-character sentence is followed by 14 spaces.
// Its first value, 12.5, colours cell 0 with class 12.
TEST_F(SentenceHandlerTest, DualEmRecordIsSixtyFiveBytesEndingInTickAndLineFeed)
{
    Open(INSTRUMENT_CS21, 65);
    const std::string s = "$PDLM1,112345.234,12.5,-0.8,30.1,1.2*23";
    Sentence(s, 98765, OnDualEmReading);
    const std::string f = ReadAll(path);
    ASSERT_EQ(f.size(), 65u);
    EXPECT_EQ(f[0], 'T');
    EXPECT_EQ(f.substr(1, s.size()), s);
    EXPECT_EQ(f.substr(1 + s.size(), 53 - s.size()), std::string(53 - s.size(), ' '));
    EXPECT_EQ(f.substr(54, 10), "     98765");
    EXPECT_EQ(f[64], '\n');
    EXPECT_EQ(rgColorGrid[0][0], 12);
}

TEST_F(SentenceHandlerTest, DualEmOverlongSentenceIsCutAtTheTick)
{
    Open(INSTRUMENT_CS21, 65);
    // 18 characters of tag and time plus 100 digits is far longer than the 53 bytes the sentence
    // may take before the tick field.
    const std::string s = "$PDLM1,112345.234," + std::string(100, '7');
    Sentence(s, 5, OnDualEmReading);
    const std::string f = ReadAll(path);
    ASSERT_EQ(f.size(), 65u);
    EXPECT_EQ(f.substr(1, 53), s.substr(0, 53));
    EXPECT_EQ(f.substr(54, 10), "         5");
    EXPECT_EQ(f[64], '\n');
}

// A kind-A sentence is still written as a full 65-byte record and counted. After two records the
// station has moved one increment, from 0 to 0.5.
TEST_F(SentenceHandlerTest, DualEmOtherKindIsRecordedAndAdvancesTheStation)
{
    Open(INSTRUMENT_CS21, 65);
    Sentence("$PDLM1,1,1,1,1,1", 1, OnDualEmReading);
    Sentence("$PDLMA,12.6,24.5,0.5,-0.3", 2, OnDualEmReading);
    EXPECT_EQ(ReadAll(path).size(), 130u);
    EXPECT_DOUBLE_EQ(dStation, 0.5);
    EXPECT_EQ(nTotalReadingCount, 2);
}

// Only the two halves of a reading carry values to colour: a status sentence while logging is recorded with no cell.
TEST_F(SentenceHandlerTest, DualEmOnlyReadingHalvesGiveColourCells)
{
    Open(INSTRUMENT_CS21, 65);
    Sentence("$PDLM1,1,20.5,1,1,1", 1, OnDualEmReading);
    Sentence("$PDLMA,12.6,24.5,0.5,-0.3", 2, OnDualEmReading);
    Sentence("$PDLM2,1,30.5,1,1,1", 3, OnDualEmReading);
    Sentence("$PDLMB,3.0,1,1,1", 4, OnDualEmReading);
    EXPECT_EQ(ReadAll(path).size(), 4 * 65u);
    EXPECT_EQ(nTotalReadingCount, 4);
    ASSERT_EQ(nSwathCellCount, 2);
    EXPECT_EQ(rgColorGrid[0][0], 20);
    EXPECT_EQ(rgColorGrid[0][1], 30);
}

// The lambda counts result sounds in the platform's sound log. n0 is taken first because the log
// may already hold sounds from earlier tests.
TEST_F(SentenceHandlerTest, FourRecordsPlayTheResultSoundOnce)
{
    Open(INSTRUMENT_CS21, 65);
    bAudioTicks = 1;
    auto count = [] {
        int n = 0;
        for (const std::wstring &s : PlatformSoundLog()) n += s == L"SOUND_RESULT";
        return n;
    };
    const int n0 = count();
    // The first record of the test may meet the counter anywhere in its cycle: eight records play it twice.
    for (int k = 0; k < 8; k++) Sentence("$PDLM1,1,1,1,1,1", 1, OnDualEmReading);
    EXPECT_EQ(count() - n0, 2);
}

// The Grad601 record is 27 bytes: 'T', "$P" with the 13 characters that follow "$PBAR" padded with
// spaces, the tick right-aligned in ten columns, and a line feed.
TEST_F(SentenceHandlerTest, GradOneSensorRecordAndCell)
{
    Open(INSTRUMENT_GRAD601, 27);
    Sentence("$PBAR,12345,-0123", 4321, OnGradReading);
    const std::string f = ReadAll(path);
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ(f, std::string("T$P,12345,-0123       4321\n"));
    EXPECT_EQ(rgColorGrid[0][0], 49);  // 12345 clipped to the last class; field 3 not read
}

TEST_F(SentenceHandlerTest, GradLongSentenceKeepsThirteenCharacters)
{
    Open(INSTRUMENT_GRAD601, 27);
    // ",+12.345,+23." is the 13 characters kept; the rest of the third value and the fourth field
    // are lost.
    Sentence("$PBAR,+12.345,+23.456,+34.567", 1, OnGradReading);
    const std::string f = ReadAll(path);
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ(f.substr(0, 16), "T$P,+12.345,+23.");
    EXPECT_EQ(f.substr(16, 11), "         1\n");
}

// With two sensors a cell holds the second value's class times 64 plus the first value's class.
// 12.0 and 3.0 give 3*64+12. For -4 and 99, -4 clips to class 0 and 99 clips to class 49, giving
// 49*64+0.
TEST_F(SentenceHandlerTest, GradTwoSensorsGiveTheCombinedCell)
{
    Open(INSTRUMENT_GRAD601, 27);
    nSensorsMinus1 = 1;
    Sentence("$PBAR,12.0,3.0", 1, OnGradReading);
    Sentence("$PBAR,-4,99", 1, OnGradReading);
    EXPECT_EQ(rgColorGrid[0][0], 3 * 64 + 12);
    EXPECT_EQ(rgColorGrid[0][1], 49 * 64 + 0);
}

// The row starts one cell short of full. The first record fills it and the second finds no room,
// yet both records (2 x 27 bytes) are still written.
TEST_F(SentenceHandlerTest, CellsStopAtTheEndOfTheRow)
{
    Open(INSTRUMENT_GRAD601, 27);
    nSwathCellCount = SWATH_CELLS_PER_ROW - 1;
    Sentence("$PBAR,1,1", 1, OnGradReading);
    Sentence("$PBAR,1,1", 1, OnGradReading);
    EXPECT_EQ(nSwathCellCount, SWATH_CELLS_PER_ROW);
    EXPECT_EQ(ReadAll(path).size(), 54u);
}

TEST_F(SentenceHandlerTest, NothingIsRecordedOutsideLogging)
{
    Open(INSTRUMENT_GRAD601, 27);
    // A recording state other than 1 stands for not logging here: no bytes are written and no cell
    // is taken.
    nRecordingState = -1;
    Sentence("$PBAR,1,1", 1, OnGradReading);
    EXPECT_EQ(ReadAll(path).size(), 0u);
    EXPECT_EQ(nSwathCellCount, 0);
}

}  // namespace
