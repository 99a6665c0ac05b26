// Helpers for the debugger link's tests: building request frames and reading reply words.
#pragma once
#include "Debug/Debug_Remote.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A request frame: header (magic, 44, total length, command), then the data appended in order.
struct DebugRequestBuilder
{
    std::vector<uint8_t> data;
    // Copies the value's bytes as they lie in memory, so the frame has the host's byte order and
    // no padding between values; memcpy because `at` may be unaligned for T.
    template <typename T> DebugRequestBuilder& Put(T v)
    {
        size_t at = data.size();
        data.resize(at + sizeof v);
        std::memcpy(data.data() + at, &v, sizeof v);
        return *this;
    }
    DebugRequestBuilder& U32(uint32_t v) { return Put(v); }
    DebugRequestBuilder& S32(int32_t v) { return Put(v); }
    DebugRequestBuilder& U64(uint64_t v) { return Put(v); }
    DebugRequestBuilder& F64(double v) { return Put(v); }
    // The count excludes any terminator and none is sent: "ab" goes out as 2, 'a', 'b'.
    // DebugReplyReader::Text expects another layout.
    DebugRequestBuilder& Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    DebugRequestBuilder& Bytes(const std::vector<uint8_t>& b)
    {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    // The total length counts the 16 header bytes too: a single U32 of data gives 20.
    std::vector<uint8_t> Frame(uint32_t command) const
    {
        std::vector<uint8_t> f(16);
        uint32_t head[4] = {0xBE11C0DEu, 44, static_cast<uint32_t>(16 + data.size()), command};
        std::memcpy(f.data(), head, 16);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
};

// Reads reply words in order; past the end it answers 0 and sets `over`.
struct DebugReplyReader
{
    // Borrowed: the reply buffer must outlive the reader and not be resized meanwhile.
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool over = false;
    template <typename T> T Get()
    {
        T v{};
        if (at + sizeof v > size)
        {
            // Moving to the end makes later reads fail as well, so one check of `over` after a
            // series is enough.
            over = true;
            at = size;
            return v;
        }
        std::memcpy(&v, data + at, sizeof v);
        at += sizeof v;
        return v;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    // The count includes a last byte that is dropped: 3 yields two characters and advances by 3.
    std::string Text()
    {
        uint32_t n = U32();
        if (n == 0 || at + n > size)
        {
            // A zero count is a valid empty text, but an overrun already noted by U32 must stay
            // set.
            over = over || n != 0;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data + at), n - 1);
        at += n;
        return s;
    }
    // Landing exactly on the end is no overrun.
    void Skip(size_t n) { at = at + n > size ? (over = true, size) : at + n; }
};
