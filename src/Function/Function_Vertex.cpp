// Function_Vertex: the vertex-format and vertex-buffer built-ins. Each element writer exists twice:
// a checked form (argument count and kinds, a live unfrozen buffer with an open format, the
// element's place in the format) and a fast form that only appends the element's bytes after an
// O(1) look at the buffer. VertexFunctions_SelectChecked swaps the writers, submit and freeze
// between the two sets.
// Depends on: the vertex formats, the vertex buffers, the buffer id table and the texture handles.
#include "Buffer/Buffer_Table.h"
#include "Buffer/Buffer_Vertex.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

#include "Base/Convert.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// --- Vertex formats ---------------------------------------------------------------------------
CVertexFormat*& s_open = g_VertexFormatBuilder.open;
// Holds the bit given to the next element of the open format. It starts at 1 and shifts left after
// each add, so after 32 adds the bit has moved out of the word and the value is 0, which CanAdd
// reads as full. The name refers to the shared g_VertexFormatBuilder, so the state outlives any
// single call.
uint32_t& s_nextBit = g_VertexFormatBuilder.nextBit;

// Sets the result before reporting, so the script has its failure value even if the report is
// fatal. The format built-ins all pass -1 and a non-fatal report, while the buffer built-ins
// mostly call Error_ReportRuntime directly with a fatal one.
void Fail(Value& result, double value, const char* message, bool fatal)
{
    Value_SetReal(result, value);
    Error_ReportRuntime(message, fatal);
}

// Opens the one format that can be under construction at a time. The result is -1 on success too,
// because the id is only known at vertex_format_end.
void F_VertexFormatBegin(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetReal(result, -1);
    if (argc != 0) return Fail(result, -1, "vertex_format_begin(): Illegal argument count", false);
    if (s_open)
        return Fail(result, -1, "vertex_format_begin(): Can't start a new format, still creating another one.",
                    false);
    // The object is constructed in place in memory from MM_Alloc, and it stays reachable through
    // s_open until vertex_format_end hands it to VertexFormat_Register.
    s_open = new (MM_Alloc(sizeof(CVertexFormat), true)) CVertexFormat();
    s_nextBit = 1;
}

// Closes the open format and answers its id, which vertex_begin and the create-from-buffer
// built-ins later take as their format argument.
void F_VertexFormatEnd(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetReal(result, -1);
    if (argc != 0) return Fail(result, -1, "vertex_format_end(): Illegal argument count", false);
    if (!s_open) return Fail(result, -1, "vertex_format_end(): Can't end format, you haven't started one yet.", false);
    // From here on the code works with the pointer that registration returns, not with s_open, so
    // the declaration and the id both belong to the registered format.
    CVertexFormat* f = VertexFormat_Register(s_open);
    f->CreateDeclaration();
    // Clearing s_open is what allows the next vertex_format_begin. Until then it would refuse to
    // start a second format.
    s_open = nullptr;
    s_nextBit = 0;
    Value_SetReal(result, f->id);
}

// The fixed add built-ins: name (for the messages), type and usage.
struct AddSpec
{
    const char* name;
    int32_t type, usage;
};
// The array index is the template argument of F_VertexFormatAdd, and
// VertexFormatFunctions_Register pairs the same indices with literal names, so reordering the rows
// means changing both places. The types agree with kWriters: 2 and 3 are stored as that many
// floats, and 5 as one packed colour word.
constexpr AddSpec kAdds[5] = {{"vertex_format_add_position", 2, 1},
                              {"vertex_format_add_position_3d", 3, 1},
                              {"vertex_format_add_colour", 5, 2},
                              {"vertex_format_add_normal", 3, 3},
                              {"vertex_format_add_textcoord", 2, 4}};

// The checks every add built-in shares: an open format with room for another element.
bool CanAdd(Value& result, const char* name)
{
    char message[160];
    // The missing format is tested before the bit, because s_nextBit is also 0 when no format is
    // open, and testing the bit first would report too many elements instead.
    if (!s_open)
    {
        std::snprintf(message, sizeof message, "%s(): haven't started a new format.", name);
        Fail(result, -1, message, false);
        return false;
    }
    // Zero here means 32 elements have been added: the first took bit 1, the 32nd took 0x80000000,
    // and the shift after that left nothing.
    if (s_nextBit == 0)
    {
        std::snprintf(message, sizeof message, "%s(): Too many elements", name);
        Fail(result, -1, message, false);
        return false;
    }
    return true;
}

