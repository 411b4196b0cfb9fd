// Instrument reader threads: frames, packets and sentences of every instrument handed to the logging screen.
#include "acquisition/acquisition.h"
#include "acquisition/framers.h"
#include "acquisition/neighbour_calls.h"
#include "acquisition/reader_common.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

std::atomic<int> nInstrumentRecordLength{12};
std::atomic<int> nFrameCount{0};
std::atomic<int> nFrameDecimation{1};
std::atomic<int> nFramesPerSound{6};
std::atomic<DWORD> dwInstrumentDataTick{0};
std::atomic<int> nInstrumentThreadState{0}, nGpsThreadState{0}, nTiltThreadState{0};
std::atomic<int> bInstrumentIdle{1}, bConnLostNoticeShown{0};
std::atomic<int> bInstrumentPortLost{0};
std::atomic<unsigned> nInstrumentDataCount{0};
std::atomic<DWORD> dwInstrumentHeardTick{0};
std::atomic<int> nInstrumentScreenWaits{0};
std::atomic<HANDLE> hTriggerEvent{nullptr};
std::atomic<DWORD> dwTriggerWaitMs{55};
HANDLE hInstrumentThread = INVALID_HANDLE_VALUE, hInstrumentThread2 = INVALID_HANDLE_VALUE;
HANDLE hGpsThread = INVALID_HANDLE_VALUE, hTiltThread = INVALID_HANDLE_VALUE;
int bDualEmFormat = 0;

// Every stop of the readers ends a generation of the instrument port. A reader belongs to the generation in which
// it first looked at the port and leaves once that one has ended, even when a later session has opened the port
// again: a reader held up past the stop (waiting for its reading to be taken) would otherwise go on reading the new
// port beside the new reader, the two overwriting each other's record.
static std::atomic<unsigned> nInstrumentPortGeneration{0};
static thread_local unsigned tnReaderGeneration = 0;
static thread_local bool tbReaderGenerationTaken = false;

static bool ReaderGenerationEnded()
{
    const unsigned n = nInstrumentPortGeneration.load();
    if (!tbReaderGenerationTaken) {
        tnReaderGeneration = n;
        tbReaderGenerationTaken = true;
    }
    return tnReaderGeneration != n;
}

int InstrumentPortInUse()
{
    if (ReaderGenerationEnded()) return 0;
    return hInstrumentPort != INVALID_HANDLE_VALUE || bInstrumentPortLost == 1;
}

std::atomic<int> nInstrumentReadersHeld{0};
static std::atomic<int> nReaderHoldPoints{0};
static std::mutex gReaderHoldLock;
static std::condition_variable gReaderHoldChanged;

void HoldInstrumentReaders(int nPoint, bool bHold)
{
    {
        std::lock_guard<std::mutex> g(gReaderHoldLock);
        if (bHold)
            nReaderHoldPoints |= nPoint;
        else
            nReaderHoldPoints &= ~nPoint;
    }
    gReaderHoldChanged.notify_all();
}

// A reader at a hold point stays there while the test holds that point.
static void WaitAtReaderHoldPoint(int nPoint)
{
    if (!(nReaderHoldPoints.load(std::memory_order_relaxed) & nPoint)) return;
    std::unique_lock<std::mutex> g(gReaderHoldLock);
    ++nInstrumentReadersHeld;
    gReaderHoldChanged.wait(g, [nPoint] { return !(nReaderHoldPoints.load() & nPoint); });
    --nInstrumentReadersHeld;
}

// The re-arm request, one word so that it is asked, taken and answered whole: its state, the reader addressed, the
// command's second byte, the cause it serves (the link watch's number of it; an answer to another cause is not this
// one's), whether it gives way to frames, and the mode of the session it was asked in (the count of mode changes
// then).
static std::atomic<uint64_t> nReArmRequest{REARM_NONE};
// Frames accepted when the request was asked (written before the request): one that gives way holds only while no
// frame has come since.
static std::atomic<unsigned> nReArmDataAt{0};
// Mode changes of the session so far (Go, Pause): a request asked before the last one is no longer sent.
static std::atomic<unsigned> nLinkModeChanges{0};
// The request this reader is sending now (its exchange checks it under the port's exchange lock).
static thread_local uint64_t tnReArmSending = 0;

