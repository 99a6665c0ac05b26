// The buffer group of built-ins ("Buffers.."): scripts reach buffers by id through the buffer
// table; handlers check arguments, look the buffer up and call IBuffer. Also here: asynchronous
// saving and loading of buffer files in groups, whose results arrive as asynchronous event 72, and
// the conversions from vertex buffers.
// Depends on the buffer table, the vertex buffers, the runtime-error reporter, the file layer and
// the request list.
#include "Function/Function_Buffer.h"
#include "Function/Function_Register.h"

#include "Base/Convert.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/Buffer_Vertex.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Graphics/Graphics_Surface.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_DsHooks.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// --- Argument checks ---------------------------------------------------------------------------

bool IsNumber(const Value& v)
{
    // The kind decides, not the content: the text "5" is refused where a number is wanted, even
    // though it would convert.
    ValueKind k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// `shape` holds one letter per argument: 'r' a number, 's' a string, 'v' anything (checked by
// the handler). Reports "Illegal argument count" / "Illegal argument type" with the prefix.
bool CheckShape(int argc, const Value* args, const char* shape, const char* prefix = "")
{
    std::string message = prefix;
    // The count is compared first because the loop below indexes both `shape` and `args` up to
    // argc. "rsrr", for instance, accepts exactly four arguments.
    if (argc != static_cast<int>(std::strlen(shape)))
    {
        Error_ReportRuntime((message + "Illegal argument count").c_str(), false);
        return false;
    }
    for (int i = 0; i < argc; ++i)
    {
        // Checking stops at the first argument that doesn't fit, so a call reports one error at
        // most. A 'v' passes here whatever its kind; write, poke and fill test theirs with
        // ValueFitsType once the type code is known.
        bool ok = shape[i] == 'v' || (shape[i] == 'r' && IsNumber(args[i])) ||
                  (shape[i] == 's' && args[i].Kind() == VALUE_STRING);
        if (!ok)
        {
            Error_ReportRuntime((message + "Illegal argument type").c_str(), false);
            return false;
        }
    }
    return true;
}

// The single route from script numbers to ids, sizes, offsets and type codes in this group.
// Callers check the kind first, through CheckShape, except for the pad index and slot size
// options, which pass whatever Value they were given.
int32_t Int(const Value& v)
{
    return Real_TruncToInt32OrMin(Value_AsReal(v));
}

// The buffer named by args[0], or null after reporting "Illegal Buffer Index".
IBuffer* BufferArg(const Value* args, const char* prefix = "")
{
    IBuffer* b = Buffer_Get(Int(args[0]));
    // A null result means the error has already been reported, so callers just return and leave
    // their preset result in place.
    if (!b) Error_ReportRuntime((std::string(prefix) + "Illegal Buffer Index").c_str(), false);
    return b;
}

// Text types take string values, the others reals.
bool ValueFitsType(int32_t type, const Value& v)
{
    // With BUFFER_STRING the number 5 is refused, and with a numeric type the text "5" is. A type
    // code that is unknown counts as numeric here and goes on to the buffer, so this check doesn't
    // validate the code itself.
    bool text = type == BUFFER_STRING || type == BUFFER_TEXT;
    return text ? v.Kind() == VALUE_STRING : IsNumber(v);
}

// A checked buffer call: shape checked, buffer found. Result preset to `fallback`.
IBuffer* Prepare(Value& result, int argc, const Value* args, const char* shape, double fallback)
{
    // The fallback goes in before any check, so every early exit leaves the script a defined
    // result. Handlers that ignore what the buffer call returns, such as resize or save, answer
    // the fallback on success too.
    Value_SetReal(result, fallback);
    if (!CheckShape(argc, args, shape)) return nullptr;
    return BufferArg(args);
}

// --- Creation and deletion ---------------------------------------------------------------------

void F_BufferCreate(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CheckShape(argc, args, "rrr", "buffer_create: ")) return;
    // The order is size, kind, alignment. The kind isn't checked here; it goes to Buffer_Create as
    // given.
    int32_t size = Int(args[0]), kind = Int(args[1]), alignment = Int(args[2]);
    // Scripts must ask for at least one byte, although the load and decode handlers below start
    // from a size of 0 themselves. Alignment limits are inclusive: 1 and 1024 pass, 0 and 1025 are
    // refused.
    if (size < 1)
        Error_ReportRuntime("buffer_create: Illegal size", false);
    else if (alignment < 1 || alignment > 1024)
        Error_ReportRuntime("buffer_create: Illegal alignment size", false);
    else
        Value_SetReal(result, Buffer_Create(size, kind, alignment));
}

