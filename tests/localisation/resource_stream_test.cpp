#include "localisation/resource_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

TEST(resource_stream_test, missing_resource_gives_an_empty_stream)
{
    EXPECT_EQ(0u, load_resource_stream(260, 132).rdbuf()->size());
    EXPECT_EQ(0u, load_resource_stream(261, 131).rdbuf()->size());
    const imemstream packed = load_resource_stream(260, 131);
    EXPECT_EQ("BZh9", std::string(packed.rdbuf()->data(), 4));
}

} // namespace
} // namespace ks