// One body serves the five fixed adds. K picks the row at compile time, which gives each built-in
// its own plain function pointer to register.
template <int K> void F_VertexFormatAdd(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    const AddSpec& a = kAdds[K];
    Value_SetReal(result, -1);
    if (argc != 0)
    {
        char message[160];
        std::snprintf(message, sizeof message, "%s(): Illegal argument count", a.name);
        return Fail(result, -1, message, false);
    }
    if (!CanAdd(result, a.name)) return;
    // The bit is handed over first and shifted afterwards, so each element owns a distinct bit. A
    // refused add returns earlier and uses up no bit.
    s_open->AddElement(a.type, a.usage, s_nextBit);
    s_nextBit <<= 1;
}

// Takes the type and usage from the script instead of from kAdds. CanAdd runs before the range
// checks, so without an open format the script hears about that first, even when the type is
// illegal as well.
void F_VertexFormatAddCustom(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 2) return Fail(result, -1, "vertex_format_add_custom(): Illegal argument count", false);
    if (!Value_IsReal(args[0]) || !Value_IsReal(args[1]))
        return Fail(result, -1, "vertex_format_add_custom(): incorrect formats.", false);
    if (!CanAdd(result, "vertex_format_add_custom")) return;
    const int32_t type = Real_TruncToInt32OrMin(args[0].real), usage = Real_TruncToInt32OrMin(args[1].real);
    // The ranges are tested on the converted integers, which are also the values stored. Types 1
    // to 6 are the ones the rows of kWriters can write.
    if (type < 1 || type > 6) return Fail(result, -1, "vertex_format_add_custom(): illegal types", false);
    if (usage < 1 || usage > VF_USAGE_LAST) return Fail(result, -1, "vertex_format_add_custom(): illegal usage", false);
    s_open->AddElement(type, usage, s_nextBit);
    s_nextBit <<= 1;
}

// --- Vertex buffers ---------------------------------------------------------------------------
double Real(const Value& v)
{
    // Any value that is not a real reads as 0.0. The checked handlers have rejected such values by
    // then, so this matters to the fast ones, where a string given as a coordinate is stored as 0.
    return Value_IsReal(v) ? v.real : 0.0;
}

// A number's low 32 bits after truncation (0 for what has none).
uint32_t Low32(const Value& v)
{
    switch (v.Kind())
    {
    case VALUE_REAL:
        // The bound lies just under 2^63, so the cast to int64_t is defined. NaN and infinities
        // fail the comparison and give 0. A negative number keeps its two's complement bits: -1.0
        // becomes 0xFFFFFFFF, and 4294967301.0 becomes 5.
        return std::fabs(v.real) < 9.2e18 ? uint32_t(int64_t(v.real)) : 0u;
    case VALUE_INT32:
        return uint32_t(v.i32);
    case VALUE_INT64:
        return uint32_t(v.i64);
    case VALUE_PTR:
        // On a 64-bit platform the upper half of the pointer is dropped.
        return uint32_t(reinterpret_cast<uintptr_t>(v.ptr));
    default:
        return 0;
    }
}

// Accepts the same four kinds that Low32 converts, so the two lists must stay in step. Otherwise a
// value could pass the check and then be turned into 0.
bool IsNumber(const Value& v)
{
    const ValueKind k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}

int32_t Id(const Value& v)
{
    return Real_TruncToInt32OrMin(Real(v));
}

