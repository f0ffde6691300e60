/*
 * The constructor records the thread's present windows and starts a worker, which polls for a
 * dialog outside that record, copies its contents into seen_ and then posts the button press. Only
 * the worker writes seen_, and seen() joins it before returning the reference, so the two threads
 * need no lock.
 */
#include "support/message_box_watcher.h"

#include "support/window_search.h"

#include <vector>

namespace ks::test {

namespace {

BOOL CALLBACK collect_window(HWND window, LPARAM context)
{
    // The context is the address of the vector in thread_windows, which outlives the enumeration
    // because EnumThreadWindows calls back before it returns.
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> thread_windows(DWORD thread_id)
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(thread_id, &collect_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace

message_box_watcher::message_box_watcher(int button, DWORD thread_id, DWORD timeout_ms)
    : button_(button), thread_id_(thread_id), timeout_ms_(timeout_ms)
{
    for (HWND window : thread_windows(thread_id_)) {
        existing_.insert(window);
    }
    // The thread starts last because watch() reads existing_ without a lock.
    watcher_ = std::thread([this] { watch(); });
}

message_box_watcher::~message_box_watcher()
{
    // After seen() there is nothing left to join; otherwise the join is needed, since destroying a
    // joinable std::thread ends the program.
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

const message_box_seen& message_box_watcher::seen()
{
    if (watcher_.joinable()) {
        watcher_.join();
    }
    return seen_;
}

void message_box_watcher::watch()
{
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms_;
    HWND box = nullptr;
    while (box == nullptr && ::GetTickCount64() < deadline) {
        for (HWND window : thread_windows(thread_id_)) {
            // The box is ready once its text control exists.
            if (existing_.count(window) == 0 && is_dialog(window) &&
                ::GetDlgItem(window, message_box_text_control) != nullptr) {
                box = window;
                break;
            }
        }
        if (box == nullptr) {
            ::Sleep(10);
        }
    }
    if (box == nullptr) {
        for (HWND window : thread_windows(thread_id_)) {
            if (existing_.count(window) == 0) {
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
        return;
    }
    // Let the dialog finish its initialisation before reading it.
    ::Sleep(50);
    // All reading comes before the posted press, because the controls are gone once the box
    // closes.
    seen_.found = true;
    seen_.owner = ::GetWindow(box, GW_OWNER);
    seen_.caption = window_text(box);
    seen_.text = window_text(::GetDlgItem(box, message_box_text_control));
    seen_.icon = reinterpret_cast<HICON>(::SendDlgItemMessageW(box, message_box_icon_control, STM_GETICON, 0, 0));
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // A longer class name is cut to 15 characters, which still cannot equal "Button".
        wchar_t name[16] = {};
        ::GetClassNameW(child, name, 16);
        if (std::wstring(name) == L"Button" && ::IsWindowVisible(child)) {
            seen_.buttons.insert(::GetDlgCtrlID(child));
        }
    }
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button_)));
}

} // namespace ks::test
