#include "shell/uninstall_app.h"

#include "localisation/string_table.h"
#include "platform/program_path.h"
#include "product/product_identity.h"
#include "product/product_texts.h"
#include "product/running_instances.h"
#include "self_removal/self_removal.h"
#include "shell/message_box.h"
#include "shell/startup_checks.h"
#include "uninstall/product_unregistration.h"

#include <windows.h>

#include <system_error>

namespace ks {

namespace {

// The uninstall log beside the running uninstaller, or empty.
std::wstring log_beside_program()
{
    const std::wstring path = folder_part(own_program_path()) + L"\\Uninstall.ulog";
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return path;
}

void report_uninstall_failure() noexcept
{
    try {
        message_box(load_text(text_unknown_error), application_caption(true).c_str(), MB_OK | MB_ICONEXCLAMATION);
    } catch (...) {
        // Nothing is left to report with.
    }
}

} // namespace

uninstall_app& uninstall_app::instance()
{
    static uninstall_app app;
    return app;
}

uninstall_app::uninstall_app()
{
    lock.create(application_object_name(application_lock_suffix), false, true);
    set_application_code(uninstaller_application_code);
}

bool uninstall_app::initialise()
{
    if (!run_startup_checks(lock)) {
        return false;
    }
    try {
        log_path = find_uninstall_log();
    } catch (const std::system_error&) {
        // The registry could not be read: only the log beside the uninstaller can still be found.
        log_path = log_beside_program();
    }
    if (!log_path.empty()) {
        log.read(log_path);
    }
    return true;
}

bool uninstall_app::uninstall(bool keep_private_parameters)
{
    try {
        std::wstring executable;
        try {
            executable = product_executable_path();
        } catch (const std::system_error&) {
            // Without a readable record of the product's executable there is nothing to unregister.
        }
        unregister_product(lock, executable, keep_private_parameters);
        if (!log_path.empty()) {
            ::SetFileAttributesW(log_path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(log_path.c_str());
            log.remove_entries(keep_private_parameters, own_folder_count);
        }
        return true;
    } catch (...) {
        report_uninstall_failure();
        return false;
    }
}

bool uninstall_app::remove_self()
{
    return launch_self_removal(own_folder_count);
}

} // namespace ks
