#include "ship.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "shapes.h"

namespace {

// The hull in plan: the main deck is a 104-unit-wide rectangle from the
// forecastle break to the quarterdeck break; forward of the bow shoulder
// the sides close in along a quarter ellipse to the stem, aft of the break
// they draw in a little towards the flat transom.
constexpr double halfBeam = 52.0;
constexpr double plankWidth = 2.0;
constexpr double foreBreak = -90.0;
constexpr double quarterBreak = 90.0;
constexpr double forecastleTop = 12.0;
constexpr double quarterdeckTop = 15.0;
constexpr double bowShoulder = -95.0;
constexpr double bowLength = 55.0;  // the stem stands at z = -150
constexpr double sternZ = 130.0;
constexpr double sternNarrowing = 8.0;
constexpr double keelDepth = 18.0;
constexpr int bilgeSegments = 6;
constexpr int bowRows = 12;
constexpr double mainRowSpacing = 10.0;
constexpr double quarterRowSpacing = 10.0;
// A plank line closer than this to the ship's side is left out of that row,
// so that no sliver triangle appears along the curved sides.
constexpr double sideClearance = 0.75;
// How far masts are stepped into the deck below them.
constexpr double footDepth = 0.5;

const Point up{0.0, 1.0, 0.0};

struct Materials {
    int plank[3];
    int hullDark, hullBand, hullUpper;
    int bulwark, rail;
    int mast, sail, rope, flag;
    int crate[2];
    int barrel, iron, carriage, hatch, brass;
};

Materials makeMaterials(Mesh& mesh) {
    Materials m{};
    m.plank[0] = mesh.addMaterial("deck_planks", {0.66f, 0.48f, 0.30f});
    m.plank[1] = mesh.addMaterial("deck_planks_dark", {0.61f, 0.44f, 0.27f});
    m.plank[2] = mesh.addMaterial("deck_planks_light", {0.70f, 0.52f, 0.33f});
    m.hullDark = mesh.addMaterial("hull", {0.30f, 0.19f, 0.11f});
    m.hullBand = mesh.addMaterial("hull_band", {0.80f, 0.62f, 0.22f});
    m.hullUpper = mesh.addMaterial("hull_paint", {0.50f, 0.16f, 0.10f});
    m.bulwark = mesh.addMaterial("bulwarks", {0.52f, 0.33f, 0.19f});
    m.rail = mesh.addMaterial("rails", {0.32f, 0.19f, 0.10f});
    m.mast = mesh.addMaterial("masts", {0.60f, 0.44f, 0.25f});
    m.sail = mesh.addMaterial("sails", {0.93f, 0.90f, 0.80f});
    m.rope = mesh.addMaterial("rigging", {0.40f, 0.32f, 0.20f});
    m.flag = mesh.addMaterial("flag", {0.06f, 0.06f, 0.06f});
    m.crate[0] = mesh.addMaterial("crates", {0.76f, 0.60f, 0.35f});
    m.crate[1] = mesh.addMaterial("crates_dark", {0.62f, 0.47f, 0.27f});
    m.barrel = mesh.addMaterial("barrels", {0.52f, 0.32f, 0.16f});
    m.iron = mesh.addMaterial("iron", {0.17f, 0.17f, 0.19f});
    m.carriage = mesh.addMaterial("gun_carriages", {0.56f, 0.15f, 0.10f});
    m.hatch = mesh.addMaterial("hatches", {0.38f, 0.25f, 0.14f});
    m.brass = mesh.addMaterial("brass", {0.86f, 0.69f, 0.26f});
    return m;
}

// Planks run fore and aft, each rowsPerPlank rows long, with their butt
// joints staggered from plank to plank. Each length of plank takes one of
// the three tones by a fixed hash, so the output never changes.
constexpr int rowsPerPlank = 3;
int plankMaterial(const Materials& m, double x, double z) {
    constexpr double beyondTheBow = 200.0;  // keeps the row number positive
    const auto plank = static_cast<std::uint32_t>(std::floor((x + halfBeam) / plankWidth));
    const auto row = static_cast<std::uint32_t>(std::floor((z + beyondTheBow) / mainRowSpacing));
    const std::uint32_t length = (row + plank % rowsPerPlank) / rowsPerPlank;
    const std::uint32_t hash = (plank * 73856093u) ^ (length * 19349663u);
    return m.plank[(hash >> 4) % 3];
}

// ---------------------------------------------------------------- the hull

struct Row {
    double z;
    double halfWidth;
};

double quarterHalfWidth(double z) {
    const double t = (z - quarterBreak) / (sternZ - quarterBreak);
    return halfBeam - sternNarrowing * t * t;
}

// From the forecastle break to the stem; the last row is the stem itself.
std::vector<Row> forecastleRows() {
    std::vector<Row> rows = {{foreBreak, halfBeam}, {bowShoulder, halfBeam}};
    for (int k = 1; k < bowRows; ++k) {
        const double angle = 0.5 * pi * k / bowRows;
        rows.push_back({bowShoulder - bowLength * std::sin(angle), halfBeam * std::cos(angle)});
    }
    rows.push_back({bowShoulder - bowLength, 0.0});
    return rows;
}

std::vector<Row> mainRows() {
    std::vector<Row> rows;
    for (double z = foreBreak; z <= quarterBreak + 1e-9; z += mainRowSpacing) rows.push_back({z, halfBeam});
    return rows;
}

std::vector<Row> quarterdeckRows() {
    std::vector<Row> rows;
    for (double z = quarterBreak; z <= sternZ + 1e-9; z += quarterRowSpacing)
        rows.push_back({z, quarterHalfWidth(z)});
    return rows;
}

// The corners of a deck row, port to starboard, on the plank lines.
std::vector<Point> deckRow(const Row& row, double top) {
    if (row.halfWidth == 0.0) return {{0.0, top, row.z}};
    std::vector<Point> points = {{-row.halfWidth, top, row.z}};
    for (double x = -halfBeam; x <= halfBeam + 1e-9; x += plankWidth) {
        if (std::fabs(x) < row.halfWidth - sideClearance) points.push_back({x, top, row.z});
    }
    points.push_back({row.halfWidth, top, row.z});
    return points;
}

// A raised deck between two rows whose corner lists differ.
void zipRows(Mesh& mesh, const Materials& m, const std::vector<Point>& a, const std::vector<Point>& b) {
    std::size_t i = 0, k = 0;
    while (i + 1 < a.size() || k + 1 < b.size()) {
        const bool takeA = k + 1 >= b.size() || (i + 1 < a.size() && a[i + 1].x <= b[k + 1].x);
        const Point p = a[i];
        const Point q = takeA ? a[i + 1] : b[k + 1];
        const Point r = b[k];
        if (takeA) {
            ++i;
        } else {
            ++k;
        }
        const Point centre = (p + q + r) * (1.0 / 3.0);
        mesh.orientedTriangle(plankMaterial(m, centre.x, centre.z), p, q, r, up);
    }
}

// One side's cross-section from the deck edge down to the keel: a vertical
// topside where the deck is raised, then a quarter ellipse.
std::vector<Point> section(const Row& row, double top, double side) {
    std::vector<Point> points;
    if (top > 0.0) points.push_back({side * row.halfWidth, top, row.z});
    for (int k = 0; k <= bilgeSegments; ++k) {
        const double angle = 0.5 * pi * k / bilgeSegments;
        const double x = k == bilgeSegments ? 0.0 : side * row.halfWidth * std::cos(angle);
        points.push_back({x, -keelDepth * std::sin(angle), row.z});
    }
    return points;
}

void hullSides(Mesh& mesh, const Materials& m, const std::vector<Row>& rows, double top) {
    for (double side : {-1.0, 1.0}) {
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const auto a = section(rows[r], top, side);
            const auto b = section(rows[r + 1], top, side);
            const bool topside = top > 0.0;
            for (std::size_t k = 0; k + 1 < a.size(); ++k) {
                const int bilge = static_cast<int>(k) - (topside ? 1 : 0);
                int material = m.hullDark;
                Point hint{side, 0.0, 0.0};
                if (bilge < 0) {
                    material = m.hullUpper;
                } else {
                    const double angle = 0.5 * pi * (bilge + 0.5) / bilgeSegments;
                    hint = {side * std::cos(angle), -std::sin(angle), 0.0};
                    if (bilge == 0) material = m.hullBand;
                }
                mesh.orientedQuad(material, a[k], a[k + 1], b[k + 1], b[k], hint);
            }
        }
    }
}

