// System Setup dialog (SYSTEM templates): instrument, ports, pause key, units, audio and per-instrument settings.
#include "dialogs/system_dialog.h"

#include <cstdio>
#include <cwchar>

#include "core/core.h"
#include "core/rates.h"
#include "core/settings.h"
#include "dialogs/dialog_services.h"
#include "dialogs/setup_dialogs.h"
#include "dialogs/setup_frame.h"
#include "displays/scales.h"
#include "logscreen/run_settings.h"
#include "processing/filter_factor.h"

// The 99 names COM1: to COM99: are built into static storage. List index i therefore names
// COM(i+1), so nSelected is 0-based: 0 selects COM1:.
void FillPortList(HWND hDlg, int nId, int nSelected)
{
    // Static storage keeps the texts that apszNames points to alive between calls.
    static wchar_t aszNames[99][8];
    static const wchar_t *apszNames[99];
    // apszNames[0] is set during the first call, so the name tables are built only once.
    if (!apszNames[0]) {
        for (int i = 0; i < 99; i++) {
            if (swprintf(aszNames[i], 8, L"COM%d:", i + 1) < 0) aszNames[i][0] = 0;
            apszNames[i] = aszNames[i];
        }
    }
    // The template overload takes the count 99 from the array.
    FillSetupList(hDlg, nId, apszNames, nSelected);
}