// Builds a word with alpha on top and the first and third colour bytes exchanged. Colour 0x112233
// with alpha 0.5 gives 0x7F332211: 127.5 truncates to 0x7F, 0x33 moves up to bits 16 to 23, 0x22
// stays, and 0x11 moves to the bottom. Colour bits above the low 24 are ignored.
uint32_t ColourWord(const Value& colour, const Value& alpha)
{
    const uint32_t c = Low32(colour);
    const double a = Real(alpha) * 255.0;
    // Clamping comes before the cast, because converting a negative or too large double to an
    // unsigned integer is undefined. A NaN alpha fails both comparisons and becomes 0.
    const uint32_t ab = a > 255.0 ? 255u : (a > 0.0 ? uint32_t(a) : 0u);
    return ab << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Narrows each double to a 4-byte float. The caller must have claimed 4 * n bytes at the address
// and hold at least n arguments. Copying with memcpy avoids any demand on the alignment of the
// address.
void StoreFloats(uint8_t* at, const Value* args, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float f = float(Real(args[i]));
        std::memcpy(at + 4 * i, &f, 4);
    }
}

// The element writers: argument count (buffer included), usage (0: any), type, and the store.
struct WriterSpec
{
    // The type decides how many bytes are set aside for the element, so the store function of a
    // row must write exactly that many.
    const char* name;
    int argc;
    int32_t usage, type;
    void (*store)(uint8_t* at, const Value* args); // args from the first value on
};
void StoreColour(uint8_t* at, const Value* a)
{
    const uint32_t w = ColourWord(a[0], a[1]);
    std::memcpy(at, &w, 4);
}
// The script supplies the finished word here, so no bytes are exchanged and no alpha is added,
// unlike StoreColour.
void StoreArgb(uint8_t* at, const Value* a)
{
    const uint32_t w = Low32(a[0]);
    std::memcpy(at, &w, 4);
}
// Each value keeps only its low 8 bits and is not clamped: 300 is stored as 44, and -1 as 255.
void StoreUbyte4(uint8_t* at, const Value* a)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(Low32(a[i]));
}
// Binds the float count at compile time so that StoreFloats fits the two-argument store pointer in
// WriterSpec.
template <int N> void StoreN(uint8_t* at, const Value* a)
{
    StoreFloats(at, a, N);
}
// The row number is the template argument of both writer handlers and the position in
// kWriterHandlers. The count 11 is repeated in the registration loop and in the integer sequence,
// so a new row needs all three changed.
constexpr WriterSpec kWriters[11] = {
    {"vertex_position", 3, 1, 2, StoreN<2>}, {"vertex_position_3d", 4, 1, 3, StoreN<3>},
    {"vertex_colour", 3, 2, 5, StoreColour}, {"vertex_argb", 2, 2, 5, StoreArgb},
    {"vertex_texcoord", 3, 4, 2, StoreN<2>}, {"vertex_normal", 4, 3, 3, StoreN<3>},
    {"vertex_float1", 2, 0, 1, StoreN<1>},   {"vertex_float2", 3, 0, 2, StoreN<2>},
    {"vertex_float3", 4, 0, 3, StoreN<3>},   {"vertex_float4", 5, 0, 4, StoreN<4>},
    {"vertex_ubyte4", 5, 0, 6, StoreUbyte4}};

// A live unfrozen buffer, or null after the fatal report `message`.
VertexBuffer* WritableBuffer(const Value& id, const char* message)
{
    // An unknown id and a frozen buffer get the same report. Callers only have to return when the
    // answer is null, since the error has already been raised.
    VertexBuffer* b = VertexBuffer_Get(Id(id));
    if (!b || b->frozen)
    {
        Error_ReportRuntime(message, true);
        return nullptr;
    }
    return b;
}

// Is true for zero arguments, so callers check the count first.
bool AllReal(int argc, const Value* args)
{
    for (int i = 0; i < argc; ++i)
        if (!Value_IsReal(args[i])) return false;
    return true;
}

// Validates from the outside in: the count before the arguments are read, the kinds before the id
// is converted, and the buffer before its format. The result stays 0 whether or not the write
// happens.
template <int K> void F_VertexWriteChecked(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const WriterSpec& w = kWriters[K];
    Value_SetReal(result, 0);
    if (argc != w.argc) return Error_ReportRuntime("VERTEX BUILDER: Illegal argument count", true);
    if (!AllReal(argc, args)) return Error_ReportRuntime("VERTEX BUILDER: Illegal argument type", true);
    VertexBuffer* b = WritableBuffer(args[0], "VERTEX BUILDER: Illegal vertex buffer specified.");
    if (!b) return;
    if (!b->openFormat) return Error_ReportRuntime("VERTEX BUILDER: Must use vertex_begin() before writing to buffer", true);
    // A zero mask means that no element of the current vertex has been written yet, so room for
    // the vertex is reserved once, at its start.
    if (b->writtenMask == 0) VertexBuffer_ReserveVertex(b);
    // The claim can answer null, in which case nothing is stored. The pointer is used at once and
    // not kept, because the data block may move when the buffer grows.
    if (uint8_t* at = VertexBuffer_ClaimElement(b, w.usage, w.type)) w.store(at, args + 1);
}

