// Paths: the computed polyline, positions, transforms, the path table and the PATH chunk.
// Expected figures were computed apart from this code with float32 rounding after every
// operation (Python's struct), and are kept here as data.
#include "Code/Code_Error.h"
#include "Path/Path_Main.h"
#include "Path/Path_Readers.h"
#include "Path/Path_Write.h"
#include "Runner/GameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Four corners of a 100 by 100 square, clockwise on the screen, with uneven speeds so that
// interpolated speeds can be told apart. Tests take a prefix of it by passing a smaller count: the
// first three points make two legs of 100 each.
const PathControlPoint kSquare[] = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}, {0, 100, 200}};

// Builds a path through the public setters, with the settings made before the points go in. The
// caller owns the result and releases it with Path_Free; it is never given a place in the path
// table.
CPath* MakePath(const PathControlPoint* points, int n, int kind, bool closed, int precision = 4)
{
    CPath* p = new CPath();
    p->SetKind(kind);
    p->SetClosed(closed);
    p->SetPrecision(precision);
    for (int i = 0; i < n; ++i) p->AddPoint(points[i].x, points[i].y, points[i].speed);
    return p;
}

// Empties the path table on entry and again on exit, also when a failed ASSERT returns early.
// Tests that expect fixed indices need this, since the first Path_Add must answer 0.
struct PathTableScope
{
    PathTableScope() { Path_FreeAll(); }
    ~PathTableScope() { Path_FreeAll(); }
};
} // namespace

TEST(PathCompute, StraightOpenAndClosed)
{
    // Two legs of 100 give length 200. Position 0.5 lies 100 along, exactly on the second point
    // with its speed 50. Position 0.75 lies 150 along, halfway down the second leg, so y is 50 and
    // the speed is midway between 50 and 100.
    CPath* open = MakePath(kSquare, 3, 0, false);
    EXPECT_EQ(open->GetComputedCount(), 3);
    EXPECT_EQ(open->GetLength(), 200.0f);
    PathPoint half = open->GetPosition(0.5);
    EXPECT_EQ(half.x, 100.0f);
    EXPECT_EQ(half.y, 0.0f);
    EXPECT_EQ(half.speed, 50.0f);
    PathPoint q = open->GetPosition(0.75);
    EXPECT_EQ(q.x, 100.0f);
    EXPECT_EQ(q.y, 50.0f);
    EXPECT_EQ(q.speed, 75.0f);

    // Closing adds the leg from (100, 100) back to (0, 0), about 141.42 long, so the length
    // becomes 341.42. The fourth computed point repeats the first.
    CPath* closed = MakePath(kSquare, 3, 0, true);
    EXPECT_EQ(closed->GetComputedCount(), 4);
    EXPECT_EQ(closed->GetLength(), 341.4213562011719f);
    PathPoint end = closed->GetPosition(1.0);
    EXPECT_EQ(end.x, 0.0f);
    EXPECT_EQ(end.y, 0.0f);
    Path_Free(open);
    Path_Free(closed);
}

