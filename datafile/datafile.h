// Data files: the open file, fixed-length record building and writing, header and line blocks, naming, creation,
// append checks and the extent scan.
#pragma once

#include <atomic>

#include "datafile/record_length.h"
#include "logscreen/run_settings.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------------------------------------------
// The open data file
// ---------------------------------------------------------------------------------------------------------------
// The open data file; INVALID_HANDLE_VALUE when none. Opened and closed on the user-interface thread only; reader
// threads write through the record writers below.
extern std::atomic<HANDLE> hDataFile;
extern wchar_t szDataFilePath[261];  // drive path of the open data file
extern char szDataFileName[264];     // the file's name without folder and extension (low bytes)
extern int bLongFileName;            // 1 when the name has more than 10 characters
extern char szFileNameTail[16];      // characters 11 to 20 of such a name

// 1 once a write or sync of the open file has failed (reported once); cleared when a file is opened and when
// recording starts (BeginDataFileRun).
extern std::atomic<int> bDataFileWriteFailed;

// Posted when a write or flush failed to the data file's own notice window, which sends it to hwndLog (the session
// drops to stand-by) and then shows the FILE ERROR box on the user-interface thread.
#define WM_DATAFILE_ERROR (WM_USER + 40)

// Record kinds (byte 0).
#define RECORD_TAG_FILENAME 'H'
#define RECORD_TAG_GPS 'G'
#define RECORD_TAG_OFFSET 'O'
#define RECORD_TAG_FILTER_FACTOR 'I'
#define RECORD_TAG_LINE 'L'
#define RECORD_TAG_START_STATION 'B'
#define RECORD_TAG_DIRECTION 'A'
#define RECORD_TAG_DATE_TIME 'Z'
#define RECORD_TAG_TIME '*'
#define RECORD_TAG_STATION 'S'
#define RECORD_TAG_EVENT 'X'
#define RECORD_TAG_COMMENT 'C'
#define RECORD_TAG_TEXT_FIRST '@'
#define RECORD_TAG_TEXT_NEXT '#'
#define RECORD_TAG_TEXT_END '!'
#define RECORD_TAG_BAD_TEXT_FIRST '?'
#define RECORD_TAG_BAD_TEXT_NEXT '"'
#define RECORD_TAG_MAP_POINT '{'
#define RECORD_TAG_TILT '~'
#define RECORD_TAG_TILT_RAW '\\'

// Largest record length of any build (65) with room to spare; record buffers are this size.
#define DATA_RECORD_MAX 80

