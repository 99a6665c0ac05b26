// The in-process media control interface (see Platform_Mci.h). Commands are split into tokens (a
// token in double quotes may hold spaces) and matched against the command forms below; a form
// that is not in the list is refused before anything looks at its device or alias.
#include "Linux/Platform_Mci.h"

#include "Linux/MciM_Mp3.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Turns one line of text at a time into a call on the CD drive or the MP3 player. Mci_SendString
// cuts the text into tokens, gives a longer "open" to SendOpen and tries the rest against the CD
// table, then the MPEG table. A CD match passes the original text to the installed drive, the one
// thing kept here between calls. An MPEG match yields a verb and an alias, from which SendMpeg
// picks the player call.
MciCdDrive g_cdDrive;

using Tokens = std::vector<std::string>;

// False when a quote is not closed.
bool Split(const char* command, Tokens* out)
{
    const char* p = command;
    while (*p)
    {
        while (*p == ' ' || *p == '\t') ++p;
        // Blanks at the end stop here; otherwise "stop bgm " would gain an empty third token and
        // match no form.
        if (!*p) break;
        std::string token;
        if (*p == '"')
        {
            const char* end = std::strchr(p + 1, '"');
            if (!end) return false;
            token.assign(p + 1, end);
            p = end + 1;
            // A closing quote has to end its token, so "a b"c is refused rather than split in two.
            // A quote further inside an unquoted token is an ordinary character.
            if (*p && *p != ' ' && *p != '\t') return false;
        }
        else
        {
            while (*p && *p != ' ' && *p != '\t') token += *p++;
        }
        out->push_back(std::move(token));
    }
    return true;
}

// An optional minus, then at least one digit: for "-" and for the empty string i already equals
// the size, so both fail. Eleven characters at most keep the value well inside the 64 bits
// SendMpeg parses it into.
bool IsNumber(const std::string& s)
{
    size_t i = s[0] == '-' ? 1 : 0;
    if (i >= s.size() || s.size() > 11) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// A CD position: digits, or digits separated by colons ("4:1:35", "01:02:33:12").
bool IsPosition(const std::string& s)
{
    if (s.empty() || s.size() > 16 || s.front() == ':' || s.back() == ':') return false;
    for (char c : s)
        if ((c < '0' || c > '9') && c != ':') return false;
    return true;
}

// Pattern tokens: "A" any alias, "#" a number, "P" a CD position; the rest literal.
struct Form
{
    const char* pattern;
};

enum class MpegVerb
{
    Accept,
    Play,
    PlayRepeat,
    SeekToStart,
    Stop,
    Close,
    Mode,
    Volume,
};
struct MpegForm
{
    const char* pattern;
    MpegVerb verb;
};

// No command fits two rows, so their order is free. Both "set" forms share Accept, which only
// checks that the alias is known.
const MpegForm kMpegForms[] = {
    {"set A time format milliseconds", MpegVerb::Accept},
    {"set A seek exactly on", MpegVerb::Accept},
    {"play A", MpegVerb::Play},
    {"play A repeat", MpegVerb::PlayRepeat},
    {"seek A to start", MpegVerb::SeekToStart},
    {"stop A", MpegVerb::Stop},
    {"close A", MpegVerb::Close},
    {"status A mode", MpegVerb::Mode},
    {"setaudio A volume to #", MpegVerb::Volume},
};

// No word is optional, so each accepted spelling needs its own row: "status cdaudio length wait"
// matches, but the same text without "wait" is refused.
const Form kCdForms[] = {
    {"open cdaudio"},
    {"close cdaudio"},
    {"status cdaudio media present"},
    {"status cdaudio number of tracks"},
    {"status cdaudio mode"},
    {"status cdaudio position"},
    {"status cdaudio length wait"},
    {"status cdaudio length track #"},
    {"set cdaudio time format tmsf"},
    {"set cdaudio time format tmsf wait"},
    {"set cdaudio time format ms wait"},
    {"set cdaudio time format milliseconds wait"},
    {"play cdaudio"},
    {"play cdaudio from P"},
    {"play cdaudio from P to P"},
    {"seek cdaudio to P"},
    {"stop cdaudio"},
    {"pause cdaudio"},
    {"set cdaudio door open"},
    {"set cdaudio door closed"},
};

// Cuts the pattern with the same Split and compares token by token, case included. The alias is
// written as soon as its place is reached, so it counts only when the result is true.
bool Matches(const char* pattern, const Tokens& tokens, std::string* alias)
{
    Tokens want;
    Split(pattern, &want);
    if (want.size() != tokens.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const std::string& w = want[i];
        const std::string& t = tokens[i];
        if (w == "A")
        {
            // "play cdaudio repeat" is no CD form; without this test it would fit "play A repeat"
            // and reach the MP3 player.
            if (t.empty() || t == "cdaudio") return false;
            *alias = t;
        }
        else if (w == "#")
        {
            if (!IsNumber(t)) return false;
        }
        else if (w == "P")
        {
            if (!IsPosition(t)) return false;
        }
        else if (w != t)
            return false;
    }
    return true;
}

int32_t SendCd(const char* command, char* answer, int32_t answerSize)
{
    if (!g_cdDrive) return MCI_ERR_NO_DRIVE;
    return g_cdDrive(command, answer, answerSize);
}

int32_t SendOpen(const Tokens& t)
{
    // open "path" type mpegvideo alias A
    if (t.size() != 6 || t[2] != "type" || t[3] != "mpegvideo" || t[4] != "alias" || t[5].empty() ||
        t[5] == "cdaudio")
        return MCI_ERR_UNRECOGNISED;
    // Through the file layer, as every read of the runner: a name the areas refuse maps to "",
    // which is "not found" whether such a file exists or not.
    char path[4096];
    if (t[1].empty() || !MapReadPath(path, sizeof path, t[1].c_str())) path[0] = 0;
    return MciMp3_Open(path, t[5]);
}

int32_t SendMpeg(MpegVerb verb, const std::string& alias, const Tokens& t, char* answer, int32_t answerSize)
{
    switch (verb)
    {
    case MpegVerb::Accept:
        return MciMp3_Accept(alias);
    case MpegVerb::Play:
        return MciMp3_Play(alias, false);
    case MpegVerb::PlayRepeat:
        return MciMp3_Play(alias, true);
    case MpegVerb::SeekToStart:
        return MciMp3_SeekToStart(alias);
    case MpegVerb::Stop:
        return MciMp3_Stop(alias);
    case MpegVerb::Close:
        return MciMp3_Close(alias);
    case MpegVerb::Mode:
        return MciMp3_Mode(alias, answer, answerSize);
    case MpegVerb::Volume:
        // The form ends in "#", so the last token is the level: "setaudio bgm volume to 500"
        // passes 500, which becomes a gain of 0.5. A level such as -5 gets through IsNumber and is
        // refused by the player as out of range.
        return MciMp3_SetVolume(alias, std::strtoll(t.back().c_str(), nullptr, 10));
    }
    return MCI_ERR_UNRECOGNISED;
}
} // namespace

