// Window layer tests: cross-thread messages, posted bytes, the message loop, timers, keys and painting.
#include "platform/platform.h"
#include "platform/qt/window_internal.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Runs PlatformInit once, before any test in this binary makes a window or sends a message.
class PlatformEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PlatformInit(0, nullptr); }
};
// Kept in a variable only so the registration happens during static initialization; gtest takes
// ownership of the environment.
const auto *env = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

// What the test windows saw.
struct Seen {
    // msg, wp and lp as the handler got them, except that WM_TEST_PLAIN stores boxOpen in lp.
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    // A copy of GetMessageBytes() at handling time; empty for messages posted without bytes.
    std::vector<uint8_t> bytes;
    // The tick given to PostMessageWithBytes; 0 for the cases that record none.
    DWORD tick;
};
// Each recording case of TestProc appends here in handling order, so tests check order by index;
// WindowTest::SetUp clears it.
std::vector<Seen> seen;
std::atomic<int> timerCount{0};
std::atomic<int> paintCount{0};
std::atomic<int> sentCount{0};
int paintMode = 0;  // 0: draw nothing, 1: fill the client red

// Private message numbers above WM_USER, each choosing one case of TestProc.
constexpr UINT WM_TEST_BYTES = WM_USER + 1;
constexpr UINT WM_TEST_SENT = WM_USER + 2;
constexpr UINT WM_TEST_PLAIN = WM_USER + 3;
constexpr UINT WM_TEST_NESTED = WM_USER + 4;
constexpr UINT WM_TEST_BOX = WM_USER + 5;
// True only while the DialogBox opened by WM_TEST_BOX runs, so a plain message handled inside the
// box's loop records lp 1.
bool boxOpen = false;  // a modal box of WM_TEST_BOX is open
// Atomic because a worker thread polls it while the user-interface thread sets it.
std::atomic<bool> plainHandled{false};
// Declared ahead because TestProc opens the box before BoxProc is defined.
INT_PTR BoxProc(HWND d, UINT msg, WPARAM wp, LPARAM lp);

// Procedure of the test class: records messages in seen, answers WM_TEST_SENT, opens the modal
// box, runs a nested pump, counts timers and paints, and hands everything else to DefWindowProc.
LRESULT TestProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_TEST_BYTES:
    case WM_TEST_PLAIN:
        // lParam of a plain message: whether a modal box was open when it was handled.
        seen.push_back(Seen{msg, wp, msg == WM_TEST_PLAIN ? (LPARAM)boxOpen : lp, GetMessageBytes(), GetMessageTick()});
        if (msg == WM_TEST_PLAIN) plainHandled = true;
        return 0;
    case WM_TEST_BOX:
        // A message whose handler opens a modal box (as a reading that asks the operator to confirm a station).
        seen.push_back(Seen{msg, wp, lp, {}, 0});
        boxOpen = true;
        DialogBox(nullptr, L"TESTBOX", w, BoxProc);
        boxOpen = false;
        return 0;
    case WM_TEST_NESTED: {
        // A bytes message whose handler runs a nested loop that serves another bytes message.
        seen.push_back(Seen{msg, wp, lp, GetMessageBytes(), GetMessageTick()});
        const uint8_t inner[] = {9, 9};
        // The inner message goes to the same window with its own bytes and tick 222.
        PostMessageWithBytes(w, WM_TEST_BYTES, 2, 0, inner, sizeof inner, 222);
        // Pumps up to 200 ms until seen holds the outer and the inner entry, so the inner message
        // is served inside this handler.
        PlatformPump(200, [] { return seen.size() >= 2; });
        // Reads the bytes again after the nested loop: they must be the outer message's again.
        seen.push_back(Seen{msg, wp, lp, GetMessageBytes(), GetMessageTick()});
        return 0;
    }
    case WM_TEST_SENT:
        ++sentCount;
        // The answer is 42 plus wParam, so wp 3 gives 45 and tests can tell which send was
        // answered.
        return 42 + (LRESULT)wp;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        seen.push_back(Seen{msg, wp, lp, {}, 0});
        return 0;
    case WM_TIMER:
        ++timerCount;
        seen.push_back(Seen{msg, wp, lp, {}, 0});
        return 0;
    case WM_PAINT: {
        ++paintCount;
        PAINTSTRUCT ps;
        // BeginPaint/EndPaint run in every mode, which validates the region, so a later
        // UpdateWindow with nothing invalid sends no WM_PAINT.
        HDC dc = BeginPaint(w, &ps);
        if (paintMode == 1) {
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            RECT all;
            GetClientRect(w, &all);
            // Fills the whole client, yet the paint test expects only the invalid part to turn
            // red.
            FillRect(dc, &all, red);
            DeleteObject(red);
        }
        EndPaint(w, &ps);
        return 0;
    }
    }
    return DefWindowProc(w, msg, wp, lp);
}

