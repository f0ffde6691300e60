#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <thread>

namespace ks::test {

// What a message box showed while it was up.
struct message_box_seen {
    bool found = false;
    HWND owner = nullptr;
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr; // the icon of the box's icon control; null when it shows none
    std::set<int> buttons;
};

// Answers the next message box of a thread from a second thread, the way a user would: it waits (up to
// the timeout) for a new dialog window ("#32770") of the thread, reads its caption, text, icon, owner
// and buttons, then presses the given button. Build it just before the call that shows the box; the
// windows the thread has at that moment are never taken for the box. If no box appears in time, every
// new window of the thread is closed so that the caller does not wait for ever.
class message_box_watcher {
public:
    explicit message_box_watcher(int button, DWORD thread_id = ::GetCurrentThreadId(), DWORD timeout_ms = 10000);
    ~message_box_watcher();
    message_box_watcher(const message_box_watcher&) = delete;
    message_box_watcher& operator=(const message_box_watcher&) = delete;

    // Waits for the watching thread to finish, then returns what it saw.
    const message_box_seen& seen();

private:
    void watch();

    int button_;
    DWORD thread_id_;
    DWORD timeout_ms_;
    std::set<HWND> existing_;
    message_box_seen seen_;
    std::thread watcher_;
};

// The control of a message box that shows its icon.
constexpr int message_box_icon_control = 0x440;
// The control of a message box that shows its text.
constexpr int message_box_text_control = 0xFFFF;

} // namespace ks::test
