// Link watch timer: the one owner of the instrument link's state. It paces the triggered EM61-MK2, notices a silent
// instrument or a port whose device went away (notice, ring, break record), finds the port again, decides whether
// and how the instrument is re-armed, and offers the EM34-3 reconnection after its battery save.
//
// The link at each tick of timer 1, on the screen's thread. Nothing else begins, continues or ends a break, and
// nothing else decides a re-arm: the readers only report (frames and sentences they accepted: nInstrumentDataCount;
// the tick of the last one or of their return to the port: dwInstrumentHeardTick; a wait for the screen:
// nInstrumentScreenWaits; a re-arm answered: the re-arm request's state, tagged with the cause it serves) and
// carry out what they are asked (a re-arm addressed to them, as the request says). The watch's clock
// (dwInstrumentDataTick) is its own: a reading carries its own frame's tick. "Data" below is a frame or a sentence
// a reader accepted. Silence is measured from the last data (or a reader's return to the port): bytes read that
// make no frame (another format after a power cycle, line noise, a late answer) are silence; bytes still waiting
// unread in the port are not (a reader the machine has not scheduled yet).
//
//  state  | event of the tick                                   | next   | notice | ring | record         | cause
//  -------+-----------------------------------------------------+--------+--------+------+----------------+--------
//  LIVE   | data, or quiet within the time-out                  | LIVE   | -      | -    | -              | -
//  LIVE   | silence: no data for longer than the time-out,      | BROKEN | up     | once | when recording | silence
//         | nothing waiting in the port, no reader waiting for  | (a new |        |      |                | (a new
//         | the screen (not in the wheel run: a wheel standing  | break) |        |      |                | number)
//         | still sends nothing)                                |        |        |      |                |
//  LIVE   | port gone: missing, or lost and found again within  | BROKEN | up     | once | when recording | port
//         | this tick (it is opened by name at each tick)       |        |        |      |                | lost
//  BROKEN | any tick without data since the break began or its  | BROKEN | kept   | -    | once per run   | same
//         | port was last gone (bytes that are no frame, a      |        | up     |      | (first tick of |
//         | re-arm sent or answered, a port found again, a      |        |        |      | each run it    |
//         | stamp of the data tick end nothing)                 |        |        |      | touches)       |
//  BROKEN | port gone again (each loss is an event of its own)  | BROKEN | kept   | -    | as above       | port
//         |                                                     |        |        |      |                | lost (a
//         |                                                     |        |        |      |                | new
//         |                                                     |        |        |      |                | number)
//  BROKEN | data since the break began (never on a tick whose   | LIVE   | down   | -    | -              | -
//         | port was gone)                                      |        |        |      |                |
//  BROKEN | another break begins while one runs: cannot (a      | BROKEN | kept   | -    | -              | -
//         | break begins only from LIVE; a port gone or a       |        |        |      |                |
//         | silence within a break is that break's)             |        |        |      |                |
//  any    | a mode change of the session: Go (any mode, the     | same   | -      | -    | -              | request
//         | wheel's too), Pause, a drop to stand-by             |        |        |      |                | with-
//         | (WithdrawReArmAtModeChange, before the session's    |        |        |      |                | drawn
//         | command and its switch of readers)                  |        |        |      |                |
//  any    | the session's command answered (NoteSessionMode-    | same   | -      | -    | -              | answered
//         | Command: the wheel Go's "H","W", the pause's "H","X")|       |        |      |                |
//  any    | the session's command not answered (lock or port    | same   | -      | -    | -              | command
//         | not had)                                            |        |        |      |                | owed
//  any    | a pause of a wheel run: a tick first                | as     | as     | as   | in the run     | as
//         | (WatchLinkBeforeSessionCommand)                     | above  | above  |above |                | above
//  any    | a recording run starts (RecordBreakInNewRun)        | same   | -      | -    | a break still on is recorded at the run's first tick
//  any    | a session starts (ResetInstrumentLink)              | LIVE   | -      | -    | -              | cleared
//  any    | EM34-3 battery save answered Yes: port and reader   | LIVE   | -      | -    | -              | cleared
//         | made again (ResetInstrumentLink, as at a session's  |        |        |      |                |
//         | start); answered No: the link is given up           |        |        |      |                |
//
// The re-arm (EM61-MK2 and EM61-LX2), decided by DecideReArm alone, each tick, from the link's state, the mode and
// the cause; the request goes to the reader the session runs now (the wheel reader in a wheel run of the EM61-MK2,
// else the main reader) and carries the cause's number. Never while the port is missing (asked once it is found).
//
//  state  | mode          | cause                    | command | asked                              | gives way
//  -------+---------------+--------------------------+---------+------------------------------------+----------
//  LIVE   | any           | none                     | -       | never                              | -
//  any    | stand-by,     | the session's command    | "H","X" | once (a re-arm of the cause done,  | no
//         | AUTO, MANUAL  | owed                     |         | answered or not, pays it)          |
//  any    | wheel run     | the session's command    | "H","W" | as a port lost                     | no
//         |               | owed                     |         |                                    |
//  BROKEN | not the wheel | silence, port lost       | "H","X" | at the break's first tick, then at | yes
//         | run           |                          |         | each tick that is silent itself    |
//         |               |                          |         | once the last re-arm is done       |
//  BROKEN | wheel run     | port lost (each loss)    | "H","W" | at each tick until one of this     | no
//         |               |                          |         | loss is answered                   |
//  BROKEN | wheel run     | a break carried in by    | "H","W" | no: the Go's answered command      | -
//         |               | the Go                   |         | stands for it, until a loss        |
//  BROKEN | wheel run     | silence                  | -       | cannot: a wheel standing still is  | -
//         |               |                          |         | no silence                         |
//  any    | any           | a mode change            | -       | withdrawn, taken or not            | -
//
// How a reader carries a request out, the same for every cause: it first reads what waits in the port (each frame
// a reading, stamped as it is read; at most a frame buffer's worth of bytes that make none), then sends the command
// without a purge: the bytes its answer windows read, but the answer, go back through its framing, so no frame is
// lost to the command; after an answer it reads on at once (the instrument's start-up second is no silence). A
// request that gives way is sent only while no frame has been accepted since it was asked and nothing waits unread
// in the port: the instrument spoke again, and its frames end the break. A request that does not give way goes out
// over frames: a frame of the wheel mode and one of the AUTO mode cannot be told apart on the line, and a port lost
// may have been the instrument's power, which brings it back out of its wheel mode; frames that waited are read
// first, and the instrument's answer, not its frames, answers the loss. Nothing is written when, at the moment of
// writing (under the port's exchange lock, the lock the session holds for its own command), the request no longer
// holds or the session has parked the reader: the reader drops it and the watch decides again at its next tick. A
// reader stores its answer only over its own request of its own session: a new session's reset is never undone.
//
// Which ticks are watched, by instrument: the EM61-MK2 in the AUTO mode only (in triggered mode a tick that finds
// the reader idle only asks for the next reading); the EM61-LX2 in the AUTO mode and while no procedure box is up;
// the EM38-4 by its own time-out from its last frame, its averaging restarted by a silence, and not while a
// calibration box is up; the EM34-3 in the manual mode turns a silence or a lost port into the battery-save
// reconnection offer (not while a station is being confirmed); every other instrument always. In the wheel run only
// a lost port begins a break. Data ends a break on every tick. The notice is drawn once per break (Grad601, EM61-LX2,
// EM38-4; again after the panel was drawn afresh) or at every tick of the break (the others; the EM61-MK2 in its value
// box).
#include <cstdint>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "core/text.h"
#include "datafile/datafile.h"
#include "displays/displays.h"
#include "displays/grid.h"
#include "displays/numbers.h"
#include "logscreen/logscreen.h"
#include "logscreen/status_panel.h"
#include "map/pens.h"
#include "processing/handler_state.h"
#include "processing/dispatch.h"