static uint64_t PackReArm(int nState, int nReader, char chSecond, unsigned nCause, bool bGivesWay, unsigned nMode)
{
    return (uint64_t)nState | (uint64_t)nReader << 4 | (uint64_t)(unsigned char)chSecond << 8 |
           (uint64_t)(nCause & 0xFFFFu) << 16 | (uint64_t)(bGivesWay ? 1 : 0) << 32 |
           (uint64_t)(nMode & 0x7FFFFFFFu) << 33;
}
static int ReArmStateOf(uint64_t v) { return (int)(v & 0xF); }
static int ReArmReaderOf(uint64_t v) { return (int)(v >> 4 & 0xF); }
static char ReArmCommandOf(uint64_t v) { return (char)(v >> 8 & 0xFF); }
static unsigned ReArmBreakOf(uint64_t v) { return (unsigned)(v >> 16 & 0xFFFFu); }
static bool ReArmGivesWayOf(uint64_t v) { return (v >> 32 & 1) != 0; }
static unsigned ReArmModeOf(uint64_t v) { return (unsigned)(v >> 33); }
static uint64_t WithReArmState(uint64_t v, int nState) { return (v & ~(uint64_t)0xF) | (uint64_t)nState; }

void AskInstrumentReArm(int nReader, char chSecond, unsigned nCause, bool bGivesWay)
{
    nReArmDataAt = nInstrumentDataCount.load();
    nReArmRequest = PackReArm(REARM_ASKED, nReader, chSecond, nCause, bGivesWay, nLinkModeChanges.load());
}

void WithdrawInstrumentReArm()
{
    uint64_t v = nReArmRequest;
    while (ReArmStateOf(v) == REARM_ASKED && !nReArmRequest.compare_exchange_weak(v, REARM_NONE)) {
    }
}

void EndInstrumentReArmOfMode()
{
    ++nLinkModeChanges;
    WithdrawInstrumentReArm();
}

// Bytes read from the port by this reader so far, and the count when it first saw the request it serves now.
static thread_local unsigned long tnBytesRead = 0, tnDrainFrom = 0;
// Bytes a reader reads from what waits in the port before it takes a re-arm: more than a frame buffer holds, so
// that every frame that waited is read first; an instrument that keeps sending bytes that make no frame is re-armed
// after them.
static const unsigned long kReArmDrainBytes = 200;

// 1 while the request the calling reader is sending still holds: not withdrawn, asked in the mode that holds, and,
// when it gives way to frames, no frame accepted since it was asked and no byte waiting unread in the port (unless
// the reader has read a frame buffer's worth of bytes that made none since).
static int ReArmOfThisReaderHolds()
{
    const uint64_t v = tnReArmSending;
    if (ReArmStateOf(v) != REARM_SENDING || nReArmRequest.load() != v ||
        ReArmModeOf(v) != (nLinkModeChanges.load() & 0x7FFFFFFFu))
        return 0;
    if (!ReArmGivesWayOf(v)) return 1;
    if (nInstrumentDataCount.load() != nReArmDataAt.load()) return 0;
    return tnBytesRead - tnDrainFrom >= kReArmDrainBytes || !InstrumentPortHoldsUnreadBytes();
}

void ClearInstrumentReArm()
{
    nReArmRequest = REARM_NONE;
}

int InstrumentReArmState() { return ReArmStateOf(nReArmRequest); }
int InstrumentReArmReader() { return ReArmReaderOf(nReArmRequest); }
char InstrumentReArmCommand() { return ReArmCommandOf(nReArmRequest); }
unsigned InstrumentReArmBreak() { return ReArmBreakOf(nReArmRequest); }

int InstrumentReArmPending()
{
    const int nState = InstrumentReArmState();
    return nState == REARM_ASKED || nState == REARM_SENDING;
}