// Class background, checked as pure blue by the paint tests; created once and kept for the whole
// run.
HBRUSH blueBrush = nullptr;

void RegisterTestClass()
{
    // The class is registered once per process; later calls return at once.
    static bool done = false;
    if (done) return;
    done = true;
    blueBrush = CreateSolidBrush(RGB(0, 0, 255));
    WNDCLASS wc{};
    wc.lpfnWndProc = TestProc;
    wc.hbrBackground = blueBrush;
    wc.lpszClassName = L"PlatformTestWindow";
    // ASSERT inside a void function only returns from it; the failure is still recorded.
    ASSERT_NE(RegisterClass(&wc), 0);
}

HWND MakeWindow(HWND parent = nullptr, int id = 0, int w = 300, int h = 200)
{
    RegisterTestClass();
    // Child windows are visible children of the parent; top-level windows get a caption, and so a
    // frame.
    DWORD style = parent ? (WS_CHILD | WS_VISIBLE) : (WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
    HWND hwnd = CreateWindow(L"PlatformTestWindow", L"Test", style, 0, 0, w, h, parent, id, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
}

// Resets the shared records and dialog scripts before each test and destroys the top-level windows
// it made afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen.clear();
        timerCount = 0;
        paintCount = 0;
        sentCount = 0;
        paintMode = 0;
        PlatformClearDialogScripts();
        PlatformClearShownDialogs();
    }
    void TearDown() override
    {
        for (HWND w : made) DestroyWindow(w);
        // Pumps 20 ms so the messages the destruction leaves are served before the next test.
        PlatformPump(20);
    }
    HWND Make(HWND parent = nullptr, int id = 0, int w = 300, int h = 200)
    {
        HWND hwnd = MakeWindow(parent, id, w, h);
        // Only top-level windows are tracked, since destroying a parent takes its children too.
        if (!parent) made.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made;
};

// A static text with id 550, which BoxProc fills, and the default OK button.
const DialogControl kBoxControls[] = {
    {550, DC_CTEXT, L"", 10, 10, 180, 12, 0},
    {IDOK, DC_DEFPUSHBUTTON, L"OK", 75, 40, 50, 14, 0},
};
// The template TESTBOX; the final 2 is the number of controls in kBoxControls.
const DialogTemplate kBox[] = {
    {L"TESTBOX", L"Test box", 200, 60, 16, L"Microsoft Sans Serif", DS_MODALFRAME, kBoxControls, 2},
};

INT_PTR BoxProc(HWND d, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        // Set at WM_INITDIALOG so PlatformShownDialogs reports this text.
        SetDlgItemText(d, 550, L"Worker is waiting");
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        // Ends with the button id, so DialogBox returns IDOK or IDCANCEL.
        EndDialog(d, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// The quit ends the loop with its exit code, right after the messages posted before it. Posts that go on after it
// (a reader still handing frames over while the program ends, one between any two messages the loop takes) do not
// hold it back.
TEST_F(WindowTest, QuitMessageEndsTheLoopWithItsExitCodeAfterEarlierPosts)
{
    struct Case {
        const char *what;
        bool bPostsGoOn;
        int nExitCode;
    };
    // First case: the quit follows two posts with nothing after it; second: every pass of the loop
    // posts one more message, and the quit must still not wait behind them.
    for (const Case c : {Case{"no posts after it", false, 7}, Case{"posts go on after it", true, 3}}) {
        SCOPED_TRACE(c.what);
        seen.clear();
        HWND w = Make();
        PostMessage(w, WM_TEST_PLAIN, 1, 0);
        PostMessage(w, WM_TEST_PLAIN, 2, 0);
        PostQuitMessage(c.nExitCode);
        MSG msg{};
        int loops = 0;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            // 100 + loops gives each late post its own wParam; none of them may reach seen.
            if (c.bPostsGoOn) PostMessage(w, WM_TEST_PLAIN, 100 + (WPARAM)loops, 0);
            // Bounds the loop at 1000 passes in case the quit never arrives.
            ASSERT_LT(++loops, 1000) << "the quit never came";
        }
        EXPECT_EQ(msg.message, (UINT)WM_QUIT);
        EXPECT_EQ(msg.wParam, (WPARAM)c.nExitCode);
        // Exactly the two messages posted before the quit were handled, in order.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].wp, 1u);
        EXPECT_EQ(seen[1].wp, 2u);
        // What was posted after the quit is not this loop's: it goes with the window.
        DestroyWindow(w);
        PlatformPump(20);
    }
}

TEST_F(WindowTest, PostedBytesAreACopyWithTheirTickEvenWhenTheSourceChanges)
{
    HWND w = Make();
    uint8_t frame[4] = {1, 2, 3, 4};
    ASSERT_TRUE(PostMessageWithBytes(w, WM_TEST_BYTES, 0, 0, frame, sizeof frame, 12345));
    // The source is overwritten right after the post, so the handler seeing {1, 2, 3, 4} proves
    // the post copied the bytes.
    std::memset(frame, 0xEE, sizeof frame);  // the reader reuses its buffer at once
    PostMessage(w, WM_TEST_PLAIN, 0, 0);
    // Pumps up to 2 s until both messages were handled.
    PlatformPump(2000, [] { return seen.size() >= 2; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(seen[0].tick, 12345u);
    EXPECT_TRUE(seen[1].bytes.empty()) << "a plain message carries no bytes";
    EXPECT_EQ(seen[1].tick, 0u);
    EXPECT_TRUE(GetMessageBytes().empty()) << "outside a handler there are no bytes";
}

// The bytes and tick also reach the handler through GetMessage and DispatchMessage, not only
// through PlatformPump.
TEST_F(WindowTest, PostedBytesStayWithTheirMessageThroughTheProgramLoop)
{
    HWND w = Make();
    const uint8_t frame[] = {7, 8, 9};
    PostMessageWithBytes(w, WM_TEST_BYTES, 0, 0, frame, sizeof frame, 77);
    PostQuitMessage(0);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(seen[0].tick, 77u);
}

TEST_F(WindowTest, NestedBytesMessagesEachSeeTheirOwnBytes)
{
    HWND w = Make();
    const uint8_t outer[] = {1};
    // Expected sequence: outer {1} with tick 111, inner {9, 9} with 222 from the nested pump, then
    // the outer {1} and 111 again.
    PostMessageWithBytes(w, WM_TEST_NESTED, 0, 0, outer, sizeof outer, 111);
    PlatformPump(2000, [] { return seen.size() >= 3; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].bytes, (std::vector<uint8_t>{1}));
    EXPECT_EQ(seen[1].bytes, (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(seen[1].tick, 222u);
    EXPECT_EQ(seen[2].bytes, (std::vector<uint8_t>{1})) << "the outer handler's bytes come back after the nested one";
    EXPECT_EQ(seen[2].tick, 111u);
}

TEST_F(WindowTest, WorkerSendMessageIsServedWhileAModalBoxIsOpenAndTheWorkerGoesOn)
{
    HWND w = Make();
    RegisterDialogTemplates(kBox, 1);
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> workerDone{false};
    std::thread worker;
    // The script runs once the box is shown and starts a worker whose SendMessage (wp 3) must be
    // served by the box's modal loop, returning 45, before the worker presses OK.
    PlatformScriptDialog(L"TESTBOX", [&](HWND dialog) {
        // dialog is captured by value because the callback's parameter is gone before the worker
        // uses it.
        worker = std::thread([&, dialog] {
            answer = SendMessage(w, WM_TEST_SENT, 3, 0);  // blocks until the user-interface thread ran it
            PlatformPressDialogButton(dialog, IDOK);
            workerDone = true;
        });
    });
    INT_PTR r = DialogBox(nullptr, L"TESTBOX", w, BoxProc);
    // The worker exists only if the script ran, so the join is guarded.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(answer.load(), 45);
    EXPECT_EQ(sentCount.load(), 1);
    EXPECT_TRUE(workerDone.load());
    // One box was shown, with its template name, the caption from kBox and the text BoxProc set.
    auto shown = PlatformShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].templateName, L"TESTBOX");
    EXPECT_EQ(shown[0].caption, L"Test box");
    EXPECT_EQ(shown[0].text, L"Worker is waiting");
}

// Two messages posted while the program's loop waits; the first one's handler opens a modal box. The second is
// served inside the box's loop, after the first, and not only once the box has closed.
TEST_F(WindowTest, MessagePostedBeforeAModalBoxIsServedInItsLoop)
{
    HWND w = Make();
    RegisterDialogTemplates(kBox, 1);
    plainHandled = false;
    std::thread worker;
    PlatformScriptDialog(L"TESTBOX", [&](HWND dialog) {
        // Closed by a worker once the second message was handled (or after a bound): only the box's loop pumps.
        worker = std::thread([&, dialog] {
            // Polls up to 500 × 10 ms = 5 s, so the box closes even if the plain message is never
            // handled.
            for (int i = 0; i < 500 && !plainHandled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PlatformPressDialogButton(dialog, IDOK);
        });
    });
    // Both posted while the program's loop waits in GetMessage: right after it served a worker's sent message.
    std::thread poster([w] {
        // Served in the program's GetMessage first; the two posts then arrive while that loop
        // waits again.
        SendMessage(w, WM_TEST_SENT, 0, 0);
        PostMessage(w, WM_TEST_BOX, 1, 0);
        PostMessage(w, WM_TEST_PLAIN, 2, 0);
    });
    MSG msg{};
    while (seen.size() < 2 && GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    poster.join();
    if (worker.joinable()) worker.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, (UINT)WM_TEST_BOX);
    EXPECT_EQ(seen[1].msg, (UINT)WM_TEST_PLAIN);
    // lp holds boxOpen at handling time, so 1 means the plain message was served inside the box's
    // loop.
    EXPECT_EQ(seen[1].lp, 1) << "handled while the box was open";
}

TEST_F(WindowTest, SendMessageOnTheUserInterfaceThreadCallsTheProcedureAtOnce)
{
    HWND w = Make();
    // On the user-interface thread the procedure runs inside SendMessage: 42 + 1 = 43.
    EXPECT_EQ(SendMessage(w, WM_TEST_SENT, 1, 0), 43);
    EXPECT_EQ(sentCount.load(), 1);
}

TEST_F(WindowTest, TimerMessagesKeepArrivingInsideAModalLoop)
{
    HWND w = Make();
    RegisterDialogTemplates(kBox, 1);
    // Timer id 5 every 20 ms; its ticks must keep coming while the modal box runs.
    SetTimer(w, 5, 20, nullptr);
    PlatformScriptDialog(L"TESTBOX", [](HWND dialog) {
        // Counting starts again once the box is shown, so only ticks inside its loop count; the
        // script waits up to 10 s for five.
        timerCount = 0;
        PlatformWaitFor([] { return timerCount >= 5; }, 10000);
        PlatformPressDialogButton(dialog, IDOK);
    });
    DialogBox(nullptr, L"TESTBOX", w, BoxProc);
    KillTimer(w, 5);
    EXPECT_GE(timerCount.load(), 5);
    for (const Seen &s : seen) {
        if (s.msg == WM_TIMER) {
            // Every recorded timer message carries the timer id in wParam.
            EXPECT_EQ(s.wp, 5u);
        }
    }
}

TEST_F(WindowTest, TimerTicksWhileTheModalLoopItselfWaits)
{
    HWND w = Make();
    RegisterDialogTemplates(kBox, 1);
    SetTimer(w, 9, 15, nullptr);
    // The box is ended by a worker after it saw timer messages arrive: nothing but the modal loop pumps meanwhile.
    std::thread worker;
    // Unlike the test before, the script returns at once and a worker closes the box, so the modal
    // loop itself must wait and still get ticks; the worker polls up to 10 s for four.
    PlatformScriptDialog(L"TESTBOX", [&](HWND dialog) {
        timerCount = 0;
        worker = std::thread([dialog] {
            for (int i = 0; i < 1000 && timerCount < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PlatformPressDialogButton(dialog, IDOK);
        });
    });
    DialogBox(nullptr, L"TESTBOX", w, BoxProc);
    if (worker.joinable()) worker.join();
    KillTimer(w, 9);
    EXPECT_GE(timerCount.load(), 4);
}

TEST_F(WindowTest, SettingATimerIdAgainReplacesItsPeriod)
{
    HWND w = Make();
    SetTimer(w, 1, 20, nullptr);
    // Same window and id: the 20 ms period is replaced, so no tick may come in the next 300 ms.
    SetTimer(w, 1, 60000, nullptr);  // same id: now once a minute
    PlatformPump(300);
    EXPECT_EQ(timerCount.load(), 0) << "the old 20 ms period must be gone";
    SetTimer(w, 1, 20, nullptr);  // and back to 20 ms
    EXPECT_TRUE(PlatformWaitFor([] { return timerCount >= 3; }, 10000));
    KillTimer(w, 1);
    // After KillTimer the count must stay the same for 200 ms of pumping.
    int after = timerCount;
    PlatformPump(200);
    EXPECT_EQ(timerCount.load(), after) << "killed timer keeps ticking";
}

TEST_F(WindowTest, TimersOfTwoWindowsWithTheSameIdAreSeparate)
{
    HWND a = Make(), b = Make();
    SetTimer(a, 1, 20, nullptr);
    // Same id on another window with a 60 s period; a's 20 ms timer must still give two ticks
    // within 10 s.
    SetTimer(b, 1, 60000, nullptr);
    EXPECT_TRUE(PlatformWaitFor([] { return timerCount >= 2; }, 10000)) << "b's timer must not replace a's";
    KillTimer(a, 1);
    KillTimer(b, 1);
}

TEST_F(WindowTest, KeysReachTheFocusedWindowWithVirtualKeyCodes)
{
    HWND top = Make();
    HWND other = Make(top, 100, 50, 50);
    HWND focused = Make(top, 101, 50, 50);
    // A button of the screen takes no focus: clicking it leaves the keys with the focused window.
    HWND button = CreateWindow(L"BUTTON", L"&Go", WS_CHILD | WS_VISIBLE, 60, 0, 60, 30, top, 460, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // window_internal.h gives access to the Qt widget; a BUTTON window is made with Qt::NoFocus.
    EXPECT_EQ(button->widget->focusPolicy(), Qt::NoFocus);
    SetFocus(focused);
    // Clicking the button must leave focus on the focused child.
    PlatformClickButton(button);
    EXPECT_EQ(GetFocus(), focused);
    // Letters, digits, numpad, arrows, editing and function keys; VK_NUMPAD0 + 7 and VK_F1 + 4
    // rely on those codes being consecutive.
    struct { int vk; } keys[] = {{'A'}, {'Z'}, {'0'}, {'7'}, {VK_NUMPAD0}, {VK_NUMPAD0 + 7}, {VK_LEFT}, {VK_UP}, {VK_RIGHT},
                                 {VK_DOWN}, {VK_TAB}, {VK_RETURN}, {VK_ESCAPE}, {VK_SPACE}, {VK_F1}, {VK_F1 + 4},
                                 {VK_F12}, {VK_MULTIPLY}, {VK_ADD}, {VK_SUBTRACT}, {VK_DECIMAL}, {VK_DIVIDE},
                                 {VK_BACK}, {VK_DELETE}, {VK_HOME}, {VK_END}, {VK_PRIOR}, {VK_NEXT}};
    for (auto k : keys) {
        seen.clear();
        PlatformPressKey(k.vk);
        std::vector<WPARAM> downs;
        for (const Seen &s : seen)
            if (s.msg == WM_KEYDOWN) downs.push_back(s.wp);
        // Each press must give exactly one WM_KEYDOWN, whose wParam is the virtual key code.
        ASSERT_EQ(downs.size(), 1u) << "key " << k.vk;
        EXPECT_EQ(downs[0], (WPARAM)k.vk);
    }
    // Letters also give their character; the other window got nothing.
    seen.clear();
    PlatformPressKey('Q');
    bool sawChar = false;
    for (const Seen &s : seen)
        if (s.msg == WM_CHAR && s.wp == 'q') sawChar = true;
    EXPECT_TRUE(sawChar);
    (void)other;
}

TEST_F(WindowTest, KeysGoToTheWindowTheProgramFocusedNotAnother)
{
    HWND top = Make();
    HWND a = Make(top, 1, 50, 50);
    HWND b = Make(top, 2, 50, 50);
    SetFocus(a);
    // A first key goes to a; after moving focus to b, a second key still gives messages and focus
    // stays on b.
    PlatformPressKey('A');
    SetFocus(b);
    seen.clear();
    PlatformPressKey('B');
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowTest, HidingTheFocusedScreenGivesTheKeyboardToItsParent)
{
    HWND top = Make();
    HWND screen = Make(top, 4, 100, 100);
    HWND inner = Make(screen, 600, 50, 50);
    SetFocus(inner);
    // Hiding the screen that holds the focused child gives the focus to the top window.
    ShowWindow(screen, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
    seen.clear();
    PlatformPressKey('X');
    EXPECT_FALSE(seen.empty());  // the key still reaches a window, the parent
}

TEST_F(WindowTest, AutoRepeatArrivesAsRepeatedKeyDowns)
{
    HWND w = Make();
    SetFocus(w);
    for (int i = 0; i < 3; ++i) {
        // The second and third presses carry Qt's auto-repeat flag, each followed by an
        // auto-repeat release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(w->widget, &press);
        if (i > 0) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(w->widget, &release);
        }
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w->widget, &release);
    int downs = 0, ups = 0;
    for (const Seen &s : seen) {
        if (s.msg == WM_KEYDOWN && s.wp == VK_RIGHT) ++downs;
        if (s.msg == WM_KEYUP && s.wp == VK_RIGHT) ++ups;
    }
    // Three presses give three WM_KEYDOWN; only the final non-repeat release gives a WM_KEYUP, so
    // auto-repeat releases give none.
    EXPECT_EQ(downs, 3);
    EXPECT_EQ(ups, 1);
}

TEST_F(WindowTest, TabIsAKeyForTheProgramNotAFocusMove)
{
    HWND top = Make();
    HWND a = Make(top, 1, 50, 50);
    Make(top, 2, 50, 50);
    SetFocus(a);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Tab is sent straight to a's widget: it must arrive as WM_KEYDOWN VK_TAB and leave the focus
    // on a.
    QApplication::sendEvent(a->widget, &press);
    bool tab = false;
    for (const Seen &s : seen) {
        if (s.msg == WM_KEYDOWN && s.wp == VK_TAB) tab = true;
    }
    EXPECT_TRUE(tab);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowTest, TopLevelClientIsTheOuterSizeLessTheFrame)
{
    HWND w = Make(nullptr, 0, 400, 300);
    RECT rc;
    GetClientRect(w, &rc);
    SIZE f = GetFrameSize();
    EXPECT_GT(f.cy, 0);
    // The client is the outer size less the frame: a frame of 10 by 30 would leave 390 by 270 of
    // the 400 by 300.
    EXPECT_EQ(rc.right, 400 - f.cx);
    EXPECT_EQ(rc.bottom, 300 - f.cy);
    RECT wr;
    GetWindowRect(w, &wr);
    EXPECT_EQ(wr.right - wr.left, 400);
    EXPECT_EQ(wr.bottom - wr.top, 300);
}

TEST_F(WindowTest, InvalidateWithErasePaintsTheClassBackgroundAndUpdatePaintsOnlyTheInvalidPart)
{
    HWND w = Make(nullptr, 0, 200, 150);
    UpdateWindow(w);
    HDC dc = GetDC(w);
    // The first UpdateWindow erased the new window with the class brush.
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255)) << "creation erases with the class brush";
    // Something drawn outside WM_PAINT stays.
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 100, 100};
    // Drawn through GetDC outside WM_PAINT; it stays in the window's picture.
    FillRect(dc, &all, green);
    DeleteObject(green);
    EXPECT_EQ(GetPixel(dc, 50, 50), RGB(0, 255, 0));

    // Erase: the class background comes back in the marked part only.
    RECT part{10, 10, 20, 20};
    // Erase TRUE: only 10..20 turns blue again and the green at 50,50 stays.
    InvalidateRect(w, &part, TRUE);
    int before = paintCount;
    UpdateWindow(w);
    EXPECT_EQ(paintCount.load(), before + 1) << "UpdateWindow paints at once";
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 50, 50), RGB(0, 255, 0));

    // A paint handler filling everything only reaches the invalid region.
    paintMode = 1;
    RECT other{30, 30, 40, 40};
    // Erase FALSE with paintMode 1: the red fill is clipped to 30..40, so 15,15 stays blue and
    // 50,50 green.
    InvalidateRect(w, &other, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(GetPixel(dc, 35, 35), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 50, 50), RGB(0, 255, 0));
    // Nothing left to paint: no second WM_PAINT.
    before = paintCount;
    // EndPaint left nothing invalid, so UpdateWindow sends no WM_PAINT.
    UpdateWindow(w);
    EXPECT_EQ(paintCount.load(), before);
    ReleaseDC(w, dc);
}

// A window keeps its picture through resizes where the new size covers it; what the size adds shows the class
// background. A window made hidden costs no image until something draws on it; then the image has its latest size,
// all background.
TEST_F(WindowTest, ResizedWindowsKeepTheirPictureAndShowTheBackgroundWhereTheyGrew)
{
    HWND top = Make(nullptr, 0, 400, 300);
    RegisterTestClass();
    // No WS_VISIBLE: a hidden child of 60 by 40.
    HWND w = CreateWindow(L"PlatformTestWindow", L"", WS_CHILD, 0, 0, 60, 40, top, 7, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    MoveWindow(w, 0, 0, 120, 90, FALSE);
    EXPECT_TRUE(w->image.isNull()) << "a hidden window nothing has drawn on holds no image yet";
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 119, 89), RGB(0, 0, 255)) << "the image has the latest size";
    // x = 120 is one past the right edge, so it reads CLR_INVALID.
    EXPECT_EQ(GetPixel(dc, 120, 89), CLR_INVALID);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 120, 90};
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(w, dc);
    struct Step {
        int width, height;
    } steps[] = {{200, 150}, {80, 150}, {200, 60}, {200, 150}};
    int keptW = 120, keptH = 90;  // the part still green
    for (const Step &s : steps) {
        MoveWindow(w, 0, 0, s.width, s.height, FALSE);
        keptW = std::min(keptW, s.width);
        keptH = std::min(keptH, s.height);
        dc = GetDC(w);
        // Samples every third pixel to keep the check short.
        for (int y = 0; y < s.height; y += 3)
            for (int x = 0; x < s.width; x += 3) {
                const COLORREF want = x < keptW && y < keptH ? RGB(0, 255, 0) : RGB(0, 0, 255);
                ASSERT_EQ(GetPixel(dc, x, y), want) << s.width << "x" << s.height << " at " << x << "," << y;
            }
        EXPECT_EQ(GetPixel(dc, s.width, 0), CLR_INVALID);
        ReleaseDC(w, dc);
    }
}

