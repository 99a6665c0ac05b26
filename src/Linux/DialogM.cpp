// The runner's dialog windows: an SDL window of its own, painted into its window surface with
// FreeType glyphs (DejaVu Sans), laid out from the dialog resources in dialog units of that font
// (x = units x average width / 4, y = units x line height / 8).
#include "Linux/Platform.h"
#include "Linux/Platform_Dialog.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns a dialog spec into a heap-allocated Dialog: Create builds the controls in pixels, opens
// the window and paints it. Handle feeds each window event to the controls, repaints, and leads
// through Press to End or AcceptFile, which set the ended flag and the answer. A modal dialog runs
// its own event loop until that flag is set; a modeless one waits for the main pump to pass events
// to this function, which then hands the answer to the stored callback. Both kinds share one font
// face, whose metrics must be loaded before any layout is done.
bool PlatformDialog_HandleEvent(const SDL_Event* e);

namespace
{
const char* const kFontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
constexpr int kFontPixels = 13;

// One struct serves every kind: text is a button's label, an edit's content, or the lines of a
// text or view, separated by carriage returns. A hidden control stays in the list but is skipped
// by Find, painting, clicks and the default key.
struct Control
{
    enum Kind
    {
        BUTTON,
        EDIT,
        TEXT,
        VIEW
    } kind;
    // Press and End choose what to do by these numbers, so an id changed in Build must change
    // there too.
    int id;
    std::string text;
    SDL_Rect r; // pixels
    bool isDefault = false, password = false, centred = false, hidden = false;
};

// One "description|pattern;pattern" pair of a file dialog's filter.
struct FilterPair
{
    std::string description;
    std::vector<std::string> patterns;
};

// Made by Create and freed by Destroy. The controls are not added to or removed after Build, so
// the focus index and pointers into the vector stay good for the dialog's life.
struct Dialog
{
    SDL_Window* window = nullptr;
    int kind = 0;
    int width = 0, height = 0;
    std::vector<Control> controls;
    int focus = -1; // index of the focused edit
    bool ended = false;
    // Button 0 means dismissed or refused, 1 means accepted.
    PlatformDialogAnswer answer{0, "", ""};
    int id = -1;
    PlatformDialogDone done = nullptr;
    // The error text that Copy puts on the clipboard, kept apart from the view's text; Clear
    // empties it, after which Copy does nothing.
    std::string errorText;
    // File dialogs.
    bool save = false;
    // Held without a trailing slash, except for the root itself.
    std::string folder;
    std::vector<FilterPair> filters; // at least one
    size_t filter = 0;               // the chosen pair, whose patterns list the folder
    std::vector<std::string> entries; // folders end in "/"
    // Index of the first entry shown; it counts entries, not pixels.
    int scroll = 0;
};

constexpr int kFolderText = 2001, kEntryList = 2002, kNameField = 2003, kUpButton = 2004, kTypeButton = 2006;

void ListFolder(Dialog& d, const std::string& folder);
std::vector<FilterPair> FilterPairs(const char* filter);
bool IsFolder(const std::string& path);
inline bool IsFolderPath(const std::string& path)
{
    return IsFolder(path);
}
bool RunModalDialog(const PlatformDialogSpec& spec, PlatformDialogAnswer* out);

FT_Library g_ft = nullptr;
FT_Face g_face = nullptr;
// Starting values only: LoadFont replaces them with the real metrics, and Units and all line
// spacing depend on them.
int g_avgWidth = 6, g_lineHeight = 15, g_ascender = 12;
Dialog* g_modeless = nullptr;
// The innermost running modal dialog; RunModalDialog keeps the one outside it in a local and puts
// it back afterwards.
Dialog* g_modal = nullptr;
void (*g_modalHook)() = nullptr;

// Succeeds at once when the face is already loaded. After a failure to find a font the FreeType
// library stays open, so a later call only tries the paths again.
bool LoadFont()
{
    if (g_face) return true;
    if (!g_ft && FT_Init_FreeType(&g_ft) != 0) return false;
    for (const char* path : kFontPaths)
        if (FT_New_Face(g_ft, path, 0, &g_face) == 0) break;
    if (!g_face) return false;
    FT_Set_Pixel_Sizes(g_face, 0, kFontPixels);
    // FreeType metrics are in 64ths of a pixel, so the shift by 6 gives whole pixels (832 becomes
    // 13). The descender is negative, so subtracting it below adds the depth under the baseline.
    g_ascender = int(g_face->size->metrics.ascender >> 6);
    g_lineHeight = int((g_face->size->metrics.ascender - g_face->size->metrics.descender) >> 6);
    // The average width of the letters, as dialog units take it.
    int total = 0;
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char* c = letters; *c; ++c)
        if (FT_Load_Char(g_face, FT_ULong(*c), FT_LOAD_DEFAULT) == 0) total += int(g_face->glyph->advance.x >> 6);
    // Adding 26, half of the 52 letters, rounds to the nearest pixel: a total of 390 gives 416 /
    // 52 = 8. The lower limit of 1 keeps Units from making every width zero.
    g_avgWidth = std::max(1, (total + 26) / 52);
    return true;
}