int dwEm384TimeoutMs = 1000;

namespace {

const UINT_PTR kTimerId = 1;

int IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Silence: more than the time-out since the tick a reader stored. A tick stored after "now" was read is no silence.
bool SilentSince(DWORD dwTick, DWORD dwTimeoutMs)
{
    const int32_t nTimeout = dwTimeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)dwTimeoutMs;
    return (int32_t)(GetTickCount() - dwTick) > nTimeout;
}

// The instrument is silent when no reader accepted data (nor came back to the port) for longer than the time-out,
// and nothing waits unread in the port: bytes read that made no frame are silence. A reader waiting for this thread to take its reading is not
// listening to the port: a screen busy with a redraw or a map rebuild is no silence of the instrument; nor is a
// reader the machine left unscheduled while the instrument went on sending.
bool InstrumentSilentSince(DWORD dwTick, DWORD dwTimeoutMs)
{
    if (nInstrumentScreenWaits > 0) return false;
    if (!SilentSince(dwTick, dwTimeoutMs) || !SilentSince(dwInstrumentHeardTick, dwTimeoutMs)) return false;
    return !InstrumentPortHoldsUnreadBytes();
}

// The disconnection alarm; an alarm is never skipped for another sound that is playing.
void RingForLostLink()
{
    if (bDisconnectAlarm == 1) PlaySound(L"SOUND_RING", hInst, SND_RESOURCE | SND_ASYNC);
}

