#include "shell/startup_checks.h"

#include "localisation/language.h"
#include "localisation/string_table.h"
#include "localisation/text_format.h"
#include "platform/security.h"
#include "platform/single_instance_mutex.h"
#include "product/product_identity.h"
#include "product/product_texts.h"
#include "product/running_instances.h"
#include "product/startup_language.h"
#include "shell/message_box.h"
#include "shell/right_to_left_dialogs.h"

namespace ks {

namespace {

bool system_is_administrator()
{
    return is_user_administrator();
}

LONG system_count_instances()
{
    return count_instances();
}

} // namespace

details::startup_check_steps details::system_startup_check_steps()
{
    return {&choose_startup_language, &system_is_administrator, &system_count_instances};
}

bool run_startup_checks(single_instance_mutex& lock)
{
    return details::run_startup_checks(lock, details::system_startup_check_steps());
}

bool details::run_startup_checks(single_instance_mutex& lock, const startup_check_steps& steps)
{
    if (!lock.try_acquire()) {
        show_system_error(ERROR_BUSY);
        return false;
    }
    steps.choose_language();
    if (current_language().right_to_left()) {
        mirror_dialog_templates();
    }
    if (!steps.is_administrator()) {
        message_box(load_text(text_needs_administrator), application_caption(true).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    while (steps.count_instances() > 1) {
        const std::wstring text = format_text(load_text(text_close_product), product_display_name(false));
        const int answer = message_box(text, application_caption(true).c_str(), MB_RETRYCANCEL | MB_ICONEXCLAMATION);
        // A box that cannot be shown (0) would otherwise be asked again for ever.
        if (answer != IDRETRY) {
            return false;
        }
    }
    return true;
}

} // namespace ks
