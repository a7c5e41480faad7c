// brinehollow-listprobe: how the time of recording a level's display lists
// grows with the count of surfaces, for the program's own way and for other
// ways of recording the same surfaces, each in a fresh window of its own.
#include <GL/freeglut.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level/surface_draw.h"
#include "level/triangle.h"
#include "level_load.h"

namespace {

// Returned for a bad command line, an unknown way, a count above the level's and an unreadable
// file. Status 1 is left for a refused level or pictures that differ.
constexpr int statusUsage = 2;
constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
// The material calls that the long way adds before each surface's own:
// enough to make its lists longer than those the GL files as short ones,
// and the surface's own material stays the last one set.
constexpr int lengtheningCalls = 32;

using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot bend a measurement.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One way of recording the first `count` surfaces in frame 0 and replaying
// them in frame 1. `group` is the count of surfaces a list holds for the
// grouped way.
struct Way {
    // Selects the branch in Recorder::record and replay by plain string comparison, so a new way
    // needs its name in parseWay as well as its code there.
    std::string name;
    int group = 1;
};

// Times are in seconds. The time in endList is part of record, not an addition to it, and stays 0
// for the way \"own\". The pictures are the RGB bytes from readPicture, taken after each frame.
struct Timing {
    double record = 0.0;
    double endList = 0.0;
    double replay = 0.0;
    std::vector<unsigned char> recorded;
    std::vector<unsigned char> replayed;
};

// Serves one run in one GL context: record fills lists_ and replay calls those names, so record
// must come first and the same context must still be current. The lists are not deleted here; they
// go with the window that run destroys.
class Recorder {
public:
    explicit Recorder(const Way& way) : way_(way) {}

    // Frame 0: records and draws the surfaces; the time spent in glEndList
    // is added to `endList`.
    void record(std::vector<Surface>& surfaces, int count, double& endList);
    // Frame 1: replays what frame 0 recorded.
    void replay(std::vector<Surface>& surfaces, int count) const;

private:
    // Adds to the total, so the result is the sum over all lists of a frame. There is no glFinish
    // inside, so this is the time the call itself takes to return.
    void endList(double& total) const {
        const Clock::time_point start = Clock::now();
        glEndList();
        total += secondsSince(start);
    }