// The slope from the main deck up to a raised deck, let into the hull.
struct Ramp {
    double x0, x1;  // plank lines
    double zFoot;   // main deck row where it starts
    double zTop;    // the break it climbs to
    double height;

    bool covers(double xMid) const { return xMid > x0 && xMid < x1; }
    bool spans(double z) const {
        const double lo = std::fmin(zFoot, zTop), hi = std::fmax(zFoot, zTop);
        return z >= lo - 1e-9 && z <= hi + 1e-9;
    }
    double heightAt(double z) const { return height * (z - zFoot) / (zTop - zFoot); }
};

const Ramp forecastleRamp{-12.0, 12.0, -60.0, foreBreak, forecastleTop};
const Ramp quarterdeckRamp{16.0, 32.0, 50.0, quarterBreak, quarterdeckTop};
const Ramp ramps[] = {forecastleRamp, quarterdeckRamp};

double mainDeckHeight(double xMid, double z) {
    for (const Ramp& ramp : ramps) {
        if (ramp.covers(xMid) && ramp.spans(z)) return ramp.heightAt(z);
    }
    return 0.0;
}

void mainDeck(Mesh& mesh, const Materials& m, const std::vector<Row>& rows) {
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const double z0 = rows[r].z, z1 = rows[r + 1].z;
        for (double x = -halfBeam; x < halfBeam - 1e-9; x += plankWidth) {
            const double x1 = x + plankWidth, mid = x + 0.5 * plankWidth;
            const double h0 = mainDeckHeight(mid, z0), h1 = mainDeckHeight(mid, z1);
            mesh.orientedQuad(plankMaterial(m, mid, 0.5 * (z0 + z1)), {x, h0, z0}, {x1, h0, z0}, {x1, h1, z1},
                              {x, h1, z1}, up);
        }
    }
    // The ramps' sides, down to the main deck.
    for (const Ramp& ramp : ramps) {
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            const double z0 = rows[r].z, z1 = rows[r + 1].z;
            if (!ramp.spans(z0) || !ramp.spans(z1)) continue;
            for (double x : {ramp.x0, ramp.x1}) {
                const Point outwards{x == ramp.x0 ? -1.0 : 1.0, 0.0, 0.0};
                mesh.orientedQuad(m.bulwark, {x, 0.0, z0}, {x, 0.0, z1}, {x, ramp.heightAt(z1), z1},
                                  {x, ramp.heightAt(z0), z0}, outwards);
            }
        }
    }
}

