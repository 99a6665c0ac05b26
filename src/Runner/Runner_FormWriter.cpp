// Runner_FormWriter: see the header. Chunks are built with placeholders for every reference, laid
// out, then the references are patched with their final offsets.
#include "Runner/Runner_FormWriter.h"

#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cstring>
#include <map>

namespace
{
// Turns a game description held in memory into the bytes of a FORM container. Writers append words
// to a Chunk and leave zero words where offsets belong, noting each one either as a text to be
// found in STRG or as a position in the same body. Once all bodies have their final size,
// FormWriter::Build gathers the texts, fixes where each chunk lies, patches the noted words and
// copies the bodies out. Byte-code reference chains come last, written straight into the output.
// FormDebugFile::Build reuses Chunk but keeps its texts inside the chunks, so it needs no STRG.
struct Chunk
{
    char tag[4];
    std::vector<uint8_t> body;
    std::vector<std::pair<uint32_t, std::string>> strings; // position, text
    std::vector<std::pair<uint32_t, uint32_t>> locals;     // position, offset within this body

    uint32_t Pos() const { return static_cast<uint32_t>(body.size()); }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        Form_PutU32(b, v);
        body.insert(body.end(), b, b + 4);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        // The float's bits are copied unchanged, not converted to an integer: 1.0f is written as
        // 0x3F800000.
        uint32_t bits;
        memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Str(const std::string& text)
    {
        // The position is noted before the zero word is appended, so it names that word. An empty
        // text is still a text here and gets its own STRG entry; TextOrNone is the variant that
        // writes 0 for it.
        strings.emplace_back(Pos(), text);
        U32(0);
    }
    // Reserves a word to be patched with the absolute offset of a later position of this body.
    uint32_t Slot()
    {
        uint32_t at = Pos();
        U32(0);
        return at;
    }
    // Both arguments are positions in this body, so they stay valid while the vector grows. A slot
    // that is never pointed keeps its 0.
    void Point(uint32_t slot, uint32_t target) { locals.emplace_back(slot, target); }
    // Overwrites a word in place and does not grow the body, so the four bytes at the given
    // position must already exist.
    void Put(uint32_t at, uint32_t v) { Form_PutU32(body.data() + at, v); }
};

Chunk MakeChunk(const char* tag)
{
    Chunk c;
    // Copies exactly four characters and no terminator, so c.tag must not be handled as a C
    // string.
    memcpy(c.tag, tag, 4);
    return c;
}

// Unlike the other chunks this one has fixed offsets: the body is sized first, then words are
// placed in it. Texts are only noted here and reach the body in Build, after the room order has
// been written.
Chunk WriteHeader(const FormHeader& h)
{
    Chunk c = MakeChunk("GEN8");
    int32_t v = h.version;
    uint32_t place = GEN8_RoomOrderPlace(v);
    // The body must reach the end of the room order even when that lies past the minimum length.
    // Three rooms need 4 + 4 * 3 = 16 bytes from place on.
    size_t size = std::max<size_t>(GEN8_MinimumLength(v), place + 4 + 4 * h.roomOrder.size());
    c.body.assign(size, 0);
    c.body[0] = h.debugOff;
    c.body[1] = h.version;
    c.strings.emplace_back(4, h.gameName);
    c.strings.emplace_back(8, h.configName);
    c.Put(12, h.lastInstanceId);
    c.Put(16, h.lastTileId);
    c.Put(20, h.gameId);
    // A text noted for word 40 in an old version would be patched in Build over the room order,
    // although the order is written last in this function. Hence the version test here and the one
    // for word 100.
    if (v > 7) c.strings.emplace_back(40, h.projectName); // up to 7 the room order lies there
    c.Put(44, 1);                                         // major version; the other version words stay 0
    if (v >= 8)
    {
        c.Put(60, h.windowWidth);
        c.Put(64, h.windowHeight);
        c.Put(68, h.flags);
    }
    if (v >= 10 && v <= 14) c.strings.emplace_back(100, h.displayName); // above 14 the order lies there
    if (v >= 12)
    {
        // The 64-bit mask is split with its low half first: bit 0 lands in the word at 112, bit 32
        // in bit 0 of the word at 116.
        c.Put(112, static_cast<uint32_t>(h.featureMask));
        c.Put(116, static_cast<uint32_t>(h.featureMask >> 32));
    }
    if (v >= 13) c.Put(120, h.steamAppId);
    // The room order goes last: in old versions it overlaps fields written above.
    c.Put(place, static_cast<uint32_t>(h.roomOrder.size()));
    for (size_t i = 0; i < h.roomOrder.size(); ++i)
        c.Put(place + 4 + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(h.roomOrder[i]));
    return c;
}

// Words are appended in sequence, so inserting or dropping one shifts every later field. The count
// of constants lands at 60 and constant i has its name at 64 + 8 * i and its value 4 bytes after.
Chunk WriteOptions(const FormOptions& o)
{
    Chunk c = MakeChunk("OPTN");
    c.U32(0x80000000u);
    c.U32(o.layoutVersion);
    c.U32(o.flags);
    c.U32(0);
    c.I32(o.scale);
    c.U32(o.windowColour);
    c.I32(o.colourDepth);
    c.I32(o.resolution);
    c.I32(o.frequency);
    c.U32(0); // 36
    c.U32(0); // 40
    c.U32(0); // 44
    c.U32(0); // 48
    c.U32(0); // 52: data offset, none
    c.U32(0); // 56
    c.U32(static_cast<uint32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants)
    {
        c.Str(name);
        c.Str(value);
    }
    return c;
}

// A "count, then count offsets" list whose records follow it in the same body.
template <typename T, typename F>
void WriteRecordList(Chunk& c, const std::vector<std::optional<T>>& items, F record)
{
    // The count includes empty items, so an item's index stays its place in the table. In a body
    // that starts with this list, three items with the second one empty give the count 3, slots at
    // 4, 8 and 12, and the first record at 16; the slot at 8 stays 0.
    c.U32(static_cast<uint32_t>(items.size()));
    // All slots are reserved before the first record is written, because the offsets must lie side
    // by side.
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < items.size(); ++i)
        slots.push_back(c.Slot());
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (!items[i]) continue; // offset 0: an empty slot
        c.Point(slots[i], c.Pos());
        // A record may itself write a nested list into the same body, since slots are kept as
        // positions and not as pointers.
        record(*items[i]);
    }
}

