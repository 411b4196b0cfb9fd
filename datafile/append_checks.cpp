// Append checks: the header records of an existing data file against the current settings, per instrument family.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/core.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utm.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "map/map_state.h"

// Record-layout families. EM31-MK2, EM38 and EM38-MK2 share one layout, and the other instruments
// each have their own; CheckAppendFileForInstrument maps nInstrumentType onto them.
enum AppendFamily { FAMILY_EM31_EM38, FAMILY_EM61LX2, FAMILY_EM61MK2, FAMILY_GRAD };

// Names for refusal boxes, indexed by a setting's value. The file's side indexes these tables
// directly, because the upper bound DigitAt is given for each field keeps the value inside its
// table; the selected side goes through NameOf.
static const wchar_t *const kComponentNames[] = {L"Both", L"Inphase"};
static const wchar_t *const kEm31TypeNames[] = {L"Standard", L"Short"};
static const wchar_t *const kEm38Mk2TypeNames[] = {L"EM38-MK2", L"EM38-MK2-1"};
static const wchar_t *const kEm61Lx2TypeNames[] = {L"Standard", L"Standard N.C.C"};
static const wchar_t *const kSensorSizeNames[] = {L"1 x 0.5 m", L"0.5 x 1.0 m", L"1 x 1 m", L"0.5 x 0.5 m",
                                                  L"Hand Held"};
static const wchar_t *const kEm61Mk2TypeNames[] = {L"Standard", L"High Power", L"Standard N.C.C", L"HP N.C.C."};
static const wchar_t *const kUnitNames[] = {L" Meters", L" Feet", L" US Survey Feet"};
static const wchar_t *const kGpsFormatNames[] = {L"GGA/GSA", L"GGA", L"POS", L"LLK", L"LLQ",
                                                 L"GLL", L"GGK", L"Pseudo GGA", L"Pseudo GLL"};
static const wchar_t *const kDipoleNames[] = {L"Vertical", L"Horizontal"};

// A setting's name, or "?" for a value outside its table.
static const wchar_t *NameOf(const wchar_t *const *names, int count, int value)
{
    return (value >= 0 && value < count) ? names[value] : L"?";
}

// Closes the file and shows the refusal; returns 1.
static int Refuse(HWND owner, const wchar_t *szText)
{
    // The box comes before the close. The result of 1 lets every check end with return
    // Refuse(...), which passes the refused result straight to the caller.
    ShowMessageDialog(owner, L"MESSAGEOK", L"WARNING", szText);
    CloseDataFile();
    return 1;
}

// Refusal for a record that is missing, carries the wrong tag or holds a field out of range, e.g.
// "File Record # 3 invalid." between the format line and the closing line.
static int RefuseRecord(HWND owner, int nRecord)
{
    wchar_t szLine[64];
    swprintf(szLine, 64, L"File Record # %d invalid.", nRecord);
    wchar_t szText[256];
    swprintf(szText, 256, L"%ls\r\n%ls\r\n%ls", L"Invalid File Format.", szLine, L"The file will be closed.");
    return Refuse(owner, szText);
}

// The digit at nIndex of a record, or -1 when it is no digit from 0 to nMax.
static int DigitAt(const char *rec, int nIndex, int nMax)
{
    // The unsigned char cast keeps bytes above 127 positive so they fail the range test. A blank
    // gives 32 - 48 = -16, and so -1.
    int d = (unsigned char)rec[nIndex] - '0';
    return (d >= 0 && d <= nMax) ? d : -1;
}

