#include "shell/right_to_left_dialogs.h"

#include "localisation/dialog_template_patcher.h"
#include "product/resource_ids.h"

#include <windows.h>

#include <initializer_list>

namespace ks {

void mirror_dialog_templates()
{
    for (const WORD id : {uninstall_dialog_id, about_dialog_id}) {
        dialog_template_patcher patcher = dialog_template_patcher::open(id);
        if (patcher.template_address() != nullptr) {
            patcher.set_right_to_left();
        }
        patcher.close();
    }
}

} // namespace ks