namespace {

const wchar_t *const aszState[] = {L"Disabled", L"Enabled"};
const wchar_t *const aszPauseKey[] = {L"any key", L"<Enter>", L"<Space Bar>", L"<P>"};
const wchar_t *const aszPauseKeySoftMarker[] = {L"non arrow/numeric keys", L"<Enter>", L"<Space Bar>", L"<P>"};
const wchar_t *const aszSpeedUnits[] = {L"meters/s", L"feet/s", L"km/h", L"mph"};
const wchar_t *const aszCoordUnits[] = {L"Geodetic", L"UTM meters", L"UTM feet", L"UTM US Feet"};
const wchar_t *const aszEm61Mk2Type[] = {L"Standard", L"High Power", L"Standard   N.C.C.", L"High Power N.C.C."};
const wchar_t *const aszEm61Lx2Type[] = {L"Standard", L"Standard N.C.C."};
const wchar_t *const aszEm31Type[] = {L"Standard", L"Short"};
const wchar_t *const aszEm38Mk2Type[] = {L"EM38-MK2", L"EM38-MK2-1"};
const wchar_t *const aszInphaseUnits[] = {L"ppt", L"mS/m"};
const wchar_t *const aszUpdateRate[] = {L"10 Hz", L"5 Hz", L"3.3 Hz", L"2.5 Hz", L"2 Hz",
                                        L"1 Hz",  L"0.5 Hz", L"0.2 Hz", L"0.1 Hz"};
const wchar_t *const aszDualEmType[] = {L"DualEM CS-21", L"DualEM CS-20", L"DualEM CS-20"};
const wchar_t *const aszDualEmBaud[] = {L"9600", L"19200", L"38400", L"57600", L"115200"};
const wchar_t *const aszSensors[] = {L"1 Sensor", L"2 Sensors"};
const wchar_t *const aszSoftMarker[] = {L"Disabled", L"arrow/numeric keys"};
const wchar_t *const aszDriftReminder[] = {L"15 minutes", L"30 minutes", L"45 minutes", L"1 hour",
                                           L"1.5 hour",   L"2 hours",    L"Never"};

// Labels 1001, 1002 and 1003 by instrument (1003 hidden, with its list, where the instrument has no type).
struct InstrumentLabels {
    int nType;
    // A null szType marks an instrument whose dialog shows no type list.
    const wchar_t *szState, *szPort, *szType;
};
const InstrumentLabels aLabels[] = {
    {INSTRUMENT_EM31MK2, L"EM31-MK2 State:", L"EM31-MK2 Port:", L"EM31-MK2 Type:"},
    {INSTRUMENT_EM38, L"EM38 State:", L"EM38 Port:", nullptr},
    {INSTRUMENT_EM34, L"EM34-3 State:", L"EM34-3 Port:", nullptr},
    {INSTRUMENT_EM38MK2, L"EM38-MK2 State:", L"EM38-MK2 Port:", L"EM38-MK2 Type:"},
    {INSTRUMENT_EM384, L"EM38-4 State:", L"EM38-4 Port:", nullptr},
    {INSTRUMENT_CS21, L"DualEM State:", L"DualEM Port:", L"DualEM Type:"},
    {INSTRUMENT_GRAD601, L"Grad601 State:", L"Grad601 Port:", L"EM601 Type:"},
    {INSTRUMENT_EM61LX2, L"EM61-LX2 State:", L"EM61-LX2 Port:", L"EM61-LX2 Type:"},
    {INSTRUMENT_EM61MK2, L"EM61-MK2 State:", L"EM61-MK2 Port:", L"EM61-MK2 Type:"},
};

const InstrumentLabels *LabelsOfInstrument()
{
    // Linear search over the table. Each instrument constant appears in exactly one row.
    for (const InstrumentLabels &l : aLabels)
        if (l.nType == nInstrumentType) return &l;
    // An instrument not in the table gets null, and callers then keep the template's label texts.
    return nullptr;
}

bool TiltMeterBuild()
{
    // Every tilt-meter read, write and enable below is gated on this test.
    return nInstrumentType == INSTRUMENT_EM61MK2 && !bJixProduct;
}

// Filter factors shown while the dialog is open (the ratio forms turned back into factors); they are the values a
// refused entry keeps.
double dShownFilterLeft, dShownFilterRight;

// The left factor is always shown. An nSensorsIndex of 1 ("2 Sensors") shows and enables the right
// box; any other index shows N/A and disables it.
void ShowFilterFactors(HWND hDlg, int nSensorsIndex)
{
    ShowSetupNumber(hDlg, IDC_SYS_FILTER_LEFT, "%.1f", dShownFilterLeft);
    if (nSensorsIndex == 1) {
        ShowSetupNumber(hDlg, IDC_SYS_FILTER_RIGHT, "%.1f", dShownFilterRight);
        EnableWindow(GetDlgItem(hDlg, IDC_SYS_FILTER_RIGHT), TRUE);
    } else {
        SetDlgItemText(hDlg, IDC_SYS_FILTER_RIGHT, L"N/A");
        EnableWindow(GetDlgItem(hDlg, IDC_SYS_FILTER_RIGHT), FALSE);
    }
}

// Tilt meter list enabled with the instrument; its port, height and rigid-fix box with both.
void EnableTiltControls(HWND hDlg)
{
    // The lists' current selections are used, not the stored settings, so enabling follows the
    // user's choices before OK. Index 1 is "Enabled" in aszState.
    const bool bInstrument = SetupListIndex(hDlg, IDC_SYS_INSTRUMENT_STATE) == 1;
    const bool bTilt = bInstrument && SetupListIndex(hDlg, IDC_SYS_TILT_STATE) == 1;
    EnableWindow(GetDlgItem(hDlg, IDC_SYS_TILT_STATE), bInstrument);
    // A disabled instrument disables these three controls even when the tilt list still reads
    // Enabled.
    for (int id : {IDC_SYS_RIGID_FIX, IDC_SYS_ANTENNA_HEIGHT, IDC_SYS_TILT_PORT})
        EnableWindow(GetDlgItem(hDlg, id), bTilt);
}

void ShowHeightLabel(HWND hDlg)
{
    // The label follows the check box as shown, not bAntennaRigidFix.
    SetDlgItemText(hDlg, IDC_SYS_HEIGHT_LABEL,
                   GetSetupCheck(hDlg, IDC_SYS_RIGID_FIX) ? L"GPS Antenna Height:" : L"Main Sensor Height:");
}

void FillInstrumentLists(HWND hDlg)
{
    switch (nInstrumentType) {
    case INSTRUMENT_EM31MK2: FillSetupList(hDlg, IDC_SYS_TYPE, aszEm31Type, nEm31Type); break;
    case INSTRUMENT_EM38MK2: FillSetupList(hDlg, IDC_SYS_TYPE, aszEm38Mk2Type, nEm38Mk2Type); break;
    case INSTRUMENT_EM384:
        // For the EM38-4, the type list holds the in-phase units and the rate list holds the
        // update rates.
        FillSetupList(hDlg, IDC_SYS_TYPE, aszInphaseUnits, nInphaseUnits);
        FillSetupList(hDlg, IDC_SYS_RATE, aszUpdateRate, nRateChoice);
        break;
    case INSTRUMENT_CS21:
        // Shown only: the CS-21 keeps no type or baud-rate setting of its own.
        FillSetupList(hDlg, IDC_SYS_TYPE, aszDualEmType, nEm38Mk2Type);
        // The baud list always opens on index 0, "9600".
        FillSetupList(hDlg, IDC_SYS_RATE, aszDualEmBaud, 0);
        break;
    // nSensorsMinus1 of 0 selects "1 Sensor" and 1 selects "2 Sensors".
    case INSTRUMENT_GRAD601: FillSetupList(hDlg, IDC_SYS_SENSORS, aszSensors, nSensorsMinus1); break;
    case INSTRUMENT_EM61LX2:
        FillSetupList(hDlg, IDC_SYS_TYPE, aszEm61Lx2Type, nEm61Type);
        FillSetupList(hDlg, IDC_SYS_SENSORS, aszSensors, nSensorsMinus1);
        // The stored ratios are turned back into factors with argument 0. StoreFilterFactor turns
        // factors into ratios with argument 1.
        dShownFilterLeft = ConvertFilterFactor(dFilterRatioLeft, 0);
        dShownFilterRight = ConvertFilterFactor(dFilterRatioRight, 0);
        // Runs after both conversions, so the boxes show the values a refused entry will fall back
        // to.
        ShowFilterFactors(hDlg, nSensorsMinus1);
        break;
    case INSTRUMENT_EM61MK2: FillSetupList(hDlg, IDC_SYS_TYPE, aszEm61Mk2Type, nEm61Type); break;
    default: break;
    }
}

void InitSystemDialog(HWND hDlg)
{
    // Opened by the main menu over the main window.
    PlaceDialogOnOwner(hDlg, 4);
    const InstrumentLabels *pLabels = LabelsOfInstrument();
    // The EM38-4 has a row but no type text, and it is neither EM38 nor EM34. It therefore keeps
    // the template's type label and a visible list, which FillInstrumentLists fills with the
    // in-phase units.
    if (pLabels && pLabels->szType) {
        SetDlgItemText(hDlg, IDC_SYS_TYPE_LABEL, pLabels->szType);
    } else if (nInstrumentType == INSTRUMENT_EM38 || nInstrumentType == INSTRUMENT_EM34) {
        ShowWindow(GetDlgItem(hDlg, IDC_SYS_TYPE_LABEL), SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_SYS_TYPE), SW_HIDE);
    }
    FillInstrumentLists(hDlg);
    const bool bSoftMarker = nInstrumentType == INSTRUMENT_EM61LX2 || nInstrumentType == INSTRUMENT_EM384 ||
                             nInstrumentType == INSTRUMENT_CS21;
    // The soft-marker list is filled for the EM61-LX2, EM38-4 and CS-21 only.
    if (bSoftMarker) FillSetupList(hDlg, IDC_SYS_SOFT_MARKER, aszSoftMarker, nSoftMarkerKey);
    // The drift reminder is filled only for the two instruments whose value StoreSystemDialog
    // reads back.
    if (nInstrumentType == INSTRUMENT_EM384 || nInstrumentType == INSTRUMENT_CS21)
        FillSetupList(hDlg, IDC_SYS_DRIFT_REMINDER, aszDriftReminder, nDriftReminder);