    Way way_;
    // List names in the order recorded, which is also the order of replay. Stays empty for
    // \"own\", whose surfaces hold their own lists.
    std::vector<unsigned> lists_;
};

// Needs the vertex and normal arrays enabled by the caller. The triangle's one normal is repeated
// for its three corners, because glDrawArrays takes one entry from every enabled array per vertex.
void drawWithArrays(const Surface& surface) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, surface.colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, surface.colour);
    std::vector<float> corners;
    std::vector<float> normals;
    for (const Triangle* triangle : surface.triangles) {
        const Vector3 normal = triangle->normal();
        for (int i = 0; i < 3; ++i) {
            const Vector3* corner = triangle->vertex(i);
            corners.insert(corners.end(), {corner->x, corner->y, corner->z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
        }
    }
    // The list keeps the values the arrays hold when it is recorded.
    glVertexPointer(3, GL_FLOAT, 0, corners.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    // Three floats make a vertex: two triangles give 18 floats, hence 6 vertices.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size() / 3));
}

void Recorder::record(std::vector<Surface>& surfaces, int count, double& total) {
    const std::string& name = way_.name;
    if (name == "own") {
        // The program's painter, as the frame driver calls it.
        for (int i = 0; i < count; ++i) {
            // The last argument is the frame number: 0 here, 1 in replay.
            surfaces[i].draw(Vector3(1.0f, 1.0f, 1.0f), 0);
        }
        return;
    }
    if (name == "grouped" || name == "grouped-compile") {
        const bool compileOnly = name == "grouped-compile";
        // The last list takes what is left: 600 surfaces in groups of 256 make lists of 256, 256
        // and 88. A group of 0 would never advance, which parseWay rules out.
        for (int first = 0; first < count; first += way_.group) {
            lists_.push_back(glGenLists(1));
            glNewList(lists_.back(), compileOnly ? GL_COMPILE : GL_COMPILE_AND_EXECUTE);
            for (int i = first; i < std::min(count, first + way_.group); ++i) {
                drawSurfaceCommands(surfaces[i]);
            }
            endList(total);
            // GL_COMPILE stores the commands without running them, so without this call frame 0
            // would stay blank and its picture could not match the replay.
            if (compileOnly) {
                glCallList(lists_.back());
            }
        }
        return;
    }
    // glGenLists reserves a run of consecutive names and returns the first, so surface i gets
    // block + i. The other ways ask for one name per list inside the loop.
    const unsigned block = name == "block" ? glGenLists(count) : 0;
    // Client state is not stored in display lists; it acts at once, so it is set around the loop
    // rather than within each list.
    if (name == "arrays") {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    for (int i = 0; i < count; ++i) {
        const unsigned list = name == "block" ? block + i : glGenLists(1);
        lists_.push_back(list);
        glNewList(list, name == "compile" ? GL_COMPILE : GL_COMPILE_AND_EXECUTE);
        if (name == "long") {
            for (int k = 0; k < lengtheningCalls; ++k) {
                // Alternates between the next two surfaces, wrapping at the level's end: with 5
                // surfaces, i = 0 uses 1, 2, 1, 2 and i = 4 uses 0, 1, 0, 1. Given two or more
                // surfaces, consecutive calls never name the same one.
                const Surface& other = surfaces[(i + 1 + k % 2) % surfaces.size()];
                glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, other.colour);
            }
        }
        if (name == "arrays") {
            drawWithArrays(surfaces[i]);
        } else {
            drawSurfaceCommands(surfaces[i]);
        }
        endList(total);
        if (name == "compile") {
            glCallList(list);
        }
    }
    if (name == "arrays") {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
}

void Recorder::replay(std::vector<Surface>& surfaces, int count) const {
    if (way_.name == "own") {
        for (int i = 0; i < count; ++i) {
            surfaces[i].draw(Vector3(1.0f, 1.0f, 1.0f), 1);
        }
        return;
    }
    // Goes by the lists and not by count, as a grouped way has fewer lists than surfaces.
    for (unsigned list : lists_) {
        glCallList(list);
    }
}

// The program's lighting and faces, seen from above over the level's width
// and depth.
void setView(const std::vector<Triangle*>& triangles) {
    // Starts inside out, so that the first corner replaces both ends of each axis.
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    for (const Triangle* triangle : triangles) {
        for (int i = 0; i < 3; ++i) {
            const Vector3* corner = triangle->vertex(i);
            const float values[3] = {corner->x, corner->y, corner->z};
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], values[axis]);
                high[axis] = std::max(high[axis], values[axis]);
            }
        }
    }
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // After the quarter turn below, eye x is x, eye y is -z and eye z is y, hence the negated,
    // swapped z bounds. Depth runs along -y with a margin of 1: heights 0 to 10 give near -11 and
    // far 1, so the highest and lowest faces are not clipped.
    glOrtho(low[0], high[0], -high[2], -low[2], -high[1] - 1.0, -low[1] + 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looking down y: x to the right, z up the picture.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    // GL transforms a light's position by the modelview matrix at the time of this call, so it
    // must follow the rotation to be in level coordinates. The fourth value 0 makes it a direction
    // instead of a place.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

std::vector<unsigned char> readPicture() {
    std::vector<unsigned char> pixels(static_cast<size_t>(windowWidth) * windowHeight * 3);
    // Rows are packed with no padding, which the buffer's size of width times height times 3
    // relies on at any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The buffers are never swapped, so the frame just drawn is still in the back one.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// GLUT wants a display callback for a window before it handles events; the drawing itself is done
// directly in run.
void ignoreDisplay() {}

// Runs one way in a window and context of its own, so that no list of an
// earlier run is there.
Timing run(const Way& way, std::vector<Surface>& surfaces, const std::vector<Triangle*>& triangles,
           int count) {
    // List names from an earlier window mean nothing in the new context, so each surface must
    // start without one.
    for (Surface& surface : surfaces) {
        surface.displayList = 0;
    }
    // The new window's context becomes current, so the GL calls that follow go to it.
    const int window = glutCreateWindow("listprobe");
    glutDisplayFunc(ignoreDisplay);
    setView(triangles);
    Recorder recorder(way);
    Timing timing;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Clock::time_point start = Clock::now();
    recorder.record(surfaces, count, timing.endList);
    // Waits until the GL has finished the drawing; without it the clock could stop while work is
    // still queued. The picture is read after the clock stops, so its cost is not counted.
    glFinish();
    timing.record = secondsSince(start);
    timing.recorded = readPicture();

    // Wipes frame 0, so that the second picture shows only what the replay draws.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    start = Clock::now();
    recorder.replay(surfaces, count);
    glFinish();
    timing.replay = secondsSince(start);
    timing.replayed = readPicture();

    glutDestroyWindow(window);
    // freeglut puts off destroying a window until it next handles events; this lets that happen
    // before the next run.
    glutMainLoopEvent();
    return timing;
}

// A pixel counts once however many of its channels differ. Both pictures must have the same size,
// as only the first one's length is checked.
long differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    long count = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    }
    return count;
}

// Without a colon, substr takes the whole text as the name. The grouped ways must have a number:
// \"grouped:256\" is accepted, \"grouped\" alone is not.
std::optional<Way> parseWay(const std::string& text) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (name == "grouped" || name == "grouped-compile") {
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        const std::string digits = text.substr(colon + 1);
        // Nine digits at most keep the value to 999999999, which fits a 32-bit int, so stoi cannot
        // throw. Signs and spaces are refused too.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const int group = std::stoi(digits);
        return group >= 1 ? std::optional<Way>(Way{name, group}) : std::nullopt;
    }
    for (const char* name : {"own", "compile", "block", "arrays", "long"}) {
        // Compares the whole text and not the part before the colon, so \"own:3\" is refused.
        if (text == name) {
            return Way{text, 1};
        }
    }
    return std::nullopt;
}

