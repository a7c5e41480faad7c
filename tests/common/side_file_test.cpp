// A file written whole or not at all.
#include "side_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Gives each test a new folder, so run.glb and run.glb.part never meet files left by another test
// or run.
class SideFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "side_file_test.XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so folder can only be set after it.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A file that cannot be opened reads as an empty string, not as a failure.
    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder;
};

TEST_F(SideFileTest, TheFileAppearsWholeOnlyAtCommit) {
    const std::string name = folder + "/run.glb";
    std::ofstream(name) << "the last run";
    std::string error;
    SideFile file;
    ASSERT_TRUE(file.open(name, error)) << error;
    file.stream() << "the new run";
    // Until commit the old text must stay under the final name, while the new text goes to the
    // .part file beside it.
    EXPECT_EQ(contents(name), "the last run");
    EXPECT_TRUE(std::filesystem::exists(name + ".part"));
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(contents(name), "the new run");
    EXPECT_FALSE(std::filesystem::exists(name + ".part"));
}

TEST_F(SideFileTest, AFileNotCommittedLeavesNothingBehind) {
    const std::string name = folder + "/run.glb";
    std::ofstream(name) << "the last run";
    {
        // The inner block destroys the SideFile without a commit, so its cleanup has run before
        // the checks below.
        std::string error;
        SideFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        file.stream() << "half a run";
    }
    EXPECT_EQ(contents(name), "the last run");
    EXPECT_FALSE(std::filesystem::exists(name + ".part"));
}

TEST_F(SideFileTest, RefusesWhatIsNoRegularFile) {
    std::filesystem::create_directory(folder + "/folder");
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    // This pipe takes the side name of run.glb, which itself does not exist, so the third case
    // fails on the .part file alone.
    ASSERT_EQ(mkfifo((folder + "/run.glb.part").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string reason;
    };
    // The first two cases are refused for the target itself, the last two for the .part file that
    // cannot be opened beside it.
    const Case cases[] = {
        {folder + "/folder", "not a regular file"},
        {folder + "/pipe", "not a regular file"},
        // Opening a named pipe to write would wait for a reader.
        {folder + "/run.glb", "cannot write " + folder + "/run.glb.part"},
        {folder + "/no-such-folder/run.glb", "cannot write " + folder + "/no-such-folder/run.glb.part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        SideFile file;
        EXPECT_FALSE(file.open(c.name, error));
        EXPECT_EQ(error, c.reason);
    }
    // A refusal must leave the disk as it was: the folder is still a folder and no run.glb has
    // appeared.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/folder"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/run.glb"));
}

}  // namespace