SDL_Rect Units(int x, int y, int w, int h)
{
    // Multiplies before dividing, so only the last fraction is lost: with an average width of 7
    // and a line height of 15, a 50 x 14 button becomes 87 x 26 pixels.
    return SDL_Rect{x * g_avgWidth / 4, y * g_lineHeight / 8, w * g_avgWidth / 4, h * g_lineHeight / 8};
}

// Decodes one UTF-8 code point at *p (advancing it); bad bytes read as themselves.
uint32_t NextCodePoint(const char*& p)
{
    auto b = static_cast<unsigned char>(*p++);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The shifted mask keeps only the payload bits of the lead byte. For C3 A9, extra is 1 and the
    // mask 1F, giving 3; the next byte adds 29 hex, so 3 << 6 | 29 is E9.
    uint32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
    // Stops at the first byte that is not a continuation byte, so a sequence cut short cannot
    // carry the pointer past the terminating zero.
    for (int k = 0; k < extra && (*p & 0xC0) == 0x80; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(*p++) & 0x3Fu);
    return cp;
}

// Adds up the same whole-pixel advances that move the pen in DrawText, without kerning in either,
// so centring and wrapping agree with what is drawn.
int TextWidth(const std::string& text)
{
    int w = 0;
    for (const char* p = text.c_str(); *p;)
        if (FT_Load_Char(g_face, NextCodePoint(p), FT_LOAD_DEFAULT) == 0) w += int(g_face->glyph->advance.x >> 6);
    return w;
}

