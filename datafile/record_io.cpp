// Data file handle: opening, closing, record building, whole-record writes, the program's copy of what is not yet
// synced, flush, background sync, failure report, writing again after a failure, put-back, scans.
//
// This file owns the open data file's life: the handle, its name, what is kept of it, and whether the disk's copy
// is trusted. The session and the writers report to it or ask it; nothing else opens, replaces or closes the file.
//
//   state       | event                                  | what happens
//   ------------+----------------------------------------+--------------------------------------------------------
//   none        | OpenDataFileHandle                     | opened (created when missing); a "~" copy left beside it
//               |                                        | by a rewrite cut short is kept under a name the operator
//               |                                        | sees and the operator told; state: trusted
//   trusted     | OpenDataFileHandle (another starts     | the open file is closed first (as CloseDataFile), then
//   /untrusted  | while one runs)                        | the new one opened
//   trusted     | CutDataFileAfterLastRecord (an append  | waits for a sync under way; the all-NUL records and a
//               | the checks accepted, a file with no    | part record after the last record cut off and the cut
//               | record started anew)                   | synced; a new generation: no sync begun before it books
//               |                                        | anything. Failing: told, untrusted
//   untrusted   | CutDataFileAfterLastRecord             | nothing cut; told (what the disk holds is not known)
//   trusted     | CutDataFileAfterLastRecord, the bytes  | nothing cut (a line someone added, no part record);
//               | after the last record hold a line      | refused, not told as a failed write
//               | break                                  |
//   trusted     | write                                  | appended whole, kept until a sync covers it
//   trusted     | write fails, disk full                 | nothing of it stays in the file; told ("The disk is
//               |                                        | full."); still trusted
//   trusted     | write or sync fails otherwise          | told; state: untrusted
//   trusted     | sync succeeds (the commit)             | the bytes it covered are on the disk and no longer kept;
//               |                                        | nothing later takes them back
//   trusted     | a sync ends and the file grew while it | the next background sync starts at once, not after the
//               | ran                                    | rest; after that one, the rest again (grown or not)
//   untrusted   | write                                  | appended and kept (never synced alone: a later sync
//               |                                        | proves nothing)
//   untrusted   | FlushDataFile, BeginDataFileRun        | written anew under the name the file has now, replacing
//               |                                        | only that file; without room for a second copy, cut back
//               |                                        | to the last good sync and the kept bytes written again in
//               |                                        | place; synced: trusted. Failing: told, untrusted
//   untrusted   | another rewrite while one runs         | cannot happen: a rewrite holds the lock through its sync
//   any         | deleted while open (found by a write,  | put back at its path, its folders made again: from the
//               | CheckDataFileAtPath, BeginDataFileRun) | kept copy when untrusted (then trusted); another file
//               |                                        | at its path: written beside it under a kept name, the
//               |                                        | file from then on; told either way; no room: told once
//               |                                        | a run, the session drops to stand-by
//   any         | its file system gone, the card pulled  | the file at its path, when it is the survey up to the
//               | (CheckDataFileAtPath, BeginDataFileRun,| last good sync (against the open file's pages, or the
//               | a rewrite)                             | digest of those bytes once they are gone), takes the
//               |                                        | bytes after it and is the file from then on; another
//               |                                        | file there: the survey is written beside it under a
//               |                                        | kept name and told; no card: told, nothing changes
//   untrusted   | CloseDataFile                          | the rewrite tried once more; when it fails a box says the
//               |                                        | file's last records may be missing; state: none
//   trusted     | CloseDataFile                          | closed; state: none
//   any         | EndDataFile (E&xit, the window's close | put back when deleted or its card pulled, as above;
//               | or the program's end, with a file      | when that fails, the box says what is on the card and
//               | open)                                  | asks to try again (No: the box said the survey is
//               |                                        | lost); synced (written anew
//               |                                        | when untrusted), closed as by CloseDataFile; without a
//               |                                        | window for a box the same repairs, told nowhere; state:
//               |                                        | none
//   any         | DiscardNewDataFile (a new file whose   | closed without a rewrite and deleted; state: none
//               | opening block failed)                  |
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/core.h"
#include "datafile/datafile.h"

std::atomic<HANDLE> hDataFile{INVALID_HANDLE_VALUE};
wchar_t szDataFilePath[261];
char szDataFileName[264];
int bLongFileName = 0;
char szFileNameTail[16];
std::atomic<int> bDataFileWriteFailed{0};

// The open data file has one lock. It guards every change of hDataFile (open, close, put-back), every write, and
// what the program keeps of the file (g_copy, g_nCutBackTo, g_nGeneration, g_bSyncing). Writers hold it through
// their write, so the copy keeps the file's order. The background sync and FlushDataFile hold it only to take the
// handle and the end their sync covers, and again to record the result; never while the disk is synced. The
// put-back and the writing again after a failure hold it through their own sync: nothing is written between their
// bytes and it.
// Lock order: g_dataFileLock, then the file handle's own locks inside the platform's file calls. The syncer's
// stateLock is never held together with it.
static std::mutex g_dataFileLock;
// 1 once the failure of the open file has been reported (again 0 when a file is opened or recording starts).
static std::atomic<int> g_bFailureReported{0};
// The size a write that failed part way could not be cut back to (-1: none). Nothing is written after a part
// record: the cut is tried again before the next write, which fails while it fails.
static int64_t g_nCutBackTo = -1;
// Counts the handles hDataFile has held: a sync of an earlier handle (closed or replaced meanwhile) tells nothing.
static unsigned g_nGeneration = 0;
// One sync of the open file at a time (under g_dataFileLock, waited for on g_syncDone): the kernel tells a failed
// write-back to one sync only, and a sync running beside it would succeed without the bytes it lost.
static bool g_bSyncing = false;
static std::condition_variable g_syncDone;

// What the program keeps of the open file beyond what a sync has put on the disk. Linux reports a write-back that
// failed once, and later syncs of the file succeed without the bytes it lost: after a failed write or sync the
// disk's copy from nSynced on is not trusted until the file is written anew from the part before nSynced and the
// bytes kept, and that is synced.
struct UnsyncedCopy {
    int64_t nSynced = 0;      // the bytes before this offset are on the disk (a sync that succeeded covered them)
    int64_t nEnd = 0;         // end of the last whole write
    std::vector<char> bytes;  // the bytes from nSynced to nEnd, while bKept
    bool bKept = true;        // false: more than kMaxKeptBytes were written before a sync covered them
    bool bUntrusted = false;  // a write or sync failed after nSynced
    // A digest of the bytes before nSynced (while bDigestKnown): the card put back after a pull is checked against it
    // when the open file's own pages are gone.
    uint64_t nSyncedDigest = 0;
    bool bDigestKnown = false;
};
static UnsyncedCopy g_copy;
// A sync comes within about a second; only a file written with the background syncs off gathers this much.
constexpr size_t kMaxKeptBytes = 8u << 20;

// 1 once a writer found the open file deleted and asked the user-interface thread to put it back.
static std::atomic<int> g_bLossPosted{0};
// Hidden window of the data file that shows the failure box on the user-interface thread.
static HWND g_hwndNotice = nullptr;
// lParam of a WM_DATAFILE_ERROR posted for a failed background sync: wParam holds the generation of the handle synced.
static constexpr LPARAM kFailureOfGeneration = 1;

static const wchar_t kFileErrorText[] = L"Cannot write to the data file.\r\nCheck the card or disk.\r\nRecording is paused.";
static const wchar_t kDiskFullText[] =
    L"Cannot write to the data file.\r\nThe disk is full.\r\nCheck the card or disk.\r\nRecording is paused.";
static const wchar_t kLastRecordsMissingText[] =
    L"The data file could not be completed\r\non the card or disk: its last records\r\nmay be missing.";
static const wchar_t kLastRecordsMissingFullText[] =
    L"The data file could not be completed\r\non the card or disk: its last records\r\nmay be missing.\r\nThe disk is full.";
static const wchar_t kPutBackText[] =
    L"The data file was deleted from the disk.\r\nIt has been written back in its place;\r\nnothing was lost.";
static const wchar_t kNotPutBackText[] =
    L"The data file was deleted from the disk\r\nand cannot be written back.\r\nRecording is paused.";
static const wchar_t kCardGoneText[] =
    L"The card or disk of the data file was taken out.\r\nPut it back and try again.\r\nRecording is paused.";
