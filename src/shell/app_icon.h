#pragma once

#include <windows.h>

#include <functional>

namespace ks {

// The program icon, handed from the entry point to the dialogs. The entry point sets the provider
// once, before any dialog exists; setting it again replaces (and destroys) the previous one.
void set_app_icon_provider(std::function<HICON()> provider);

// What the provider returns now, or null while none is set.
HICON app_icon();

} // namespace ks
