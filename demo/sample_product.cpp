// The demo's sample product, built on the product-side kit as a product maker would: it counts itself
// among the running programs of its family while it runs, and answers the uninstaller's unregistration
// request. Where it records that request is named by KS_DEMO_RECORD.

#include "kit/product_kit.h"
#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <windows.h>

#include <string>

namespace {

constexpr wchar_t application_id[] = L"Tavrel6";
constexpr wchar_t quit_event[] = L"BrenloDemoQuit";
constexpr DWORD longest_run_ms = 120000;

void record(const wchar_t* command_line)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KS_DEMO_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const std::string bytes = ks::narrow(command_line, CP_UTF8) + "\r\n";
    const ks::unique_file file(
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) {
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const ks::kit::unregistration_request request = ks::kit::parse_unregistration(argc, argv);
    if (request.requested) {
        record(::GetCommandLineW());
        // The sample registers no file types, so nothing changed that the shell must hear of.
        return ks::kit::unregistration_exit_code(false);
    }
    // Running: seen by the uninstaller until the demo sets the quit event (two minutes at most).
    const ks::kit::running_instance instance(application_id);
    const ks::unique_handle quit(::CreateEventW(nullptr, TRUE, FALSE, quit_event));
    ::WaitForSingleObject(quit.get(), longest_run_ms);
    return 0;
}