// The vertical face where a raised deck ends, except where its ramp comes up.
void bulkhead(Mesh& mesh, const Materials& m, double z, double top, const Ramp& ramp, double facing) {
    for (double x = -halfBeam; x < halfBeam - 1e-9; x += plankWidth) {
        if (ramp.covers(x + 0.5 * plankWidth)) continue;
        const double x1 = x + plankWidth;
        mesh.orientedQuad(m.hullUpper, {x, 0.0, z}, {x1, 0.0, z}, {x1, top, z}, {x, top, z},
                          {0.0, 0.0, facing});
    }
}

void transom(Mesh& mesh, const Materials& m, const Row& row, double top) {
    std::vector<Point> outline = deckRow(row, top);  // port to starboard along the top
    const auto starboard = section(row, top, 1.0);
    for (std::size_t k = 1; k < starboard.size(); ++k) outline.push_back(starboard[k]);
    const auto port = section(row, top, -1.0);
    for (std::size_t k = port.size() - 2; k >= 1; --k) outline.push_back(port[k]);
    std::vector<Point2> flat;
    for (const Point& p : outline) flat.push_back({p.x, p.y});
    for (const auto& t : triangulate(flat)) {
        mesh.orientedTriangle(m.hullUpper, outline[t[0]], outline[t[1]], outline[t[2]], {0.0, 0.0, 1.0});
    }
}

void hull(Mesh& mesh, const Materials& m) {
    const auto fore = forecastleRows();
    const auto main = mainRows();
    const auto quarter = quarterdeckRows();

    mesh.beginShell("hull");
    for (std::size_t r = 0; r + 1 < fore.size(); ++r) {
        zipRows(mesh, m, deckRow(fore[r + 1], forecastleTop), deckRow(fore[r], forecastleTop));
    }
    mainDeck(mesh, m, main);
    for (std::size_t r = 0; r + 1 < quarter.size(); ++r) {
        zipRows(mesh, m, deckRow(quarter[r], quarterdeckTop), deckRow(quarter[r + 1], quarterdeckTop));
    }
    bulkhead(mesh, m, foreBreak, forecastleTop, forecastleRamp, 1.0);
    bulkhead(mesh, m, quarterBreak, quarterdeckTop, quarterdeckRamp, -1.0);
    hullSides(mesh, m, fore, forecastleTop);
    hullSides(mesh, m, main, 0.0);
    hullSides(mesh, m, quarter, quarterdeckTop);
    transom(mesh, m, quarter.back(), quarterdeckTop);
    mesh.endShell();
}

// ------------------------------------------------------ bulwarks and rails

