// The course solver: plays QUENBO's level shot by shot through the whole runner, headless and
// unpaced. Whenever the ball rests and may be shot it forks one child per candidate shot (aim and
// power); each child plays its shot without drawing until the ball rests, falls, takes the next
// checkpoint or sinks, and reports. The parent plays the best shot: the next checkpoint (or the
// goal) reached, else the ball left nearest to it along the course. It writes the shot list and the
// input recording of the whole run (title click, shots, end click), one frame per step.
//
// Off CI: runs only with VANTOR_QUENBO_SOLVE set to the output folder (tools/quenbo_solve.sh).
#include "Game/PlaythroughHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Playthrough;

namespace
{
// --- The course's distance field: steps on an 8-pixel grid over the floor ----------------------
constexpr int kCell = 8, kGridW = 1024 / kCell, kGridH = 1500 / kCell + 1;
// The title and end screens are clicked once their white fade-in has cleared (200 steps).
constexpr int kClickStep = 240;

struct Rect
{
    int x0, y0, x1, y1;
};
// The targets in course order: the five checkpoints' boxes, then the goal's.
const Rect kTargets[] = {{656, 384, 672, 480}, {160, 480, 192, 488}, {160, 864, 192, 872},
                         {512, 672, 520, 704}, {880, 688, 888, 736}, {512, 1232, 544, 1264}};

std::vector<Rect> Floors()
{
    std::vector<Rect> floors;
    std::ifstream in(std::string(QUENBO_GAME_DIR) + "/level.txt");
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream ls(line);
        std::string word;
        Rect r{};
        if (ls >> word && word == "floor" && ls >> r.x0 >> r.y0 >> r.x1 >> r.y1) floors.push_back(r);
    }
    return floors;
}

std::vector<int> DistanceField(const Rect& target)
{
    std::vector<uint8_t> open(size_t(kGridW * kGridH), 0);
    for (const Rect& f : Floors())
        for (int y = f.y0 / kCell; y < f.y1 / kCell; ++y)
            for (int x = f.x0 / kCell; x < f.x1 / kCell; ++x)
                open[size_t(y * kGridW + x)] = 1;
    std::vector<int> dist(open.size(), INT_MAX);
    std::deque<int> queue;
    for (int y = target.y0 / kCell; y < (target.y1 + kCell - 1) / kCell; ++y)
        for (int x = target.x0 / kCell; x < (target.x1 + kCell - 1) / kCell; ++x)
        {
            dist[size_t(y * kGridW + x)] = 0;
            queue.push_back(y * kGridW + x);
        }
    while (!queue.empty())
    {
        const int c = queue.front();
        queue.pop_front();
        const int cx = c % kGridW, cy = c / kGridW;
        const int next[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : next)
        {
            const int nx = cx + d[0], ny = cy + d[1];
            if (nx < 0 || ny < 0 || nx >= kGridW || ny >= kGridH) continue;
            const size_t n = size_t(ny * kGridW + nx);
            if (!open[n] || dist[n] != INT_MAX) continue;
            dist[n] = dist[size_t(c)] + 1;
            queue.push_back(int(n));
        }
    }
    return dist;
}

int DistanceAt(const std::vector<int>& field, double x, double y)
{
    const int cx = int(std::floor(x / kCell)), cy = int(std::floor(y / kCell));
    if (cx < 0 || cy < 0 || cx >= kGridW || cy >= kGridH) return INT_MAX;
    return field[size_t(cy * kGridW + cx)];
}

// --- A candidate's outcome, as a child reports it -------------------------------------------------
struct Outcome
{
    int reached; // 1: the next checkpoint or the goal
    int dead;
    int frames;
    double x, y, strokes;
};

struct Solver
{
    std::string outDir;
    std::vector<std::vector<uint8_t>> frames; // the recording
    std::vector<PlannedShot> shots;
    int titleFrames = 0, endFrames = 0, levelFrame = 0;
    // Frames of the recording: the title's click, the level's first step, the end screen's click.
    int titleClick = -1, levelStart = -1, endClick = -1;
    // The shot under way: its phase (0 none, 1 press this frame, 2 release this frame, 3 rolling).
    Shot shot{};
    int phase = 0;
    // A child's state.
    bool child = false;
    int childPipe = -1, childFrames = 0;
    std::pair<double, double> childRespawn;
    bool childSawRoll = false;
    std::vector<std::vector<int>> fields;
    std::deque<int> prefix;
    std::pair<double, double> respawn{-1, -1};
    int target = 0;
    bool failed = false;
} g;

