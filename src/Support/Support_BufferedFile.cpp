// Buffered files, the binary and text file slots and the legacy single file. Depends on the file
// layer (mapping, whole files, folders), Buffer_Standard, the consoles, the runtime-error
// reporter and the C-locale scope for numbers.
#include "Support/Support_BufferedFile.h"

#include "Base/Base_Text.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Linux/Platform_Locale.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Gives file access by holding a file's content in memory: opening loads it into a buffer, reads
// and writes share one position in that buffer, and closing saves it if the file was opened for
// writing. On top of this sit two tables of numbered slots, one for binary and one for text files.
// An open call finds a free id, obtains a path or a text and fills the slot; later calls check the
// id before they touch the file. A separate single file works on a stdio stream directly. Numbers
// are parsed and printed in the C locale, so the decimal sign is a point.
constexpr int kSlotCount = 32; // ids 1..31 are handed out

// path is the mapped path, kept so that FileBin_Rewrite can reopen the same file. mode is 0 for
// reading, 1 for writing and 2 for both.
struct BinarySlot
{
    char* path;
    int32_t mode;
    BufferedFile* file;
    bool inUse;
};

// The slot owns both pointers: CloseTextSlot frees the label and closes the file.
struct TextSlot
{
    char* label;
    BufferedFile* file;
    int32_t state; // 0 closed, 1 reading, 2 writing
};

// state uses the same values as TextSlot: 0 closed, 1 reading, 2 writing.
struct LegacyFile
{
    FILE* stream;
    char* name;
    int32_t state;
};

// Module state: lives for the run; emptied at registration, closed at shutdown.
struct FileSlotState
{
    BinarySlot binary[kSlotCount];
    TextSlot text[kSlotCount];
    LegacyFile legacy;
} g_Slots{};

// The source needs no terminator, as one extra byte is allocated for the zero. The caller owns the
// result, and n = 0 gives an empty text, not null.
char* CopyBytes(const uint8_t* start, int32_t n)
{
    auto* s = static_cast<char*>(MM_Alloc(static_cast<size_t>(n) + 1, false));
    if (n > 0) std::memcpy(s, start, static_cast<size_t>(n));
    s[n] = 0;
    return s;
}

// The white space strtod skips in the C locale, tested without isspace so that the answer does not
// depend on the current locale.
bool IsCSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The mapped path of a name for opening: the save area's copy when there is one, else the
// program area's; `writeFallback` maps a name found in neither for writing. Empty when refused.
void ChoosePath(char* out, int outSize, const char* name, bool writeFallback)
{
    // Set first, because a name found in neither area leaves out untouched when writeFallback is
    // false, and callers test path[0].
    out[0] = 0;
    if (SaveArea_FileExists(name))
        MapWritePath(out, outSize, name);
    else if (ProgramArea_FileExists(name))
        MapReadPath(out, outSize, name);
    else if (writeFallback)
        MapWritePath(out, outSize, name);
}

// Only looks and reserves nothing, so an open call that fails later can simply return and the id
// stays free. The lowest free id wins: with 1 and 3 open, the next one is 2.
int32_t FreeSlot(bool binary)
{
    for (int32_t id = 1; id < kSlotCount; ++id)
    {
        if (binary ? !g_Slots.binary[id].inUse : g_Slots.text[id].state == 0) return id;
    }
    Error_ReportRuntime("Cannot open another file (maximum exceeded).", false);
    return -1;
}

// The range test comes first so that a bad id never indexes the table. A null result means the
// error has been reported already, with the caller's own wording.
BinarySlot* OpenBinary(int32_t id, const char* message)
{
    if (id < 1 || id >= kSlotCount || !g_Slots.binary[id].inUse || !g_Slots.binary[id].file)
    {
        Error_ReportRuntime(message, false);
        return nullptr;
    }
    return &g_Slots.binary[id];
}

// The state must match exactly, so the read calls refuse a slot open for writing and the write
// calls refuse one open for reading.
TextSlot* TextIn(int32_t id, int32_t state, const char* message)
{
    if (id < 1 || id >= kSlotCount || g_Slots.text[id].state != state || !g_Slots.text[id].file)
    {
        Error_ReportRuntime(message, false);
        return nullptr;
    }
    return &g_Slots.text[id];
}