// The instrument was heard at dwTick: the silence is measured from then, unless it already runs from later (a
// re-arm's answer gives the instrument a second ahead).
static void HeardAt(DWORD dwTick)
{
    DWORD dwHeard = dwInstrumentHeardTick.load();
    while ((int32_t)(dwTick - dwHeard) > 0 && !dwInstrumentHeardTick.compare_exchange_weak(dwHeard, dwTick)) {
    }
}

// A reader hands over a frame or sentence it accepted: the link watch's count of the instrument's data, and the
// silence starts again. Bytes alone (a stray byte, a power-up byte, a late answer, another format) are no data and
// no sign of the link: they never keep a silence from starting.
static void ReportInstrumentData()
{
    ++nInstrumentDataCount;
    HeardAt(GetTickCount());
}

// Bytes a re-arm's exchange read from the port that were not its answer: the reader frames them before it reads
// the port again.
static thread_local unsigned char tabKept[512];
static thread_local int tnKept = 0, tnKeptAt = 0;

void WaitAtGateHoldingNothing()
{
    if (CurrentThreadSuspended()) Sleep(0);
}

// One byte from the instrument port: 1 read, 0 none (time-out, the port being found again, or a command waiting
// for its answer), -1 the port is closed.
static int ReadInstrumentByte(unsigned char *pb)
{
    if (tnKeptAt < tnKept) {
        *pb = tabKept[tnKeptAt++];
        return 1;
    }
    WaitAtReaderHoldPoint(READER_HOLD_AT_READ);
    WaitAtGateHoldingNothing();
    if (ReaderGenerationEnded()) return -1;
    HANDLE hPort = hInstrumentPort;
    if (hPort == INVALID_HANDLE_VALUE) {
        if (bInstrumentPortLost != 1) return -1;
        Sleep(20);
        return 0;
    }
    DWORD dwRead = 0;
    BOOL bRead = FALSE;
    {
        // While a command waits for its answer the bytes are the command's.
        PortRead read(1);
        if (!read) {
            Sleep(5);
            return 0;
        }
        WaitAtReaderHoldPoint(READER_HOLD_IN_READ);
        bRead = ReadFile(hPort, pb, 1, &dwRead, nullptr);
    }
    if (!bRead) {
        if (hInstrumentPort == INVALID_HANDLE_VALUE) {
            WaitAtGateHoldingNothing();
            return -1;
        }
        Sleep(1);  // closed under us; the handle global follows at once
        return 0;
    }
    if (dwRead != 1) return 0;
    ++tnBytesRead;
    return 1;
}

// A reader starts listening: the port's silence is measured from now.
static void StartListening()
{
    HeardAt(GetTickCount());
}

// A reader waiting for the logging screen (its reading handed over, the labels drawn again) is not listening to
// the port: the link watch counts that time as no silence, and the silence starts again when the reader returns
// to the port.
struct ScreenWait {
    ScreenWait() { ++nInstrumentScreenWaits; }
    ~ScreenWait()
    {
        HeardAt(GetTickCount());
        --nInstrumentScreenWaits;
    }
    ScreenWait(const ScreenWait &) = delete;
    ScreenWait &operator=(const ScreenWait &) = delete;
};

static void PlayTickSound()
{
    PlaySound(L"SOUND_RESULT", hInst, SND_ASYNC | SND_RESOURCE | SND_NOSTOP | SND_NODEFAULT);
}

// Counts a frame while recording with audio ticks on (and the survey mode allows ticks); every nEvery-th plays
// the tick.
static void CountTickSound(int *pnCount, int nEvery, int bModeTicks)
{
    if (nRecordingState == 1 && bAudioTicks == 1 && bModeTicks && ++*pnCount >= nEvery) {
        PlayTickSound();
        *pnCount = 0;
    }
}