void WriteBreakRecord()
{
    bGraphFrameDrawn = 0;
    wchar_t szLabel[16];
    if (swprintf(szLabel, 16, L"%1dCONN BRK %1d", 1, 1) < 0) return;
    WriteTaggedRecord(szLabel, 'X');
}

// ---------------------------------------------------------------------------------------------------------------
// The link's state
// ---------------------------------------------------------------------------------------------------------------
enum LinkState { LINK_LIVE, LINK_BROKEN };

struct InstrumentLink {
    LinkState state = LINK_LIVE;
    // nInstrumentDataCount when the break began or its port was last gone: only data counted after it ends the break.
    unsigned nDataAtBreak = 0;
    // The break has its record in the current recording run.
    int bRecordedInRun = 0;
    // The number of the cause the re-arm serves now: the break's beginning, each loss of its port, a command owed
    // (the re-arms it asks carry it; an answer to an earlier cause is not its own).
    unsigned nCause = 0;
    // A re-arm of this cause was answered, or the session's own command stands for it (the wheel run asks no more).
    int bCauseAnswered = 0;
    // The session's command at a mode change did not go out: the mode's command is owed to the instrument.
    int bCommandOwed = 0;
};
InstrumentLink instrumentLink;
// Causes numbered across sessions, so that no answer of an earlier session's cause passes for a later one's.
unsigned nCausesBegun = 0;

void BeginCause()
{
    instrumentLink.nCause = ++nCausesBegun;
    instrumentLink.bCauseAnswered = 0;
}

// How often a tick of a break draws the notice: once per break (and again after the panel was drawn afresh), or at
// every tick (a reading handled late, after the notice was drawn, may have painted over it).
enum NoticeDrawing { NOTICE_ONCE, NOTICE_EVERY_TICK };

bool InWheelRun()
{
    return nRecordingState == 1 && nSurveyMode == 1;
}

// What the watch asks of the readers at a tick: nothing, or a re-arm with its reader, command and manner.
struct ReArmOrder {
    bool bAsk = false;
    int nReader = READER_MAIN;
    char chSecond = 'X';
    bool bGivesWay = false;
};

// The re-arm decision (the second table at the top of this file): state x mode x cause. bSilentTick: the tick is
// silent itself, or its port was gone.
ReArmOrder DecideReArm(bool bSilentTick)
{
    ReArmOrder order;
    if (nInstrumentType != INSTRUMENT_EM61MK2 && nInstrumentType != INSTRUMENT_EM61LX2) return order;
    const bool bWheel = InWheelRun();
    order.nReader = bWheel && nInstrumentType == INSTRUMENT_EM61MK2 ? READER_WHEEL : READER_MAIN;
    order.chSecond = bWheel ? 'W' : 'X';
    if (bInstrumentPortLost == 1) return order;
    if (instrumentLink.bCommandOwed) {
        order.bAsk = !bWheel || !instrumentLink.bCauseAnswered;
        return order;
    }
    if (instrumentLink.state != LINK_BROKEN) return order;
    if (bWheel) {
        order.bAsk = !instrumentLink.bCauseAnswered;
    } else {
        order.bAsk = bSilentTick;
        order.bGivesWay = true;
    }
    return order;
}

