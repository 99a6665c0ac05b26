// IniFile: a text file of sections and key/value pairs held in memory, answering lookups, taking
// changes and writing the whole file back into the save area. Start-up reads "options.ini" with
// it and the ini_ built-ins give scripts one current ini at a time.
//
// The parser is lenient and position-based: it never reports an error, it skips what it cannot
// use. New sections and keys go to the head of their lists, so lookups find the entry read or
// added last and a written file lists entries in reverse. Names compare exactly.
// Depends on the memory manager, the console and the file layer. Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

struct IniKey
{
    IniKey* next;
    char* key;
    char* value;
};

struct IniSection
{
    IniSection* next;
    IniKey* keys;
    char* name;
};

class IniFile
{
public:
    // Loads the named file (save area first, then program area) and parses it; a missing file
    // gives an empty ini. With `log` set the console shows the whole text first.
    IniFile(const char* name, bool log);
    // An empty, unnamed ini (fill it with OpenFromString).
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

    void Clear();
    // Parses a copy of the text (null counts as empty); the ini has no name and is never written.
    void OpenFromString(const char* text);

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    // The stored value (owned by the ini) or the default.
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    // Stores a copy of the value, cut at its first CR or LF so that it cannot start new keys or
    // sections; "SYSTEM_COMMAND" / "INI_FILE_FLUSH" / "NOW" writes the file at once instead.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The ini in file form (a new managed text, caller frees); when dirty and named, also writes
    // it to the save area and clears the dirty flag.
    char* Serialise();

    const char* GetName() const { return m_name; }
    bool IsDirty() const { return m_dirty; }

private:
    enum class KeyResult
    {
        Entry,   // a key entry was read
        Dropped, // "=" had no value on its line: nothing defined, parsing goes on
        None,    // at the end of the text or at "["
        Stop,    // no "=" before the end: parsing ends
    };
    void Parse();
    void Skip();
    IniSection* ReadSection();
    KeyResult ReadKey(IniKey** out);
    void FreeSections();

    char* m_name = nullptr;
    int32_t m_size = 0;
    int32_t m_position = 0;
    char* m_text = nullptr;
    IniSection* m_sections = nullptr;
    int32_t m_line = 0;
    bool m_dirty = false;
};

// The options ini that start-up reads: null when the file is in neither area.
IniFile* IniFile_OpenOptions(const char* name);
