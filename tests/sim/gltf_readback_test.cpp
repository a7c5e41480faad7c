// A run's glTF file read back through Assimp, as a viewer would read it:
// the course's surfaces, a node a ball, a channel a ball, and every key at
// the place and time of its CSV row.
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "level_mesh.h"

namespace {

// The run: a crowd on the shipped course with a ball dropped beside it,
// which falls below the put-back height and is put back. Keys every third
// frame and the last, 240 frames of 1/60 s.
constexpr int frames = 241;
// frames - 1 must stay a multiple of this, since the test expects (241 - 1) / 3 + 1 = 81 rows a
// ball and leaves no room for an additional last row.
constexpr int every = 3;
constexpr double dt = 1.0 / 60.0;
// Must be even: half goes to each kind, so 13 would launch only 12. The ball dropped beside the
// course comes on top, which makes 13 balls in the run.
constexpr int crowd = 12;

// Relative to the working directory, for the simulator and for labelsOf alike.
const char* const shipFile = "../../assets/ship.txt";

// Makes one shell word of a path with spaces; the text itself must hold no single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct Row {
    int frame;
    float position[3];
};

class GltfReadBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* sim = std::getenv("BRINEHOLLOW_SIM");
        ASSERT_NE(sim, nullptr) << "BRINEHOLLOW_SIM names the brinehollow-sim to run";
        // mkdtemp writes the folder's final name over the X's in place, so the pattern has to be a
        // mutable string of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "gltf_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const std::string command = quoted(sim) + " " + quoted(shipFile) + " --seed 5 --kind1 " +
                                    std::to_string(crowd / 2) + " --kind2 " + std::to_string(crowd / 2) +
                                    " --ball 2,400,0,0,0,0,0 --frames " + std::to_string(frames) +
                                    " --every " + std::to_string(every) + " --gltf " +
                                    quoted(folder + "/run.glb") + " > " + quoted(folder + "/run.csv");
        // A failed assertion here keeps the test body from running on missing files; TearDown
        // still runs.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        readCsv(folder + "/run.csv");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Drops the heading line, then takes frame, ball, kind, x, y and z from the first six columns.
    // Rows stay in file order, and the walk over the keys relies on that being frame order.
    void readCsv(const std::string& name) {
        std::ifstream in(name);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field[9];
            for (std::string& f : field) {
                std::getline(fields, f, ',');
            }
            Row row{std::stoi(field[0]), {}};
            for (int c = 0; c < 3; ++c) {
                // Parsed straight to float, with no rounding through double, because samePlace
                // compares bits.
                row.position[c] = std::strtof(field[3 + c].c_str(), nullptr);
            }
            rows[std::stoul(field[1])].push_back(row);
            kinds[std::stoul(field[1])] = std::stoi(field[2]);
        }
    }

    std::string folder;
    std::map<std::size_t, std::vector<Row>> rows;
    std::map<std::size_t, int> kinds;
};

// Looks at direct children only and gives the first match, or null.
const aiNode* child(const aiNode* node, const std::string& name) {
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
        if (name == node->mChildren[i]->mName.C_Str()) {
            return node->mChildren[i];
        }
    }
    return nullptr;
}

// Compares bits, not values: 0 and -0 differ, and no rounding is forgiven.
bool samePlace(const aiVector3D& key, const float position[3]) {
    return std::memcmp(&key.x, &position[0], sizeof(float)) == 0 &&
           std::memcmp(&key.y, &position[1], sizeof(float)) == 0 &&
           std::memcmp(&key.z, &position[2], sizeof(float)) == 0;
}

TEST_F(GltfReadBackTest, KeysAreTheCsvRows) {
    // Owns the scene, so it must outlive every pointer taken from it below.
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing, so meshes are neither joined nor split before they
    // are counted.
    const aiScene* scene = importer.ReadFile(folder + "/run.glb", 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();

    const aiNode* course = child(scene->mRootNode, "course");
    ASSERT_NE(course, nullptr);
    const std::vector<std::string> labels = LevelMesh::labelsOf(shipFile);
    ASSERT_EQ(course->mNumChildren, labels.size());
    for (std::size_t s = 0; s < labels.size(); ++s) {
        EXPECT_EQ(course->mChildren[s]->mName.C_Str(), labels[s]);
        EXPECT_EQ(course->mChildren[s]->mNumMeshes, 1u) << labels[s];
    }

    const aiNode* balls = child(scene->mRootNode, "balls");
    ASSERT_NE(balls, nullptr);
    ASSERT_EQ(balls->mNumChildren, rows.size());
    ASSERT_EQ(rows.size(), crowd + 1u);
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    ASSERT_EQ(animation.mNumChannels, rows.size());
    // Assimp gives 0 where the rate is unspecified; key times then count as seconds.
    const double ticksPerSecond = animation.mTicksPerSecond > 0.0 ? animation.mTicksPerSecond : 1.0;

    int jumps = 0;
    std::map<std::size_t, int> channelsOfBall;
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        // The reader keeps the channels in an order of its own.
        std::size_t ball = 0;
        int kind = 0;
        ASSERT_EQ(std::sscanf(channel.mNodeName.C_Str(), "ball %zu kind %d", &ball, &kind), 2)
            << channel.mNodeName.C_Str();
        ++channelsOfBall[ball];
        const std::string name = "ball " + std::to_string(ball) + " kind " + std::to_string(kinds[ball]);
        SCOPED_TRACE(name);
        // sscanf ignores text after the second number and accepts any kind; comparing the whole
        // name catches both.
        EXPECT_EQ(channel.mNodeName.C_Str(), name);
        EXPECT_NE(child(balls, name), nullptr);
        const std::vector<Row>& expected = rows[ball];
        ASSERT_EQ(expected.size(), static_cast<std::size_t>((frames - 1) / every + 1));
        // A put-back adds a key that holds the row before it until a
        // millisecond before the row after it.
        std::size_t row = 0;
        for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
            const aiVectorKey& key = channel.mPositionKeys[k];
            const double seconds = key.mTime / ticksPerSecond;
            // Stops a surplus key from indexing past the last row.
            ASSERT_LT(row, expected.size());
            const double rowSeconds = expected[row].frame * dt;
            // For a row at frame 30, due at 0.5 s, a key at 0.499 s is off by 0.001 and so counts
            // as a hold. The first row has none before it to hold, so a late or early first key
            // fails below instead.
            if (std::fabs(seconds - rowSeconds) > 1e-5 && row > 0) {
                ++jumps;
                EXPECT_NEAR(seconds, rowSeconds - 0.001, 1e-5);
                EXPECT_TRUE(samePlace(key.mValue, expected[row - 1].position));
                EXPECT_GT(expected[row].position[1] - expected[row - 1].position[1], 100.0f);
                // The row stays current: the next key must be the one at its own time.
                continue;
            }
            EXPECT_NEAR(seconds, rowSeconds, 1e-5) << "key " << k;
            EXPECT_TRUE(samePlace(key.mValue, expected[row].position))
                << "key " << k << ": " << key.mValue.x << " " << key.mValue.y << " " << key.mValue.z;
            ++row;
        }
        // Catches keys that end early, which the loop alone would pass.
        EXPECT_EQ(row, expected.size());
    }
    EXPECT_EQ(channelsOfBall.size(), rows.size());
    for (const auto& [ball, count] : channelsOfBall) {
        EXPECT_EQ(count, 1) << "ball " << ball;
    }
    // The ball beside the course, once at least.
    EXPECT_GE(jumps, 1);
}

}  // namespace