// Carries the decision out: the answers of the readers to this cause are taken in, a request that no longer fits
// is withdrawn, and the one decided is asked when none of this cause is under way.
void AskReArmWhenDue(bool bSilentTick)
{
    if (nInstrumentType != INSTRUMENT_EM61MK2 && nInstrumentType != INSTRUMENT_EM61LX2) return;
    ReArmOrder order = DecideReArm(bSilentTick);
    const int nState = InstrumentReArmState();
    const bool bOfThisCause = InstrumentReArmBreak() == (instrumentLink.nCause & 0xFFFFu);
    const bool bFits = InstrumentReArmReader() == order.nReader && InstrumentReArmCommand() == order.chSecond;
    if ((nState == REARM_ANSWERED || nState == REARM_UNANSWERED) && bFits && bOfThisCause) {
        if (nState == REARM_ANSWERED) instrumentLink.bCauseAnswered = 1;
        if (instrumentLink.bCommandOwed) {
            // The owed command went out once: the link's own rows decide from here.
            instrumentLink.bCommandOwed = 0;
            ClearInstrumentReArm();
            return;
        }
        order = DecideReArm(bSilentTick);
    }
    if (nState == REARM_SENDING) return;
    if (nState == REARM_ASKED) {
        if (bFits && bOfThisCause) return;
        WithdrawInstrumentReArm();
        if (InstrumentReArmState() != REARM_NONE) return;  // taken meanwhile: decided again when it is done
    }
    if (order.bAsk) AskInstrumentReArm(order.nReader, order.chSecond, instrumentLink.nCause, order.bGivesWay);
}

// A tick of a break, its first or a later one: the notice up, the record once in each recording run, the re-arm.
void GoOnWithBreak(bool bSilentTick, const RECT &rcNotice, NoticeDrawing drawing)
{
    if (bConnLostNoticeShown != 1 || drawing == NOTICE_EVERY_TICK) {
        ShowLostConnectionNotice(rcNotice);
        bConnLostNoticeShown = 1;
    }
    if (nRecordingState == 1 && !instrumentLink.bRecordedInRun) {
        instrumentLink.bRecordedInRun = 1;
        WriteBreakRecord();
    }
    AskReArmWhenDue(bSilentTick);
}

// A watched tick: a break begins when the tick's event begins one (ringing once), and goes on.
void WatchLink(bool bBegins, const RECT &rcNotice, NoticeDrawing drawing)
{
    if (instrumentLink.state == LINK_LIVE) {
        if (!bBegins) return;
        instrumentLink.state = LINK_BROKEN;
        instrumentLink.nDataAtBreak = nInstrumentDataCount;
        instrumentLink.bRecordedInRun = 0;
        if (!instrumentLink.bCommandOwed) BeginCause();
        RingForLostLink();
    }
    GoOnWithBreak(bBegins, rcNotice, drawing);
}

// Data came: the break is over; the notice gives way to the channel labels; a re-arm not yet taken is dropped
// (one the session's command owes stays).
void EndBreak()
{
    instrumentLink.state = LINK_LIVE;
    if (!instrumentLink.bCommandOwed) WithdrawInstrumentReArm();
    ClearLostConnectionNotice();
}

// ---------------------------------------------------------------------------------------------------------------
// The port
// ---------------------------------------------------------------------------------------------------------------
enum PortCheck { PORT_HERE, PORT_GONE };

// The port whose device went away is closed and opened again by its COM name at each tick until it opens; the
// readers wait for it meanwhile. A port lost and found again within one tick is gone for this tick all the same.
PortCheck CheckInstrumentPort()
{
    if (bInstrumentPortLost != 1) {
        HANDLE hPort = hInstrumentPort;
        DWORD dwErrors = 0;
        if (!IsOpen(hPort) || ClearCommError(hPort, &dwErrors, nullptr)) return PORT_HERE;
        bInstrumentPortLost = 1;
        HANDLE hOld = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
        if (IsOpen(hOld)) CloseHandle(hOld);
    }
    if (OpenInstrumentPort(0)) bInstrumentPortLost = 0;
    return PORT_GONE;
}

// Triggered EM61-MK2, reader idle: the next reading is asked for and the reader let wait for it. That is the
// whole tick.
void AskForNextReading()
{
    HANDLE hPort = hInstrumentPort;
    if (IsOpen(hPort)) {
        DWORD dwWritten = 0;
        char ch = 'A';
        WriteFile(hPort, &ch, 1, &dwWritten, nullptr);
    }
    if (hTriggerEvent.load()) SetEvent(hTriggerEvent);
    bInstrumentIdle = 0;
    dwInstrumentDataTick = GetTickCount();
}