void CloseBinarySlot(BinarySlot& slot)
{
    if (slot.file) BufferedFile_Close(slot.file);
    MemoryManager_Free(slot.path);
    // Resetting the whole slot drops the freed pointers and clears inUse, which hands the id back
    // to FreeSlot.
    slot = BinarySlot{};
}

void CloseTextSlot(TextSlot& slot)
{
    if (slot.file) BufferedFile_Close(slot.file);
    MemoryManager_Free(slot.label);
    slot = TextSlot{};
}

// The bytes from start to end of a text file as a new text, the position moved to end. A file
// may hold more than a text can: a line longer than TEXT_LENGTH_MAX is the text bound's runtime
// error, as + gives, and reads as the empty text; the position moves past it all the same, so a
// loop that reads to the end still ends.
char* TakeLine(IBuffer* b, int32_t start, int32_t end)
{
    b->Seek(0, end);
    if (static_cast<size_t>(end - start) <= TEXT_LENGTH_MAX)
        return CopyBytes(b->GetData() + start, end - start);
    Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    return String_Duplicate("");
}

// Takes over file, which CloseTextSlot closes later. The label is duplicated because callers pass
// a local path array or a literal.
int32_t TakeTextSlot(int32_t id, const char* label, BufferedFile* file, int32_t state)
{
    TextSlot& slot = g_Slots.text[id];
    slot.label = String_Duplicate(label);
    slot.file = file;
    slot.state = state;
    return id;
}
} // namespace

// --- BufferedFile ----------------------------------------------------------------------------------

BufferedFile* BufferedFile_Open(const char* path, const char* mode)
{
    // Each letter sets its flags whatever the order, and others, such as 'b', are ignored. So "rb"
    // only reads, "wb" only writes, and "rw" and "r+" do both.
    bool text = false, read = false, write = false, append = false;
    for (const char* m = mode ? mode : ""; *m; ++m)
    {
        switch (*m)
        {
        case 't':
            text = true;
            break;
        case 'r':
            read = true;
            break;
        case 'w':
            write = true;
            break;
        case 'a':
            write = append = read = true;
            break;
        case '+':
            write = true;
            break;
        default:
            break;
        }
    }
    Buffer_Standard* buffer = nullptr;
    if (read)
    {
        int32_t length = 0;
        uint8_t* data = ProgramArea_ReadFile(path, &length);
        if (!data) data = SaveArea_ReadFile(path, &length);
        if (data)
        {
            buffer = new Buffer_Standard(length, BUFFER_GROW, 1);
            if (length > 0) std::memcpy(buffer->GetData(), data, static_cast<size_t>(length));
            MemoryManager_Free(data);
            const uint8_t* b = buffer->GetData();
            // Starts a text file behind its UTF-8 byte order mark: for EF BB BF 41 the first byte
            // read is 41. Only the position moves; the mark stays in the buffer.
            if (text && length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) buffer->Seek(0, 3);
        }
    }
    // A read-only open needs existing content, while a write mode goes on with an empty buffer. A
    // missing file is thus an error for "rb" but not for "rw".
    if (!buffer && !write) return nullptr;
    auto* file = static_cast<BufferedFile*>(MM_Alloc(sizeof(BufferedFile), true));
    file->text = text;
    if (write)
    {
        // "w" and "w+" start empty whatever was loaded; "a" and a read mode with "+" keep it.
        if (buffer && !read)
        {
            delete buffer;
            buffer = nullptr;
        }
        if (!buffer) buffer = new Buffer_Standard(0, BUFFER_GROW, 1);
        // Origin 2 counts back from the end, so 0 is the end itself and new bytes follow the
        // loaded ones.
        if (append) buffer->Seek(2, 0);
        // Writes stay in the buffer until BufferedFile_Close saves it under this name. It is a
        // copy because the caller's path may be a local array that is gone by then.
        file->writeBackName = String_Duplicate(path);
        file->writable = true;
    }
    file->buffer = buffer;
    return file;
}

// The bytes are copied, so the caller keeps its own data. With neither writable nor writeBackName
// set here, closing saves nothing. A negative length counts as 0.
BufferedFile* BufferedFile_OpenFromMemory(const void* data, int32_t length)
{
    if (length < 0) length = 0;
    auto* file = static_cast<BufferedFile*>(MM_Alloc(sizeof(BufferedFile), true));
    file->buffer = new Buffer_Standard(length, BUFFER_GROW, 1);
    if (length > 0) std::memcpy(file->buffer->GetData(), data, static_cast<size_t>(length));
    file->text = true;
    return file;
}