// Across the bulwark, u outwards from the ship's side, v up from the deck:
// a plank wall with a cap rail that overhangs both faces.
constexpr double bulwarkWall = 9.8;
constexpr double bulwarkTop = bulwarkWall + 1.2;
const std::vector<Point2> bulwarkProfile = {{-2.5, 0.0},         {0.5, 0.0},         {0.5, bulwarkWall},
                                            {1.0, bulwarkWall},  {1.0, bulwarkTop},  {-3.0, bulwarkTop},
                                            {-3.0, bulwarkWall}, {-2.5, bulwarkWall}};
const std::vector<Point2> breastRailProfile = {{-0.6, 0.0}, {0.6, 0.0},  {0.6, 4.2},  {0.9, 4.2},
                                               {0.9, 5.0},  {-0.9, 5.0}, {-0.9, 4.2}, {-0.6, 4.2}};

std::vector<int> railMaterials(const Materials& m) {
    return {m.bulwark, m.hullUpper, m.rail, m.rail, m.rail, m.rail, m.rail, m.bulwark};
}

// Above each bulwark an open railing, two rails on posts. The gaps between
// cap and rails are narrower than a ball, so balls that skip high off the
// deck or an obstacle stay on board, while the deck stays open to the view.
constexpr double railLift[] = {4.5, 9.0};  // rail centres above the cap
constexpr double railHalf = 0.4;
constexpr double railInset = -1.0;  // over the middle of the cap
constexpr double postSpacing = 12.0;

void railing(Mesh& mesh, const Materials& m, const std::vector<Point>& path) {
    for (double lift : railLift) {
        const double v = bulwarkTop + lift;
        const std::vector<Point2> square = {{railInset - railHalf, v - railHalf},
                                            {railInset + railHalf, v - railHalf},
                                            {railInset + railHalf, v + railHalf},
                                            {railInset - railHalf, v + railHalf}};
        sweep(mesh, "rail", path, square, {m.rail}, m.rail);
    }
    // Posts at the ends and about every postSpacing along the way.
    double sinceLast = postSpacing;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) sinceLast += length(path[i] - path[i - 1]);
        const bool end = i == 0 || i + 1 == path.size();
        if (!end && sinceLast < postSpacing) continue;
        sinceLast = 0.0;
        const Point before = path[i > 0 ? i - 1 : i], after = path[i + 1 < path.size() ? i + 1 : i];
        const Point side = normalized(cross(up, after - before));
        // An end post stands a little back from the rail's flat end.
        const Point along = normalized(after - before) * (i == 0 ? 0.6 : (i + 1 == path.size() ? -0.6 : 0.0));
        const Point foot = path[i] + side * railInset + along;
        bar(mesh, "rail post", foot + Point{0.0, bulwarkTop - 0.3, 0.0},
            foot + Point{0.0, bulwarkTop + railLift[1], 0.0}, 0.45, 0.45, 6, m.rail);
    }
}

void bulwarks(Mesh& mesh, const Materials& m) {
    const auto materials = railMaterials(m);
    // Each path keeps the ship's outside on its left.
    const std::vector<Point> port = {{-halfBeam, 0.0, quarterBreak}, {-halfBeam, 0.0, foreBreak}};
    const std::vector<Point> starboard = {{halfBeam, 0.0, foreBreak}, {halfBeam, 0.0, quarterBreak}};
    sweep(mesh, "port bulwark", port, bulwarkProfile, materials, m.bulwark);
    sweep(mesh, "starboard bulwark", starboard, bulwarkProfile, materials, m.bulwark);
    railing(mesh, m, port);
    railing(mesh, m, starboard);

    const auto fore = forecastleRows();
    std::vector<Point> bow;
    for (const Row& row : fore) bow.push_back({-row.halfWidth, forecastleTop, row.z});
    for (std::size_t r = fore.size() - 1; r-- > 0;)
        bow.push_back({fore[r].halfWidth, forecastleTop, fore[r].z});
    sweep(mesh, "forecastle bulwark", bow, bulwarkProfile, materials, m.bulwark);
    railing(mesh, m, bow);

    const auto quarter = quarterdeckRows();
    std::vector<Point> stern;
    for (const Row& row : quarter) stern.push_back({row.halfWidth, quarterdeckTop, row.z});
    for (std::size_t r = quarter.size(); r-- > 0;)
        stern.push_back({-quarter[r].halfWidth, quarterdeckTop, quarter[r].z});
    sweep(mesh, "quarterdeck bulwark", stern, bulwarkProfile, materials, m.bulwark);
    railing(mesh, m, stern);

    // Along the breaks, with openings where the ramps and stairs come up. The
    // outer ends reach into the bulwarks.
    const double foreEdge = foreBreak - 1.0, quarterEdge = quarterBreak + 1.0;
    const double foreSpans[][2] = {{-50.5, -43.0}, {-29.0, -13.0}, {13.0, 29.0}, {43.0, 50.5}};
    for (const auto& span : foreSpans) {
        sweep(mesh, "forecastle rail",
              {{span[0], forecastleTop, foreEdge}, {span[1], forecastleTop, foreEdge}}, breastRailProfile,
              materials, m.bulwark);
    }
    const double quarterSpans[][2] = {{-50.5, -37.0}, {-19.0, 15.0}, {33.0, 50.5}};
    for (const auto& span : quarterSpans) {
        sweep(mesh, "quarterdeck rail",
              {{span[0], quarterdeckTop, quarterEdge}, {span[1], quarterdeckTop, quarterEdge}},
              breastRailProfile, materials, m.bulwark);
    }
}

