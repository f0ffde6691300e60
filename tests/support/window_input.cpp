/*
 * Posts input messages to another process's window and reads back its focus, default button and
 * check state. A true result of a post means only that the message is queued, so a caller that
 * needs the effect must wait for it.
 */
#include "support/window_input.h"

namespace ks::test {

bool post_command(HWND dialog, int id)
{
    return ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id))) != FALSE;
}

bool post_click(HWND control)
{
    return ::PostMessageW(control, BM_CLICK, 0, 0) != FALSE;
}

bool post_key(HWND window, WPARAM key)
{
    // In the release, bits 30 and 31 say that the key was down and is now going up; the low 1 is
    // the repeat count.
    return ::PostMessageW(window, WM_KEYDOWN, key, 1) && ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

bool post_syscommand(HWND window, WPARAM command)
{
    return ::PostMessageW(window, WM_SYSCOMMAND, command, 0) != FALSE;
}

HWND focus_of(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

WORD default_id(HWND dialog)
{
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    // A timeout leaves the answer 0, whose high word is not DC_HASDEFID.
    return HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : 0;
}

DWORD_PTR check_state(HWND control, DWORD timeout_ms)
{
    DWORD_PTR state = 0;
    if (!::SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, timeout_ms, &state)) {
        return BST_INDETERMINATE;
    }
    return state;
}

} // namespace ks::test
