#include "shell/app_icon.h"

#include <utility>

namespace ks {

namespace {

std::function<HICON()>& icon_provider_slot()
{
    static std::function<HICON()> slot;
    return slot;
}

} // namespace

void set_app_icon_provider(std::function<HICON()> provider)
{
    icon_provider_slot() = std::move(provider);
}

HICON app_icon()
{
    const std::function<HICON()>& provider = icon_provider_slot();
    return provider ? provider() : nullptr;
}

} // namespace ks
