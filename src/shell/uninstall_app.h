#pragma once

#include "platform/single_instance_mutex.h"
#include "uninstall/uninstall_log.h"

#include <string>

namespace ks {

// This build's application code: the product Tavrel, major version 6.
constexpr int uninstaller_application_code = 518;

// The application object: the start-up state of the one uninstall this process runs. Created on first
// use, destroyed at process exit (which gives the application lock back).
class uninstall_app {
public:
    static uninstall_app& instance();
    uninstall_app(const uninstall_app&) = delete;
    uninstall_app& operator=(const uninstall_app&) = delete;

    // The start-up checks, then the uninstall log found and read. True when the dialog is to be shown;
    // false when a check refused (it has shown its message).
    bool initialise();

    // The product unregistered, the uninstall log file deleted and the entries removed. True when the
    // dialog is to end with IDOK; false after a failure, reported in a message box, that leaves the
    // uninstaller in place for another try.
    bool uninstall(bool keep_private_parameters);

    // Hands over to the removal helper; true once it has confirmed.
    bool remove_self();

    single_instance_mutex lock;
    std::wstring log_path;
    int own_folder_count = -1;
    uninstall_log log;

private:
    uninstall_app();
};

} // namespace ks
