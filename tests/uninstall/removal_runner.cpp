// Reads an uninstall log and removes its entries from wherever this program lies, so that the engine
// meets its own folder chain. Arguments: log path, keep private parameters (0 or 1), result file.
// The result file receives "result=<0|1>\ncount=<n>\nentries=<n>\n".

#include "product/product_identity.h"
#include "uninstall/removal_engine.h"

#include "platform/unique_handle.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int main()
{
    int argc = 0;
    const ks::unique_hlocal args_memory(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    wchar_t** args = static_cast<wchar_t**>(args_memory.get());
    if (args == nullptr || argc != 4) {
        return 2;
    }
    ks::set_application_code(ks::uninstaller_application_code);
    ks::uninstall_log log;
    log.read(args[1]);
    int count = -1;
    const bool result = ks::remove_entries(log, std::wstring(args[2]) == L"1", count);

    const std::string text = "result=" + std::to_string(result ? 1 : 0) + "\ncount=" + std::to_string(count) +
                             "\nentries=" + std::to_string(log.entries.size()) + "\n";
    const ks::unique_file file(::CreateFileW(args[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) {
        return 3;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
