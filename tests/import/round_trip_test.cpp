// The shipped course exported as OBJ and imported again: the same
// triangles to the bit, the same colours, labels and surface order.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "import/model_files.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level_mesh.h"
#include "level_writer.h"
#include "model_import.h"
#include "obj_writer.h"

namespace {

const char* const shipFile = "../../assets/ship.txt";

// Compares the three floats as bytes, since == would let -0 pass for +0 and a changed sign would
// go unseen.
bool sameBits(const LevelMesh::Point& a, const LevelMesh::Point& b) {
    return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0;
}

class RoundTripTest : public ModelFiles {};

TEST_F(RoundTripTest, ShippedCourseComesBackAsItWas) {
    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(reader.load(shipFile, triangles, surfaces)) << reader.problem().message();
    // The labels come by a second path, from the file itself by its name, and are handed over
    // beside the surfaces the reader filled.
    const LevelMesh ship = LevelMesh::fromLevel(surfaces, LevelMesh::labelsOf(shipFile));
    ASSERT_EQ(ship.materials[0].label, "deck_planks");

    {
        // The inner scope ends both streams, which flushes and closes the files before importModel
        // opens them by path.
        std::ofstream obj(folder + "/ship.obj"), mtl(folder + "/ship.mtl");
        writeObj(obj, mtl, ship, "ship.mtl");
    }
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(importModel(folder + "/ship.obj", {}, model, error)) << error;
    EXPECT_EQ(model.degenerate, 0u);

    ASSERT_EQ(model.mesh.materials.size(), ship.materials.size());
    for (std::size_t m = 0; m < ship.materials.size(); ++m) {
        EXPECT_EQ(model.mesh.materials[m].label, ship.materials[m].label);
        EXPECT_EQ(model.mesh.materials[m].colour, ship.materials[m].colour) << ship.materials[m].label;
    }
    // Checked with ASSERT because the loop indexes both face lists by the same f. Face f is held
    // against face f, so an equal mesh in another order fails.
    ASSERT_EQ(model.mesh.faces.size(), ship.faces.size());
    for (std::size_t f = 0; f < ship.faces.size(); ++f) {
        ASSERT_EQ(model.mesh.faces[f].material, ship.faces[f].material) << "triangle " << f;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(sameBits(model.mesh.faces[f].corners[i], ship.faces[f].corners[i]))
                << "triangle " << f;
        }
    }

    // And the level written from it reads as the shipped one does.
    std::ostringstream text;
    // The reader adds its lift to y on each read, so the lift has to come off once between the two
    // reads: a y of 0 in the file is 10 in the triangles, must be written as 0 and is 10 again
    // here.
    writeLevel(text, model.mesh);
    LevelReader again;
    std::vector<Triangle*> triangles2;
    std::vector<Surface> surfaces2;
    ASSERT_TRUE(again.parse(text.str(), triangles2, surfaces2)) << again.problem().message();
    ASSERT_EQ(triangles2.size(), triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(*triangles2[t]->vertex(i), *triangles[t]->vertex(i)) << "triangle " << t;
        }
    }
}

TEST_F(RoundTripTest, RepeatedLabelsKeepTheirColoursApart) {
    // Two surfaces of one label: the model's materials are named apart, so
    // that neither takes the other's colour.
    const std::string level =
        "start hull 1 0 0 1\n0 0 0 0 0 1 1 0 0\n"
        "start hull 0 0 1 1\n5 0 0 5 0 1 6 0 0\nend\n";
    LevelReader reader;
    std::vector<Triangle*> triangles;
    std::vector<Surface> surfaces;
    ASSERT_TRUE(reader.parse(level, triangles, surfaces));
    // One label per surface, in surface order, given by hand as there is no file to take them
    // from.
    const LevelMesh mesh = LevelMesh::fromLevel(surfaces, {"hull", "hull"});
    {
        std::ofstream obj(folder + "/two.obj"), mtl(folder + "/two.mtl");
        writeObj(obj, mtl, mesh, "two.mtl");
    }
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(importModel(folder + "/two.obj", {}, model, error)) << error;
    ASSERT_EQ(model.mesh.materials.size(), 2u);
    EXPECT_EQ(model.mesh.materials[0].colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(model.mesh.materials[1].colour, (std::array<float, 4>{0, 0, 1, 1}));
    // Labels do not survive the trip when they repeat: the second hull returns with the suffix
    // that kept its material name apart.
    EXPECT_EQ(model.mesh.materials[1].label, "hull_2");
}

}  // namespace