void F_BufferDelete(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CheckShape(argc, args, "r")) return;
    IBuffer* b = Buffer_Get(Int(args[0]));
    // Deleting an id that names no buffer is silently accepted, unlike the other handlers, which
    // report an illegal index.
    if (!b) return;
    // A positive use count means something still relies on the buffer, so it stays in the table
    // and the script gets an error instead.
    if (b->m_useCount > 0)
        Error_ReportRuntime("Cannot delete buffer, it's in use", false);
    else
        Buffer_Delete(Int(args[0]));
}

// --- Typed access ---------------------------------------------------------------------------------

void F_BufferWrite(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rrv", -1);
    if (!b) return;
    int32_t type = Int(args[1]);
    // The shape lets any kind through for the value, so it has to be matched against the type
    // before WriteValue sees it. On a mismatch nothing is written and the result stays -1.
    if (!ValueFitsType(type, args[2]))
    {
        Error_ReportRuntime("Wrong vns type for buffer type", false);
        return;
    }
    Value_SetReal(result, b->WriteValue(type, args[2]));
}

void F_BufferRead(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rr", -1);
    // ReadValue puts the value straight into `result`; its return code is looked at only for text
    // that is too long. With no buffer the test stops at `b` and the preset -1 remains.
    if (b && b->ReadValue(Int(args[1]), result) == BUFFER_TEXT_TOO_LONG)
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
}

void F_BufferPeek(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rrr", 0);
    if (b) b->Peek(Int(args[1]), Int(args[2]), result);
}

void F_BufferPoke(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rrrv", 0);
    if (!b) return;
    // The type sits after the offset here, at index 2, while buffer_write has no offset and takes
    // it from index 1.
    int32_t type = Int(args[2]);
    if (!ValueFitsType(type, args[3]))
        Error_ReportRuntime("Illegal argument type", false);
    else
        b->Poke(Int(args[1]), type, args[3]);
}

void F_BufferSeek(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rrr", -1)) Value_SetReal(result, b->Seek(Int(args[1]), Int(args[2])));
}

void F_BufferTell(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "r", -1)) Value_SetReal(result, b->GetPosition());
}

void F_BufferGetSize(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "r", -1)) Value_SetReal(result, b->GetSize());
}

void F_BufferResize(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rr", 0)) b->Resize(Int(args[1]));
}

void F_BufferSizeof(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    // The argument is a type code, not a buffer id, so no buffer is looked up and Prepare isn't
    // used.
    if (CheckShape(argc, args, "r")) Value_SetReal(result, BufferDataType_Size(Int(args[0])));
}

void F_BufferFill(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rrrvr", 0);
    if (!b) return;
    // Script order is buffer, offset, type, value, size, but Fill takes the size second. That is
    // why args[4] is passed ahead of the type and value.
    int32_t type = Int(args[2]);
    if (!ValueFitsType(type, args[3]))
        Error_ReportRuntime("Illegal argument type", false);
    else
        b->Fill(Int(args[1]), Int(args[4]), type, args[3], 0, true);
}

void F_BufferCopy(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CheckShape(argc, args, "rrrrr")) return;
    // Both lookups are done without reporting, because the ids are compared first: copying 7 to 7
    // gives the "can't be the same" message whether or not buffer 7 exists.
    int32_t source = Int(args[0]), destination = Int(args[3]);
    IBuffer* src = Buffer_Get(source);
    IBuffer* dst = Buffer_Get(destination);
    if (source == destination)
        Error_ReportRuntime("Source and Destination buffers can't be the same", false);
    else if (!src || !dst)
        Error_ReportRuntime("Illegal Source Buffer Index", false);
    else
        src->CopyTo(Int(args[1]), Int(args[2]), dst, Int(args[4]));
}

