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
    return {&choose_startup_language, &system_is_administrator, &system_count_instances, &message_box};
}

startup_verdict run_startup_checks(single_instance_mutex& lock, bool silent)
{
    return details::run_startup_checks(lock, details::system_startup_check_steps(), silent);
}

startup_verdict details::run_startup_checks(single_instance_mutex& lock, const startup_check_steps& steps, bool silent)
{
    if (!lock.try_acquire()) {
        if (!silent) {
            show_system_error(ERROR_BUSY);
        }
        return startup_verdict::lock_busy;
    }
    steps.choose_language();
    if (current_language().right_to_left()) {
        mirror_dialog_templates();
    }
    if (!steps.is_administrator()) {
        if (!silent) {
            message_box(load_text(text_needs_administrator), application_caption(true).c_str(),
                        MB_OK | MB_ICONEXCLAMATION);
        }
        return startup_verdict::not_administrator;
    }
    while (steps.count_instances() > 1) {
        if (silent) {
            return startup_verdict::product_running;
        }
        const std::wstring text = format_text(load_text(text_close_product), product_display_name(false));
        const int answer =
            steps.product_running_box(text, application_caption(true).c_str(), MB_RETRYCANCEL | MB_ICONEXCLAMATION);
        // A box that cannot be shown (0) would otherwise be asked again for ever.
        if (answer != IDRETRY) {
            return startup_verdict::product_running;
        }
    }
    return startup_verdict::passed;
}

} // namespace ks
