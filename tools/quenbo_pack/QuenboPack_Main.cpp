// quenbo_pack: assembles the game data file from the description in game/.
//
//   quenbo_pack --music <music table> <out.wav>      the music loop as WAV (the build encodes it)
//   quenbo_pack <game folder> <music.ogg> <out file> [--map <level.png>]
//                                                    the data file (and the level seen from above)
//
// The container is written by the engine's FormWriter (header, options, scripts, objects, rooms)
// with the sound, sprite, background and texture chunks of their areas' writers added as raw
// chunks. Those writers need to know where their body will lie, so the container is built twice:
// the first build tells the second where each body lands (the sizes do not depend on it).
#include "QuenboPack.h"

#include "Background/Background_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Object/Object_Event.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
// Instance ids of the placed instances start above this; the header names the last one used.
constexpr uint32_t kFirstInstanceId = 100001;
// The first code index of the level's instance creation codes: the k-th placed instance with a
// code carries code kFirstInstanceCode + k.
constexpr int32_t kFirstInstanceCode = 38;

// Maps the names of one resource kind to table positions. Sprites, objects and rooms each get
// their own map, so the same name may occur in two kinds. Find turns "-" into -1 for "none", and
// ends the program on a name it does not know.
struct Names
{
    std::map<std::string, int32_t> index;
    int32_t Find(const Table& t, const TableRow& r, size_t cell) const
    {
        const std::string& name = Table_Cell(t, r, cell);
        if (name == "-") return -1;
        auto it = index.find(name);
        if (it == index.end()) Pack_Fail("%s:%d: unknown name \"%s\"", t.path.c_str(), r.line, name.c_str());
        return it->second;
    }
};

// Checks the index column of a resource table against the row's position.
void ExpectIndex(const Table& t, const TableRow& r, size_t position)
{
    // Other records refer to a resource by its position, so the written index must equal it: the
    // third row must say 2. A row inserted in the middle without renumbering stops here instead of
    // shifting later references.
    if (Table_Int(t, r, 0) != int32_t(position))
        Pack_Fail("%s:%d: index %d out of order (expected %zu)", t.path.c_str(), r.line, Table_Int(t, r, 0),
                  position);
}

int32_t EventType(const Table& t, const TableRow& r, const std::string& word)
{
    // Built once, on the first call. The lookup is exact, so "step" is not accepted for "Step".
    static const std::map<std::string, int32_t> kTypes = {
        {"Create", EVENT_CREATE},     {"Destroy", EVENT_DESTROY},       {"Alarm", EVENT_ALARM},
        {"Step", EVENT_STEP},         {"Collision", EVENT_COLLISION},   {"Keyboard", EVENT_KEYBOARD},
        {"Mouse", EVENT_MOUSE},       {"Other", EVENT_OTHER},           {"Draw", EVENT_DRAW},
        {"KeyPress", EVENT_KEYPRESS}, {"KeyRelease", EVENT_KEYRELEASE}, {"Trigger", EVENT_TRIGGER}};
    auto it = kTypes.find(word);
    if (it == kTypes.end())
        Pack_Fail("%s:%d: unknown event type \"%s\"", t.path.c_str(), r.line, word.c_str());
    return it->second;
}

// "Step_2=9": event type Step, number 2, code index 9.
void AddEvent(const Table& t, const TableRow& r, const std::string& cell, FormObject& o)
{
    // For "Step_2=9" the underscore is at 4 and the equals sign at 6: the type is the first four
    // characters, the number the one character between them, and the code the rest.
    const size_t under = cell.find('_'), equals = cell.find('=');
    if (under == std::string::npos || equals == std::string::npos || equals < under)
        Pack_Fail("%s:%d: event \"%s\" is not Type_number=code", t.path.c_str(), r.line, cell.c_str());
    const int32_t type = EventType(t, r, cell.substr(0, under));
    const int32_t number = std::atoi(cell.substr(under + 1, equals - under - 1).c_str());
    const int32_t code = std::atoi(cell.substr(equals + 1).c_str());
    // The outer index is the event type. Several events of one type, such as two alarms, are
    // appended in the order of the cells.
    o.events[size_t(type)].push_back({number, code});
}

