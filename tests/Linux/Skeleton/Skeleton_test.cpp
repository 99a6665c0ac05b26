// Our skeleton runtime without a device: the atlas and skeleton readers (good texts and a table of
// broken ones), world transforms checked against numpy's matrix products, bounding polygons and
// segment tests checked against shapely, timelines, tracks and cross-fades, and the scramble.
#include "Linux/Skeleton/Skeleton.h"

#include "../../Sprite/SkeletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>

namespace
{
// The page callback gets just the page and its path, with no context pointer, so the path it saw
// is left here for the test to compare.
std::string g_LastPath;
// 77 is an arbitrary mark. Finding it again in `pages[0].texture` shows that the page handed to
// the callback is the one the atlas keeps.
void RememberPage(SkAtlasPage& page, const char* path)
{
    g_LastPath = path;
    page.texture = 77;
}

// Reads the fixture's atlas with a null page callback, so no texture is set up. The check is an
// EXPECT because gtest's ASSERT macros need a function returning void; after a failure the caller
// gets a null pointer.
std::unique_ptr<SkAtlas> Atlas()
{
    std::string error;
    std::unique_ptr<SkAtlas> a(SkAtlas_CreateFromText(kSkeletonAtlas, std::strlen(kSkeletonAtlas), "", nullptr, &error));
    EXPECT_TRUE(a) << error;
    return a;
}

// The default JSON is the fixture's. A description the reader refuses is reported here and comes
// back as null, so callers assert the result before they use it.
std::unique_ptr<SkSkeletonData> Data(const SkAtlas& atlas, const std::string& json = kSkeletonJson)
{
    std::string error;
    std::unique_ptr<SkSkeletonData> d(SkSkeletonData_Read(json.data(), json.size(), &atlas, &error));
    EXPECT_TRUE(d) << error;
    return d;
}

// Runs the system python3 (where Debian's python3-numpy and python3-shapely live) over an input
// file; the script's standard output. Empty when python3 or one of its modules is missing.
std::string Python(const std::string& script, const std::string& input)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // script and input. A later call in the same process reuses both names.
    const std::string base = ::testing::TempDir() + "skeleton_py_" + std::to_string(::getpid());
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before Python opens it. The same holds for the input file.
    std::ofstream(base + ".py") << script;
    std::ofstream(base + ".in") << input;
    // A failed import writes only to stderr, which is dropped here. What remains is the empty
    // output that the callers turn into a skip.
    FILE* pipe = popen(("/usr/bin/python3 '" + base + ".py' '" + base + ".in' 2>/dev/null").c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    // A line longer than 255 characters arrives in several pieces, which the appending joins
    // again.
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // Waits for the interpreter to end. Its exit status is not looked at: the output alone tells
    // the caller what happened.
    pclose(pipe);
    return out;
}
} // namespace

TEST(SkeletonAtlas, ReadsPagesAndRegionsWithTheirTextureCoordinates)
{
    std::string error;
    std::unique_ptr<SkAtlas> a(SkAtlas_CreateFromText(kSkeletonAtlas, std::strlen(kSkeletonAtlas), "dir/",
                                                      RememberPage, &error));
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(g_LastPath, "dir/page.png") << "the page path is the folder and the page name";
    ASSERT_EQ(a->pages.size(), 1u);
    EXPECT_EQ(a->pages[0].texture, 77);
    const SkAtlasRegion* green = a->FindRegion("green");
    ASSERT_NE(green, nullptr);
    // Coordinates are fractions of the page, so green covers the second half of its width, from
    // 0.5 to 1.
    EXPECT_FLOAT_EQ(green->u, 0.5f);
    EXPECT_FLOAT_EQ(green->u2, 1.0f);
    EXPECT_FLOAT_EQ(green->v2, 1.0f);
    // An unknown name gives null, not a fallback region.
    EXPECT_EQ(a->FindRegion("blue"), nullptr);
}