    if (pLabels) SetDlgItemText(hDlg, IDC_SYS_STATE_LABEL, pLabels->szState);
    // bInstrumentEnabled, 0 or 1, is used directly as the index into aszState.
    FillSetupList(hDlg, IDC_SYS_INSTRUMENT_STATE, aszState, bInstrumentEnabled);

    if (TiltMeterBuild()) {
        FillSetupList(hDlg, IDC_SYS_TILT_STATE, aszState, bTiltMeterOn);
        FillPortList(hDlg, IDC_SYS_TILT_PORT, nTiltPort);
        SetSetupCheck(hDlg, IDC_SYS_RIGID_FIX, bAntennaRigidFix);
        ShowHeightLabel(hDlg);
        ShowSetupNumber(hDlg, IDC_SYS_ANTENNA_HEIGHT, "%.2f", dGpsAntennaHeight);
        // Runs after the tilt list is filled, so it reads a real selection.
        EnableTiltControls(hDlg);
    }

    if (pLabels) SetDlgItemText(hDlg, IDC_SYS_PORT_LABEL, pLabels->szPort);
    FillPortList(hDlg, IDC_SYS_INSTRUMENT_PORT, nInstrumentPort);
    FillPortList(hDlg, IDC_SYS_GPS_PORT, nGpsPort);
    // The same four indices go under other names. For the EM61-LX2 and EM38-4, index 0 reads "non
    // arrow/numeric keys" instead of "any key".
    const bool bSoftMarkerPauseKey = nInstrumentType == INSTRUMENT_EM61LX2 || nInstrumentType == INSTRUMENT_EM384;
    FillSetupList(hDlg, IDC_SYS_PAUSE_KEY, bSoftMarkerPauseKey ? aszPauseKeySoftMarker : aszPauseKey, nPauseKey);
    FillSetupList(hDlg, IDC_SYS_SPEED_UNITS, aszSpeedUnits, nSpeedUnits);
    FillSetupList(hDlg, IDC_SYS_COORD_UNITS, aszCoordUnits, nCoordUnits);
    SetSetupCheck(hDlg, IDC_SYS_AUDIO_TICKS, bAudioTicks);
    SetSetupCheck(hDlg, IDC_SYS_DISCONNECT_ALARM, bDisconnectAlarm);
}

