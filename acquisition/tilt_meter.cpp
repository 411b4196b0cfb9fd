// Tilt meter: output-rate command, sentence reader, roll and pitch corrections, tilt records and display.
#include "acquisition/acquisition.h"
#include "acquisition/framers.h"
#include "acquisition/neighbour_calls.h"
#include "acquisition/reader_common.h"
#include "core/core.h"
#include "core/settings.h"
#include "core/text.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"
#include "map/pens.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Reads tilt-meter lines from the tilt port on a reader thread and keeps the latest in szTilt.
// When the checksum holds, the line goes to the log window with a synchronous WM_TILT_SENTENCE.
// ProcessTiltSentence takes roll and pitch from szTilt, turns them into position corrections,
// writes a tilt record while recording, paints the two values and empties szTilt.
// SetTiltOutputRate sends a rate command under the tilt port's exchange lock, device 2, and checks
// the reply.
char szTilt[256];
std::atomic<DWORD> dwTiltTick{0};
// Comma-field numbers passed to GetDelimitedField for roll and pitch.
int nTiltRollField = 5, nTiltPitchField = 6;
// While the factor is 0, both corrections stay 0.
double dTiltCorrectionFactor = 0.0;
double dTiltCorrectionRoll = 0.0, dTiltCorrectionPitch = 0.0;

// Silence after which the attitude fields turn red, and how often they are painted red again meanwhile.
static const DWORD dwTiltSilenceMs = 2000;
static const DWORD dwTiltRedRepeatMs = 500;

int SetTiltOutputRate(int nRateIndex)
{
    static const char *const aszRateCommand[5] = {"[1D1\r", "[1D2\r", "[1D5\r", "[1D10\r", "[1D20\r"};
    if (nRateIndex < 0 || nRateIndex > 4) return 0;
    HANDLE hPort = hTiltPort;
    if (hPort == INVALID_HANDLE_VALUE) return 0;
    // Waits up to 1000 ms for the lock; without it, no command is sent.
    if (!LockPortExchange(2, 1000)) return 0;
    const char *pszCommand = aszRateCommand[nRateIndex];
    DWORD dwWritten = 0;
    WriteFile(hPort, pszCommand, (DWORD)strlen(pszCommand), &dwWritten, nullptr);
    char szReply[128];
    int nLength = 0;
    // Makes at most 40 one-byte reads, each bounded by the port's read time-outs, and stops at the
    // first line feed. Longer replies are cut, and at most 127 characters are kept so the
    // terminator always fits.
    for (int nTry = 0; nTry < 40; ++nTry) {
        char c = 0;
        DWORD dwRead = 0;
        ReadFile(hPort, &c, 1, &dwRead, nullptr);
        if (dwRead != 1) continue;
        if (nLength < 127) szReply[nLength++] = c;
        if (c == '\n') break;
    }
    szReply[nLength] = 0;
    UnlockPortExchange(2);
    // The lock is released before the check, and the result is 1 only when the reply carries the
    // confirmation text.
    return strstr(szReply, ">New Output Data Rate") ? 1 : 0;
}

int WriteRawLineRecord(const char *szText, char chKind)
{
    char szRecord[DATA_RECORD_MAX + 1];
    BeginRecord(szRecord);
    szRecord[0] = chKind;
    // Kind character at byte 0 and the text from byte 1, with DataRecordBytes() - 2 bytes of room.
    PutRecordText(szRecord, 1, DataRecordBytes() - 2, szText);
    return WriteDataRecord(szRecord);
}

// Returns 1 with a byte, 0 when the read timed out empty, and -1 when the port is closed or the
// read failed.
static int ReadTiltByte(unsigned char *pb)
{
    HANDLE hPort = hTiltPort;
    if (hPort == INVALID_HANDLE_VALUE) return -1;
    DWORD dwRead = 0;
    if (!ReadFile(hPort, pb, 1, &dwRead, nullptr)) {
        // Closed: the loop ends at once, a suspended reader once it is resumed (it waits holding nothing).
        if (hTiltPort == INVALID_HANDLE_VALUE) {
            WaitAtGateHoldingNothing();
            return -1;
        }
        // A failed read on a still-open port sleeps 1 ms, so repeated failures do not spin.
        Sleep(1);
        return -1;
    }
    return dwRead == 1 ? 1 : 0;
}

