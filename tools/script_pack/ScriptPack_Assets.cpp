// ScriptPack_Assets: the files a description names (PNG images and strips, WAV and Ogg sounds,
// TrueType fonts) and the container that carries them. Every image gets a texture page of its
// own: a sprite's strip is one page with an entry per frame, a background or a font's glyph sheet
// one page with one entry.
#include "ScriptPack_Local.h"

#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Linux/Platform.h"
#include "Path/Path_Write.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// What the runner's textures hold each way; the decoder refuses anything larger.
constexpr uint32_t kMaxImageSide = 8192;

std::string PathOf(const ScriptPackGame& game, const std::string& file)
{
    // An absolute name, or any name when no folder is set, is used as it stands. Otherwise
    // "art/a.png" in folder "game" becomes "game/art/a.png".
    if (game.folder.empty() || (!file.empty() && file[0] == '/')) return file;
    return game.folder + "/" + file;
}

// Whether a relative name climbs above its folder by its own words ("../x", "a/../../x").
bool ClimbsOut(const std::string& file)
{
    // Depth counts the folders entered so far; empty parts and "." leave it alone. "a/../../x"
    // goes 1, 0, -1 and is refused at the second "..", while "a/../b" goes 1, 0, 1 and passes.
    // Links are not seen here, so File also checks the real path.
    int depth = 0;
    // After the last part, at becomes size + 1 and ends the loop. An empty name is looked at once
    // as one empty part and gives false.
    for (size_t at = 0; at <= file.size();)
    {
        size_t end = file.find('/', at);
        if (end == std::string::npos) end = file.size();
        const std::string part = file.substr(at, end - at);
        if (part == "..")
        {
            if (--depth < 0) return true;
        }
        else if (!part.empty() && part != ".")
            ++depth;
        at = end + 1;
    }
    return false;
}

// A PNG's size from its header, before any decoding.
bool PngSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes are the signature (8), the chunk length (4), "IHDR" (4), the width (4) and the
    // height (4), so the reads at 16 and 20 below stay inside the data. False means "not a PNG
    // header", which Image leaves to the decoder to judge.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return false;
    // PNG stores its numbers with the highest byte first, so they are put together byte by byte
    // whatever the order of the machine.
    auto be = [&](size_t at)
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    width = be(16), height = be(20);
    return true;
}

// Fills a PackAssets from the description, stopping at the first error with what was read so far
// left in it. Sprites, backgrounds and fonts share the pages and entries lists and refer to each
// other by index, so these lists may only grow at the end while reading. File offsets are left to
// PackAssets_Container.
class Reader
{
  public:
    Reader(const ScriptPackGame& game, PackAssets& assets, std::string& error)
        : m_game(game), m_assets(assets), m_error(error)
    {
    }

    bool Read()
    {
        for (const ScriptPackSprite& s : m_game.sprites)
            if (!Sprite(s)) return false;
        for (const ScriptPackFile& b : m_game.backgrounds)
            if (!Background(b)) return false;
        for (const ScriptPackFont& f : m_game.fonts)
            if (!Font(f)) return false;
        for (const ScriptPackFile& s : m_game.sounds)
            if (!Sound(s)) return false;
        for (const ScriptPackPath& p : m_game.paths)
        {
            // Points are stored as three floats each (x, y, speed), so fewer than 3 floats means
            // there is no whole point.
            if (p.points.size() < 3) return Fail(p.line, "a path needs at least one @point");
            // pathNames runs parallel to paths: the container takes the name of path i from
            // pathNames[i].
            m_assets.pathNames.push_back(p.name);
            m_assets.paths.push_back(p);
        }
        return true;
    }

  private:
    const ScriptPackGame& m_game;
    PackAssets& m_assets;
    std::string& m_error;

    std::string m_folder; // the description's folder with every link resolved, once asked for