// Here y is the top of the line, not the baseline. The caller must hold the surface lock, because
// pixels are written directly.
void DrawText(SDL_Surface* s, const std::string& text, int x, int y, const SDL_Rect& clip, Uint32 colour)
{
    auto* pixels = static_cast<Uint32*>(s->pixels);
    // The pitch is in bytes; dividing by 4 makes it a count of 32-bit pixels, the only layout this
    // loop handles.
    const int pitch = s->pitch / 4;
    int penX = x;
    for (const char* p = text.c_str(); *p;)
    {
        // The code point has already been consumed here, so skipping a glyph that fails to load
        // still moves the loop on.
        if (FT_Load_Char(g_face, NextCodePoint(p), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = g_face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col)
            {
                // bitmap_top counts upwards from the baseline, which lies g_ascender below y. With
                // y 20, ascender 12 and bitmap_top 9, the glyph's first row lands at 23.
                int px = penX + g->bitmap_left + int(col), py = y + g_ascender - g->bitmap_top + int(row);
                if (px < clip.x || py < clip.y || px >= clip.x + clip.w || py >= clip.y + clip.h) continue;
                // The clip rectangle may itself reach outside the surface, so the surface bounds
                // need their own test before the write.
                if (px < 0 || py < 0 || px >= s->w || py >= s->h) continue;
                unsigned a = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                if (a == 0) continue;
                Uint32& d = pixels[py * pitch + px];
                Uint8 dr, dg, db, cr, cg, cb;
                SDL_GetRGB(d, s->format, &dr, &dg, &db);
                SDL_GetRGB(colour, s->format, &cr, &cg, &cb);
                // Blends by glyph coverage, 0 to 255, for smooth edges: from 240 to 0 at coverage
                // 128 gives 240 * 127 / 255 = 119.
                auto mix = [a](Uint8 from, Uint8 to) { return Uint8((from * (255 - a) + to * a) / 255); };
                d = SDL_MapRGB(s->format, mix(dr, cr), mix(dg, cg), mix(db, cb));
            }
        penX += int(g->advance.x >> 6);
    }
}

// Splits a prompt at carriage returns and at the width of its control.
std::vector<std::string> WrapLines(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::string piece;
    // Breaks one paragraph between code points, not between words. It adds at least one line even
    // for an empty piece, so blank lines keep their height and an empty text still yields one
    // line.
    auto flush = [&]()
    {
        std::string line;
        for (const char* p = piece.c_str(); *p;)
        {
            const char* start = p;
            NextCodePoint(p);
            std::string next = line + std::string(start, p);
            // The test for an empty line lets a character wider than the control stand on a line
            // of its own instead of leaving a blank line before it.
            if (!line.empty() && TextWidth(next) > width)
            {
                lines.push_back(line);
                line = std::string(start, p);
            }
            else
            {
                line = next;
            }
        }
        lines.push_back(line);
        piece.clear();
    };
    for (char c : text)
    {
        if (c == '\r' || c == '\n')
            flush();
        else
            piece += c;
    }
    flush();
    return lines;
}

// The pointer goes into the controls vector, so it holds only while no control is added. Hidden
// controls count as absent.
Control* Find(Dialog& d, int id)
{
    for (Control& c : d.controls)
        if (c.id == id && !c.hidden) return &c;
    return nullptr;
}

// Grows the dialog so that the text control holds every line of its text, moving the listed
// controls down by as much.
void FitText(Dialog& d, int textId, std::initializer_list<int> moved)
{
    Control* c = Find(d, textId);
    if (c == nullptr) return;
    int lines = int(WrapLines(c->text, c->r.w).size());
    int needed = lines * g_lineHeight;
    // Only growth is applied. With a line height of 15, three lines need 45 pixels; a control of
    // 15 grows by 30, and the window and the listed controls move by the same 30.
    int grow = needed - c->r.h;
    if (grow <= 0) return;
    c->r.h = needed;
    d.height += grow;
    for (int id : moved)
        if (Control* m = Find(d, id)) m->r.y += grow;
}

// The order in which controls are added matters: a click goes to the first one that contains the
// point, and the first edit gets the focus.
void Build(Dialog& d, const PlatformDialogSpec& s)
{
    auto button = [&](int id, const char* label, int x, int y, int w, int h, bool def = false)
    {
        Control c{Control::BUTTON, id, label, Units(x, y, w, h)};
        c.isDefault = def;
        d.controls.push_back(c);
    };
    auto add = [&](Control::Kind kind, int id, const char* text, int x, int y, int w, int h)
    {
        d.controls.push_back(Control{kind, id, text ? text : "", Units(x, y, w, h)});
        // This pointer is good only until the next control is added, so callers use it at once to
        // set a flag.
        return &d.controls.back();
    };
    SDL_Rect size{};
    switch (s.kind)
    {
    case PLATFORM_DIALOG_QUERY:
        size = Units(0, 0, 319, 74);
        button(1, "OK", 205, 53, 50, 14, true);
        button(2, "Cancel", 262, 53, 50, 14);
        add(Control::EDIT, 1061, s.text1, 17, 27, 282, 14);
        add(Control::TEXT, 1055, s.prompt, 17, 16, 248, 8);
        break;
    case PLATFORM_DIALOG_QUESTION:
        size = Units(0, 0, 319, 74);
        button(1066, "Yes", 60, 53, 50, 14, true);
        button(1067, "No", 211, 53, 50, 14);
        add(Control::TEXT, 1068, s.prompt, 17, 16, 286, 30)->centred = true;
        break;
    case PLATFORM_DIALOG_MESSAGE:
        size = Units(0, 0, 316, 92);
        button(1, "OK", 259, 71, 50, 14, true);
        add(Control::TEXT, 1084, s.prompt, 17, 14, 279, 51);
        break;
    case PLATFORM_DIALOG_LOGIN:
        size = Units(0, 0, 197, 82);
        button(1, "OK", 7, 61, 50, 14, true);
        button(2, "Cancel", 140, 61, 50, 14);
        add(Control::EDIT, 1070, s.text1, 55, 20, 124, 14);
        add(Control::EDIT, 1062, s.text2, 55, 38, 123, 14)->password = true;
        add(Control::TEXT, 1068, "Username", 14, 20, 38, 12);
        add(Control::TEXT, 1069, "Password", 15, 39, 38, 12);
        break;
    case PLATFORM_DIALOG_FILE:
        size = Units(0, 0, 320, 230);
        add(Control::TEXT, kFolderText, "", 7, 7, 250, 10);
        button(kUpButton, "Up", 263, 5, 50, 14);
        add(Control::VIEW, kEntryList, "", 7, 22, 306, 160);
        add(Control::TEXT, 2005, "Name:", 7, 191, 30, 10);
        add(Control::EDIT, kNameField, s.text1, 40, 189, 273, 14);
        add(Control::TEXT, 2007, "Type:", 7, 211, 30, 10);
        button(kTypeButton, "", 40, 209, 150, 14);
        button(1, s.save ? "Save" : "Open", 205, 209, 50, 14, true);
        button(2, "Cancel", 263, 209, 50, 14);
        break;
    case PLATFORM_DIALOG_ERROR:
        size = Units(0, 0, 399, 307);
        button(1063, "Copy", 291, 286, 50, 14);
        button(1064, "Clear", 342, 286, 50, 14);
        button(3, "Abort", 7, 286, 50, 14, true);
        button(4, "Ignore", 65, 286, 50, 14);
        // Hidden rather than left out, so an error that cannot be ignored offers no way to press
        // Ignore.
        d.controls.back().hidden = !s.canIgnore;
        add(Control::VIEW, 1001, s.text1, 7, 7, 385, 273);
        d.errorText = s.text1 ? s.text1 : "";
        break;
    }
    d.kind = s.kind;
    d.width = size.w, d.height = size.h;
    // Runs after the controls exist, because ListFolder writes the folder and entries into them;
    // the filters must also be set first, since listing reads the chosen pair's patterns.
    if (s.kind == PLATFORM_DIALOG_FILE)
    {
        d.save = s.save;
        d.filters = FilterPairs(s.filter);
        if (Control* type = Find(d, kTypeButton)) type->text = d.filters[0].description;
        char cwd[4096] = "/";
        // Starts in the spec's folder, or the working directory when none is given; the root
        // stands in when neither can be used as a folder.
        std::string start = s.folder && *s.folder ? s.folder : (getcwd(cwd, sizeof cwd) ? cwd : "/");
        ListFolder(d, IsFolderPath(start) ? start : "/");
    }
    // Must follow the setting of the height above, as FitText adds to it.
    switch (s.kind)
    {
    case PLATFORM_DIALOG_QUERY: FitText(d, 1055, {1, 2, 1061}); break;
    case PLATFORM_DIALOG_QUESTION: FitText(d, 1068, {1066, 1067}); break;
    case PLATFORM_DIALOG_MESSAGE: FitText(d, 1084, {1}); break;
    default: break;
    }
    // The first edit wins, so a login dialog starts in the user name and not in the password.
    for (size_t k = 0; k < d.controls.size(); ++k)
        if (d.controls[k].kind == Control::EDIT && d.focus < 0) d.focus = int(k);
}

// --- File dialogs ---------------------------------------------------------------------------
bool IsFolder(const std::string& path)
{
    struct stat st{};
    // stat follows symbolic links, so a link to a folder is listed and entered as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    // An absolute name typed by the user replaces the current folder altogether.
    if (!name.empty() && name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The patterns of one pair's list ("*" when it has none; "*.*" is "*").
std::vector<std::string> Patterns(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(';', start);
        std::string p = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only leading spaces go. A piece made of spaces alone becomes empty, as the search
        // returns npos and erases it all, and is then dropped.
        p.erase(0, p.find_first_not_of(' '));
        // fnmatch would demand a dot for "*.*" and so leave out names without an extension; "*"
        // matches them too.
        if (!p.empty()) out.push_back(p == "*.*" ? "*" : p);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (out.empty()) out.push_back("*");
    return out;
}

// The filter's "description|patterns" pairs in order; a filter without a bar is one pattern list
// (described by itself), a missing filter lists everything.
std::vector<FilterPair> FilterPairs(const char* filter)
{
    const std::string f = filter ? filter : "";
    std::vector<std::string> parts;
    for (size_t start = 0;;)
    {
        const size_t bar = f.find('|', start);
        parts.push_back(f.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<FilterPair> out;
    // With no bar there is exactly one part. Any bar gives at least two parts and so at least one
    // pair, which is why filters[0] can be read without a test.
    if (parts.size() == 1) out.push_back({parts[0].empty() ? "*" : parts[0], Patterns(parts[0])});
    // Takes parts two by two: "Text|*.txt|All|*.*" gives two pairs. A last part without a partner,
    // as after a closing bar, is dropped.
    for (size_t k = 0; k + 1 < parts.size(); k += 2)
        out.push_back({parts[k], Patterns(parts[k + 1])});
    return out;
}

// The extension a save dialog adds to a name typed without one: what follows the first "." of the
// chosen pair's first pattern ("txt" for "*.txt"); none when that holds a wildcard.
std::string DefaultExtension(const Dialog& d)
{
    // "*.tar.gz" gives "tar.gz", since the first dot counts; "*" has no dot and gives nothing, and
    // "*.t?t" gives nothing because of its wildcard.
    const std::string& pattern = d.filters[d.filter].patterns[0];
    const size_t dot = pattern.find('.');
    if (dot == std::string::npos) return "";
    const std::string extension = pattern.substr(dot + 1);
    return extension.find_first_of("*?[") == std::string::npos ? extension : "";
}

void ShowEntries(Dialog& d);

void ListFolder(Dialog& d, const std::string& folder)
{
    // Turns "/home/" into "/home" but leaves "/" alone. The argument may be d.folder itself, as
    // when the type button lists the same folder again; the choice makes a copy before assigning.
    d.folder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    d.entries.clear();
    d.scroll = 0;
    std::vector<std::string> folders, files;
    // A folder that cannot be opened shows an empty list, and Up still works from it.
    if (DIR* dir = opendir(d.folder.c_str()))
    {
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            // Skips hidden names, and with them "." and "..", so going up is left to the Up
            // button.
            if (name.empty() || name[0] == '.') continue;
            // Folders are listed whatever the filter says, so that the user can reach files
            // further down.
            if (IsFolder(Joined(d.folder, name)))
                folders.push_back(name + "/");
            else
                for (const std::string& p : d.filters[d.filter].patterns)
                    if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                    {
                        files.push_back(name);
                        // One match is enough; going on would list a file once for every pattern
                        // it fits.
                        break;
                    }
        }
        closedir(dir);
    }
    // Plain byte order, so capitals sort before small letters. Folders and files are sorted apart
    // to keep folders on top.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    d.entries = folders;
    d.entries.insert(d.entries.end(), files.begin(), files.end());
    ShowEntries(d);
}

void ShowEntries(Dialog& d)
{
    if (Control* f = Find(d, kFolderText)) f->text = d.folder;
    if (Control* list = Find(d, kEntryList))
    {
        list->text.clear();
        // Leaves out the entries scrolled past, and puts no carriage return after the last, which
        // WrapLines would turn into an extra blank line.
        for (size_t k = size_t(d.scroll); k < d.entries.size(); ++k)
            list->text += d.entries[k] + (k + 1 < d.entries.size() ? "\r" : "");
    }
}

std::string Parent(const std::string& folder)
{
    size_t slash = folder.find_last_of('/');
    // "/home/a" gives "/home", while "/home" and "/" both give "/", so Up stops at the root.
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// OK of a file dialog: a folder is entered; a file ends the dialog when it fits (open: it exists;
// save: in a folder that exists, and new, or replacing it is confirmed).
void AcceptFile(Dialog& d)
{
    Control* field = Find(d, kNameField);
    std::string name = field ? field->text : "";
    if (name.empty()) return;
    std::string full = Joined(d.folder, name);
    // Tested before an extension is added, so typing a folder's name enters it even in a save
    // dialog.
    if (IsFolder(full))
    {
        ListFolder(d, full);
        if (field) field->text.clear();
        return;
    }
    // Only the part after the last slash is searched: "a.b/save" has no extension. Without a
    // slash, npos + 1 wraps to 0 and the whole name is searched.
    if (d.save && name.find('.', name.find_last_of('/') + 1) == std::string::npos)
    {
        const std::string extension = DefaultExtension(d);
        // Both strings change together: name is shown in the question below, full is tested and
        // returned.
        if (!extension.empty()) name += "." + extension, full += "." + extension;
    }
    // Returns without ending the dialog, so the user can correct the name.
    if (!d.save && !IsFile(full)) return;
    // A save names a file that can be made: its folder must be there (the name may hold one).
    if (d.save && !IsFolder(Parent(full))) return;
    if (d.save && IsFile(full))
    {
        std::string question = name + " already exists.\rDo you want to replace it?";
        PlatformDialogSpec ask{PLATFORM_DIALOG_QUESTION, "Confirm Save As", question.c_str(), nullptr, nullptr, false};
        PlatformDialogAnswer yes{0, "", ""};
        // The question runs as a nested modal dialog. If it cannot be shown, or is answered No or
        // dismissed, the file dialog stays open and nothing is chosen.
        if (!RunModalDialog(ask, &yes) || yes.button != 1) return;
    }
    d.ended = true;
    d.answer.button = 1;
    d.answer.text1 = full;
}

void ClickEntry(Dialog& d, const Control& list, int y)
{
    // The 3 is the view's inner margin in Paint. For a list at 41, a click at 80, line height 15
    // and scroll 3: 36 / 15 = 2, plus 3 is entry 5.
    int line = (y - list.r.y - 3) / g_lineHeight + d.scroll;
    if (line < 0 || line >= int(d.entries.size())) return;
    const std::string entry = d.entries[size_t(line)];
    if (entry.back() == '/')
        ListFolder(d, Joined(d.folder, entry.substr(0, entry.size() - 1)));
    else if (Control* field = Find(d, kNameField))
        field->text = entry;
}

// The window's surface, kept in memory by SDL itself: no GL context for a dialog.
SDL_Surface* Surface(SDL_Window* window)
{
    const char* old = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // Copied because SDL may release the old string when the hint is changed just below.
    std::string saved = old ? old : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window);
    // The game window's own choice stays as it was.
    if (old)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, saved.c_str());
    else
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    return s;
}

// Redraws the whole window from the controls' state; there is no partial update, so changing a
// control only needs a later Paint.
void Paint(Dialog& d)
{
    SDL_Surface* s = Surface(d.window);
    if (s == nullptr) return;
    SDL_LockSurface(s);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xF0, 0xF0, 0xF0));
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0), white = SDL_MapRGB(s->format, 255, 255, 255);
    const Uint32 edge = SDL_MapRGB(s->format, 0x70, 0x70, 0x70), face = SDL_MapRGB(s->format, 0xE1, 0xE1, 0xE1);
    SDL_UnlockSurface(s);
    for (size_t k = 0; k < d.controls.size(); ++k)
    {
        const Control& c = d.controls[k];
        if (c.hidden) continue;
        SDL_Rect r = c.r;
        if (c.kind == Control::BUTTON || c.kind == Control::EDIT || c.kind == Control::VIEW)
        {
            // Fills the full rectangle first, then one smaller by a pixel on each side, which
            // leaves a one-pixel frame; black marks the default button and the focused edit.
            SDL_FillRect(s, &r, c.isDefault || int(k) == d.focus ? black : edge);
            SDL_Rect in{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
            SDL_FillRect(s, &in, c.kind == Control::BUTTON ? face : white);
        }
        // DrawText writes pixels directly and needs the lock; it is released again before the next
        // control's fills.
        SDL_LockSurface(s);
        if (c.kind == Control::BUTTON)
            DrawText(s, c.text, r.x + (r.w - TextWidth(c.text)) / 2, r.y + (r.h - g_lineHeight) / 2, r, black);
        else if (c.kind == Control::EDIT)
        {
            // Counts code points by leaving out continuation bytes, so a two-byte letter shows one
            // star.
            std::string shown = c.password ? std::string(size_t(std::count_if(c.text.begin(), c.text.end(),
                                                                                 [](char ch) { return (ch & 0xC0) != 0x80; })),
                                                         '*')
                                           : c.text;
            if (int(k) == d.focus) shown += "|";
            // Shifts text that is too wide to the left so that its end and the caret stay in view:
            // 200 pixels in an edit 150 wide gives 200 - 144 = 56. The clip rectangle cuts off the
            // start.
            int over = std::max(0, TextWidth(shown) - (r.w - 6));
            DrawText(s, shown, r.x + 3 - over, r.y + (r.h - g_lineHeight) / 2, SDL_Rect{r.x + 2, r.y, r.w - 4, r.h},
                     black);
        }
        else
        {
            int y = r.y + (c.kind == Control::VIEW ? 3 : 0);
            for (const std::string& line : WrapLines(c.text, r.w - 6))
            {
                int x = c.centred ? r.x + (r.w - TextWidth(line)) / 2 : r.x + (c.kind == Control::VIEW ? 3 : 0);
                DrawText(s, line, x, y, r, black);
                y += g_lineHeight;
            }
        }
        SDL_UnlockSurface(s);
    }
    SDL_UpdateWindowSurface(d.window);
}

bool CanOpen()
{
    static bool s_warned = false;
    // Starts SDL's video part itself if needed, so a dialog can be shown before the game has a
    // window.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!LoadFont())
    {
        if (!s_warned) std::fprintf(stderr, "Dialogs: no DejaVu Sans font found\n");
        s_warned = true;
        return false;
    }
    return true;
}

// Lets dialogs open in an unattended run, where Create would otherwise only report them.
bool g_allowUnderTest = false;

// Prints what an unattended run cannot show (never a password).
void Report(const PlatformDialogSpec& s)
{
    const char* kinds[] = {"input", "question", "message", "login", "error", "file"};
    // A login prints a fixed word, so neither field's text reaches the output; an error prints
    // text1, where its message is held, instead of the prompt.
    const char* text = s.kind == PLATFORM_DIALOG_ERROR ? s.text1 : (s.kind == PLATFORM_DIALOG_LOGIN ? "Login" : s.prompt);
    std::fprintf(stderr, "[%s dialog] %s: %s\n", kinds[s.kind >= 0 && s.kind <= 5 ? s.kind : 0],
                 s.caption ? s.caption : "", text ? text : "");
}

// Returns null after reporting to stderr when no window can be shown; otherwise the caller owns
// the result and ends it with Destroy. CanOpen has to pass before Build, which measures with the
// loaded font.
Dialog* Create(const PlatformDialogSpec& s)
{
    if ((Platform_IsUnattended() && !g_allowUnderTest) || !CanOpen())
    {
        Report(s);
        return nullptr;
    }
    auto* d = new Dialog();
    Build(*d, s);
    const char* title = s.kind == PLATFORM_DIALOG_LOGIN   ? "Login"
                        : s.kind == PLATFORM_DIALOG_ERROR ? "Code Error"
                        : s.kind == PLATFORM_DIALOG_FILE && !(s.caption && *s.caption) ? (s.save ? "Save As" : "Open")
                                                          : s.caption;
    d->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d->width,
                                 d->height, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (d->window == nullptr)
    {
        delete d;
        Report(s);
        return nullptr;
    }
    // SDL sends the text events that Handle appends to an edit only while text input is on.
    SDL_StartTextInput();
    Paint(*d);
    return d;
}

void Destroy(Dialog* d)
{
    // The window's surface belongs to SDL and goes with the window, so it is not freed separately.
    if (d->window) SDL_DestroyWindow(d->window);
    delete d;
}

void End(Dialog& d, int button)
{
    d.ended = true;
    d.answer.button = button;
    // AcceptFile writes a file dialog's path itself. For the others the edits are copied whichever
    // button was pressed, so callers must look at the button before using the texts.
    if (d.kind == PLATFORM_DIALOG_FILE) return;
    for (const Control& c : d.controls)
    {
        if (c.id == 1061 || c.id == 1070) d.answer.text1 = c.text;
        if (c.id == 1062) d.answer.text2 = c.text;
    }
}

void Press(Dialog& d, int id)
{
    // File dialogs give ids 1 and 2 their own meaning: 1 may leave the dialog open, so they never
    // reach the shared switch below.
    if (d.kind == PLATFORM_DIALOG_FILE)
    {
        if (id == 1) AcceptFile(d);
        if (id == 2) End(d, 0);
        if (id == kUpButton) ListFolder(d, Parent(d.folder));
        if (id == kTypeButton)
        {
            // The next pair of the filter (after the last, the first again).
            d.filter = (d.filter + 1) % d.filters.size();
            if (Control* type = Find(d, kTypeButton)) type->text = d.filters[d.filter].description;
            // Lists the same folder again under the new patterns, which also scrolls back to the
            // top.
            ListFolder(d, d.folder);
        }
        return;
    }
    switch (id)
    {
    case 1: End(d, 1); break;
    case 2: End(d, 0); break;
    case 1066: End(d, 1); break;
    case 1067: End(d, 0); break;
    // For errors, 1 stands for Abort and 0 for Ignore.
    case 3: End(d, 1); break;
    case 4: End(d, 0); break;
    case 1063:
        if (!d.errorText.empty()) SDL_SetClipboardText(d.errorText.c_str());
        break;
    case 1064:
        d.errorText.clear();
        if (Control* v = Find(d, 1001)) v->text.assign(1, ' ');
        break;
    default: break;
    }
}

void PressDefault(Dialog& d)
{
    for (const Control& c : d.controls)
        if (c.isDefault && !c.hidden) return Press(d, c.id);
}

// Presses the button that stands for dismissal, so Escape, closing the window and a quit request
// give the same answer as a click on it. A message has only OK, so that counts as accepted.
void Escape(Dialog& d)
{
    switch (d.kind)
    {
    case PLATFORM_DIALOG_QUERY:
    case PLATFORM_DIALOG_LOGIN: Press(d, 2); break;
    case PLATFORM_DIALOG_QUESTION: Press(d, 1067); break;
    case PLATFORM_DIALOG_MESSAGE: Press(d, 1); break;
    case PLATFORM_DIALOG_FILE: Press(d, 2); break;
    default: break; // the error dialog needs Abort or Ignore
    }
}

void Backspace(std::string& t)
{
    // Removes the trailing continuation bytes, then the lead byte, so one key press takes a whole
    // code point: C3 A9 goes as one.
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80)
        t.pop_back();
    if (!t.empty()) t.pop_back();
}