TEST(SkeletonAtlas, BrokenTextsAreRefusedWithAReason)
{
    const char* cases[] = {
        "",                                     // no pages
        "region red 0 0 8 8\n",                 // region before a page
        "page p.png 16\n",                      // missing field
        "page p.png 16 8 9\n",                  // extra field
        "page p.png 0 8\n",                     // empty page
        "page p.png 16 -8\n",                   // negative
        "page p.png 16 8\nregion r 0 0 8 x\n",  // not a number
        "page p.png 16 8\nregion r 0 0 99999999999 8\n", // too large
        "page p.png 16 8\nsprite r\n",          // unknown line
    };
    // A refusal has two parts: a null result and a reason in `error`. The string is new for each
    // text, so a reason left by an earlier case cannot satisfy the check.
    for (const char* text : cases)
    {
        std::string error;
        EXPECT_EQ(SkAtlas_CreateFromText(text, std::strlen(text), "", nullptr, &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The length is given because the literal alone would end at the NUL: 16 bytes for the page
    // line, 8 for "region r", the NUL itself and 9 for the rest make 34. The call below also
    // leaves out the error pointer, which is optional.
    const std::string withNul("page p.png 16 8\nregion r\0 0 0 8 8\n", 34);
    EXPECT_EQ(SkAtlas_CreateFromText(withNul.data(), withNul.size(), "", nullptr), nullptr);
}

TEST(SkeletonData, ReadsBonesSlotsSkinsAndAnimationsInOrder)
{
    auto atlas = Atlas();
    auto d = Data(*atlas);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->bones.size(), 3u);
    // Parents are indices into `bones`, and -1 marks the root.
    EXPECT_EQ(d->bones[0].parent, -1);
    EXPECT_EQ(d->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(d->bones[2].x, 10);
    ASSERT_EQ(d->slots.size(), 4u);
    // An empty name means that the slot starts with no attachment.
    EXPECT_EQ(d->slots[3].attachment, "");
    ASSERT_EQ(d->skins.size(), 2u);
    // `defaultSkin` points at the entry in `skins`; it is not a copy.
    EXPECT_EQ(d->defaultSkin, d->skins[0].get());
    EXPECT_EQ(d->skins[1]->name, "alt");
    ASSERT_EQ(d->animations.size(), 2u);
    EXPECT_EQ(d->animations[0].name, "spin");
    EXPECT_FLOAT_EQ(d->animations[1].duration, 0.5f);
    // Skin entries are looked up by slot index together with name, here slot 2.
    const SkAttachment* box = d->defaultSkin->Get(2, "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, SK_ATTACHMENT_BOUNDING_BOX);
    EXPECT_EQ(box->vertexCount, 4);
}

// 25,000 bones, slots, regions and attachments, every name looked up while reading and posing:
// each lookup finds the right one (and reading takes seconds, not minutes, under the sanitizers).
TEST(SkeletonData, LargeFilesResolveEveryName)
{
    constexpr int kCount = 25000;
    const LargeSkeleton big = MakeLargeSkeleton(kCount);
    std::string error;
    std::unique_ptr<SkAtlas> atlas(SkAtlas_CreateFromText(big.atlas.data(), big.atlas.size(), "", nullptr, &error));
    ASSERT_TRUE(atlas) << error;
    ASSERT_EQ(atlas->regions.size(), size_t(kCount));
    // Comparing addresses proves that the lookup gives the very entry at that index, not an equal
    // one elsewhere.
    EXPECT_EQ(atlas->FindRegion("r24999"), &atlas->regions[24999]);
    auto d = Data(*atlas, big.json);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->bones.size(), size_t(kCount));
    ASSERT_EQ(d->slots.size(), size_t(kCount));
    ASSERT_EQ(d->animations.size(), 1u);
    // Two timelines for each index. Once applied they must have set both the bone rotation and the
    // slot attachment checked in the loop below.
    EXPECT_EQ(d->animations[0].timelines.size(), size_t(2 * kCount));
    SkSkeleton skeleton(d.get());
    SkAnimation_Apply(d->animations[0], skeleton, 1, false, 1);
    // A stride of 997 takes 26 samples, 0, 997 and so on up to 24925, which cover the whole range
    // without checking every entry.
    for (int k = 0; k < kCount; k += 997)
    {
        const std::string i = std::to_string(k);
        EXPECT_EQ(d->FindBone(("b" + i).c_str()), k);
        // The bones form one chain, each the child of the one before. For k = 0 the formula gives
        // -1, the root's own value.
        EXPECT_EQ(d->bones[size_t(k)].parent, k - 1);
        EXPECT_EQ(d->FindSlot(("s" + i).c_str()), k);
        EXPECT_EQ(d->slots[size_t(k)].bone, k);
        ASSERT_NE(skeleton.slots[size_t(k)].attachment, nullptr) << k;
        EXPECT_EQ(skeleton.slots[size_t(k)].attachment->name, "r" + i);
        // The attachment must carry the texture coordinates of the region with its own number, so
        // a lookup that found the wrong region shows up here.
        EXPECT_FLOAT_EQ(skeleton.slots[size_t(k)].attachment->uvs[0], atlas->regions[size_t(k)].u);
        EXPECT_FLOAT_EQ(skeleton.bones[size_t(k)].rotation, float(k % 90));
    }
    // The last bone is b24999, so this name is just past the end. Missing names give -1, and so
    // does the empty one.
    EXPECT_EQ(d->FindBone("b25000"), -1);
    EXPECT_EQ(d->FindSlot(""), -1);
    EXPECT_EQ(d->defaultSkin->Get(1, "r0"), nullptr) << "an attachment belongs to its slot";
}

// Where a name is given twice the first is found: atlas regions and skin entries made in code.
TEST(SkeletonData, TheFirstOfTwoNamesIsFound)
{
    // The atlas reader accepts a repeated region name, while the skeleton reader refuses a bone
    // named twice.
    const char* text = "page p.png 16 8\nregion a 0 0 8 8\nregion a 8 0 8 8\n";
    std::unique_ptr<SkAtlas> atlas(SkAtlas_CreateFromText(text, std::strlen(text), "", nullptr));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->FindRegion("a"), &atlas->regions[0]);
    SkSkin skin;
    // The key is the slot and the name "x"; "first" and "second" are the attachments' own names,
    // which tell apart the two entries stored under the same key. The second Add must not replace
    // the first.
    skin.Add(0, "x", SkAttachment_CreateRegion("first", *atlas, atlas->regions[0]));
    skin.Add(0, "x", SkAttachment_CreateRegion("second", *atlas, atlas->regions[1]));
    skin.Add(1, "x", SkAttachment_CreateRegion("other slot", *atlas, atlas->regions[1]));
    ASSERT_NE(skin.Get(0, "x"), nullptr);
    EXPECT_EQ(skin.Get(0, "x")->name, "first");
    EXPECT_EQ(skin.Get(1, "x")->name, "other slot");
    EXPECT_EQ(skin.Get(2, "x"), nullptr);
    // A null name is allowed and finds nothing.
    EXPECT_EQ(skin.Get(0, nullptr), nullptr);
}

TEST(SkeletonData, BrokenDescriptionsAreRefusedWithAReason)
{
    auto atlas = Atlas();
    // Two valid bones, the root and its child b, on which the later cases build their slots, skins
    // and animations.
    const std::string bones = R"("bones": [{"name": "root"}, {"name": "b", "parent": "root"}])";
    auto with = [&](const std::string& rest) { return "{" + bones + (rest.empty() ? "" : ", " + rest) + "}"; };
    // Ends right after the key "m", so a case appends the attachment object and then three braces,
    // closing the slot, the skin and the skins. `with` adds the last brace.
    const std::string mesh = R"("slots": [{"name": "s", "bone": "b"}], "skins": {"default": {"s": {"m": )";
    // A weighted vertex is a bone count, then bone index, x, y and weight for each bone. In the
    // missing bone case the second vertex, 1, 5, 1, 0, 1, names bone 5 where only 0 and 1 exist.
    // In the case that ends early the second vertex announces 2 bones, but three numbers follow
    // where eight are needed. For triangles, index 3 is one past three vertices, whose indices run
    // from 0 to 2.
    const struct
    {
        const char* what;
        std::string json;
    } cases[] = {
        {"not JSON", "{\"bones\": ["},
        {"not an object", "[1, 2]"},
        {"no bones", "{}"},
        {"root with a parent", R"({"bones": [{"name": "a", "parent": "a"}]})"},
        {"parent after the child", R"({"bones": [{"name": "r"}, {"name": "a", "parent": "b"}, {"name": "b"}]})"},
        {"bone named twice", R"({"bones": [{"name": "r"}, {"name": "r", "parent": "r"}]})"},
        {"number as text", R"({"bones": [{"name": "r", "x": "1"}]})"},
        {"slot on a missing bone", with(R"("slots": [{"name": "s", "bone": "nope"}])")},
        {"bad colour", with(R"("slots": [{"name": "s", "bone": "b", "color": "fff"}])")},
        {"skin of a missing slot", with(R"("skins": {"default": {"x": {}}})")},
        {"region not in the atlas", with(mesh.substr(0, mesh.size() - 6) + R"("m": {"path": "blue"}}}})")},
        {"unknown attachment type", with(mesh + R"({"type": "path"}}}})")},
        {"bounding box of two points", with(mesh + R"({"type": "boundingbox", "vertices": [0, 0, 1, 1]}}}})")},
        {"triangle past the vertices",
         with(mesh + R"({"type": "mesh", "path": "red", "uvs": [0,0,1,0,1,1], "vertices": [0,0,1,0,1,1],
                         "triangles": [0, 1, 3]}}}})")},
        {"mesh counts differ",
         with(mesh + R"({"type": "mesh", "path": "red", "uvs": [0,0,1,0,1,1], "vertices": [0,0,1,0],
                         "triangles": [0, 1, 2]}}}})")},
        {"weighted vertex on a missing bone",
         with(mesh + R"({"type": "weightedmesh", "path": "red", "uvs": [0,0,1,0,1,1],
                         "vertices": [1, 0, 0, 0, 1, 1, 5, 1, 0, 1, 1, 1, 1, 1, 1], "triangles": [0, 1, 2]}}}})")},
        {"weighted vertices end early",
         with(mesh + R"({"type": "weightedmesh", "path": "red", "uvs": [0,0,1,0,1,1],
                         "vertices": [1, 0, 0, 0, 1, 2, 1, 1, 0], "triangles": [0, 1, 2]}}}})")},
        {"weighted vertices with a huge count",
         with(mesh + R"({"type": "weightedmesh", "path": "red", "uvs": [0,0],
                         "vertices": [1e9, 0, 0, 0, 1], "triangles": []}}}})")},
        {"timeline of a missing bone", with(R"("animations": {"a": {"bones": {"x": {"rotate": [{"angle": 1}]}}}})")},
        {"unknown timeline", with(R"("animations": {"a": {"bones": {"b": {"shear": [{"x": 1}]}}}})")},
        {"key times go backwards",
         with(R"("animations": {"a": {"bones": {"b": {"rotate": [{"time": 1}, {"time": 0.5}]}}}})")},
        {"unknown curve", with(R"("animations": {"a": {"bones": {"b": {"rotate": [{"curve": "bezier"}]}}}})")},
        {"negative duration", with(R"("animations": {"a": {"duration": -1}})")},
        {"infinite number", R"({"bones": [{"name": "r", "x": 1e999}]})"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(SkSkeletonData_Read(c.json.data(), c.json.size(), atlas.get(), &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// World transforms of a random bone tree under flips and the y-down switch, against the product of
// 3 x 3 matrices in numpy.
TEST(SkeletonPose, WorldTransformsMatchMatrixProducts)
{
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> pos(-40, 40), angle(-180, 180), scale(0.25f, 2.5f);
    std::ostringstream json, input;
    json << "{\"bones\": [";
    const int kBones = 12;
    std::vector<int> parents(kBones, -1);
    for (int i = 0; i < kBones; ++i)
    {
        // The parent is drawn from the bones already written, 0 to i - 1, because the reader
        // refuses a parent that comes after its child. Bone 1 can thus only hang from bone 0.
        if (i) parents[size_t(i)] = int(random() % unsigned(i));
        json << (i ? ", " : "") << "{\"name\": \"b" << i << "\"";
        if (i) json << ", \"parent\": \"b" << parents[size_t(i)] << "\"";
        // About one bone in four gets a negative scaleX, so mirrored bones occur inside the tree
        // as well as through the skeleton's flips.
        json << ", \"x\": " << pos(random) << ", \"y\": " << pos(random) << ", \"rotation\": " << angle(random)
             << ", \"scaleX\": " << (random() % 4 ? 1 : -1) * scale(random) << ", \"scaleY\": " << scale(random)
             << "}";
    }
    json << "]}";
    auto atlas = Atlas();
    auto d = Data(*atlas, json.str());
    ASSERT_TRUE(d);
    // The three low bits of `pose` choose flipX, flipY and y-down, so eight poses cover every
    // combination. Pose 5, for example, flips x and turns y down, with flipY off.
    for (int pose = 0; pose < 8; ++pose)
    {
        SkSkeleton s(d.get());
        s.x = pos(random), s.y = pos(random);
        s.flipX = pose & 1, s.flipY = pose & 2;
        // The switch is global and not part of the skeleton, so it must be set before the
        // transforms are computed.
        Sk_SetYDown(pose & 4);
        s.UpdateWorldTransform();
        input << "pose " << s.x << " " << s.y << " " << s.flipX << " " << s.flipY << " " << ((pose & 4) != 0) << "\n";
        for (int i = 0; i < kBones; ++i)
        {
            const SkBoneData& b = d->bones[size_t(i)];
            const SkBone& w = s.bones[size_t(i)];
            // The script reads by position: the parent, five setup values, then the six world
            // values under test. The setup values can stand for the local pose because nothing has
            // moved the bones of this new skeleton.
            input << "bone " << parents[size_t(i)] << " " << b.x << " " << b.y << " " << b.rotation << " " << b.scaleX
                  << " " << b.scaleY << " " << w.a << " " << w.b << " " << w.c << " " << w.d << " " << w.worldX << " "
                  << w.worldY << "\n";
        }
    }
    // Put back so that later tests in this process do not inherit the last pose's y-down.
    Sk_SetYDown(false);
    // The script builds the root from position and flips; flipY and y-down cancel each other,
    // hence `fy != down`. Each bone is its parent's matrix times translation, rotation and scale.
    // Because parents come first, `world[p]` is already there. Errors are relative, but divided by
    // at least 1, so that values near zero do not blow them up.
    const std::string out = Python(R"(
import sys, numpy as np
worst = 0.0; world = []
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == 'pose':
        x, y, fx, fy, down = map(float, f[1:])
        root = np.array([[-1 if fx else 1, 0, x], [0, -1 if (fy != down) else 1, y], [0, 0, 1]])
        world = []
        continue
    p = int(f[1]); bx, by, rot, sx, sy = map(float, f[2:7]); got = list(map(float, f[7:13]))
    r = np.radians(rot)
    local = np.array([[1, 0, bx], [0, 1, by], [0, 0, 1]]) @ np.array([[np.cos(r), -np.sin(r), 0], [np.sin(r), np.cos(r), 0], [0, 0, 1]]) @ np.diag([sx, sy, 1])
    m = (world[p] if p >= 0 else root) @ local
    world.append(m)
    want = [m[0, 0], m[0, 1], m[1, 0], m[1, 1], m[0, 2], m[1, 2]]
    worst = max(worst, max(abs(a - b) / max(1.0, abs(b)) for a, b in zip(got, want)))
print('%.9f' % worst)
)",
                                   input.str());
    if (out.empty()) GTEST_SKIP() << "python3-numpy is not installed";
    // The input is printed with the stream's default six significant digits, so the tolerance has
    // to leave room for that rounding as well as for float arithmetic.
    EXPECT_LT(std::stod(out), 1e-4) << "largest relative difference from numpy";
}

// Two concave bounding polygons on turned, scaled bones: point containment (even-odd) and segment
// crossing against shapely, away from the edges where rounding decides.
TEST(SkeletonBounds, ContainmentAndCrossingMatchShapely)
{
    // Each polygon has a notch in one side. In p's own coordinates (10, 15) lies within the
    // surrounding box but outside the polygon, as the notch reaches down to y = 6 there; a test of
    // the box alone would get it wrong.
    const std::string json = R"({
      "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 5, "rotation": 30, "scaleX": 1.5},
                {"name": "b", "parent": "a", "x": 20, "y": -10, "rotation": -75, "scaleY": 0.6}],
      "slots": [{"name": "p", "bone": "a", "attachment": "p"}, {"name": "q", "bone": "b", "attachment": "q"}],
      "skins": {"default": {
        "p": {"p": {"type": "boundingbox", "vertices": [0,0, 20,0, 20,20, 10,6, 0,20]}},
        "q": {"q": {"type": "boundingbox", "vertices": [-8,-8, 8,-8, 8,8, 0,-2, -8,8]}}}}
    })";
    auto atlas = Atlas();
    auto d = Data(*atlas, json);
    ASSERT_TRUE(d);
    SkSkeleton s(d.get());
    s.x = 32, s.y = 30;
    // Turns the root away from its setup pose, so the polygons must follow the current pose.
    s.bones[0].rotation = 12;
    Sk_SetYDown(true);
    s.UpdateWorldTransform();
    Sk_SetYDown(false);
    SkBounds bounds;
    bounds.Update(s, true);
    ASSERT_EQ(bounds.polygons.size(), 2u);
    std::ostringstream input;
    // Nine significant digits carry a float through text unchanged, so shapely judges the same
    // points as the code under test.
    input.precision(9);
    // The polygons are written as the bounds hold them. Shapely therefore checks the box, the
    // containment and the crossings, not where the bones put the corners.
    for (const auto& p : bounds.polygons)
    {
        input << "poly";
        for (float v : p)
            input << " " << v;
        input << "\n";
    }
    input << "box " << bounds.minX << " " << bounds.minY << " " << bounds.maxX << " " << bounds.maxY << "\n";
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coord(-10, 80);
    for (int i = 0; i < 3000; ++i)
    {
        const float x = coord(random), y = coord(random);
        input << "point " << x << " " << y << " " << (bounds.ContainsPoint(x, y) != nullptr) << "\n";
    }
    for (int i = 0; i < 1500; ++i)
    {
        // The second end is pulled towards the polygons: with x1 = 40, x2 falls between 17.5 and
        // 40, and y2 always lies between -2.5 and 20.
        const float x1 = coord(random), y1 = coord(random), x2 = coord(random) / 4 + x1 / 2, y2 = coord(random) / 4;
        input << "segment " << x1 << " " << y1 << " " << x2 << " " << y2 << " "
              << (bounds.IntersectsSegment(x1, y1, x2, y2) != nullptr) << "\n";
    }
    // Probes within 0.001 of an edge, and segments that close to a corner, are left out, since
    // rounding could decide them either way. A segment lying wholly inside a polygon does not
    // cross its outline and must count as a miss. Wrong box sides are added to the same count of
    // mismatches.
    const std::string out = Python(R"(
import sys
from shapely.geometry import Polygon, Point, LineString, LinearRing
polys = []; wrong = 0; checked = 0; hits = 0
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == 'poly':
        v = list(map(float, f[1:])); polys.append(Polygon(list(zip(v[0::2], v[1::2])))); continue
    if f[0] == 'box':
        xs = [x for p in polys for x, y in p.exterior.coords]; ys = [y for p in polys for x, y in p.exterior.coords]
        want = [min(xs), min(ys), max(xs), max(ys)]
        wrong += sum(abs(a - b) > 1e-3 for a, b in zip(map(float, f[1:]), want)); continue
    if f[0] == 'point':
        pt = Point(float(f[1]), float(f[2]))
        if min(p.exterior.distance(pt) for p in polys) < 1e-3: continue
        want = any(p.contains(pt) for p in polys)
    else:
        seg = LineString([(float(f[1]), float(f[2])), (float(f[3]), float(f[4]))])
        if min(seg.distance(Point(c)) for p in polys for c in p.exterior.coords) < 1e-3: continue
        if any(abs(p.exterior.distance(seg)) < 1e-3 and not p.exterior.intersects(seg) for p in polys): continue
        want = any(p.exterior.intersects(seg) for p in polys)
    got = f[-1] == '1'
    checked += 1; hits += want; wrong += got != want
print(checked, hits, wrong)
)",
                                   input.str());
    if (out.empty()) GTEST_SKIP() << "python3-shapely is not installed";
    // `wrong` starts at -1, so output that ends before the third number cannot pass for zero
    // mismatches.
    int checked = 0, hits = 0, wrong = -1;
    std::istringstream(out) >> checked >> hits >> wrong;
    // Of 4500 probes fewer than 500 may be left out, or the comparison would prove too little.
    EXPECT_GT(checked, 4000);
    EXPECT_GT(hits, 300) << "the probes must reach the polygons";
    EXPECT_EQ(wrong, 0) << out;
}