// A chunk that is one such list.
template <typename T, typename F>
Chunk WriteTable(const char* tag, const std::vector<std::optional<T>>& items, F record)
{
    Chunk c = MakeChunk(tag);
    WriteRecordList(c, items, [&](const T& item) { record(c, item); });
    return c;
}

// Code by index, or a source-text game's code as the offset of its text.
void CodeWord(Chunk& c, int32_t codeIndex, const std::string& text)
{
    // The text wins over the index whenever it is not empty. Nothing in the word itself tells
    // which of the two it holds.
    if (!text.empty())
        c.Str(text);
    else
        c.I32(codeIndex);
}

// An action list of one action whose code is codeIndex or text (the form an event record's list
// takes).
void WriteActionList(Chunk& c, int32_t codeIndex, const std::string& text)
{
    c.U32(1);
    uint32_t actionSlot = c.Slot();
    c.Point(actionSlot, c.Pos());
    // Eight zero words place the code word 32 bytes into the action.
    for (int w = 0; w < 8; ++w)
        c.U32(0); // the action's other fields: open, zero
    CodeWord(c, codeIndex, text);
}

// Times and offsets alternate here, so WriteRecordList does not fit. With two moments the pairs
// lie at 8 and 16 of the record and the first action list at 24. Moments are written in the order
// given, without sorting.
void WriteTimeLine(Chunk& c, const FormTimeLine& t)
{
    c.Str(t.name);
    c.U32(static_cast<uint32_t>(t.moments.size()));
    std::vector<uint32_t> slots;
    for (const FormMoment& m : t.moments)
    {
        c.I32(m.time);
        slots.push_back(c.Slot());
    }
    for (size_t i = 0; i < t.moments.size(); ++i)
    {
        c.Point(slots[i], c.Pos());
        WriteActionList(c, t.moments[i].codeIndex, t.moments[i].text);
    }
}

