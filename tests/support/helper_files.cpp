/*
 * Joins the names from files_in and folders_in to their folder, files first, for one folder or for
 * both temporary folders.
 */
#include "support/helper_files.h"

#include "support/file_tree.h"

namespace ks::test {

std::vector<std::wstring> helpers_in(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& name : files_in(folder, unpacked_helper_pattern)) {
        paths.push_back(folder + L"\\" + name);
    }
    for (const std::wstring& name : folders_in(folder, helper_folder_pattern)) {
        paths.push_back(folder + L"\\" + name);
    }
    return paths;
}

std::vector<std::wstring> unpacked_helpers()
{
    // This process's folder comes first; paths are repeated if both calls look in the same folder.
    std::vector<std::wstring> paths = helpers_in(system_temp_folder());
    for (const std::wstring& path : helpers_in(windows_temp_folder())) {
        paths.push_back(path);
    }
    return paths;
}

} // namespace ks::test