TEST(SkeletonAnimation, LinearAndSteppedKeysAndTheLoop)
{
    auto atlas = Atlas();
    // The setup values, rotation 10 and scaleX 2, are not neutral, so the results show how keys
    // combine with them: angles are added, scales multiplied.
    auto d = Data(*atlas, R"({"bones": [{"name": "r"}, {"name": "b", "parent": "r", "rotation": 10, "scaleX": 2}],
      "animations": {"a": {"duration": 2, "bones": {"b": {
        "rotate": [{"time": 0.5, "angle": 0}, {"time": 1.5, "angle": 100}],
        "translate": [{"time": 0, "x": 4, "y": 8, "curve": "stepped"}, {"time": 1, "x": 40, "y": 80}],
        "scale": [{"time": 0, "x": 3, "y": 0.5}]}}}}})");
    ASSERT_TRUE(d);
    const SkAnimation& a = d->animations[0];
    // At 0.9 s the rotation is 40 percent of the way from the key at 0.5 to the one at 1.5: 40,
    // plus the setup's 10, gives 50. At 3 s without looping the last key gives 100 + 10 = 110.
    const struct
    {
        float time;
        bool loop;
        float rotation, x, y;
    } cases[] = {
        {0.25f, false, 10, 4, 8},   // before the first rotate key: the setup rotation stays
        {1.0f, false, 60, 40, 80},  // halfway between 0 and 100; the stepped key gives way at 1
        {0.9f, false, 50, 4, 8},    // still held by the stepped key
        {3.0f, true, 60, 40, 80},   // 3 s loops to 1 s
        {3.0f, false, 110, 40, 80}, // not looping: the last keys hold
    };
    for (const auto& c : cases)
    {
        // A new skeleton for each case: the first one expects a rotation that no key has touched,
        // which a pose left over from another case would spoil.
        SkSkeleton s(d.get());
        SkAnimation_Apply(a, s, c.time, c.loop, 1);
        EXPECT_NEAR(s.bones[1].rotation, c.rotation, 1e-4) << c.time;
        EXPECT_NEAR(s.bones[1].x, c.x, 1e-4) << c.time;
        EXPECT_NEAR(s.bones[1].y, c.y, 1e-4) << c.time;
        // The single key at time 0 holds at each of these times: 3 times the setup's 2 is 6.
        EXPECT_NEAR(s.bones[1].scaleX, 6, 1e-5) << "scale keys multiply the setup scale";
    }
}

