#pragma once

namespace ks {

// Mirrors the uninstall dialog and the About dialog for a right-to-left language. Runs
// once at start-up, before any dialog exists.
void mirror_dialog_templates();

} // namespace ks
