#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Model files written for a test into a fresh temporary folder, removed after it.
class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "import_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }

    std::string folder;
};

// A binary STL: an 80-byte header, the count, then per facet a normal, three
// corners and two spare bytes. `claimed` facets are announced.
inline std::string binaryStl(const std::vector<std::array<float, 9>>& facets, std::uint32_t claimed) {
    // Begins like an ASCII STL, as many exporters' headers do.
    std::string bytes = "solid written as binary";
    bytes.resize(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&claimed), 4);
    for (const auto& facet : facets) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), sizeof normal);
        bytes.append(reinterpret_cast<const char*>(facet.data()), sizeof(float) * 9);
        bytes.append(2, '\0');
    }
    return bytes;
}
