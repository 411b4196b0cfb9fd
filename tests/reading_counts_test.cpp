// Every reading handler counts what the file holds: a frame read before recording started (one in flight at Go)
// and a reading whose record could not be written take no station, no count and no colour cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/logging_command.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "map/map_state.h"
#include "map_test_support.h"
#include "platform/platform.h"
#include "processing/conductivity_handlers.h"
#include "processing/em384_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_handler.h"
#include "processing/handler_state.h"
#include "processing/sentence_handlers.h"

namespace {

// One frame of an instrument as its reader hands it over, with its tick.
void PutBytes(const std::string &frame, DWORD dwTick)
{
    memset(szInstrumentRecord, 0, sizeof szInstrumentRecord);
    memcpy(szInstrumentRecord, frame.data(), frame.size());
    adwFrameTick[0] = dwTick;
    dwInstrumentDataTick = dwTick;
}

std::string Words(std::initializer_list<unsigned> words)
{
    std::string s;
    for (unsigned w : words) {
        s += (char)(w >> 8);
        s += (char)(w & 0xFF);
    }
    return s;
}

void FeedEm61Mk2(DWORD dwTick)
{
    PutBytes(std::string("T") + '\0' + Words({1000, 2000, 1000, 0, 3000}) + (char)81 + (char)0x7F, dwTick);
    OnInstrumentReadingMsg(hwndLog, WM_EM61MK2_READING, 0, 0);
}

void FeedEm61Lx2(DWORD dwTick)
{
    PutBytes(std::string("T") + '\0' + Words({1000, 500, 1000, 500, 3000}) + (char)80 + "\x11\x22\x33", dwTick);
    HandleEm61Lx2Reading(hwndLog);
}

void FeedEm384(DWORD dwTick)
{
    std::string p = std::string("T") + (char)2 + Words({32768, 32768, 32768, 32768, 33000, 32768, 32768, 32768});
    p += Words({20, 20, 155, 155});
    PutBytes(p, dwTick);
    OnEm384Reading(hwndLog, 0, 0, 0);
}

void FeedDualEm(DWORD dwTick)
{
    PutBytes("$PDLM1,112345.234,12.5,-0.8,30.1,1.2*23", dwTick);
    OnDualEmReading(hwndLog, 0, 0, 0);
}

void FeedGrad(DWORD dwTick)
{
    PutBytes("$PBAR,1,-123.4", dwTick);
    OnGradReading(hwndLog, 0, 0, 0);
}

void FeedEm31(DWORD dwTick)
{
    PutBytes("T0-040000100", dwTick);
    HandleEm31Mk2Reading(hwndLog, 0, 0, 0);
}

void FeedEm38Mk2(DWORD dwTick)
{
    PutBytes(std::string("T") + (char)6 + Words({33000, 33100, 33792, 33200, 0, 0}), dwTick);
    HandleEm38Mk2Reading(hwndLog, 0, 0, 0);
}

struct HandlerCase {
    const char *name;
    int nInstrument;
    int nRecordLength;
    void (*pfnFeed)(DWORD);
};

void PrintTo(const HandlerCase &c, std::ostream *os) { *os << c.name; }

class ReadingCountsTest : public MapTest, public ::testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        PlatformClearDialogScripts();
        PlatformClearShownDialogs();
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);  // the FILE ERROR box
        const HandlerCase &c = GetParam();
        nInstrumentType = c.nInstrument;
        SetDataRecordLength(c.nRecordLength);
        // EM61 pair: normal operation with a full reference ring.
        nReferenceRingLength = 98;
        for (double &d : adCurrentRing) d = 3000.0;
        dCurrentSum = 98 * 3000.0;
        dCurrentMean = 3000.0;
        nReferenceRingPos = 0;
        bReferenceReady = 1;
        nEm61ProcedureState = 1;
        // EM38-4: one reading a record and a station, no window, no procedure.
        nFrameDecimation = 1;
        nFrameCount = 0;
        nEm384DisplayMode = 0;
        nCalProcedureState = 0;
        nEm34Configuration = 1;
        bAudioTicks = 0;
        bSimulatedReadings = 0;
        nSensorsMinus1 = 0;
        bGpsEnabled = 0;
        nSurveyMode = 0;
        bManualSampleSeries = 0;
        // The session: logging, a colour view sampling into the swath row.
        nRecordingState = 1;
        nRecordTrigger = 0;
        dStation = 100.0;
        dStationIncrement = 1.0;
        bStationStarted = 0;
        nReadingInStation = 0;
        nLineReadingCount = nTotalReadingCount = 0;
        nColorMapView = 1;
        bSwathSampling = 1;
        nSwathRow = 0;
        nSwathCellCount = 0;
        dwRecordingStartTick = 5000;
    }
    void TearDown() override
    {
        PlatformClearDialogScripts();
        nColorMapView = 0;
        bSwathSampling = 0;
        dwRecordingStartTick = 0;
        MapTest::TearDown();
    }
    size_t RecordsIn(const std::string &path)
    {
        FlushDataFile();
        return ReadWholeFile(path).size() / (size_t)DataRecordBytes();
    }
};