TEST(PathCompute, SmoothAgainstIndependentFigures)
{
    struct Case
    {
        bool closed;
        int count;
        float length;
        double t[2];
        PathPoint at[2];
    };
    // The counts fit 15 points, 2^4 - 1, for each rounded corner at precision 4. The open path
    // rounds its two inner corners and adds both ends: 2 x 15 + 2 = 32. The closed one rounds all
    // four and repeats its start: 4 x 15 + 1 = 61. The last value in each position is not
    // compared.
    const Case cases[] = {
        {false, 32, 262.2454833984375f, {0.3, 0.62},
         {{77.84365844726562f, 5.656202793121338f, 63.906272888183594f, 0},
          {93.0463638305664f, 80.3205795288086f, 97.11392974853516f, 0}}},
        {true, 61, 324.4895935058594f, {0.3, 0.62},
         {{96.83984375f, 71.96485137939453f, 89.142578125f, 0},
          {9.56794261932373f, 84.17622375488281f, 174.6082763671875f, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.closed ? "closed" : "open");
        CPath* p = MakePath(kSquare, 4, 1, c.closed);
        EXPECT_EQ(p->GetComputedCount(), c.count);
        // Compared exactly, not within a tolerance, so a change in the order or the width of the
        // float operations shows up here even when the curve looks the same.
        EXPECT_EQ(p->GetLength(), c.length);
        for (int k = 0; k < 2; ++k)
        {
            PathPoint r = p->GetPosition(c.t[k]);
            EXPECT_EQ(r.x, c.at[k].x);
            EXPECT_EQ(r.y, c.at[k].y);
            EXPECT_EQ(r.speed, c.at[k].speed);
        }
        const PathPoint* pts = p->GetComputed();
        if (c.closed)
        {
            // Starts and ends on the first subdivision point, never on a control point or leg midpoint.
            EXPECT_EQ(pts[0].x, pts[c.count - 1].x);
            EXPECT_EQ(pts[0].y, pts[c.count - 1].y);
            // Checks every computed point against every corner: a smooth closed path rounds all
            // its corners off and passes through none of them.
            for (int i = 0; i < c.count; ++i)
                for (const PathControlPoint& cp : kSquare)
                    EXPECT_FALSE(pts[i].x == cp.x && pts[i].y == cp.y) << i;
        }
        else
        {
            // An open smooth path, unlike a closed one, keeps its first and last control points as
            // ends.
            EXPECT_EQ(pts[0].x, 0.0f);
            EXPECT_EQ(pts[c.count - 1].y, 100.0f);
        }
        Path_Free(p);
    }
}

TEST(PathCompute, SmoothDegenerateShapes)
{
    // Two points: the straight segment; precision 0: only the end points; one point: twice.
    CPath* two = MakePath(kSquare, 2, 1, false);
    EXPECT_EQ(two->GetComputedCount(), 2);
    EXPECT_EQ(two->GetLength(), 100.0f);
    CPath* flat = MakePath(kSquare, 4, 1, false, 0);
    EXPECT_EQ(flat->GetComputedCount(), 2);
    EXPECT_EQ(flat->GetComputed()[1].y, 100.0f);
    // The single point is (100, 100), the third corner.
    CPath* one = MakePath(kSquare + 2, 1, 1, false);
    EXPECT_EQ(one->GetComputedCount(), 2);
    // A single point gives a path of zero length, so a division by the length would yield NaN and
    // fail these comparisons. Positions outside 0 to 1 must give the point as well.
    for (double t : {-1.0, 0.0, 0.4, 1.0, 7.0})
    {
        EXPECT_EQ(one->GetX(t), 100.0f);
        EXPECT_EQ(one->GetY(t), 100.0f);
    }
    // With no points there is nothing to interpolate; the position is the origin with speed 100,
    // not 0.
    CPath empty;
    PathPoint e = empty.GetPosition(0.5);
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.speed, 100.0f);
    Path_Free(two);
    Path_Free(flat);
    Path_Free(one);
}

TEST(PathEdit, SettersAndPointOperations)
{
    CPath p;
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    for (int kind : {7, -1}) // anything but 0 and 1 is straight
    {
        p.SetKind(kind);
        EXPECT_EQ(p.GetKind(), 0);
    }
    // Precision is held to 0..8: 12 becomes 8 and -3 becomes 0.
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);

    p.SetClosed(false);
    p.AddPoint(0, 0, 100);
    p.AddPoint(10, 0, 100);
    // Inserting at 1 puts (5, 5) between the two points, and index 3 then equals the count, so
    // (20, 0) goes last. Once (5, 5) is deleted below, the path runs 0, 10, 20 along x and its
    // length is 20.
    p.InsertPoint(1, 5, 5, 100);
    p.InsertPoint(3, 20, 0, 100); // at the count: appends
    p.InsertPoint(9, 1, 1, 1);    // ignored
    p.InsertPoint(-1, 1, 1, 1);   // ignored
    ASSERT_EQ(p.GetNumber(), 4);
    EXPECT_EQ(p.GetPoint(1).y, 5.0f);
    EXPECT_EQ(p.GetPoint(3).x, 20.0f);
    p.DeletePoint(1);
    p.DeletePoint(7);
    p.ChangePoint(5, 1, 1, 1);
    EXPECT_EQ(p.GetNumber(), 3);
    EXPECT_EQ(p.GetLength(), 20.0f); // recomputed after every change
    // Index 3 is one past the last of three points. The read gives a default point with speed 1,
    // which differs from the 100 of a position on an empty path.
    PathControlPoint outside = p.GetPoint(3);
    EXPECT_EQ(outside.speed, 1.0f);

    p.ClearPoints();
    EXPECT_EQ(p.GetNumber(), 0);
    EXPECT_EQ(p.GetLength(), 0.0f);
    EXPECT_FALSE(p.GetClosed()); // settings survive a clear
}