// Appends in call order and ignores the usage of the row, so the script must write the elements in
// the order of the format. It keeps its place with elementIndex and does not touch writtenMask.
// Bad input makes it return silently, and surplus arguments are ignored.
template <int K> void F_VertexWriteFast(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const WriterSpec& w = kWriters[K];
    Value_SetReal(result, 0);
    if (argc < w.argc) return; // nothing to read the values from
    VertexBuffer* b = VertexBuffer_Get(Id(args[0]));
    if (!b || b->frozen || !b->openFormat) return;
    const uint32_t size = uint32_t(VertexFormat_TypeSize(w.type));
    // The sum is formed in 64 bits, since two 32-bit values could wrap and make a full buffer look
    // roomy.
    if (uint64_t(b->capacity) < uint64_t(b->writtenLength) + size)
    {
        // Grows by half plus one vertex, which keeps reallocations rare: 32768 bytes with a stride
        // of 24 become 49176.
        uint64_t grown = uint64_t(b->capacity) + b->capacity / 2 + uint32_t(b->openFormat->stride);
        // A very small or empty block may still be too short after growing by half, so the exact
        // need is the lower limit.
        if (grown < uint64_t(b->writtenLength) + size) grown = uint64_t(b->writtenLength) + size;
        // The new size must fit the 32-bit capacity field. The return comes before any field
        // changes, so the buffer keeps its contents and its place.
        if (grown > 0xFFFFFFF0u) return;
        b->data = static_cast<uint8_t*>(MM_Realloc(b->data, size_t(grown)));
        b->capacity = uint32_t(grown);
    }
    // The address is computed only after the possible reallocation, because the block may have
    // moved.
    w.store(b->data + b->writtenLength, args + 1);
    b->writtenLength += size;
    // With three elements per vertex, the third write brings the index to 3, sets it back to 0 and
    // counts one finished vertex. A part-written vertex is therefore not in vertexCount.
    if (++b->elementIndex >= b->elementsPerVertex)
    {
        b->elementIndex = 0;
        ++b->vertexCount;
    }
}

// The size is only a starting capacity, as the writers enlarge the block when it fills up.
void F_VertexCreateBuffer(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetReal(result, -1);
    if (argc != 0) return Error_ReportRuntime("vertex_create_buffer: Illegal argument count", true);
    Value_SetReal(result, VertexBuffer_Create(32768));
}

void F_VertexCreateBufferExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 1) return Error_ReportRuntime("vertex_create_buffer: Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("vertex_create_buffer: Illegal argument type", true);
    const double size = args[0].real;
    // Negative and NaN sizes take the smallest block; sizes past 31 bits are refused.
    if (size >= 2147483648.0) return Error_ReportRuntime("vertex_create_buffer: could not create vertex buffer", true);
    // Fractions are cut off, so 1000.7 asks for 1000 bytes. The refusal above keeps the cast
    // within range.
    const uint32_t bytes = size > 256.0 ? uint32_t(size) : 256u;
    Value_SetReal(result, VertexBuffer_Create(bytes));
}

// The result is -1 on success as well, so a script learns of a failure only through the reported
// error.
void F_VertexDeleteBuffer(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 1) return Error_ReportRuntime("vertex_delete_buffer: Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("vertex_delete_buffer: Illegal argument type", true);
    if (!VertexBuffer_Delete(Id(args[0])))
        Error_ReportRuntime("vertex_delete_buffer: Invalid vertex buffer specified", true);
}