DWORD TiltReaderThread(void *)
{
    nTiltThreadState = THREAD_RUNNING;
    DWORD dwLastGood = GetTickCount();
    DWORD dwLastRed = 0;
    SentenceAccumulator acc;
    ResetSentenceAccumulator(&acc);
    char szLine[256];
    while (hTiltPort != INVALID_HANDLE_VALUE) {
        DWORD dwNow = GetTickCount();
        // After more than 2000 ms without a line whose checksum held, the fields are painted red,
        // and then again at most every 500 ms.
        if (dwNow - dwLastGood > dwTiltSilenceMs && dwNow - dwLastRed >= dwTiltRedRepeatMs) {
            PaintTiltFieldsRed();
            dwLastRed = dwNow;
        }
        for (;;) {
            unsigned char b;
            // Drains bytes until a read returns nothing, then goes back to the silence check and
            // the handle test.
            if (ReadTiltByte(&b) <= 0) break;
            int bDollar = 0;
            int nResult = StepTiltLine(&acc, b, szLine, &bDollar);
            // dwTiltTick records when StepTiltLine flagged bDollar, and later becomes the time
            // field of the tilt record.
            if (bDollar) dwTiltTick = GetTickCount();
            if (nResult != FRAME_READY) continue;
            // szTilt receives every framed line, including one whose checksum fails.
            strcpy(szTilt, szLine);
            if (NmeaChecksumOk(szLine)) {
                dwLastGood = GetTickCount();
                if (hwndLog) SendMessage(hwndLog, WM_TILT_SENTENCE, 0, 0);
            } else if (nRecordingState == 1) {
                WriteRawLineRecord(szLine, '\\');
            }
        }
    }
    nTiltThreadState = THREAD_ENDED;
    return 0;
}

// Angle in degrees from a comma field of the tilt sentence: 0 when missing or not a number; within +-75.
static double TiltAngleFromField(int nField)
{
    char szField[256];
    double dAngle = 0.0;
    if (GetDelimitedField(szTilt, nField, ',', szField) && IsNumericText(szField)) dAngle = TextToDouble(szField);
    // Clamped to +-75, e.g. 80.3 becomes 75.0.
    if (dAngle > 75.0) dAngle = 75.0;
    if (dAngle < -75.0) dAngle = -75.0;
    return dAngle;
}

static void DrawTiltValue(HDC hdc, RECT rc, double dValue)
{
    if (rc.right <= rc.left) return;
    if (hbrButtonFace) FillRect(hdc, &rc, hbrButtonFace);
    wchar_t szText[32];
    // For example, -1.5 is drawn as -1.50.
    FormatBoxText(szText, 32, L"%+0.2f", dValue);
    TextOut(hdc, rc.left, rc.top, szText, (int)wcslen(szText));
}

LRESULT ProcessTiltSentence(HWND hwnd, UINT, WPARAM, LPARAM)
{
    const double dDegToRad = 0.0174532925199433;
    double dRoll = TiltAngleFromField(nTiltRollField);
    // Each correction is antenna height times tan(angle) times the factor, negated for roll.
    // Height 2.0, factor 1 and 5 degrees give tan = 0.0875 and 0.175, so -0.175 for roll and
    // +0.175 for pitch.
    dTiltCorrectionRoll = -dGpsAntennaHeight * tan(dRoll * dDegToRad) * dTiltCorrectionFactor;
    double dPitch = TiltAngleFromField(nTiltPitchField);
    dTiltCorrectionPitch = dGpsAntennaHeight * tan(dPitch * dDegToRad) * dTiltCorrectionFactor;

    if (nRecordingState == 1) {
        char szRecord[DATA_RECORD_MAX + 1];
        memset(szRecord, 0, sizeof szRecord);
        char szField[16];
        szRecord[0] = '~';
        // Angles are stored in hundredths, truncated toward zero, as a sign and five digits: 1.234
        // becomes +00123 and -0.456 becomes -00045. The clamp keeps them within +-7500. Roll fills
        // bytes 1 to 6, pitch 7 to 12, and the tick, right-aligned, 13 to 22.
        snprintf(szField, sizeof szField, "%+06d", (int)(dRoll * 100.0));
        memcpy(szRecord + 1, szField, 6);
        snprintf(szField, sizeof szField, "%+06d", (int)(dPitch * 100.0));
        memcpy(szRecord + 7, szField, 6);
        snprintf(szField, sizeof szField, "%10lu", (unsigned long)dwTiltTick.load());
        memcpy(szRecord + 13, szField, 10);
        int nNewline = DataRecordBytes() - 1;
        for (int i = 23; i < DATA_RECORD_MAX && i < nNewline; ++i) szRecord[i] = 0;
        // The newline goes in the record's last byte, DataRecordBytes() - 1.
        szRecord[nNewline] = '\n';
        WriteDataRecord(szRecord);
    }

    if (hwnd) {
        HDC hdc = GetDC(hwnd);
        SetBkMode(hdc, TRANSPARENT);
        if (hFontBold) SelectObject(hdc, hFontBold);
        DrawTiltValue(hdc, TiltRollValueRect(), dRoll);
        DrawTiltValue(hdc, TiltPitchValueRect(), dPitch);
        if (hFontNormal) SelectObject(hdc, hFontNormal);
        ReleaseDC(hwnd, hdc);
    }
    // Emptied once handled; the reader copies the next framed line into it.
    szTilt[0] = 0;
    return 0;
}
