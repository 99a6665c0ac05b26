// IniFile: lenient position-based parsing, lookups, changes and write-back. Depends on the
// memory manager, the output console and the file layer's whole-file helpers.
#include "Support/Support_Ini.h"

#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Support/Support_File.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// Copies exactly n bytes and adds the terminator, so a name can be cut out of the middle of
// m_text. A length of 0 gives "", not null, so the strcmp and strlen calls on parsed names and
// values need no null test.
char* CopyRange(const char* start, size_t n)
{
    auto* s = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(s, start, n);
    s[n] = 0;
    return s;
}

bool IsSkipByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

void FreeKey(IniKey* k)
{
    MemoryManager_Free(k->key);
    MemoryManager_Free(k->value);
    MemoryManager_Free(k);
}

// Leaves s->next alone, so the caller must take the section out of its list first.
void FreeSection(IniSection* s)
{
    while (IniKey* k = s->keys)
    {
        s->keys = k->next;
        FreeKey(k);
    }
    MemoryManager_Free(s->name);
    MemoryManager_Free(s);
}
} // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool log)
{
    m_name = String_Duplicate(name);
    int32_t length = 0;
    uint8_t* text = SaveArea_FileExists(name) ? SaveArea_ReadFile(name, &length) : ProgramArea_ReadFile(name, &length);
    // The name is already set here, so an ini whose file could not be read starts empty but can
    // still create that file through WriteString and Serialise.
    if (!text) return;
    m_text = reinterpret_cast<char*>(text);
    m_size = length;
    // The loaded block has no terminator of its own: print exactly its bytes.
    if (log) OutputConsole->Output("%s file contents: %.*s\n", name ? name : "", m_size, m_text);
    Parse();
}

// Nothing is written here: changes that have not gone through Serialise are lost with the object.
IniFile::~IniFile()
{
    Clear();
}

void IniFile::FreeSections()
{
    while (IniSection* s = m_sections)
    {
        m_sections = s->next;
        FreeSection(s);
    }
}

void IniFile::Clear()
{
    FreeSections();
    MemoryManager_Free(m_name);
    MemoryManager_Free(m_text);
    m_name = nullptr;
    m_text = nullptr;
    m_size = m_position = m_line = 0;
    m_dirty = false;
}

void IniFile::OpenFromString(const char* text)
{
    // Drops the old name as well, which is what keeps Serialise from writing this text over a file
    // loaded earlier.
    Clear();
    size_t n = text ? std::strlen(text) : 0;
    if (n > INT32_MAX - 1) n = INT32_MAX - 1;
    m_text = CopyRange(text ? text : "", n);
    m_size = static_cast<int32_t>(n);
    Parse();
}

// --- Parsing ---------------------------------------------------------------------------------------