    // The result is false in all cases, so a caller can set the error and leave with one return,
    // or use it as the right side of an ||.
    bool Fail(int line, const std::string& message)
    {
        m_error = m_game.descriptionName + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    // Reads a file the description names. A relative name stays within the description's folder:
    // by its words before the file is opened, and by the real path of the file opened, since a
    // link on the way may lead elsewhere.
    bool File(int line, const std::string& file, std::vector<uint8_t>& bytes)
    {
        // An empty name counts as relative and so goes through the folder checks too.
        const bool relative = file.empty() || file[0] != '/';
        const std::string outside = file + " lies outside the description's folder";
        if (relative && ClimbsOut(file)) return Fail(line, outside);
        std::string problem, real;
        // The real path is asked for just when the name is relative; an absolute name is not held
        // to the folder and returns right after the read.
        if (!ScriptPack_ReadFile(PathOf(m_game, file), bytes, problem, relative ? &real : nullptr))
            return Fail(line, problem);
        if (!relative) return true;
        // Resolved at the first relative file and kept for the later ones. An empty folder stands
        // for the working folder, hence ".".
        if (m_folder.empty())
        {
            char folder[kFilePathMax];
            if (!Path_Resolve(folder, sizeof folder, m_game.folder.empty() ? "." : m_game.folder.c_str()))
                return Fail(line, "cannot find the description's folder");
            m_folder = folder;
        }
        // Both sides are real paths with links resolved, so they can be compared. By now bytes is
        // already filled, but a false result makes the callers drop it.
        return Path_IsInside(real.c_str(), m_folder.c_str()) || Fail(line, outside);
    }

    bool Image(int line, const std::string& file, PackImage& out)
    {
        std::vector<uint8_t> bytes;
        if (!File(line, file, bytes)) return false;
        uint32_t width = 0, height = 0;
        // The size is tested on the header so that a small file claiming a huge picture is refused
        // before memory is taken for its pixels. Data without a PNG header skips this test and
        // goes on to the decoder.
        if (PngSize(bytes, width, height) && (width > kMaxImageSide || height > kMaxImageSide))
            return Fail(line, file + " is " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels, over the limit of 8192 pixels each way");
        uint32_t* pixels = nullptr;
        int format = 0;
        if (!Image_Decode(bytes.data(), bytes.size(), &pixels, &out.width, &out.height, &format) || !pixels)
            return Fail(line, file + " is not an image this tool reads (PNG)");
        // The decoder's buffer is copied into the vector and then given back through
        // MemoryManager_Free, so the PackImage owns its pixels.
        out.pixels.assign(pixels, pixels + size_t(out.width) * size_t(out.height));
        MemoryManager_Free(pixels);
        return true;
    }

    // Adds an entry for the rectangle of the page; answers its index.
    int32_t Entry(int32_t page, int x, int y, int w, int h)
    {
        // The eleven values are 16-bit: the place and size on the page, a zero offset, the same
        // size twice more, and the page index. Repeating the size means the picture is neither
        // trimmed nor scaled.
        const int16_t sw = int16_t(w), sh = int16_t(h);
        m_assets.entries.push_back({int16_t(x), int16_t(y), sw, sh, 0, 0, sw, sh, sw, sh, int16_t(page)});
        return int32_t(m_assets.entries.size() - 1);
    }

    bool Sprite(const ScriptPackSprite& s)
    {
        PackImage strip;
        if (!Image(s.line, s.file, strip)) return false;
        // A strip must divide evenly: 96 pixels with 3 frames gives frames 32 wide, while 100
        // pixels leaves a remainder of 1 and is refused.
        if (strip.width % s.frames != 0)
            return Fail(s.line, s.file + " is " + std::to_string(strip.width) + " pixels wide, not " +
                                    std::to_string(s.frames) + " frames of one width");
        SpriteRecordDesc r;
        r.name = s.name;
        r.width = strip.width / s.frames, r.height = strip.height;
        r.xOrigin = s.xOrigin, r.yOrigin = s.yOrigin;
        // The strip is added to pages at the end of this method, so the present count is the index
        // it will get. Nothing may add a page in between.
        const int32_t page = int32_t(m_assets.pages.size());
        // Masks from the opaque pixels; the box around them over every frame.
        int left = r.width, top = r.height, right = -1, bottom = -1;
        for (int32_t f = 0; f < s.frames; ++f)
        {
            // This is an index into entries for now; PackAssets_Container turns it into a file
            // offset.
            r.frameEntries.push_back(uint32_t(Entry(page, f * r.width, 0, r.width, r.height)));
            std::vector<uint8_t> mask(size_t(r.width) * size_t(r.height), 0);
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x)
                {
                    // Frames lie side by side, so frame 2 of width 32 has its column 5 at strip
                    // column 2 * 32 + 5 = 69. Rows step by the strip's width, not the frame's.
                    const uint32_t argb = strip.pixels[size_t(y) * size_t(strip.width) + size_t(f * r.width + x)];
                    // Any alpha above 0 counts as opaque, even 1. Full marks each pixel solid,
                    // which makes the box below the whole frame.
                    const bool solid = s.mask == ScriptPackMask::Full || (argb >> 24) != 0;
                    mask[size_t(y) * size_t(r.width) + size_t(x)] = solid;
                    if (!solid) continue;
                    // The four edges are carried over from frame to frame, so the sprite gets one
                    // box that covers the solid pixels of all its frames.
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            r.masks.push_back(std::move(mask));
        }
        // right starts at -1 and can only rise, so it is still negative exactly when no pixel was
        // solid.
        if (right < 0) left = top = right = bottom = 0; // nothing opaque: a one-pixel box
        r.bboxLeft = left, r.bboxTop = top, r.bboxRight = right, r.bboxBottom = bottom;
        r.bboxMode = s.mask == ScriptPackMask::Full ? 1 : 0;
        // Masks are stored for Box and Full as well; this flag is what sets Precise apart from
        // them.
        r.precise = s.mask == ScriptPackMask::Precise;
        m_assets.sprites.push_back(std::move(r));
        // The strip is moved away last because the loop above reads its pixels.
        m_assets.pages.push_back(std::move(strip));
        return true;
    }

    bool Background(const ScriptPackFile& b)
    {
        PackImage image;
        if (!Image(b.line, b.file, image)) return false;
        BackgroundRecordDesc r;
        r.name = b.name;
        r.transparent = true;
        // The entry is made before the page is added, so the page count is the index of the coming
        // page. backgroundEntry runs parallel to backgrounds.
        m_assets.backgroundEntry.push_back(Entry(int32_t(m_assets.pages.size()), 0, 0, image.width, image.height));
        m_assets.backgrounds.push_back(r);
        m_assets.pages.push_back(std::move(image));
        return true;
    }

    bool Font(const ScriptPackFont& f)
    {
        FontRecordDesc record;
        FontSheet sheet;
        std::vector<uint8_t> bytes;
        if (!File(f.line, f.file, bytes)) return false;
        const std::string path = PathOf(m_game, f.file);
        // The path has passed File's checks by now, and the bytes read there are handed over
        // together with it.
        if (!Font_BuildFromTTF(path.c_str(), f.name.c_str(), f.size, f.bold, f.italic, f.first, f.last,
                               &record, &sheet, &bytes))
            return Fail(f.line, "font " + f.name + " could not be rendered from " + path);
        // Entry needs the sheet's size and the index of the page about to be added, so it comes
        // before the sheet goes into pages. fontEntry runs parallel to fonts.
        m_assets.fontEntry.push_back(Entry(int32_t(m_assets.pages.size()), 0, 0, sheet.width, sheet.height));
        m_assets.fonts.push_back(std::move(record));
        m_assets.pages.push_back({std::move(sheet.pixels), sheet.width, sheet.height});
        return true;
    }

    bool Sound(const ScriptPackFile& s)
    {
        std::vector<uint8_t> bytes;
        if (!File(s.line, s.file, bytes)) return false;
        const bool ogg = s.file.compare(s.file.size() - 4, 4, ".ogg") == 0;
        // The ending of the name picks the format and the first bytes must agree with it: Ogg data
        // named "hit.wav" is refused as not a WAV file. Names not ending in ".ogg" are held to be
        // WAV.
        const bool valid = ogg ? bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0
                               : bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                                     std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
        if (!valid) return Fail(s.line, s.file + (ogg ? " is not an Ogg file" : " is not a WAV file"));
        // A WAV must also get through PackWav_Prepare before it is stored; Ogg data is stored as
        // read.
        if (std::string problem; !ogg && !PackWav_Prepare(bytes, problem))
            return Fail(s.line, s.file + " " + problem);
        SoundEntryDesc d;
        d.kind = ogg ? 102 : 101; // Ogg Vorbis decoded when played; WAV as it is
        d.extension = ogg ? ".ogg" : ".wav";
        d.volume = s.volume;
        d.group = 0;
        // The index these bytes get in audio, taken before they are added below. The AUDO chunk is
        // written in the same order, so the two agree.
        d.audioId = int32_t(m_assets.audio.size());
        m_assets.soundNames.push_back(s.name);
        // The stored file name comes from the sound's own name, not from its source: "snd_hit"
        // read from "sfx/hit.wav" becomes "snd_hit.wav".
        m_assets.soundFiles.push_back(s.name + d.extension);
        m_assets.sounds.push_back(d);
        m_assets.audio.push_back(std::move(bytes));
        return true;
    }
};

} // namespace

bool ScriptPack_ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem,
                         std::string* realPath)
{
    // On success problem is left untouched; the other results set it and fall out to the false
    // below.
    switch (Platform_ReadRegularFile(path.c_str(), kScriptPackFileLimit, bytes, realPath))
    {
    case PlatformRead::Ok:
        return true;
    case PlatformRead::NotRegular:
        problem = path + " is not a regular file";
        break;
    case PlatformRead::TooLarge:
        problem = path + " is larger than 256 MiB";
        break;
    case PlatformRead::CannotOpen:
    case PlatformRead::Failed:
        problem = "cannot read " + path;
        break;
    }
    return false;
}