void StoreEm61Type(HWND hDlg)
{
    ReadListSetting(hDlg, IDC_SYS_TYPE, &nEm61Type);
    // Indices 2 and 3 are the N.C.C. entries of the EM61-MK2 list and give 1. Any other index,
    // including both EM61-LX2 entries, gives 0.
    nEm61TypeSaved = (nEm61Type == 2 || nEm61Type == 3) ? 1 : 0;
}

// A filter factor from its box: 125 to 1000 is taken (with the value it replaces and its ratio form); anything else
// is reported and the shown value is kept.
void StoreFilterFactor(HWND hDlg, int nId, const wchar_t *szSide, double dShown, double *pFactor, double *pPrev,
                       double *pRatio)
{
    // Starting at 0 means a missing box, empty text or text that is no number falls outside the
    // range and is reported.
    double dValue = 0.0;
    ReadNumberSetting(hDlg, nId, 63, &dValue);
    // For example, 500 is taken, while 100 or 1200 keeps dShown and shows the message.
    if (dValue >= 125.0 && dValue <= 1000.0) {
        *pPrev = dShown;
        *pFactor = dValue;
        *pRatio = ConvertFilterFactor(dValue, 1);
        return;
    }
    *pFactor = dShown;
    // For example, szSide "Left" gives the caption "Filter Factor Left Coil".
    wchar_t szTitle[64], szEntered[64];
    if (swprintf(szTitle, 64, L"Filter Factor %ls Coil", szSide) < 0) szTitle[0] = 0;
    if (swprintf(szEntered, 64, L"Filter Factor for %ls Coil", szSide) < 0) szEntered[0] = 0;
    // Both numbers are shown with one decimal, as the boxes show them with "%.1f".
    ShowSetupRangeMessage(hDlg, szTitle, szEntered, dValue, L"125 to 1000", dShown, 1);
}

void StoreEm61Lx2(HWND hDlg)
{
    // The sensor count is read before the factors, so the right factor is stored only when two
    // sensors are chosen.
    ReadListSetting(hDlg, IDC_SYS_SENSORS, &nSensorsMinus1);
    StoreEm61Type(hDlg);
    StoreFilterFactor(hDlg, IDC_SYS_FILTER_LEFT, L"Left", dShownFilterLeft, &dFilterFactorLeft,
                      &dFilterFactorLeftPrev, &dFilterRatioLeft);
    if (nSensorsMinus1 == 1)
        StoreFilterFactor(hDlg, IDC_SYS_FILTER_RIGHT, L"Right", dShownFilterRight, &dFilterFactorRight,
                          &dFilterFactorRightPrev, &dFilterRatioRight);
    ReadListSetting(hDlg, IDC_SYS_SOFT_MARKER, &nSoftMarkerKey);
    ReadListSetting(hDlg, IDC_SYS_SENSORS, &nSensorsMinus1);
    // Called last, after the sensor count and factors are stored.
    UpdateSwathEdges();
}