// Frees the buffer and the file itself, so the pointer must not be used afterwards. False means a
// null file or a failed save; a file that is not writable gives true.
bool BufferedFile_Close(BufferedFile* file)
{
    if (!file) return false;
    bool ok = true;
    // Saving has to come before the frees below, as it needs both the name and the buffer.
    if (file->writable && file->writeBackName)
        ok = file->buffer->Save(file->writeBackName, 0, file->buffer->GetSize());
    MemoryManager_Free(file->writeBackName);
    delete file->buffer;
    MemoryManager_Free(file);
    return ok;
}

int32_t BufferedFile_Tell(BufferedFile* file)
{
    return file->buffer->GetPosition();
}

int32_t BufferedFile_Seek(BufferedFile* file, int32_t offset, int32_t origin)
{
    // The buffer counts "from the end" backwards; a file offset from the end is added to it.
    switch (origin)
    {
    case 0:
        return file->buffer->Seek(0, offset);
    case 1:
        return file->buffer->Seek(1, offset);
    case 2:
        // In a 10-byte file an offset of -4 gives position 6, as with fseek.
        return file->buffer->Seek(0, file->buffer->GetSize() + offset);
    // An unknown origin moves nothing and reports the current position.
    default:
        return file->buffer->GetPosition();
    }
}

int32_t BufferedFile_Read(void* data, int32_t itemSize, int32_t count, BufferedFile* file)
{
    return file->buffer->ReadRaw(data, itemSize, count);
}

int32_t BufferedFile_Write(const void* data, int32_t itemSize, int32_t count, BufferedFile* file)
{
    return file->buffer->WriteRaw(data, itemSize, count);
}

bool BufferedFile_Eof(BufferedFile* file)
{
    // True as soon as the last byte has been taken; unlike feof, it needs no failed read first. An
    // empty file is at its end from the start.
    return file->buffer->GetPosition() >= file->buffer->GetSize();
}

bool BufferedFile_Eoln(BufferedFile* file)
{
    // The end of the file counts as the end of a line, and testing it first keeps the index below
    // inside the buffer.
    if (BufferedFile_Eof(file)) return true;
    uint8_t c = file->buffer->GetData()[file->buffer->GetPosition()];
    return c == '\r' || c == '\n';
}

int32_t BufferedFile_ReadByte(BufferedFile* file)
{
    uint8_t b;
    if (file->buffer->ReadRaw(&b, 1, 1) == 1) return b;
    // At the end the position is still asked to move on by one. The -1 cannot be mistaken for
    // data, since a byte is 0..255.
    file->buffer->Seek(1, 1);
    return -1;
}

// Returns the number of bytes consumed, leading white space included, or 0 when no number was
// found. With "  3.5 x" at position 0, at becomes 2 and strtod uses 3 bytes, so the result is 5
// and the position moves to 5.
int32_t BufferedFile_ReadReal(BufferedFile* file, double* out)
{
    *out = 0.0;
    IBuffer* b = file->buffer;
    int32_t start = b->GetPosition();
    int32_t size = b->GetSize();
    if (start < 0 || start >= size) return 0;
    int32_t at = start;
    while (at < size && IsCSpace(b->GetData()[at]))
        ++at;
    // The buffer's bytes end without a terminator of their own: parse from a terminated copy of
    // what is left, in the C locale.
    char* tail = CopyBytes(b->GetData() + at, size - at);
    char* end = tail;
    double v;
    {
        CLocaleScope cLocale;
        v = std::strtod(tail, &end);
    }
    int32_t used = static_cast<int32_t>(end - tail);
    MemoryManager_Free(tail);
    // Without a number the position stays at start, even if white space was skipped on the way.
    if (used == 0) return 0;
    *out = v;
    b->Seek(0, at + used);
    return at + used - start;
}

// Turns a lone LF into CR LF and leaves an existing CR LF alone. "a\nb\r\nc" is written as "a", CR
// LF, then "b\r\nc" in one run, and the result is 7, the bytes written rather than the characters
// passed in.
int32_t BufferedFile_WriteText(BufferedFile* file, const char* text)
{
    if (!text) return 0;
    int32_t written = 0;
    const char* run = text;
    for (const char* p = text; *p; ++p)
    {
        // The test for p == text keeps p[-1] from reading before the start when the text begins
        // with LF.
        if (*p == '\n' && (p == text || p[-1] != '\r'))
        {
            written += BufferedFile_Write(run, 1, static_cast<int32_t>(p - run), file);
            written += BufferedFile_Write("\r\n", 1, 2, file);
            run = p + 1;
        }
    }
    written += BufferedFile_Write(run, 1, static_cast<int32_t>(std::strlen(run)), file);
    return written;
}

