#include "level_load_bench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "bench_scene.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "octree/octree_node.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs of each reader: enough for a median that one slow run on a busy
// machine does not move.
constexpr int kLoadRuns = 5;

RunTimes summarise(std::vector<double> seconds) {
    RunTimes times;
    times.first = seconds.front();
    std::sort(seconds.begin(), seconds.end());
    times.runs = static_cast<int>(seconds.size());
    times.fastest = seconds.front();
    times.slowest = seconds.back();
    const std::size_t middle = seconds.size() / 2;
    times.median = seconds.size() % 2 == 1 ? seconds[middle] : 0.5 * (seconds[middle - 1] + seconds[middle]);
    return times;
}

template <typename Run>
RunTimes timeRuns(Run run) {
    std::vector<double> seconds;
    for (int k = 0; k < kLoadRuns; ++k) {
        const Clock::time_point start = Clock::now();
        run(k == kLoadRuns - 1);
        seconds.push_back(secondsSince(start));
    }
    return summarise(seconds);
}

// A temporary file of our own, made with mkstemp so that no other file can
// be put in its place, and removed when the benchmark is done with it.
class TemporaryFile {
public:
    TemporaryFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brinehollow-bench-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        descriptor_ = mkstemp(name.data());
        if (descriptor_ >= 0) {
            path_ = name.data();
        }
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) {
            close(descriptor_);
            std::remove(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool ok() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }

private:
    int descriptor_ = -1;
    std::string path_;
};

constexpr long kTrianglesPerSurface = 10000;

float heightAt(int i, int j) { return 4.0f * std::sin(i * 0.07f) * std::cos(j * 0.05f); }

// A grid of columns x rows quads, two triangles each, with front faces up.
bool writeLevel(const TemporaryFile& file, long triangleCount, double& megabytes) {
    FILE* out = fdopen(dup(file.descriptor()), "w");
    if (out == nullptr) {
        return false;
    }
    const long quads = (triangleCount + 1) / 2;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(quads))));
    long written = 0;
    bool ok = true;
    for (long q = 0; q < quads && ok; ++q) {
        if (written % kTrianglesPerSurface == 0) {
            ok = std::fprintf(out, "start surface%ld 0.%ld 0.6 0.4 1\n", written / kTrianglesPerSurface,
                              (written / kTrianglesPerSurface) % 10) > 0;
        }
        const int i = static_cast<int>(q % columns);
        const int j = static_cast<int>(q / columns);
        const float x0 = i - columns * 0.5f;
        const float z0 = j - columns * 0.5f;
        const float y00 = heightAt(i, j), y10 = heightAt(i + 1, j), y01 = heightAt(i, j + 1),
                    y11 = heightAt(i + 1, j + 1);
        // (corner 1 - corner 0) x (corner 2 - corner 0) points up for both
        ok = ok && std::fprintf(out, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", x0, y00, z0, x0, y01,
                                z0 + 1, x0 + 1, y10, z0) > 0;
        ++written;
        if (written < triangleCount) {
            ok = ok && std::fprintf(out, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", x0 + 1, y10, z0,
                                    x0, y01, z0 + 1, x0 + 1, y11, z0 + 1) > 0;
            ++written;
        }
    }
    ok = ok && std::fprintf(out, "end\n") > 0;
    const long bytes = std::ftell(out);
    ok = (std::fclose(out) == 0) && ok;
    megabytes = bytes / 1e6;
    return ok;
}

// The baseline: every token through operator>> into a string, numbers
// converted with strtof. It knows the format but builds nothing.
long baselineRead(const std::string& path) {
    std::ifstream in(path);
    std::string token;
    std::vector<float> numbers;
    long triangles = 0;
    int inRecord = 0;
    while (in >> token) {
        if (token == "end") {
            break;
        }
        if (token == "start") {
            in >> token;  // label
            for (int k = 0; k < 4 && in >> token; ++k) {
                numbers.push_back(std::strtof(token.c_str(), nullptr));
            }
            continue;
        }
        numbers.push_back(std::strtof(token.c_str(), nullptr));
        if (++inRecord == 9) {
            inRecord = 0;
            ++triangles;
        }
    }
    return numbers.empty() ? 0 : triangles;
}