// The number written in bytes nFrom .. nFrom + nCount - 1 of a record.
static double NumberAt(const char *rec, int nFrom, int nCount)
{
    char sz[32];
    // At most 31 bytes are taken so that the copy and its terminator fit sz.
    int n = nCount < 31 ? nCount : 31;
    memcpy(sz, rec + nFrom, (size_t)n);
    sz[n] = 0;
    // Leading blanks are no part of the number.
    const char *p = sz;
    while (*p == ' ') p++;
    char szTrim[32];
    snprintf(szTrim, sizeof szTrim, "%s", p);
    // Trailing blanks are cut as well, so "  1.25 " reaches TextToDouble as "1.25".
    for (int i = (int)strlen(szTrim) - 1; i >= 0 && szTrim[i] == ' '; i--) szTrim[i] = 0;
    return TextToDouble(szTrim);
}

// Label for the enabled-state message, chosen by nInstrumentType rather than by family.
static const wchar_t *InstrumentName()
{
    switch (nInstrumentType) {
    case INSTRUMENT_EM31MK2: return L"EM31-MK2";
    case INSTRUMENT_EM38: return L"EM38";
    case INSTRUMENT_EM38MK2: return L"EM38-MK2";
    case INSTRUMENT_EM61LX2: return L"EM61-LX2";
    case INSTRUMENT_EM61MK2: return L"EM61-MK2";
    case INSTRUMENT_GRAD601: return L"Grad601";
    default: return L"Instrument";
    }
}

// " %s %s\r\n %s %s\r\n %s" refusal of one instrument setting.
static int RefuseSetting(HWND owner, const wchar_t *szFileLabel, const wchar_t *szFileName,
                         const wchar_t *szSelectedLabel, const wchar_t *szSelectedName)
{
    wchar_t szText[256];
    swprintf(szText, 256, L" %ls %ls\r\n %ls %ls\r\n %ls", szFileLabel, szFileName, szSelectedLabel, szSelectedName,
             L"Please adjust the configuration. ");
    return Refuse(owner, szText);
}

// Only the leading bytes of record 1 are compared, so whatever follows the tag is free. The
// EM31/EM38 family picks its tag by the selected instrument.
static bool TagMatches(const char *rec, AppendFamily family)
{
    switch (family) {
    case FAMILY_EM31_EM38:
        if (nInstrumentType == INSTRUMENT_EM31MK2) return strncmp(rec, "ZNT31", 5) == 0;
        if (nInstrumentType == INSTRUMENT_EM38MK2) return strncmp(rec, "ZNT38MK2", 8) == 0;
        // EM38: its own tag followed by a blank, so that EM38-MK2 files ("ZNT38MK2") are not taken.
        return strncmp(rec, "ZNT38 ", 6) == 0;
    case FAMILY_EM61LX2: return strncmp(rec, "ZNTLX", 5) == 0;
    case FAMILY_EM61MK2: return strncmp(rec, "ZNTMK2", 6) == 0;
    case FAMILY_GRAD: return strncmp(rec, "ZNT601", 6) == 0;
    }
    return false;
}

// Zone z of the file is usable with the current zone c: the same zone, or its neighbour (60 and 1 adjoin).
static bool ZoneIsNeighbour(int z, int c)
{
    // Only called with z different from c, so the equal case never reaches here. For example, z 60
    // with c 1 is accepted; z 5 with c 7 is not.
    if (z == 1) return c == 2 || c == 60;
    if (z == 60) return c == 1 || c == 59;
    return std::abs(z - c) == 1;
}

