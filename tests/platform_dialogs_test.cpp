// Dialog layer tests: templates and dialog units, Escape/Enter/close results, user-only notifications, missing
// controls, scripted answers, popup menus, file choosers and the sound log.
#include "platform/platform.h"
#include "platform/qt/window_internal.h"
#include "platform/sound_back_end.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Exercises the dialog layer of the platform, which builds Qt widgets from registered dialog
// templates and answers Win32-style calls such as DialogBox, SendDlgItemMessage, TrackPopupMenuEx,
// GetSaveFileName, ChooseColor and PlaySound. A test usually queues a script with
// PlatformScriptDialog, or a fixed answer with PlatformAnswerDialog, that acts on the open dialog
// through the platform's key, button and list helpers and copies what it reads into the test's
// locals; the value the dialog was ended with then comes back from DialogBox. The dialog
// procedures log each WM_COMMAND into the shared commands vector. DialogTest clears that log, the
// queued scripts and the record of shown dialogs before every test, after registering the two
// templates again. A few tests drive the real Qt file chooser through timers instead of scripts.
class PlatformEnvironment : public ::testing::Environment {
public:
    // The variable is set before PlatformInit is called, so it is already in the environment while
    // initialisation runs.
    void SetUp() override
    {
        // A root folder of this test's own under the build tree.
        std::string root = TestOutputDir() + "/platform_dialogs_root";
        // The last argument 1 overwrites any value inherited from the shell that launched the
        // tests.
        setenv("ULVANE_ROOT", root.c_str(), 1);
        PlatformInit(0, nullptr);
    }
};
// Registered at namespace scope so gtest calls SetUp before the first test; the pointer is not
// used again.
const auto *env = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

// Each entry gives the control id, its kind, its text, x, y, width and height in dialog units, and
// extra style bits. WS_GROUP on 105 starts a second radio group, so A1/A2 and B1/B2 are checked
// independently; 109 is created hidden, 110 is the default push button, and the text later set
// into 550 is found in the shown-dialog record.
const DialogControl kSetupControls[] = {
    {550, DC_LTEXT, L"Initial", 5, 5, 100, 10, 0},
    {101, DC_EDITTEXT, L"", 5, 20, 40, 12, 0},
    {102, DC_CHECKBOX, L"Check", 5, 35, 60, 10, 0},
    {103, DC_RADIOBUTTON, L"A1", 5, 50, 30, 10, 0},
    {104, DC_RADIOBUTTON, L"A2", 40, 50, 30, 10, 0},
    {105, DC_RADIOBUTTON, L"B1", 5, 65, 30, 10, WS_GROUP},
    {106, DC_RADIOBUTTON, L"B2", 40, 65, 30, 10, 0},
    {107, DC_COMBOBOX, L"", 5, 80, 80, 60, 0},
    {108, DC_LISTBOX, L"", 100, 20, 60, 40, 0},
    {109, DC_LTEXT, L"Hidden", 100, 70, 60, 10, DC_HIDDEN},
    {110, DC_DEFPUSHBUTTON, L"Apply", 100, 100, 40, 14, 0},
    {IDCANCEL, DC_PUSHBUTTON, L"Cancel", 150, 100, 40, 14, 0},
};
// No default push button here, so Enter in this dialog falls back to id 1; its 550 label starts
// empty.
const DialogControl kPlainControls[] = {
    {550, DC_CTEXT, L"", 5, 5, 100, 10, 0},
    {IDOK, DC_PUSHBUTTON, L"OK", 5, 20, 40, 14, 0},
};
// Name, caption, width and height in dialog units, font point size and face, style, then the
// controls and their count; SETUPTEST's 200 by 120 units are the numbers the layout test converts
// to pixels.
const DialogTemplate kTemplates[] = {
    {L"SETUPTEST", L"Setup test", 200, 120, 16, L"Microsoft Sans Serif", DS_MODALFRAME,
     kSetupControls, (int)(sizeof kSetupControls / sizeof kSetupControls[0])},
    {L"PLAINTEST", L"Plain test", 120, 40, 16, L"Microsoft Sans Serif", DS_MODALFRAME, kPlainControls, 2},
};

// One WM_COMMAND split by LOWORD and HIWORD into the control id and the notification code.
struct Command {
    int id, code;
};
// Shared by every dialog procedure below and cleared in DialogTest::SetUp; scripts that want only
// their own notifications clear it again.
std::vector<Command> commands;
bool initDone = false;

// WM_INITDIALOG fills the controls; WM_COMMAND is logged and, for 110, IDOK or IDCANCEL, ends the
// dialog with that id, so pressing one of those buttons makes DialogBox return it. Any other
// message returns FALSE, leaving it to default handling.
INT_PTR SetupProc(HWND d, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Everything the program sets here must not notify.
        SetDlgItemText(d, 101, L"12.5");
        CheckDlgButton(d, 102, BST_CHECKED);
        CheckDlgButton(d, 103, BST_CHECKED);
        CheckDlgButton(d, 105, BST_CHECKED);
        SendDlgItemMessage(d, 107, CB_ADDSTRING, 0, (LPARAM)L"one");
        SendDlgItemMessage(d, 107, CB_ADDSTRING, 0, (LPARAM)L"two");
        SendDlgItemMessage(d, 107, CB_ADDSTRING, 0, (LPARAM)L"three");
        SendDlgItemMessage(d, 108, LB_ADDSTRING, 0, (LPARAM)L"first");
        SendDlgItemMessage(d, 108, LB_ADDSTRING, 0, (LPARAM)L"second");
        // Selects "second", which later tests read back as index 1 and pick again expecting no
        // notification.
        SendDlgItemMessage(d, 108, LB_SETCURSEL, 1, 0);
        // This is the text the shown-dialog record later carries as the dialog's main text.
        SetDlgItemText(d, 550, L"Shown text");
        initDone = true;
        return TRUE;
    case WM_COMMAND:
        commands.push_back(Command{LOWORD(wp), HIWORD(wp)});
        if (LOWORD(wp) == 110 || LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(d, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered at the start of every test, so each test can open both templates by name.
        RegisterDialogTemplates(kTemplates, 2);
        commands.clear();
        initDone = false;
        PlatformClearDialogScripts();
        PlatformClearShownDialogs();
    }
    // A short pump after each test gives posted events of the closed dialog a chance to run before
    // the next test begins.
    void TearDown() override { PlatformPump(10); }
};

// Queues the script for the named template, then opens that template with SetupProc; whatever the
// script ends the dialog with is returned.
INT_PTR RunWith(const wchar_t *name, std::function<void(HWND)> script)
{
    PlatformScriptDialog(name, std::move(script));
    return DialogBox(nullptr, name, nullptr, SetupProc);
}

}  // namespace