// EM34-3 in the manual mode: a silence is the instrument's battery save; the operator is offered a reconnection.
void OfferEm34Reconnection(HWND hwnd)
{
    bInstrumentPortLost = 0;
    bInstrumentLinkUp = 0;
    KillTimer(hwnd, kTimerId);
    HANDLE hOld = hInstrumentPort.exchange(INVALID_HANDLE_VALUE);
    if (IsOpen(hOld)) CloseHandle(hOld);
    if (IsOpen(hInstrumentThread)) {
        WaitForSingleObject(hInstrumentThread, 1000);
        CloseHandle(hInstrumentThread);
    }
    hInstrumentThread = INVALID_HANDLE_VALUE;
    nInstrumentThreadState = THREAD_NONE;
    if (!ShowMessageDialog(hwnd, L"MESSAGEYESNO", L"EM34-3 Battery Save Mode",
                           L"After the instrument is ON\r\npress YES to connect.\r\npress NO to exit Logging Mode.\r\n")) {
        GiveUpInstrumentLink();
        return;
    }
    bInstrumentLinkUp = 1;
    if (hwndNumbers) {
        HDC hdc = GetDC(hwndNumbers);
        if (hbrWhite) FillRect(hdc, &rcSidePanel, hbrWhite);
        SetBkMode(hdc, TRANSPARENT);
        SelectObject(hdc, hFontBold);
        TextOut(hdc, rcSidePanel.left, rcSidePanel.top, L"Connecting... Please wait", 25);
        ReleaseDC(hwndNumbers, hdc);
    }
    WaitMilliseconds(500);
    for (int nTry = 1; nTry <= 4; nTry++) {
        if (OpenInstrumentPort(nTry == 4 ? 1 : 0)) {
            nInstrumentThreadState = THREAD_ENDED;
            break;
        }
        WaitMilliseconds(10);
    }
    WaitMilliseconds(10);
    // The silence that asked for the reconnection is over: the next tick measures from now.
    const DWORD dwNow = GetTickCount();
    adwFrameTick[0] = dwNow;
    dwInstrumentDataTick = dwNow;
    HANDLE hThread = CreateThread(nullptr, 0, TextFrameReaderThread, nullptr, 0, nullptr);
    hInstrumentThread = IsOpen(hThread) ? hThread : INVALID_HANDLE_VALUE;
    for (int i = 0; i < 16; i++) abCurveHasPrev[i] = 0;
    ResetInstrumentLink();
    SetTimer(hwnd, kTimerId, 300, nullptr);
    RedrawProfileForInstrument();
}


// The instrument's watch of one tick (the table at the top of this file).
void WatchInstrument(HWND hwnd, bool bPortGone)
{
    if (InWheelRun()) {
        // A wheel standing still sends nothing for as long as it stands: only a lost port is a break.
        WatchLink(bPortGone, nInstrumentType == INSTRUMENT_EM61MK2 ? rcSidePanelValues : rcSidePanel,
                  nInstrumentType == INSTRUMENT_EM61MK2 ? NOTICE_EVERY_TICK : NOTICE_ONCE);
        return;
    }
    const bool bSilent = bPortGone || InstrumentSilentSince(dwInstrumentDataTick, dwInstrumentTimeoutMs);
    switch (nInstrumentType) {
    case INSTRUMENT_EM61MK2:
        if (nSurveyModeSaved != 0) break;
        if (nInstrumentCmdReply == 1 && bInstrumentIdle == 1 && !bPortGone && !instrumentLink.bCommandOwed) {
            AskForNextReading();
            break;
        }
        WatchLink(bSilent, rcSidePanelValues, NOTICE_EVERY_TICK);
        break;
    case INSTRUMENT_EM61LX2:
        if (nSurveyModeSaved != 0 || bProcedureDialogOpen) break;
        WatchLink(bSilent, rcSidePanel, NOTICE_ONCE);
        break;
    case INSTRUMENT_GRAD601:
        WatchLink(bSilent, rcSidePanel, NOTICE_ONCE);
        break;
    case INSTRUMENT_EM31MK2:
    case INSTRUMENT_EM38MK2:
    case INSTRUMENT_EM38:
    case INSTRUMENT_CS21:
        // The EM38 and the CS-21 have no re-arm command: the notice, the ring and the record tell the operator, and
        // their readings come back by themselves once the instrument speaks again or its port is found again.
        WatchLink(bSilent, rcSidePanel, NOTICE_EVERY_TICK);
        break;
    case INSTRUMENT_EM34:
        if (nSurveyModePrev != 2)
            WatchLink(bSilent, rcSidePanel, NOTICE_EVERY_TICK);
        else if (bSilent && !bStationConfirmOpen)
            OfferEm34Reconnection(hwnd);
        break;
    case INSTRUMENT_EM384: {
        const bool bQuiet =
            bPortGone || InstrumentSilentSince(adwFrameTick[0], dwEm384TimeoutMs > 0 ? (DWORD)dwEm384TimeoutMs : 0);
        if (bQuiet) nEm384AverageState = -1;
        if (!bEm384DialogOpen) WatchLink(bQuiet, rcSidePanel, NOTICE_ONCE);
        break;
    }
    default:
        break;
    }
}

}  // namespace