// Opens szDataFilePath for reading and writing (created when missing) into hDataFile and clears the failure
// report. Returns 1 on success; 0 (hDataFile invalid) otherwise.
int OpenDataFileHandle();
// A copy of the file at szName (a drive path) that a rewrite cut short left under "<name>~" is never deleted: it is
// moved to "<stem>_kept<n>.<ext>", where the file chooser shows it, and the operator told in a WARNING box (also
// when it has to stay where it is). 1 when no such copy is left under the "~" name; 0 when it stays there.
int KeepDataFileTwin(const wchar_t *szName);
// Closes the open data file (waits for a writer in progress); hDataFile becomes invalid. When the disk's copy is not
// trusted, the file is written anew first (as FlushDataFile does); when that fails a box tells the operator that the
// file's last records may be missing.
void CloseDataFile();
// Ends the open data file; every way out with a file open (E&xit, the window's close, the program's end) ends it
// here: a file deleted while open or whose card was pulled is put back (CheckDataFileAtPath; a deleted file whose
// name another file took is written beside it under a kept name, and the box says where; when it cannot be put
// back, a box says what is on the card and asks to try again), after a failed sync it is written anew, it is synced
// (FlushDataFile) and closed (CloseDataFile). bTell 0 where no window can show a box: every repair is made all the
// same, only the boxes are left out. Returns 1 when the file is whole on the disk under its name (also when
// none was open); 0 when it could not be put back or its last records may be missing.
int EndDataFile(int bTell);
// A new file whose opening block could not be written: closed as it is (nothing of it is kept) and deleted.
void DiscardNewDataFile();
// The end of an existing file opened for appending, read without changing it. A power cut between the file system's
// commit and the program's sync leaves whole records of nothing but NULs after the last record written, and may end
// the file inside a record (at a page edge): a part record.
struct DataFileEnd {
    int64_t nSize;           // the file's size
    int64_t nLastRecordEnd;  // the end of its last whole record that is not all NUL (0: it holds none)
    int bLineFeeds;          // its first record and that last one have their line feed where this build's records do
    int bTextTail;           // the bytes after its last whole record hold a line feed or a carriage return: a line
                             // someone added (a cut leaves a part of a record, which holds neither)
};
// 1 with *pEnd filled; 0 when the file could not be read.
int ReadDataFileEnd(DataFileEnd *pEnd);
// A file accepted for appending (or started anew, having no record): what follows its last whole record that is not
// all NUL (all-NUL records, a part record at the very end) is cut off and the cut synced; nothing else is touched.
// Bytes after the last whole record that hold a line feed or a carriage return are no part record: nothing is cut,
// and 0 is returned (not reported as a failed write).
// Waits for a sync under way; no sync begun before the cut books anything after it. 1 when done (or nothing to cut);
// 0 when the file could not be read, cut or synced, reported like a failed write.
int CutDataFileAfterLastRecord();
// Makes everything written so far durable (fsync). A failure is reported like a failed write. Returns 1 on success
// (0 also when a write of this run failed). Besides, every write is synced in the background within about a second
// (its failure reported the same way); what was written while a sync ran is synced right after it. After a failed write or sync the disk's copy of the file is not trusted: the
// program keeps the bytes written since the last sync that succeeded, and the next flush or run writes the file
// anew (what that sync covered, then the bytes kept), syncs it and puts it in its place: under the name the file
// has now, over nothing but the file itself. When the disk has no room for a second copy, the file is cut back to
// what that sync covered and the bytes kept are written again in place, then synced; a failure for lack of space is
// told as a full disk.
int FlushDataFile();
// For tests: background syncs of the open data file made so far, and the file size the latest successful one
// covered.
long DataFileSyncCount();
long long DataFileSyncedSize();
// For tests: 1 while a write waits for its background sync until the rest after the sync before has run.
int DataFileSyncResting();
// For benchmarks: the background syncs on (1, the start) or off (0).
void SetDataFileSyncs(int bOn);
// For tests: the least time between the starts of two background syncs (1000 ms at the start). A sync the file grew
// during is followed by the next at once, whatever this is; the one after that keeps the rest again.
void SetDataFileSyncRest(int nMilliseconds);
// Reports a failed write or flush once per opened file and recording run: WM_DATAFILE_ERROR sent to hwndLog, then
// the "FILE ERROR" box, on the user-interface thread (handed over when called from another thread).
void ReportDataFileError();
// A recording run starts: the failure flag is cleared and the next failure is reported again. A file deleted since
// (or its folder) is put back first (CheckDataFileAtPath). After a failed write or sync, the file is then written
// anew with what was written since the last sync that succeeded (FlushDataFile). Returns 1 when the run may write;
// 0 when the put-back or that sync failed (reported in a box).
int BeginDataFileRun();
// User-interface thread: whether the open file is still on the disk. A file renamed or moved goes on as it is; a
// file deleted while open (or with its folder) is written back at szDataFilePath from the open handle (the bytes
// after the last good sync from the program's copy when the disk's is not trusted), its folders made again, the
// operator told in a box, and logging goes on: 1 (also when no file is open). When another file took its name, it
// is written beside it under "<stem>_kept<n>.<ext>", which becomes szDataFilePath, and the box says so. A file whose card was pulled (its file
// system gone) is taken up at szDataFilePath when the file there is the survey up to the last good sync: the bytes
// after it are written after it; another file there: the survey is written beside it under "<stem>_kept<n>.<ext>",
// which becomes szDataFilePath, and the operator told. When it cannot be written back: WM_DATAFILE_ERROR to hwndLog
// (drop to stand-by), the "FILE ERROR" box (once per run), 0.
int CheckDataFileAtPath();