// Handles one event of the dialog's window; true when it was the dialog's.
bool Handle(Dialog& d, const SDL_Event& e)
{
    Uint32 id = SDL_GetWindowID(d.window);
    // May be null: dialogs without an edit have no focus, so each use below tests it.
    Control* edit = d.focus >= 0 ? &d.controls[size_t(d.focus)] : nullptr;
    switch (e.type)
    {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != id) return false;
        for (size_t k = 0; k < d.controls.size(); ++k)
        {
            Control& c = d.controls[k];
            SDL_Point p{e.button.x, e.button.y};
            if (c.hidden || !SDL_PointInRect(&p, &c.r)) continue;
            if (c.kind == Control::BUTTON) Press(d, c.id);
            if (c.kind == Control::EDIT) d.focus = int(k);
            if (c.id == kEntryList && d.kind == PLATFORM_DIALOG_FILE) ClickEntry(d, c, e.button.y);
            break;
        }
        break;
    case SDL_MOUSEWHEEL:
        if (e.wheel.windowID != id) return false;
        if (d.kind == PLATFORM_DIALOG_FILE)
        {
            // Three entries per wheel step, kept so that at least the last entry shows: with 10
            // entries at scroll 8, one step down asks for 11 and gets 9. An empty list stays at 0.
            d.scroll = std::clamp(d.scroll - e.wheel.y * 3, 0, std::max(0, int(d.entries.size()) - 1));
            ShowEntries(d);
        }
        break;
    case SDL_TEXTINPUT:
        if (e.text.windowID != id) return false;
        if (edit) edit->text += e.text.text;
        break;
    case SDL_KEYDOWN:
        if (e.key.windowID != id) return false;
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) PressDefault(d);
        else if (e.key.keysym.sym == SDLK_ESCAPE) Escape(d);
        else if (e.key.keysym.sym == SDLK_BACKSPACE && edit) Backspace(edit->text);
        else if (e.key.keysym.sym == SDLK_TAB)
        {
            // Searches onward from the focus and wraps round. In the login dialog the edits are
            // controls 2 and 3, so from 3 it passes 4, 5, 0 and 1 to reach 2. A lone edit finds
            // itself.
            for (size_t step = 1; step <= d.controls.size(); ++step)
            {
                size_t k = (size_t(d.focus < 0 ? 0 : d.focus) + step) % d.controls.size();
                if (d.controls[k].kind == Control::EDIT)
                {
                    d.focus = int(k);
                    break;
                }
            }
        }
        else if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && edit && SDL_HasClipboardText())
        {
            char* pasted = SDL_GetClipboardText();
            for (const char* p = pasted; p && *p; ++p)
                if (*p != '\r' && *p != '\n') edit->text += *p;
            SDL_free(pasted);
        }
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != id) return false;
        // Closing the window acts as Escape, so an error dialog stays open until it is answered.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Escape(d);
        break;
    default: return false;
    }
    // An ended dialog is left unpainted, since its owner is about to destroy it.
    if (!d.ended) Paint(d);
    return true;
}
} // namespace