TEST_F(DialogTest, UnknownTemplateGivesMinusOne)
{
    // An unknown template fails with -1 and is not added to the shown-dialog record.
    EXPECT_EQ(DialogBox(nullptr, L"NOSUCHTEMPLATE", nullptr, SetupProc), -1);
    EXPECT_TRUE(PlatformShownDialogs().empty());
}

TEST_F(DialogTest, ControlsAreBuiltFromTheTemplateInDialogUnitsOfTheTemplateFont)
{
    // Filled inside the script while the dialog is open, then checked after it closed.
    RECT client{}, edit{}, list{};
    // Both flags start at the value opposite to the one expected, so the checks fail if the script
    // never ran.
    bool hiddenVisible = true, defaultIsPush = false;
    INT_PTR r = RunWith(L"SETUPTEST", [&](HWND d) {
        GetClientRect(d, &client);
        // The two controls' window rectangles are only compared with each other, so their origin
        // does not matter.
        GetWindowRect(GetDlgItem(d, 101), &edit);
        GetWindowRect(GetDlgItem(d, 108), &list);
        hiddenVisible = IsWindowVisible(GetDlgItem(d, 109));
        // BS_TYPEMASK isolates the button kind from the other style bits.
        defaultIsPush = (GetWindowStyle(GetDlgItem(d, 110)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        // Cancel ends the dialog through SetupProc, so RunWith returns IDCANCEL.
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    // Base units of the 16-point template font (21 pixels at 96 dpi) in Liberation Sans: the average width of
    // the 52 letters and the line height.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(21);
    QFontMetrics fm(f);
    // Twice the average letter width, rounded and halved: for an advance of 520 pixels, 520 / 26 =
    // 20 and (20 + 1) / 2 = 10.
    int baseX = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    int baseY = fm.height();
    // Loose bounds only confirm the metrics are plausible before they serve as the reference.
    EXPECT_GE(baseX, 8);
    EXPECT_LE(baseX, 14);
    EXPECT_GE(baseY, 20);
    EXPECT_LE(baseY, 28);
    // Dialog units become pixels as x * baseX / 4 and y * baseY / 8; with baseX 10 the 200-unit
    // width is 500 pixels and the 40-unit edit 100, and 95 units separate the list's left edge (x
    // 100) from the edit's (x 5).
    EXPECT_NEAR(client.right, 200 * baseX / 4.0, 1);
    EXPECT_NEAR(client.bottom, 120 * baseY / 8.0, 1);
    EXPECT_NEAR(edit.right - edit.left, 40 * baseX / 4.0, 1);
    EXPECT_NEAR(edit.bottom - edit.top, 12 * baseY / 8.0, 1);
    EXPECT_NEAR(list.left - edit.left, 95 * baseX / 4.0, 1);
    EXPECT_FALSE(hiddenVisible);
    EXPECT_TRUE(defaultIsPush);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxGiveTwoAndEnterPressesTheDefaultButton)
{
    EXPECT_EQ(RunWith(L"SETUPTEST", [](HWND) { PlatformPressKey(VK_ESCAPE); }), IDCANCEL);
    // Closing the widget directly plays the part of the window's close box.
    EXPECT_EQ(RunWith(L"SETUPTEST", [](HWND d) { d->widget->close(); }), IDCANCEL);
    // Enter with the focus in an edit box still presses the default button (id 110 here).
    EXPECT_EQ(RunWith(L"SETUPTEST", [](HWND d) {
                  SetFocus(GetDlgItem(d, 101));
                  PlatformPressKey(VK_RETURN);
              }),
              110);
    // Without a default push button Enter means id 1.
    EXPECT_EQ(RunWith(L"PLAINTEST", [](HWND) { PlatformPressKey(VK_RETURN); }), IDOK);
}

TEST_F(DialogTest, EndDialogResultComesBackFromDialogBox)
{
    // 1234 matches no control id, so the result can only come from this EndDialog call.
    PlatformScriptDialog(L"PLAINTEST", [](HWND d) { EndDialog(d, 1234); });
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), 1234);
}

namespace {
std::vector<WPARAM> keyDowns;
// Takes every WM_KEYDOWN as handled and hands everything else to SetupProc, so the dialog is
// filled and ended as with SetupProc.
INT_PTR KeyDownRecorder(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN) {
        keyDowns.push_back(wp);
        return TRUE;
    }
    return SetupProc(d, msg, wp, lp);
}
}  // namespace

TEST_F(DialogTest, KeysNoControlTakesReachTheProcedureAndReadOnlyEditsTakeNoText)
{
    keyDowns.clear();
    std::wstring typed, afterReadOnly, afterWritable;
    // Each style starts at the value opposite to the one expected, so a check passes only if the
    // script really read the style.
    DWORD readOnlyStyle = 0, writableStyle = ES_READONLY;
    PlatformScriptDialog(L"SETUPTEST", [&](HWND d) {
        SetFocus(GetDlgItem(d, 101));
        PlatformPressKey('C');  // text for the edit box
        // The expected "12.5c" shows the letter key arrives as lower-case text at the end of the
        // edit.
        typed = PlatformDialogItemText(d, 101);
        SetFocus(GetDlgItem(d, 110));
        PlatformPressKey('C');  // a push button takes no letter: it reaches the dialog
        SetFocus(GetDlgItem(d, 102));
        // The check box passes the key on, so it reaches the procedure as well.
        PlatformPressKey('Q');
        // Read-only is set by message and then read back from the window style.
        SendDlgItemMessage(d, 101, EM_SETREADONLY, TRUE, 0);
        readOnlyStyle = GetWindowStyle(GetDlgItem(d, 101)) & ES_READONLY;
        // Typing into the read-only edit must leave "12.5c" as it was.
        PlatformTypeIntoEdit(d, 101, L"99");
        afterReadOnly = PlatformDialogItemText(d, 101);
        SendDlgItemMessage(d, 101, EM_SETREADONLY, FALSE, 0);
        writableStyle = GetWindowStyle(GetDlgItem(d, 101)) & ES_READONLY;
        // Once writable again, PlatformTypeIntoEdit replaces the whole text, so the edit reads
        // just "5".
        PlatformTypeIntoEdit(d, 101, L"5");
        afterWritable = PlatformDialogItemText(d, 101);
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(DialogBox(nullptr, L"SETUPTEST", nullptr, KeyDownRecorder), IDCANCEL);
    EXPECT_EQ(typed, L"12.5c");
    // Only the two keys pressed outside the edit reach the procedure; the letter typed into the
    // edit does not.
    EXPECT_EQ(keyDowns, (std::vector<WPARAM>{'C', 'Q'}));
    EXPECT_EQ(readOnlyStyle, (DWORD)ES_READONLY);
    EXPECT_EQ(afterReadOnly, L"12.5c");
    EXPECT_EQ(writableStyle, 0u);
    EXPECT_EQ(afterWritable, L"5");
}

TEST_F(DialogTest, OnlyUserActionsNotify)
{
    std::vector<Command> afterInit;
    wchar_t editText[32] = {};
    // 9 is no button state, so each value must have been written by the script.
    UINT checkAfterClick = 9, a1 = 9, a2 = 9, b1 = 9;
    LRESULT comboSel = 9;
    INT_PTR r = RunWith(L"SETUPTEST", [&](HWND d) {
        afterInit = commands;  // nothing from WM_INITDIALOG
        commands.clear();
        PlatformPressDialogButton(d, 102);  // auto check box: the click toggles it
        checkAfterClick = IsDlgButtonChecked(d, 102);
        PlatformPressDialogButton(d, 104);  // radio A2: A1 clears, group B untouched
        a1 = IsDlgButtonChecked(d, 103);
        a2 = IsDlgButtonChecked(d, 104);
        b1 = IsDlgButtonChecked(d, 105);
        SetFocus(GetDlgItem(d, 101));
        PlatformPressKey('7');  // typing into the edit box
        GetDlgItemText(d, 101, editText, 32);
        SetFocus(GetDlgItem(d, 107));
        PlatformPressKey(VK_DOWN);  // the operator picks the next entry
        comboSel = SendDlgItemMessage(d, 107, CB_GETCURSEL, 0, 0);
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(afterInit.empty()) << afterInit.size() << " notifications from values set by the program";
    EXPECT_EQ(checkAfterClick, (UINT)BST_UNCHECKED);
    EXPECT_EQ(a1, (UINT)BST_UNCHECKED);
    EXPECT_EQ(a2, (UINT)BST_CHECKED);
    EXPECT_EQ(b1, (UINT)BST_CHECKED);
    // Only that the typed digit appears is checked, not where it was inserted.
    EXPECT_EQ(std::wstring(editText).find(L'7') != std::wstring::npos, true) << "edit text after typing";
    // The combo box starts with no selection, so any index of zero or more shows the down key
    // picked an entry.
    EXPECT_GE(comboSel, 0);
    // True when the log holds that id and code at least once; order and count are not checked.
    auto has = [&](int id, int code) {
        for (const Command &c : commands)
            if (c.id == id && c.code == code) return true;
        return false;
    };
    EXPECT_TRUE(has(102, BN_CLICKED));
    EXPECT_TRUE(has(104, BN_CLICKED));
    EXPECT_TRUE(has(101, EN_CHANGE));
    EXPECT_TRUE(has(107, CBN_SELCHANGE));
    EXPECT_TRUE(has(IDCANCEL, BN_CLICKED));
}

TEST_F(DialogTest, MissingControlsReadEmptyAndAComboWithoutSelectionReadsCbErr)
{
    // The buffer starts as "junk", so an empty result shows the call wrote into it.
    wchar_t text[16] = L"junk";
    UINT checked = 9;
    // missingSel starts at 9, so reading 0 for it can only come from the call.
    LRESULT missingSel = 9, comboSel = 0, listSel = 0, listCount = 0;
    wchar_t listText[16] = {};
    RunWith(L"SETUPTEST", [&](HWND d) {
        GetDlgItemText(d, 999, text, 16);
        checked = IsDlgButtonChecked(d, 998);
        missingSel = SendDlgItemMessage(d, 997, CB_GETCURSEL, 0, 0);
        comboSel = SendDlgItemMessage(d, 107, CB_GETCURSEL, 0, 0);
        listSel = SendDlgItemMessage(d, 108, LB_GETCURSEL, 0, 0);
        listCount = SendDlgItemMessage(d, 108, LB_GETCOUNT, 0, 0);
        // Index 1 is "second", which fits the 16-character buffer with its terminator.
        SendDlgItemMessage(d, 108, LB_GETTEXT, 1, (LPARAM)listText);
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(std::wstring(text), L"");
    EXPECT_EQ(checked, (UINT)BST_UNCHECKED);
    // A message to a control that does not exist reads 0, not CB_ERR.
    EXPECT_EQ(missingSel, 0);
    // The combo box got three strings at WM_INITDIALOG but no selection.
    EXPECT_EQ(comboSel, CB_ERR);
    EXPECT_EQ(listSel, 1);
    EXPECT_EQ(listCount, 2);
    EXPECT_EQ(std::wstring(listText), L"second");
}

TEST_F(DialogTest, ShownDialogsAreRecordedWithCaptionAndMainText)
{
    PlatformAnswerDialog(L"Setup test", IDCANCEL);  // by caption
    // This dialog's result is not checked; only the record of what was shown is.
    DialogBox(nullptr, L"SETUPTEST", nullptr, SetupProc);
    PlatformAnswerDialog(L"PLAINTEST", IDOK);  // by template
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), IDOK);
    auto shown = PlatformShownDialogs();
    // Both dialogs are recorded in the order shown, each with template name, caption and main
    // text.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].templateName, L"SETUPTEST");
    EXPECT_EQ(shown[0].caption, L"Setup test");
    EXPECT_EQ(shown[0].text, L"Shown text");
    EXPECT_EQ(shown[1].templateName, L"PLAINTEST");
}

TEST_F(DialogTest, PersistentScriptsAnswerEveryTimeOthersOnce)
{
    // The third argument true makes the answer persistent, so it answers both calls below.
    PlatformAnswerDialog(L"PLAINTEST", IDOK, true);
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), IDOK);
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), IDOK);
    // Clearing removes the persistent answer before the one-shot ones are queued.
    PlatformClearDialogScripts();
    // One-shot answers for the same template are used once each, in the order queued: IDOK first,
    // then IDCANCEL.
    PlatformAnswerDialog(L"PLAINTEST", IDOK);
    PlatformAnswerDialog(L"PLAINTEST", IDCANCEL);
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), IDOK);
    EXPECT_EQ(DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc), IDCANCEL);
}