// The version decides which words exist. The eight common words take 32 bytes, the physics block
// from version 6 adds 36, and version 9 adds 12 more, so the points start at 68 or 80. Below
// version 6 the physics values and points are left out.
void WriteObject(Chunk& c, const FormObject& o, int32_t version)
{
    c.Str(o.name);
    c.I32(o.sprite);
    c.U32(o.visible);
    c.U32(o.solid);
    c.I32(o.depth);
    c.U32(o.persistent);
    c.I32(o.parent);
    c.I32(o.mask);
    if (version >= 6)
    {
        c.U32(o.usesPhysics);
        c.U32(o.sensor);
        c.I32(o.shape);
        c.F32(o.density);
        c.F32(o.restitution);
        c.I32(o.group);
        c.F32(o.linearDamping);
        c.F32(o.angularDamping);
        // The count of points stands before the version 9 words, the points themselves after them.
        c.U32(static_cast<uint32_t>(o.points.size()));
        if (version >= 9)
        {
            c.F32(o.friction);
            c.U32(o.awake);
            c.U32(o.kinematic);
        }
        for (const auto& [x, y] : o.points)
            c.F32(x), c.F32(y);
    }
    // This count, the slot array and the loop below must all match the size of FormObject::events.
    c.U32(12);
    uint32_t typeSlots[12];
    for (uint32_t& s : typeSlots)
        s = c.Slot();
    for (int type = 0; type < 12; ++type)
    {
        const auto& events = o.events[type];
        // A type without events still gets a list: its slot points at a zero count and is not 0
        // itself.
        c.Point(typeSlots[type], c.Pos());
        c.U32(static_cast<uint32_t>(events.size()));
        std::vector<uint32_t> eventSlots;
        for (size_t i = 0; i < events.size(); ++i)
            eventSlots.push_back(c.Slot());
        for (size_t i = 0; i < events.size(); ++i)
        {
            c.Point(eventSlots[i], c.Pos());
            // The number is followed directly by the action list, so within an event record the
            // count is at 4, the action's offset at 8, the action at 12 and its code word at 12 +
            // 32 = 44.
            c.I32(events[i].number);
            WriteActionList(c, events[i].codeIndex, events[i].text);
        }
    }
}