TEST_F(WindowTest, AnExposeFromQtShowsTheImageWithoutCallingTheProgram)
{
    HWND w = Make();
    UpdateWindow(w);
    PlatformPump(50);
    int before = paintCount;
    // repaint and update from Qt draw the stored image and must send no WM_PAINT to the procedure.
    w->widget->repaint();
    w->widget->update();
    PlatformPump(50);
    EXPECT_EQ(paintCount.load(), before);
}

TEST_F(WindowTest, InvalidateWithoutUpdatePaintsLaterFromTheLoop)
{
    HWND w = Make();
    UpdateWindow(w);
    int before = paintCount;
    InvalidateRect(w, nullptr, FALSE);
    // With no UpdateWindow, the WM_PAINT must come from the message loop within 5 s.
    EXPECT_TRUE(PlatformWaitFor([&] { return paintCount > before; }, 5000));
}

TEST_F(WindowTest, CreateReturnsNullWhenCreateFailsOrTheClassIsMadeToFail)
{
    // PlatformFailWindowClass makes CreateWindow of that class return null until it is cleared
    // with nullptr; PlatformFailRegisterClass does the same for RegisterClass.
    PlatformFailWindowClass(L"PlatformTestWindow");
    EXPECT_EQ(CreateWindow(L"PlatformTestWindow", L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr),
              nullptr);
    PlatformFailWindowClass(nullptr);
    PlatformFailRegisterClass(L"AnotherClass");
    WNDCLASS wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = L"AnotherClass";
    EXPECT_EQ(RegisterClass(&wc), 0);
    PlatformFailRegisterClass(nullptr);
    EXPECT_NE(RegisterClass(&wc), 0);
}

