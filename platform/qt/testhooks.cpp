// Test hooks of the window layer: dialog records and scripts, button presses, keys, screen size, failing classes, PNGs.
#include "platform/qt/gdi_internal.h"
#include "platform/qt/window_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

namespace {

// Guards the dialog records, the scripts, the file-chooser answers and the two failing-class sets
// below. Each hook holds it only briefly, and a script's handler runs after it is released.
std::mutex hookLock;
// Every dialog recorded by RecordShownDialog, in order, until PlatformClearShownDialogs empties
// it.
std::vector<ShownDialog> shown;

// A queued reaction to a dialog. The key is compared with the dialog's template name or caption. A
// non-persistent script is removed at its first match; a persistent one answers every match.
struct DialogScript {
    std::wstring key;
    std::function<void(HWND)> handler;
    bool persistent = false;
};
// Searched in the order scripts were added, so the earliest matching script wins.
std::vector<DialogScript> scripts;
// Drive paths handed out first in, first out by TakeScriptedFileChooser.
std::deque<std::wstring> fileChooserAnswers;

// Names are stored upper-cased, so "button" and "BUTTON" are the same entry and lookups ignore
// case.
std::set<std::wstring> failWindowClasses, failRegisterClasses;
// Both stay 0 until PlatformSetScreenSize is called.
int screenW = 0, screenH = 0;

// Upper-cases each character with towupper so that class names compare without regard to case.
std::wstring Upper(const std::wstring &s)
{
    std::wstring r = s;
    for (auto &c : r) c = (wchar_t)towupper(c);
    return r;
}

// Draws window w and its visible children onto p, with w's top-left at (x, y). A window with a
// retained image is drawn from that image, with a one-pixel black frame when it has a border
// inset, and then its children go on top. Any other window is drawn by grabbing its widget, which
// renders its Qt child widgets too, so the recursion stops there.
void Compose(HWND w, QPainter &p, int x, int y)
{
    if (!IsLiveWindow(w) || !w->widget) return;
    int inset = ClientInset(w);
    if (w->hasImage) {
        if (inset) {
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(x, y, w->widget->width() - 1, w->widget->height() - 1);
        }
        p.drawImage(x + inset, y + inset, *WindowImage(w));
    } else {
        p.drawPixmap(x, y, w->widget->grab());
        return;
    }
    // Group boxes lie under the other controls.
    std::vector<HWND> order;
    // First pass: group boxes only, so they are composed first and end up beneath the rest.
    for (HWND c : w->children)
        if (IsLiveWindow(c) && c->kind == WindowKind::Button && c->buttonType == BS_GROUPBOX) order.push_back(c);
    // Second pass: every other live child, in its original order.
    for (HWND c : w->children)
        if (IsLiveWindow(c) && !(c->kind == WindowKind::Button && c->buttonType == BS_GROUPBOX)) order.push_back(c);
    for (HWND c : order) {
        if (!c->visible || !c->widget) continue;
        // Child positions are relative to the parent widget, so they are added to the parent's
        // origin. For example, a parent at (10, 20) with a child at (5, 5) composes the child at
        // (15, 25).
        QPoint pos = c->widget->pos();
        Compose(c, p, x + pos.x(), y + pos.y());
    }
}

}  // namespace

// Appends one record under the lock, with the dialog's template name, caption and text.
void RecordShownDialog(const std::wstring &templateName, const std::wstring &caption, const std::wstring &text)
{
    std::lock_guard<std::mutex> g(hookLock);
    shown.push_back(ShownDialog{templateName, caption, text});
}

// Returns a copy taken under the lock, so the caller can iterate while other threads keep
// recording.
std::vector<ShownDialog> PlatformShownDialogs()
{
    std::lock_guard<std::mutex> g(hookLock);
    return shown;
}

void PlatformClearShownDialogs()
{
    std::lock_guard<std::mutex> g(hookLock);
    shown.clear();
}

// Queues a handler for a later dialog whose template name or caption equals key.
void PlatformScriptDialog(const std::wstring &key, std::function<void(HWND dialog)> handler, bool persistent)
{
    std::lock_guard<std::mutex> g(hookLock);
    scripts.push_back(DialogScript{key, std::move(handler), persistent});
}

// Shorthand for a script whose handler presses buttonId on the dialog it receives.
void PlatformAnswerDialog(const std::wstring &key, int buttonId, bool persistent)
{
    PlatformScriptDialog(key, [buttonId](HWND d) { PlatformPressDialogButton(d, buttonId); }, persistent);
}

