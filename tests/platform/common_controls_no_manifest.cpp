#include "platform/common_controls_version.h"

#include <gtest/gtest.h>

namespace {

// This program has no manifest: no activation context redirects comctl32.dll, and the module's own
// version is below 6.0.
TEST(common_controls_without_manifest, older_than_6)
{
    EXPECT_EQ(ks::common_controls_redirected_version(), 0u);
    EXPECT_LT(ks::common_controls_version(), ks::common_controls_6);
    EXPECT_GT(ks::common_controls_version(), 0u);
}

} // namespace