// ---------------------------------------------------------------------------------------------------------------
// Record building: a record is nDataRecordLength bytes, blank-filled, each field at its own index and cut to its
// width, the line feed at nDataRecordNewline. Nothing is ever placed at or past the line feed.
// ---------------------------------------------------------------------------------------------------------------
// nDataRecordLength kept within 2 .. DATA_RECORD_MAX: the bytes of one record as written and read.
int DataRecordBytes();
// Fills nDataRecordLength bytes with `fill` and puts the line feed last.
void BeginRecord(char *szRecord, char fill = ' ');
// Places up to nWidth characters of szText at nIndex (a shorter text leaves the rest of the field as it was).
void PutRecordText(char *szRecord, int nIndex, int nWidth, const char *szText);
// Formats (printf) and places the result as PutRecordText does; a text that cannot be formatted is not placed.
void PutRecordField(char *szRecord, int nIndex, int nWidth, const char *szFormat, ...)
    __attribute__((format(printf, 4, 5)));
// A one-digit setting: "%1d" of the value, cut to one character; nBlankBelow0 1 writes a blank for a negative value.
void PutRecordDigit(char *szRecord, int nIndex, int nValue, int nBlankBelow0 = 0);
// The tick as "%10lu" in the ten bytes before the line feed.
void PutRecordTick(char *szRecord, DWORD dwTick);

// Writes whole records (nCount x nDataRecordLength bytes) to the open file in one write. Returns 1 when they were
// written, 0 when no file is open or the write failed (the failure is reported; the file is left at its size
// before the write, never with a part record).
int WriteDataRecords(const char *pRecords, int nCount);
inline int WriteDataRecord(const char *szRecord) { return WriteDataRecords(szRecord, 1); }

// Reads the next whole record at the read offset of the open file into szRecord (nDataRecordLength bytes, a zero
// at nDataRecordNewline). Returns 1 for a whole record, 0 at the end (a short read).
int ReadDataRecord(char *szRecord);

// The coordinate of a map-point record ('{', its letter, the number "%14.3f" in characters 2..15): 1 with *pdValue
// set when the field holds a plain decimal number and the record holds nothing but blanks after it up to the line
// feed; 0 for anything else (a damaged record). Every reader of map-point records reads them through this.
int ReadMapPointValue(const char *szRecord, double *pdValue);

// Buffered sequential scan of the open file from its start; uses the file's read offset, never its writers.
struct DataFileScan {
    char achBuffer[65536];
    DWORD nFill;
    DWORD nPos;
    int bEnd;
};
void BeginDataFileScan(DataFileScan *pScan);
// Next whole record, zero at nDataRecordNewline; 0 at the end (a trailing part record is not returned).
int NextScanRecord(DataFileScan *pScan, char *szRecord);

// Wrap-safe "tick is not earlier than start" on the 32-bit tick count.
inline bool TickNotBefore(DWORD dwTick, DWORD dwStart) { return (int32_t)(dwTick - dwStart) >= 0; }

// ---------------------------------------------------------------------------------------------------------------
// Record writers
// ---------------------------------------------------------------------------------------------------------------
int WriteTaggedRecord(const wchar_t *szLabel, char chKind);
int WriteTextRecord(const char *szText, DWORD dwTick, char chFirst, char chNext, char chEnd, char chFlag);
int WriteStationRecord();
int WriteOffsetRecords(double dNew1, double dNew2, double dNew3, double dNew4, double dOld1, double dOld2,
                       double dOld3, double dOld4);