namespace {
std::vector<Command> ownerCommands;
// Owner window procedure that logs each WM_COMMAND it receives and leaves every message to
// DefWindowProc.
LRESULT OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND) ownerCommands.push_back(Command{LOWORD(wp), HIWORD(wp)});
    return DefWindowProc(w, msg, wp, lp);
}
const MenuItemTemplate kMenuItems[] = {{201, L"New line"}, {0, nullptr}, {202, L"Comment"}, {203, L"Exit"}};
// Menu id 77 with the four items above, loaded below through LoadMenu.
const MenuTemplate kMenus[] = {{77, kMenuItems, 4}};
}  // namespace

TEST_F(DialogTest, PopupMenuChoiceArrivesAsACommandAfterTheMenuClosed)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"MenuOwner";
    RegisterClass(&wc);
    // A plain visible window to own the popup menu and receive its WM_COMMAND.
    HWND owner = CreateWindow(L"MenuOwner", L"", WS_VISIBLE, 0, 0, 200, 200, nullptr, 0, nullptr, nullptr);
    RegisterMenuTemplates(kMenus, 1);
    HMENU m = LoadMenu(nullptr, 77);
    ASSERT_NE(m, nullptr);
    ownerCommands.clear();
    // The choice is scripted before the menu is tracked.
    PlatformScriptPopupMenu(202);
    TrackPopupMenuEx(m, 0, 10, 10, owner, nullptr);
    EXPECT_TRUE(ownerCommands.empty()) << "posted, not sent from inside the menu";
    // Pumps for up to 500 ms or until the owner has logged a command, whichever comes first.
    PlatformPump(500, [] { return !ownerCommands.empty(); });
    ASSERT_EQ(ownerCommands.size(), 1u);
    EXPECT_EQ(ownerCommands[0].id, 202);
    // A grayed item cannot be chosen.
    ownerCommands.clear();
    // EnableMenuItem returns the item's previous state, which was enabled.
    EXPECT_EQ(EnableMenuItem(m, 203, MF_GRAYED), (UINT)MF_ENABLED);
    PlatformScriptPopupMenu(203);
    TrackPopupMenuEx(m, 0, 10, 10, owner, nullptr);
    // A short pump gives any posted command time to arrive before the log is checked.
    PlatformPump(100);
    EXPECT_TRUE(ownerCommands.empty());
    DestroyMenu(m);
    DestroyWindow(owner);
}

