#include "shell/framework_startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// This program has no manifest, so the common controls in force are older than 6.0.
TEST(framework_startup_without_manifest, older_common_controls_fail_the_start_up)
{
    EXPECT_THROW(ks::require_common_controls(), std::logic_error);
}

} // namespace
