// EM61-LX2 alarm dialog: enabling by alarm type, values stored as typed, a minimum level above the maximum refused,
// OK saves the configuration file, Cancel changes nothing; opened from the main menu's alarm button.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "core/settings.h"
#include "dialogs/alarm_dialog.h"
#include "platform/platform.h"
#include "resources/resources.h"
#include "settings_test_support.h"

namespace {

// Starts the platform and registers the dialog templates once for the whole test program, before
// any fixture's SetUp runs.
class AlarmDialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char arg0[] = "alarm-dialog-test";
        static char *argv[] = {arg0, nullptr};
        hInst = PlatformInit(1, argv);
        RegisterResources();
    }
};
// Registering from a namespace-scope initializer hands the environment to gtest, which owns it and
// runs it before the first test.
const ::testing::Environment *const gEnvironment = ::testing::AddGlobalTestEnvironment(new AlarmDialogEnvironment);

class AlarmDialogTest : public SettingsRootTest {
protected:
    // Each test begins as an EM61-LX2 build with no scripted dialogs and an empty list of shown
    // ones, so the counts of boxes below belong to that test alone.
    void SetUp() override
    {
        SettingsRootTest::SetUp();
        StartBuild(INSTRUMENT_EM61LX2, 0);
        PlatformClearDialogScripts();
        PlatformClearShownDialogs();
    }
    // Without this, scripts would stay and answer dialogs that a later test opens.
    void TearDown() override { PlatformClearDialogScripts(); }
};

// Setting a combo box's selection by message sends no notification, so the CBN_SELCHANGE the
// dialog reacts to is sent by hand.
void ChooseType(HWND hDlg, int nType)
{
    SendDlgItemMessage(hDlg, IDC_ALARM_TYPE, CB_SETCURSEL, (WPARAM)nType, 0);
    SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDC_ALARM_TYPE, CBN_SELCHANGE), (LPARAM)GetDlgItem(hDlg, IDC_ALARM_TYPE));
}

TEST_F(AlarmDialogTest, EnablingFollowsTheTypeAtOnce)
{
    // Type 0 disables every alarm control. Type 1 enables the common ones and the single level.
    // Type 2 enables the common ones and the four enhanced ones. The last row goes back to 1 to
    // show the enhanced controls are disabled again, not only enabled.
    const struct {
        int nType;
        bool bCommon, bSimple, bEnhanced;
    } rows[] = {{0, false, false, false}, {1, true, true, false}, {2, true, false, true}, {1, true, true, false}};
    bool bChecked = false;
    PlatformScriptDialog(L"ALARMLX2", [&](HWND hDlg) {
        for (const auto &r : rows) {
            SCOPED_TRACE(r.nType);
            ChooseType(hDlg, r.nType);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, IDC_ALARM_AUDIO)) != 0, r.bCommon);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, IDC_ALARM_CHANNEL)) != 0, r.bCommon);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, IDC_ALARM_LEVEL)) != 0, r.bSimple);
            for (int id : {IDC_ALARM_MIN_LEVEL, IDC_ALARM_MAX_LEVEL, IDC_ALARM_WIDTH, IDC_ALARM_DESCENDING})
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(hDlg, id)) != 0, r.bEnhanced) << id;
        }
        bChecked = true;
        PlatformPressDialogButton(hDlg, IDCANCEL);
    });
    // Cancel makes the dialog return 0, and bChecked shows the script ran at all.
    EXPECT_EQ(OpenAlarmLx2Dialog(nullptr), 0);
    EXPECT_TRUE(bChecked);
}

TEST_F(AlarmDialogTest, InitialValuesAreShown)
{
    nAlarmType = 2;
    dAlarmMinLevel = 12.25;
    PlatformScriptDialog(L"ALARMLX2", [&](HWND hDlg) {
        wchar_t sz[32];
        GetDlgItemText(hDlg, IDC_ALARM_MIN_LEVEL, sz, 32);
        // The minimum level is shown with one decimal, so the 12.25 set above appears as 12.2.
        EXPECT_EQ(std::wstring(sz), L"12.2");
        GetDlgItemText(hDlg, IDC_ALARM_LEVEL, sz, 32);
        EXPECT_EQ(std::wstring(sz), L"100.0");
        EXPECT_EQ(SendDlgItemMessage(hDlg, IDC_ALARM_TYPE, CB_GETCURSEL, 0, 0), 2);
        // The anomaly width list has ten entries, indices 0 to 9.
        EXPECT_EQ(SendDlgItemMessage(hDlg, IDC_ALARM_WIDTH, CB_GETCOUNT, 0, 0), 10);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDC_ALARM_LEVEL)));
        PlatformPressDialogButton(hDlg, IDCANCEL);
    });
    OpenAlarmLx2Dialog(nullptr);
    const std::vector<ShownDialog> shown = PlatformShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, L"Alarm Setup");
}

