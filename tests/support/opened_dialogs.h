#pragma once

#include "localisation/language.h"
#include "shell/about_dialog.h"
#include "shell/uninstall_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace ks::test {

// The uninstall dialog and its About dialog created modeless in this process, from the current
// language's resources, so that a test can feed them messages and keys itself; destroyed at the end.
// For the tests of the shell, which link its layer.
class opened_dialogs {
public:
    opened_dialogs() = default;
    ~opened_dialogs() { close(); }
    opened_dialogs(const opened_dialogs&) = delete;
    opened_dialogs& operator=(const opened_dialogs&) = delete;

    HWND open_dialog()
    {
        dialog_ = ::CreateDialogParamW(ks::resource_module(), MAKEINTRESOURCEW(ks::uninstall_dialog_id), nullptr,
                                       &ks::uninstall_dialog_proc, 0);
        EXPECT_NE(dialog_, nullptr);
        return dialog_;
    }

    // With show, the About dialog is shown as its owner shows it.
    HWND open_about(HWND owner, bool show = false)
    {
        about_ = ::CreateDialogParamW(ks::resource_module(), MAKEINTRESOURCEW(ks::about_dialog_id), owner,
                                      &ks::about_dialog_proc, 0);
        EXPECT_NE(about_, nullptr);
        if (show) {
            ::ShowWindow(about_, SW_SHOW);
        }
        return about_;
    }

    void close_about()
    {
        if (about_ != nullptr) {
            ::DestroyWindow(about_);
            about_ = nullptr;
        }
    }

    // The About dialog first, then the uninstall dialog.
    void close()
    {
        close_about();
        if (dialog_ != nullptr) {
            ::DestroyWindow(dialog_);
            dialog_ = nullptr;
        }
    }

private:
    HWND dialog_ = nullptr;
    HWND about_ = nullptr;
};

} // namespace ks::test