int32_t Mci_SendString(const char* command, char* answer, int32_t answerSize)
{
    Tokens tokens;
    if (!command || !Split(command, &tokens) || tokens.empty()) return MCI_ERR_UNRECOGNISED;
    // The two-word "open cdaudio" goes on to the CD table; a longer "open" is judged by SendOpen
    // alone.
    if (tokens[0] == "open" && tokens.size() > 2) return SendOpen(tokens);
    std::string alias;
    for (const Form& f : kCdForms)
        if (Matches(f.pattern, tokens, &alias)) return SendCd(command, answer, answerSize);
    for (const MpegForm& f : kMpegForms)
        if (Matches(f.pattern, tokens, &alias)) return SendMpeg(f.verb, alias, tokens, answer, answerSize);
    return MCI_ERR_UNRECOGNISED;
}

bool Mci_GetErrorString(int32_t code, char* buffer, int32_t size)
{
    // Indexed by the code itself, with 0 for success, so the order of the texts has to follow the
    // error numbers.
    static const char* const kTexts[] = {
        "The command completed.",
        "The command is not recognised.",
        "No device is open under that alias.",
        "The file cannot be found.",
        "The file cannot be decoded as MP3 audio.",
        "There is no CD drive on this machine.",
        "There is no open sound device to play on.",
        "The value is out of range.",
        "The alias is already in use.",
        "Too many files are open.",
        "The sound device refused to play.",
    };
    bool known = code >= 0 && code < static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]);
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", known ? kTexts[code] : "Unknown error.");
    return known;
}

void Mci_SetCdDrive(MciCdDrive drive)
{
    g_cdDrive = std::move(drive);
}