// Reads records 1 to 4 in file order through ReadDataRecord, then compares their fields with the
// current settings in a fixed order, so the first difference found is the one reported. Returns 0
// to accept, or 1 after a box with the file closed. An accepted GPS file in a neighbouring zone
// also changes the zone, first fix and map origin, which is why AppendPlacement exists to put them
// back.
static int CheckAppendFile(HWND owner, AppendFamily family)
{
    char rec1[DATA_RECORD_MAX + 1], rec[DATA_RECORD_MAX + 1];
    wchar_t szText[256];

    // 1. Record 1 and its tag.
    if (!ReadDataRecord(rec1) || !TagMatches(rec1, family)) return RefuseRecord(owner, 1);

    // 2. Format: files of version 1 cannot be appended to.
    if (family == FAMILY_EM31_EM38 || family == FAMILY_EM61MK2) {
        // Byte 9 of record 1 must be a digit. A digit below 2 gets the Version 1.xx refusal
        // instead of the invalid-record one.
        int d = DigitAt(rec1, 9, 9);
        if (d < 0) return RefuseRecord(owner, 1);
        if (d < 2) {
            swprintf(szText, 256, L"%ls\r\n%ls\r\n%ls", L"Append file option is not avaiable",
                     L"for files created with Version 1.xx", L"The file will be closed.");
            return Refuse(owner, szText);
        }
    }

    // 3. Instrument state.
    int fileEnabled = DigitAt(rec1, 21, 1);
    // Byte 21 of record 1 holds 0 or 1 and must equal bInstrumentEnabled; otherwise both states
    // are shown.
    if (fileEnabled < 0) return RefuseRecord(owner, 1);
    if (fileEnabled != (bInstrumentEnabled ? 1 : 0)) {
        wchar_t szFile[96], szSelected[96];
        swprintf(szFile, 96, L"%ls in the file: %ls", InstrumentName(), fileEnabled ? L"ENABLED" : L"DISABLED");
        swprintf(szSelected, 96, L"Selected %ls: %ls", InstrumentName(), bInstrumentEnabled ? L"ENABLED" : L"DISABLED");
        swprintf(szText, 256, L" %ls\r\n %ls\r\n %ls", szFile, szSelected, L"Please adjust the configuration. ");
        return Refuse(owner, szText);
    }

    // 4. Number of sensors.
    if ((family == FAMILY_EM61LX2 || family == FAMILY_GRAD) && bInstrumentEnabled == 1) {
        // The sensor digit sits at byte 22 for EM61-LX2 and byte 19 for Grad601, and is one less
        // than the count. For example, 1 in the file is shown as 2 sensors.
        int sensors = DigitAt(rec1, family == FAMILY_EM61LX2 ? 22 : 19, 1);
        if (sensors < 0) return RefuseRecord(owner, 1);
        if (sensors != nSensorsMinus1) {
            swprintf(szText, 256, L" %ls%1d\r\n %ls%1d\r\n %ls", L"Number of sensors in the file: ", sensors + 1,
                     L"Number of sensors Selected: ", nSensorsMinus1 + 1, L"Please adjust the configuration. ");
            return Refuse(owner, szText);
        }
    }

    // 5. to 7. Records 2, 3 and 4.
    if (!ReadDataRecord(rec) || rec[0] != 'H') return RefuseRecord(owner, 2);
    // Record 3 carries the antenna offsets (bytes 1-7 and 8-14), the GPS format and the GPS state.
    // They are only checked further on, after the instrument settings pass.
    if (!ReadDataRecord(rec) || rec[0] != 'G') return RefuseRecord(owner, 3);
    double fileOffsetX = NumberAt(rec, 1, 7);
    double fileOffsetY = NumberAt(rec, 8, 7);
    // An 'A' at byte 17 gives format 8, Pseudo GLL in kGpsFormatNames; otherwise the format is the
    // digit at byte 19, from 0 to 8.
    int fileGpsFormat = rec[17] == 'A' ? 8 : DigitAt(rec, 19, 8);
    int fileGpsState = DigitAt(rec, 20, 1);
    if (!ReadDataRecord(rec) || rec[0] != 'G') return RefuseRecord(owner, 4);
    // Record 4's zone is two digits at bytes 16-17, or a blank then one digit. Anything else
    // leaves 0, which skips the zone step at the end.
    int fileZone = 0;
    if (rec[16] >= '0' && rec[16] <= '9' && rec[17] >= '0' && rec[17] <= '9')
        fileZone = (rec[16] - '0') * 10 + (rec[17] - '0');
    else if (rec[16] == ' ' && rec[17] >= '0' && rec[17] <= '9')
        fileZone = rec[17] - '0';

    // 8. Instrument settings.
    if (bInstrumentEnabled == 1) {
        // In the EM31/EM38 family, the component is compared for the EM31-MK2 only and the dipole
        // mode for all three. The type digit at byte 19 is compared with nEm38Mk2Type for the
        // EM38-MK2, and with nEm31Type otherwise.
        if (family == FAMILY_EM31_EM38) {
            if (nInstrumentType == INSTRUMENT_EM31MK2) {
                int d = DigitAt(rec1, 18, 1);
                if (d < 0) return RefuseRecord(owner, 1);
                if (d != nComponent)
                    return RefuseSetting(owner, L"Component in the file: ", kComponentNames[d],
                                         L"Selected   Component: ", NameOf(kComponentNames, 2, nComponent));
            }
            int dipole = DigitAt(rec1, 16, 1);
            if (dipole < 0) return RefuseRecord(owner, 1);
            if (dipole != nDipoleMode)
                return RefuseSetting(owner, L"Dipole Mode in the file: ", kDipoleNames[dipole],
                                     L"Selected  Dipole Mode: ", NameOf(kDipoleNames, 2, nDipoleMode));
            if (nInstrumentType == INSTRUMENT_EM38MK2) {
                int t = DigitAt(rec1, 19, 2);
                if (t < 0) return RefuseRecord(owner, 1);
                // Type digit 2 is taken as type 0, so a file holding 2 matches a selected type 0
                // and is named by the table's first entry.
                if (t == 2) t = 0;
                if (t != nEm38Mk2Type)
                    return RefuseSetting(owner, L"EM38-MK2 Type in the file: ", kEm38Mk2TypeNames[t],
                                         L"Selected  EM38-MK2  Type: ", NameOf(kEm38Mk2TypeNames, 2, nEm38Mk2Type));
            } else {
                int t = DigitAt(rec1, 19, 1);
                if (t < 0) return RefuseRecord(owner, 1);
                if (t != nEm31Type) {
                    if (nInstrumentType == INSTRUMENT_EM31MK2)
                        return RefuseSetting(owner, L"EM31-MK2 Type in the file: ", kEm31TypeNames[t],
                                             L"Selected  EM31-MK2  Type: ", NameOf(kEm31TypeNames, 2, nEm31Type));
                    return RefuseSetting(owner, L"EM38 Type in the file: ", kEm31TypeNames[t],
                                         L"Selected  EM38  Type: ", NameOf(kEm31TypeNames, 2, nEm31Type));
                }
            }
        } else if (family == FAMILY_EM61LX2) {
            int t = DigitAt(rec1, 18, 1);
            if (t < 0) return RefuseRecord(owner, 1);
            if (t != nEm61Type)
                return RefuseSetting(owner, L"EM61-LX2 Type in the file: ", kEm61Lx2TypeNames[t],
                                     L"Selected EM61-LX2 Type: ", NameOf(kEm61Lx2TypeNames, 2, nEm61Type));
        } else if (family == FAMILY_EM61MK2) {
            // For the EM61-MK2, the sensor size (byte 16, 0 to 4) is checked before the type (byte
            // 18, 0 to 3).
            int size = DigitAt(rec1, 16, 4);
            if (size < 0) return RefuseRecord(owner, 1);
            if (size != nSensorSize)
                return RefuseSetting(owner, L"Sensor Size in the file: ", kSensorSizeNames[size],
                                     L"Selected Sensor Size: ", NameOf(kSensorSizeNames, 5, nSensorSize));
            int t = DigitAt(rec1, 18, 3);
            if (t < 0) return RefuseRecord(owner, 1);
            if (t != nEm61Type)
                return RefuseSetting(owner, L"EM61-MK2 Type in the file: ", kEm61Mk2TypeNames[t],
                                     L"Selected EM61-MK2 Type: ", NameOf(kEm61Mk2TypeNames, 4, nEm61Type));
        }
    }

    // 9. GPS state.
    if (fileGpsState < 0) return RefuseRecord(owner, 3);
    if (bGpsEnabled == 0) {
        if (fileGpsState != 0) {
            swprintf(szText, 256, L" %ls\r\n %ls\r\n %ls", L"GPS state in the file: ENABLED",
                     L"Selected GPS state: DISABLED ", L"Please adjust the configuration. ");
            return Refuse(owner, szText);
        }
        // With GPS off on both sides the file is accepted at once; units, offsets, format and zone
        // are not compared.
        return 0;
    }
    if (fileGpsState == 0) {
        swprintf(szText, 256, L" %ls\r\n %ls\r\n %ls", L"GPS state in the file: DISABLED",
                 L"Selected GPS state: ENABLED", L"Please adjust the configuration. ");
        return Refuse(owner, szText);
    }

    // 10. A valid position is needed to place the appended survey.
    if (!bGpsPositionValid) {
        swprintf(szText, 256, L"%ls\r\n%ls\r\n%ls", L"Valid GPS position must be ", L"received to append file.",
                 L"Check settings and GPS performance.");
        return Refuse(owner, szText);
    }

    // 11. Map units.
    int fileUnits = DigitAt(rec1, 15, 2);
    if (fileUnits < 0) return RefuseRecord(owner, 1);
    if (fileUnits != nMapUnits) {
        swprintf(szText, 256, L" %ls %ls\r\n  %ls", L"Map units in the file:", kUnitNames[fileUnits],
                 L"Select the same units in the program");
        return Refuse(owner, szText);
    }

    // 12. Antenna offsets.
    if (bInstrumentEnabled == 1 &&
        (std::fabs(fileOffsetX - dGpsOffsetX) >= 0.01 - 1e-9 || std::fabs(fileOffsetY - dGpsOffsetY) >= 0.01 - 1e-9)) {
        wchar_t szFile[64], szNow[64];
        FormatBoxText(szFile, 64, L"X=%.2f Y=%.2f", fileOffsetX, fileOffsetY);
        FormatBoxText(szNow, 64, L"X=%.2f Y=%.2f", dGpsOffsetX, dGpsOffsetY);
        swprintf(szText, 256, L" %ls\r\n  %ls\r\n%ls\r\n  %ls\r\n%ls", L"GPS antenna offsets in the file: ", szFile,
                 L"GPS antenna offsets specified: ", szNow, L"Please adjust offsets or create the new data file. ");
        return Refuse(owner, szText);
    }

    // 13. GPS format.
    if (fileGpsFormat < 0) return RefuseRecord(owner, 3);
    if (fileGpsFormat != nGpsFormat) {
        const wchar_t *fileName = kGpsFormatNames[fileGpsFormat];
        swprintf(szText, 256, L"%ls%ls\r\n%ls%ls\r\n%ls%ls\r\n%ls", L"GPS NMEA Data in the file: ", fileName,
                 L"Selected in the program: ", NameOf(kGpsFormatNames, 9, nGpsFormat), L"Please select ", fileName,
                 L"to append file.");
        return Refuse(owner, szText);
    }

    // 14. UTM zone: a neighbouring zone moves the map origin into the file's zone.
    int c = nUtmZoneFirstFix;
    // The file's zone is compared with the first fix's zone. For GPS formats 3, 4 and 7 (LLK, LLQ,
    // Pseudo GGA), or when record 4 holds no zone, nothing is compared and nothing moves.
    if (fileZone > 0 && fileZone != c && nGpsFormat != 3 && nGpsFormat != 4 && nGpsFormat != 7) {
        if (!ZoneIsNeighbour(fileZone, c)) {
            swprintf(szText, 256, L"%ls\r\n%ls\r\n%ls\r\n%ls", L"Distance between gps current position and position",
                     L"in the file is greater than 6 degrees longitude.",
                     L"Therefore the program cannot append this file.", L"The file will be closed.");
            return Refuse(owner, szText);
        }
        // The run moves into the file's zone as a whole: the zone in force, the map origin and the first fix (the
        // header of the appended block names the zone and the first fix its positions are in).
        nUtmZone = fileZone;
        nUtmZoneFirstFix = fileZone;
        int zone = fileZone;
        double northing = 0.0, easting = 0.0;
        // A bZoneGiven of 1 keeps the file's zone even though the position lies in the neighbour,
        // including across 180 degrees, where LatLonToUtm takes the short way round.
        LatLonToUtm(dGpsLatitude, dGpsLongitude, &zone, &northing, &easting, 1);
        // Positions come out in metres. Units 1 and 2 (Feet, US Survey Feet) divide by the foot's
        // length in metres, e.g. 3048 m becomes 10000 ft.
        if (nMapUnits == 1) {
            northing /= 0.3048;
            easting /= 0.3048;
        } else if (nMapUnits == 2) {
            northing /= 0.304800609601219;
            easting /= 0.304800609601219;
        }
        // The map origin and the first fix become one point: the current position in the file's
        // zone.
        dMapOriginX = dFirstFixX = easting;
        dMapOriginY = dFirstFixY = northing;
    }
    return 0;
}