// --- Files --------------------------------------------------------------------------------------

void F_BufferSave(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // The same Save as buffer_save_ext uses, with the fixed values 0 and -1 where that built-in
    // passes the script's two numbers.
    if (IBuffer* b = Prepare(result, argc, args, "rs", 0)) b->Save(args[1].str, 0, -1);
}

void F_BufferSaveExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rsrr", 0)) b->Save(args[1].str, Int(args[2]), Int(args[3]));
}

void F_BufferLoad(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CheckShape(argc, args, "s")) return;
    // The buffer starts empty and growing because the file's length isn't known yet.
    int32_t id = Buffer_Create(0, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(id);
    // On failure the new buffer is deleted again, so a missing file doesn't leave an unused id
    // behind. The result is still the -1 set at the top, and the id is handed out only once the
    // content is in.
    if (!b || !b->Load(args[0].str, 0, -1, 0))
    {
        Buffer_Delete(id);
        Error_ReportRuntime("Cannot load buffer file", false);
        return;
    }
    Value_SetReal(result, id);
}

void F_BufferLoadExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Loads into a buffer that already exists, so no id is returned. The script's third argument
    // fills the same place in Load as the fifth argument of buffer_load_partial; the two in
    // between are fixed at 0 and -1.
    if (IBuffer* b = Prepare(result, argc, args, "rsr", 0)) b->Load(args[1].str, 0, -1, Int(args[2]));
}

void F_BufferLoadPartial(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rsrrr", 0))
        b->Load(args[1].str, Int(args[2]), Int(args[3]), Int(args[4]));
}

// --- Digests and base64 ------------------------------------------------------------------------

// Digests answer an empty string on every error (and for an empty buffer).
void F_BufferMd5(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rrr", 0)) b->Md5(result, Int(args[1]), Int(args[2]));
    // The real 0 preset by Prepare doubles as a marker: if the kind still isn't a string, no
    // digest was written, either because a check failed or because Md5 gave none. buffer_sha1
    // relies on the same test.
    if (result.Kind() != VALUE_STRING) Value_SetString(result, "");
}

void F_BufferSha1(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    if (IBuffer* b = Prepare(result, argc, args, "rrr", 0)) b->Sha1(result, Int(args[1]), Int(args[2]));
    if (result.Kind() != VALUE_STRING) Value_SetString(result, "");
}

void F_BufferBase64Encode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rrr", -1);
    if (!b) return;
    b->Base64Encode(result, Int(args[1]), Int(args[2]));
    // Base64Encode delivers either the text or a numeric code through the same Value, so the kind
    // must be tested before `real` means anything.
    if (result.Kind() == VALUE_REAL && result.real == BUFFER_TEXT_TOO_LONG)
    {
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
        // Replaces the internal code with the ordinary failure value, so scripts only have -1 to
        // test for.
        Value_SetReal(result, -1);
    }
}

void F_BufferBase64Decode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CheckShape(argc, args, "s")) return;
    // Follows the pattern of buffer_load: a fresh growing buffer takes the decoded bytes and is
    // deleted again if decoding fails.
    int32_t id = Buffer_Create(0, BUFFER_GROW, 1);
    IBuffer* b = Buffer_Get(id);
    if (!b || !b->Base64Decode(args[0].str, 0, -1))
    {
        Buffer_Delete(id);
        Error_ReportRuntime("Cannot load buffer file", false);
        return;
    }
    Value_SetReal(result, id);
}

void F_BufferBase64DecodeExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Decodes into an existing buffer at the offset given by the script. The result stays 0 either
    // way, since the outcome of Base64Decode isn't passed on.
    if (IBuffer* b = Prepare(result, argc, args, "rsr", 0)) b->Base64Decode(args[1].str, Int(args[2]), -1);
}

