// Test support: shared steps of the end-to-end survey and map tests (ports, timers, dialogs, data-file records).
#include "support/survey_harness.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "map/map.h"
#include "processing/dispatch.h"
#include "processing/em61mk2_decode.h"
#include "processing/gps_position.h"

namespace survey {

// The instrument type keeps ProgramStart's default; the settings folder follows jix, where any
// non-zero value picks the Jix61MK2 folder and 0 the Zanth61MK2 folder.
ProgramStart StartIn(const std::string &root, int jix, int width, int height)
{
    ProgramStart start;
    start.rootFolder = root;
    start.jixProduct = jix;
    start.screenWidth = width;
    start.screenHeight = height;
    start.makeFolders = {L"C:\\data", jix ? L"C:\\ProgramData\\Ulvane\\Jix61MK2" : L"C:\\ProgramData\\Ulvane\\Zanth61MK2"};
    return start;
}

// The folder list from StartIn is replaced with one named by the build's caption; a null caption
// leaves the bare Ulvane folder.
ProgramStart StartBuildIn(const std::string &root, int instrumentType, int jix)
{
    ProgramStart start = StartIn(root, jix);
    start.instrumentType = instrumentType;
    const wchar_t *szCaption = CaptionForBuild(instrumentType, jix);
    start.makeFolders = {L"C:\\data", std::wstring(L"C:\\ProgramData\\Ulvane\\") + (szCaption ? szCaption : L"")};
    return start;
}

// Each wide character of the caption is cast to char one by one; a null caption gives "".
std::string ProgramName(int instrumentType, int jix)
{
    std::string name;
    for (const wchar_t *sz = CaptionForBuild(instrumentType, jix); sz && *sz; ++sz) name += (char)*sz;
    return name;
}

std::string FactsPath(const std::string &root) { return root + "/facts.txt"; }

// PostMessage only queues the close, so the program ends when the message loop next runs, not
// during this call.
void CloseProgram() { PostMessage(hwndMain, WM_CLOSE, 0, 0); }

// A space key pauses only while logging (state 1); either way the state must then be -1. The
// "Confirm Exit" answer is scripted before the 'X' press, since that press shows the dialog, and
// the stop must leave the state at -2.
void PauseAndStop()
{
    if (nRecordingState == 1) PlatformPressKey(kKeySpace);
    CHILD_CHECK(nRecordingState == -1);
    PlatformAnswerDialog(L"Confirm Exit", 1);
    PlatformPressKey('X');
    CHILD_CHECK(nRecordingState == -2);
}

int StopAndClose()
{
    PauseAndStop();
    CloseProgram();
    return 0;
}

// The port numbers are one below the COM numbers the emulator links.
void UseEmulatorPorts(bool bGps)
{
    nInstrumentPort = 3;
    nGpsPort = 5;
    nTiltPort = 6;
    bGpsEnabled = bGps ? 1 : 0;
    bInstrumentEnabled = 1;
    bTiltMeterOn = 0;
}

void UseColourMapOfChannel1()
{
    UseEmulatorPorts(true);
    nGpsFormat = 1;
    nColorMapView = 1;
    nScaleType = 0;
    nNullApply = 1;
    adOffset[0] = adOffset[1] = adOffset[2] = adOffset[3] = 0;
    dScale1Min = 0;
    dScale1Max = 500;
    nMapSize = 40;
}

// Both values count as closed because Win32 calls report a missing handle either way.
bool IsOpenHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// ClearCommError fills COMSTAT, whose cbInQue is the count of bytes waiting; it also clears the
// port's error state.
long InstrumentPortUnread()
{
    DWORD dwErrors = 0;
    COMSTAT stat{};
    if (!IsOpenHandle(hInstrumentPort) || !ClearCommError(hInstrumentPort, &dwErrors, &stat)) return -1;
    return (long)stat.cbInQue;
}

static bool InstrumentPortEmpty() { return InstrumentPortUnread() == 0; }

bool InstrumentPortDrained(int ms) { return PlatformWaitFor(InstrumentPortEmpty, ms); }

// The DWORD subtraction is unsigned, so it holds across a tick wrap. For example, with the tick at
// 10000 and the last frame at 9600, 400 > 300 and the wait ends once the port is empty.
bool InstrumentSilentAndHandled(int ms)
{
    return PlatformWaitFor([] { return InstrumentPortEmpty() && GetTickCount() - adwFrameTick[0] > 300; }, ms);
}

// Single-shot timers are left out; without a QApplication the list is empty.
std::vector<int> ActiveTimerPeriods()
{
    std::vector<int> v;
    if (!qApp) return v;
    for (QTimer *t : qApp->findChildren<QTimer *>())
        if (t->isActive() && !t->isSingleShot()) v.push_back(t->interval());
    return v;
}

bool HasTimer(int ms)
{
    for (int p : ActiveTimerPeriods())
        if (p == ms) return true;
    return false;
}

// An empty text matches a dialog with any text.
bool ShownWith(const std::wstring &caption, const std::wstring &text)
{
    for (const ShownDialog &d : PlatformShownDialogs())
        if (d.caption == caption && (text.empty() || d.text == text)) return true;
    return false;
}

bool WaitNormalOperation(int ms)
{
    return PlatformWaitFor([] { return nEm61ProcedureState == 1; }, ms);
}

bool FileButtonEnabled(int ms)
{
    return PlatformWaitFor([] { return IsWindowEnabled(hwndLogButtons[0]) != 0; }, ms);
}

// The file goes to the chooser as given, with no C:\data prefix. The chooser is scripted before
// 'F' because that press opens it, and only a move to state 1 by 'G' returns true.
bool StartLoggingTo(const std::wstring &file, int msNormal)
{
    PlatformPressKey('L');
    if (nActiveScreen != 1 || !WaitNormalOperation(msNormal) || !FileButtonEnabled(msNormal)) return false;
    PlatformScriptFileChooser(file);
    PlatformPressKey('F');
    PlatformPressKey('G');
    return nRecordingState == 1;
}

bool StandByWithFile(const std::wstring &file, int ms)
{
    PlatformPressKey('L');
    if (nActiveScreen != 1 || !FileButtonEnabled(ms)) return false;
    PlatformScriptFileChooser(L"C:\\data\\" + file);
    PlatformPressKey('F');
    return nRecordingState == -1;
}

// The tick is reset to 0 first, so any frame handed over after this call ends the wait. This also
// changes the program's own global.
bool FramesArrive(int ms)
{
    adwFrameTick[0] = 0;
    return PlatformWaitFor([] { return adwFrameTick[0] != 0; }, ms);
}

// Unlike FramesArrive, this resets nothing and compares against snapshots of both ticks.
bool DataArrives(int ms)
{
    const DWORD a0 = adwFrameTick[0], d0 = dwInstrumentDataTick;
    return PlatformWaitFor([a0, d0] { return adwFrameTick[0] != a0 || dwInstrumentDataTick != d0; }, ms);
}

// Data must come within 8 s. Only the EM61 builds then wait up to 40 s for normalisation, and
// "&File" must become pressable within 15 s.
bool OpenDataFileInStandBy(const std::wstring &name)
{
    PlatformAnswerDialog(L"MESSAGEOK", 1, true);
    PlatformPressKey('L');
    if (nActiveScreen != 1 || !DataArrives(8000)) return false;
    if ((nInstrumentType == INSTRUMENT_EM61MK2 || nInstrumentType == INSTRUMENT_EM61LX2) && !WaitNormalOperation(40000))
        return false;
    if (!FileButtonEnabled(15000)) return false;
    PlatformScriptFileChooser(L"C:\\data\\" + name + L"." + DataFileExtension());
    PlatformPressKey('F');
    return nRecordingState == -1;
}

int SoundCount(const std::wstring &name)
{
    int n = 0;
    for (const std::wstring &s : PlatformSoundLog()) n += s == name;
    return n;
}

int PlayedCount(const std::wstring &name)
{
    int n = 0;
    for (const std::wstring &s : PlatformPlayedSounds()) n += s == name;
    return n;
}

// The alpha byte is masked off, so an opaque pure red 0xFFFF0000 compares as 0xFF0000. The result
// is -1 when the picture cannot be saved or read back.
int CountColourInWindow(HWND hwnd, unsigned rgb, const std::string &pngPath)
{
    if (!PlatformSaveWindowPng(hwnd, pngPath)) return -1;
    QImage img(QString::fromStdString(pngPath));
    if (img.isNull()) return -1;
    int n = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            if ((img.pixel(x, y) & 0xFFFFFFu) == rgb) n++;
    return n;
}

// A missing key gives fallback, which is -1 unless the caller picks another.
long long Facts::Get(const std::string &key, long long fallback) const
{
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// Each fact is written as one "key value" line; the result is the stream's state after all writes.
bool Facts::Save(const std::string &path) const
{
    std::ofstream out(path);
    for (const auto &kv : values) out << kv.first << ' ' << kv.second << '\n';
    return (bool)out;
}

// Pairs are read until one fails to parse, and a repeated key keeps its last value. A missing file
// gives empty Facts.
Facts Facts::Load(const std::string &path)
{
    Facts f;
    std::ifstream in(path);
    std::string key;
    long long value;
    while (in >> key >> value) f.values[key] = value;
    return f;
}

// A failed save ends the child through CHILD_CHECK's exit code before the program is closed.
int StopSavingFacts(const Facts &facts, const std::string &root)
{
    PauseAndStop();
    CHILD_CHECK(facts.Save(FactsPath(root)));
    CloseProgram();
    return 0;
}

std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record shorter than 12 bytes has no tick. The field is the 10 bytes before the final byte; for
// a 27-byte record that is bytes 16..25. Leading spaces of the right-aligned number are skipped,
// so "     12345" gives 12345, while an all-space field or any non-digit after the spaces gives
// -1.
long long Record::Tick() const
{
    if (bytes.size() < 12) return -1;
    std::string field = bytes.substr(bytes.size() - 11, 10);
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') i++;
    if (i == field.size()) return -1;
    for (size_t j = i; j < field.size(); j++)
        if (field[j] < '0' || field[j] > '9') return -1;
    return std::atoll(field.c_str() + i);
}

// Records take consecutive indexes from 0. Bytes after the last whole record are left out and
// counted in *tail; for example, 60 bytes split at 27 give 2 records and a tail of 6.
std::vector<Record> SplitRecords(const std::string &bytes, size_t length, size_t *tail)
{
    std::vector<Record> out;
    size_t i = 0;
    for (; i + length <= bytes.size(); i += length) {
        Record r;
        r.index = out.size();
        r.bytes = bytes.substr(i, length);
        out.push_back(r);
    }
    if (tail) *tail = bytes.size() - i;
    return out;
}

// The first byte must be one of the listed mode letters.
bool IsEm61Mk2Reading(const Record &r)
{
    if (r.bytes.size() != 27 || r.bytes[26] != '\n') return false;
    if (std::string("TDEFMNPQJKjk").find(r.bytes[0]) == std::string::npos) return false;
    return r.Tick() >= 0;
}

// Entries starting with '.' are skipped. When several files exist, the last one readdir lists is
// returned.
std::string OnlyDataFile(const std::string &root)
{
    std::string dir = root + "/C/data", found;
    DIR *d = opendir(dir.c_str());
    if (!d) return "";
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') found = dir + "/" + e->d_name;
    closedir(d);
    return found;
}

// The rectangle's right and bottom edges are exclusive.
int CountColourInRect(HWND hwnd, const RECT &rc, COLORREF clr)
{
    HDC hdc = GetDC(hwnd);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++) n += GetPixel(hdc, x, y) == clr;
    ReleaseDC(hwnd, hdc);
    return n;
}

bool DrewText(HWND hwnd, const std::wstring &text)
{
    for (const DrawnText &t : PlatformDrawnTexts())
        if (t.window == hwnd && t.text == text) return true;
    return false;
}

// The vector holds width × height values, row by row, starting at the client area's top left.
std::vector<COLORREF> WindowPixels(HWND hwnd)
{
    std::vector<COLORREF> v;
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC hdc = GetDC(hwnd);
    for (int y = 0; y < rc.bottom; y++)
        for (int x = 0; x < rc.right; x++) v.push_back(GetPixel(hdc, x, y));
    ReleaseDC(hwnd, hdc);
    return v;
}

// The GPS blink character must change three times, each change within 5 s, before 100 ms of
// pumping lets the map paint.
void LetPositionsShowTheMap()
{
    for (int i = 0; i < 3; i++) {
        const char ch = chGpsBlink;
        CHILD_CHECK(PlatformWaitFor([ch] { return chGpsBlink != ch; }, 5000));
    }
    PlatformPump(100);
}

// The cross-hair is drawn after the blit; drawing it before would let the blit paint over it.
void RebuildMapViewFromFile()
{
    CreateMapTiles(1);
    RebuildMapForInstrument();
    BlitMapView(nViewTileCol, nViewTileRow, nViewTileOffsetX, nViewTileOffsetY);
    HDC hdc = GetDC(hwndMap);
    DrawCrossHair(hdc, nCursorWndX, nCursorWndY);
    ReleaseDC(hwndMap, hdc);
}

// The live pixels are taken before any repaint. A window whose size changed adds 1, and pixels are
// then compared over the shorter length. pnInk must not be null, and only window 0's live picture
// adds to it.
long RedrawnProfileDifference(const std::vector<HWND> &windows, const std::string &pngPrefix, long *pnInk)
{
    std::vector<std::vector<COLORREF>> live;
    for (HWND h : windows) live.push_back(WindowPixels(h));
    if (!windows.empty()) PlatformSaveWindowPng(windows[0], pngPrefix + "_profile_live.png");
    for (HWND h : windows) {
        InvalidateRect(h, nullptr, TRUE);
        UpdateWindow(h);
    }
    RedrawProfileForInstrument();
    if (!windows.empty()) PlatformSaveWindowPng(windows[0], pngPrefix + "_profile_redrawn.png");
    long nDiff = 0;
    *pnInk = 0;
    for (size_t w = 0; w < windows.size(); w++) {
        const std::vector<COLORREF> redrawn = WindowPixels(windows[w]);
        nDiff += (long)(redrawn.size() != live[w].size());
        for (size_t i = 0; i < redrawn.size() && i < live[w].size(); i++) {
            nDiff += redrawn[i] != live[w][i];
            if (w == 0) *pnInk += live[w][i] != RGB(255, 255, 255);
        }
    }
    return nDiff;
}

}  // namespace survey
