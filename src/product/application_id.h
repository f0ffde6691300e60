#pragma once

#include "platform/version_info.h"

#include <string>

namespace ks {

// Fixes the process-wide application id: ApplicationId, else ProductName, else the program's file
// name without its last extension.
void resolve_application_id();
// The id that a version block and a program path give: ApplicationId, ProductName, file stem.
std::wstring application_id_from(const version_info& info, const std::wstring& program_path);
const std::wstring& application_id();

} // namespace ks