// Also the key of recordTimes, so the group size keeps grouped:64 apart from grouped:256. The test
// on the name gives grouped:1 its number as well.
std::string label(const Way& way) {
    return way.group > 1 || way.name.compare(0, 7, "grouped") == 0
               ? way.name + ":" + std::to_string(way.group)
               : way.name;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Times the recording of a level's display lists in frame 0 and their replay in frame 1, for the "
        "first COUNT surfaces of the level and each way, every run in a window of its own; prints the "
        "times, whether frame 1 shows what frame 0 did and what the program's own way shows, and how "
        "each way's time grows from one count to the next. Ways: own (the program's painter), compile "
        "(GL_COMPILE, then a call), block (the names made at once), arrays (vertex arrays in the "
        "lists), long (each list with 32 more material calls before the surface's own), grouped:K (K "
        "surfaces a list, drawn as recorded), grouped-compile:K (the same, recorded alone and then "
        "called)."};
    std::string fileName;
    std::vector<int> counts;
    // \"own\" stands first because a way is compared with it only when it has already run for the
    // same count.
    std::vector<std::string> wayNames = {
        "own", "compile", "block", "arrays", "long", "grouped:256", "grouped-compile:256"};
    app.add_option("LEVEL", fileName, "the level file, such as one of make_dense_levels.py's surfaces levels")
        ->required();
    bound(app.add_option("--counts", counts, "surfaces to record, from the level's first (default: all)")
              ->delimiter(','),
          Bounds::atLeast(1));
    app.add_option("--ways", wayNames, "the ways to run, in order")->delimiter(',');
    if (const std::optional<int> stop = parseCommandLine(app, argc, argv, statusUsage)) {
        return *stop;
    }
    std::vector<Way> ways;
    for (const std::string& text : wayNames) {
        // Names are checked before the level is loaded or a window opened, so a typing error ends
        // the program early.
        const std::optional<Way> way = parseWay(text);
        if (!way) {
            std::fprintf(stderr, "--ways: no way called \"%s\"\n", text.c_str());
            return statusUsage;
        }
        ways.push_back(*way);
    }

    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    switch (loadLevel(*LevelReader::instance(), fileName, triangles, surfaces)) {
        case LevelLoad::loaded:
            break;
        case LevelLoad::refused:
            return 1;
        case LevelLoad::unreadable:
            return statusUsage;
    }
    const int available = static_cast<int>(surfaces.size());
    if (counts.empty()) {
        counts.push_back(available);
    }
    // The recording loops index surfaces up to count without a check of their own, so a larger
    // count must be stopped here.
    for (int count : counts) {
        if (count > available) {
            std::fprintf(stderr, "--counts: %d surfaces asked for, the level has %d\n", count, available);
            return statusUsage;
        }
    }

    // Comes after the checks, so that help and errors need no display.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(windowWidth, windowHeight);
    // Must precede the first run, as \"own\" draws through Surface::draw.
    Surface::installPainter(&glSurfacePainter());

    std::printf("%-20s %9s %11s %13s %11s  %s\n", "way", "surfaces", "frame 0 s", "in glEndList", "frame 1 s",
                "picture");
    std::map<std::string, std::vector<double>> recordTimes;
    bool allSame = true;
    for (int count : counts) {
        // Starts empty for each count, since a picture of fewer surfaces is no measure for one of
        // more.
        std::vector<unsigned char> ownPicture;
        for (const Way& way : ways) {
            const Timing timing = run(way, surfaces, triangles, count);
            recordTimes[label(way)].push_back(timing.record);
            std::ostringstream picture;
            const long replayDiffers = differingPixels(timing.recorded, timing.replayed);
            picture << (replayDiffers == 0 ? "frame 1 as frame 0" : "frame 1 differs")
                    << (replayDiffers == 0 ? "" : " in " + std::to_string(replayDiffers) + " pixels");
            if (way.name == "own") {
                ownPicture = timing.replayed;
            } else if (!ownPicture.empty()) {
                const long ownDiffers = differingPixels(ownPicture, timing.replayed);
                picture << (ownDiffers == 0 ? ", as own"
                                            : ", differs from own in " + std::to_string(ownDiffers));
                allSame = allSame && ownDiffers == 0;
            }
            allSame = allSame && replayDiffers == 0;
            // The program's painter ends its lists itself, untimed.
            char endList[32] = "-";
            if (way.name != "own") {
                std::snprintf(endList, sizeof endList, "%.3f", timing.endList);
            }
            std::printf("%-20s %9d %11.3f %13s %11.3f  %s\n", label(way).c_str(), count, timing.record,
                        endList, timing.replay, picture.str().c_str());
            // Shows each row as soon as its run ends, even when the output goes to a file or pipe.
            std::fflush(stdout);
        }
    }
    // Linear growth gives the ratio of the counts; recording that is
    // quadratic in the count, its square.
    for (size_t i = 1; i < counts.size(); ++i) {
        // From 1000 to 4000 surfaces this prints x4.00 and x16.00. The products are taken in
        // double, as an int could overflow.
        std::printf("frame 0 from %d to %d surfaces (x%.2f, its square x%.2f):", counts[i - 1], counts[i],
                    static_cast<double>(counts[i]) / counts[i - 1],
                    static_cast<double>(counts[i]) * counts[i] /
                        (static_cast<double>(counts[i - 1]) * counts[i - 1]));
        for (const Way& way : ways) {
            const std::vector<double>& times = recordTimes[label(way)];
            std::printf(" %s x%.2f", label(way).c_str(), times[i] / times[i - 1]);
        }
        std::printf("\n");
    }
    // Only the pictures decide the status; slow times do not.
    return allSame ? 0 : 1;
}