// --- Slots -----------------------------------------------------------------------------------------

void FileSlots_Reset()
{
    for (BinarySlot& s : g_Slots.binary)
    {
        if (s.file)
        {
            // BufferedFile_Close saves only when this name is set, so it must be dropped before
            // the close for the content to be discarded.
            MemoryManager_Free(s.file->writeBackName);
            s.file->writeBackName = nullptr; // emptied, not written back
            BufferedFile_Close(s.file);
        }
        MemoryManager_Free(s.path);
        s = BinarySlot{};
    }
    for (TextSlot& s : g_Slots.text)
    {
        if (s.file)
        {
            MemoryManager_Free(s.file->writeBackName);
            s.file->writeBackName = nullptr;
            BufferedFile_Close(s.file);
        }
        MemoryManager_Free(s.label);
        s = TextSlot{};
    }
    FileLegacy_Close();
}

void FileBin_CloseAll()
{
    for (BinarySlot& s : g_Slots.binary)
        CloseBinarySlot(s);
    // Text files still open for writing are saved too, so nothing a game wrote is lost at exit.
    for (TextSlot& s : g_Slots.text)
        CloseTextSlot(s);
    FileLegacy_Close();
}

int32_t FileBin_Open(const char* name, int32_t mode)
{
    int32_t id = FreeSlot(true);
    if (id < 0) return -1;
    BinarySlot& slot = g_Slots.binary[id];
    CloseBinarySlot(slot);
    char path[kFilePathMax];
    // With the fallback on, a name found in neither area still gets a path. Mode 0 then fails in
    // BufferedFile_Open because there is nothing to read, and the other modes begin a new, empty
    // file.
    ChoosePath(path, sizeof path, name, true);
    BufferedFile* file = nullptr;
    if (path[0])
    {
        // Folders are made only for modes that will save, so a failed read leaves none behind.
        if (mode != 0) File_CreateParentDirectories(path);
        file = BufferedFile_Open(path, mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    }
    if (!file)
    {
        // A refused name fails here too, instead of handing out a file that could never be saved.
        OutputConsole->Output("Error opening binary file %s\n", name ? name : "");
        return -1;
    }
    slot.path = String_Duplicate(path);
    slot.mode = mode;
    slot.file = file;
    slot.inUse = true;
    return id;
}

void FileBin_Rewrite(int32_t id)
{
    BinarySlot* slot = OpenBinary(id, "Trying to rewrite unopened file.");
    if (!slot) return;
    // The close saves the old content first if the file was writable. "wb+" sets no read flag, so
    // the new buffer starts empty, and that emptiness reaches the disk at the next close.
    BufferedFile_Close(slot->file);
    slot->file = BufferedFile_Open(slot->path, "wb+");
    // From here on bytes can be written but not read, even if the slot was opened for reading.
    slot->mode = 1;
}

void FileBin_Close(int32_t id)
{
    if (BinarySlot* slot = OpenBinary(id, "Trying to close unopened file.")) CloseBinarySlot(*slot);
}

bool FileBin_Position(int32_t id, int32_t* out)
{
    BinarySlot* slot = OpenBinary(id, "File is not opened.");
    if (slot) *out = BufferedFile_Tell(slot->file);
    return slot != nullptr;
}

bool FileBin_Size(int32_t id, int32_t* out)
{
    BinarySlot* slot = OpenBinary(id, "File is not opened.");
    if (slot) *out = slot->file->buffer->GetSize();
    return slot != nullptr;
}

bool FileBin_Seek(int32_t id, int32_t position)
{
    BinarySlot* slot = OpenBinary(id, "File is not opened.");
    // A negative position is taken as 0.
    if (slot) BufferedFile_Seek(slot->file, position < 0 ? 0 : position, 0);
    return slot != nullptr;
}

bool FileBin_ReadByte(int32_t id, int32_t* out)
{
    *out = 0;
    BinarySlot* slot = OpenBinary(id, "File is not opened.");
    if (!slot) return false;
    // A slot opened only for writing fails here without its position moving, and gives the same
    // error as a read at the end.
    int32_t b = slot->mode == 1 ? -1 : BufferedFile_ReadByte(slot->file);
    if (b < 0)
    {
        Error_ReportRuntime("Error reading byte.", false);
        return false;
    }
    *out = b;
    return true;
}

bool FileBin_WriteByte(int32_t id, int32_t value)
{
    BinarySlot* slot = OpenBinary(id, "File is not opened.");
    if (!slot) return false;
    // Mode 0 drops the byte without an error; the result only tells whether the id was open.
    if (slot->mode == 1 || slot->mode == 2)
    {
        // Only the low 8 bits are kept: 300 is stored as 44 and -1 as 255.
        uint8_t b = static_cast<uint8_t>(value);
        BufferedFile_Write(&b, 1, 1, slot->file);
    }
    return true;
}

// --- Text slots ------------------------------------------------------------------------------------

int32_t FileText_OpenRead(const char* name)
{
    int32_t id = FreeSlot(false);
    if (id < 0) return -1;
    if (!name)
    {
        OutputConsole->Output("ERROR!!! :: wrong type for filename\n");
        return -1;
    }
    char path[kFilePathMax];
    // No fallback for reading: a name found in neither area gives an empty path and the failure
    // below.
    ChoosePath(path, sizeof path, name, false);
    if (!path[0])
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return -1;
    }
    BufferedFile* file = BufferedFile_Open(path, "rt");
    if (!file)
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return -1;
    }
    return TakeTextSlot(id, path, file, 1);
}

