/*
 * Checks openRegularFile on real files: a regular file yields a descriptor and its size, while
 * pipes, directories, devices, broken paths and unreadable files yield -1 and a reason. The
 * fixture gives each test a temporary directory of its own, and path places a bare name inside it.
 * A descriptor that is returned belongs to the caller, which has to close it.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class RegularFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs that overlap in time out of each other's directories.
        directory_ = std::filesystem::temp_directory_path() /
                     ("regular_file_test_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(directory_);
    }
    // remove_all deletes symbolic links without following them, so /dev/zero and the loop of links
    // do not matter here.
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string path(const char* name) const { return (directory_ / name).string(); }

    std::filesystem::path directory_;
};

TEST_F(RegularFileTest, ARegularFileOpensBlockingWithItsSize) {
    // The temporary stream closes at the end of the statement, so the four bytes are in the file
    // before it is opened.
    std::ofstream(path("level.txt"), std::ios::binary) << "end\n";
    std::uint64_t size = 0;
    std::string reason;
    const int descriptor = openRegularFile(path("level.txt"), size, reason);
    ASSERT_GE(descriptor, 0) << reason;
    EXPECT_EQ(size, 4u);
    const int flags = fcntl(descriptor, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    // Zero-filled and longer than the file, so the text stays terminated after the read.
    char text[8] = {};
    EXPECT_EQ(read(descriptor, text, sizeof text), 4);
    EXPECT_STREQ(text, "end\n");
    close(descriptor);
}

// Each is refused at once, with a reason; a named pipe without a writer
// would hold a plain open for ever, and a device may never end.
TEST_F(RegularFileTest, AnythingElseIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(path("ship.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    std::filesystem::create_symlink(path("loop_b"), path("loop_a"));
    std::filesystem::create_symlink(path("loop_a"), path("loop_b"));
    std::filesystem::create_symlink("/dev/zero", path("zeros.txt"));
    struct Case {
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {path("ship.txt"), "a named pipe, not a regular file"},
        {path("folder"), "a directory, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {path("zeros.txt"), "a device, not a regular file"},
        {path("missing.txt"), "No such file or directory"},
        {path("loop_a"), "Too many levels of symbolic links"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts at 7 to show that a refusal leaves size untouched.
        std::uint64_t size = 7;
        std::string reason;
        EXPECT_EQ(openRegularFile(test.name, size, reason), -1);
        EXPECT_EQ(reason, test.reason);
        EXPECT_EQ(size, 7u);
    }
}

// Root reads a file whatever its mode, so as root the open is tried in a
// child process that has given up root for the user nobody.
TEST_F(RegularFileTest, AFileWithoutReadPermissionIsRefused) {
    std::ofstream(path("secret.txt")) << "end\n";
    std::filesystem::permissions(path("secret.txt"), std::filesystem::perms::owner_write);
    const std::string name = path("secret.txt");
    const auto refused = [&name] {
        std::uint64_t size = 0;
        std::string reason;
        return openRegularFile(name, size, reason) == -1 && reason == "Permission denied";
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(refused());
        return;
    }
    constexpr uid_t nobody = 65534;
    // The child changes its group first, because after setuid it no longer has the right to. It
    // exits with 0 only if both changes succeed and the file is refused; the parent stays root and
    // can still clean up.
    EXPECT_EXIT(
        {
            const bool dropped = setgid(nobody) == 0 && setuid(nobody) == 0;
            std::_Exit(dropped && refused() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