TEST(PathTransform, AboutTheCentre)
{
    // Rotation by 30 degrees, figures from float32 arithmetic.
    CPath* p = MakePath(kSquare, 4, 0, true);
    p->Rotate(30.0f);
    // The centre is (50, 50), so the first point starts at offset (-50, -50). With y downward, x
    // becomes -50 cos 30 - 50 sin 30 = -68.30, which lands at -18.30, and y becomes -50 cos 30 +
    // 50 sin 30 = -18.30, which lands at 31.70.
    const float rotated[4][2] = {{-18.30126953125f, 31.69873046875f},
                                 {68.30126953125f, -18.30126953125f},
                                 {118.30126953125f, 68.30126953125f},
                                 {31.69873046875f, 118.30126953125f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p->GetPoint(i).x, rotated[i][0]) << i;
        EXPECT_EQ(p->GetPoint(i).y, rotated[i][1]) << i;
        EXPECT_EQ(p->GetPoint(i).speed, kSquare[i].speed); // speeds travel with their points
    }
    Path_Free(p);

    // 90 degrees turns the point right of the centre into the one above it (y grows downward).
    const PathControlPoint line[] = {{0, 0, 100}, {100, 0, 100}};
    CPath* r = MakePath(line, 2, 0, false);
    r->Rotate(90.0f);
    // A tolerance is needed for x only: the cosine of 90 degrees in floating point is not exactly
    // zero, while the sine is exactly 1.
    EXPECT_NEAR(r->GetPoint(1).x, 50.0f, 1e-4);
    EXPECT_EQ(r->GetPoint(1).y, -50.0f);
    Path_Free(r);

    CPath* m = MakePath(kSquare, 3, 0, false);
    // The centre is that of the bounding box, not the mean of the points, which would be near
    // (66.7, 33.3) for these three. Mirror maps x to 100 - x and Flip maps y to 100 - y, so point
    // 0 ends at (100, 100).
    m->Mirror();
    EXPECT_EQ(m->GetPoint(0).x, 100.0f);
    EXPECT_EQ(m->GetPoint(1).x, 0.0f);
    m->Flip();
    EXPECT_EQ(m->GetPoint(0).y, 100.0f);
    m->Rescale(2.0f, 0.5f); // centre (50, 50)
    // Point 0 is 50 from the centre on both axes: 50 + 50 x 2 = 150 and 50 + 50 x 0.5 = 75.
    EXPECT_EQ(m->GetPoint(0).x, 150.0f);
    EXPECT_EQ(m->GetPoint(0).y, 75.0f);
    m->Shift(-150.0f, 5.0f);
    EXPECT_EQ(m->GetPoint(0).x, 0.0f);
    EXPECT_EQ(m->GetPoint(0).y, 80.0f);
    Path_Free(m);

    CPath* rev = MakePath(kSquare, 4, 0, false);
    rev->Reverse();
    EXPECT_EQ(rev->GetPoint(0).y, 100.0f);
    EXPECT_EQ(rev->GetPoint(0).x, 0.0f);
    EXPECT_EQ(rev->GetPoint(3).speed, 100.0f);
    EXPECT_EQ(rev->GetPoint(1).speed, 100.0f);
    EXPECT_EQ(rev->GetPoint(2).speed, 50.0f);
    // The number of points to copy has to be fixed before copying starts, since source and target
    // are the same growing list.
    rev->Append(rev); // appending a path to itself doubles it
    EXPECT_EQ(rev->GetNumber(), 8);
    EXPECT_EQ(rev->GetPoint(7).x, 0.0f);
    EXPECT_EQ(rev->GetPoint(7).y, 0.0f);
    Path_Free(rev);

    // An empty path has no bounding box to take a centre from; the transforms must leave it empty.
    CPath empty;
    empty.Rotate(45);
    empty.Rescale(2, 2);
    EXPECT_EQ(empty.GetComputedCount(), 0);
}