int32_t FileText_OpenFromString(const char* text)
{
    int32_t id = FreeSlot(false);
    if (id < 0) return -1;
    if (!text)
    {
        OutputConsole->Output("ERROR!!! :: wrong type for filename\n");
        return -1;
    }
    size_t n = std::strlen(text);
    // Keeps the length within int32_t for the cast below. A longer text gives -1 without a
    // message.
    if (n > INT32_MAX - 4096) return -1;
    return TakeTextSlot(id, "FileFromString", BufferedFile_OpenFromMemory(text, static_cast<int32_t>(n)), 1);
}

int32_t FileText_OpenWrite(const char* name)
{
    int32_t id = FreeSlot(false);
    if (id < 0) return -1;
    char path[kFilePathMax];
    if (!MapWritePath(path, sizeof path, name))
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        return -1;
    }
    File_CreateParentDirectories(path);
    OutputConsole->Output("Output file is %s\n", path);
    // A write mode makes BufferedFile_Open return a file whatever is on disk, so there is no null
    // check. The file itself appears only when the slot is closed.
    return TakeTextSlot(id, path, BufferedFile_Open(path, "w"), 2);
}

int32_t FileText_OpenAppend(const char* name)
{
    int32_t id = FreeSlot(false);
    if (id < 0) return -1;
    char path[kFilePathMax];
    if (!MapWritePath(path, sizeof path, name))
    {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
        return -1;
    }
    File_CreateParentDirectories(path);
    if (!SaveArea_FileExists(name) && ProgramArea_FileExists(name))
    {
        // Appending to a shipped file starts from its copy in the save area.
        int32_t length = 0;
        if (uint8_t* data = ProgramArea_ReadFile(name, &length))
        {
            // The copy has to be on disk before the open below, which loads the existing content
            // from there.
            _WriteFile(path, data, length);
            MemoryManager_Free(data);
        }
    }
    // "a+" loads what exists and puts the position at its end; if there is nothing, the file
    // starts empty.
    return TakeTextSlot(id, path, BufferedFile_Open(path, "a+"), 2);
}

void FileText_Close(int32_t id)
{
    if (id < 1 || id >= kSlotCount)
    {
        Error_ReportRuntime("Trying to close text file that has not been opened.", false);
        return;
    }
    // Closing a valid id that is already closed does nothing; only an id out of range is an error.
    if (g_Slots.text[id].state != 0) CloseTextSlot(g_Slots.text[id]);
}

char* FileText_ReadString(int32_t id)
{
    TextSlot* slot = TextIn(id, 1, "File is not opened for reading.");
    if (!slot) return nullptr;
    IBuffer* b = slot->file->buffer;
    int32_t start = b->GetPosition(), end = start;
    if (start < 0 || start >= b->GetSize()) return String_Duplicate("");
    // Stops in front of the CR or LF and leaves it unread, so a second call there gives an empty
    // text. In "ab\r\ncd" this returns "ab" and stays at 2; FileText_ReadLine then returns the CR
    // LF and moves to 4.
    while (end < b->GetSize() && b->GetData()[end] != '\r' && b->GetData()[end] != '\n')
        ++end;
    return TakeLine(b, start, end);
}