// At the session's end, where the survey's last copy goes with the program: what is on the card, and a try again.
static const wchar_t kDeletedEndText[] =
    L"The data file was deleted from the disk\r\nand cannot be written back.\r\nCheck the card or disk, then Yes to try "
    L"again.\r\nNo: the survey is lost.";
static const wchar_t kDeletedNoRoomEndText[] =
    L"The data file was deleted from the disk,\r\nand the disk has no room to write it back.\r\nMake room, then Yes to "
    L"try again.\r\nNo: the survey is lost.";
static const wchar_t kCardGoneSavedEndText[] =
    L"The card or disk of the data file was taken out.\r\nThe survey on it holds every record.\r\nPut it back, then "
    L"Yes to try again.\r\nNo: the session ends as it is.";
static const wchar_t kCardGoneMissingEndText[] =
    L"The card or disk of the data file was taken out.\r\nThe survey on it ends at its last save:\r\nits last records "
    L"are not on it.\r\nPut it back, then Yes to try again.\r\nNo: they are lost.";

// Posted to the notice window by a writer that found the open file deleted.
#define WM_DATAFILE_LOST (WM_USER + 41)
// Posted to the notice window when a rewrite kept a copy beside the file (g_notice says where).
#define WM_DATAFILE_TWIN (WM_USER + 42)

// 1 when the last failure of the open file was for lack of space (the box says so).
static std::atomic<int> g_bDiskFull{0};
// The text telling the operator where a copy of the file was kept; under g_dataFileLock.
static std::wstring g_notice;

int DataRecordBytes()
{
    int L = nDataRecordLength;
    if (L < 2) L = 2;
    if (L > DATA_RECORD_MAX) L = DATA_RECORD_MAX;
    return L;
}

// The digest of a file's bytes (64-bit FNV-1a), carried on from nDigest over n more bytes.
constexpr uint64_t kDigestStart = 14695981039346656037ull;
static uint64_t DigestOf(uint64_t nDigest, const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) nDigest = (nDigest ^ (unsigned char)p[i]) * 1099511628211ull;
    return nDigest;
}

// The digest of the first nSize bytes of the open file h; false when they could not be read. The read offset stays.
static bool DigestOfFileStart(HANDLE h, int64_t nSize, uint64_t *pnDigest)
{
    int64_t nReadAt = 0;
    if (!SetFilePointerEx(h, 0, &nReadAt, FILE_CURRENT) || !SetFilePointerEx(h, 0, nullptr, FILE_BEGIN)) return false;
    std::vector<char> buffer(65536);
    uint64_t nDigest = kDigestStart;
    bool ok = true;
    for (int64_t nLeft = nSize; ok && nLeft > 0;) {
        const DWORD want = (DWORD)std::min<int64_t>(nLeft, (int64_t)buffer.size());
        DWORD got = 0;
        ok = ReadFile(h, buffer.data(), want, &got, nullptr) && got == want;
        if (ok) nDigest = DigestOf(nDigest, buffer.data(), got);
        nLeft -= want;
    }
    ok = SetFilePointerEx(h, nReadAt, nullptr, FILE_BEGIN) && ok;
    *pnDigest = nDigest;
    return ok;
}

// hDataFile becomes h (a file of nSize bytes, all taken as on the disk); the lock held.
static void TakeHandle(HANDLE h, int64_t nSize)
{
    hDataFile = h;
    ++g_nGeneration;
    g_copy = UnsyncedCopy{};
    g_copy.nSynced = g_copy.nEnd = nSize;
    g_copy.bDigestKnown = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
                          DigestOfFileStart(h, nSize, &g_copy.nSyncedDigest);
    g_nCutBackTo = -1;
}

// The bytes before nSynced now reach to nTo: the digest goes on over the kept bytes up to there (it is lost when
// they were not kept). The lock held; before the kept bytes let go of them.
static void DigestSyncedUpTo(int64_t nTo)
{
    if (g_copy.bDigestKnown && g_copy.bKept && nTo - g_copy.nSynced <= (int64_t)g_copy.bytes.size())
        g_copy.nSyncedDigest = DigestOf(g_copy.nSyncedDigest, g_copy.bytes.data(), (size_t)(nTo - g_copy.nSynced));
    else if (nTo > g_copy.nSynced)
        g_copy.bDigestKnown = false;
}

// A whole write of len bytes went to the end of the file; the lock held.
static void KeepWritten(const char *p, size_t len)
{
    if (g_copy.bKept && g_copy.bytes.size() + len > kMaxKeptBytes) {
        g_copy.bKept = false;
        std::vector<char>().swap(g_copy.bytes);
    }
    if (g_copy.bKept) g_copy.bytes.insert(g_copy.bytes.end(), p, p + len);
    g_copy.nEnd += (int64_t)len;
}

// A sync of the open handle that covered the bytes before nCovered ended; the lock held.
static void TakeSyncResult(int64_t nCovered, bool bOk)
{
    if (!bOk) {
        g_copy.bUntrusted = true;
        return;
    }
    // After a failure a sync that succeeds proves nothing about the bytes lost before it.
    if (g_copy.bUntrusted || nCovered <= g_copy.nSynced) return;
    DigestSyncedUpTo(nCovered);
    if (g_copy.bKept)
        g_copy.bytes.erase(g_copy.bytes.begin(), g_copy.bytes.begin() + (nCovered - g_copy.nSynced));
    else if (nCovered == g_copy.nEnd)
        g_copy.bKept = true;
    g_copy.nSynced = nCovered;
}

static HANDLE WriteDataFileAnew(HANDLE hOld, const wchar_t *szPath, int64_t nOldBytes, const std::vector<char> *pTail,
                                DWORD *pdwError = nullptr);

// The file now holds everything written and a sync covered it; the lock held.
static void TrustCopy()
{
    DigestSyncedUpTo(g_copy.nEnd);
    g_copy.nSynced = g_copy.nEnd;
    g_copy.bytes.clear();
    g_copy.bUntrusted = false;
    g_nCutBackTo = -1;
}

// hNew, a file written anew with every byte of hOld's and synced, takes hOld's place under szName; the lock held.
static void AdoptRewrittenHandle(HANDLE hOld, HANDLE hNew, const wchar_t *szName)
{
    hDataFile = hNew;
    ++g_nGeneration;
    CloseHandle(hOld);
    TrustCopy();
    if (szName != szDataFilePath && wcscmp(szName, szDataFilePath) != 0) wcscpy(szDataFilePath, szName);
}