void WriteRoom(Chunk& c, const FormRoom& r, int32_t version)
{
    c.Str(r.name);
    // A missing caption is offset 0, while a caption that is present but empty points at an empty
    // text in STRG.
    if (r.caption)
        c.Str(*r.caption);
    else
        c.U32(0);
    c.I32(r.width);
    c.I32(r.height);
    c.I32(r.speed);
    c.U32(r.persistent ? 1 : 0);
    c.U32(r.colour);
    c.U32(r.showColour ? 1 : 0);
    if (!r.creationText.empty())
        c.Str(r.creationText); // a source-text game: the text's offset in place of a code index
    else
        c.I32(r.creationCode);
    c.U32(r.flags);
    // The slots stand in the order backgrounds, views, instances, tiles, and the list calls below
    // rely on those indexes. They are reserved here because the physics fields, when written, come
    // between them and the lists.
    uint32_t lists[4];
    for (uint32_t& l : lists)
        l = c.Slot();
    if (version >= 6)
    {
        c.U32(r.physics ? 1 : 0);
        for (int i = 0; i < 4; ++i)
            c.U32(0); // skipped by the runner
        c.F32(r.gravityX);
        c.F32(r.gravityY);
        c.F32(r.pixelToMetre);
    }
    // Each list: count, then the offsets of its records, then the records.
    auto list = [&c](uint32_t slot, size_t count, auto record) {
        // An empty list still writes its count, so the room's slot points at a 0 word.
        c.Point(slot, c.Pos());
        c.U32(static_cast<uint32_t>(count));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < count; ++i)
            slots.push_back(c.Slot());
        for (size_t i = 0; i < count; ++i)
        {
            c.Point(slots[i], c.Pos());
            record(i);
        }
    };
    list(lists[0], r.backgrounds.size(), [&](size_t i) {
        const FormRoomBackground& b = r.backgrounds[i];
        // The order of this braced list is the record's layout: ten words, 40 bytes. The view and
        // tile records below depend on their lists in the same way.
        for (int32_t v : {b.visible, b.foreground, b.index, b.x, b.y, b.htiled, b.vtiled, b.hspeed, b.vspeed, b.stretch})
            c.I32(v);
    });
    list(lists[1], r.views.size(), [&](size_t i) {
        const FormRoomView& v = r.views[i];
        for (int32_t w : {v.visible, v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                          v.vborder, v.hspeed, v.vspeed, v.object})
            c.I32(w);
    });
    list(lists[2], r.instances.size(), [&](size_t i) {
        const FormRoomInstance& n = r.instances[i];
        c.I32(n.x);
        c.I32(n.y);
        c.I32(n.object);
        c.I32(n.id);
        if (!n.creationText.empty())
            c.Str(n.creationText);
        else
            c.I32(n.creationCode);
        c.F32(n.xscale);
        c.F32(n.yscale);
        c.U32(n.colour);
        c.F32(n.rotation);
    });
    list(lists[3], r.tiles.size(), [&](size_t i) {
        const FormRoomTile& t = r.tiles[i];
        for (int32_t v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
            c.I32(v);
        c.F32(t.xscale);
        c.F32(t.yscale);
        c.U32(t.colour);
    });
}
// --- EXTN: packages, their files and their functions, each a record list ---------------------------
void TextOrNone(Chunk& c, const std::string& text)
{
    // Offset 0 stands for no text, and such a text adds nothing to STRG.
    if (text.empty())
        c.U32(0);
    else
        c.Str(text);
}

void WriteExtensionFunction(Chunk& c, const FormExtensionFunction& f)
{
    TextOrNone(c, f.name);
    c.I32(f.id);
    c.I32(f.callType);
    c.I32(f.resultKind);
    TextOrNone(c, f.externalName);
    c.I32(f.argCount);
    // Given kinds are written as they are, whatever argCount says. Without them an argCount of 3
    // yields the words 2, 2, 2, and an argCount of -1 yields none, since the loop does not run.
    if (!f.argKinds.empty())
        for (int32_t kind : f.argKinds)
            c.I32(kind);
    else
        for (int32_t i = 0; i < f.argCount; ++i)
            c.I32(2);
}

// Files nest inside packages and functions inside files, all in the one EXTN body, so every offset
// is patched against the same base. An empty file or function keeps its index with offset 0.
void WriteExtensionPackage(Chunk& c, const FormExtensionPackage& p)
{
    TextOrNone(c, p.folder);
    TextOrNone(c, p.name);
    TextOrNone(c, p.third);
    WriteRecordList(c, p.files,
                    [&c](const FormExtensionFile& f)
                    {
                        TextOrNone(c, f.fileName);
                        TextOrNone(c, f.finalName);
                        TextOrNone(c, f.initName);
                        c.I32(f.kind);
                        WriteRecordList(c, f.functions,
                                        [&c](const FormExtensionFunction& fn) { WriteExtensionFunction(c, fn); });
                    });
}
} // namespace

// The bytes are not patched later, so any container offsets inside them must already be final.
void FormWriter::AddRawChunk(const char tag[4], std::vector<uint8_t> body)
{
    RawChunk r;
    memcpy(r.tag, tag, 4);
    r.body = std::move(body);
    m_raw.push_back(std::move(r));
}

// The reference points into the objects vector. Adding another object may move the storage, so
// finish with it before the next addition.
FormObject& FormWriter::AddObject(const std::string& name, int32_t parent)
{
    FormObject o;
    o.name = name;
    o.parent = parent;
    objects.emplace_back(std::move(o));
    return *objects.back();
}

// The room is not entered in header.roomOrder; the caller does that.
void FormWriter::AddRoom(const std::string& name)
{
    FormRoom r;
    r.name = name;
    rooms.emplace_back(std::move(r));
}