char* FileText_ReadLine(int32_t id)
{
    TextSlot* slot = TextIn(id, 1, "File is not opened for reading.");
    if (!slot) return nullptr;
    IBuffer* b = slot->file->buffer;
    int32_t start = b->GetPosition(), end = start;
    if (start < 0 || start >= b->GetSize()) return String_Duplicate("");
    // Only LF ends the line, so the CR of a CR LF pair is returned as part of the text.
    while (end < b->GetSize() && b->GetData()[end] != '\n')
        ++end;
    if (end < b->GetSize()) ++end; // the LF is part of the line
    return TakeLine(b, start, end);
}

bool FileText_ReadReal(int32_t id, double* out)
{
    *out = 0;
    TextSlot* slot = TextIn(id, 1, "File is not opened for reading.");
    // The byte count is ignored: true means the slot was readable, and a missing number shows only
    // as 0.
    if (slot) BufferedFile_ReadReal(slot->file, out);
    return slot != nullptr;
}

bool FileText_Eof(int32_t id, bool* out)
{
    TextSlot* slot = TextIn(id, 1, "File is not opened for reading.");
    if (slot) *out = BufferedFile_Eof(slot->file);
    return slot != nullptr;
}

bool FileText_Eoln(int32_t id, bool* out)
{
    TextSlot* slot = TextIn(id, 1, "File is not opened for reading.");
    if (slot) *out = BufferedFile_Eoln(slot->file);
    return slot != nullptr;
}

void FileText_WriteString(int32_t id, const char* text)
{
    if (TextSlot* slot = TextIn(id, 2, "File not opened for writing."))
        BufferedFile_WriteText(slot->file, text);
}

void FileText_WriteReal(int32_t id, double value)
{
    TextSlot* slot = TextIn(id, 2, "File not opened for writing.");
    if (!slot) return;
    char text[64];
    {
        CLocaleScope cLocale;
        // Six significant digits at most, with a space that separates numbers written in a row:
        // 3.14159265 becomes "3.14159 ".
        std::snprintf(text, sizeof text, "%g ", value);
    }
    BufferedFile_WriteText(slot->file, text);
}

void FileText_WriteLine(int32_t id)
{
    if (TextSlot* slot = TextIn(id, 2, "File not opened for writing."))
        BufferedFile_Write("\r\n", 1, 2, slot->file);
}

// --- The legacy single file ----------------------------------------------------------------------

namespace
{
void LegacyOpen(const char* name, const char* mode, int32_t state)
{
    FileLegacy_Close();
    FILE* f = std::fopen(name, mode);
    // A failed fopen is not reported; the slot stays closed, and the next read or write gives the
    // error.
    if (!f) return;
    g_Slots.legacy.stream = f;
    g_Slots.legacy.name = String_Duplicate(name);
    g_Slots.legacy.state = state;
}

// One character of a text-mode read: CR LF reads as LF.
int LegacyGetc(FILE* f)
{
    int c = std::fgetc(f);
    if (c == '\r')
    {
        int next = std::fgetc(f);
        if (next == '\n') return '\n';
        // A CR without LF is returned as it is and the character behind it is put back, so "a\rb"
        // reads as three characters. One character of push-back is what the C library guarantees.
        if (next != EOF) std::ungetc(next, f);
    }
    return c;
}

FILE* LegacyIn(int32_t state, const char* message)
{
    // Works like TextIn for the single slot: null means the error has been reported and the caller
    // just returns.
    if (g_Slots.legacy.state != state || !g_Slots.legacy.stream)
    {
        Error_ReportRuntime(message, false);
        return nullptr;
    }
    return g_Slots.legacy.stream;
}
} // namespace

// The legacy file opens its name through the same areas as the text files: reading finds the
// save area's copy or the shipped file, writing goes to the save area, and a name that would
// leave both is refused (the slot stays closed).
void FileLegacy_OpenRead(const char* name)
{
    // Any file still open is closed before the name is looked at, so even a null or refused name
    // leaves the slot closed.
    FileLegacy_Close();
    if (!name) return;
    char path[kFilePathMax];
    ChoosePath(path, sizeof path, name, false);
    if (path[0] && File_Exists(path)) LegacyOpen(path, "r", 1);
}

