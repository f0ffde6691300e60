/*
 * Moves the paths of a loaded uninstall log from the logged installation folder to its final one.
 * The final folder and the normalised logged one are worked out first, and if either is empty
 * nothing is changed.
 */
#include "uninstall/installation_links.h"

#include "platform/path_identity.h"

namespace ks {

namespace {

// A path that lies within the logged folder, moved below the final one; other paths as they are.
void move_below(std::wstring& path, const std::wstring& logged, const std::wstring& final_folder)
{
    // Paths that do not name one place are left alone, before any normalising.
    if (path.empty() || !names_one_place(path)) {
        return;
    }
    const std::wstring normalised = normalised_path(path);
    if (!normalised.empty() && normalised_path_within(normalised, logged)) {
        // With logged C:\App and final D:\App, C:\App\bin\a.exe keeps \bin\a.exe and becomes
        // D:\App\bin\a.exe.
        path = final_folder + normalised.substr(logged.size());
    }
}

} // namespace

std::wstring follow_administrators_links(uninstall_log& log, std::wstring& log_path, std::wstring& program_path,
                                         const access_answer& others_hold)
{
    if (log.install_folder.empty()) {
        return {};
    }
    const std::wstring final_folder = administrators_final_folder(log.install_folder, others_hold);
    const std::wstring logged = normalised_path(log.install_folder);
    if (final_folder.empty() || logged.empty()) {
        return {};
    }
    for (log_entry& entry : log.entries) {
        move_below(entry.path, logged, final_folder);
    }
    move_below(log_path, logged, final_folder);
    move_below(program_path, logged, final_folder);
    // Replaced last, once every path has been compared with the old folder.
    log.install_folder = final_folder;
    return final_folder;
}

} // namespace ks
