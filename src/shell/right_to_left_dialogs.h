#pragma once

namespace ks {

// Mirrors the uninstall dialog (102) and the About dialog (100) for a right-to-left language. Runs
// once at start-up, before any dialog exists.
void mirror_dialog_templates();

} // namespace ks