// --- Addresses and surfaces ----------------------------------------------------------------------

void F_BufferGetAddress(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CheckShape(argc, args, "r", "buffer_get_address: ")) return;
    // The script receives a pointer Value here rather than a real; -1 as a real marks failure, so
    // the two differ in kind as well as in value.
    if (IBuffer* b = BufferArg(args, "buffer_get_address: ")) Value_SetPtr(result, b->GetData());
}

void F_BufferGetSurface(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    const char* prefix = "Error in buffer_get_surface(): ";
    if (!CheckShape(argc, args, "rrrrr", prefix)) return;
    IBuffer* b = BufferArg(args, prefix);
    if (!b) return;
    // Tested before the buffer is asked to do anything, so a missing surface leaves the buffer's
    // bytes unchanged.
    if (!Surface_Exists(Int(args[1])))
    {
        Error_ReportRuntime("Error in buffer_get_surface(): surface does not exist", false);
        return;
    }
    b->GetSurface(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
}

void F_BufferSetSurface(Value& result, CInstance*, CInstance*, int, Value*)
{
    Error_ReportRuntime("Error in buffer_set_surface(): Not yet implemented.", false);
    Value_SetReal(result, -1);
}

// --- Vertex buffers: their bytes copied unchanged (this platform is little-endian) ---------------

// The vertex buffer named by args[0] when it can be read, else null after reporting why (the
// messages carry the built-in's prefix).
const VertexBuffer* ReadableVertexBuffer(const Value* args, const std::string& prefix, bool copying)
{
    const VertexBuffer* vb = VertexBuffer_Get(Int(args[0]));
    const char* problem = nullptr;
    // The order of the tests matters: each one reads fields that the previous ones made valid to
    // read. A buffer that passes has data, at least one vertex and a finished format with a
    // positive stride, which VertexRange and VertexBytes take for granted. `copying` changes only
    // the wording.
    if (!vb)
        problem = copying ? "Illegal Vertex Buffer Index" : "Specified vertex buffer doesn't exist.";
    else if (vb->frozen || !vb->data)
        problem = copying ? "Can't copy from frozen vertex buffer." : "Can't create buffer from frozen vertex buffer.";
    else if (vb->vertexCount <= 0 || !vb->finishedFormat || vb->finishedFormat->stride <= 0)
        problem = copying ? "Can't copy from empty vertex buffer." : "Can't create buffer from empty vertex buffer.";
    if (problem) Error_ReportRuntime((prefix + problem).c_str(), false);
    return problem ? nullptr : vb;
}

// The vertices [first, first + count) cut to those that exist; false after reporting a bad range.
bool VertexRange(const VertexBuffer* vb, int32_t first, int32_t* count, const std::string& prefix)
{
    // A count of zero or less is an error, whereas a count that is too large is merely cut below.
    if (*count <= 0)
    {
        Error_ReportRuntime((prefix + "Specified number of verts invalid.").c_str(), false);
        return false;
    }
    if (first < 0 || first >= vb->vertexCount)
    {
        Error_ReportRuntime((prefix + "Specified start vertex out of range.").c_str(), false);
        return false;
    }
    // Subtracting avoids the overflow that `first + *count` could hit with a huge count. With 100
    // vertices, first 90 and count 20, the count becomes 10. Since `first` is below vertexCount by
    // now, at least one vertex is left.
    if (*count > vb->vertexCount - first) *count = vb->vertexCount - first;
    return true;
}

// The bytes of `count` vertices from `first`, never past what the buffer holds.
int32_t VertexBytes(const VertexBuffer* vb, int32_t first, int32_t count, const uint8_t** bytes)
{
    // The products are formed in 64 bits because a vertex index times the stride can exceed 32
    // bits.
    int64_t stride = vb->finishedFormat->stride, start = int64_t(first) * stride;
    int64_t length = int64_t(count) * stride;
    // The start is cut before the length, so the subtraction below can't go negative. With stride
    // 20, first 90 and count 10 the range is 1800 to 2000; if only 1900 bytes were written, the
    // length drops from 200 to 100. If only 1000 were written, the start becomes 1000 and the
    // length 0.
    if (start > int64_t(vb->writtenLength)) start = vb->writtenLength;
    if (length > int64_t(vb->writtenLength) - start) length = int64_t(vb->writtenLength) - start;
    *bytes = vb->data + start;
    // Capped because the buffer calls take 32-bit lengths.
    return int32_t(length > INT32_MAX ? INT32_MAX : length);
}

// Shared by the plain and the _ext built-in. The caller has already checked the arguments and
// preset the result to -1, so each return here just leaves that value standing.
void CreateFromVertexBuffer(Value& result, const Value* args, int32_t first, int32_t count, bool ranged)
{
    std::string prefix = ranged ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
    const VertexBuffer* vb = ReadableVertexBuffer(args, prefix, false);
    if (!vb) return;
    int32_t alignment = Int(args[2]);
    if (alignment < 1 || alignment > 1024)
    {
        Error_ReportRuntime((prefix + "Illegal alignment size").c_str(), false);
        return;
    }
    // The plain form takes every vertex from 0 on, so the range check is skipped and the `count`
    // passed in is ignored. ReadableVertexBuffer has already ensured there is at least one.
    if (!ranged)
        count = vb->vertexCount;
    else if (!VertexRange(vb, first, &count, prefix))
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = VertexBytes(vb, first, count, &bytes);
    // The new buffer is sized from the clamped byte length, not from count times stride, so the
    // copy below fits it exactly.
    int32_t id = Buffer_Create(length, Int(args[1]), alignment);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer)
    {
        Error_ReportRuntime("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
        return;
    }
    buffer->CopyIn(bytes, length, 0, length, 0);
    // The id is published only after the bytes are in.
    Value_SetReal(result, id);
}

void F_BufferCreateFromVertexBuffer(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (CheckShape(argc, args, "rrr", "buffer_create_from_vertex_buffer: "))
        CreateFromVertexBuffer(result, args, 0, 0, false);
}

void F_BufferCreateFromVertexBufferExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (CheckShape(argc, args, "rrrrr", "buffer_create_from_vertex_buffer_ext: "))
        CreateFromVertexBuffer(result, args, Int(args[3]), Int(args[4]), true);
}