bool PlatformDialog_RunModal(const PlatformDialogSpec& spec, PlatformDialogAnswer* out)
{
    return RunModalDialog(spec, out);
}

bool PlatformDialog_ChooseFile(const PlatformDialogSpec& spec, std::string* path)
{
    PlatformDialogSpec file = spec;
    file.kind = PLATFORM_DIALOG_FILE;
    PlatformDialogAnswer answer{0, "", ""};
    // The path is left untouched when the dialog could not be shown or was dismissed.
    if (!RunModalDialog(file, &answer) || answer.button != 1) return false;
    *path = answer.text1;
    return true;
}

namespace
{
bool RunModalDialog(const PlatformDialogSpec& spec, PlatformDialogAnswer* out)
{
    Dialog* d = Create(spec);
    if (d == nullptr) return false;
    // Kept because a modal dialog can open another, as the overwrite question does from inside a
    // file dialog's loop.
    Dialog* outer = g_modal;
    g_modal = d;
    bool quit = false;
    while (!d->ended)
    {
        if (g_modalHook) g_modalHook();
        SDL_Event e;
        // The 50 ms limit lets the hook and the quit signal be looked at even when no events
        // arrive.
        const bool got = SDL_WaitEventTimeout(&e, 50) != 0;
        if (Platform_QuitSignalled() || (got && e.type == SDL_QUIT))
        {
            // A quit request (the window manager, a signal) answers the dialog as dismissed.
            quit = true;
            // Escape does nothing in an error dialog, so a quit request answers Abort directly.
            if (d->kind == PLATFORM_DIALOG_ERROR)
                End(*d, 1);
            else
                Escape(*d);
            if (!d->ended) End(*d, 0);
            break;
        }
        if (!got) continue;
        // Events of other windows are dropped while a modal dialog runs.
        if (!Handle(*d, e) && g_modeless && e.type != SDL_QUIT) Handle(*g_modeless, e);
    }
    // Restored before Destroy, so that g_modal does not point at a freed dialog.
    g_modal = outer;
    *out = d->answer;
    Destroy(d);
    // This loop consumed the quit request, so it is posted again for the loops outside, once the
    // dialog is gone.
    if (quit) Platform_PostQuit();
    return true;
}
} // namespace