// Also drops pending file-chooser answers, so no scripted reaction of either kind is left.
void PlatformClearDialogScripts()
{
    std::lock_guard<std::mutex> g(hookLock);
    scripts.clear();
    fileChooserAnswers.clear();
}

// Finds the first matching script and removes it unless it is persistent. It runs the handler
// outside the lock, so the handler may itself add scripts or press buttons. Returns false when no
// script matched. When templateName is empty, only the caption is compared.
bool RunDialogScript(HWND dialog, const std::wstring &templateName, const std::wstring &caption)
{
    std::function<void(HWND)> handler;
    {
        std::lock_guard<std::mutex> g(hookLock);
        for (auto it = scripts.begin(); it != scripts.end(); ++it) {
            if ((!templateName.empty() && it->key == templateName) || it->key == caption) {
                // The handler is copied before the element is erased, so it stays valid after the
                // script is gone.
                handler = it->handler;
                if (!it->persistent) scripts.erase(it);
                break;
            }
        }
    }
    if (!handler) return false;
    handler(dialog);
    return true;
}

void PlatformPressDialogButton(HWND dialog, int id)
{
    // Called from another thread, it re-enters itself on the UI thread and waits for it to finish.
    if (!IsUserInterfaceThread()) {
        RunOnUiThreadAndWait([=] {
            PlatformPressDialogButton(dialog, id);
            return (LRESULT)0;
        });
        return;
    }
    if (!IsLiveWindow(dialog)) return;
    HWND b = GetDlgItem(dialog, id);
    if (!b) {
        // No such button: the keyboard equivalent (Escape for 2, Enter for the default) reaches the dialog.
        CallWindowProcedure(dialog, WM_COMMAND, MAKEWPARAM((unsigned)id, BN_CLICKED), 0);
        return;
    }
    // An existing button is clicked like a user click, so a disabled button does nothing.
    PlatformClickButton(b);
}

// Clicks through Qt when the widget is a QAbstractButton, so the widget's own click handling runs.
// Other widgets get BN_CLICKED sent to the parent directly. Dead or disabled buttons are ignored.
void PlatformClickButton(HWND button)
{
    if (!IsUserInterfaceThread()) {
        RunOnUiThreadAndWait([=] {
            PlatformClickButton(button);
            return (LRESULT)0;
        });
        return;
    }
    if (!IsLiveWindow(button) || !button->enabled) return;
    if (auto *ab = dynamic_cast<QAbstractButton *>(button->widget)) {
        ab->click();
        return;
    }
    NotifyParent(button, BN_CLICKED);
}

void PlatformScriptFileChooser(const std::wstring &drivePath)
{
    std::lock_guard<std::mutex> g(hookLock);
    fileChooserAnswers.push_back(drivePath);
}

// Pops the oldest scripted answer into drivePath. When none is queued it returns false and leaves
// drivePath untouched.
bool TakeScriptedFileChooser(std::wstring *drivePath)
{
    std::lock_guard<std::mutex> g(hookLock);
    if (fileChooserAnswers.empty()) return false;
    *drivePath = fileChooserAnswers.front();
    fileChooserAnswers.pop_front();
    return true;
}

// The widget a key goes to now: an open popup, else the focus inside the top modal dialog, else the focused window.
static QWidget *KeyTarget()
{
    QWidget *target = nullptr;
    if (QWidget *popup = QApplication::activePopupWidget()) {
        target = popup;
    } else {
        std::vector<HWND> dialogs = OpenDialogs();
        if (!dialogs.empty()) {
            HWND top = dialogs.back();
            QWidget *fw = QApplication::focusWidget();
            HWND f = GetFocus();
            // Qt's focus widget is used when it lies in the top dialog's window, then the layer's
            // own focus window, else the dialog widget itself, so Escape and Enter still reach the
            // dialog.
            if (fw && top->widget && fw->window() == top->widget) target = fw;
            else if (f && f->widget && top->widget && f->widget->window() == top->widget) target = f->widget;
            else target = top->widget;
        } else {
            // With no dialog open, the layer's focus window takes precedence over Qt's focus
            // widget.
            HWND f = GetFocus();
            target = f && f->widget ? f->widget : QApplication::focusWidget();
        }
    }
    return target;
}