// The order of the phases matters: STRG is built after the chunks whose texts it collects, layout
// needs every body at its final size, and the reference chains need the final offsets. The chunks
// are local copies, so the description is left unchanged.
std::vector<uint8_t> FormWriter::Build() const
{
    const int32_t version = header.version;
    std::vector<Chunk> chunks;
    chunks.push_back(WriteHeader(header));
    if (writeOptions) chunks.push_back(WriteOptions(options));
    if (!extensions.empty())
        chunks.push_back(WriteTable("EXTN", extensions,
                                    [](Chunk& c, const FormExtensionPackage& p) { WriteExtensionPackage(c, p); }));
    for (const RawChunk& r : m_raw)
    {
        Chunk c = MakeChunk(r.tag);
        c.body = r.body;
        chunks.push_back(std::move(c));
    }

    // SCPT, OBJT and ROOM are written even when they have no items, as a lone zero count, while
    // EXTN and TMLN are left out.
    chunks.push_back(WriteTable("SCPT", scripts,
                                [](Chunk& c, const FormScript& s)
                                {
                                    c.Str(s.name);
                                    CodeWord(c, s.codeIndex, s.text);
                                }));
    if (!timeLines.empty())
        chunks.push_back(
            WriteTable("TMLN", timeLines, [](Chunk& c, const FormTimeLine& t) { WriteTimeLine(c, t); }));
    chunks.push_back(WriteTable("OBJT", objects,
                                [version](Chunk& c, const FormObject& o) { WriteObject(c, o, version); }));
    chunks.push_back(
        WriteTable("ROOM", rooms, [version](Chunk& c, const FormRoom& r) { WriteRoom(c, r, version); }));

    // CODE: count, offsets, then entries {name, length, byte code}.
    size_t codeChunk = chunks.size();
    // Start of each code entry within the CODE body, needed again when the reference chains are
    // written.
    std::vector<uint32_t> codeEntryAt;
    {
        Chunk c = MakeChunk("CODE");
        // Without code the chunk is present but has no body at all, not even a count.
        if (!code.empty())
        {
            c.U32(static_cast<uint32_t>(code.size()));
            std::vector<uint32_t> slots;
            for (size_t i = 0; i < code.size(); ++i)
                slots.push_back(c.Slot());
            for (size_t i = 0; i < code.size(); ++i)
            {
                c.Point(slots[i], c.Pos());
                codeEntryAt.push_back(c.Pos());
                c.Str(code[i].name);
                c.U32(static_cast<uint32_t>(code[i].bytes.size()));
                c.body.insert(c.body.end(), code[i].bytes.begin(), code[i].bytes.end());
            }
        }
        chunks.push_back(std::move(c));
    }
    // VARI and FUNC records; their reference chains are patched after layout.
    size_t variChunk = chunks.size();
    // VARI must come directly before FUNC, since the chain step finds FUNC at variChunk + 1.
    for (const auto* list : {&variables, &functions})
    {
        Chunk c = MakeChunk(list == &variables ? "VARI" : "FUNC");
        for (const FormNameRecord& r : *list)
        {
            c.Str(r.name);
            c.U32(static_cast<uint32_t>(r.references.size()));
            // Place of the first reference, filled in after layout. Each record is 12 bytes, so
            // record r has this word at 12 * r + 8.
            c.U32(0);
        }
        chunks.push_back(std::move(c));
    }
    // STRG: the fixed strings first (byte code names them by index), then every referenced text
    // once, in order of first use.
    std::vector<std::string> texts;
    std::map<std::string, size_t> textIndex;
    for (const std::string& fixed : strings)
    {
        // A repeated fixed string keeps its own entry so that indexes hold, but lookups find the
        // first one: for "a", "b", "a" three entries are written and "a" maps to 0.
        textIndex.emplace(fixed, texts.size());
        texts.push_back(fixed);
    }
    for (const Chunk& c : chunks)
        for (const auto& s : c.strings)
            if (textIndex.emplace(s.second, texts.size()).second) texts.push_back(s.second);
    Chunk strg = MakeChunk("STRG");
    strg.U32(static_cast<uint32_t>(texts.size()));
    std::vector<uint32_t> textSlots;
    for (size_t i = 0; i < texts.size(); ++i)
        textSlots.push_back(strg.Slot());
    std::vector<uint32_t> textAt;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        strg.Point(textSlots[i], strg.Pos());
        strg.U32(static_cast<uint32_t>(texts[i].size()));
        // Taken after the length word: references from other chunks point at the first character,
        // while STRG's own table points at the length. "game" takes 4 + 4 + 1 = 9 bytes, as the
        // closing NUL is not counted in its length.
        textAt.push_back(strg.Pos());
        strg.body.insert(strg.body.end(), texts[i].begin(), texts[i].end());
        strg.body.push_back(0);
    }
    chunks.push_back(std::move(strg));

    // Layout.
    std::vector<uint32_t> bodyAt;
    // Skips the FORM tag and size. If the first body has 20 bytes, it starts at 16, the next
    // chunk's head at 36 and that chunk's body at 44.
    uint32_t pos = 8;
    for (const Chunk& c : chunks)
    {
        bodyAt.push_back(pos + 8);
        pos += 8 + static_cast<uint32_t>(c.body.size());
    }
    std::vector<uint8_t> out(pos, 0);
    memcpy(out.data(), "FORM", 4);
    Form_PutU32(out.data() + 4, pos - 8);
    // Holds because STRG was pushed last.
    uint32_t strgAt = bodyAt.back();
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        Chunk& c = chunks[k];
        // Body positions become container offsets here: target 24 in a body at 44 is written as
        // 68. This must precede the copy into out below.
        for (const auto& [at, target] : c.locals)
            c.Put(at, bodyAt[k] + target);
        // Every noted text was entered in textIndex while STRG was built, so this lookup finds an
        // entry and adds none.
        for (const auto& [at, text] : c.strings)
            c.Put(at, strgAt + textAt[textIndex[text]]);
        uint8_t* head = out.data() + bodyAt[k] - 8;
        memcpy(head, c.tag, 4);
        Form_PutU32(head + 4, static_cast<uint32_t>(c.body.size()));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.body.empty()) memcpy(head + 8, c.body.data(), c.body.size());
    }

    // Reference chains: each operand word holds the distance to the next reference (the last 0);
    // the record holds the first reference.
    for (int list = 0; list < 2; ++list)
    {
        const auto& records = list == 0 ? variables : functions;
        uint32_t recordsAt = bodyAt[variChunk + list];
        for (size_t r = 0; r < records.size(); ++r)
        {
            const auto& refs = records[r].references;
            // The 8 skips the entry's name and length words. With the CODE body at 100, an entry
            // at 12 and a reference at 4, the instruction is at 124 and its operand at 128. A code
            // index without an entry makes at() throw.
            std::vector<uint32_t> absolute;
            for (const FormReference& ref : refs)
                absolute.push_back(bodyAt[codeChunk] + codeEntryAt.at(static_cast<size_t>(ref.code)) + 8 +
                                   ref.offset);
            // A name without references keeps the 0 written earlier.
            if (!absolute.empty()) Form_PutU32(out.data() + recordsAt + 12 * r + 8, absolute[0]);
            for (size_t i = 0; i < absolute.size(); ++i)
            {
                // References are linked in the order given, so a distance can be negative: 124,
                // 140, 132 give 16, -8 and 0.
                int32_t distance =
                    i + 1 < absolute.size() ? static_cast<int32_t>(absolute[i + 1] - absolute[i]) : 0;
                uint8_t* operand = out.data() + absolute[i] + 4;
                // A variable's operand keeps its top three bits and takes the distance in the low
                // 29, so -8 is stored as 0x1FFFFFF8. A function's operand is replaced whole.
                uint32_t word = Form_U32(operand);
                if (list == 0)
                    word = (word & 0xE0000000u) | (static_cast<uint32_t>(distance) & 0x1FFFFFFFu);
                else
                    word = static_cast<uint32_t>(distance);
                Form_PutU32(operand, word);
            }
        }
    }
    return out;
}