// The figures fit one vertex for each 4 pixels, with halves rounded to the even number: 2 / 4 =
// 0.5 gives 0, 10 / 4 = 2.5 gives 2 and 14 / 4 = 3.5 gives 4. Rounding halves up would give 1 and
// 3 for the first two, and truncation would give 3 for the last.
TEST(PathDraw, VertexCountHalvesToEven)
{
    const PathControlPoint two[] = {{0, 0, 100}, {2, 0, 100}};
    const PathControlPoint ten[] = {{0, 0, 100}, {10, 0, 100}};
    const PathControlPoint fourteen[] = {{0, 0, 100}, {14, 0, 100}};
    CPath* a = MakePath(two, 2, 0, false);
    CPath* b = MakePath(ten, 2, 0, false);
    CPath* c = MakePath(fourteen, 2, 0, false);
    EXPECT_EQ(a->DrawVertexCount(), 0);
    EXPECT_EQ(b->DrawVertexCount(), 2);
    EXPECT_EQ(c->DrawVertexCount(), 4);
    Path_Free(a);
    Path_Free(b);
    Path_Free(c);
}

TEST(PathTable, AddDeleteDuplicateAssign)
{
    PathTableScope scope;
    ErrorCapture capture;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Path_Add(), i);
    Path_Get(0)->AddPoint(1, 2, 100);
    EXPECT_TRUE(Path_Delete(2));
    EXPECT_FALSE(Path_Delete(2));
    EXPECT_EQ(Path_Add(), 3); // deleted slots are never reused
    // The default name is built from the slot's index, not from the number of live paths, which is
    // three here.
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    EXPECT_STREQ(Path_GetName(2), "<undefined>");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    EXPECT_EQ(Path_Get(2), nullptr);
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    // The lookup is case-sensitive.
    EXPECT_EQ(Path_Find("__NEWPATH1"), -1);

    int32_t copy = Path_Duplicate(0);
    EXPECT_EQ(copy, 4);
    EXPECT_EQ(Path_Get(4)->GetPoint(0).y, 2.0f);
    EXPECT_EQ(Path_Duplicate(2), -1);
    EXPECT_EQ(Path_Duplicate(-5), -1);

    // The target comes first, the source second. Slot 2 was deleted above but still lies inside
    // the table, so it can be filled again this way. Index 9 is past the end and fails on either
    // side.
    EXPECT_TRUE(Path_Assign(2, 0)); // an empty slot gets a new, unnamed path
    EXPECT_TRUE(Path_Exists(2));
    EXPECT_STREQ(Path_GetName(2), "");
    EXPECT_FALSE(Path_Assign(9, 0));
    EXPECT_FALSE(Path_Assign(1, 9));

    EXPECT_FALSE(Path_Assign(1, 1));
    EXPECT_NE(std::string(Error_LastReportForTest()).find("ERROR: Can not assign a path to itself!"),
              std::string::npos);
}

namespace
{
// Walks the container, which is an 8 byte header followed by chunks of a 4 byte tag, a 4 byte size
// and the body. Returns the offset of the body, or 0 when the tag is absent; 0 cannot be a real
// answer because the first body starts at 16.
size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag)
{
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + Form_U32(b.data() + pos + 4))
        if (std::memcmp(b.data() + pos, tag, 4) == 0) return pos + 8;
    return 0;
}