TEST_F(DialogTest, ScriptedFileChooserGivesTheDrivePathWithTheDefaultExtension)
{
    // "survey" in the buffer is overwritten by the chosen path.
    wchar_t file[260] = L"survey";
    OPENFILENAME ofn{};
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    // Pairs of description and pattern, each NUL-terminated, with an extra NUL ending the list.
    ofn.lpstrFilter = L"Data files\0*.R61\0\0";
    ofn.lpstrDefExt = L"R61";
    // The scripted answer has no extension, so the default one is appended: "C:\Data\line1"
    // becomes "C:\Data\line1.R61".
    PlatformScriptFileChooser(L"C:\\Data\\line1");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::wstring(file), L"C:\\Data\\line1.R61");
    PlatformScriptFileChooser(L"");
    EXPECT_FALSE(GetOpenFileName(&ofn)) << "an empty answer is cancel";
}

TEST_F(DialogTest, SoundsAreLoggedAndSucceedWithoutAnAudioDevice)
{
    // The sound log is shared by the whole test program, so only entries added from here on are
    // counted.
    size_t before = PlatformSoundLog().size();
    EXPECT_TRUE(PlaySound(L"SOUND_RING", nullptr, SND_ASYNC | SND_RESOURCE));
    // PlaySound with no name, the stop request, succeeds as well.
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
    EXPECT_FALSE(PlaySound(L"NOSUCHSOUND", nullptr, SND_ASYNC | SND_RESOURCE | SND_NODEFAULT));
    auto log = PlatformSoundLog();
    // Two of the three calls add an entry, and only the first of them is checked by name.
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before], L"SOUND_RING");
}

// A no-stop request is skipped while another sound plays; a plain request plays in any case.
TEST_F(DialogTest, NoStopSoundIsSkippedWhileAnotherPlaysAndAPlainOneIsNot)
{
    // Whether another sound is held playing, the flags, the expected return value, and whether the
    // sound is expected to really play.
    const struct {
        bool bHeld;
        DWORD dwFlags;
        BOOL bResult;
        bool bPlayed;
    } cases[] = {
        {false, SND_ASYNC | SND_RESOURCE | SND_NOSTOP, TRUE, true},
        {true, SND_ASYNC | SND_RESOURCE | SND_NOSTOP, FALSE, false},
        {true, SND_ASYNC | SND_RESOURCE, TRUE, true},
        {false, SND_ASYNC | SND_RESOURCE, TRUE, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bHeld << " " << c.dwFlags);
        // Makes the platform treat another sound as still playing for this case.
        PlatformHoldSoundPlaying(c.bHeld);
        // The sound log records every request, the played list only what really played; each case
        // adds one request, and only the played cases add one played sound.
        const size_t nAsked = PlatformSoundLog().size(), nPlayed = PlatformPlayedSounds().size();
        EXPECT_EQ(PlaySound(L"SOUND_RESULT", nullptr, c.dwFlags), c.bResult);
        // The asynchronous request gets 50 ms to start before the lists are read.
        PlatformPump(50);
        EXPECT_EQ(PlatformSoundLog().size(), nAsked + 1);
        ASSERT_EQ(PlatformPlayedSounds().size(), nPlayed + (c.bPlayed ? 1 : 0));
        if (c.bPlayed) {
            EXPECT_EQ(PlatformPlayedSounds().back(), L"SOUND_RESULT");
        }
    }
    // Released so later tests are not held by the last case's setting.
    PlatformHoldSoundPlaying(false);
}