bool PackAssets_Read(const ScriptPackGame& game, const PackNames&, PackAssets& assets, std::string& error)
{
    return Reader(game, assets, error).Read();
}

// Without art the container still has the resource names and records, but no frames, masks,
// texture pages or audio data. An empty result means the texture pages could not be encoded.
std::vector<uint8_t> PackAssets_Container(const FormWriter& form, const PackAssets& assets, bool withArt)
{
    // The chunk writers need to know where their body lies: the first build tells the second
    // (the sizes do not depend on it).
    static const char* const kTags[] = {"SOND", "AGRP", "SPRT", "BGND", "PATH", "FONT", "TPAG", "TXTR", "AUDO"};
    // A tag not yet known reads as 0, so the first pass writes placeholder offsets and the second
    // the real ones.
    std::map<std::string, uint32_t> at;
    std::vector<uint8_t> data;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Each pass starts from a fresh copy of the form; otherwise the second would add its
        // chunks after those of the first.
        FormWriter w = form;
        // The TPAG body is a count (4 bytes), one 4-byte offset per entry, then records of 22
        // bytes, eleven 16-bit values each. With the body at 1000 and 3 entries, entry 2 lies at
        // 1000 + 4 + 12 + 44 = 1060.
        auto entryAt = [&](size_t i) { return at["TPAG"] + 4 + 4 * uint32_t(assets.entries.size()) + uint32_t(i * 22); };
        // A copy, because the frame indices are overwritten with offsets below. Done in assets
        // itself, the second pass would take the first pass's offsets for indices.
        std::vector<SpriteRecordDesc> sprites = assets.sprites;
        for (SpriteRecordDesc& s : sprites)
        {
            for (uint32_t& e : s.frameEntries) e = entryAt(e);
            if (!withArt) s.frameEntries.clear(), s.masks.clear();
        }
        std::vector<BackgroundRecordDesc> backgrounds = assets.backgrounds;
        // With no TPAG chunk to point into, the offset is 0.
        for (size_t i = 0; i < backgrounds.size(); ++i)
            backgrounds[i].entryOffset = withArt ? entryAt(size_t(assets.backgroundEntry[i])) : 0;
        std::vector<FontRecordDesc> fonts = assets.fonts;
        for (size_t i = 0; i < fonts.size(); ++i)
            fonts[i].entryOffset = withArt ? entryAt(size_t(assets.fontEntry[i])) : 0;
        std::vector<SoundEntryDesc> sounds = assets.sounds;
        // The name pointers are set here and not while reading, since the lists of strings could
        // still grow then and move their text. assets does not change during this call, so they
        // stay valid.
        for (size_t i = 0; i < sounds.size(); ++i)
            sounds[i].name = assets.soundNames[i].c_str(), sounds[i].fileName = assets.soundFiles[i].c_str();
        std::vector<PathEntryDesc> paths;
        for (size_t i = 0; i < assets.paths.size(); ++i)
        {
            const ScriptPackPath& p = assets.paths[i];
            PathEntryDesc d;
            d.name = assets.pathNames[i].c_str();
            d.kind = p.smooth ? 1 : 0;
            d.closed = p.closed;
            d.precision = uint32_t(p.precision);
            // Points into assets, not into a copy, so it outlives this loop. Six floats make a
            // pointCount of 2.
            d.points = p.points.data();
            d.pointCount = int32_t(p.points.size() / 3);
            paths.push_back(d);
        }

        // One buffer serves the chunks in turn: each writer is followed at once by a take, before
        // the next one writes. The position handed to a writer must be that of its own tag, or the
        // offsets inside the chunk point elsewhere.
        ChunkOut out;
        Audio_WriteSOND(out, at["SOND"], sounds.data(), int32_t(sounds.size()));
        w.AddRawChunk("SOND", FormWriter_TakeChunk(out));
        AudioGroup_WriteAGRP(out, at["AGRP"], nullptr, 0);
        w.AddRawChunk("AGRP", FormWriter_TakeChunk(out));
        Sprite_WriteSPRT(out, at["SPRT"], sprites.data(), int32_t(sprites.size()));
        w.AddRawChunk("SPRT", FormWriter_TakeChunk(out));
        Background_WriteBGND(out, at["BGND"], backgrounds.data(), int32_t(backgrounds.size()));
        w.AddRawChunk("BGND", FormWriter_TakeChunk(out));
        Path_WritePATH(out, at["PATH"], paths.data(), int32_t(paths.size()));
        w.AddRawChunk("PATH", FormWriter_TakeChunk(out));
        Font_WriteFONT(out, at["FONT"], fonts.data(), int32_t(fonts.size()));
        w.AddRawChunk("FONT", FormWriter_TakeChunk(out));
        if (withArt)
        {
            TexturePage_WriteTPAG(out, at["TPAG"], assets.entries.data(), int32_t(assets.entries.size()));
            w.AddRawChunk("TPAG", FormWriter_TakeChunk(out));
            std::vector<TextureImageDesc> pages;
            for (const PackImage& p : assets.pages) pages.push_back({p.pixels.data(), p.width, p.height});
            // The page descriptions point at the pixels held in assets. If encoding fails, the
            // whole container is given up, already in the first pass.
            const bool encoded = TexturePage_WriteTXTR(out, at["TXTR"], pages.data(), int32_t(pages.size()));
            w.AddRawChunk("TXTR", FormWriter_TakeChunk(out));
            if (!encoded) return {};
            std::vector<AudioEntryDesc> audio;
            for (const auto& a : assets.audio) audio.push_back({a.data(), uint32_t(a.size())});
            Audio_WriteAUDO(out, at["AUDO"], audio.data(), int32_t(audio.size()));
            w.AddRawChunk("AUDO", FormWriter_TakeChunk(out));
        }
        data = w.Build();
        // Positions are read from the finished file, since each chunk's place depends on the sizes
        // of those before it.
        for (const char* tag : kTags) at[tag] = FormWriter_ChunkBodyAt(data, tag);
    }
    return data;
}