AppendPlacement SaveAppendPlacement()
{
    // Snapshot in AppendPlacement's field order. The position count is read once from its atomic,
    // and the run values come from TakeRunValues.
    return AppendPlacement{nUtmZone,   nUtmZoneFirstFix, dFirstFixX,  dFirstFixY,  dMapOriginX,      dMapOriginY,
                           dExtentMinX, dExtentMaxX,      dExtentMinY, dExtentMaxY, nGpsPositionCount.load(),
                           TakeRunValues()};
}

// Writes back every field that SaveAppendPlacement took, so a refused or unwritten append leaves
// the zone, first fix, origin, extent and count as they were.
void RestoreAppendPlacement(const AppendPlacement &placement)
{
    nUtmZone = placement.nZone;
    nUtmZoneFirstFix = placement.nZoneFirstFix;
    dFirstFixX = placement.dFirstX;
    dFirstFixY = placement.dFirstY;
    dMapOriginX = placement.dOriginX;
    dMapOriginY = placement.dOriginY;
    dExtentMinX = placement.dMinX;
    dExtentMaxX = placement.dMaxX;
    dExtentMinY = placement.dMinY;
    dExtentMaxY = placement.dMaxY;
    nGpsPositionCount = placement.nPositions;
    PutBackRunValues(placement.runValues);
}

