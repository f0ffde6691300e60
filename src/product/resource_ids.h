#pragma once

// The ids of the uninstaller's resources and of the controls in its dialogs, read by the resource script
// as well as by the code and the tests. The resource compiler defines RC_INVOKED and reads only the
// macros; the code uses the typed names below them.

#define KS_ABOUT_DIALOG 100
#define KS_UNINSTALL_DIALOG 102
#define KS_PROGRAM_ICON 128
#define KS_REMOVAL_HELPER_ID 131
#define KS_REMOVAL_HELPER_TYPE 260

// Uninstall dialog.
#define KS_KEEP_PRIVATE_PARAMETERS_CHECK 1000
#define KS_STATUS_LINE 1001
#define KS_WAIT_LINE 1002

// About dialog: the two version lines, then the five contact lines the maker fills.
#define KS_ABOUT_PRODUCT_LINE 1019
#define KS_ABOUT_LEGAL_LINE 1020
#define KS_ABOUT_CONTACT_LINE_1 1122
#define KS_ABOUT_CONTACT_LINE_2 1123
#define KS_ABOUT_CONTACT_LINE_3 1124
#define KS_ABOUT_CONTACT_LINE_4 1125
#define KS_ABOUT_WEB_LINE 1715

#ifndef RC_INVOKED

#include <windows.h>

namespace ks {

constexpr WORD about_dialog_id = KS_ABOUT_DIALOG;
constexpr WORD uninstall_dialog_id = KS_UNINSTALL_DIALOG;
// Drawn at every size Windows asks for between 100 and 200 percent display scale (16 to 64 pixels,
// and 256).
constexpr WORD program_icon_id = KS_PROGRAM_ICON;
// The removal helper, compressed with bzip2, as a resource of its own type.
constexpr WORD removal_helper_resource_type = KS_REMOVAL_HELPER_TYPE;
constexpr WORD removal_helper_resource_id = KS_REMOVAL_HELPER_ID;

constexpr int keep_private_parameters_check = KS_KEEP_PRIVATE_PARAMETERS_CHECK;
constexpr int status_line = KS_STATUS_LINE;
constexpr int wait_line = KS_WAIT_LINE;

constexpr int about_product_line = KS_ABOUT_PRODUCT_LINE;
constexpr int about_legal_line = KS_ABOUT_LEGAL_LINE;

} // namespace ks

#endif