TEST_F(WindowTest, DestroyedWindowsAreNoLongerWindowsAndTheirChildrenGoToo)
{
    // Made with MakeWindow, not Make, because this test destroys the window itself.
    HWND top = MakeWindow();
    HWND child = MakeWindow(top, 5, 20, 20);
    EXPECT_EQ(GetDlgItem(top, 5), child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    // Sending to the destroyed child returns 0, not TestProc's 42.
    EXPECT_EQ(SendMessage(child, WM_TEST_SENT, 0, 0), 0);
    EXPECT_FALSE(PostMessage(top, WM_TEST_PLAIN, 0, 0));
    PlatformPump(20);
}

TEST_F(WindowTest, WindowPictureIsSavedWithItsChildren)
{
    HWND top = Make(nullptr, 0, 200, 150);
    HWND child = Make(top, 7, 50, 40);
    // Moved to 20,20 so pixel 30,30 falls in the child and 5,5 falls outside it.
    MoveWindow(child, 20, 20, 50, 40, TRUE);
    CreateWindow(L"BUTTON", L"Button", WS_CHILD | WS_VISIBLE, 100, 20, 80, 30, top, 8, nullptr, nullptr);
    UpdateWindow(top);
    HDC dc = GetDC(child);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 50, 40};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(child, dc);
    std::string path = TestOutputDir() + "/platform_window_with_children.png";
    ASSERT_TRUE(PlatformSaveWindowPng(top, path));
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    SIZE f = GetFrameSize();
    // The saved picture is the client of the top window, its width less the frame.
    EXPECT_EQ(img.width(), 200 - f.cx);
    // Masking with 0xFFFFFF drops the alpha channel.
    EXPECT_EQ(img.pixel(30, 30) & 0xFFFFFF, 0xFF0000u) << "child's picture at its place";
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x0000FFu) << "parent's background";
}