std::vector<uint8_t> FormDebugFile::Build() const
{
    // Each chunk: u32 count, then its records; texts and tables follow the records, and records
    // name them by offset from the file start (0: none).
    std::vector<Chunk> chunks;
    // Padding keeps the next record on a multiple of four within the body: "abcd" takes 4 + 4 + 1
    // bytes and is filled up to 12.
    auto text = [](Chunk& c, const std::string& t)
    {
        c.U32(static_cast<uint32_t>(t.size()));
        c.body.insert(c.body.end(), t.begin(), t.end());
        c.body.push_back(0);
        while (c.body.size() % 4 != 0) c.body.push_back(0);
    };
    for (const char* tag : {"DBGI", "SCPT"})
    {
        // The first letter alone selects what the pass writes: line tables for DBGI, sources for
        // SCPT. Both tables are indexed by code index.
        const bool lines = tag[0] == 'D';
        Chunk c = MakeChunk(tag);
        c.U32(static_cast<uint32_t>(code.size()));
        std::vector<uint32_t> slots;
        for (size_t i = 0; i < code.size(); ++i) slots.push_back(c.Slot());
        for (size_t i = 0; i < code.size(); ++i)
        {
            // An entry without the wanted part keeps offset 0. A source that is set but empty is
            // still written, as a text of length 0.
            if (lines && !code[i].lines.empty())
            {
                c.Point(slots[i], c.Pos());
                // Counts single numbers, not pairs: a table of two pairs has the count 4.
                c.U32(static_cast<uint32_t>(code[i].lines.size()));
                for (int32_t v : code[i].lines) c.I32(v);
            }
            else if (!lines && code[i].source)
            {
                c.Point(slots[i], c.Pos());
                text(c, *code[i].source);
            }
        }
        chunks.push_back(std::move(c));
    }
    // Each id is followed by its name's slot, so ids and offsets alternate, and the names come
    // after the whole table.
    Chunk inst = MakeChunk("INST");
    inst.U32(static_cast<uint32_t>(instanceNames.size()));
    std::vector<uint32_t> nameSlots;
    for (const auto& [id, name] : instanceNames)
    {
        inst.I32(id);
        nameSlots.push_back(inst.Slot());
    }
    for (size_t i = 0; i < instanceNames.size(); ++i)
    {
        inst.Point(nameSlots[i], inst.Pos());
        text(inst, instanceNames[i].second);
    }
    chunks.push_back(std::move(inst));

    uint32_t pos = 8;
    std::vector<uint32_t> bodyAt;
    for (const Chunk& c : chunks)
    {
        bodyAt.push_back(pos + 8);
        pos += 8 + static_cast<uint32_t>(c.body.size());
    }
    std::vector<uint8_t> out(pos, 0);
    memcpy(out.data(), "FORM", 4);
    Form_PutU32(out.data() + 4, pos - 8);
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        Chunk& c = chunks[k];
        for (const auto& [at, target] : c.locals) c.Put(at, bodyAt[k] + target);
        uint8_t* head = out.data() + bodyAt[k] - 8;
        memcpy(head, c.tag, 4);
        Form_PutU32(head + 4, static_cast<uint32_t>(c.body.size()));
        if (!c.body.empty()) memcpy(head + 8, c.body.data(), c.body.size());
    }
    return out;
}

// Walks from chunk head to chunk head by the stored sizes and stops when fewer than 8 bytes
// remain. A result of 0 cannot be mistaken for a body, since the first one starts at 16.
uint32_t FormWriter_ChunkBodyAt(const std::vector<uint8_t>& data, const char* tag)
{
    for (size_t pos = 8; pos + 8 <= data.size(); pos += 8 + Form_U32(data.data() + pos + 4))
        if (std::memcmp(data.data() + pos, tag, 4) == 0) return uint32_t(pos + 8);
    return 0;
}

std::vector<uint8_t> FormWriter_TakeChunk(ChunkOut& out)
{
    // The copy must come before the free, which releases the block that out.data points to.
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    ChunkOut_Free(out);
    return bytes;
}