void F_BufferCopyFromVertexBuffer(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    const std::string prefix = "buffer_copy_from_vertex_buffer: ";
    if (!CheckShape(argc, args, "rrrrr", prefix.c_str())) return;
    const VertexBuffer* vb = ReadableVertexBuffer(args, prefix, true);
    int32_t count = Int(args[2]);
    // VertexRange may lower `count`, so it has to run before VertexBytes uses it. Both conditions
    // have reported their own error when they fail.
    if (!vb || !VertexRange(vb, Int(args[1]), &count, prefix)) return;
    IBuffer* destination = Buffer_Get(Int(args[3]));
    if (!destination)
    {
        Error_ReportRuntime((prefix + "Illegal Destination Buffer Index").c_str(), false);
        return;
    }
    const uint8_t* bytes = nullptr;
    int32_t length = VertexBytes(vb, Int(args[1]), count, &bytes);
    // A growing buffer, or one that has no bytes yet, may be enlarged to take the vertices; other
    // buffers keep their size. For a BUFFER_WRAP destination the flag after this one is set as
    // well.
    bool resize = destination->GetKind() == BUFFER_GROW || destination->GetSize() == 0;
    Buffer_CopyFromMemory(destination, bytes, length, 0, length, Int(args[4]), resize,
                          destination->GetKind() == BUFFER_WRAP, false);
}

// --- Asynchronous buffer files ------------------------------------------------------------------