// A frame handed over after Go with a tick before it: not in the file, and nothing of it on the screen or the map.
// The first reading of the run then takes the start station.
TEST_P(ReadingCountsTest, FrameFromBeforeTheStartIsNeitherRecordedNorCounted)
{
    const std::string path = OpenFile(L"inflight.DAT");
    GetParam().pfnFeed(4990);
    EXPECT_EQ(RecordsIn(path), 0u);
    EXPECT_EQ(nTotalReadingCount, 0);
    EXPECT_EQ(nSwathCellCount, 0);
    EXPECT_EQ(bStationStarted, 0);
    GetParam().pfnFeed(5000);
    GetParam().pfnFeed(5040);
    EXPECT_EQ(RecordsIn(path), 2u);
    EXPECT_EQ(nTotalReadingCount, 2);
    EXPECT_EQ(nSwathCellCount, 2);
    EXPECT_DOUBLE_EQ(dStation, 101.0);  // the first reading took the start station, the second the next
}

// A reading whose record the disk refused: the count stays what the file holds.
TEST_P(ReadingCountsTest, ReadingWhoseWriteFailedIsNotCounted)
{
    wcscpy(szDataFilePath, L"/dev/full");
    ASSERT_EQ(OpenDataFileHandle(), 1);
    GetParam().pfnFeed(5000);
    GetParam().pfnFeed(5040);
    EXPECT_EQ(bDataFileWriteFailed.load(), 1);
    EXPECT_EQ(nTotalReadingCount, 0);
    EXPECT_EQ(nSwathCellCount, 0);
    EXPECT_EQ(bStationStarted, 0);
    EXPECT_DOUBLE_EQ(dStation, 100.0);
}

INSTANTIATE_TEST_SUITE_P(Handlers, ReadingCountsTest,
                         ::testing::Values(HandlerCase{"em61mk2", INSTRUMENT_EM61MK2, 27, FeedEm61Mk2},
                                           HandlerCase{"em61lx2", INSTRUMENT_EM61LX2, 27, FeedEm61Lx2},
                                           HandlerCase{"em384", INSTRUMENT_EM384, 47, FeedEm384},
                                           HandlerCase{"cs21", INSTRUMENT_CS21, 65, FeedDualEm},
                                           HandlerCase{"grad601", INSTRUMENT_GRAD601, 27, FeedGrad},
                                           HandlerCase{"em31mk2", INSTRUMENT_EM31MK2, 24, FeedEm31},
                                           HandlerCase{"em38mk2", INSTRUMENT_EM38MK2, 27, FeedEm38Mk2}),
                         [](const ::testing::TestParamInfo<HandlerCase> &info) { return std::string(info.param.name); });

}  // namespace