int CheckAppendFileEm31Em38(HWND hwndOwner) { return CheckAppendFile(hwndOwner, FAMILY_EM31_EM38); }
int CheckAppendFileEm61Lx2(HWND hwndOwner) { return CheckAppendFile(hwndOwner, FAMILY_EM61LX2); }
int CheckAppendFileEm61Mk2(HWND hwndOwner) { return CheckAppendFile(hwndOwner, FAMILY_EM61MK2); }
int CheckAppendFileGrad(HWND hwndOwner) { return CheckAppendFile(hwndOwner, FAMILY_GRAD); }

// Dispatches on nInstrumentType. The three EM31/EM38 instruments share one check, and any other
// instrument gets 0, which accepts the file without checks.
int CheckAppendFileForInstrument(HWND hwndOwner)
{
    switch (nInstrumentType) {
    case INSTRUMENT_EM31MK2:
    case INSTRUMENT_EM38:
    case INSTRUMENT_EM38MK2: return CheckAppendFileEm31Em38(hwndOwner);
    case INSTRUMENT_GRAD601: return CheckAppendFileGrad(hwndOwner);
    case INSTRUMENT_EM61LX2: return CheckAppendFileEm61Lx2(hwndOwner);
    case INSTRUMENT_EM61MK2: return CheckAppendFileEm61Mk2(hwndOwner);
    default: return 0;
    }
}
