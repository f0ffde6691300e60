#pragma once

#include "platform/place_trust.h"
#include "uninstall/uninstall_log.h"

#include <string>

// An installation that its administrator moved (a product folder moved to another drive and joined back
// with a junction, a volume mounted in a folder) is reached through links at or above the installation
// folder, and every entry's final path differs from the log's. Such links are followed when only an
// administrator could have placed them; a link inside the installation folder never is.

namespace ks {

// Judges the log's entries against the installation folder's final path: when administrators_final_folder
// gives one for the log's installation folder, every entry that lies within that folder (by its
// normalised path) gets the final path with the entry's remainder below the folder appended, and the
// log's installation folder becomes the final path; so do log_path (the log file's own path) and
// program_path (the running uninstaller's, which the removal helper deletes with the folders above it)
// when they lie within. Returns the final path, or empty when all is left as it was (no installation
// folder, no links, or links that others could have placed).
std::wstring follow_administrators_links(uninstall_log& log, std::wstring& log_path, std::wstring& program_path,
                                         const access_answer& others_hold);

} // namespace ks