int WriteTimeRecord();
int WriteMarkerRecords(char chKind, int nSet, double dValue1, double dValue2, double dValue3, double dValue4);
int WriteEm38Mk2OffsetLines();
int WriteEmRawRecord();
// The same for a frame and tick the caller holds (the copy a posted reading carries).
int WriteEmRawRecordOf(const char *pFrame, DWORD dwTick);
int WriteEm34RawRecords();
int WriteEm38Mk2RawRecord(const char *pFrame);

// Header block (bAppended 1 after an accepted append; 0 new file; -1 a file of foreign origin) and line block.
int WriteDataFileHeader(int bAppended);
int WriteLineHeader();

// File tag of the build ("ZNTMK2  W"), its format number ("228") and the data-file extension ("T61").
const char *DataFileTag();
const char *DataFileFormatNumber();
const wchar_t *DataFileExtension();

// ---------------------------------------------------------------------------------------------------------------
// Naming, creation and completion
// ---------------------------------------------------------------------------------------------------------------
// Prepares the shared save-file record and the data file's notice window; once, when the logging screen is made.
void InitOpenFileRecord(HWND hwndOwner);
// The proposed name (date, "_", first free counter) into szName (260 characters).
void MakeDefaultDataFileName(HWND hwndOwner, wchar_t *szName);
// 0 new file created and prepared (also an existing one that holds no record: emptied and started as a new file); 1
// existing file open for the append flow; -1 cancelled (hDataFile invalid), a refused file (hDataFile invalid) or a
// file of foreign origin started afresh at its end (hDataFile open).
int CreateDataFileDialog(HWND hwndOwner);

// Outcome of CompleteDataFileOpen.
enum {
    DATAFILE_NEW = 0,          // new file written and flushed: stand-by
    DATAFILE_TAKEN_OVER = 1,   // file of foreign origin started afresh at its end, operator told: stand-by
    DATAFILE_APPENDED = 2,     // header block appended and flushed: stand-by; rebuild the map when GPS is on
    DATAFILE_NOT_OPEN = 3,     // cancelled, refused or not fitting the map: monitoring, no file open
    DATAFILE_WRITE_FAILED = 4  // the file could not be written (FILE ERROR shown): monitoring, no file open
};
// Finishes the data-file command after CreateDataFileDialog: the origin notice, the append check, the extent
// check (before anything is changed), the cut of what a power cut left after the last record, the appended header
// block, line block and time record, the flush and the settings save. Leaves nRecordingState and the buttons to the caller.
int CompleteDataFileOpen(HWND hwndOwner, int nDialogResult);

// ---------------------------------------------------------------------------------------------------------------
// Append checks and the extent scan: 0 the file may be appended to, 1 refused (file closed).
// ---------------------------------------------------------------------------------------------------------------
int CheckAppendFileEm31Em38(HWND hwndOwner);
int CheckAppendFileEm61Lx2(HWND hwndOwner);
int CheckAppendFileEm61Mk2(HWND hwndOwner);
int CheckAppendFileGrad(HWND hwndOwner);
// The append check of the build's instrument (0 for the instruments without one).
int CheckAppendFileForInstrument(HWND hwndOwner);
// 1 the file fits the map (count reported, nGpsPositionCount set); 0 refused (box shown; the caller closes).
int CheckDataFileFitsMap(HWND hwndOwner);
// Everything the append and extent checks and the append itself may change: the zone in force, the first fix in
// that zone, the map origin, the extent, the position count and the values the run replaces (with what is kept of
// them). Taken before the checks and put back when the append does not go ahead, so a refused or unwritten file
// leaves the run exactly as it was.
struct AppendPlacement {
    int nZone, nZoneFirstFix;
    double dFirstX, dFirstY, dOriginX, dOriginY;
    double dMinX, dMaxX, dMinY, dMaxY;
    int nPositions;
    RunValues runValues;
};
AppendPlacement SaveAppendPlacement();
void RestoreAppendPlacement(const AppendPlacement &placement);
