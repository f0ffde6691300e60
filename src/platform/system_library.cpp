/*
 * Loads libraries from the system folder and looks up functions in them. A system_library loads on
 * its first lookup and then reuses the module.
 */
#include "platform/system_library.h"

#include <string>

namespace ks {

std::wstring system_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
    // When the buffer is too small, the result is the size needed, so MAX_PATH or more means that
    // nothing usable was written.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::wstring folder(buffer, length);
    // Stops at three characters, so that "C:\" keeps its separator.
    while (folder.size() > 3 && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder;
}

namespace details {

unique_hmodule load_system_library(const wchar_t* name, library_loader load) noexcept
{
    unique_hmodule module(load(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Any other error is final; only a refused flag leads to the full path below.
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) {
        return module;
    }
    try {
        std::wstring path = system_folder();
        if (path.empty()) {
            return module;
        }
        if (path.back() != L'\\') {
            path += L'\\';
        }
        path += name;
        module.reset(load(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return module;
}

} // namespace details

unique_hmodule load_system_library(const wchar_t* name) noexcept
{
    return details::load_system_library(name, &::LoadLibraryExW);
}

HMODULE system_library::module() noexcept
{
    // Held during the load too, so threads that arrive together load the library once.
    const std::lock_guard<std::mutex> guard(lock_);
    if (!module_) {
        module_ = load_system_library(name_.c_str());
    }
    return module_.get();
}

FARPROC system_library::function(const char* name) noexcept
{
    const HMODULE loaded = module();
    return loaded == nullptr ? nullptr : ::GetProcAddress(loaded, name);
}

} // namespace ks