// Steps from the main deck up against a break. towardsDeck is the direction
// (+1 or -1 in z) from the break onto the main deck.
void stairs(Mesh& mesh, const Materials& m, double x0, double x1, double breakZ, double towardsDeck,
            int steps, double rise, double tread) {
    std::vector<Point2> profile = {{0.0, 0.0}, {steps * tread, 0.0}};
    for (int s = 1; s <= steps; ++s) {
        profile.push_back({(steps - s + 1) * tread, s * rise});
        profile.push_back({(steps - s) * tread, s * rise});
    }
    const Frame frame{{x0, 0.0, breakZ}, {0.0, 0.0, towardsDeck}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}};
    prism(mesh, "stairs", frame, profile, 0.0, x1 - x0, m.bulwark, {m.plank[1]});
}

// -------------------------------------------------------- masts and sails

struct Yard {
    double y;
    double halfLength;
};
struct Sail {
    double top, bottom;
    double topHalfWidth, bottomHalfWidth;
    double billow;
};
struct Mast {
    Point base;
    std::vector<Point2> profile;  // (radius, height above base)
    std::vector<Yard> yards;
    std::vector<Sail> sails;
};

// A spar across the ship in front of its mast, thickest in the middle.
void yard(Mesh& mesh, const Materials& m, Point centre, double halfLength) {
    const Frame frame = axisFrame(centre, {1.0, 0.0, 0.0});
    lathe(mesh, "yard", frame,
          {{0.0, -halfLength},
           {0.45, -halfLength},
           {0.9, -0.4 * halfLength},
           {0.9, 0.4 * halfLength},
           {0.45, halfLength},
           {0.0, halfLength}},
          10, m.mast);
}

// A square sail hanging from a yard, bellied forwards (-z) by the wind from astern.
void squareSail(Mesh& mesh, const Materials& m, double z, const Sail& sail) {
    auto surface = [z, sail](double s, double t) {
        const double across = 2.0 * s - 1.0;
        const double halfWidth = sail.topHalfWidth + (sail.bottomHalfWidth - sail.topHalfWidth) * t;
        const double belly = sail.billow * (1.0 - 0.55 * across * across) * std::sin(pi * (0.15 + 0.7 * t));
        return Point{across * halfWidth, sail.top + (sail.bottom - sail.top) * t, z - belly};
    };
    slab(mesh, "sail", surface, {0.0, 0.0, 1.0}, 0.2, 10, 6, m.sail);
}

void mast(Mesh& mesh, const Materials& m, const Mast& mast) {
    // The foot is stepped a little into the deck, so the mast shares no
    // corner or edge with the planks around it.
    std::vector<Point2> profile = mast.profile;
    profile.front().v = profile[1].v = -footDepth;
    lathe(mesh, "mast", {mast.base}, profile, 20, m.mast);
    const double baseRadius = mast.profile[1].u;
    lathe(mesh, "mast partners", {mast.base},
          {{0.0, 0.0}, {baseRadius + 1.4, 0.0}, {baseRadius + 1.4, 1.0}, {baseRadius + 0.4, 1.8}, {0.0, 1.8}},
          12, m.rail);
    const double yardZ = mast.base.z - baseRadius - 0.6;
    for (const Yard& y : mast.yards) yard(mesh, m, {0.0, y.y, yardZ}, y.halfLength);
    for (const Sail& s : mast.sails) squareSail(mesh, m, yardZ - 0.4, s);
}

// A rope (or a stay, or a shroud) between two points.
void rope(Mesh& mesh, const Materials& m, Point a, Point b) {
    bar(mesh, "rope", a, b, 0.22, 0.22, 6, m.rope);
}

double bowHalfWidth(double z) {
    if (z >= bowShoulder) return halfBeam;
    const double s = (bowShoulder - z) / bowLength;
    return halfBeam * std::sqrt(std::fmax(0.0, 1.0 - s * s));
}