// Whether the file at szPath is the one open at h (same device and index).
static bool IsFileAt(HANDLE h, const wchar_t *szPath)
{
    HANDLE hAt = CreateFile(szPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hAt == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool bSame = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(hAt, &b) &&
                       a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                       a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(hAt);
    return bSame;
}

// Where the open file is now.
enum class FilePlace {
    Named,     // under a name that leads to it (*szName)
    Deleted,   // under no name
    Detached,  // its file system is no longer reachable (its card pulled, its mount gone); it still has its names there
    Unknown,   // it cannot be told
};

// Where the open file h is; *szName (261 characters) its drive path when Named. A file whose file system was taken
// away and put back at the same place (the same one) is found at its path.
static FilePlace PlaceOfOpenFile(HANDLE h, wchar_t *szName)
{
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return FilePlace::Unknown;
    if (GetFinalPathNameByHandle(h, szName, 261) != 0) return FilePlace::Named;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return FilePlace::Unknown;
    if (info.nNumberOfLinks == 0) return FilePlace::Deleted;
    // Renamed while its name was looked up: the name it has now.
    if (GetFinalPathNameByHandle(h, szName, 261) != 0) return FilePlace::Named;
    if (IsFileAt(h, szDataFilePath)) {
        wcscpy(szName, szDataFilePath);
        return FilePlace::Named;
    }
    return FilePlace::Detached;
}

// "<stem>_kept<n><ext>" beside the file named szName: the names a copy of it is kept under (n from 1).
static bool KeptName(const wchar_t *szName, int n, wchar_t *szKept)
{
    const wchar_t *szBase = wcsrchr(szName, L'\\');
    szBase = szBase ? szBase + 1 : szName;
    const wchar_t *szDot = wcsrchr(szBase, L'.');
    const int nStem = (int)(szDot ? (size_t)(szDot - szName) : wcslen(szName));
    const int nLen = swprintf(szKept, 261, L"%.*ls_kept%d%ls", nStem, szName, n, szDot ? szDot : L"");
    return nLen > 0 && nLen < 261;
}

// The name of a drive path without its folders.
static const wchar_t *BaseName(const wchar_t *szPath)
{
    const wchar_t *szBase = wcsrchr(szPath, L'\\');
    return szBase ? szBase + 1 : szPath;
}

// A copy of the file named szName left under "<name>~" (a rewrite cut before its rename reached the disk; it may be
// the good copy) is moved to "<stem>_kept<n>.<ext>", where the file chooser shows it. Never deleted: true when
// nothing is left under the "~" name; *pszNotice then tells where it went (empty when there was none), else why it
// stays.
static bool KeepTwinOf(const wchar_t *szName, std::wstring *pszNotice)
{
    pszNotice->clear();
    wchar_t szTwin[262];
    if (swprintf(szTwin, 262, L"%ls~", szName) < 0) return false;
    if (!FileExistsIgnoreCase(szTwin)) return true;
    for (int n = 1; n < 1000; n++) {
        wchar_t szKept[261];
        if (!KeptName(szName, n, szKept)) break;
        if (FileExistsIgnoreCase(szKept)) continue;
        // Never over another file; a rename whose folder sync failed still took place.
        if (!MoveFileEx(szTwin, szKept, MOVEFILE_WRITE_THROUGH) &&
            (FileExistsIgnoreCase(szTwin) || !FileExistsIgnoreCase(szKept)))
            break;
        *pszNotice = L"A copy of the data file was left beside it\r\nby a save that was cut short.\r\nIt is kept as " +
                     std::wstring(BaseName(szKept)) + L".";
        return true;
    }
    *pszNotice = L"A copy of the data file was left beside it\r\nby a save that was cut short:\r\n" +
                 std::wstring(BaseName(szTwin)) + L"\r\nIt was left as it is.";
    return false;
}

// The bytes the disk may have lost are written again in place: the file cut back to what the last good sync
// covered, the bytes kept appended, and synced. Needs no more room than those bytes take (a rewrite needs the
// whole file's). True when the file is trusted again. The lock held.
static bool WriteKeptBytesInPlace(HANDLE h)
{
    if (!SetEndOfFileAt(h, g_copy.nSynced)) return false;
    const DWORD nBytes = (DWORD)g_copy.bytes.size();
    DWORD put = 0;
    if (nBytes > 0 && !(WriteFile(h, g_copy.bytes.data(), nBytes, &put, nullptr) && put == nBytes)) {
        // No part of them is left behind: the next write or try starts at the last good sync again.
        if (put > 0 && !SetEndOfFileAt(h, g_copy.nSynced)) g_nCutBackTo = g_copy.nSynced;
        return false;
    }
    if (!FlushFileBuffers(h)) return false;
    TrustCopy();
    return true;
}

// Tells the operator notice from any thread: the user-interface thread shows it. The lock held.
static void PostNotice(const std::wstring &notice)
{
    if (notice.empty()) return;
    g_notice = g_notice.empty() ? notice : g_notice + L"\r\n" + notice;
    if (g_hwndNotice) PostMessage(g_hwndNotice, WM_DATAFILE_TWIN, 0, 0);
}

// Reads n bytes of the survey from nAt into p: before the last good sync from the open file hOld (its pages are
// still there when its card is gone), after it from the program's copy (from hOld when more was written than the
// program keeps). The lock held; hOld's offset moves.
static bool ReadSurveyBytes(HANDLE hOld, int64_t nAt, size_t n, char *p)
{
    while (n > 0) {
        if (g_copy.bKept && nAt >= g_copy.nSynced) {
            const size_t nOff = (size_t)(nAt - g_copy.nSynced);
            if (nOff + n > g_copy.bytes.size()) return false;
            memcpy(p, g_copy.bytes.data() + nOff, n);
            return true;
        }
        const size_t nTake = g_copy.bKept ? (size_t)std::min<int64_t>((int64_t)n, g_copy.nSynced - nAt) : n;
        DWORD got = 0;
        if (!SetFilePointerEx(hOld, nAt, nullptr, FILE_BEGIN) || !ReadFile(hOld, p, (DWORD)nTake, &got, nullptr) ||
            got != (DWORD)nTake)
            return false;
        nAt += (int64_t)nTake;
        p += nTake;
        n -= nTake;
    }
    return true;
}

// Writes a new file at szPath (which must not exist) with every byte of the survey open at hOld and syncs it: the
// bytes kept after the last good sync from the program's copy. Its handle, or INVALID_HANDLE_VALUE (*pdwError: why).
// The lock held.
static HANDLE WriteSurveyAnew(HANDLE hOld, const wchar_t *szPath, DWORD *pdwError)
{
    if (!g_copy.bKept) return WriteDataFileAnew(hOld, szPath, -1, nullptr, pdwError);
    return WriteDataFileAnew(hOld, szPath, g_copy.nSynced, &g_copy.bytes, pdwError);
}

// hNew, written by WriteSurveyAnew (or taken up where the card is now, every byte written and synced), becomes the
// data file in hOld's place; hOld is closed by the caller. The lock held.
static void TakeWrittenSurvey(HANDLE hNew)
{
    hDataFile = hNew;
    ++g_nGeneration;
    g_bLossPosted = 0;
    // Written from what the program keeps, or from a file the disk was trusted with: the file holds every byte.
    if (g_copy.bKept || !g_copy.bUntrusted) TrustCopy();
}

// The survey written whole beside the file at the survey's path, under the first free kept name; that name becomes
// the survey's path. *pszTold: szIntro, the name and szOutro. INVALID_HANDLE_VALUE when it cannot be written
// (*pdwError: why). The lock held.
static HANDLE KeepSurveyBeside(HANDLE hOld, const wchar_t *szIntro, const wchar_t *szOutro, std::wstring *pszTold,
                               DWORD *pdwError)
{
    *pdwError = ERROR_FILE_EXISTS;
    for (int n = 1; n < 1000; n++) {
        wchar_t szKept[261];
        if (!KeptName(szDataFilePath, n, szKept)) break;
        if (FileExistsIgnoreCase(szKept)) continue;
        HANDLE hNew = WriteSurveyAnew(hOld, szKept, pdwError);
        if (hNew == INVALID_HANDLE_VALUE) {
            if (*pdwError == ERROR_FILE_EXISTS || *pdwError == ERROR_ALREADY_EXISTS) continue;
            return INVALID_HANDLE_VALUE;
        }
        *pszTold = szIntro + std::wstring(BaseName(szKept)) + szOutro;
        wcscpy(szDataFilePath, szKept);
        return hNew;
    }
    return INVALID_HANDLE_VALUE;
}

// The open file hOld lives on a file system that is gone (its card pulled). When the file at the survey's path is the
// survey up to the last good sync (its size and bytes; what follows only as the program wrote it), the rest is
// written after it and synced: the card put back holds it whole. When another file has the name, the survey is
// written beside it under a kept name (*pszTold says where). The handle that holds the survey now, or
// INVALID_HANDLE_VALUE (*pdwError: why; ERROR_NOT_READY: no card with the file at the path). The lock held; hOld's
// offset stays where it was.
static HANDLE TakeSurveyAtItsPath(HANDLE hOld, std::wstring *pszTold, DWORD *pdwError)
{
    pszTold->clear();
    *pdwError = ERROR_NOT_READY;
    int64_t nReadAt = 0;
    if (!SetFilePointerEx(hOld, 0, &nReadAt, FILE_CURRENT)) return INVALID_HANDLE_VALUE;
    HANDLE hAt = CreateFile(szDataFilePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hAt == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    const int64_t nEnd = g_copy.nEnd;
    int64_t nAt = -1;
    bool bSurvey = GetFileSizeEx(hAt, &nAt) && nAt >= g_copy.nSynced && nAt <= nEnd;
    std::vector<char> onCard(65536), survey(65536);
    // Before the last good sync against the open file's pages, or against the digest once they are gone (the kernel
    // let go of them, and the pulled card answers nothing); after it against the program's copy.
    bool bPages = true;
    uint64_t nDigest = kDigestStart;
    for (int64_t i = 0; bSurvey && i < nAt;) {
        const int64_t nStop = i < g_copy.nSynced ? g_copy.nSynced : nAt;
        const DWORD n = (DWORD)std::min<int64_t>(nStop - i, (int64_t)survey.size());
        DWORD got = 0;
        bSurvey = ReadFile(hAt, onCard.data(), n, &got, nullptr) && got == n;
        if (bSurvey && i < g_copy.nSynced) nDigest = DigestOf(nDigest, onCard.data(), n);
        if (bSurvey && bPages) {
            const bool bRead = ReadSurveyBytes(hOld, i, n, survey.data());
            if (bRead) bSurvey = memcmp(onCard.data(), survey.data(), n) == 0;
            // Only the bytes before the last good sync have another witness.
            else if (i < g_copy.nSynced) bPages = false;
            else bSurvey = false;
        }
        i += n;
        if (bSurvey && !bPages && i == g_copy.nSynced) {
            bSurvey = g_copy.bDigestKnown && nDigest == g_copy.nSyncedDigest;
            bPages = true;
        }
    }
    HANDLE hResult = INVALID_HANDLE_VALUE;
    if (bSurvey) {
        bool ok = SetFilePointerEx(hAt, nAt, nullptr, FILE_BEGIN) != 0;
        for (int64_t i = nAt; ok && i < nEnd;) {
            const DWORD n = (DWORD)std::min<int64_t>(nEnd - i, (int64_t)survey.size());
            DWORD put = 0;
            ok = ReadSurveyBytes(hOld, i, n, survey.data()) && WriteFile(hAt, survey.data(), n, &put, nullptr) &&
                 put == n;
            i += n;
        }
        ok = ok && FlushFileBuffers(hAt);
        if (ok) {
            SetFilePointerEx(hAt, nReadAt, nullptr, FILE_BEGIN);
            hResult = hAt;
        } else {
            *pdwError = GetLastError();
            // Nothing of a write cut short stays after what the card held.
            SetEndOfFileAt(hAt, nAt);
            CloseHandle(hAt);
        }
    } else {
        CloseHandle(hAt);
        hResult = KeepSurveyBeside(hOld, L"The card or disk of the data file was taken out,\r\nand another file now has "
                                         L"its name.\r\nThe survey is kept as ",
                                   L".", pszTold, pdwError);
    }
    SetFilePointerEx(hOld, nReadAt, nullptr, FILE_BEGIN);
    return hResult;
}

// The disk's copy is not trusted: the file is written anew (the bytes a sync put on the disk, from the open file,
// then the bytes kept, from the program's copy), synced and put in the file's place: under the name it has now (the
// operator may have renamed it), and only over the file itself. Bytes written again in place may still read back
// as NULs where the file system lost track of its blocks; without room for a second copy, they are all the same
// written again in place after the last good sync. True when that succeeded: the file is trusted. The lock held.
static bool WriteAnewFromCopy(HANDLE h)
{
    // A device keeps no copy to distrust (and is never replaced by a file).
    if (GetFileType(h) != FILE_TYPE_DISK) {
        if (!FlushFileBuffers(h)) return false;
        TrustCopy();
        return true;
    }
    g_bDiskFull = 0;
    if (!g_copy.bKept) return false;
    wchar_t szName[261];
    const FilePlace place = PlaceOfOpenFile(h, szName);
    if (place == FilePlace::Detached) {
        // Its card was pulled: the survey is taken up where the card is now, at its path.
        std::wstring told;
        DWORD dwError = ERROR_SUCCESS;
        HANDLE hAt = TakeSurveyAtItsPath(h, &told, &dwError);
        if (hAt == INVALID_HANDLE_VALUE) return false;
        TakeWrittenSurvey(hAt);
        CloseHandle(h);
        PostNotice(told);
        return true;
    }
    if (place != FilePlace::Named) {
        // Deleted while open: the put-back writes it at its path (user-interface thread).
        if (place == FilePlace::Deleted && g_hwndNotice && !g_bLossPosted.exchange(1))
            PostMessage(g_hwndNotice, WM_DATAFILE_LOST, 0, 0);
        return false;
    }
    std::wstring notice;
    const bool bTwinGone = KeepTwinOf(szName, &notice);
    PostNotice(notice);
    if (!bTwinGone) return false;
    wchar_t szNew[262];
    if (swprintf(szNew, 262, L"%ls~", szName) < 0) return false;
    DWORD dwError = ERROR_SUCCESS;
    HANDLE hNew = WriteDataFileAnew(h, szNew, g_copy.nSynced, &g_copy.bytes, &dwError);
    if (hNew == INVALID_HANDLE_VALUE) {
        if (dwError != ERROR_DISK_FULL) return false;
        // Told as a full disk when the bytes cannot be written in place either.
        g_bDiskFull = 1;
        return WriteKeptBytesInPlace(h);
    }
    // Renamed or replaced meanwhile: nothing but the file itself is replaced.
    if (!IsFileAt(h, szName)) {
        CloseHandle(hNew);
        DeleteFile(szNew);
        return false;
    }
    if (!MoveFileEx(szNew, szName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (!IsFileAt(hNew, szName)) {
            CloseHandle(hNew);
            DeleteFile(szNew);
            return false;
        }
        // Renamed, but the folder's sync failed: the new file is the data file now, and its name on the disk is
        // not trusted until the file is written anew again.
        AdoptRewrittenHandle(h, hNew, szName);
        g_copy.bUntrusted = true;
        return false;
    }
    AdoptRewrittenHandle(h, hNew, szName);
    return true;
}

enum class SyncOutcome { None, Synced, Failed };

// Syncs the open file. After a failure, bWriteAgain writes the file anew from the copy instead; without it nothing
// is synced (None), since a sync that succeeds then proves nothing. None also when no file is open or the handle was
// closed or replaced during the sync. *pnCovered: the end the sync covered; *pbGrew: whether the file was written
// to while the sync ran (what it did not cover waits for the next).
static SyncOutcome SyncOpenDataFile(bool bWriteAgain, int64_t *pnCovered = nullptr, bool *pbGrew = nullptr,
                                    unsigned *pnGeneration = nullptr)
{
    if (pbGrew) *pbGrew = false;
    std::unique_lock<std::mutex> g(g_dataFileLock);
    g_syncDone.wait(g, [] { return !g_bSyncing; });
    if (pnGeneration) *pnGeneration = g_nGeneration;
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE) return SyncOutcome::None;
    if (g_copy.bUntrusted) {
        if (!bWriteAgain) return SyncOutcome::None;
        if (pnCovered) *pnCovered = g_copy.nEnd;
        return WriteAnewFromCopy(h) ? SyncOutcome::Synced : SyncOutcome::Failed;
    }
    const unsigned nGeneration = g_nGeneration;
    const int64_t nCovered = g_copy.nEnd;
    if (pnCovered) *pnCovered = nCovered;
    g_bSyncing = true;
    g.unlock();
    // Writers go on meanwhile; the platform keeps the descriptor open while the call runs even if it is closed.
    const bool ok = FlushFileBuffers(h);
    const bool bFull = !ok && GetLastError() == ERROR_DISK_FULL;
    g.lock();
    g_bSyncing = false;
    g_syncDone.notify_all();
    if (nGeneration != g_nGeneration) return SyncOutcome::None;
    if (!ok) g_bDiskFull = bFull;
    TakeSyncResult(nCovered, ok);
    if (pbGrew) *pbGrew = g_copy.nEnd > nCovered;
    return ok ? SyncOutcome::Synced : SyncOutcome::Failed;
}

// ---------------------------------------------------------------------------------------------------------------
// Background sync: while a file is written, what was written reaches the disk within about a second, synced on a
// thread of its own, so that neither the user-interface thread nor a reader waits for the disk.
// ---------------------------------------------------------------------------------------------------------------
namespace {

// Least time between the starts of two background syncs: a write waits at most this long for its sync. Not after a
// sync the file grew during: a burst of records that came while the disk was synced (a new line's block) is not
// left in the page cache for a whole rest, where a power cut finds it half on the card.
std::atomic<int> g_nSyncRestMs{1000};

std::atomic<int> g_bSyncsOn{1};
std::atomic<long> g_nSyncCount{0};
std::atomic<long long> g_nSyncedSize{0};

class DataFileSyncer;
DataFileSyncer &Syncer();
void ReportSyncFailureOf(unsigned nGeneration);

class DataFileSyncer {
public:
    // A write went through: the open file is synced soon (at once, or a rest after the sync before).
    void Request()
    {
        if (!g_bSyncsOn) return;
        std::lock_guard<std::mutex> lock(stateLock);
        // A process forked from one that synced has no sync thread of its own yet.
        if (startedIn != getpid()) {
            startedIn = getpid();
            // The thread lives as long as the process. At exit it is stopped before the file layer it uses is
            // torn down.
            static const bool bStopAtExit = std::atexit([] { Syncer().StopAtExit(); }) == 0;
            (void)bStopAtExit;
            std::thread(&DataFileSyncer::Run, this).detach();
        }
        if (!bPending) {
            bPending = true;
            wake.notify_one();
        }
    }

    // A sync ended and the file grew while it ran: the next sync starts without the rest.
    void SyncNextAtOnce()
    {
        std::lock_guard<std::mutex> lock(stateLock);
        bAtOnce = true;
        wake.notify_all();
    }

    // Whether a write waits for its sync while the rest after the sync before runs.
    bool Resting()
    {
        std::lock_guard<std::mutex> lock(stateLock);
        return bResting;
    }

    // The rest changed: the sync waiting for its turn counts it anew.
    void RestChanged()
    {
        std::lock_guard<std::mutex> lock(stateLock);
        wake.notify_all();
    }

    // The process ends: a sync under way is let finish, and none begins after it. The wait is bounded: a disk that
    // takes longer (a card going bad, a busy machine) does not keep a program whose window is gone alive. Every way
    // out closes the file first (its own sync waits for one under way), so a sync still running here is of a file
    // already closed, and it takes nothing from the file's state when it ends.
    void StopAtExit()
    {
        std::unique_lock<std::mutex> lock(stateLock);
        bExiting = true;
        // A process forked from one that synced has no thread here.
        if (startedIn != getpid()) return;
        wake.notify_all();
        idle.wait_for(lock, std::chrono::milliseconds(kExitWaitMs), [this] { return !bSyncing; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(stateLock);
        for (;;) {
            wake.wait(lock, [this] { return bPending && !bExiting; });
            for (;;) {
                if (bExiting || bAtOnce) break;
                const auto due = lastStart + std::chrono::milliseconds(g_nSyncRestMs.load());
                if (std::chrono::steady_clock::now() >= due) break;
                bResting = true;
                wake.wait_until(lock, due);
                bResting = false;
            }
            if (bExiting) continue;
            bPending = false;
            const bool bThisAtOnce = bAtOnce;
            bAtOnce = false;
            lastStart = std::chrono::steady_clock::now();
            bSyncing = true;
            lock.unlock();
            const bool bGrew = SyncOpenFile();
            lock.lock();
            bSyncing = false;
            // One sync at once after a sync the file grew during, then the rest again: on a card slower than the
            // records come, syncs would otherwise follow each other without end.
            if (bGrew && !bThisAtOnce) bAtOnce = true;
            idle.notify_all();
        }
    }

    // True when the file grew while the sync ran.
    static bool SyncOpenFile()
    {
        int64_t nCovered = 0;
        bool bGrew = false;
        unsigned nGeneration = 0;
        const SyncOutcome outcome = SyncOpenDataFile(false, &nCovered, &bGrew, &nGeneration);
        if (outcome == SyncOutcome::None) return false;
        g_nSyncCount++;
        if (outcome == SyncOutcome::Synced) g_nSyncedSize = nCovered;
        // What was written may not be on the disk: a failed write of this file (told by the user-interface thread).
        else ReportSyncFailureOf(nGeneration);
        return bGrew;
    }

    // The longest the end of the process waits for a sync under way.
    static constexpr int kExitWaitMs = 5000;

    std::mutex stateLock;  // the fields below
    std::condition_variable wake;
    std::condition_variable idle;  // bSyncing became false
    pid_t startedIn = 0;
    bool bPending = false;
    bool bExiting = false;
    bool bSyncing = false;
    bool bAtOnce = false;  // the next sync starts without the rest
    bool bResting = false;  // a write waits for its sync while the rest runs
    std::chrono::steady_clock::time_point lastStart{};
};

// Made once and never destroyed: its thread may still wait on it while the process ends.
DataFileSyncer &Syncer()
{
    static DataFileSyncer *pSyncer = new DataFileSyncer;
    return *pSyncer;
}

}  // namespace

long DataFileSyncCount() { return g_nSyncCount; }
int DataFileSyncResting() { return Syncer().Resting() ? 1 : 0; }
long long DataFileSyncedSize() { return g_nSyncedSize; }
void SetDataFileSyncs(int bOn) { g_bSyncsOn = bOn ? 1 : 0; }
void SetDataFileSyncRest(int nMilliseconds)
{
    g_nSyncRestMs = std::max(0, nMilliseconds);
    Syncer().RestChanged();
}

static int NewlineIndex()
{
    int L = DataRecordBytes();
    int nl = nDataRecordNewline;
    if (nl < 0 || nl >= L) nl = L - 1;
    return nl;
}

static HWND BoxOwner() { return hwndLog ? hwndLog : hwndMain; }

int OpenDataFileHandle()
{
    CloseDataFile();
    HANDLE h = CreateFile(szDataFilePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int64_t nSize = 0;
    GetFileSizeEx(h, &nSize);
    {
        std::lock_guard<std::mutex> g(g_dataFileLock);
        TakeHandle(h, nSize);
        bDataFileWriteFailed = 0;
        g_bFailureReported = 0;
        g_bLossPosted = 0;
        g_bDiskFull = 0;
    }
    // A copy a rewrite cut short left beside the file stays where the operator sees it.
    wchar_t szName[261];
    if (GetFileType(h) == FILE_TYPE_DISK && GetFinalPathNameByHandle(h, szName, 261) != 0) KeepDataFileTwin(szName);
    return 1;
}

int KeepDataFileTwin(const wchar_t *szName)
{
    std::wstring notice;
    const bool bGone = KeepTwinOf(szName, &notice);
    if (!notice.empty()) ShowMessageDialog(BoxOwner(), L"MESSAGEOK", L"WARNING", notice.c_str());
    return bGone ? 1 : 0;
}

// CloseDataFile; bTell false where no window can show the box (the rewrite is tried all the same). False when the
// file's last records may be missing.
static bool CloseOpenDataFile(bool bTell)
{
    HANDLE h;
    bool bLastRecordsMissing = false;
    {
        std::unique_lock<std::mutex> g(g_dataFileLock);
        g_syncDone.wait(g, [] { return !g_bSyncing; });
        // Bytes the disk may have lost are never let go without the rewrite tried once more.
        h = hDataFile;
        if (h != INVALID_HANDLE_VALUE && g_copy.bUntrusted) {
            bLastRecordsMissing = !WriteAnewFromCopy(h);
            h = hDataFile;
        }
        TakeHandle(INVALID_HANDLE_VALUE, 0);
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (bLastRecordsMissing && bTell)
        ShowMessageDialog(BoxOwner(), L"MESSAGEOK", L"FILE ERROR",
                          g_bDiskFull ? kLastRecordsMissingFullText : kLastRecordsMissingText);
    return !bLastRecordsMissing;
}

void CloseDataFile() { CloseOpenDataFile(true); }

void DiscardNewDataFile()
{
    HANDLE h;
    {
        std::unique_lock<std::mutex> g(g_dataFileLock);
        g_syncDone.wait(g, [] { return !g_bSyncing; });
        h = hDataFile;
        TakeHandle(INVALID_HANDLE_VALUE, 0);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    wchar_t szName[261];
    const bool bNamed = GetFileType(h) == FILE_TYPE_DISK && GetFinalPathNameByHandle(h, szName, 261) != 0;
    CloseHandle(h);
    if (bNamed) DeleteFile(szName);
}

// The end of the last whole record of the open file h (nSize bytes) that is not all NUL: a part record at the end
// and the all-NUL records before it are not counted. The read offset stays where it was. False when the file could
// not be read.
static bool FindLastRecordEnd(HANDLE h, int64_t nSize, int64_t *pnEnd)
{
    const int64_t L = DataRecordBytes();
    int64_t nReadAt = 0;
    if (!SetFilePointerEx(h, 0, &nReadAt, FILE_CURRENT)) return false;
    int64_t nEnd = nSize - nSize % L;
    // Backwards, a block of whole records at a time, until a record holds anything but NULs.
    std::vector<char> block(4096 * (size_t)L);
    bool bFound = false, ok = true;
    while (ok && !bFound && nEnd > 0) {
        const int64_t nTake = std::min<int64_t>(nEnd, (int64_t)block.size());
        DWORD got = 0;
        ok = SetFilePointerEx(h, nEnd - nTake, nullptr, FILE_BEGIN) &&
             ReadFile(h, block.data(), (DWORD)nTake, &got, nullptr) && got == (DWORD)nTake;
        for (int64_t r = nTake - L; ok && r >= 0; r -= L) {
            if (std::any_of(block.begin() + r, block.begin() + r + L, [](char c) { return c != 0; })) {
                bFound = true;
                break;
            }
            nEnd -= L;
        }
    }
    ok = SetFilePointerEx(h, nReadAt, nullptr, FILE_BEGIN) && ok;
    *pnEnd = nEnd;
    return ok;
}

// Whether the whole record at nAt of the open file h has its line feed where this build's records have it. The
// read offset stays where it was.
static bool RecordHasLineFeedAt(HANDLE h, int64_t nAt)
{
    char achRecord[DATA_RECORD_MAX];
    const DWORD L = (DWORD)DataRecordBytes();
    int64_t nReadAt = 0;
    DWORD got = 0;
    if (!SetFilePointerEx(h, 0, &nReadAt, FILE_CURRENT)) return false;
    const bool ok = SetFilePointerEx(h, nAt, nullptr, FILE_BEGIN) && ReadFile(h, achRecord, L, &got, nullptr) &&
                    got == L && achRecord[NewlineIndex()] == '\n';
    return SetFilePointerEx(h, nReadAt, nullptr, FILE_BEGIN) && ok;
}

// Whether the bytes of the open file h (nSize bytes) after its last whole record hold a line feed or a carriage
// return. The read offset stays where it was.
static bool TailHoldsLineBreak(HANDLE h, int64_t nSize, bool *pbBreak)
{
    *pbBreak = false;
    const int64_t nPart = nSize % DataRecordBytes();
    if (nPart == 0) return true;
    char achTail[DATA_RECORD_MAX];
    int64_t nReadAt = 0;
    DWORD got = 0;
    if (!SetFilePointerEx(h, 0, &nReadAt, FILE_CURRENT)) return false;
    const bool ok = SetFilePointerEx(h, nSize - nPart, nullptr, FILE_BEGIN) &&
                    ReadFile(h, achTail, (DWORD)nPart, &got, nullptr) && got == (DWORD)nPart;
    *pbBreak = ok && std::any_of(achTail, achTail + nPart, [](char c) { return c == '\n' || c == '\r'; });
    return SetFilePointerEx(h, nReadAt, nullptr, FILE_BEGIN) && ok;
}

int ReadDataFileEnd(DataFileEnd *pEnd)
{
    *pEnd = DataFileEnd{0, 0, 0, 0};
    std::lock_guard<std::mutex> g(g_dataFileLock);
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE) return 0;
    if (!GetFileSizeEx(h, &pEnd->nSize) || !FindLastRecordEnd(h, pEnd->nSize, &pEnd->nLastRecordEnd)) return 0;
    const int64_t L = DataRecordBytes();
    pEnd->bLineFeeds = pEnd->nLastRecordEnd >= L && RecordHasLineFeedAt(h, 0) &&
                       RecordHasLineFeedAt(h, pEnd->nLastRecordEnd - L);
    bool bBreak = false;
    if (!TailHoldsLineBreak(h, pEnd->nSize, &bBreak)) return 0;
    pEnd->bTextTail = bBreak ? 1 : 0;
    return 1;
}

int CutDataFileAfterLastRecord()
{
    std::unique_lock<std::mutex> g(g_dataFileLock);
    // A sync under way took the file's end before the cut: its result (a failure it met included) is taken first.
    g_syncDone.wait(g, [] { return !g_bSyncing; });
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE) return 0;
    if (GetFileType(h) != FILE_TYPE_DISK) return 1;
    int64_t nSize = 0, nEnd = 0;
    // After a failed sync what the disk holds is not known: nothing is cut on it.
    bool ok = !g_copy.bUntrusted && GetFileSizeEx(h, &nSize) && FindLastRecordEnd(h, nSize, &nEnd);
    // A line someone added after the last record is no part of one: it stays, and so does everything else.
    bool bBreak = false;
    if (ok && !TailHoldsLineBreak(h, nSize, &bBreak)) ok = false;
    if (ok && bBreak) return 0;
    if (ok && nEnd < nSize) {
        ok = SetEndOfFileAt(h, nEnd) && FlushFileBuffers(h);
        // The cut file starts a new generation: a sync begun before the cut books nothing after it. Whatever
        // failed, the copy starts from the file as it is now.
        int64_t nNow = nEnd;
        if (!ok && !GetFileSizeEx(h, &nNow)) nNow = nSize;
        TakeHandle(h, nNow);
        if (!ok) g_copy.bUntrusted = true;
    }
    g.unlock();
    if (!ok) ReportDataFileError();
    return ok ? 1 : 0;
}

static void ShowFileErrorBox(const wchar_t *szText = nullptr)
{
    if (!szText) szText = g_bDiskFull ? kDiskFullText : kFileErrorText;
    // The session drops to stand-by first: the screen behind the box no longer records.
    if (hwndLog) SendMessage(hwndLog, WM_DATAFILE_ERROR, 0, 0);
    HWND owner = hwndLog ? hwndLog : hwndMain;
    ShowMessageDialog(owner, L"MESSAGEOK", L"FILE ERROR", szText);
}

static LRESULT DataFileNoticeWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DATAFILE_ERROR) {
        // A failure handed over by another thread after the file was ended: the end has repaired it or told it, and
        // "Recording is paused." would come after the session. A failed sync of a handle that has been replaced
        // since (the survey written whole at its path, or written anew and synced) is none of the file's now.
        if (lParam == kFailureOfGeneration) {
            std::lock_guard<std::mutex> g(g_dataFileLock);
            if ((unsigned)wParam != g_nGeneration) return 0;
        }
        if (hDataFile.load() != INVALID_HANDLE_VALUE) ShowFileErrorBox();
        return 0;
    }
    if (msg == WM_DATAFILE_LOST) {
        CheckDataFileAtPath();
        return 0;
    }
    if (msg == WM_DATAFILE_TWIN) {
        std::wstring notice;
        {
            std::lock_guard<std::mutex> g(g_dataFileLock);
            notice.swap(g_notice);
        }
        if (!notice.empty()) ShowMessageDialog(BoxOwner(), L"MESSAGEOK", L"WARNING", notice.c_str());
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void CreateDataFileNoticeWindow()
{
    if (g_hwndNotice && IsWindow(g_hwndNotice)) return;
    static int bRegistered = 0;
    if (!bRegistered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DataFileNoticeWndProc;
        wc.hInstance = hInst;
        wc.lpszClassName = L"DataFileNoticeWnd";
        bRegistered = RegisterClass(&wc) ? 1 : 0;
        if (!bRegistered) return;
    }
    g_hwndNotice = CreateWindow(L"DataFileNoticeWnd", L"", WS_POPUP, 0, 0, 1, 1, nullptr, 0, hInst, nullptr);
}

namespace {

// A background sync of the handle of generation nGeneration failed: told as a failed write only while that handle is
// still the data file. The check and the report under the file's lock, so that a put-back or a rewrite that replaces
// the handle (and starts the run's reports anew) comes wholly before or wholly after it; the syncer is never the
// user-interface thread, so the report only notes and posts.
void ReportSyncFailureOf(unsigned nGeneration)
{
    std::lock_guard<std::mutex> g(g_dataFileLock);
    if (nGeneration != g_nGeneration) return;
    bDataFileWriteFailed = 1;
    int expected = 0;
    if (!g_bFailureReported.compare_exchange_strong(expected, 1)) return;
    if (g_hwndNotice)
        PostMessage(g_hwndNotice, WM_DATAFILE_ERROR, (WPARAM)nGeneration, kFailureOfGeneration);
    else if (hwndLog)
        PostMessage(hwndLog, WM_DATAFILE_ERROR, 0, 0);
}

}  // namespace

void ReportDataFileError()
{
    bDataFileWriteFailed = 1;
    int expected = 0;
    if (!g_bFailureReported.compare_exchange_strong(expected, 1)) return;
    if (IsUserInterfaceThread()) {
        ShowFileErrorBox();
    } else if (g_hwndNotice) {
        PostMessage(g_hwndNotice, WM_DATAFILE_ERROR, 0, 0);
    } else if (hwndLog) {
        // Without the notice window the session's own window learns of it; it shows nothing itself.
        PostMessage(hwndLog, WM_DATAFILE_ERROR, 0, 0);
    }
}

int BeginDataFileRun()
{
    bDataFileWriteFailed = 0;
    g_bFailureReported = 0;
    // A file deleted (or its folder removed) since the pause is put back first, from the kept copy when the disk's
    // is not trusted: the rewrite below replaces only the file itself, where it is.
    if (!CheckDataFileAtPath()) return 0;
    // After a failure the file is written anew, with the bytes the disk may have lost, before the run writes.
    std::unique_lock<std::mutex> g(g_dataFileLock);
    g_syncDone.wait(g, [] { return !g_bSyncing; });
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE || !g_copy.bUntrusted || WriteAnewFromCopy(h)) return 1;
    g.unlock();
    ReportDataFileError();
    return 0;
}

// FlushDataFile; bTell false where no window can show the box (the failure is noted all the same).
static int FlushOpenDataFile(bool bTell)
{
    bool bGrew = false;
    SyncOutcome outcome = SyncOpenDataFile(true, nullptr, &bGrew);
    // A handle put back during the sync is synced itself.
    if (outcome == SyncOutcome::None) outcome = SyncOpenDataFile(true, nullptr, &bGrew);
    // What the readers wrote meanwhile is synced in the background at once.
    if (bGrew) Syncer().SyncNextAtOnce();
    if (outcome == SyncOutcome::None) return 0;
    if (outcome == SyncOutcome::Failed || bDataFileWriteFailed) {
        if (bTell)
            ReportDataFileError();
        else
            bDataFileWriteFailed = 1;
        return 0;
    }
    return 1;
}

int FlushDataFile() { return FlushOpenDataFile(true); }

int WriteDataRecords(const char *pRecords, int nCount)
{
    if (nCount <= 0) return 0;
    DWORD len = (DWORD)nCount * (DWORD)DataRecordBytes();
    std::unique_lock<std::mutex> g(g_dataFileLock);
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE) return 0;
    bool ok = true;
    DWORD dwError = ERROR_GEN_FAILURE;
    if (g_nCutBackTo >= 0) {
        if (SetEndOfFileAt(h, g_nCutBackTo))
            g_nCutBackTo = -1;
        else
            ok = false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (ok) ok = GetFileInformationByHandle(h, &info) != 0;
    if (ok) {
        DWORD written = 0;
        ok = WriteFile(h, pRecords, len, &written, nullptr) && written == len;
        if (!ok) dwError = GetLastError();
        // A write that failed part way (a full disk) is cut back to the file's size before it, the last whole
        // record, so that nothing written later is shifted.
        const int64_t nBefore = ((int64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
        if (!ok && written > 0 && !SetEndOfFileAt(h, nBefore)) g_nCutBackTo = nBefore;
        if (ok) KeepWritten(pRecords, len);
        // A file deleted while open is put back by the user-interface thread (its bytes are still all here).
        if (info.nNumberOfLinks == 0 && g_hwndNotice && !g_bLossPosted.exchange(1))
            PostMessage(g_hwndNotice, WM_DATAFILE_LOST, 0, 0);
    }
    // A full disk refuses the bytes before they reach the file; any other failure leaves what was written before
    // in doubt.
    if (!ok) g_bDiskFull = dwError == ERROR_DISK_FULL;
    if (!ok && dwError != ERROR_DISK_FULL) g_copy.bUntrusted = true;
    g.unlock();
    if (!ok) {
        ReportDataFileError();
        return 0;
    }
    Syncer().Request();
    return 1;
}

// Makes every folder of a drive path (C:\a\b\name: C:, C:\a, C:\a\b) that is missing.
static void MakeFoldersOf(const wchar_t *szPath)
{
    wchar_t szFolder[261];
    for (size_t i = 1; i < 261 && szPath[i]; i++) {
        if (szPath[i] != L'\\') continue;
        wmemcpy(szFolder, szPath, i);
        szFolder[i] = 0;
        CreateDirectory(szFolder, nullptr);
    }
}

// Writes a new file at szPath (which must not exist): the first nOldBytes of the open file hOld (all of them when
// -1), then pTail's bytes, synced; returns its handle with hOld's read offset, or INVALID_HANDLE_VALUE (nothing left
// behind) when it fails, *pdwError then saying why.
static HANDLE WriteDataFileAnew(HANDLE hOld, const wchar_t *szPath, int64_t nOldBytes, const std::vector<char> *pTail,
                                DWORD *pdwError)
{
    DWORD dwIgnored = 0;
    if (!pdwError) pdwError = &dwIgnored;
    HANDLE hNew = CreateFile(szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (hNew == INVALID_HANDLE_VALUE) {
        *pdwError = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    int64_t nReadAt = 0;
    bool ok = SetFilePointerEx(hOld, 0, &nReadAt, FILE_CURRENT) && SetFilePointerEx(hOld, 0, nullptr, FILE_BEGIN);
    if (ok && nOldBytes < 0) ok = GetFileSizeEx(hOld, &nOldBytes);
    std::vector<char> buffer(65536);
    for (int64_t nLeft = nOldBytes; ok && nLeft > 0;) {
        DWORD got = 0, put = 0;
        const DWORD want = (DWORD)std::min<int64_t>(nLeft, (int64_t)buffer.size());
        ok = ReadFile(hOld, buffer.data(), want, &got, nullptr) && got == want &&
             WriteFile(hNew, buffer.data(), got, &put, nullptr) && put == got;
        nLeft -= got;
    }
    DWORD put = 0;
    const DWORD nTail = pTail ? (DWORD)pTail->size() : 0;
    if (ok && nTail > 0) ok = WriteFile(hNew, pTail->data(), nTail, &put, nullptr) && put == nTail;
    int64_t nNewSize = -1;
    ok = ok && GetFileSizeEx(hNew, &nNewSize) && nNewSize == nOldBytes + nTail && FlushFileBuffers(hNew);
    *pdwError = ok ? ERROR_SUCCESS : GetLastError();
    SetFilePointerEx(hOld, nReadAt, nullptr, FILE_BEGIN);
    if (!ok) {
        CloseHandle(hNew);
        DeleteFile(szPath);
        return INVALID_HANDLE_VALUE;
    }
    SetFilePointerEx(hNew, nReadAt, nullptr, FILE_BEGIN);
    return hNew;
}

// Why the open file could not be put back where the operator finds it.
enum class LostWhy { None, Deleted, DeletedNoRoom, CardGone };

// CheckDataFileAtPath; bTell false where no window can show a box (the file is put back all the same). A deleted
// file whose name another file took is written beside it under a kept name. bAtEnd: the session ends, and the
// survey's last copy with it: a failure is left to the end to tell (*pWhy).
static int PutBackIfLost(bool bTell, bool bAtEnd, LostWhy *pWhy = nullptr)
{
    if (pWhy) *pWhy = LostWhy::None;
    wchar_t szName[261];
    // Open under its name (renamed or not): it goes on as it is, without waiting for a write under way.
    FilePlace place = PlaceOfOpenFile(hDataFile, szName);
    if (place == FilePlace::Named || place == FilePlace::Unknown) return 1;
    std::unique_lock<std::mutex> g(g_dataFileLock);
    HANDLE hOld = hDataFile;
    place = PlaceOfOpenFile(hOld, szName);
    if (place == FilePlace::Named || place == FilePlace::Unknown) return 1;
    std::wstring told;
    DWORD dwError = ERROR_SUCCESS;
    HANDLE hNew = INVALID_HANDLE_VALUE;
    if (place == FilePlace::Deleted) {
        // Every byte into a new file at its path, its folders made again.
        MakeFoldersOf(szDataFilePath);
        hNew = WriteSurveyAnew(hOld, szDataFilePath, &dwError);
        if (hNew != INVALID_HANDLE_VALUE)
            told = kPutBackText;
        else if (dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS)
            hNew = KeepSurveyBeside(hOld,
                                    L"The data file was deleted from the disk,\r\nand another file now has its "
                                    L"name.\r\nIt has been written back as ",
                                    L";\r\nnothing was lost.", &told, &dwError);
    } else {
        hNew = TakeSurveyAtItsPath(hOld, &told, &dwError);
    }
    if (hNew != INVALID_HANDLE_VALUE) {
        // The same bytes at the same places: what is kept of them, and whether the disk is trusted, go on (a file
        // written from the kept copy is trusted).
        TakeWrittenSurvey(hNew);
        g.unlock();
        CloseHandle(hOld);
        if (bTell && !told.empty()) ShowMessageDialog(BoxOwner(), L"MESSAGEOK", L"WARNING", told.c_str());
        return 1;
    }
    g.unlock();
    if (pWhy)
        *pWhy = place == FilePlace::Detached      ? LostWhy::CardGone
                : dwError == ERROR_DISK_FULL ? LostWhy::DeletedNoRoom
                                             : LostWhy::Deleted;
    // Told once per recording run, like a failed write; the session drops to stand-by.
    bDataFileWriteFailed = 1;
    int expected = 0;
    if (bTell && !bAtEnd && g_bFailureReported.compare_exchange_strong(expected, 1))
        ShowFileErrorBox(place == FilePlace::Detached ? kCardGoneText : kNotPutBackText);
    return 0;
}

int CheckDataFileAtPath() { return PutBackIfLost(true, false); }

// The survey could not be put back at the session's end: the box says what is on the card; Yes to try again.
static bool AskToTryAgain(LostWhy why)
{
    const wchar_t *szText = kDeletedEndText;
    if (why == LostWhy::DeletedNoRoom) szText = kDeletedNoRoomEndText;
    if (why == LostWhy::CardGone) {
        std::lock_guard<std::mutex> g(g_dataFileLock);
        szText = g_copy.nSynced == g_copy.nEnd && !g_copy.bUntrusted ? kCardGoneSavedEndText : kCardGoneMissingEndText;
    }
    return ShowMessageDialog(BoxOwner(), L"MESSAGEYESNO", L"FILE ERROR", szText) == 1;
}

int EndDataFile(int bTell)
{
    if (hDataFile.load() == INVALID_HANDLE_VALUE) return 1;
    // Closing a deleted file would drop its last name, and one whose card was pulled its last records: it is put
    // back first, for as long as the operator asks to try again.
    bool bPutBack = false;
    for (;;) {
        LostWhy why = LostWhy::None;
        bPutBack = PutBackIfLost(bTell != 0, true, &why) != 0;
        if (bPutBack || !bTell || !AskToTryAgain(why)) break;
    }
    // After a failed sync (this one or one before) the file is written anew here, and once more by the close, which
    // tells the operator when that fails too.
    FlushOpenDataFile(false);
    const bool bWhole = CloseOpenDataFile(bTell != 0 && bPutBack);
    return bPutBack && bWhole ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Record building
// ---------------------------------------------------------------------------------------------------------------
void BeginRecord(char *szRecord, char fill)
{
    int L = DataRecordBytes();
    memset(szRecord, fill, (size_t)L);
    szRecord[NewlineIndex()] = '\n';
    // Bytes after the line feed (a record length above the newline index + 1) stay filled.
}

void PutRecordText(char *szRecord, int nIndex, int nWidth, const char *szText)
{
    int nl = NewlineIndex();
    if (nIndex < 0 || nWidth <= 0 || !szText) return;
    for (int i = 0; i < nWidth && szText[i] != 0; i++) {
        int pos = nIndex + i;
        if (pos >= nl) break;
        szRecord[pos] = szText[i];
    }
}

void PutRecordField(char *szRecord, int nIndex, int nWidth, const char *szFormat, ...)
{
    char szText[128];
    va_list ap;
    va_start(ap, szFormat);
    int n = vsnprintf(szText, sizeof szText, szFormat, ap);
    va_end(ap);
    // A text that could not be formatted leaves the field as it was.
    if (n < 0) return;
    PutRecordText(szRecord, nIndex, nWidth, szText);
}

void PutRecordDigit(char *szRecord, int nIndex, int nValue, int nBlankBelow0)
{
    if (nBlankBelow0 && nValue < 0) {
        PutRecordText(szRecord, nIndex, 1, " ");
        return;
    }
    char szDigit[16];
    int n = snprintf(szDigit, sizeof szDigit, "%1d", nValue);
    if (n > 0 && n < (int)sizeof szDigit) PutRecordText(szRecord, nIndex, 1, szDigit);
}

void PutRecordTick(char *szRecord, DWORD dwTick)
{
    PutRecordField(szRecord, NewlineIndex() - 10, 10, "%10lu", (unsigned long)dwTick);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading back
// ---------------------------------------------------------------------------------------------------------------
int ReadDataRecord(char *szRecord)
{
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD L = (DWORD)DataRecordBytes();
    DWORD got = 0;
    if (!ReadFile(h, szRecord, L, &got, nullptr)) return 0;
    if (got < L) {
        szRecord[got] = 0;
        return 0;
    }
    szRecord[NewlineIndex()] = 0;
    return 1;
}

int ReadMapPointValue(const char *szRecord, double *pdValue)
{
    const int nFirst = 2, nWidth = 14, nl = NewlineIndex();
    if (!szRecord || nl < nFirst + nWidth) return 0;
    // Leading blanks, a sign, digits with at most one point, and nothing but blanks after the number: first to the
    // end of the field, then up to the line feed. The digits are gathered on the way as one whole number with its
    // count of decimals.
    int i = nFirst;
    const int nEnd = nFirst + nWidth;
    while (i < nEnd && szRecord[i] == ' ') ++i;
    const int nStart = i;
    if (i < nEnd && (szRecord[i] == '+' || szRecord[i] == '-')) ++i;
    int nDigits = 0, nDecimals = 0;
    bool bPoint = false;
    long long nWhole = 0;
    for (; i < nEnd; ++i) {
        const unsigned nDigit = (unsigned)(unsigned char)szRecord[i] - '0';
        if (nDigit <= 9) {
            if (++nDigits <= 15) {
                nWhole = nWhole * 10 + nDigit;
                nDecimals += bPoint;
            }
        } else if (szRecord[i] == '.' && !bPoint) {
            bPoint = true;
        } else {
            break;
        }
    }
    if (nDigits == 0) return 0;
    const int nStop = i;
    static const std::array<char, DATA_RECORD_MAX> achBlanks = [] {
        std::array<char, DATA_RECORD_MAX> a;
        a.fill(' ');
        return a;
    }();
    if (nl > nStop && memcmp(szRecord + nStop, achBlanks.data(), (size_t)(nl - nStop)) != 0) return 0;
    if (!pdValue) return 1;
    // With at most 15 digits the whole number is exact in a double, and so is a power of ten up to 10^22, so one
    // division rounds as the text conversion does and gives the same value bit for bit. The field holds at most 14
    // characters; longer numbers go the slow way.
    if (nDigits <= 15) {
        static const double adPowerOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        double d = (double)nWhole / adPowerOfTen[nDecimals];
        *pdValue = szRecord[nStart] == '-' ? -d : d;
        return 1;
    }
    char szNumber[16];
    memcpy(szNumber, szRecord + nStart, (size_t)(nStop - nStart));
    szNumber[nStop - nStart] = 0;
    *pdValue = TextToDouble(szNumber);
    return 1;
}

void BeginDataFileScan(DataFileScan *pScan)
{
    pScan->nFill = 0;
    pScan->nPos = 0;
    pScan->bEnd = 0;
    HANDLE h = hDataFile;
    if (h == INVALID_HANDLE_VALUE || SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        pScan->bEnd = 1;
}

int NextScanRecord(DataFileScan *pScan, char *szRecord)
{
    DWORD L = (DWORD)DataRecordBytes();
    while (pScan->nFill - pScan->nPos < L) {
        if (pScan->bEnd) return 0;
        // Keep the part record, refill behind it.
        DWORD rest = pScan->nFill - pScan->nPos;
        memmove(pScan->achBuffer, pScan->achBuffer + pScan->nPos, rest);
        pScan->nFill = rest;
        pScan->nPos = 0;
        DWORD room = (DWORD)sizeof pScan->achBuffer - rest;
        room -= room % L;
        DWORD got = 0;
        HANDLE h = hDataFile;
        if (h == INVALID_HANDLE_VALUE || !ReadFile(h, pScan->achBuffer + rest, room, &got, nullptr) || got == 0) {
            pScan->bEnd = 1;
            return 0;
        }
        pScan->nFill += got;
    }
    memcpy(szRecord, pScan->achBuffer + pScan->nPos, L);
    szRecord[NewlineIndex()] = 0;
    pScan->nPos += L;
    return 1;
}