namespace
{
// Writing and appending differ only in the stdio mode and the message for a missing name.
void LegacyOpenForWriting(const char* name, const char* mode, const char* noNameMessage)
{
    // A missing name is reported before the close below, so the file open until then stays open. A
    // name that cannot be mapped comes after it and leaves the slot closed.
    if (!name)
    {
        Error_ReportRuntime(noNameMessage, false);
        return;
    }
    FileLegacy_Close();
    char path[kFilePathMax];
    if (!MapWritePath(path, sizeof path, name)) return;
    File_CreateParentDirectories(path);
    LegacyOpen(path, mode, 2);
}
} // namespace

void FileLegacy_OpenWrite(const char* name)
{
    LegacyOpenForWriting(name, "w+", "Error opening file for writing.");
}

void FileLegacy_OpenAppend(const char* name)
{
    LegacyOpenForWriting(name, "a+", "Error opening file for appending.");
}

void FileLegacy_Close()
{
    // fclose also writes out what stdio still holds. The reset below makes a second close
    // harmless, which the open functions rely on.
    if (g_Slots.legacy.stream) std::fclose(g_Slots.legacy.stream);
    MemoryManager_Free(g_Slots.legacy.name);
    g_Slots.legacy = LegacyFile{};
}

bool FileLegacy_Eof(bool* out)
{
    FILE* f = LegacyIn(1, "File is not opened for reading.");
    if (!f) return false;
    // The end indicator is only set by a read that met it: peek one character to find out.
    int c = std::fgetc(f);
    // The character is put back so that the next read still gets it.
    if (c != EOF) std::ungetc(c, f);
    *out = std::feof(f) != 0;
    return true;
}

char* FileLegacy_ReadString()
{
    FILE* f = LegacyIn(1, "File not opened for reading.");
    if (!f) return nullptr;
    char line[1024];
    int n = 0, c;
    // Stops at 1023 characters, so a longer line comes out in pieces over several calls. At the
    // end of the file the result is an empty text, not null.
    while (n < 1023 && (c = LegacyGetc(f)) != EOF)
    {
        // Unlike FileText_ReadString, this consumes the line end, so the next call starts on the
        // next line. A lone CR ends the line too.
        if (c == '\n' || c == '\r') break;
        line[n++] = static_cast<char>(c);
    }
    return CopyBytes(reinterpret_cast<uint8_t*>(line), n);
}

char* FileLegacy_ReadLine()
{
    FILE* f = LegacyIn(1, "File not opened for reading.");
    if (!f) return nullptr;
    char line[1024];
    int n = 0, c;
    while (n < 1023 && (c = LegacyGetc(f)) != EOF)
    {
        line[n++] = static_cast<char>(c);
        // The LF is stored before the loop stops, so it belongs to the line. A CR LF arrives from
        // LegacyGetc as a single LF, and a lone CR is an ordinary character here.
        if (c == '\n') break;
    }
    return CopyBytes(reinterpret_cast<uint8_t*>(line), n);
}

bool FileLegacy_ReadReal(double* out)
{
    *out = 0;
    FILE* f = LegacyIn(1, "File not opened for reading.");
    if (!f) return false;
    CLocaleScope cLocale;
    // fscanf skips leading white space and line ends. When no number follows, the value is 0 and
    // the call still returns true.
    if (std::fscanf(f, "%lf", out) != 1) *out = 0;
    return true;
}

void FileLegacy_WriteString(const char* text)
{
    // A null text writes nothing, and an LF goes out without the CR that text slots add.
    if (FILE* f = LegacyIn(2, "File not opened for writing.")) std::fputs(text ? text : "", f);
}

void FileLegacy_WriteReal(double value)
{
    FILE* f = LegacyIn(2, "File not opened for writing.");
    if (!f) return;
    CLocaleScope cLocale;
    // Padded on the left to 10 characters with 4 decimals: 3.14159 becomes "3.1416" behind 4
    // spaces. A wider number is written in full, with no space before it.
    std::fprintf(f, "%10.4f", value);
}

void FileLegacy_WriteLine()
{
    // A bare LF, where FileText_WriteLine writes CR LF.
    if (FILE* f = LegacyIn(2, "File not opened for writing.")) std::fputc('\n', f);
}
