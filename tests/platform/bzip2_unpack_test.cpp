#include "platform/bzip2_unpack.h"

#include "platform/resource_bytes.h"

#include "product/resource_ids.h"
#include "support/temp_folder.h"

#include <boost/iostreams/filter/bzip2.hpp>
#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

std::string packed_helper()
{
    const resource_bytes packed =
        find_resource_bytes(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ks::removal_helper_resource_type),
                            MAKEINTRESOURCEW(ks::removal_helper_resource_id));
    return packed ? std::string(static_cast<const char*>(packed.data), packed.size) : std::string();
}

TEST(bzip2_unpack_test, unpacks_the_embedded_helper_to_the_built_program)
{
    const std::string packed = packed_helper();
    ASSERT_FALSE(packed.empty());
    const memstream unpacked = bzip2_unpack(packed.data(), packed.size());
    const std::string built = test::read_file(test::test_program_folder() + L"\\..\\..\\removal_helper.exe");
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built, std::string(unpacked.rdbuf()->data(), unpacked.rdbuf()->size()));
}

TEST(bzip2_unpack_test, damaged_or_cut_data_raises_the_bzip2_error)
{
    std::string damaged = packed_helper();
    ASSERT_GT(damaged.size(), 100u);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x21);
    const std::string cut = packed_helper().substr(0, 1000);
    const std::string not_bzip2 = "MZ this is no bzip2 stream";
    const std::string* const cases[] = {&damaged, &cut, &not_bzip2};
    for (const std::string* data : cases) {
        SCOPED_TRACE(data->size());
        EXPECT_THROW(bzip2_unpack(data->data(), data->size()), boost::iostreams::bzip2_error);
    }
}

} // namespace
} // namespace ks