// Reading ticks over a long logging stretch, with a back end whose effects go on reporting "playing" after their
// clips ended: a tick is dropped only while the tick before it really plays (its clip's length), so they keep
// sounding. A back end that reports the clip over lets the next tick play at once.
TEST_F(DialogTest, TicksKeepSoundingWhenTheBackEndKeepsReportingPlaying)
{
    std::vector<std::wstring> started;
    bool bReportsPlaying = true;
    // The first callback records each clip the back end is asked to start; the second is the back
    // end's answer to whether it is still playing, taken from bReportsPlaying.
    PlatformUseSoundBackEnd([&started](const std::wstring &name) { started.push_back(name); },
                            [&bReportsPlaying] { return bReportsPlaying; });
    // Flags of a reading tick: asynchronous, from resources, skipped while another sound plays,
    // and without a default sound.
    const DWORD kTick = SND_ASYNC | SND_RESOURCE | SND_NOSTOP | SND_NODEFAULT;
    const size_t nPlayedBefore = PlatformPlayedSounds().size();
    std::vector<std::chrono::steady_clock::time_point> at;
    // A tick every 20 ms until twelve have sounded (a SOUND_RESULT clip lasts 0.33 s).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The sixty-second deadline bounds the loop if ticks stop starting.
    while (started.size() < 12 && std::chrono::steady_clock::now() < deadline) {
        const size_t n = started.size();
        PlaySound(L"SOUND_RESULT", nullptr, kTick);
        // A start time is recorded only when this call actually started a clip.
        if (started.size() > n) at.push_back(std::chrono::steady_clock::now());
        PlatformPump(20);
    }
    EXPECT_EQ(started.size(), 12u);
    // Every start the back end saw is in the played list too; the loop below then requires 320 ms
    // between starts, 10 ms under the 330 ms clip, to allow for timer slack.
    EXPECT_EQ(PlatformPlayedSounds().size() - nPlayedBefore, started.size());
    // None was cut short by the next.
    for (size_t i = 1; i < at.size(); i++)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]).count(), 320) << i;

    // The back end reports the clip over: the next tick plays at once.
    ASSERT_EQ(PlaySound(L"SOUND_RESULT", nullptr, SND_ASYNC | SND_RESOURCE), TRUE);
    // The plain request just above plays in any case and starts a fresh clip; n counts the starts
    // from there.
    const size_t n = started.size();
    // Straight after it a tick is refused, since the clip has just begun and the back end still
    // reports playing.
    EXPECT_EQ(PlaySound(L"SOUND_RESULT", nullptr, kTick), FALSE);
    bReportsPlaying = false;
    // With the back end reporting the clip over, the tick starts at once, well within the clip's
    // length.
    EXPECT_EQ(PlaySound(L"SOUND_RESULT", nullptr, kTick), TRUE);
    EXPECT_EQ(started.size(), n + 1);
    // Null callbacks are passed so the recording back end does not outlive this test.
    PlatformUseSoundBackEnd(nullptr, nullptr);
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonPressesThatButton)
{
    // Enter with the focus on Cancel ends the dialog with IDCANCEL, not the default button's 110.
    EXPECT_EQ(RunWith(L"SETUPTEST", [](HWND d) {
                  SetFocus(GetDlgItem(d, IDCANCEL));
                  PlatformPressKey(VK_RETURN);
              }),
              IDCANCEL);
}

namespace {
// A procedure that uses the key "K" and leaves every other key to the control; it counts what it is offered.
std::vector<int> keysOffered;
INT_PTR KeyKProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN) {
        keysOffered.push_back((int)wp);
        // Returns TRUE only for 'K', marking it handled; any other key returns FALSE so the
        // control can use it.
        return wp == 'K';
    }
    return SetupProc(d, msg, wp, lp);
}
}  // namespace

TEST_F(DialogTest, KeysOutsideAnEditReachTheProcedureFirstAndTypingInAnEditNever)
{
    // Fields: the control to focus, the key to press, the keys the procedure should be offered,
    // and the texts expected in edit 101 and combo 107 afterwards.
    const struct {
        int nFocus, nKey;
        std::vector<int> offered;
        const wchar_t *szEdit, *szCombo;  // what the edit and the combo box show afterwards
    } rows[] = {
        {101, 'K', {}, L"12.5k", L""},       // typed
        {107, 'K', {'K'}, L"12.5", L""},     // used by the procedure: the list does not search
        {107, 'T', {'T'}, L"12.5", L"two"},  // left to the list: it searches
        {102, 'K', {'K'}, L"12.5", L""},
        {102, 'T', {'T'}, L"12.5", L""},     // offered once, though the check box passes it on
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.nFocus);
        keysOffered.clear();
        std::wstring edit, combo;
        // Queued anew for each row, since each DialogBox below opens its own dialog.
        PlatformScriptDialog(L"SETUPTEST", [&](HWND d) {
            SetFocus(GetDlgItem(d, row.nFocus));
            PlatformPressKey(row.nKey);
            edit = PlatformDialogItemText(d, 101);
            combo = PlatformDialogItemText(d, 107);
            PlatformPressDialogButton(d, IDCANCEL);
        });
        EXPECT_EQ(DialogBox(nullptr, L"SETUPTEST", nullptr, KeyKProc), IDCANCEL);
        // The edit row expects an empty list: a key typed into an edit is never offered to the
        // procedure.
        EXPECT_EQ(keysOffered, row.offered);
        EXPECT_EQ(edit, row.szEdit);
        EXPECT_EQ(combo, row.szCombo);
    }
}