TEST(SkeletonAnimation, TracksCrossFadeByTheirMixAndClear)
{
    auto atlas = Atlas();
    auto d = Data(*atlas, R"({"bones": [{"name": "r"}, {"name": "b", "parent": "r"}],
      "animations": {"zero": {"duration": 1, "bones": {"b": {"translate": [{"time": 0, "x": 0}]}}},
                     "ten": {"duration": 1, "bones": {"b": {"translate": [{"time": 0, "x": 10}]}}}}})");
    ASSERT_TRUE(d);
    SkAnimationStateData mixes(d.get());
    EXPECT_FALSE(mixes.SetMix("zero", "nope", 1)) << "both animations must exist";
    // The mix is set for this direction, from "zero" to "ten", and lasts half a second.
    ASSERT_TRUE(mixes.SetMix("zero", "ten", 0.5f));
    // The state is given the address of `mixes`, which is declared first and so outlives it.
    SkAnimationState state(&mixes);
    int events = 0;
    // The counter reaches the listener through `rendererObject`, so the lambda needs no capture.
    state.rendererObject = &events;
    state.listener = [](SkAnimationState* st, int32_t, SkEventType) { ++*static_cast<int*>(st->rendererObject); };
    SkSkeleton s(d.get());
    state.SetAnimation(0, &d->animations[0], true);
    // Replacing the animation on a track that already plays one starts the cross-fade.
    state.SetAnimation(0, &d->animations[1], true);
    // Update moves the time on and Apply writes the pose. After 0.25 s of the 0.5 s mix, half of 0
    // and half of 10 give 5.
    state.Update(0.25f);
    state.Apply(s);
    EXPECT_NEAR(s.bones[1].x, 5, 1e-4) << "halfway through a half-second mix";
    state.Update(0.5f);
    // Clears the 5 left by the first Apply, so the 10 below comes from this Apply alone.
    s.SetBonesToSetupPose();
    state.Apply(s);
    EXPECT_NEAR(s.bones[1].x, 10, 1e-4) << "the mix is over";
    // Valid tracks run from 0 to kMaxTracks - 1; an index on either side is refused with null.
    EXPECT_EQ(state.SetAnimation(SkAnimationState::kMaxTracks, &d->animations[0], true), nullptr);
    EXPECT_EQ(state.SetAnimation(-1, &d->animations[0], true), nullptr);
    ASSERT_NE(state.SetAnimation(3, &d->animations[0], false), nullptr);
    // The count is the highest used index plus one, so using track 3 makes it 4 although tracks 1
    // and 2 were never set.
    EXPECT_EQ(state.TrackCount(), 4);
    state.ClearTrack(3);
    // Clearing a track that does not exist does nothing.
    state.ClearTrack(99);
    EXPECT_EQ(state.GetCurrent(3), nullptr);
    EXPECT_EQ(state.TrackCount(), 4) << "clearing keeps the track count";
    EXPECT_GT(events, 4) << "the listener hears starts, ends and loops";
}

TEST(SkeletonScramble, IsItsOwnInverseAndStartsFromTheSeed)
{
    std::string text = kSkeletonJson;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    Sk_Scramble(bytes.data(), bytes.size());
    // The first byte is combined with the seed itself by exclusive or, which pins down where the
    // sequence starts.
    EXPECT_EQ(bytes[0], uint8_t(text[0] ^ kSkScrambleSeed));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
    // The same call undoes the scramble in place. That works only if each call begins again from
    // the seed and carries nothing over from the one before.
    Sk_Scramble(bytes.data(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}