void shrouds(Mesh& mesh, const Materials& m, Point masthead, double spread, double railTop, const double* zs,
             int count, double (*halfWidth)(double)) {
    for (double side : {-1.0, 1.0}) {
        for (int i = 0; i < count; ++i) {
            const double x = side * (halfWidth(zs[i]) - 1.2);
            // Each shroud has its own place on the mast, one below the other.
            rope(mesh, m, {side * spread, masthead.y - 1.2 * i, masthead.z + 0.4 * i},
                 {x, railTop - 0.5, zs[i]});
        }
    }
}

void rigging(Mesh& mesh, const Materials& m) {
    constexpr double mainZ = -50.0, foreZ = -115.0, mizzenZ = 110.0;

    mast(mesh, m,
         {{0.0, 0.0, mainZ},
          {{0.0, 0.0}, {2.0, 0.0}, {1.9, 30.0}, {1.7, 60.0}, {1.4, 88.0}, {1.2, 100.0}, {0.0, 100.6}},
          {{44.0, 32.0}, {70.0, 26.0}, {91.0, 19.0}},
          {{43.0, 25.0, 30.0, 28.0, 5.0}, {69.0, 46.0, 25.0, 29.0, 4.5}, {90.0, 72.0, 18.0, 24.0, 3.5}}});
    // The fighting top, a platform round the mainmast.
    lathe(mesh, "fighting top", {{0.0, 58.0, mainZ}}, {{0.0, 0.0}, {6.0, 0.0}, {6.0, 1.2}, {0.0, 1.2}}, 8,
          m.rail);
    mast(mesh, m,
         {{0.0, forecastleTop, foreZ},
          {{0.0, 0.0}, {2.0, 0.0}, {1.9, 28.0}, {1.6, 50.0}, {1.2, 72.0}, {0.0, 72.6}},
          {{34.0, 28.0}, {57.0, 23.0}, {78.0, 17.0}},
          {{33.0, 19.0, 26.0, 25.0, 4.5}, {56.0, 37.0, 22.0, 26.0, 4.0}, {77.0, 60.0, 16.0, 21.0, 3.0}}});
    mast(mesh, m,
         {{0.0, quarterdeckTop, mizzenZ},
          {{0.0, 0.0}, {1.7, 0.0}, {1.5, 30.0}, {1.1, 55.0}, {0.0, 55.5}},
          {{52.0, 18.0}},
          {{51.0, 30.0, 16.0, 19.0, 3.0}}});

    // The Jolly Roger streams forwards from the main masthead.
    slab(
        mesh, "flag",
        [](double s, double t) {
            const double wave = 0.6 * std::sin(2.0 * pi * s);
            return Point{wave, 99.0 - 6.0 * t, mainZ - 1.0 - 10.0 * s};
        },
        {1.0, 0.0, 0.0}, 0.15, 6, 2, m.flag);

    // The bowsprit, and the stays and jibs that run to it.
    const Point bowspritFoot{0.0, 13.5, -138.0}, bowspritTip{0.0, 36.0, -195.0};
    bar(mesh, "bowsprit", bowspritFoot, bowspritTip, 1.7, 0.8, 12, m.mast);
    rope(mesh, m, {0.0, 80.0, foreZ - 1.0}, bowspritTip + Point{0.0, 0.5, 0.0});
    rope(mesh, m, {0.0, 96.0, mainZ - 1.0}, {0.0, 70.0, foreZ + 1.0});
    rope(mesh, m, {0.0, 52.0, mizzenZ - 1.0}, {0.0, 90.0, mainZ + 1.0});
    const Point jibs[][3] = {{{0.0, 62.0, foreZ - 2.5}, {0.0, 31.0, -183.0}, {0.0, 23.0, -142.0}},
                             {{0.0, 76.0, foreZ - 2.0}, {0.0, 35.0, -192.0}, {0.0, 33.0, -160.0}}};
    for (const auto& jib : jibs) {
        const Point head = jib[0], tack = jib[1], clew = jib[2];
        slab(
            mesh, "jib",
            [head, tack, clew](double s, double t) { return lerp(head, lerp(clew, tack, s), t); },
            {1.0, 0.0, 0.0}, 0.2, 1, 1, m.sail);
    }

    const double mainShrouds[] = {mainZ - 2.0, mainZ + 4.0, mainZ + 10.0};
    shrouds(mesh, m, {0.0, 57.0, mainZ}, 1.8, bulwarkTop, mainShrouds, 3, [](double) { return halfBeam; });
    const double foreShrouds[] = {foreZ - 2.0, foreZ + 4.0, foreZ + 10.0};
    shrouds(mesh, m, {0.0, 60.0, foreZ}, 1.7, forecastleTop + bulwarkTop, foreShrouds, 3, bowHalfWidth);
    const double mizzenShrouds[] = {mizzenZ + 2.0, mizzenZ + 8.0};
    shrouds(mesh, m, {0.0, 48.0, mizzenZ}, 1.3, quarterdeckTop + bulwarkTop, mizzenShrouds, 2,
            quarterHalfWidth);
}