void Report(const Outcome& o)
{
    const ssize_t n = write(g.childPipe, &o, sizeof o);
    (void)n;
    _exit(0);
}

// Plays the shot's phases; the mouse is left up and still between shots.
void ShotInput()
{
    if (g.phase == 1)
    {
        SetMouse(true, true, false, g.shot.holdX, g.shot.holdY);
        g.phase = 2;
    }
    else if (g.phase == 2)
    {
        SetMouse(false, false, true, g.shot.releaseX, g.shot.releaseY);
        g.phase = 3;
    }
    else
        SetMouse(false, false, false, g.shot.releaseX ? g.shot.releaseX : 640,
                 g.shot.releaseY ? g.shot.releaseY : 360);
}

void ChildStep()
{
    CInstance* b = Ball();
    ++g.childFrames;
    if (!b) Report({0, 1, g.childFrames, 0, 0, 0});
    const double x = b->x, y = b->y;
    if (GameState() != 0 || RespawnPoint() != g.childRespawn) Report({1, 0, g.childFrames, x, y, Strokes()});
    if (Real(b->slots[Quenbo::S_dead]) != 0) Report({0, 1, g.childFrames, x, y, Strokes()});
    if (g.phase == 3 && Real(b->slots[Quenbo::S_can]) == 0) g.childSawRoll = true;
    if (g.childSawRoll && BallReady(b)) Report({0, 0, g.childFrames, x, y, Strokes()});
    if (g.childFrames > 1200) Report({0, 1, g.childFrames, x, y, Strokes()});
    ShotInput();
}

struct Candidate
{
    double degrees, distance;
};

// Forks one child per candidate, a few at a time; the outcomes in the candidates' order.
std::vector<Outcome> Evaluate(const std::vector<Candidate>& candidates)
{
    std::vector<Outcome> outcomes(candidates.size(), Outcome{0, 1, 0, 0, 0, 0});
    constexpr size_t kParallel = 5;
    for (size_t start = 0; start < candidates.size(); start += kParallel)
    {
        std::vector<std::pair<pid_t, int>> running;
        for (size_t i = start; i < std::min(candidates.size(), start + kParallel); ++i)
        {
            int fds[2];
            if (pipe(fds) != 0) continue;
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0)
            {
                close(fds[0]);
                g.child = true;
                g.childPipe = fds[1];
                g.childRespawn = RespawnPoint();
                g.shot = MakeShot(candidates[i].degrees, candidates[i].distance);
                g.phase = 1;
                return {};
            }
            close(fds[1]);
            running.push_back({pid, fds[0]});
        }
        for (size_t k = 0; k < running.size(); ++k)
        {
            auto [pid, fd] = running[k];
            // A child that forked while the music thread held its lock never reports: it counts as lost.
            pollfd p{fd, POLLIN, 0};
            Outcome o{0, 1, 0, 0, 0, 0};
            if (poll(&p, 1, 10000) > 0 && read(fd, &o, sizeof o) == ssize_t(sizeof o))
                outcomes[start + k] = o;
            close(fd);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return outcomes;
}

void Decide()
{
    CInstance* b = Ball();
    if (g.target >= int(std::size(kTargets))) return;
    const std::vector<int>& field = g.fields[size_t(g.target)];
    const int here = DistanceAt(field, b->x, b->y);
    std::vector<Candidate> candidates;
    for (int a = 0; a < 360; a += 8)
        for (double d : {32.0, 64.0, 110.0, 170.0, 240.0, 320.0})
            candidates.push_back({double(a), d});
    int best = -1;
    long bestScore = LONG_MAX;
    // A known beginning (candidate indexes from an earlier run's log) is played without a search.
    if (!g.prefix.empty())
    {
        best = g.prefix.front();
        g.prefix.pop_front();
        g.shot = MakeShot(candidates[size_t(best)].degrees, candidates[size_t(best)].distance);
        g.phase = 1;
        g.shots.push_back({g.levelFrame, g.shot});
        return;
    }
    const std::vector<Outcome> outcomes = Evaluate(candidates);
    if (g.child) return; // a child returns here to play its shot
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        const Outcome& o = outcomes[i];
        if (o.dead) continue;
        long score = o.reached ? -100000 + o.frames : long(DistanceAt(field, o.x, o.y));
        if (!o.reached && score == INT_MAX) continue;
        if (score < bestScore)
        {
            bestScore = score;
            best = int(i);
        }
    }
    std::fprintf(stderr, "solve: target %d strokes %g at (%g, %g) dist %d -> candidate %d score %ld\n",
                 g.target, Strokes(), b->x, b->y, here, best, bestScore);
    if (best < 0)
    {
        g.failed = true;
        return;
    }
    g.shot = MakeShot(candidates[size_t(best)].degrees, candidates[size_t(best)].distance);
    g.phase = 1;
    g.shots.push_back({g.levelFrame, g.shot});
}