struct FileEntry
{
    // Entries form a singly linked list that is added to at the head, so a request goes through
    // its files from the newest call to the oldest.
    FileEntry* next = nullptr;
    int32_t bufferId = -1;   // loads: the target
    uint32_t serial = 0;     // loads: the target's serial when queued (ids are reused)
    std::string name;
    uint8_t* data = nullptr; // saves: the bytes taken at the call
    // For saves, the number of bytes in `data`. For loads, how much of the file to copy, where a
    // negative value means all of it.
    int32_t size = 0;
    // Used by loads only: where in the target buffer the file's bytes go.
    int32_t offset = 0;
    // The entry owns its bytes, so deleting it is enough. Loads leave `data` null.
    ~FileEntry() { MemoryManager_Free(data); }
};

void FreeEntries(FileEntry* e)
{
    while (e)
    {
        // The link must be read before the delete, since it lives inside the entry being freed.
        FileEntry* next = e->next;
        delete e;
        e = next;
    }
}

// One background job holding the files of a whole group, or a single file when no group is open.
// It owns its entries and frees them in its destructor, whether or not they were processed.
struct AsyncSaveLoadRequest : HTTP_REQ_CONTEXT
{
    AsyncSaveLoadRequest(FileEntry* list, const std::string& group, bool save, bool grouped);
    ~AsyncSaveLoadRequest() override { FreeEntries(entries); }
    FileEntry* entries;
    std::string group;
    bool save;
    // Starts as success and drops to 0 as soon as one file fails; nothing sets it back. It reaches
    // the script as "status".
    int32_t result = 1;
    int32_t error = 0;
    int32_t groupFlag;
};

struct GroupState
{
    // While this is set, the save and load calls only queue entries; otherwise each call starts
    // its own request at once.
    bool open = false;
    std::string name;
    // Pending entries, not yet owned by any request. StartRequest moves a list out; until then
    // BufferAsyncGroup_Reset is what frees it.
    FileEntry* saves = nullptr;
    FileEntry* loads = nullptr;
    std::string subtitle, slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0, slotSize = 0;
};
// There is a single state for all scripts, which is why a second group can't be opened before the
// first has ended.
GroupState g_Group;

void SaveFiles(AsyncSaveLoadRequest* r)
{
    // The group name acts as a folder: "a.bin" saved outside a group goes to "default/a.bin". A
    // failed write marks the request but doesn't stop the remaining files.
    for (FileEntry* e = r->entries; e; e = e->next)
        if (!SaveArea_WriteFile((r->group + "/" + e->name).c_str(), e->data, e->size)) r->result = 0;
}

void LoadFiles(AsyncSaveLoadRequest* r)
{
    for (FileEntry* e = r->entries; e; e = e->next)
    {
        std::string path = r->group + "/" + e->name;
        int32_t length = 0;
        // The save area comes first, so a file the game has written takes the place of one with
        // the same path in the program area. The second place is tried only when the first has no
        // such file, not when reading it fails.
        uint8_t* file = SaveArea_FileExists(path.c_str()) ? SaveArea_ReadFile(path.c_str(), &length)
                                                          : ProgramArea_ReadFile(path.c_str(), &length);
        // Looked up again now rather than at the call, because the script may have deleted the
        // buffer in the meantime.
        IBuffer* target = Buffer_Get(e->bufferId);
        if (!file || !target || Buffer_Serial(e->bufferId) != e->serial)
            r->result = 0; // missing file, or the target was deleted (its id may name another now)
        else
            Buffer_CopyFromMemory(target, file, length, 0, e->size < 0 ? length : e->size, e->offset, true, false,
                                  false);
        // The file's bytes were copied into the target, so they are released on both branches.
        MemoryManager_Free(file);
    }
}

// Does the whole job in one step, then marks the record finished. The cast holds because only the
// constructor of AsyncSaveLoadRequest installs this function.
void StepRequest(HTTP_REQ_CONTEXT* record)
{
    auto* r = static_cast<AsyncSaveLoadRequest*>(record);
    if (r->save)
        SaveFiles(r);
    else
        LoadFiles(r);
    r->status = ASYNC_STATUS_FINISHED;
}