// -------------------------------------------------------------- obstacles

void crate(Mesh& mesh, const Materials& m, Point base, Point size, double yaw, int tone) {
    Frame frame = uprightFrame(base + Point{0.0, 0.5 * size.y, 0.0}, yaw);
    box(mesh, "crate", frame, size * 0.5, m.crate[tone]);
}

void barrel(Mesh& mesh, const Materials& m, Point base) {
    const Frame frame{base};
    lathe(mesh, "barrel", frame,
          {{0.0, 0.0}, {2.4, 0.0}, {2.65, 1.2}, {2.8, 3.5}, {2.65, 5.8}, {2.4, 7.0}, {0.0, 7.0}}, 14,
          m.barrel);
    // Iron hoops stand just proud of the staves.
    for (double y : {0.9, 5.5}) {
        lathe(mesh, "hoop", frame, {{0.0, y}, {2.76, y}, {2.76, y + 0.6}, {0.0, y + 0.6}}, 14, m.iron);
    }
}

// A gun on its carriage; yaw turns the muzzle from +x.
void cannon(Mesh& mesh, const Materials& m, Point base, double yaw) {
    const Frame frame = uprightFrame(base, yaw);
    box(mesh, "gun carriage", uprightFrame(frame.at(-0.5, 2.2, 0.0), yaw), {3.5, 1.2, 2.0}, m.carriage);
    for (double a : {-2.4, 2.4}) {
        for (double c : {-2.3, 2.3}) {
            bar(mesh, "gun wheel", frame.at(a, 1.3, c - 0.4), frame.at(a, 1.3, c + 0.4), 1.25, 1.25, 10,
                m.rail);
        }
    }
    const Frame gun = axisFrame(frame.at(-2.5, 3.9, 0.0), frame.u);
    lathe(mesh, "gun", gun,
          {{0.0, -1.5},
           {0.5, -1.4},
           {0.35, -0.8},
           {1.05, -0.6},
           {1.1, 0.0},
           {0.95, 3.5},
           {0.8, 6.4},
           {1.0, 6.6},
           {1.0, 7.3},
           {0.0, 7.3}},
          12, m.iron);
}

void capstan(Mesh& mesh, const Materials& m, Point base) {
    lathe(mesh, "capstan", {base},
          {{0.0, 0.0}, {3.4, 0.0}, {3.4, 1.2}, {2.5, 1.8}, {2.2, 5.2}, {3.0, 5.8}, {3.0, 7.4}, {0.0, 7.4}},
          16, m.mast);
    for (double yaw : {20.0, 110.0}) {
        box(mesh, "capstan bar", uprightFrame(base + Point{0.0, 6.6, 0.0}, yaw), {7.5, 0.35, 0.35}, m.rail);
    }
}

void shipsWheel(Mesh& mesh, const Materials& m, Point base) {
    box(mesh, "wheel stand", {base + Point{0.0, 3.5, 0.0}}, {1.2, 3.5, 1.0}, m.rail);
    const Point hub = base + Point{0.0, 8.0, -1.4};
    bar(mesh, "wheel hub", hub + Point{0.0, 0.0, 0.6}, hub - Point{0.0, 0.0, 0.6}, 0.9, 0.9, 10, m.brass);
    constexpr int rimBars = 8;
    constexpr double rimRadius = 4.0;
    for (int k = 0; k < rimBars; ++k) {
        // Each rim bar runs a little past its corners, so the rim has no gaps.
        const double a0 = 2.0 * pi * (k - 0.08) / rimBars, a1 = 2.0 * pi * (k + 1.08) / rimBars;
        bar(mesh, "wheel rim", hub + Point{rimRadius * std::cos(a0), rimRadius * std::sin(a0), 0.0},
            hub + Point{rimRadius * std::cos(a1), rimRadius * std::sin(a1), 0.0}, 0.35, 0.35, 6, m.mast);
    }
    for (int k = 0; k < 4; ++k) {
        const double a = pi * (k + 0.5) / 4.0;
        const Point d{std::cos(a), std::sin(a), 0.0};
        bar(mesh, "wheel spoke", hub - d * 5.2, hub + d * 5.2, 0.25, 0.25, 6, m.mast);
    }
}