void Record()
{
    std::vector<uint8_t> frame(IO_RECORD_FRAME_BYTES);
    InputRecord_Encode(frame.data());
    g.frames.push_back(std::move(frame));
}

// Nothing is drawn: the recording holds input only, and software drawing would be most of the
// time. This runs after the level controller's begin step, which sets the frame's draw events.
void NoDrawing(int)
{
    RunGlobal.drawEnabled = false;
}

// The title and end screens: a click at the centre on their step kClickStep, released on the next;
// `clickFrame` notes the recording's frame of the press.
void ClickScreen(int step, int& clickFrame)
{
    SetMouse(step == kClickStep, step == kClickStep, step == kClickStep + 1, 640, 360);
    if (step == kClickStep) clickFrame = int(g.frames.size());
}

void Hook(int where)
{
    RunGlobal.framePacing = false;
    if (where == kTitleStep)
    {
        ClickScreen(++g.titleFrames, g.titleClick);
    }
    else if (where == kEndStep)
    {
        ClickScreen(++g.endFrames, g.endClick);
    }
    else if (g.child)
    {
        ChildStep();
        return;
    }
    else
    {
        if (++g.levelFrame == 1) g.levelStart = int(g.frames.size());
        // The target moves on as the game moves the respawn point (the start counts as the first).
        if (RespawnPoint() != g.respawn)
        {
            if (g.levelFrame > 1) ++g.target;
            g.respawn = RespawnPoint();
        }
        if (GameState() != 0) g.target = int(std::size(kTargets));
        if (g.phase == 3 && !g.failed && BallReady(Ball())) g.phase = 0;
        if (g.phase == 0 && !g.failed && BallReady(Ball())) Decide();
        if (g.child)
        {
            ChildStep();
            return;
        }
        if (g.failed || g.levelFrame > 60000) RequestGameEnd();
        ShotInput();
    }
    Record();
}
} // namespace

TEST(PlaythroughSolver, Solve)
{
    const char* out = std::getenv("VANTOR_QUENBO_SOLVE");
    if (!out) GTEST_SKIP() << "VANTOR_QUENBO_SOLVE names the output folder";
    g.outDir = out;
    if (const char* prefix = std::getenv("VANTOR_QUENBO_SOLVE_PREFIX"))
    {
        std::istringstream in(prefix);
        for (int i; in >> i;)
            g.prefix.push_back(i);
    }
    for (const Rect& t : kTargets)
        g.fields.push_back(DistanceField(t));
    g_hook = Hook;
    g_hookAfter = NoDrawing;
    const int code = RunGame(QUENBO_DATA_FILE, {});
    g_hook = nullptr;
    g_hookAfter = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(g.failed);
    EXPECT_EQ(g.target, int(std::size(kTargets)));

    std::ofstream shots(g.outDir + "/shots.txt");
    shots
        << "# Frames of the recording (from 0): the title's click, the level's first step, the end screen's\n"
           "# click. Then the shots: the level's frame (from 1) of the press, hold x y, release x y (screen\n"
           "# pixels); the release is the next frame.\n";
    shots << "title " << g.titleClick << "\nlevel " << g.levelStart << "\nend " << g.endClick << "\n";
    for (const PlannedShot& s : g.shots)
        shots << s.frame << " " << s.shot.holdX << " " << s.shot.holdY << " " << s.shot.releaseX << " "
              << s.shot.releaseY << "\n";
    std::ofstream rec(g.outDir + "/playthrough.rec", std::ios::binary);
    for (const std::vector<uint8_t>& f : g.frames)
        rec.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}