// Opens a buffer for writing with a given format. Both arguments are resolved before any field
// changes, so a bad format id leaves the buffer as it was.
void F_VertexBegin(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 2) return Error_ReportRuntime("vertex_begin: Illegal argument count", true);
    if (!AllReal(argc, args)) return Error_ReportRuntime("vertex_begin: Illegal argument type", true);
    VertexBuffer* b = WritableBuffer(args[0], "vertex_begin: Illegal vertex buffer specified.");
    if (!b) return;
    CVertexFormat* f = VertexFormat_Get(Id(args[1]));
    if (!f) return Error_ReportRuntime("vertex_create_buffer: Illegal vertex format specified", true);
    // Rewinds the buffer but keeps its memory, so refilling it with a similar amount of data each
    // time needs no new allocation.
    b->writtenMask = b->writtenLength = b->elementIndex = 0;
    b->vertexCount = 0;
    b->openFormat = f;
    // Copied from the format so that the fast writer can tell where a vertex ends by comparing two
    // fields of the buffer.
    b->elementsPerVertex = uint32_t(f->elementCount);
}

// Closes the buffer and moves the open format to finishedFormat, which the submit built-ins
// require.
void F_VertexEnd(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 1) return Error_ReportRuntime("vertex_end: Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("vertex_end: Illegal argument type", true);
    VertexBuffer* b = WritableBuffer(args[0], "vertex_end: Illegal vertex buffer specified.");
    if (!b) return;
    // Bits left in the mask belong to a vertex that was begun but not completed. The buffer stays
    // open, so the script can still write the remaining elements.
    if (b->writtenMask != 0) return Error_ReportRuntime("vertex_end: Must finish writing vertex before end.", true);
    // Ending a buffer that is not open keeps the earlier finishedFormat instead of replacing it
    // with null.
    if (b->openFormat) b->finishedFormat = b->openFormat;
    b->openFormat = nullptr;
}

// Shared last step of both submit handlers, which must have checked the buffer, its finished
// format and the primitive type. The texture goes through Low32 because its handle may be a real,
// an integer or a pointer: a real -1 arrives as the int32 value -1. If it does not resolve,
// nothing is submitted.
void Submit(VertexBuffer* b, const Value& type, const Value& texture)
{
    Texture* t = nullptr;
    if (!VertexBuffer_ResolveTexture(int32_t(Low32(texture)), &t)) return;
    VertexBuffer_Submit(b, Real_TruncToInt32OrMin(Real(type)), t);
}

void F_VertexSubmitChecked(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 3) return Error_ReportRuntime("vertex_submit: Illegal argument count", true);
    if (!Value_IsReal(args[0]) || !Value_IsReal(args[1]) || !IsNumber(args[2]))
        return Error_ReportRuntime("vertex_submit: Illegal argument type", true);
    // Looks the buffer up directly and not through WritableBuffer, because a frozen buffer may
    // still be submitted.
    VertexBuffer* b = VertexBuffer_Get(Id(args[0]));
    if (!b) return Error_ReportRuntime("vertex_submit: Illegal vertex buffer specified.", true);
    if (!b->finishedFormat)
        return Error_ReportRuntime("vertex_submit: Must finish with vertex_end() before submitting.", true);
    const int32_t type = Real_TruncToInt32OrMin(args[1].real);
    if (type < 1 || type > 5) return Error_ReportRuntime("vertex_submit: Primitive type error.", true);
    Submit(b, args[1], args[2]);
}

// Applies the same conditions to the buffer, format and primitive type as the checked form, but
// returns without a report. The argument kinds are not tested, so a type that is not a real reads
// as 0 and is turned away by the range check.
void F_VertexSubmitFast(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc < 3) return;
    VertexBuffer* b = VertexBuffer_Get(Id(args[0]));
    const int32_t type = Real_TruncToInt32OrMin(Real(args[1]));
    if (!b || !b->finishedFormat || type < 1 || type > 5) return;
    Submit(b, args[1], args[2]);
}

// Freezing needs a closed buffer. Afterwards WritableBuffer refuses it, so vertex_begin,
// vertex_end and a second freeze report an error, while submitting, deleting and querying still
// accept it.
void F_VertexFreezeChecked(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 1) return Error_ReportRuntime("vertex_freeze: Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("vertex_freeze: Illegal argument type", true);
    VertexBuffer* b = WritableBuffer(args[0], "vertex_freeze: Illegal vertex buffer specified.");
    if (!b) return;
    if (b->openFormat) return Error_ReportRuntime("vertex_freeze: must end the vertex builder first", true);
    VertexBuffer_Freeze(b);
}