// Sends a press and a release of virtual key vk, translated by QtKeyFromVirtualKey. Keys with no
// Qt equivalent are dropped. Example: vk 'A' becomes Qt::Key_A with the text "a".
void PlatformPressKey(int vk)
{
    if (!IsUserInterfaceThread()) {
        RunOnUiThreadAndWait([=] {
            PlatformPressKey(vk);
            return (LRESULT)0;
        });
        return;
    }
    QWidget *target = KeyTarget();
    if (!target) return;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    QtKeyFromVirtualKey(vk, &key, &mods, &text);
    if (!key) return;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    // The release goes where the focus is when the key comes up: the press may have closed or hidden its window.
    target = KeyTarget();
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

void PlatformCloseAsWindowManager(HWND w)
{
    if (!IsUserInterfaceThread()) {
        RunOnUiThreadAndWait([=] {
            PlatformCloseAsWindowManager(w);
            return (LRESULT)0;
        });
        return;
    }
    if (!IsLiveWindow(w) || !w->topLevel || !w->widget) return;
    // The window system's request: a close event the window's widget answers as for its title bar's button.
    w->widget->close();
}

void PlatformSetScreenSize(int w, int h)
{
    screenW = w;
    screenH = h;
}
// Each returns 0 when PlatformSetScreenSize was never called.
int ScreenWidthOverride() { return screenW; }
int ScreenHeightOverride() { return screenH; }

// A null name clears the set. Any other name is stored upper-cased, and CreateWindow then fails
// for that class.
void PlatformFailWindowClass(const wchar_t *className)
{
    std::lock_guard<std::mutex> g(hookLock);
    if (!className) failWindowClasses.clear();
    else failWindowClasses.insert(Upper(className));
}

// A null name clears the set. Any other name makes RegisterClass fail for that class.
void PlatformFailRegisterClass(const wchar_t *className)
{
    std::lock_guard<std::mutex> g(hookLock);
    if (!className) failRegisterClasses.clear();
    else failRegisterClasses.insert(Upper(className));
}

// Case-insensitive, because both the stored names and the looked-up name are upper-cased.
bool WindowClassFails(const std::wstring &className)
{
    std::lock_guard<std::mutex> g(hookLock);
    return failWindowClasses.count(Upper(className)) != 0;
}

bool RegisterClassFails(const std::wstring &className)
{
    std::lock_guard<std::mutex> g(hookLock);
    return failRegisterClasses.count(Upper(className)) != 0;
}

// Renders the window tree onto a white RGB32 image with Compose and saves it as a PNG, working on
// the UI thread. Returns false for a dead window, a window without a widget, a zero-sized widget
// or a failed save.
bool PlatformSaveWindowPng(HWND w, const std::string &path)
{
    if (!IsUserInterfaceThread())
        return RunOnUiThreadAndWait([=] { return (LRESULT)PlatformSaveWindowPng(w, path); }) != 0;
    if (!IsLiveWindow(w) || !w->widget) return false;
    QSize size = w->widget->size();
    if (size.isEmpty()) return false;
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        // The painter is scoped so that it has finished with the image before save reads it.
        QPainter p(&out);
        Compose(w, p, 0, 0);
    }
    return out.save(QString::fromStdString(path), "PNG");
}

// ---------------------------------------------------------------------------------------------------------------
// A user's hand on dialog controls
// ---------------------------------------------------------------------------------------------------------------
namespace {

// Runs the step on the user-interface thread (the test may drive the dialog from a script or another thread).
void OnUi(const std::function<void()> &step)
{
    if (IsUserInterfaceThread()) {
        step();
        return;
    }
    // Any other thread waits while the step runs on the UI thread, so capturing step by reference
    // is enough.
    RunOnUiThreadAndWait([&] {
        step();
        return (LRESULT)0;
    });
}

// Sends a press and then a release with no modifiers straight to target, without going through
// focus. Key 0 with a one-character text types that character.
void SendKey(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Names the control kind reported to tests. Buttons are split by button type, and any unlisted
// kind gives "WINDOW".
std::string KindOf(HWND c)
{
    switch (c->kind) {
    case WindowKind::Button:
        switch (c->buttonType) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: return "CHECKBOX";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return "RADIOBUTTON";
        case BS_GROUPBOX: return "GROUPBOX";
        case BS_OWNERDRAW: return "OWNERDRAW";
        default: return "BUTTON";
        }
    case WindowKind::Static: return "STATIC";
    case WindowKind::Edit: return "EDIT";
    case WindowKind::ComboBox: return "COMBOBOX";
    case WindowKind::ListBox: return "LISTBOX";
    default: return "WINDOW";
    }
}

// Reads what the widget shows now rather than the stored text, which the user may have edited. A
// combo box with no selection or a list with no current item gives an empty string. Other widgets,
// and controls without a widget, fall back to c->text.
std::wstring ShownTextOf(HWND c)
{
    if (!c->widget) return c->text;
    if (auto *e = dynamic_cast<QLineEdit *>(c->widget)) return e->text().toStdWString();
    if (auto *l = dynamic_cast<QLabel *>(c->widget)) return l->text().toStdWString();
    if (auto *b = dynamic_cast<QComboBox *>(c->widget)) return b->currentIndex() < 0 ? L"" : b->currentText().toStdWString();
    if (auto *l = dynamic_cast<QListWidget *>(c->widget))
        return l->currentItem() ? l->currentItem()->text().toStdWString() : L"";
    return c->text;
}

}  // namespace