// The PATH body stores offsets counted from the start of the file, so it cannot be written before
// its own position is known. The first pass writes it for position 0 just to find where it lands,
// and the second writes it for that position. Each pass adds the chunk to a fresh copy of the
// writer, so the result holds one PATH chunk.
std::vector<uint8_t> GameWithPaths(const PathEntryDesc* entries, int32_t count)
{
    FormWriter w = MinimalGame();
    uint32_t at = 0;
    std::vector<uint8_t> data;
    for (int pass = 0; pass < 2; ++pass) // the second pass knows where the body lies
    {
        ChunkOut out;
        Path_WritePATH(out, at, entries, count);
        FormWriter copy = w;
        copy.AddRawChunk("PATH", std::vector<uint8_t>(out.data, out.data + out.size));
        ChunkOut_Free(out);
        data = copy.Build();
        at = uint32_t(ChunkBody(data, "PATH"));
    }
    return data;
}
} // namespace

TEST(PathChunk, WrittenAndLoadedThroughTheContainer)
{
    // The corners of kSquare as flat x, y, speed triples, which lets the loaded paths be held
    // against the figures from the compute tests.
    const float pts[] = {0, 0, 100, 100, 0, 50, 100, 100, 100, 0, 100, 200};
    PathEntryDesc entries[3];
    entries[0] = {true, "pathSmooth", 1, true, 4, pts, 4};
    // An absent entry still takes its index, which is why pathOdd is found at 2 and not at 1.
    entries[1].present = false;
    entries[2] = {true, "pathOdd", 7, false, 3, pts, 3};
    std::vector<uint8_t> data = GameWithPaths(entries, 3);
    ASSERT_TRUE(LoadContainer(data));
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Find("pathSmooth"), 0);
    EXPECT_EQ(Path_Find("pathOdd"), 2);
    EXPECT_FALSE(Path_Exists(1));
    ASSERT_NE(Path_Get(0), nullptr);
    EXPECT_EQ(Path_Get(0)->GetComputedCount(), 61);
    EXPECT_EQ(Path_Get(0)->GetLength(), 324.4895935058594f);
    EXPECT_EQ(Path_Get(2)->GetKind(), 7); // kept as read, computed straight
    EXPECT_EQ(Path_Get(2)->GetLength(), 200.0f);
    ResetGameState();
    EXPECT_EQ(Path_Count(), 0);
}

TEST(PathChunk, BrokenRecordsFailTheLoad)
{
    const float pts[] = {0, 0, 100};
    PathEntryDesc entry = {true, "p", 0, false, 4, pts, 1};
    std::vector<uint8_t> good = GameWithPaths(&entry, 1);
    size_t body = ChunkBody(good, "PATH");
    // The body starts with the entry count, and the offset of the first record follows at +4. Each
    // case below changes one field in a copy of the good file, so the failure has a single cause.
    uint32_t record = Form_U32(good.data() + body + 4);

    std::vector<uint8_t> hugeCount = good;
    // The point count sits 16 bytes into the record. At 12 bytes a point, 0x40000000 points take 3
    // x 2^32 bytes, which wraps to 0 in 32 bits, so a size check done in 32 bits would let it
    // through.
    Form_PutU32(hugeCount.data() + record + 16, 0x40000000u);
    EXPECT_FALSE(LoadContainer(hugeCount));

    std::vector<uint8_t> badOffset = good;
    // The record now starts inside the file, but only 4 bytes are left where its fixed fields need
    // at least 20. Checking the start offset alone is not enough.
    Form_PutU32(badOffset.data() + body + 4, uint32_t(good.size()) - 4);
    EXPECT_FALSE(LoadContainer(badOffset));

    std::vector<uint8_t> badName = good;
    Form_PutU32(badName.data() + record, 0xFFFFFF00u);
    EXPECT_FALSE(LoadContainer(badName));
    ResetGameState();
}
