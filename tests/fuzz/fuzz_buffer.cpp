// Fuzz target: loading bytes into buffers of every kind and alignment, then reading them back
// with every data type, peeking, poking, seeking, copying and filling as the input directs; and
// the byte stream's hex reader, string reader and zlib inflation over the same bytes.
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

#include <cstring>
#include <string>

namespace
{
int32_t Take(const uint8_t*& p, const uint8_t* end)
{
    if (end - p < 2) return 0;
    int32_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
    p += 2;
    return v;
}
} // namespace

// The inflate path logs each block on the debug console: keep it off the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t* p = data + 4;
    const uint8_t* end = data + size;
    int32_t kind = data[0] % 5;
    int32_t alignment = 1 << (data[1] % 11);
    int32_t initial = data[2] % 64;
    IBuffer* b = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(initial, kind, alignment))
                                     : static_cast<IBuffer*>(new Buffer_Standard(initial, kind, alignment));
    b->CopyIn(data, static_cast<int32_t>(size), data[3] % 8, -1, data[3] / 8);

    Buffer_Standard other(16, BUFFER_WRAP, 4);
    while (p < end)
    {
        int op = *p++ % 12;
        int32_t a = Take(p, end), c = Take(p, end);
        int32_t type = (a & 15);
        Value v;
        Value_SetUndefined(v);
        switch (op)
        {
        case 0: b->ReadValue(type, v); break;
        case 1: b->WriteValue(type, Value_MakeReal(c)); break;
        case 2: b->Seek(a & 3, c); break;
        case 3: b->Peek(c, type, v); break;
        case 4: b->Poke(c, type, Value_MakeReal(a)); break;
        case 5: b->Fill(c, a, type, Value_MakeReal(1), (a >> 8) & 7, (a & 16) != 0); break;
        case 6: b->CopyTo(a, c, &other, a ^ c); break;
        case 7: other.CopyTo(c, a, b, a); break;
        case 8: b->Resize(c & 0x3FF); break;
        case 9: MemoryManager_Free(b->ReadString()); break;
        case 10:
        {
            uint8_t raw[64];
            b->ReadRaw(raw, 1, c & 63);
            b->WriteRaw(raw, 1, a & 63);
            break;
        }
        case 11: b->Md5(v, a, c); break;
        }
        Value_Release(v);
    }
    delete b;

    // The byte stream over the same bytes: as hex text, as length-prefixed data, as zlib.
    std::string hex(reinterpret_cast<const char*>(data), size);
    ByteStream s(0);
    s.FromHex(hex.c_str());
    char* text = nullptr;
    s.ReadString(&text);
    MemoryManager_Free(text);
    s.ReadDouble();
    ByteStream raw(0);
    raw.WriteBytes(data, static_cast<int32_t>(size));
    raw.SetPosition(0);
    delete raw.ZDecompressStream();
    return 0;
}
