#include "level/text_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

// Lines past 2^31 are counted and named without overflow: a pipe brings
// 2^31 + 2 line breaks and a token after them, and the reader drops every
// block once it is past it, as the level reader does.
TEST(TextSource, CountsLinesPastTwoToTheThirtyOne) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A larger pipe takes fewer turns between the two threads.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    const std::uint64_t lineBreaks = (std::uint64_t(1) << 31) + 2;
    std::thread writer([&] {
        const std::string block(std::size_t(1) << 20, '\n');
        for (std::uint64_t left = lineBreaks; left > 0;) {
            const std::size_t size = left < block.size() ? static_cast<std::size_t>(left) : block.size();
            const ssize_t written = write(ends[1], block.data(), size);
            if (written <= 0) {
                break;
            }
            left -= static_cast<std::uint64_t>(written);
        }
        (void)!write(ends[1], "x", 1);
        close(ends[1]);
    });
    TextSource source;
    ASSERT_TRUE(source.startFile(ends[0], 0));
    // The last byte read is kept, so that the token stays in the window.
    while (!source.final()) {
        source.refill(source.endOffset() > 0 ? source.endOffset() - 1 : 0);
    }
    writer.join();
    close(ends[0]);
    ASSERT_TRUE(source.failure().empty()) << source.failure();
    const std::size_t token = source.endOffset() - 1;
    ASSERT_EQ(token, lineBreaks);
    ASSERT_EQ(*source.at(token), 'x');
    const TextSource::Place place = source.placeOf(token);
    EXPECT_EQ(place.line, static_cast<std::int64_t>(lineBreaks) + 1);
    EXPECT_EQ(place.column, 1);
    EXPECT_EQ(source.lineAt(token), static_cast<std::int64_t>(lineBreaks) + 1);
}

}  // namespace