// Freezing a buffer twice, or while it is still open, does nothing here and raises no error.
void F_VertexFreezeFast(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc < 1) return;
    VertexBuffer* b = VertexBuffer_Get(Id(args[0]));
    if (!b || b->frozen || b->openFormat) return;
    VertexBuffer_Freeze(b);
}

// Answers 0 on failure, the same value as for an empty buffer, so only the error tells the two
// apart.
void F_VertexGetNumber(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 1) return Error_ReportRuntime("vertex_get_number: Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("vertex_get_number: Illegal argument type", true);
    VertexBuffer* b = VertexBuffer_Get(Id(args[0]));
    if (!b) return Error_ReportRuntime("vertex_get_number: specified vertex buffer doesn't exists", true);
    Value_SetReal(result, b->vertexCount);
}

void F_VertexGetBufferSize(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    // The count is tested before args[0] is read. Extra arguments are accepted here, unlike in the
    // other buffer queries.
    VertexBuffer* b = argc >= 1 ? VertexBuffer_Get(Id(args[0])) : nullptr;
    if (!b)
    {
        Script_RuntimeError("Vertex Buffer index is out of range");
        return;
    }
    // This is the allocated size in bytes, not the number of bytes written so far.
    Value_SetReal(result, b->capacity);
}

// The two create-from-buffer built-ins share their checks; `ext` adds offset and count.
void CreateFromBuffer(Value& result, int argc, Value* args, bool ext)
{
    const char* name = ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    char message[160];
    // Puts the name of the calling built-in in front of the text, so both share one set of
    // messages. The result is already -1 by the time it can run.
    auto fail = [&](const char* what)
    {
        std::snprintf(message, sizeof message, "%s: %s", name, what);
        Error_ReportRuntime(message, true);
    };
    Value_SetReal(result, -1);
    if (argc != (ext ? 4 : 2)) return fail("Illegal argument count");
    if (!AllReal(argc, args)) return fail("Illegal argument type");
    IBuffer* source = Buffer_Get(Id(args[0]));
    if (!source) return fail("specified buffer doesn't exists");
    CVertexFormat* f = VertexFormat_Get(Id(args[1]));
    if (!f) return fail("specified vertex format doesn't exist");
    int32_t id = -1;
    uint32_t used = 0;
    int32_t count = 0;
    if (!ext)
    {
        used = uint32_t(source->GetUsedSize());
        // The block is at least 256 bytes even for an empty source, but writtenLength below still
        // records the real number of bytes copied.
        id = VertexBuffer_Create(used > 256 ? used : 256);
        VertexBuffer* b = VertexBuffer_Get(id);
        if (used) std::memcpy(b->data, source->GetData(), used);
        // Counts whole vertices only: 100 bytes with a stride of 24 make 4. The stride test
        // prevents a division by zero for a format without any size.
        count = f->stride > 0 ? int32_t(used / uint32_t(f->stride)) : 0;
    }
    else
    {
        const double offset = args[2].real, n = args[3].real;
        // An unusable count is replaced by 0 before the cast, which would be undefined for NaN or
        // huge values. The next line then refuses it. The product is taken in 64 bits, so a stride
        // of 24 with 100000000 vertices gives 2400000000 and is refused instead of wrapping.
        const int64_t bytes = int64_t(f->stride) * int64_t(n >= 0 && n < 2147483648.0 ? n : 0);
        // The negated comparisons are deliberate in effect: NaN makes every comparison false, so a
        // NaN count or offset is refused here too.
        if (!(n >= 0) || n >= 2147483648.0 || bytes > 0x7FFFFFFF || !(std::fabs(offset) < 2147483648.0))
            return fail("could not create vertex buffer");
        // Truncates just as the byte computation did, so a count of 3.7 gives 3 vertices and the
        // bytes of exactly 3.
        count = int32_t(n);
        used = uint32_t(bytes);
        id = VertexBuffer_Create(used);
        VertexBuffer* b = VertexBuffer_Get(id);
        // The copy receives the full size of the source and whether it is a wrapping buffer, so
        // the handling of an offset outside the source is left to that function.
        if (used)
            Buffer_CopyMemoryRegion(b->data, int32_t(used), source->GetData(), source->GetSize(), int32_t(offset),
                                    int32_t(used), 0, false, source->GetKind() == BUFFER_WRAP);
    }
    VertexBuffer* b = VertexBuffer_Get(id);
    // Setting the finished format lets the new buffer be submitted at once, without vertex_begin
    // and vertex_end.
    b->finishedFormat = f;
    b->vertexCount = count;
    b->writtenLength = used;
    Value_SetReal(result, id);
}

