#pragma once

namespace ks {

// The start-up rule: the user's language within the product's set, replaced by the language stored in
// the product's Uninstall entry, and English wherever the chosen language is not complete.
void choose_startup_language();

} // namespace ks