// Builds the map the event hands to the script and returns the event number. Each entry is a key,
// a number and a text, with a null text for numeric entries. "status" is the request's `result`, 1
// or 0, and not its ASYNC_STATUS value.
int32_t CompleteRequest(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    auto* r = static_cast<AsyncSaveLoadRequest*>(record);
    const char* const none = nullptr;
    *mapId = DsMap_CreateFromTriples(3, "id", static_cast<double>(r->id), none, "status",
                                     static_cast<double>(r->result), none, "error", static_cast<double>(r->error),
                                     none);
    return 72;
}

AsyncSaveLoadRequest::AsyncSaveLoadRequest(FileEntry* list, const std::string& g, bool s, bool grouped)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompleteRequest, nullptr, nullptr), entries(list), group(g), save(s),
      groupFlag(grouped ? 1 : 0)
{
    // The completion function goes through the base constructor, while the step function is set
    // here.
    onStep = StepRequest;
}

// Hands the pending list to a new request; its id.
int32_t StartRequest(bool save, const std::string& group, bool grouped)
{
    // A reference to the pointer itself, so that clearing it below empties the right list in
    // g_Group.
    FileEntry*& pending = save ? g_Group.saves : g_Group.loads;
    auto* r = new AsyncSaveLoadRequest(pending, group, save, grouped);
    // The request owns the entries from here on. If the list weren't cleared, the next call would
    // link its entry to the same nodes and they would be freed twice.
    pending = nullptr;
    return r->id;
}

void F_BufferSaveAsync(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    IBuffer* b = Prepare(result, argc, args, "rsrr", -1);
    if (!b) return;
    if (g_Group.loads) Script_RuntimeError("mixing async save and loads in the same group");
    auto* e = new FileEntry;
    e->name = args[1].str;
    // The bytes are copied at the call, so the script may change or delete the buffer straight
    // afterwards without affecting what is written.
    e->data = b->GetRegionCopy(Int(args[2]), Int(args[3]), &e->size);
    e->next = g_Group.saves;
    g_Group.saves = e;
    // Inside a group the result stays -1; the id for the whole group comes from
    // buffer_async_group_end.
    if (!g_Group.open) Value_SetReal(result, StartRequest(true, "default", false));
}

void F_BufferLoadAsync(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Used only to check the call. The buffer pointer is deliberately not kept: the entry stores
    // id and serial, which LoadFiles uses to find out whether the target is still the same buffer.
    if (!Prepare(result, argc, args, "rsrr", -1)) return;
    if (g_Group.saves)
    {
        Script_RuntimeError("mixing async save and loads in the same group");
        return;
    }
    auto* e = new FileEntry;
    e->bufferId = Int(args[0]);
    e->serial = Buffer_Serial(e->bufferId);
    e->name = args[1].str;
    e->offset = Int(args[2]);
    e->size = Int(args[3]);
    e->next = g_Group.loads;
    g_Group.loads = e;
    if (!g_Group.open) Value_SetReal(result, StartRequest(false, "default", false));
}

void F_BufferAsyncGroupBegin(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CheckShape(argc, args, "s")) return;
    if (g_Group.open)
    {
        Script_RuntimeError("only one buffer group at a time");
        return;
    }
    // The name becomes the folder part of every path in the group, so separators are refused along
    // with whitespace: "a/b" and "my group" both fail, and no group is opened. An empty name
    // passes this test.
    if (std::strpbrk(args[0].str, " \t\r\n\\/"))
    {
        Script_RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_Group.open = true;
    g_Group.name = args[0].str;
}

// "temprloc" opens a folder for writing; only one inside the save area or the runner's own
// temporary folder is accepted, since any other prefix would let a script write anywhere.
void AllowTemporaryFolder(const char* folder)
{
    char path[kFilePathMax];
    char* temp = TempDirectory_Get();
    // The checks run on the normalised path, not on the script's text, and `path` is read only
    // once Path_Normalise has succeeded. An empty save area is left out of the comparison, as is a
    // null temporary folder.
    bool ok = folder && Path_Normalise(path, sizeof path, folder, FileArea_GetSaveArea()) &&
              ((FileArea_GetSaveArea()[0] && Path_IsInside(path, FileArea_GetSaveArea())) ||
               (temp && Path_IsInside(path, temp)));
    MemoryManager_Free(temp);
    if (ok)
        AllowedFiles_Add(AllowedWriteFiles, path, true);
    else
        OutputConsole->Output("temprloc refused: %s is outside the save area and the temporary folder\n",
                              folder ? folder : "(null)");
}

