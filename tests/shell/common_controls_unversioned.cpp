#include "shell/framework_startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// This program has no manifest: no activation context redirects comctl32.dll, and the module's own
// version is below 6.0.
TEST(common_controls_without_manifest, older_than_6_fails_the_start_up)
{
    EXPECT_EQ(ks::common_controls_redirected_version(), 0u);
    EXPECT_LT(ks::common_controls_version(), ks::common_controls_6);
    EXPECT_GT(ks::common_controls_version(), 0u);
    EXPECT_THROW(ks::require_common_controls(), std::logic_error);
}

} // namespace
