// The least a program does to show a dialog: one dialog from a template, ended by Cancel.
#include "minimal_dialog.h"

#include <windows.h>

namespace {

INT_PTR CALLBACK minimal_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(KS_MINIMAL_DIALOG), nullptr, &minimal_procedure, 0);
    return 0;
}