namespace {
// Drives the real (non-native) file chooser the way an operator would: picks a name and accepts. Any second
// modal box (an overwrite question) is counted and closed.
struct ChooserDriver {
    // The file name typed into the chooser's name field.
    QString pick;
    // Modal windows other than the chooser that Step found and closed, including any that appeared
    // after accepting.
    int extraBoxes = 0;
    // Text for the failure message: what the chooser had selected and any extra box's class and
    // title.
    std::string extraName;
    // Set once the chooser is seen; until then Step keeps retrying every 50 ms.
    bool sawChooser = false;
    QStringList listed;
    // Bounds the wait for the folder listing to 100 retries of 50 ms, about five seconds.
    int listingWaits = 0;
    QStringList filterTexts;  // the texts of the chooser's file-type list
    QStringList cutFilters;   // those the list's field shows cut
    std::string png;          // a picture of the chooser, when named

    // Must be armed before the chooser call, which returns only once the chooser is closed; the
    // timer fires 100 ms later from the event loop that runs while the chooser is open.
    void Arm()
    {
        QTimer::singleShot(100, qApp, [this] { Step(); });
    }
    void Step()
    {
        // A visible QFileDialog among the top-level windows is preferred to whatever Qt reports as
        // the active modal widget.
        QWidget *modal = QApplication::activeModalWidget();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *fd = qobject_cast<QFileDialog *>(top); fd && fd->isVisible()) modal = fd;
        }
        auto *fd = qobject_cast<QFileDialog *>(modal);
        // Any other modal box is counted and closed; until the chooser has appeared Step tries
        // again in 50 ms, and after that it stops polling.
        if (!fd) {
            if (modal) {
                ++extraBoxes;
                modal->close();
            }
            if (!sawChooser) QTimer::singleShot(50, qApp, [this] { Step(); });
            return;
        }
        sawChooser = true;
        // The chooser lists its folder from a background thread: wait (bounded) for the listing like an operator.
        if (auto *view = fd->findChild<QListView *>(QStringLiteral("listView"));
            view && view->model()->rowCount(view->rootIndex()) == 0 && ++listingWaits < 100) {
            QTimer::singleShot(50, qApp, [this] { Step(); });
            return;
        }
        if (auto *view = fd->findChild<QListView *>(QStringLiteral("listView"))) {
            for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
                listed << view->model()->index(i, 0, view->rootIndex()).data().toString();
        }
        // A filter text counts as cut when its width in the combo's font exceeds the width of the
        // edit field the style lays out for the combo.
        if (auto *combo = fd->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const int field = combo->style()
                                  ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                                  .width();
            for (int i = 0; i < combo->count(); ++i) {
                filterTexts << combo->itemText(i);
                if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > field) cutFilters << combo->itemText(i);
            }
        }
        // The picture is taken before the name is typed, so it shows the chooser with its listing
        // as first seen.
        if (!png.empty()) fd->grab().save(QString::fromStdString(png));
        // The operator types the name into the chooser's name field.
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) edit->setText(pick);
        else fd->selectFile(pick);
        // What the chooser selected is kept for the failure message.
        extraName += "selected=" + fd->selectedFiles().join("|").toStdString() + " ";
        // Accepting closes the chooser with the typed name, as its accept button would.
        static_cast<QDialog *>(fd)->accept();
        // 100 ms after accepting, a modal box still open, such as an overwrite question, is named,
        // counted and closed.
        QTimer::singleShot(100, qApp, [this] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                extraName += m->metaObject()->className() + std::string(" ") + m->windowTitle().toStdString();
                ++extraBoxes;
                m->close();
            }
        });
    }
};
}  // namespace

