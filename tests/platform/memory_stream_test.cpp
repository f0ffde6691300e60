#include "platform/memory_stream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace ks {
namespace {

TEST(memory_stream_test, input_stream_reads_the_outside_bytes_in_place)
{
    const char bytes[] = "BZh9 and more";
    imemstream in(bytes, sizeof(bytes) - 1);
    EXPECT_EQ(bytes, in.rdbuf()->data());
    EXPECT_EQ(sizeof(bytes) - 1, in.rdbuf()->size());
    std::string word;
    in >> word;
    EXPECT_EQ("BZh9", word);
    in.seekg(0, std::ios_base::end);
    EXPECT_EQ(static_cast<std::streamoff>(sizeof(bytes) - 1), static_cast<std::streamoff>(in.tellg()));
    in.seekg(4);
    EXPECT_EQ(" and more", std::string(std::istreambuf_iterator<char>(in), {}));
    // Reading only: nothing can be put back into outside data.
    EXPECT_EQ(std::char_traits<char>::eof(), in.rdbuf()->sputc('x'));
}

TEST(memory_stream_test, empty_input_stream_is_at_its_end)
{
    imemstream in;
    EXPECT_EQ(0u, in.rdbuf()->size());
    EXPECT_EQ(std::char_traits<char>::eof(), in.get());
    EXPECT_TRUE(in.eof());
}

TEST(memory_stream_test, written_bytes_grow_the_buffer_and_read_back_after_a_move)
{
    memstream stream;
    std::string expected;
    for (int block = 0; block < 5000; ++block) {
        const std::string piece = std::to_string(block) + '\0';
        stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        stream.put('|');
        expected += piece + '|';
    }
    ASSERT_TRUE(stream.good());
    memstream moved(std::move(stream));
    EXPECT_EQ(expected.size(), moved.rdbuf()->size());
    EXPECT_EQ(expected, std::string(moved.rdbuf()->data(), moved.rdbuf()->size()));
    EXPECT_EQ(expected, std::string(std::istreambuf_iterator<char>(moved), {}));
}

} // namespace
} // namespace ks
