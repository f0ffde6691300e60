/*
 * Creates a uniquely named folder, trying new names while the name is taken, and deletes the tree
 * at the end.
 */
#include "support/temp_folder.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace ks::test {

temp_folder::temp_folder()
{
    // Shared by all objects of the process, so two folders made within one clock tick still
    // differ.
    static std::atomic<unsigned> counter{0};
    const std::wstring base = system_temp_folder();
    for (;;) {
        path_ = base + L"\\ks-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
                L"-" + std::to_wstring(::GetTickCount());
        if (::CreateDirectoryW(path_.c_str(), nullptr)) {
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("cannot create a temporary test folder");
        }
    }
}

temp_folder::~temp_folder()
{
    delete_tree(path_);
}

} // namespace ks::test
