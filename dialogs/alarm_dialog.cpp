// EM61-LX2 alarm settings dialog (ALARMLX2): alarm type, audio, watched channel, levels, width and descending readings.
#include "dialogs/alarm_dialog.h"

#include <cstdio>
#include <cwchar>

#include "core/core.h"
#include "core/settings.h"
#include "dialogs/setup_frame.h"
#include "logscreen/run_settings.h"

namespace {

// Each table is paired with its stored setting in FillSetupList and ReadListSetting, so the order
// of entries must match the stored values.
const wchar_t *const aszAlarmType[] = {L"Disabled", L"Simple", L"Enhanced"};
const wchar_t *const aszAlarmAudio[] = {L"None", L"Voice Indication", L"Ringing"};
const wchar_t *const aszAlarmChannel[] = {L"Early Channel", L"Late Channel", L"Filtered Channel"};
// Ten widths, odd sample counts from 3 to 21 in steps of 2.
const wchar_t *const aszAnomalyWidth[] = {L"3 Samples",  L"5 Samples",  L"7 Samples",  L"9 Samples",
                                          L"11 Samples", L"13 Samples", L"15 Samples", L"17 Samples",
                                          L"19 Samples", L"21 Samples"};
const wchar_t *const aszDescending[] = {L"1 Sample", L"2 Samples"};

// An out-of-range type leaves every control as it was. Type 0 disables everything but the type
// list; type 1 enables audio, channel and the single level; type 2 enables audio, channel, both
// levels, width and descending readings.
void EnableByType(HWND hDlg, int nType)
{
    if (nType < 0 || nType > 2) return;
    static const int anCommon[2] = {IDC_ALARM_AUDIO, IDC_ALARM_CHANNEL};
    static const int anEnhanced[4] = {IDC_ALARM_MIN_LEVEL, IDC_ALARM_MAX_LEVEL, IDC_ALARM_WIDTH, IDC_ALARM_DESCENDING};
    for (int id : anCommon) EnableWindow(GetDlgItem(hDlg, id), nType != 0);
    EnableWindow(GetDlgItem(hDlg, IDC_ALARM_LEVEL), nType == 1);
    for (int id : anEnhanced) EnableWindow(GetDlgItem(hDlg, id), nType == 2);
}

// The enhanced alarm's levels: a minimum above the maximum could never sound; it is reported and both stored
// levels stay.
void StoreEnhancedLevels(HWND hDlg)
{
    const double dMin = ReadSetupNumber(hDlg, IDC_ALARM_MIN_LEVEL);
    const double dMax = ReadSetupNumber(hDlg, IDC_ALARM_MAX_LEVEL);
    // Equal levels are accepted, for example 5.0 and 5.0; only a strictly larger minimum is
    // rejected.
    if (!(dMin > dMax)) {
        dAlarmMinLevel = dMin;
        dAlarmMaxLevel = dMax;
        return;
    }
    wchar_t szText[512];
    // Because the globals were not yet overwritten, they still print the previous levels. A
    // negative return from swprintf means formatting failed, and an empty message is shown
    // instead.
    if (swprintf(szText, 512,
                 L"Entered Minimum Amplitude Level ( %.1f )\r\n is above the Maximum Amplitude Level ( %.1f ).\r\n"
                 L"Program restores previous values ( %.1f and %.1f )\r\n",
                 dMin, dMax, dAlarmMinLevel, dAlarmMaxLevel) < 0)
        szText[0] = 0;
    ShowMessageDialog(hDlg, L"MESSAGEOK", L"Enhanced Alarm Levels", szText);
}

}  // namespace

INT_PTR AlarmLx2DlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // Fills the type list from the stored type and at once sets which controls are enabled, so
        // the dialog opens consistent with the saved alarm type.
        FillSetupList(hDlg, IDC_ALARM_TYPE, aszAlarmType, nAlarmType);
        EnableByType(hDlg, nAlarmType);
        FillSetupList(hDlg, IDC_ALARM_AUDIO, aszAlarmAudio, nAlarmAudio);
        FillSetupList(hDlg, IDC_ALARM_CHANNEL, aszAlarmChannel, nAlarmChannel);
        ShowSetupNumber(hDlg, IDC_ALARM_LEVEL, "%.1f", dAlarmLevel);
        ShowSetupNumber(hDlg, IDC_ALARM_MIN_LEVEL, "%.1f", dAlarmMinLevel);
        ShowSetupNumber(hDlg, IDC_ALARM_MAX_LEVEL, "%.1f", dAlarmMaxLevel);
        FillSetupList(hDlg, IDC_ALARM_WIDTH, aszAnomalyWidth, nAlarmAnomalyWidth);
        FillSetupList(hDlg, IDC_ALARM_DESCENDING, aszDescending, nAlarmDescending);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ALARM_TYPE:
            // Any notification from the type list re-reads its selection, so enabled controls
            // follow the user's choice before OK.
            EnableByType(hDlg, SetupListIndex(hDlg, IDC_ALARM_TYPE));
            return TRUE;
        case IDOK:
            ReadListSetting(hDlg, IDC_ALARM_TYPE, &nAlarmType);
            ReadListSetting(hDlg, IDC_ALARM_AUDIO, &nAlarmAudio);
            ReadListSetting(hDlg, IDC_ALARM_CHANNEL, &nAlarmChannel);
            dAlarmLevel = ReadSetupNumber(hDlg, IDC_ALARM_LEVEL);
            // A rejected level pair does not stop the other settings from being stored, saved and
            // the dialog closing.
            StoreEnhancedLevels(hDlg);
            ReadListSetting(hDlg, IDC_ALARM_WIDTH, &nAlarmAnomalyWidth);
            ReadListSetting(hDlg, IDC_ALARM_DESCENDING, &nAlarmDescending);
            SaveSettingsKeepingConfiguration();
            EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL:
            // Only IDOK writes the globals, so cancelling keeps every stored alarm setting.
            EndDialog(hDlg, 0);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Returning FALSE leaves unhandled messages to the default dialog processing.
    return FALSE;
}

INT_PTR OpenAlarmLx2Dialog(HWND hwndOwner)
{
    // Modal; returns 1 after OK or 0 after cancel, as passed to EndDialog.
    return DialogBox(hInst, L"ALARMLX2", hwndOwner, AlarmLx2DlgProc);
}