TEST_F(DialogTest, RealSaveChooserTakesAnExistingFileWithoutAskingAndMatchesFiltersIgnoringCase)
{
    // The drive path is mapped to a host folder, where three files are written: two matching *.R61
    // in different cases and one that does not.
    std::string dir = MapDrivePath(L"C:\\ChooserTest");
    QDir().mkpath(QString::fromStdString(dir));
    for (const char *name : {"/LINE1.R61", "/line2.r61", "/other.txt"}) {
        QFile f(QString::fromStdString(dir + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ChooserDriver driver;
    driver.pick = QStringLiteral("LINE1.R61");
    driver.Arm();
    wchar_t file[260] = L"";
    OPENFILENAME ofn{};
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.lpstrFilter = L"Data files (*.R61)\0*.R61\0\0";
    ofn.lpstrInitialDir = L"C:\\ChooserTest";
    ofn.lpstrDefExt = L"R61";
    BOOL saved = GetSaveFileName(&ofn);
    // The failure message carries the driver's findings, to show why no file came back.
    ASSERT_TRUE(saved) << driver.sawChooser << " " << driver.extraBoxes << " " << driver.listed.join(",").toStdString() << driver.extraName;
    EXPECT_TRUE(driver.sawChooser);
    EXPECT_EQ(driver.extraBoxes, 0) << "the save chooser must not ask about overwriting";
    // The existing file is taken as typed and returned as a drive path.
    EXPECT_EQ(std::wstring(file), L"C:\\ChooserTest\\LINE1.R61");

    PlatformPump(300);  // the first driver's last look at the screen
    EXPECT_EQ(driver.extraBoxes, 0);

    // A second driver for the open chooser, since the first stopped polling once it had seen a
    // chooser.
    ChooserDriver open;
    open.pick = QStringLiteral("line2.r61");
    open.Arm();
    // Cleared so the result below cannot be the save's leftover.
    file[0] = 0;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::wstring(file), L"C:\\ChooserTest\\line2.r61");
    PlatformPump(300);
    // Both case variants of the .R61 files must be listed and the .txt file must not.
    ASSERT_FALSE(open.listed.isEmpty());
    {
        EXPECT_TRUE(open.listed.contains(QStringLiteral("LINE1.R61")));
        EXPECT_TRUE(open.listed.contains(QStringLiteral("line2.r61")));
        EXPECT_FALSE(open.listed.contains(QStringLiteral("other.txt")));
    }
}

// The file-type list shows each filter's own text ("Jix61MK2 Files (*.P61)", "ASCII Files (*.ASC,*.TXT,*.DAT,
// *.XYZ)") whole, while the chooser matches its patterns regardless of case.
TEST_F(DialogTest, RealChooserShowsTheFilterTextsWholeAndMatchesTheirPatterns)
{
    std::string dir = MapDrivePath(L"C:\\FilterTest");
    QDir().mkpath(QString::fromStdString(dir));
    // Six files with mixed-case extensions; e.csv and f.p61 fall outside the first filter, and
    // only f.p61 matches the second.
    for (const char *name : {"/a.TXT", "/b.asc", "/c.Dat", "/d.xyz", "/e.csv", "/f.p61"}) {
        QFile f(QString::fromStdString(dir + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Fields: the filter string, the texts the file-type list must show, the files the view must
    // list, and the name of the picture to save.
    const struct {
        const wchar_t *filter;
        QStringList texts, listed;
        const char *png;
    } aCase[] = {
        {L"ASCII Files (*.ASC,*.TXT,*.DAT,*.XYZ)\0*.TXT;*.ASC;*.DAT;*.XYZ\0\0",
         {QStringLiteral("ASCII Files (*.ASC,*.TXT,*.DAT,*.XYZ)")},
         {QStringLiteral("a.TXT"), QStringLiteral("b.asc"), QStringLiteral("c.Dat"), QStringLiteral("d.xyz")},
         "file_chooser_ascii_filter.png"},
        {L"Jix61MK2 Files (*.P61)\0*.P61\0\0", {QStringLiteral("Jix61MK2 Files (*.P61)")}, {QStringLiteral("f.p61")},
         "file_chooser_data_file_filter.png"},
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.png);
        ChooserDriver driver;
        // The first expected file is picked, so the chooser returns a name and the call succeeds.
        driver.pick = c.listed.front();
        driver.png = TestOutputDir() + "/" + c.png;
        driver.Arm();
        wchar_t file[260] = L"";
        OPENFILENAME ofn{};
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrFilter = c.filter;
        ofn.lpstrInitialDir = L"C:\\FilterTest";
        ASSERT_TRUE(GetOpenFileName(&ofn));
        PlatformPump(300);
        EXPECT_EQ(driver.filterTexts.join("|").toStdString(), c.texts.join("|").toStdString());
        EXPECT_TRUE(driver.cutFilters.isEmpty()) << driver.cutFilters.join(",").toStdString();
        QStringList listed = driver.listed;
        // Sorted before comparing so the view's order does not matter; the expected lists are
        // already in sorted order.
        listed.sort();
        EXPECT_EQ(listed, c.listed) << listed.join(",").toStdString();
    }
}

namespace {
// Control 300 is painted by the dialog procedure; Cancel ends the dialog.
const DialogControl kOwnerControls[] = {
    {300, DC_OWNERDRAW, L"", 5, 5, 40, 20, 0},
    {IDCANCEL, DC_PUSHBUTTON, L"Cancel", 60, 5, 40, 14, 0},
};
const DialogTemplate kOwnerTemplate[] = {
    {L"OWNERTEST", L"Owner test", 120, 40, 16, L"Microsoft Sans Serif", DS_MODALFRAME, kOwnerControls, 2},
};
int drawItems = 0;
// Paints control 300 red on each WM_DRAWITEM and counts the paints; logs every WM_COMMAND and ends
// the dialog on Cancel.
INT_PTR OwnerDialogProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DRAWITEM: {
        auto *dis = (DRAWITEMSTRUCT *)lp;
        if (dis->CtlID == 300) {
            ++drawItems;
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dis->hDC, &dis->rcItem, red);
            DeleteObject(red);
        }
        return TRUE;
    }
    case WM_COMMAND:
        commands.push_back(Command{LOWORD(wp), HIWORD(wp)});
        if (LOWORD(wp) == IDCANCEL) EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
}  // namespace

TEST_F(DialogTest, OwnerDrawnButtonIsDrawnByTheDialogAndClicksLikeAButton)
{
    // This template is registered in this test only, besides the two that DialogTest registers.
    RegisterDialogTemplates(kOwnerTemplate, 1);
    drawItems = 0;
    bool saved = false;
    PlatformScriptDialog(L"OWNERTEST", [&](HWND d) {
        HWND b = GetDlgItem(d, 300);
        PlatformClickButton(b);
        // Invalidating and updating the button forces a second WM_DRAWITEM while the dialog is
        // open.
        InvalidateRect(b, nullptr, TRUE);
        UpdateWindow(b);
        // Saved while the dialog is still open, so the picture shows the painted button.
        saved = PlatformSaveWindowPng(d, TestOutputDir() + "/platform_owner_drawn_dialog.png");
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(DialogBox(nullptr, L"OWNERTEST", nullptr, OwnerDialogProc), IDCANCEL);
    EXPECT_GE(drawItems, 2) << "drawn when shown and again after InvalidateRect";
    ASSERT_FALSE(commands.empty());
    // The click is the first command logged, ahead of Cancel's.
    EXPECT_EQ(commands[0].id, 300);
    EXPECT_EQ(commands[0].code, BN_CLICKED);
    ASSERT_TRUE(saved);
    QImage img(QString::fromStdString(TestOutputDir() + "/platform_owner_drawn_dialog.png"));
    ASSERT_FALSE(img.isNull());
    // The button sits at (5, 5) dialog units; its middle is red.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(21);
    QFontMetrics fm(f);
    int baseX = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    int baseY = fm.height();
    // The button spans 5 to 45 units across and 5 to 25 down, so its middle is at (25, 15) units;
    // with baseX 10 and baseY 24 that is pixel (62, 45).
    EXPECT_EQ(img.pixel(25 * baseX / 4, 15 * baseY / 8) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DialogTest, StaticTextTakesCarriageReturnLineFeedAsOneBreak)
{
    std::wstring shown;
    PlatformScriptDialog(L"PLAINTEST", [&](HWND d) {
        SetDlgItemText(d, 550, L"Line one\r\nLine two");
        // The label is read straight from the QLabel, so the check sees what the widget shows.
        shown = static_cast<QLabel *>(GetDlgItem(d, 550)->widget)->text().toStdWString();
        PlatformPressDialogButton(d, IDOK);
    });
    DialogBox(nullptr, L"PLAINTEST", nullptr, SetupProc);
    // The carriage return and line feed come out as a single newline.
    EXPECT_EQ(shown, L"Line one\nLine two");
}

TEST_F(DialogTest, ScriptedColourChooserAnswersOrCancels)
{
    CHOOSECOLOR cc{};
    // The result starts at a known colour, so the checks show what each call changed.
    cc.rgbResult = RGB(1, 2, 3);
    PlatformScriptColorChooser(RGB(10, 20, 30));
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    // The second argument false scripts a cancel.
    PlatformScriptColorChooser(RGB(99, 99, 99), false);
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30)) << "a cancelled chooser leaves the colour";
    auto shown = PlatformShownDialogs();
    // Both calls, the answered and the cancelled, are recorded as shown dialogs.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].templateName, L"CHOOSECOLOR");
}

TEST_F(DialogTest, ClosedDialogsLeaveNoWidgetsBehind)
{
    // The persistent answer closes this dialog and the next five without scripts.
    PlatformAnswerDialog(L"SETUPTEST", IDCANCEL, true);
    DialogBox(nullptr, L"SETUPTEST", nullptr, SetupProc);
    PlatformPump(50);
    // The baseline is taken after one dialog has run and been pumped, so anything created on first
    // use is already in the count.
    size_t before = QApplication::allWidgets().size();
    for (int i = 0; i < 5; ++i) DialogBox(nullptr, L"SETUPTEST", nullptr, SetupProc);
    PlatformPump(50);
    // Five more dialogs must not leave the widget count above that baseline.
    EXPECT_LE(QApplication::allWidgets().size(), before);
}

TEST_F(DialogTest, AReaderThreadCanSetAndReadDialogTextWhileTheDialogIsOpen)
{
    std::thread worker;
    std::wstring read;
    PlatformScriptDialog(L"SETUPTEST", [&](HWND d) {
        // The worker gets d by value and the rest by reference; the script returns at once while
        // the worker, off the GUI thread, sets the text, reads it back and presses Cancel.
        worker = std::thread([&, d] {
            SetDlgItemText(d, 101, L"from the reader");
            wchar_t buf[64];
            GetDlgItemText(d, 101, buf, 64);
            read = buf;
            PlatformPressDialogButton(d, IDCANCEL);
        });
    });
    EXPECT_EQ(DialogBox(nullptr, L"SETUPTEST", nullptr, SetupProc), IDCANCEL);
    // Joined only after DialogBox returned, so the worker has finished before read is checked.
    worker.join();
    EXPECT_EQ(read, L"from the reader");
    // No command with id 101 may be logged for text the program set.
    for (const Command &c : commands) EXPECT_NE(c.id, 101) << "text set by the program does not notify";
}

TEST_F(DialogTest, AUsersHandTypesPicksTicksAndReadsWithTheNotificationsOfRealControls)
{
    std::vector<Command> seen;
    std::wstring edit, combo, list, label;
    std::vector<std::wstring> comboItems;
    UINT check = 9, b2 = 9;
    INT_PTR r = RunWith(L"SETUPTEST", [&](HWND d) {
        commands.clear();
        PlatformTypeIntoEdit(d, 101, L"25.5");  // replaces "12.5", one change per keystroke
        // Index 2 is "three".
        PlatformPickListItem(d, 107, 2);
        PlatformPickListItem(d, 108, 1);        // already chosen: no change, no notification
        // Index 0 is "first", a real change, so it gives one LBN_SELCHANGE.
        PlatformPickListItem(d, 108, 0);
        PlatformPickListItem(d, 107, 7);        // no such item: nothing happens
        PlatformSetDialogCheck(d, 102, true);   // already ticked: no click
        // Unticking is a real change and gives the one BN_CLICKED counted for 102.
        PlatformSetDialogCheck(d, 102, false);
        // Ticking radio B2 gives 106 its one BN_CLICKED.
        PlatformSetDialogCheck(d, 106, true);
        edit = PlatformDialogItemText(d, 101);
        combo = PlatformDialogItemText(d, 107);
        list = PlatformDialogItemText(d, 108);
        label = PlatformDialogItemText(d, 550);
        comboItems = PlatformListItems(d, 107);
        check = IsDlgButtonChecked(d, 102);
        b2 = IsDlgButtonChecked(d, 106);
        // The log is copied before Cancel is pressed, so Cancel's own click is not counted.
        seen = commands;
        PlatformPressDialogButton(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(edit, L"25.5");
    EXPECT_EQ(combo, L"three");
    EXPECT_EQ(list, L"first");
    EXPECT_EQ(label, L"Shown text");
    EXPECT_EQ(comboItems, (std::vector<std::wstring>{L"one", L"two", L"three"}));
    EXPECT_EQ(check, (UINT)BST_UNCHECKED);
    EXPECT_EQ(b2, (UINT)BST_CHECKED);
    auto count = [&](int id, int code) {
        int n = 0;
        for (const Command &c : seen) n += c.id == id && c.code == code;
        return n;
    };
    // The four keystrokes of "25.5" give four EN_CHANGE notifications.
    EXPECT_EQ(count(101, EN_CHANGE), 4);
    EXPECT_EQ(count(107, CBN_SELCHANGE), 1);
    EXPECT_EQ(count(108, LBN_SELCHANGE), 1);
    EXPECT_EQ(count(102, BN_CLICKED), 1);
    EXPECT_EQ(count(106, BN_CLICKED), 1);
}

TEST_F(DialogTest, ALabelTooWideForItsControlTakesTheNarrowFaceOfTheSameHeight)
{
    std::vector<ControlView> before, after;
    QFont shortFont, longFont;
    RunWith(L"SETUPTEST", [&](HWND d) {
        // Each control's layout, including whether its label fits, taken before and after the
        // longer label.
        before = PlatformChildControls(d);
        shortFont = GetDlgItem(d, 110)->widget->font();
        // A label too long for the 40-unit Apply button.
        SetDlgItemText(d, 110, L"Apply every setting now");
        after = PlatformChildControls(d);
        longFont = GetDlgItem(d, 110)->widget->font();
        PlatformPressDialogButton(d, IDCANCEL);
    });
    for (const ControlView &c : before) EXPECT_TRUE(c.labelFits) << c.id;
    EXPECT_EQ(shortFont.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(longFont.family(), QStringLiteral("Liberation Sans Narrow"));
    // Only the face changes; the pixel size stays that of the short label's font.
    EXPECT_EQ(longFont.pixelSize(), shortFont.pixelSize());
    // Even the narrow face cannot hold this one: the layout check reports it.
    for (const ControlView &c : after) {
        if (c.id == 110) {
            EXPECT_FALSE(c.labelFits);
        }
    }
}
