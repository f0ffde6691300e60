#pragma once

// The id of the minimal program's one dialog, read by its resource script and by its code.
#define KS_MINIMAL_DIALOG 1