// BBGGRR with alpha in the top byte, as instance records and colour words hold colours.
uint32_t ToBgr(uint32_t argb)
{
    // Alpha and green stay in place while red and blue trade bytes: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

// A rectangle of the level in pixels, [x0, x1) x [y0, y1).
struct Rect
{
    int32_t x0, y0, x1, y1;
    // The first factor is widened before the multiplication, so the product is formed in 64 bits.
    int64_t Area() const { return int64_t(x1 - x0) * (y1 - y0); }
};

// The room outside the floor, on the floor's 16-pixel grid, as exactly `count` rectangles: runs
// of void cells row by row, a run merged with the one above it when both span the same columns,
// then the largest rectangles halved along their longer side until the count is met.
std::vector<Rect> VoidRects(const Table& t, const TableRow& r, const std::vector<Rect>& floor, int32_t width,
                            int32_t height, int32_t count)
{
    // Must agree with the 16-pixel check on "floor" lines in ReadLevel. With a coarser cell here,
    // the divisions below would round floor edges away from where the table put them.
    constexpr int32_t kCell = 16;
    // Rounded up so that a partial cell at the right or bottom edge is covered too: a width of 100
    // gives 7 columns, and a rectangle there reaches to 112.
    const int32_t cols = (width + kCell - 1) / kCell, rows = (height + kCell - 1) / kCell;
    std::vector<uint8_t> solid(size_t(cols) * size_t(rows), 0);
    for (const Rect& f : floor)
        for (int32_t y = f.y0 / kCell; y < f.y1 / kCell && y < rows; ++y)
            for (int32_t x = f.x0 / kCell; x < f.x1 / kCell && x < cols; ++x)
                solid[size_t(y) * size_t(cols) + size_t(x)] = 1;
    // `open` holds the rectangles whose bottom edge touches the current row and may still grow;
    // `done` holds those that cannot.
    std::vector<Rect> done, open;
    // The extra turn at y == rows finds no runs, which moves the rectangles still open at the
    // bottom of the room into `done`.
    for (int32_t y = 0; y <= rows; ++y)
    {
        std::vector<Rect> runs;
        for (int32_t x = 0; y < rows && x < cols;)
        {
            if (solid[size_t(y) * size_t(cols) + size_t(x)])
            {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < cols && !solid[size_t(y) * size_t(cols) + size_t(end)])
                ++end;
            // `end` is the first column past the run, so the rectangle is half-open like the
            // others and its width is (end - x) cells.
            runs.push_back({x * kCell, y * kCell, end * kCell, (y + 1) * kCell});
            x = end;
        }
        std::vector<Rect> next;
        for (const Rect& run : runs)
        {
            // Runs within a row are separated by floor, so at most one open rectangle can have the
            // same columns. A void that widens or narrows from one row to the next therefore
            // starts a new rectangle.
            Rect merged = run;
            for (Rect& o : open)
                if (o.x0 == run.x0 && o.x1 == run.x1 && o.y1 == run.y0)
                {
                    // Keeps the upper rectangle's top and takes the run's bottom. Collapsing the
                    // old entry to zero width marks it as continued, which no real run can be
                    // mistaken for, as a run spans at least one cell.
                    merged = {o.x0, o.y0, o.x1, run.y1};
                    o.x1 = o.x0; // taken
                }
            next.push_back(merged);
        }
        // An open rectangle that no run continued is complete. The continued ones live on in
        // `next` and must not be added twice.
        for (const Rect& o : open)
            if (o.x1 != o.x0) done.push_back(o);
        open = next;
    }
    // Cutting can raise the number of rectangles but nothing here lowers it, so a count below what
    // the merge produced is an error in the table.
    if (int32_t(done.size()) > count)
        Pack_Fail("%s:%d: the void needs %zu rectangles, more than %d", t.path.c_str(), r.line, done.size(),
                  count);
    while (int32_t(done.size()) < count)
    {
        // Among equal areas the first is taken, so the result depends on the input alone and
        // repeats from build to build.
        auto largest = std::max_element(done.begin(), done.end(),
                                        [](const Rect& a, const Rect& b) { return a.Area() < b.Area(); });
        Rect a = *largest, b = *largest;
        // The cut falls on the grid, rounded down: a width of 80 gives 40 / 16 * 16 = 32, so the
        // parts are 32 and 48 wide. On a square the width is cut.
        if (a.x1 - a.x0 >= a.y1 - a.y0)
            a.x1 = b.x0 = a.x0 + (a.x1 - a.x0) / 2 / kCell * kCell;
        else
            a.y1 = b.y0 = a.y0 + (a.y1 - a.y0) / 2 / kCell * kCell;
        // A side of one cell halves to 8 and rounds to 0, leaving an empty part. As the longer
        // side of the largest rectangle is cut, this happens when every rectangle is already a
        // single cell.
        if (a.Area() == 0 || b.Area() == 0)
            Pack_Fail("%s:%d: the void cannot be cut into %d rectangles", t.path.c_str(), r.line, count);
        *largest = a;
        // Must come after the write through `largest`, because push_back may reallocate the vector
        // and invalidate that iterator.
        done.push_back(b);
    }
    // Top to bottom, then left to right. The rectangles do not overlap, so no two share a corner
    // and the order is unambiguous; instance ids are handed out in it.
    std::sort(done.begin(), done.end(),
              [](const Rect& a, const Rect& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    return done;
}

// The instances of a level table (see game/level.txt): each line places one instance, or `count`
// instances stepped by (dx, dy) with consecutive codes; "floor" lines mark the course and a "void"
// line fills the rest of the room with hazard rectangles.
std::vector<FormRoomInstance> ReadLevel(const Table& t, const Names& objects, int32_t width, int32_t height,
                                        uint32_t& nextId)
{
    std::vector<FormRoomInstance> out;
    std::vector<Rect> floor;
    // The code the next coded instance must carry. Instances without a code do not advance it, so
    // they may stand between coded ones.
    int32_t nextCode = kFirstInstanceCode;
    for (const TableRow& r : t.rows)
    {
        const std::string& first = Table_Cell(t, r, 0);
        if (first == "floor")
        {
            const Rect f{Table_Int(t, r, 1), Table_Int(t, r, 2), Table_Int(t, r, 3), Table_Int(t, r, 4)};
            if (f.x0 % 16 || f.y0 % 16 || f.x1 % 16 || f.y1 % 16 || f.x0 >= f.x1 || f.y0 >= f.y1)
                Pack_Fail("%s:%d: a floor rectangle lies on the 16-pixel grid, x0 < x1, y0 < y1",
                          t.path.c_str(), r.line);
            // Collected for a later "void" line, which sees just the floors read so far: the floor
            // lines have to come before it.
            floor.push_back(f);
            continue;
        }
        if (first == "void")
        {
            const int32_t object = objects.Find(t, r, 1);
            for (const Rect& v : VoidRects(t, r, floor, width, height, Table_Int(t, r, 2)))
            {
                FormRoomInstance n;
                n.x = v.x0;
                n.y = v.y0;
                n.object = object;
                // `nextId` belongs to the caller and runs on through later rooms, so no id is
                // given out twice.
                n.id = int32_t(nextId++);
                // A scale, not a size: a rectangle 48 pixels wide gets 48 / 32 = 1.5.
                n.xscale = float(v.x1 - v.x0) / 32.0f; // the hazard sprite is 32 x 32, origin (0, 0)
                n.yscale = float(v.y1 - v.y0) / 32.0f;
                out.push_back(n);
            }
            continue;
        }
        const int32_t object = objects.Find(t, r, 0);
        if (object < 0) Pack_Fail("%s:%d: an instance needs an object", t.path.c_str(), r.line);
        // A "-" in the code cell means no creation code, which is stored as -1.
        const bool coded = Table_Cell(t, r, 1) != "-";
        int32_t code = coded ? Table_Int(t, r, 1) : -1;
        const int32_t count = r.cells.size() > 7 ? Table_Int(t, r, 7) : 1;
        const double dx = r.cells.size() > 8 ? Table_Real(t, r, 8) : 0.0;
        const double dy = r.cells.size() > 9 ? Table_Real(t, r, 9) : 0.0;
        // Seven cells place one instance. Eight are refused, as a count needs at least a dx; with
        // nine, dy stays 0, and ten give both steps.
        if (count < 1 || r.cells.size() == 8 || r.cells.size() > 10)
            Pack_Fail("%s:%d: expected object code x y xscale yscale colour [count dx dy]", t.path.c_str(),
                      r.line);
        // `coded` adds 1 or 0, so codes count up along a repeated line while an instance without a
        // code keeps -1.
        for (int32_t i = 0; i < count; ++i, code += coded)
        {
            // Codes must run without gaps in instance order. A line with code 40 and count 3 needs
            // 40, 41 and 42 to be next, and the line after it must go on at 43.
            if (coded && code != nextCode)
                Pack_Fail("%s:%d: code %d where the instance order gives %d", t.path.c_str(), r.line, code,
                          nextCode);
            FormRoomInstance n;
            // Computed from the start each time and rounded last, so fractions do not add up: x =
            // 10 with dx = 2.5 gives 10, 13, 15 and 18.
            n.x = int32_t(std::lround(Table_Real(t, r, 2) + dx * i));
            n.y = int32_t(std::lround(Table_Real(t, r, 3) + dy * i));
            n.object = object;
            n.id = int32_t(nextId++);
            n.creationCode = code;
            n.xscale = float(Table_Real(t, r, 4));
            n.yscale = float(Table_Real(t, r, 5));
            n.colour = ToBgr(Table_Colour(t, r, 6));
            out.push_back(n);
            if (coded) ++nextCode;
        }
    }
    return out;
}

// Everything LoadGame gathers and BuildContainer writes. The lists run in parallel: spriteArt[i]
// is the picture of sprites[i], and likewise for backgrounds, for sounds with their names and
// audio, and for fonts with their sheets. A reader must append to both sides of a pair, or later
// entries refer to the wrong data.
struct Game
{
    FormWriter form;
    std::vector<SpriteRecordDesc> sprites;
    std::vector<BackgroundRecordDesc> backgrounds;
    std::vector<Image> spriteArt, backgroundArt;
    std::vector<SoundEntryDesc> sounds;
    std::vector<std::string> soundNames;
    std::vector<std::vector<uint8_t>> audio; // AUDO entry i: sound i's file
    std::vector<uint32_t> page;
    int pageWidth = 0, pageHeight = 0;
    // Each font's glyphs on a texture page of their own, after the art's page.
    std::vector<FontRecordDesc> fonts;
    std::vector<FontSheet> fontSheets;
};

// Needs `rooms` already filled, since the room order is given by name and stored as indices.
void ReadHeader(const std::string& dir, Game& g, Names& rooms)
{
    const Table t = Table_Read(dir + "/game.txt");
    // Kept as names until the whole table is read. A second "room_order" line replaces the first
    // instead of adding to it.
    std::vector<std::string> order;
    for (const TableRow& r : t.rows)
    {
        const std::string& key = Table_Cell(t, r, 0);
        if (key == "name")
            g.form.header.gameName = g.form.header.projectName = g.form.header.displayName =
                Table_Cell(t, r, 1);
        else if (key == "window")
        {
            g.form.header.windowWidth = uint32_t(Table_Int(t, r, 1));
            g.form.header.windowHeight = uint32_t(Table_Int(t, r, 2));
        }
        else if (key == "option_flags")
        {
            // The listed bits replace the writer's default flags altogether: "option_flags 0 3"
            // gives 1 | 8 = 9.
            g.form.options.flags = 0;
            for (size_t i = 1; i < r.cells.size(); ++i)
            {
                const int32_t bit = Table_Int(t, r, i);
                // Shifting a 32-bit value by a negative count or by 32 or more is undefined, so
                // the bit is checked before the shift.
                if (bit < 0 || bit > 31)
                    Pack_Fail("%s:%d: option flag %d out of range", t.path.c_str(), r.line, bit);
                g.form.options.flags |= 1u << bit;
            }
        }
        else if (key == "script")
            g.form.scripts.push_back(FormScript{Table_Cell(t, r, 1), Table_Int(t, r, 2)});
        else if (key == "room_order")
            order.assign(r.cells.begin() + 1, r.cells.end());
        else
            Pack_Fail("%s:%d: unknown key \"%s\"", t.path.c_str(), r.line, key.c_str());
    }
    for (const std::string& name : order)
    {
        auto it = rooms.index.find(name);
        if (it == rooms.index.end())
            Pack_Fail("%s: room order names unknown room \"%s\"", t.path.c_str(), name.c_str());
        g.form.header.roomOrder.push_back(it->second);
    }
}

void ReadSprites(const std::string& dir, Game& g, Names& names)
{
    const Table t = Table_Read(dir + "/sprites.txt");
    for (const TableRow& r : t.rows)
    {
        ExpectIndex(t, r, g.sprites.size());
        SpriteRecordDesc s;
        s.name = Table_Cell(t, r, 1);
        s.width = Table_Int(t, r, 2);
        s.height = Table_Int(t, r, 3);
        s.xOrigin = Table_Int(t, r, 4);
        s.yOrigin = Table_Int(t, r, 5);
        // Every mask is the full rectangle: the boxes, the hazards and the ball collide as squares.
        s.bboxLeft = 0, s.bboxTop = 0, s.bboxRight = s.width - 1, s.bboxBottom = s.height - 1;
        s.bboxMode = 1;
        s.precise = false;
        // One mask for the one frame, with a byte of 1 for every pixel.
        s.masks.assign(1, std::vector<uint8_t>(size_t(s.width) * size_t(s.height), 1));
        g.spriteArt.push_back(Art_Paint(t, r, s.name, s.width, s.height, 6));
        // The index is the list's size before the append, and the name is read before the record
        // is moved from, so these two lines must keep their order.
        names.index[s.name] = int32_t(g.sprites.size());
        g.sprites.push_back(std::move(s));
    }
}

void ReadBackgrounds(const std::string& dir, Game& g, Names& names)
{
    const Table t = Table_Read(dir + "/backgrounds.txt");
    for (const TableRow& r : t.rows)
    {
        ExpectIndex(t, r, g.backgrounds.size());
        BackgroundRecordDesc b;
        b.name = Table_Cell(t, r, 1);
        g.backgroundArt.push_back(Art_Paint(t, r, b.name, Table_Int(t, r, 2), Table_Int(t, r, 3), 4));
        names.index[b.name] = int32_t(g.backgrounds.size());
        g.backgrounds.push_back(std::move(b));
    }
}

void ReadFonts(const std::string& dir, Game& g)
{
    const Table t = Table_Read(dir + "/fonts.txt");
    for (const TableRow& r : t.rows)
    {
        ExpectIndex(t, r, g.fonts.size());
        FontRecordDesc record;
        FontSheet sheet;
        const std::string& name = Table_Cell(t, r, 1);
        // Passed on as written, without the game folder in front, unlike the tables.
        const std::string& file = Table_Cell(t, r, 7);
        if (!Font_BuildFromTTF(file.c_str(), name.c_str(), Table_Int(t, r, 2), Table_Int(t, r, 3) != 0,
                               Table_Int(t, r, 4) != 0, Table_Int(t, r, 5), Table_Int(t, r, 6), &record,
                               &sheet))
            Pack_Fail("%s:%d: font %s could not be rendered from %s", t.path.c_str(), r.line, name.c_str(),
                      file.c_str());
        g.fonts.push_back(std::move(record));
        g.fontSheets.push_back(std::move(sheet));
    }
}

void ReadSounds(const std::string& dir, const std::string& musicOgg, Game& g)
{
    const Table t = Table_Read(dir + "/sounds.txt");
    for (const TableRow& r : t.rows)
    {
        ExpectIndex(t, r, g.soundNames.size());
        g.soundNames.push_back(Table_Cell(t, r, 1));
        SoundEntryDesc s;
        s.kind = Table_Int(t, r, 2);
        s.volume = float(Table_Real(t, r, 3));
        s.group = 0;
        // Taken before the audio is appended, so the first sound gets 0.
        s.audioId = int32_t(g.audio.size()); // the audio id is the sound's index
        if (Table_Cell(t, r, 4) == "music")
        {
            // The kind in the table has to agree with the data stored below, so a mismatch ends
            // the build before the file is read.
            if (s.kind != 102) Pack_Fail("%s:%d: the music is Ogg Vorbis, kind 102", t.path.c_str(), r.line);
            s.extension = ".ogg";
            g.audio.push_back(File_Read(musicOgg));
        }
        else
        {
            if (s.kind != 101) Pack_Fail("%s:%d: an effect is WAV, kind 101", t.path.c_str(), r.line);
            s.extension = ".wav";
            // Cell 4 does double duty: "music" selects the branch above, and any other word is the
            // first cell of the effect's recipe.
            g.audio.push_back(Sound_Wav(Sound_Effect(t, r, 4)));
        }
        // The name pointers stay unset here; BuildContainer fills them in from strings that
        // outlive the writer call.
        g.sounds.push_back(s);
    }
}

void ReadObjects(const std::string& dir, Game& g, Names& objects, const Names& sprites)
{
    const Table t = Table_Read(dir + "/objects.txt");
    for (const TableRow& r : t.rows)
    {
        // A first pass records every object's name, so that the second can resolve a parent that
        // stands further down the table.
        ExpectIndex(t, r, objects.index.size());
        // Relies on C++17 evaluating the right side of an assignment first: size() is read before
        // the subscript inserts the name, so the first object gets 0.
        objects.index[Table_Cell(t, r, 1)] = int32_t(objects.index.size());
    }
    for (const TableRow& r : t.rows)
    {
        FormObject& o = g.form.AddObject(Table_Cell(t, r, 1));
        const int32_t parent = objects.Find(t, r, 2);
        // "No parent" is stored as -100, whereas a missing sprite keeps the -1 from Find.
        o.parent = parent < 0 ? -100 : parent;
        o.sprite = sprites.Find(t, r, 3);
        o.visible = Table_Int(t, r, 4) != 0;
        o.depth = Table_Int(t, r, 5);
        for (size_t i = 6; i < r.cells.size(); ++i)
            AddEvent(t, r, r.cells[i], o);
    }
}

void ReadRooms(const std::string& dir, Game& g, const Names& objects)
{
    const Table t = Table_Read(dir + "/rooms.txt");
    // Declared outside the loop so that the numbering continues from room to room.
    uint32_t nextId = kFirstInstanceId;
    for (const TableRow& r : t.rows)
    {
        g.form.AddRoom(Table_Cell(t, r, 1));
        FormRoom& room = *g.form.rooms.back();
        room.width = Table_Int(t, r, 2);
        room.height = Table_Int(t, r, 3);
        room.speed = Table_Int(t, r, 4);
        room.creationCode = Table_Int(t, r, 5);
        // The room colour is stored without alpha, so the top byte is masked off after the swap.
        room.colour = ToBgr(Table_Colour(t, r, 6)) & 0xFFFFFFu;
        room.showColour = true;
        room.flags = 1 | 2; // views on, each view cleared to the room colour
        // Eight background layers and eight views, as every room holds; one view shows the room.
        room.backgrounds.resize(8);
        room.views.resize(8);
        // All eight views get the same size, with view and port equal so nothing is scaled, though
        // just the first is made visible.
        for (FormRoomView& v : room.views)
            v.wview = v.wport = Table_Int(t, r, 7), v.hview = v.hport = Table_Int(t, r, 8);
        room.views[0].visible = 1;
        const std::string& level = Table_Cell(t, r, 9);
        if (level != "-")
            room.instances =
                ReadLevel(Table_Read(dir + "/" + level), objects, room.width, room.height, nextId);
    }
    // `nextId` is one past the last id given out. With no instances at all this is one below the
    // first id.
    g.form.header.lastInstanceId = nextId - 1;
}

// The order of the calls matters: the header needs the room names, objects need the sprite names
// and rooms need the object names. The room table is therefore read twice, first for its names and
// last for its contents.
void LoadGame(const std::string& dir, const std::string& musicOgg, Game& g)
{
    Names sprites, backgrounds, objects, rooms;
    {
        const Table t = Table_Read(dir + "/rooms.txt");
        for (const TableRow& r : t.rows)
        {
            ExpectIndex(t, r, rooms.index.size());
            rooms.index[Table_Cell(t, r, 1)] = int32_t(rooms.index.size());
        }
    }
    ReadHeader(dir, g, rooms);
    ReadSprites(dir, g, sprites);
    ReadBackgrounds(dir, g, backgrounds);
    ReadFonts(dir, g);
    ReadSounds(dir, musicOgg, g);
    ReadObjects(dir, g, objects, sprites);
    ReadRooms(dir, g, objects);

    // Holds pointers into the two art lists, taken once both are complete, because a further
    // push_back could move the images. Art_PackPage stores each image's place on the page through
    // them.
    std::vector<Image*> art;
    for (Image& im : g.spriteArt)
        art.push_back(&im);
    for (Image& im : g.backgroundArt)
        art.push_back(&im);
    g.page = Art_PackPage(art, g.pageWidth, g.pageHeight);
}

std::vector<uint8_t> BuildContainer(Game& g)
{
    static const char* const kTags[] = {"SOND", "AGRP", "SPRT", "BGND", "FONT", "TPAG", "TXTR", "AUDO"};
    // The subscript yields 0 for a tag not seen yet, so the first pass writes its offsets as if
    // each body began at 0. The second pass uses the positions found at the end of the first.
    std::map<std::string, uint32_t> at;
    std::vector<uint8_t> data;
    for (int pass = 0; pass < 2; ++pass)
    {
        // A fresh copy for each pass, as the raw chunks are added to it; adding them to g.form
        // would leave the first pass's chunks in the second build.
        FormWriter form = g.form;
        // Texture-page entries: the sprites' frames, then the backgrounds, all on page 0.
        std::vector<TexturePageEntry> entries;
        // Entries follow this order: sprite i has entry i, background i comes after all sprites,
        // and font i after all art. The offsets computed below depend on it.
        std::vector<Image*> art;
        for (Image& im : g.spriteArt)
            art.push_back(&im);
        for (Image& im : g.backgroundArt)
            art.push_back(&im);
        for (const Image* im : art)
        {
            const int16_t w = int16_t(im->width), h = int16_t(im->height);
            entries.push_back({int16_t(im->pageX), int16_t(im->pageY), w, h, 0, 0, w, h, w, h, 0});
        }
        std::vector<TextureImageDesc> pages = {{g.page.data(), g.pageWidth, g.pageHeight}};
        for (const FontSheet& sheet : g.fontSheets)
        {
            const int16_t w = int16_t(sheet.width), h = int16_t(sheet.height);
            // The page number is the list's size before the sheet is added: page 0 is the art, so
            // the first font gets 1.
            entries.push_back({0, 0, w, h, 0, 0, w, h, w, h, int16_t(pages.size())});
            pages.push_back({sheet.pixels.data(), sheet.width, sheet.height});
        }
        // The body starts with four bytes and a four-byte word per entry, then entries of eleven
        // 16-bit values, 22 bytes each. With 10 entries, entry 2 lies 4 + 40 + 44 = 88 bytes into
        // the body. It reads the entry count when called, so all entries must be in place first.
        auto entryAt = [&](size_t i)
        { return at["TPAG"] + 4 + 4 * uint32_t(entries.size()) + uint32_t(i * 22); };
        // Overwrites what the first pass stored, so the final records hold the real positions.
        for (size_t i = 0; i < g.sprites.size(); ++i)
            g.sprites[i].frameEntries = {entryAt(i)};
        for (size_t i = 0; i < g.backgrounds.size(); ++i)
            g.backgrounds[i].entryOffset = entryAt(g.sprites.size() + i);
        for (size_t i = 0; i < g.fonts.size(); ++i)
            g.fonts[i].entryOffset = entryAt(art.size() + i);

        std::vector<SoundEntryDesc> sounds = g.sounds;
        std::vector<std::string> files;
        for (size_t i = 0; i < sounds.size(); ++i)
            files.push_back(g.soundNames[i] + sounds[i].extension);
        // Pointers are taken in a second loop, once `files` has stopped growing: a push_back could
        // move the strings and leave earlier pointers dangling.
        for (size_t i = 0; i < sounds.size(); ++i)
            sounds[i].name = g.soundNames[i].c_str(), sounds[i].fileName = files[i].c_str();
        std::vector<AudioEntryDesc> audio;
        for (const auto& a : g.audio)
            audio.push_back({a.data(), uint32_t(a.size())});

        // One buffer serves all the writers in turn. Each chunk is taken out of it before the next
        // writer runs.
        ChunkOut out;
        Audio_WriteSOND(out, at["SOND"], sounds.data(), int32_t(sounds.size()));
        form.AddRawChunk("SOND", FormWriter_TakeChunk(out));
        // No audio groups are defined, yet the chunk itself is still written.
        AudioGroup_WriteAGRP(out, at["AGRP"], nullptr, 0);
        form.AddRawChunk("AGRP", FormWriter_TakeChunk(out));
        Sprite_WriteSPRT(out, at["SPRT"], g.sprites.data(), int32_t(g.sprites.size()));
        form.AddRawChunk("SPRT", FormWriter_TakeChunk(out));
        Background_WriteBGND(out, at["BGND"], g.backgrounds.data(), int32_t(g.backgrounds.size()));
        form.AddRawChunk("BGND", FormWriter_TakeChunk(out));
        Font_WriteFONT(out, at["FONT"], g.fonts.data(), int32_t(g.fonts.size()));
        form.AddRawChunk("FONT", FormWriter_TakeChunk(out));
        TexturePage_WriteTPAG(out, at["TPAG"], entries.data(), int32_t(entries.size()));
        form.AddRawChunk("TPAG", FormWriter_TakeChunk(out));
        if (!TexturePage_WriteTXTR(out, at["TXTR"], pages.data(), int32_t(pages.size())))
            Pack_Fail("the texture pages could not be encoded");
        form.AddRawChunk("TXTR", FormWriter_TakeChunk(out));
        Audio_WriteAUDO(out, at["AUDO"], audio.data(), int32_t(audio.size()));
        form.AddRawChunk("AUDO", FormWriter_TakeChunk(out));

        // The positions are read back from the finished bytes, so chunk headers and whatever the
        // writer puts between chunks are accounted for.
        data = form.Build();
        for (const char* tag : kTags)
            at[tag] = FormWriter_ChunkBodyAt(data, tag);
    }
    return data;
}
// A picture of a room from above, one pixel a pixel: the floor light, the hazards dark, every box
// in its colour with a darker edge, the ball as a yellow dot. For the documentation.
void WriteMap(const Game& g, int32_t roomIndex, const std::string& path)
{
    const FormRoom& room = *g.form.rooms[size_t(roomIndex)];
    const int w = room.width, h = room.height;
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFFD8DEE8u);
    auto fill = [&](double x0, double y0, double x1, double y1, uint32_t c, uint32_t edge)
    {
        // Clips to the room, so rectangles that reach past its edge are cut off. The far side is
        // rounded up so that a partly covered pixel is painted: 10.2 ends at 11.
        const int ix0 = std::max(0, int(x0)), iy0 = std::max(0, int(y0));
        const int ix1 = std::min(w, int(std::ceil(x1))), iy1 = std::min(h, int(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x)
                px[size_t(y) * size_t(w) + size_t(x)] =
                    (x == ix0 || y == iy0 || x == ix1 - 1 || y == iy1 - 1) ? edge : c;
    };
    // Undoes ToBgr but forces full alpha: 0x332211 becomes 0xFF112233.
    auto argb = [](uint32_t bgr)
    { return 0xFF000000u | (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | (bgr >> 16 & 0xFFu); };
    // The hazard object is found by its name, as its index depends on the object table; -1 means
    // there is none.
    const int32_t death = [&]
    {
        for (size_t i = 0; i < g.form.objects.size(); ++i)
            if (g.form.objects[i] && g.form.objects[i]->name == "objDeath") return int32_t(i);
        return -1;
    }();
    // Hazards are painted in a pass of their own, before everything else, so that they cannot
    // cover a box or the ball. Multiplying by 32 turns the scale from ReadLevel back into pixels.
    for (const FormRoomInstance& n : room.instances)
        if (n.object == death)
            fill(n.x, n.y, n.x + 32.0 * n.xscale, n.y + 32.0 * n.yscale, 0xFF1C1F2Eu, 0xFF1C1F2Eu);
    for (const FormRoomInstance& n : room.instances)
    {
        const FormObject& o = *g.form.objects[size_t(n.object)];
        if (n.object == death || o.sprite < 0) continue;
        const SpriteRecordDesc& s = g.sprites[size_t(o.sprite)];
        // The instance position is where the sprite's origin lies, so the scaled origin is
        // subtracted: x = 100, origin 16 and scale 2 give a left edge of 68, and a 32-pixel sprite
        // then ends at 132.
        const double x0 = n.x - s.xOrigin * double(n.xscale), y0 = n.y - s.yOrigin * double(n.yscale);
        const double x1 = x0 + s.width * double(n.xscale), y1 = y0 + s.height * double(n.yscale);
        if (o.name == "objPlayer")
            fill(n.x - 5, n.y - 5, n.x + 5, n.y + 5, 0xFFFFE040u, 0xFF806000u);
        else
        {
            const uint32_t c = argb(n.colour);
            // Halves each channel. The mask clears the bit that the shift moves in from the
            // neighbouring channel: 0xC86432 becomes 0x643219.
            fill(x0, y0, x1, y1, c, 0xFF000000u | ((c >> 1) & 0x7F7F7Fu));
        }
    }
    uint8_t* png = nullptr;
    size_t size = 0;
    if (!Image_EncodePNG(px.data(), w, h, &png, &size))
        Pack_Fail("%s: the map could not be encoded", path.c_str());
    // The bytes are copied into the vector, so the encoder's block is still ours to free
    // afterwards.
    File_Write(path, std::vector<uint8_t>(png, png + size));
    MemoryManager_Free(png);
}
} // namespace

int main(int argc, char** argv)
{
    // Tested first because the plain build form also has three arguments; otherwise "--music"
    // would be taken for a game folder.
    if (argc == 4 && std::strcmp(argv[1], "--music") == 0)
    {
        File_Write(argv[3], Sound_Wav(Sound_Music(Table_Read(argv[2]))));
        return 0;
    }
    const bool map = argc == 6 && std::strcmp(argv[4], "--map") == 0;
    if (argc != 4 && !map)
    {
        std::fprintf(stderr, "usage: quenbo_pack <game folder> <music.ogg> <out file> [--map <level.png>]\n"
                             "       quenbo_pack --music <music table> <out.wav>\n");
        return 2;
    }
    Game g;
    LoadGame(argv[1], argv[2], g);
    // Nothing is written until loading and building have both succeeded. The map comes after, so a
    // failure there leaves the data file in place.
    File_Write(argv[3], BuildContainer(g));
    // The index is a row of the room table, so --map needs a table with at least two rooms.
    if (map) WriteMap(g, 1, argv[5]); // room 1, the level
    return 0;
}