// Focuses the edit and selects all of its text, then types each character as a key event. The old
// text is replaced and the program sees each change. Empty text sends a single Delete, which
// clears the selection.
void PlatformTypeIntoEdit(HWND dialog, int id, const std::wstring &text)
{
    OnUi([&] {
        HWND c = GetDlgItem(dialog, id);
        if (!IsLiveWindow(c) || !c->enabled) return;
        auto *edit = dynamic_cast<QLineEdit *>(c->widget);
        if (!edit) return;
        SetFocus(c);
        edit->selectAll();
        if (text.empty()) {
            SendKey(edit, Qt::Key_Delete, QString());
            return;
        }
        for (wchar_t ch : text) {
            // Each character is checked because the dialog may close partway through the text.
            if (!IsLiveWindow(c)) return;  // the dialog may close on a change
            SendKey(edit, 0, QString(QChar((char16_t)ch)));
        }
    });
}

// Sets the combo box index or the list row. An out-of-range index, or any other kind of widget,
// leaves the selection as it was.
void PlatformPickListItem(HWND dialog, int id, int index)
{
    OnUi([&] {
        HWND c = GetDlgItem(dialog, id);
        if (!IsLiveWindow(c) || !c->enabled) return;
        SetFocus(c);
        if (auto *combo = dynamic_cast<QComboBox *>(c->widget)) {
            if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
        } else if (auto *list = dynamic_cast<QListWidget *>(c->widget)) {
            if (index >= 0 && index < list->count()) list->setCurrentRow(index);
        }
    });
}

void PlatformSetDialogCheck(HWND dialog, int id, bool checked)
{
    HWND c = GetDlgItem(dialog, id);
    if (!IsLiveWindow(c)) return;
    // Clicks only when the current state differs, so two calls with the same value click once. Any
    // state other than BST_CHECKED counts as unchecked.
    if ((SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) PlatformClickButton(c);
}

// Gives an empty string when no live control has that id.
std::wstring PlatformDialogItemText(HWND dialog, int id)
{
    std::wstring r;
    OnUi([&] {
        HWND c = GetDlgItem(dialog, id);
        if (IsLiveWindow(c)) r = ShownTextOf(c);
    });
    return r;
}

// Returns every item in order, and an empty list for controls that are neither combo boxes nor
// lists.
std::vector<std::wstring> PlatformListItems(HWND dialog, int id)
{
    std::vector<std::wstring> r;
    OnUi([&] {
        HWND c = GetDlgItem(dialog, id);
        if (!IsLiveWindow(c) || !c->widget) return;
        if (auto *combo = dynamic_cast<QComboBox *>(c->widget))
            for (int i = 0; i < combo->count(); i++) r.push_back(combo->itemText(i).toStdWString());
        else if (auto *list = dynamic_cast<QListWidget *>(c->widget))
            for (int i = 0; i < list->count(); i++) r.push_back(list->item(i)->text().toStdWString());
    });
    return r;
}

// Takes a snapshot of each live child: handle, id, kind, shown text, rectangle, visibility,
// enabled state and whether its label fits.
std::vector<ControlView> PlatformChildControls(HWND parent)
{
    std::vector<ControlView> r;
    OnUi([&] {
        if (!IsLiveWindow(parent)) return;
        for (HWND c : parent->children) {
            if (!IsLiveWindow(c)) continue;
            ControlView v;
            v.hwnd = c;
            v.id = c->id;
            v.kind = KindOf(c);
            v.text = ShownTextOf(c);
            v.rect = c->rect;
            // A drop-down list shows one line closed; its template height is that of the open list.
            if (c->kind == WindowKind::ComboBox && c->widget) v.rect.bottom = v.rect.top + c->widget->height();
            v.visible = c->visible;
            v.enabled = c->enabled;
            v.labelFits = ControlLabelFits(c);
            r.push_back(v);
        }
    });
    return r;
}