void StoreSystemDialog(HWND hDlg)
{
    ReadListSetting(hDlg, IDC_SYS_INSTRUMENT_STATE, &bInstrumentEnabled);
    switch (nInstrumentType) {
    case INSTRUMENT_EM31MK2: ReadListSetting(hDlg, IDC_SYS_TYPE, &nEm31Type); break;
    case INSTRUMENT_EM38MK2: ReadListSetting(hDlg, IDC_SYS_TYPE, &nEm38Mk2Type); break;
    case INSTRUMENT_EM384:
        ReadListSetting(hDlg, IDC_SYS_TYPE, &nInphaseUnits);
        ReadListSetting(hDlg, IDC_SYS_RATE, &nRateChoice);
        // Called after nRateChoice is read back.
        SetReadingRateFactors();
        break;
    case INSTRUMENT_GRAD601:
        ReadListSetting(hDlg, IDC_SYS_SENSORS, &nSensorsMinus1);
        dGpsOffsetYSaved = dGpsOffsetY;
        UpdateSensorGeometryGrad();
        break;
    case INSTRUMENT_EM61MK2: StoreEm61Type(hDlg); break;
    case INSTRUMENT_EM61LX2: StoreEm61Lx2(hDlg); break;
    default: break;
    }
    if (nInstrumentType == INSTRUMENT_EM384 || nInstrumentType == INSTRUMENT_CS21) {
        // Both keep the soft marker key in their configuration file.
        ReadListSetting(hDlg, IDC_SYS_SOFT_MARKER, &nSoftMarkerKey);
        ReadListSetting(hDlg, IDC_SYS_DRIFT_REMINDER, &nDriftReminder);
        // DriftReminderSeconds gives seconds, and the multiplication by 1000 converts them to
        // milliseconds.
        nDriftReminderMs = DriftReminderSeconds(nDriftReminder) * 1000.0;
    }
    ReadListSetting(hDlg, IDC_SYS_PAUSE_KEY, &nPauseKey);
    ReadListSetting(hDlg, IDC_SYS_SPEED_UNITS, &nSpeedUnits);
    ReadListSetting(hDlg, IDC_SYS_COORD_UNITS, &nCoordUnits);
    ReadListSetting(hDlg, IDC_SYS_INSTRUMENT_PORT, &nInstrumentPort);
    ReadListSetting(hDlg, IDC_SYS_GPS_PORT, &nGpsPort);
    ReadCheckSetting(hDlg, IDC_SYS_AUDIO_TICKS, &bAudioTicks);
    ReadCheckSetting(hDlg, IDC_SYS_DISCONNECT_ALARM, &bDisconnectAlarm);
    // The tilt settings are read back only under the same test that filled them.
    if (TiltMeterBuild()) {
        ReadListSetting(hDlg, IDC_SYS_TILT_STATE, &bTiltMeterOn);
        ReadListSetting(hDlg, IDC_SYS_TILT_PORT, &nTiltPort);
        ReadNumberSetting(hDlg, IDC_SYS_ANTENNA_HEIGHT, 63, &dGpsAntennaHeight);
        ReadCheckSetting(hDlg, IDC_SYS_RIGID_FIX, &bAntennaRigidFix);
    }
    // Saving happens only after every field above has been stored.
    SaveSettingsKeepingConfiguration();
}

}  // namespace

INT_PTR SystemDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    // The C key is checked before the command routing and before OkCancelDialog sees the message.
    if (message == WM_KEYDOWN) return EndSetupDialogOnCancelKey(hDlg, message, wParam);
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDC_SYS_INSTRUMENT_STATE:
        case IDC_SYS_TILT_STATE:
            // Either state list can change which tilt controls are usable, so both recompute the
            // enabling.
            if (TiltMeterBuild()) EnableTiltControls(hDlg);
            return TRUE;
        case IDC_SYS_RIGID_FIX:
            if (TiltMeterBuild()) ShowHeightLabel(hDlg);
            return TRUE;
        case IDC_SYS_SENSORS:
            // The list's current index is used rather than nSensorsMinus1, so the right box
            // follows the choice before OK.
            if (nInstrumentType == INSTRUMENT_EM61LX2) ShowFilterFactors(hDlg, SetupListIndex(hDlg, IDC_SYS_SENSORS));
            return TRUE;
        default:
            break;
        }
    }
    // All other messages, including OK and Cancel, go to OkCancelDialog together with the init and
    // store functions.
    return OkCancelDialog(hDlg, message, wParam, InitSystemDialog, StoreSystemDialog);
}