void F_BufferAsyncGroupOption(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (!CheckShape(argc, args, "sv")) return;
    const char* option = args[0].str;
    const Value& v = args[1];
    // Non-text values turn into an empty text, so passing a number for "subtitle" clears it.
    const char* text = v.Kind() == VALUE_STRING && v.str ? v.str : "";
    if (std::strcmp(option, "subtitle") == 0)
        g_Group.subtitle = text;
    else if (std::strcmp(option, "slottitle") == 0)
        g_Group.slotTitle = text;
    else if (std::strcmp(option, "showdialog") == 0)
        g_Group.showDialog = Value_AsReal(v) > 0;
    else if (std::strcmp(option, "temprloc") == 0)
    {
        // Anything but a text arrives as null and is refused with a console message. The result
        // stays 0 in either case.
        AllowTemporaryFolder(v.Kind() == VALUE_STRING ? v.str : nullptr);
        return;
    }
    else if (std::strcmp(option, "savepadindex") == 0)
    {
        g_Group.padIndex = Int(v);
        return;
    }
    else if (std::strcmp(option, "saveslotsize") == 0)
    {
        g_Group.slotSize = Int(v);
        return;
    }
    else
    {
        // An unknown option is only noted on the console; the script runs on and gets 0.
        OutputConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
        return;
    }
    // Reached only by "subtitle", "slottitle" and "showdialog"; the other options return earlier
    // with 0.
    Value_SetReal(result, 1);
}

void F_BufferAsyncGroupEnd(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (!CheckShape(argc, args, "")) return;
    if (!g_Group.open)
    {
        Script_RuntimeError("no matching buffer_group_begin");
        return;
    }
    // Loads are looked at first, so a group that somehow holds both kinds is run as a load group.
    if (g_Group.loads)
    {
        // Saves mixed into a load group (already reported) would otherwise stay pending and
        // refuse every later load.
        FreeEntries(g_Group.saves);
        g_Group.saves = nullptr;
        Value_SetReal(result, StartRequest(false, g_Group.name, true));
    }
    else if (g_Group.saves)
        Value_SetReal(result, StartRequest(true, g_Group.name, true));
    else
        Script_RuntimeError("no content in group to save");
    // The group closes even when it was empty and an error was reported, so the next begin isn't
    // refused. Only the name is cleared here: the options keep their values for later groups until
    // BufferAsyncGroup_Reset.
    g_Group.open = false;
    g_Group.name.clear();
}

struct Registration
{
    const char* name;
    BuiltinHandler handler;
    // Must agree with the length of the handler's shape string, as with 3 and "rrv" for
    // buffer_write, because the handler checks the count again itself.
    int32_t argCount;
};

const Registration kBufferFunctions[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_md5", F_BufferMd5, 3},
    {"buffer_sha1", F_BufferSha1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
};
// Adding or removing a table row stops the build until this number is changed too.
static_assert(sizeof(kBufferFunctions) / sizeof(kBufferFunctions[0]) == 34, "the buffer group has 34 built-ins");
} // namespace

void BufferFunctions_Register()
{
    for (const Registration& r : kBufferFunctions)
        Code_Function_Add(r.name, r.handler, r.argCount);
}

void BufferAsyncGroup_Reset()
{
    // Frees only entries still waiting in g_Group; requests already started own theirs and carry
    // on. This has to come before the assignment below, which overwrites both list pointers.
    FreeEntries(g_Group.saves);
    FreeEntries(g_Group.loads);
    // A fresh state also closes an open group and drops its options.
    g_Group = GroupState{};
}