void ResetInstrumentLink()
{
    instrumentLink = InstrumentLink{};
    instrumentLink.nDataAtBreak = nInstrumentDataCount;
    ClearInstrumentReArm();
}


void WithdrawReArmAtModeChange()
{
    EndInstrumentReArmOfMode();
}

void NoteSessionModeCommand(int bAnswered)
{
    if (nInstrumentType != INSTRUMENT_EM61MK2 && nInstrumentType != INSTRUMENT_EM61LX2) return;
    if (bAnswered) {
        instrumentLink.bCauseAnswered = 1;
        instrumentLink.bCommandOwed = 0;
        return;
    }
    BeginCause();
    instrumentLink.bCommandOwed = 1;
}

void WatchLinkBeforeSessionCommand(HWND hwnd)
{
    if (nInstrumentType != INSTRUMENT_EM61MK2 && nInstrumentType != INSTRUMENT_EM61LX2) return;
    if (!InWheelRun()) return;
    OnScreenLogTimer(hwnd, WM_TIMER, kTimerId, 0);
}

void RecordBreakInNewRun()
{
    instrumentLink.bRecordedInRun = 0;
}

void ShowLostConnectionNotice(RECT rcBox)
{
    if (hwndNumbers) {
        HDC hdc = GetDC(hwndNumbers);
        SetBkMode(hdc, TRANSPARENT);
        HGDIOBJ hOldFont = SelectObject(hdc, hFontBold);
        if (hbrRed) FillRect(hdc, &rcBox, hbrRed);
        static const wchar_t *const aszLines[3] = {L"Lost", L"Connection,", L"trying"};
        // Centred in the box; a line wider than the box takes the narrow face rather than leave it.
        SetTextAlign(hdc, TA_CENTER | TA_TOP);
        for (int i = 0; i < 3; i++)
            TextOutWithin(hdc, (rcBox.left + rcBox.right) / 2, rcBox.top + i * nLineHeight + 5, aszLines[i],
                          (int)wcslen(aszLines[i]), rcBox.left, rcBox.right);
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
        SelectObject(hdc, hFontNormal ? (HGDIOBJ)hFontNormal : hOldFont);
        if (hbrWhite) SelectObject(hdc, hbrWhite);
        if (hpenWhite) SelectObject(hdc, hpenWhite);
        ReleaseDC(hwndNumbers, hdc);
    }
    if (hwndDecay) {
        HDC hdc = GetDC(hwndDecay);
        Rectangle(hdc, 1, 1, nBarColumnWidth - 1, nCurveAreaHeightB);
        ReleaseDC(hwndDecay, hdc);
        InvalidateRect(hwndDecay, nullptr, FALSE);
    }
    if (hwndLog) SetFocus(hwndLog);
}

void ClearLostConnectionNotice()
{
    if (bConnLostNoticeShown != 1) return;
    bConnLostNoticeShown = 0;
    if (!hwndNumbers) return;
    HDC hdc = GetDC(hwndNumbers);
    DrawChannelLabels(hdc);
    ReleaseDC(hwndNumbers, hdc);
}

LRESULT OnScreenLogTimer(HWND hwnd, UINT, WPARAM, LPARAM)
{
    const bool bPortGone = CheckInstrumentPort() == PORT_GONE;
    // Data since the break began (or its port was last gone) ends it; data before a port went away does not. Each
    // loss of the port is a cause of its own, answered by a re-arm of its own.
    if (bPortGone) {
        instrumentLink.nDataAtBreak = nInstrumentDataCount;
        if (instrumentLink.state == LINK_BROKEN && !instrumentLink.bCommandOwed) BeginCause();
    } else if (instrumentLink.state == LINK_BROKEN && nInstrumentDataCount != instrumentLink.nDataAtBreak)
        EndBreak();
    WatchInstrument(hwnd, bPortGone);
    // A command owed to the instrument is carried out whether or not the mode's ticks are watched.
    if (instrumentLink.bCommandOwed) AskReArmWhenDue(false);
    return 1;
}