// The floor: the bytes, read in large blocks, and nothing done with them
// beyond a sum that keeps the reading from being optimised away.
unsigned long readBytes(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    std::vector<unsigned char> block(1 << 20);
    unsigned long sum = 0;
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) {
        for (std::size_t k = 0; k < got; k += 4096) {
            sum += block[k];
        }
    }
    std::fclose(in);
    return sum;
}

}  // namespace

bool runLoadBenchmark(long triangleCount, LoadFigures& figures, std::string& error) {
    TemporaryFile file;
    if (!file.ok()) {
        error = "cannot make a temporary file for the load benchmark";
        return false;
    }
    if (!writeLevel(file, triangleCount, figures.megabytes)) {
        error = "cannot write the synthetic level";
        return false;
    }

    // The page cache holds the file after one read; every reader then starts warm.
    volatile unsigned long sink = readBytes(file.path());
    figures.floor = timeRuns([&](bool) { sink = sink + readBytes(file.path()); });

    long baselineTriangles = 0;
    figures.baseline = timeRuns([&](bool) { baselineTriangles = baselineRead(file.path()); });

    // The last reader and its lists are kept for the rest of the run, as the
    // program keeps its level; the others are freed after their run, outside
    // the timing.
    static std::unique_ptr<LevelReader> keptReader;
    static std::vector<Triangle*> triangles;
    static std::vector<Surface> surfaces;
    keptReader.reset();
    triangles = std::vector<Triangle*>();
    surfaces = std::vector<Surface>();
    AllocationCounts beforeLoad{};
    AllocationCounts afterLoad{};
    bool loaded = true;
    std::vector<double> seconds;
    for (int k = 0; k < kLoadRuns && loaded; ++k) {
        auto reader = std::make_unique<LevelReader>();
        std::vector<Triangle*> runTriangles;
        std::vector<Surface> runSurfaces;
        beforeLoad = allocationCounts();
        const Clock::time_point start = Clock::now();
        loaded = reader->load(file.path(), runTriangles, runSurfaces);
        seconds.push_back(secondsSince(start));
        afterLoad = allocationCounts();
        if (k == kLoadRuns - 1) {
            keptReader = std::move(reader);
            triangles = std::move(runTriangles);
            surfaces = std::move(runSurfaces);
        }
    }
    if (!loaded) {
        error = "the level reader refused the synthetic level";
        return false;
    }
    figures.ours = summarise(seconds);
    figures.triangles = static_cast<long>(triangles.size());
    figures.sameTriangleCount = baselineTriangles == figures.triangles;
    figures.cornersRead = static_cast<long>(keptReader->cornersRead());
    figures.cornersMade = static_cast<long>(keptReader->cornersMade());

    static OctreeNode root;
    const BoundingBox bounds = BoundingBox::enclosing(triangles);
    const Clock::time_point start = Clock::now();
    const bool built = root.build(triangles, bounds);
    figures.buildSeconds = secondsSince(start);
    const AllocationCounts afterBuild = allocationCounts();
    if (!built) {
        error = "cannot build the octree of the synthetic level";
        return false;
    }
    if (figures.triangles > 0) {
        const double n = static_cast<double>(figures.triangles);
        // The reader maps its large blocks straight from the kernel, which
        // the count of heap bytes does not see: they are added whole.
        figures.levelBytesPerTriangle =
            (static_cast<double>(afterLoad.liveBytes) - static_cast<double>(beforeLoad.liveBytes) +
             static_cast<double>(keptReader->mappedBytes())) /
            n;
        figures.treeBytesPerTriangle =
            (static_cast<double>(afterBuild.liveBytes) - static_cast<double>(afterLoad.liveBytes)) / n;
    }
    return true;
}