void lantern(Mesh& mesh, const Materials& m, Point base) {
    lathe(mesh, "lantern", {base},
          {{0.0, 0.0}, {0.6, 0.0}, {0.6, 1.0}, {1.4, 2.0}, {1.4, 4.2}, {0.8, 5.0}, {0.3, 5.8}, {0.0, 6.2}},
          10, m.brass);
}

void obstacles(Mesh& mesh, const Materials& m) {
    // The main hatch in the middle of the landing area, with its grating bars.
    box(mesh, "main hatch", {{0.0, 0.8, -16.0}}, {8.0, 0.8, 6.0}, m.hatch);
    for (double z : {-20.0, -17.3, -14.7, -12.0}) {
        box(mesh, "hatch grating", {{0.0, 1.95, z}}, {7.3, 0.35, 0.4}, m.rail);
    }

    struct CrateSpot {
        Point base, size;
        double yaw;
        int tone;
    };
    const CrateSpot crates[] = {
        {{-19.0, 0.0, -45.0}, {8.0, 8.0, 8.0}, 15.0, 0},   {{-19.0, 8.0, -45.0}, {6.0, 5.0, 6.0}, 40.0, 1},
        {{-28.5, 0.0, -53.0}, {7.0, 6.0, 9.0}, -8.0, 1},   {{21.0, 0.0, -51.0}, {9.0, 7.0, 7.0}, -12.0, 0},
        {{41.0, 0.0, 7.0}, {7.0, 7.0, 7.0}, 5.0, 1},       {{-39.0, 0.0, 31.0}, {8.0, 6.0, 6.0}, 20.0, 0},
        {{-26.0, 12.0, -127.0}, {7.0, 6.0, 7.0}, 30.0, 0}, {{34.0, 15.0, 119.0}, {6.0, 6.0, 6.0}, -25.0, 1},
    };
    for (const CrateSpot& c : crates) crate(mesh, m, c.base, c.size, c.yaw, c.tone);

    const Point barrels[] = {{25.0, 0.0, -29.0},   {31.0, 0.0, -35.0},    {24.5, 0.0, -37.5},
                             {-41.0, 0.0, -9.0},   {-33.0, 12.0, -101.0}, {31.0, 12.0, -103.0},
                             {-41.0, 15.0, 101.0}, {-37.0, 15.0, 121.0}};
    for (const Point& b : barrels) barrel(mesh, m, b);

    for (double z : {-50.0, -25.0, 22.0, 46.0}) {
        cannon(mesh, m, {41.0, 0.0, z}, 0.0);
        cannon(mesh, m, {-41.0, 0.0, z}, 180.0);
    }
    cannon(mesh, m, {-17.0, forecastleTop, -124.0}, 90.0);
    cannon(mesh, m, {17.0, forecastleTop, -124.0}, 90.0);

    capstan(mesh, m, {0.0, 0.0, 46.0});
    shipsWheel(mesh, m, {0.0, quarterdeckTop, 100.0});
    lantern(mesh, m, {-38.0, quarterdeckTop + bulwarkTop, sternZ - 0.5});
    lantern(mesh, m, {38.0, quarterdeckTop + bulwarkTop, sternZ - 0.5});

    // Cabin doors in the bulkheads and windows across the transom, each let
    // a little into the wall it stands against.
    for (double x : {-22.0, 22.0}) box(mesh, "door", {{x, 4.6, foreBreak}}, {2.6, 4.6, 0.4}, m.rail);
    for (double x : {-10.0, 6.0}) box(mesh, "door", {{x, 5.2, quarterBreak}}, {2.6, 5.2, 0.4}, m.rail);
    for (double x : {-27.0, -9.0, 9.0, 27.0})
        box(mesh, "window", {{x, 8.0, sternZ}}, {3.5, 3.0, 0.4}, m.brass);
}

}  // namespace

void buildShip(Mesh& mesh) {
    const Materials m = makeMaterials(mesh);
    hull(mesh, m);
    bulwarks(mesh, m);
    // Between plank lines, so that their sides meet no edge of the bulkheads.
    stairs(mesh, m, -41.5, -30.5, foreBreak, 1.0, 5, 2.4, 4.0);
    stairs(mesh, m, 30.5, 41.5, foreBreak, 1.0, 5, 2.4, 4.0);
    stairs(mesh, m, -35.5, -20.5, quarterBreak, -1.0, 6, 2.5, 4.0);
    rigging(mesh, m);
    obstacles(mesh, m);
}