void IniFile::Skip()
{
    while (m_position < m_size && IsSkipByte(m_text[m_position]))
    {
        char c = m_text[m_position];
        if (c == '#' || c == ';')
        {
            // A comment runs to the line end (not included) and counts as one line end.
            while (m_position < m_size && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
            // Counting here lets ReadKey see a line change for "a=;note" even when the text ends
            // with the comment. A newline after the comment is counted again, which is harmless
            // because m_line is compared for change and not used as a line number.
            ++m_line;
            continue;
        }
        // CR LF counts once, through its LF; a lone CR does not count.
        if (c == '\n') ++m_line;
        ++m_position;
    }
}

IniSection* IniFile::ReadSection()
{
    Skip();
    if (m_position >= m_size) return nullptr;
    if (m_text[m_position] != '[')
    {
        // Skips anything before the first "[", so keys that stand ahead of any section are
        // dropped.
        const void* open = std::memchr(m_text + m_position, '[', static_cast<size_t>(m_size - m_position));
        if (!open) return nullptr;
        m_position = static_cast<int32_t>(static_cast<const char*>(open) - m_text);
    }
    int32_t start = m_position + 1;
    const void* close = std::memchr(m_text + start, ']', static_cast<size_t>(m_size - start));
    if (!close) return nullptr;
    int32_t end = static_cast<int32_t>(static_cast<const char*>(close) - m_text);
    auto* section = static_cast<IniSection*>(MM_Alloc(sizeof(IniSection), true));
    // The name is taken as it stands, blanks included: "[ a ]" is the section " a ", and lookups
    // must spell it that way.
    section->name = CopyRange(m_text + start, static_cast<size_t>(end - start));
    m_position = end + 1;
    return section;
}

IniFile::KeyResult IniFile::ReadKey(IniKey** out)
{
    *out = nullptr;
    Skip();
    if (m_position >= m_size || m_text[m_position] == '[') return KeyResult::None;
    int32_t start = m_position;
    // The search does not stop at the line end: a line without "=" becomes the start of the next
    // key, so "foo" followed by "bar=1" gives one key holding both lines.
    const void* eq = std::memchr(m_text + start, '=', static_cast<size_t>(m_size - start));
    if (!eq) return KeyResult::Stop;
    int32_t equals = static_cast<int32_t>(static_cast<const char*>(eq) - m_text);
    int32_t keyEnd = equals;
    while (keyEnd > start && IsSkipByte(m_text[keyEnd - 1])) --keyEnd;

    int32_t line = m_line;
    m_position = equals + 1;
    Skip();
    // Skip crossed a line end or a comment while looking for the value. In "a=" followed by the
    // line "b=1", a is dropped and m_position already stands at b for the next call. An "a=" that
    // ends the text crosses nothing and gives an entry with an empty value.
    if (m_line != line) return KeyResult::Dropped;

    int32_t valueStart = m_position, valueEnd;
    char quote = m_position < m_size ? m_text[m_position] : 0;
    bool closed = false;
    if (quote == '"' || quote == '\'')
    {
        // Inside quotes "#", ";" and the other kind of quote are plain characters, so a="x;y"
        // gives x;y. Without a closing quote the value ends at the line end.
        valueStart = ++m_position;
        while (m_position < m_size && m_text[m_position] != quote && m_text[m_position] != '\r' &&
               m_text[m_position] != '\n')
            ++m_position;
        valueEnd = m_position;
        closed = m_position < m_size && m_text[m_position] == quote;
    }
    else
    {
        // An unquoted value ends at a comment as well, and the trim below removes the blanks
        // before it: "a= 12 ;max" gives "12".
        while (m_position < m_size && m_text[m_position] != '#' && m_text[m_position] != ';' &&
               m_text[m_position] != '\r' && m_text[m_position] != '\n')
            ++m_position;
        valueEnd = m_position;
    }
    while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
    // m_position still stands on the closing quote; left there, that quote would begin the next
    // key.
    if (closed)
    {
        // The rest of the line after a closing quote is ignored.
        while (m_position < m_size && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
    }

    auto* entry = static_cast<IniKey*>(MM_Alloc(sizeof(IniKey), true));
    entry->key = CopyRange(m_text + start, static_cast<size_t>(keyEnd - start));
    entry->value = CopyRange(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart));
    *out = entry;
    return KeyResult::Entry;
}

void IniFile::Parse()
{
    m_position = 0;
    m_line = 0;
    if (m_size >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF && static_cast<uint8_t>(m_text[1]) == 0xBB &&
        static_cast<uint8_t>(m_text[2]) == 0xBF)
        m_position = 3;
    IniSection* current = ReadSection();
    if (current)
    {
        current->next = m_sections;
        m_sections = current;
    }
    // Each turn moves forward or ends the loop: Entry and Dropped have passed an "=", None at "["
    // reads a section or breaks, and None at the end of the text fails the loop test.
    while (current && m_position < m_size)
    {
        IniKey* entry = nullptr;
        KeyResult r = ReadKey(&entry);
        if (r == KeyResult::Entry)
        {
            // The head position makes the last duplicate win: after "a=1" and "a=2" in one
            // section, FindKey returns the entry holding 2.
            entry->next = current->keys;
            current->keys = entry;
        }
        else if (r == KeyResult::Stop) break;
        else if (r == KeyResult::None && m_position < m_size && m_text[m_position] == '[')
        {
            IniSection* section = ReadSection();
            if (!section) break; // a "[" without a later "]" ends parsing, keeping what was read
            // A repeated section name gets its own node and is not merged. FindKey looks in the
            // first match alone, so keys found just in the earlier block are hidden.
            section->next = m_sections;
            m_sections = section;
            current = section;
        }
    }
    // Names and values were copied by CopyRange, so nothing points into the text any more.
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_size = 0;
    m_position = 0;
}

// --- Lookups and changes ---------------------------------------------------------------------------

IniSection* IniFile::FindSection(const char* section) const
{
    if (!section) return nullptr;
    for (IniSection* s = m_sections; s; s = s->next)
        if (std::strcmp(s->name, section) == 0) return s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (IniKey* k = s->keys; k; k = k->next)
        if (std::strcmp(k->key, key) == 0) return k;
    return nullptr;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const
{
    IniKey* k = FindKey(section, key);
    if (!k) return defaultValue;
    // Takes leading digits: "12px" gives 12, and "abc" or an empty value gives 0, not the default,
    // which is for a missing key.
    long v = std::strtol(k->value, nullptr, 10);
    // Where long has 64 bits, "3000000000" becomes 2147483647 instead of wrapping to a negative
    // number.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const
{
    IniKey* k = FindKey(section, key);
    // The pointer lasts until this key is written or deleted, its section is deleted, or the ini
    // is cleared or destroyed.
    return k ? k->value : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value)
{
    // Set before the command test, so a flush makes Serialise write a named ini even when nothing
    // else changed.
    m_dirty = true;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0)
    {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(Serialise());
        // Other keys and values under this section name are accepted and ignored, so WriteString
        // cannot create a section called that.
        return true;
    }
    if (!section || !key) return false;
    IniKey* entry = FindKey(section, key);
    if (!entry)
    {
        IniSection* s = FindSection(section);
        if (!s)
        {
            s = static_cast<IniSection*>(MM_Alloc(sizeof(IniSection), true));
            s->name = String_Duplicate(section);
            s->next = m_sections;
            m_sections = s;
        }
        entry = static_cast<IniKey*>(MM_Alloc(sizeof(IniKey), true));
        entry->key = String_Duplicate(key);
        entry->next = s->keys;
        s->keys = entry;
    }
    MemoryManager_Free(entry->value);
    // A null value is stored as "", so ReadString then returns "" and not its default.
    const char* v = value ? value : "";
    entry->value = CopyRange(v, std::strcspn(v, "\r\n"));
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    // link points at the pointer that leads to the node, so the head and later nodes are unlinked
    // the same way. One match is removed; an older duplicate behind it becomes visible to lookups.
    for (IniKey** link = &s->keys; *link; link = &(*link)->next)
    {
        if (std::strcmp((*link)->key, key) == 0)
        {
            IniKey* k = *link;
            *link = k->next;
            FreeKey(k);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    if (!section) return false;
    for (IniSection** link = &m_sections; *link; link = &(*link)->next)
    {
        if (std::strcmp((*link)->name, section) == 0)
        {
            IniSection* s = *link;
            *link = s->next;
            FreeSection(s);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

char* IniFile::Serialise()
{
    size_t length = 0;
    for (IniSection* s = m_sections; s; s = s->next)
    {
        // The 4 is for the brackets, CR and LF; the 5 below is for "=", two quotes, CR and LF.
        // Section a with b=1 takes 5 + 7 = 12 bytes. put does not check for room, so these sums
        // must change together with the pieces written below.
        length += std::strlen(s->name) + 4;
        for (IniKey* k = s->keys; k; k = k->next) length += std::strlen(k->key) + std::strlen(k->value) + 5;
    }
    auto* text = static_cast<char*>(MM_Alloc(length + 1, false));
    char* p = text;
    auto put = [&p](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
    };
    for (IniSection* s = m_sections; s; s = s->next)
    {
        put("[");
        put(s->name);
        put("]\r\n");
        for (IniKey* k = s->keys; k; k = k->next)
        {
            put(k->key);
            // The quotes carry "#", ";" and empty values through a reload: a bare "b=" line would
            // be Dropped by ReadKey, while b="" gives an entry.
            put("=\"");
            put(k->value);
            put("\"\r\n");
        }
    }
    *p = 0;
    if (m_dirty && m_name)
    {
        // A failed write keeps the ini dirty, so the next serialisation tries again (the file
        // layer has already reported why it failed).
        m_dirty = !SaveArea_WriteFile(m_name, text, static_cast<int32_t>(length));
    }
    return text;
}

IniFile* IniFile_OpenOptions(const char* name)
{
    // The constructor turns a missing file into an empty ini, so the test has to come first for
    // the caller to tell the two apart.
    if (!SaveArea_FileExists(name) && !ProgramArea_FileExists(name)) return nullptr;
    return new IniFile(name, true);
}