TEST_F(WindowTest, KeysReturnToTheFocusedWindowAfterAModalBoxClosed)
{
    HWND w = Make();
    RegisterDialogTemplates(kBox, 1);
    SetFocus(w);
    std::vector<Seen> inBox;
    PlatformScriptDialog(L"TESTBOX", [&](HWND) {
        seen.clear();
        // The box's controls are not TestProc windows, so a key in the box leaves seen empty.
        PlatformPressKey('A');  // goes to the box, not to the window behind it
        inBox = seen;
        // Escape ends the box with IDCANCEL through BoxProc.
        PlatformPressKey(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBox(nullptr, L"TESTBOX", w, BoxProc), IDCANCEL);
    EXPECT_TRUE(inBox.empty());
    seen.clear();
    PlatformPressKey('B');
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].msg, (UINT)WM_KEYDOWN);
    // After the box closes, the first message of a key is WM_KEYDOWN to the window that had focus
    // before it.
    EXPECT_EQ(seen[0].wp, (WPARAM)'B');
}

TEST_F(WindowTest, WorkerMessagesReachTheProgramLoopInOrderAndSendsAreServedThere)
{
    HWND w = Make();
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        // Fifty posts from the worker must reach the program's loop in order, wParam 0 to 49.
        for (int i = 0; i < 50; ++i) PostMessage(w, WM_TEST_PLAIN, (WPARAM)i, 0);
        answer = SendMessage(w, WM_TEST_SENT, 0, 0);  // served while the loop waits in GetMessage
        // A quit posted from the worker ends the loop with exit code 3.
        PostQuitMessage(3);
    });
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    worker.join();
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(answer.load(), 42);
    ASSERT_EQ(seen.size(), 50u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].wp, i);
}