// Empties both directions of the instrument port before a reader starts.
static void PurgeInstrumentPort()
{
    HANDLE hPort = hInstrumentPort;
    if (hPort != INVALID_HANDLE_VALUE) PurgeComm(hPort, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// Counts a frame; 1 when the count has reached (or passed) the decimation, the count then starting again.
int CountFrameForNotice()
{
    int nCount = ++nFrameCount;
    if (nCount >= nFrameDecimation) {
        nFrameCount = 0;
        return 1;
    }
    return 0;
}

void NotifyLogScreen(UINT message)
{
    if (hwndLog) SendMessage(hwndLog, message, 0, 0);
}

// An instrument reading handed to the logging screen; the reader waits until the handler has taken it.
static void SendReadingToLogScreen(UINT message)
{
    ScreenWait wait;
    NotifyLogScreen(message);
}

static void PostFrameToLogScreen(UINT message, const unsigned char *pFrame, int nLength, DWORD dwTick)
{
    if (hwndLog) PostMessageWithBytes(hwndLog, message, 0, 0, pFrame, (size_t)nLength, dwTick);
}

// A reader that sets "ended" on exit does so only when nobody reset its state meanwhile.
static void MarkInstrumentReaderEnded()
{
    int nRunning = THREAD_RUNNING;
    nInstrumentThreadState.compare_exchange_strong(nRunning, THREAD_ENDED);
}

// The EM61-MK2 has two readers on one port (the main reader and the wheel reader), and the one parked for a survey
// start or a pause may still have a reading with the screen when the other starts reading. A reading is handed over
// by one reader at a time: from the copy into the frame buffer until the screen has taken it, the buffer and the
// data tick stay as that reader left them; the other reader waits meanwhile (a wait for the screen, not silence).
static std::mutex mtxReadingHandOver;

class ReadingHandOver {
public:
    void Take()
    {
        if (lock_.owns_lock()) return;
        ScreenWait wait;
        lock_.lock();
    }

private:
    std::unique_lock<std::mutex> lock_{mtxReadingHandOver, std::defer_lock};
};

static void CopyInstrumentRecord(const void *pFrame, int nLength)
{
    memcpy(szInstrumentRecord, pFrame, nLength);
    szInstrumentRecord[nLength] = 0;
}

// The instrument's second to start again after an answered re-arm: no silence before it is over.
static const DWORD kReArmStartMs = 1000;

// A re-arm the link watch addressed to this reader, carried out as the watch asked it: the reader first reads what
// waits in the port (every frame of it a reading, stamped as it is read), then takes the request and sends the
// command; bytes its answer windows read go back through the reader's framing. Nothing is sent when, at the moment
// of writing (under the port's exchange lock), the session has parked the reader, a mode change has withdrawn the
// request, or a frame came since a request that gives way to frames was asked: the request is dropped (the watch
// decides again at its next tick) and a parked reader goes to its gate. After an answer the reader reads on at
// once; the instrument's start-up second is no silence. Returns 1 when it sent.
static int ObeyReArm(int nReader)
{
    static thread_local uint64_t tnDrainFor = 0;
    uint64_t v = nReArmRequest;
    if (ReArmStateOf(v) != REARM_ASKED || ReArmReaderOf(v) != nReader) return 0;
    if (v != tnDrainFor) {
        tnDrainFor = v;
        tnDrainFrom = tnBytesRead;
    }
    if (tnKeptAt < tnKept) return 0;
    if (tnBytesRead - tnDrainFrom < kReArmDrainBytes && InstrumentPortHoldsUnreadBytes()) return 0;
    const uint64_t sending = WithReArmState(v, REARM_SENDING);
    if (!nReArmRequest.compare_exchange_strong(v, sending)) return 0;
    WaitAtReaderHoldPoint(READER_HOLD_BEFORE_REARM);
    tnReArmSending = sending;
    tnKept = tnKeptAt = 0;
    const int nAnswer = SendInstrumentReArm('H', ReArmCommandOf(v), ReArmOfThisReaderHolds, tabKept,
                                            (int)sizeof tabKept, &tnKept);
    tnReArmSending = 0;
    if (nAnswer < 0) {
        uint64_t expected = sending;
        nReArmRequest.compare_exchange_strong(expected, REARM_NONE);
        WaitAtGateHoldingNothing();
        return 0;
    }
    WaitAtReaderHoldPoint(READER_HOLD_IN_REARM);
    // A session that ended meanwhile keeps its successor's link state: nothing of this one is written into it.
    if (ReaderGenerationEnded()) return 1;
    HeardAt(GetTickCount() + (nAnswer ? kReArmStartMs : 0));
    uint64_t expected = sending;
    nReArmRequest.compare_exchange_strong(expected, WithReArmState(v, nAnswer ? REARM_ANSWERED : REARM_UNANSWERED));
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// EM61-MK2 and EM61-LX2 binary frames
// ---------------------------------------------------------------------------------------------------------------
DWORD ContinuousFrameReaderThread(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[16];
    int nSoundCount = 0;
    while (InstrumentPortInUse()) {
        if (ObeyReArm(READER_MAIN)) continue;
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        int bCloses = 0;
        int nResult = StepEm61Frame(&acc, b, "TDEFMNPQ", abFrame, &bCloses);
        if (nResult != FRAME_READY) continue;
        ReportInstrumentData();
        DWORD dwTick = GetTickCount();
        ReadingHandOver handOver;
        handOver.Take();
        int bNotify = CountFrameForNotice();
        CopyInstrumentRecord(abFrame, 14);
        CountTickSound(&nSoundCount, 9, nSurveyModePrev == 0);
        if (bNotify) {
            adwFrameTick[0] = dwTick;
            ScreenWait wait;
            if (nInstrumentType == INSTRUMENT_EM61LX2) {
                RepaintChannelLabelsAfterLostLink();
                NotifyLogScreen(nSensorsMinus1 == 0 ? WM_EM61LX2_READING : WM_EM61LX2_DUAL_READING);
            } else {
                NotifyLogScreen(WM_EM61MK2_READING);
            }
        }
        dwInstrumentDataTick = dwTick;
    }
    return 0;
}

// The triggered reader is done with a request: the trigger event is reset first, then the reader is marked idle. A
// tick of the link watch that finds it idle sends the next request and sets the event, which nothing resets before
// the reader has waited for it; the other order would drop a request made between the two steps.
static void ReadyForNextRequest(HANDLE hEvent)
{
    if (hEvent) ResetEvent(hEvent);
    WaitAtReaderHoldPoint(READER_HOLD_BEFORE_IDLE);
    bInstrumentIdle = 1;
}

DWORD TriggeredFrameReaderThread(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    bInstrumentIdle = 1;
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[16];
    int nSoundCount = 0;
    while (InstrumentPortInUse()) {
        HANDLE hEvent = hTriggerEvent;
        if (hEvent)
            WaitForSingleObject(hEvent, dwTriggerWaitMs);
        else
            Sleep(dwTriggerWaitMs);
        if (!InstrumentPortInUse()) break;
        if (InstrumentReArmState() == REARM_ASKED && InstrumentReArmReader() == READER_MAIN) {
            const int bWasIdle = bInstrumentIdle;
            bInstrumentIdle = 0;
            if (ObeyReArm(READER_MAIN)) {
                ReadyForNextRequest(hEvent);
                continue;
            }
            // Not taken yet (what waits in the port is read first) or dropped: the reader reads on.
            bInstrumentIdle = bWasIdle;
        }
        for (;;) {
            unsigned char b;
            if (ReadInstrumentByte(&b) <= 0) break;
            int bCloses = 0;
            int nResult = StepEm61Frame(&acc, b, "TDEFMNPQ", abFrame, &bCloses);
            if (nResult == FRAME_DROPPED || nResult == FRAME_MARKER) break;
            if (nResult == FRAME_BAD_FIRST) {
                ReadyForNextRequest(hEvent);
                break;
            }
            if (nResult != FRAME_READY) continue;
            ReportInstrumentData();
            ReadingHandOver handOver;
            handOver.Take();
            CopyInstrumentRecord(abFrame, 14);
            CountTickSound(&nSoundCount, nFramesPerSound, nSurveyModePrev == 0);
            adwFrameTick[0] = GetTickCount();
            SendReadingToLogScreen(WM_EM61MK2_READING);
            ReadyForNextRequest(hEvent);
        }
    }
    nInstrumentThreadState = THREAD_ENDED;
    return 0;
}

DWORD FrameReaderThreadJK(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[16];
    int nSoundCount = 0;
    while (InstrumentPortInUse()) {
        if (ObeyReArm(READER_WHEEL)) continue;
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        int bCloses = 0;
        int nResult = StepEm61Frame(&acc, b, "TDEFMNPQJKjk", abFrame, &bCloses);
        ReadingHandOver handOver;
        if (bCloses) {
            handOver.Take();
            dwInstrumentDataTick = GetTickCount();
        }
        if (nResult == FRAME_BAD_FIRST) {
            bInstrumentIdle = 1;
            continue;
        }
        if (nResult != FRAME_READY) continue;
        ReportInstrumentData();
        handOver.Take();
        CopyInstrumentRecord(abFrame, 14);
        CountTickSound(&nSoundCount, nFramesPerSound, 1);
        adwFrameTick[0] = GetTickCount();
        SendReadingToLogScreen(WM_EM61MK2_READING);
    }
    nInstrumentThreadState = THREAD_ENDED;
    return 0;
}

DWORD TextFrameReaderThreadB(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[16];
    while (InstrumentPortInUse()) {
        if (ObeyReArm(READER_MAIN)) continue;
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        int nResult = StepTextFrame(&acc, b, 12, abFrame);
        if (nResult != FRAME_READY) continue;
        ReportInstrumentData();
        ReadingHandOver handOver;
        handOver.Take();
        CopyInstrumentRecord(abFrame, 12);
        adwFrameTick[0] = GetTickCount();
        SendReadingToLogScreen(nInstrumentType == INSTRUMENT_EM61LX2 ? WM_EM61LX2_DUAL_READING : WM_EM61MK2_READING);
        dwInstrumentDataTick = GetTickCount();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// EM31-MK2, EM38 and EM34-3 text records (posted with a copy of the record and its tick)
// ---------------------------------------------------------------------------------------------------------------
static UINT TextReadingMessage()
{
    if (nInstrumentType == INSTRUMENT_EM38) return WM_EM38_READING;
    if (nInstrumentType == INSTRUMENT_EM34) return WM_EM34_READING;
    return WM_EM31MK2_READING;
}

static void RunTextFrameReader(int bEventReader)
{
    if (!bEventReader && nInstrumentType != INSTRUMENT_EM38) nInstrumentRecordLength = 12;
    PurgeInstrumentPort();
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[128];
    int nSoundCount = 0;
    UINT message = bEventReader ? WM_EM38_READING : TextReadingMessage();
    while (InstrumentPortInUse()) {
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        int nLength = nInstrumentRecordLength;
        int nResult = StepTextFrame(&acc, b, nLength, abFrame);
        if (nResult == FRAME_BAD_FIRST) {
            CountFrameForNotice();  // still counts the frame
            continue;
        }
        if (nResult != FRAME_READY) continue;
        ReportInstrumentData();
        DWORD dwTick = GetTickCount();
        adwFrameTick[0] = dwTick;
        int bNotify = CountFrameForNotice();
        if (!bEventReader) {
            CountTickSound(&nSoundCount, 6, nSurveyModePrev != 2);
            dwInstrumentDataTick = dwTick;
        }
        if (bNotify) PostFrameToLogScreen(message, abFrame, nLength, dwTick);
    }
}

DWORD TextFrameReaderThread(void *)
{
    RunTextFrameReader(0);
    return 0;
}

DWORD TextFrameEventReaderThread(void *)
{
    RunTextFrameReader(1);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// EM38-MK2 binary frames and EM38-4 packets
// ---------------------------------------------------------------------------------------------------------------
DWORD BinaryFrameReaderThread(void *)
{
    nInstrumentRecordLength = 14;
    PurgeInstrumentPort();
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abFrame[16];
    int nSoundCount = 0;
    while (InstrumentPortInUse()) {
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        if (StepBinaryFrame(&acc, b, abFrame) != FRAME_READY) continue;
        ReportInstrumentData();
        DWORD dwTick = GetTickCount();
        adwFrameTick[0] = dwTick;
        int bNotify = CountFrameForNotice();
        CopyInstrumentRecord(abFrame, 14);
        CountTickSound(&nSoundCount, 10, 1);
        dwInstrumentDataTick = dwTick;
        if (bNotify) SendReadingToLogScreen(WM_EM38MK2_READING);
    }
    return 0;
}

DWORD Em384PortThread(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    nInstrumentRecordLength = 26;
    PurgeInstrumentPort();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    unsigned char abPacket[28];
    while (InstrumentPortInUse()) {
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        if (StepEm384Packet(&acc, b, abPacket) != FRAME_READY) continue;
        ReportInstrumentData();
        if (SoftMarkerIsDown() == 1) abPacket[1] = (unsigned char)(abPacket[1] + 8);
        CopyInstrumentRecord(abPacket, 26);
        adwFrameTick[0] = GetTickCount();
        SendReadingToLogScreen(WM_EM384_READING);
    }
    nInstrumentThreadState = THREAD_ENDED;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// CS-21 and Grad601 sentences
// ---------------------------------------------------------------------------------------------------------------
// Hands a finished instrument sentence to the logging screen (its own arrival tick, copy, lost-link repaint,
// message). The link's clock is stamped apart: it is the watch's, never the sentence's.
void HandOverInstrumentSentence(const char *szSentence, UINT message)
{
    ReportInstrumentData();
    const DWORD dwTick = GetTickCount();
    dwInstrumentDataTick = dwTick;
    adwFrameTick[0] = dwTick;
    CopyInstrumentRecord(szSentence, (int)strlen(szSentence));
    ScreenWait wait;
    RepaintChannelLabelsAfterLostLink();
    NotifyLogScreen(message);
}

static void RunSentenceReader(const char *pszHeader, UINT message)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    nInstrumentRecordLength = bDualEmFormat ? 7 : 9;
    PurgeInstrumentPort();
    SentenceAccumulator acc;
    ResetSentenceAccumulator(&acc);
    char szSentence[128];
    while (InstrumentPortInUse()) {
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        if (StepInstrumentSentence(&acc, b, pszHeader, nInstrumentRecordLength, szSentence) != FRAME_READY)
            continue;
        HandOverInstrumentSentence(szSentence, message);
    }
    MarkInstrumentReaderEnded();
}

DWORD DualEmPortThread(void *)
{
    RunSentenceReader("PDLM", WM_DUALEM_READING);
    return 0;
}

DWORD GradPortReaderThread(void *)
{
    RunSentenceReader("PBAR", WM_GRAD601_READING);
    return 0;
}

DWORD GradAltFormatReaderThread(void *)
{
    nInstrumentThreadState = THREAD_RUNNING;
    StartListening();
    FrameAccumulator acc;
    ResetFrameAccumulator(&acc);
    char szSentence[32];
    while (InstrumentPortInUse()) {
        unsigned char b;
        if (ReadInstrumentByte(&b) <= 0) continue;
        if (StepGradAltLine(&acc, b, szSentence) != FRAME_READY) continue;
        HandOverInstrumentSentence(szSentence, WM_GRAD601_READING);
        dwInstrumentDataTick = GetTickCount();
    }
    MarkInstrumentReaderEnded();
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Stopping
// ---------------------------------------------------------------------------------------------------------------
static void ResumeToEnd(HANDLE hThread)
{
    if (hThread && hThread != INVALID_HANDLE_VALUE) ResumeThread(hThread);
}

void StopInstrumentReaders()
{
    ++nInstrumentPortGeneration;
    bInstrumentPortLost = 0;
    HANDLE hPort = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
    if (hPort != INVALID_HANDLE_VALUE) CloseHandle(hPort);
    HANDLE hEvent = hTriggerEvent;
    if (hEvent) SetEvent(hEvent);
    // A reader that was suspended or never resumed runs once more, finds its port closed and ends.
    ResumeToEnd(hInstrumentThread);
    ResumeToEnd(hInstrumentThread2);
}

void StopTiltReader()
{
    HANDLE hPort = hTiltPort.exchange(INVALID_HANDLE_VALUE);
    if (hPort != INVALID_HANDLE_VALUE) CloseHandle(hPort);
    ResumeToEnd(hTiltThread);
}