TEST_F(AlarmDialogTest, OkStoresAsTypedAndSavesTheFile)
{
    // The file as it was before the dialog, so the test can show that OK writes something new.
    const std::string before = ReadBytes(SettingsPath());
    PlatformScriptDialog(L"ALARMLX2", [&](HWND hDlg) {
        ChooseType(hDlg, 2);
        SendDlgItemMessage(hDlg, IDC_ALARM_AUDIO, CB_SETCURSEL, 2, 0);
        SendDlgItemMessage(hDlg, IDC_ALARM_CHANNEL, CB_SETCURSEL, 2, 0);
        SendDlgItemMessage(hDlg, IDC_ALARM_WIDTH, CB_SETCURSEL, 9, 0);  // "21 Samples"
        SendDlgItemMessage(hDlg, IDC_ALARM_DESCENDING, CB_SETCURSEL, 1, 0);
        SetDlgItemText(hDlg, IDC_ALARM_MIN_LEVEL, L"300.5");
        SetDlgItemText(hDlg, IDC_ALARM_MAX_LEVEL, L"900");
        SetDlgItemText(hDlg, IDC_ALARM_LEVEL, L"abc");        // no number: 0
        PlatformPressDialogButton(hDlg, IDOK);
    });
    EXPECT_EQ(OpenAlarmLx2Dialog(nullptr), 1);
    EXPECT_EQ(nAlarmType, 2);
    EXPECT_EQ(nAlarmAudio, 2);
    EXPECT_EQ(nAlarmChannel, 2);
    // The width is stored as the list index, 9, not as the sample count that entry names.
    EXPECT_EQ(nAlarmAnomalyWidth, 9);
    EXPECT_EQ(nAlarmDescending, 1);
    EXPECT_DOUBLE_EQ(dAlarmMinLevel, 300.5);
    EXPECT_DOUBLE_EQ(dAlarmMaxLevel, 900.0);
    EXPECT_DOUBLE_EQ(dAlarmLevel, 0.0);
    const std::string after = ReadBytes(SettingsPath());
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before);
    // The file carries the new values: reading it back gives them.
    nAlarmAnomalyWidth = 0;
    dAlarmMaxLevel = 0;
    // With 0 the file is read back. The two values were zeroed just before, so only the file can
    // bring 9 and 900 back.
    LoadSaveSettingsFile(0);
    EXPECT_EQ(nAlarmAnomalyWidth, 9);
    EXPECT_DOUBLE_EQ(dAlarmMaxLevel, 900.0);
}

// The enhanced alarm's minimum above its maximum could never sound: a box says so, both stored levels stay and the
// rest of OK goes on; a minimum equal to the maximum, or below it, is taken.
TEST_F(AlarmDialogTest, MinimumAboveTheMaximumIsRefusedWithABox)
{
    const struct {
        const wchar_t *min, *max;
        bool bRefused;
        double dMin, dMax;
    } rows[] = {
        {L"900", L"300.5", true, 50.0, 150.0},
        {L"150.1", L"150", true, 50.0, 150.0},
        {L"200", L"200", false, 200.0, 200.0},
        {L"-20", L"35", false, -20.0, 35.0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dMin << " " << r.dMax);
        // Each row starts from a minimum of 50 and a maximum of 150, so a refusal shows as both
        // staying put. The type and descending choices are still taken from the same OK.
        dAlarmMinLevel = 50.0;
        dAlarmMaxLevel = 150.0;
        nAlarmDescending = 0;
        PlatformClearShownDialogs();
        // Answers the refusal box with OK, so the scripted dialog can finish its OK.
        PlatformAnswerDialog(L"MESSAGEOK", IDOK, true);
        PlatformScriptDialog(L"ALARMLX2", [&](HWND hDlg) {
            ChooseType(hDlg, 2);
            SendDlgItemMessage(hDlg, IDC_ALARM_DESCENDING, CB_SETCURSEL, 1, 0);
            SetDlgItemText(hDlg, IDC_ALARM_MIN_LEVEL, r.min);
            SetDlgItemText(hDlg, IDC_ALARM_MAX_LEVEL, r.max);
            PlatformPressDialogButton(hDlg, IDOK);
        });
        EXPECT_EQ(OpenAlarmLx2Dialog(nullptr), 1);
        EXPECT_DOUBLE_EQ(dAlarmMinLevel, r.dMin);
        EXPECT_DOUBLE_EQ(dAlarmMaxLevel, r.dMax);
        EXPECT_EQ(nAlarmType, 2);
        EXPECT_EQ(nAlarmDescending, 1);
        int nBoxes = 0;
        for (const ShownDialog &d : PlatformShownDialogs())
            if (d.caption == L"Enhanced Alarm Levels") {
                nBoxes++;
                EXPECT_NE(d.text.find(L"is above the Maximum Amplitude Level"), std::wstring::npos) << d.text.c_str();
            }
        EXPECT_EQ(nBoxes, r.bRefused ? 1 : 0);
        // What the file keeps is what is in force.
        dAlarmMinLevel = dAlarmMaxLevel = 0;
        // The levels were zeroed just before this read, so the expected values must come from the
        // file.
        LoadSaveSettingsFile(0);
        EXPECT_DOUBLE_EQ(dAlarmMinLevel, r.dMin);
        EXPECT_DOUBLE_EQ(dAlarmMaxLevel, r.dMax);
        // Drops this row's script, so the next row's script is the one that runs.
        PlatformClearDialogScripts();
    }
}

TEST_F(AlarmDialogTest, CancelChangesNothing)
{
    // Called with 1, unlike the read-backs with 0 elsewhere, before the file is taken as the
    // baseline.
    LoadSaveSettingsFile(1);
    const std::string before = ReadBytes(SettingsPath());
    PlatformScriptDialog(L"ALARMLX2", [&](HWND hDlg) {
        ChooseType(hDlg, 1);
        SetDlgItemText(hDlg, IDC_ALARM_LEVEL, L"5");
        PlatformPressDialogButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(OpenAlarmLx2Dialog(nullptr), 0);
    // Type 0 and level 100 are the values in force before the dialog; the script's edits are
    // thrown away.
    EXPECT_EQ(nAlarmType, 0);
    EXPECT_DOUBLE_EQ(dAlarmLevel, 100.0);
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
}

}  // namespace