void F_VertexCreateBufferFromBuffer(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    CreateFromBuffer(result, argc, args, false);
}

void F_VertexCreateBufferFromBufferExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    CreateFromBuffer(result, argc, args, true);
}

// The writers, submit and freeze: name, checked and fast handler.
struct Swappable
{
    // Both handlers answer to the same built-in name, so scripts need no change when the set is
    // switched.
    const char* name;
    BuiltinHandler checked, fast;
};
// Expands to one entry per index, and naming the handlers here is what instantiates them for each
// row of kWriters.
template <int... K> constexpr auto WriterTable(std::integer_sequence<int, K...>)
{
    return std::array<Swappable, sizeof...(K)>{
        Swappable{kWriters[K].name, F_VertexWriteChecked<K>, F_VertexWriteFast<K>}...};
}
const auto kWriterHandlers = WriterTable(std::make_integer_sequence<int, 11>{});
} // namespace

// Connects each literal name to a row index of kAdds. The name inside the row is used only in
// error messages, so the two must agree for a message to name the right built-in.
void VertexFormatFunctions_Register()
{
    Code_Function_Add("vertex_format_begin", F_VertexFormatBegin, 0);
    Code_Function_Add("vertex_format_add_position", F_VertexFormatAdd<0>, 0);
    Code_Function_Add("vertex_format_add_position_3d", F_VertexFormatAdd<1>, 0);
    Code_Function_Add("vertex_format_add_colour", F_VertexFormatAdd<2>, 0);
    Code_Function_Add("vertex_format_add_normal", F_VertexFormatAdd<3>, 0);
    Code_Function_Add("vertex_format_add_textcoord", F_VertexFormatAdd<4>, 0);
    Code_Function_Add("vertex_format_add_custom", F_VertexFormatAddCustom, 2);
    Code_Function_Add("vertex_format_end", F_VertexFormatEnd, 0);
}

// Registers the checked handlers, which stay in force until VertexFunctions_SelectChecked(false)
// is called.
void VertexBufferFunctions_Register()
{
    Code_Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Code_Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Code_Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Code_Function_Add("vertex_begin", F_VertexBegin, 2);
    Code_Function_Add("vertex_end", F_VertexEnd, 1);
    // Entry k of kWriterHandlers was built from row k of kWriters, so the argument count can be
    // taken from the same index.
    for (int k = 0; k < 11; ++k)
        Code_Function_Add(kWriterHandlers[size_t(k)].name, kWriterHandlers[size_t(k)].checked, kWriters[k].argc);
    Code_Function_Add("vertex_submit", F_VertexSubmitChecked, 3);
    Code_Function_Add("vertex_freeze", F_VertexFreezeChecked, 1);
    Code_Function_Add("vertex_get_number", F_VertexGetNumber, 1);
    Code_Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    Code_Function_Add("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    Code_Function_Add("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
}

// Replaces handlers by name, so it belongs after VertexBufferFunctions_Register has added them.
// vertex_begin, vertex_end and the create, delete and query built-ins are not swapped and keep
// their checks in both modes.
void VertexFunctions_SelectChecked(bool validate)
{
    for (const Swappable& s : kWriterHandlers)
        Code_Function_Replace(s.name, validate ? s.checked : s.fast);
    Code_Function_Replace("vertex_submit", validate ? F_VertexSubmitChecked : F_VertexSubmitFast);
    Code_Function_Replace("vertex_freeze", validate ? F_VertexFreezeChecked : F_VertexFreezeFast);
}

