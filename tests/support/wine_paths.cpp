/*
 * Detects Wine by an export that only Wine's kernel32.dll has, and uses that same function to turn
 * a Windows path into a Unix one.
 */
#include "support/wine_paths.h"

#include "platform/unique_handle.h"
#include "platform/w2a_codecvt.h"

#include <windows.h>

namespace ks::test {

namespace {

using unix_name_function = char*(__cdecl*)(const wchar_t*);

unix_name_function wine_unix_name()
{
    return reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

} // namespace

bool under_wine()
{
    return wine_unix_name() != nullptr;
}

std::wstring unix_path(const std::wstring& path)
{
    const unix_name_function convert = wine_unix_name();
    if (convert == nullptr) {
        return {};
    }
    const std::size_t cut = path.find_last_of(L"\\/");
    char* folder = convert(path.substr(0, cut).c_str());
    if (folder == nullptr) {
        return {};
    }
    // Wine hands the name out on the process heap.
    const auto free_folder = make_scope_exit([folder] { ::HeapFree(::GetProcessHeap(), 0, folder); });
    return widen(folder, CP_UTF8) + L"/" + path.substr(cut + 1);
}

} // namespace ks::test