bool PlatformDialog_Open(const PlatformDialogSpec& spec, int id, PlatformDialogDone done)
{
    // Only one modeless dialog exists at a time; an earlier one is closed without its callback
    // being called.
    PlatformDialog_CloseModeless();
    Dialog* d = Create(spec);
    if (d == nullptr) return false;
    d->id = id;
    d->done = done;
    g_modeless = d;
    return true;
}

void PlatformDialog_CloseModeless()
{
    if (g_modeless) Destroy(g_modeless), g_modeless = nullptr;
}

bool PlatformDialog_IsOpen()
{
    return g_modeless != nullptr || g_modal != nullptr;
}

// The main pump's hook: the open modeless dialog's events; a button that ends it completes its
// request and the window closes.
bool PlatformDialog_HandleEvent(const SDL_Event* e)
{
    Dialog* d = g_modeless;
    if (d == nullptr || !Handle(*d, *e)) return false;
    if (d->ended)
    {
        // The pointer is cleared, and the answer, id and callback are copied, before the dialog is
        // freed. The callback comes last, so it may open the next dialog without that one being
        // destroyed here.
        g_modeless = nullptr;
        PlatformDialogAnswer answer = d->answer;
        int id = d->id;
        PlatformDialogDone done = d->done;
        Destroy(d);
        if (done) done(id, answer);
    }
    return true;
}

bool PlatformDialog_ControlRect(int controlId, int* x, int* y, int* w, int* h)
{
    // A modal dialog takes precedence over a modeless one, here and in the two queries below. The
    // rectangle is in pixels within the dialog's window.
    Dialog* d = g_modal ? g_modal : g_modeless;
    Control* c = d ? Find(*d, controlId) : nullptr;
    if (c == nullptr) return false;
    *x = c->r.x, *y = c->r.y, *w = c->r.w, *h = c->r.h;
    return true;
}

bool PlatformDialog_Size(int* w, int* h)
{
    Dialog* d = g_modal ? g_modal : g_modeless;
    if (d == nullptr) return false;
    *w = d->width, *h = d->height;
    return true;
}

void PlatformDialog_SetModalHook(void (*hook)())
{
    // Called on every pass of a modal loop, before it waits for an event; null turns it off.
    g_modalHook = hook;
}

void PlatformDialog_AllowUnderTest(bool allow)
{
    g_allowUnderTest = allow;
}

unsigned PlatformDialog_WindowId()
{
    Dialog* d = g_modal ? g_modal : g_modeless;
    return d && d->window ? SDL_GetWindowID(d->window) : 0;
}
