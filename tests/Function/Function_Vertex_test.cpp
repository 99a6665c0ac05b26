// The vertex-format and vertex-buffer built-ins through their handlers, drawn on the recording
// device: layouts, writer bytes, growth, the checked and fast writer sets, freezing and submits.
#include "../Graphics/FakeDevice.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/Buffer_Vertex.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Support/BuiltinCaller.h"
#include "Support/PythonOracle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Runs the vertex built-ins by name and checks three things: the stored format or buffer, the
// captured error report, and the draws logged by the fake device. A test normally builds a format
// with Format, creates a buffer, writes between vertex_begin and vertex_end, and then reads sizes
// and bytes or submits. Formats, buffers, the function table and the error state are global, so
// SetUp registers afresh and TearDown frees them all. Reported clears the error it has looked at,
// which lets a chain of refusals be checked one by one.
class VertexBuiltins : public ::testing::Test, protected BuiltinCaller
{
  protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the device is still
    // there when the buffers are freed.
    FakeDeviceScope scope;
    void SetUp() override
    {
        Code_Function_Free();
        VertexFormatFunctions_Register();
        VertexBufferFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
    }
    void TearDown() override
    {
        // The result of the latest call is kept in last and has to be released before the fixture
        // goes.
        Value_Release(last);
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
    }
    // Builds a format from add built-in names ("custom" entries take type and usage).
    int32_t Format(const std::vector<std::string>& adds, std::vector<std::pair<int, int>> customs = {})
    {
        Call("vertex_format_begin");
        size_t c = 0;
        // Each "custom" takes the next pair from customs, so there must be at least as many pairs
        // as such entries. The comma keeps the increment inside the one statement of the unbraced
        // if.
        for (const std::string& a : adds)
            if (a == "custom")
                Call("vertex_format_add_custom", {R(customs[c].first), R(customs[c].second)}), ++c;
            else
                Call(("vertex_format_add_" + a).c_str());
        return int32_t(Real("vertex_format_end"));
    }
    std::string Report() const { return Error_LastReportForTest(); }
    // Resets the error state after looking, so a later check cannot match an old message, and then
    // switches capture on again in the same order as SetUp.
    bool Reported(const char* text)
    {
        const bool found = Report().find(text) != std::string::npos;
        Error_ResetState();
        Error_SetTestCapture(true);
        return found;
    }
};

TEST_F(VertexBuiltins, FormatsGetIdsOffsetsAndUsageIndexes)
{
    const int32_t a = Format({"position", "colour", "textcoord"});
    const int32_t b = Format({"position_3d", "normal", "colour", "textcoord"});
    // Ids count up from 16777216, which is 2^24, so a plain small number such as 0 or 5 is no
    // format.
    EXPECT_EQ(a, 16777216);
    EXPECT_EQ(b, 16777217);
    // The three empty formats take ids up to 16777216 + 4, which makes + 5 the first one past the
    // end.
    for (int i = 0; i < 3; ++i)
        Format({});
    EXPECT_EQ(VertexFormat_Get(0), nullptr);
    EXPECT_EQ(VertexFormat_Get(5), nullptr);
    EXPECT_EQ(VertexFormat_Get(16777216 + 5), nullptr);
    // Offsets are running sums of element sizes: position 8, colour 4 and textcoord 8 bytes give
    // 0, 8, 12 and a stride of 20. In the second format position_3d and normal take 12 bytes each,
    // so colour starts at 24 and the stride is 36. An empty format is valid and has stride 0.
    struct Case
    {
        int32_t id;
        std::vector<int> offsets;
        int stride;
    } cases[] = {{a, {0, 8, 12}, 20}, {b, {0, 12, 24, 28}, 36}, {16777218, {}, 0}};
    for (const Case& c : cases)
    {
        const CVertexFormat* f = VertexFormat_Get(c.id);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->elementCount, int(c.offsets.size()));
        for (size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(f->elements[i].offset, c.offsets[i]) << c.id;
        EXPECT_EQ(f->stride, c.stride);
    }
    // The usage index counts repeats of the same usage: the second textcoord gets 1, while the two
    // customs have different usages and both start at 0.
    const CVertexFormat* u = VertexFormat_Get(Format({"textcoord", "textcoord", "custom", "custom"}, {{1, 5}, {1, 6}}));
    ASSERT_NE(u, nullptr);
    const int expected[4] = {0, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(u->declaration[i].usageIndex, expected[i]);
}

TEST_F(VertexBuiltins, FormatBuilderRefusals)
{
    Real("vertex_format_add_position");
    EXPECT_TRUE(Reported("vertex_format_add_position(): haven't started a new format."));
    Real("vertex_format_end");
    EXPECT_TRUE(Reported("Can't end format, you haven't started one yet."));
    Call("vertex_format_begin");
    // The second begin is refused but the first format stays open, and the adds below go on
    // filling it.
    Call("vertex_format_begin");
    EXPECT_TRUE(Reported("still creating another one."));
    EXPECT_EQ(Real("vertex_format_add_custom", {R(0), R(99)}), -1);
    EXPECT_TRUE(Reported("illegal types")); // the type is judged before the usage
    EXPECT_EQ(Real("vertex_format_add_custom", {R(7), R(1)}), -1);
    EXPECT_TRUE(Reported("illegal types"));
    EXPECT_EQ(Real("vertex_format_add_custom", {R(1), R(15)}), -1);
    EXPECT_TRUE(Reported("illegal usage"));
    EXPECT_EQ(Real("vertex_format_add_custom", {R(1), S("x")}), -1);
    EXPECT_TRUE(Reported("incorrect formats."));
    // Thirty-two elements fill a format. The normal after them is refused, yet the format can
    // still be ended and used with its 32.
    for (int i = 0; i < 32; ++i)
        Call("vertex_format_add_custom", {R(1), R(12)});
    Call("vertex_format_add_normal");
    EXPECT_TRUE(Reported("vertex_format_add_normal(): Too many elements"));
    const CVertexFormat* f = VertexFormat_Get(int32_t(Real("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
}

TEST_F(VertexBuiltins, CheckedWritersGrowTheBlockAndStoreTheBytesStructGives)
{
    const int32_t format = Format({"position", "colour", "textcoord"});
    // A request for 10 bytes still gets a block of 256.
    const int32_t vb = int32_t(Real("vertex_create_buffer_ext", {R(10)}));
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(vb)}), 256);
    Call("vertex_begin", {R(vb), R(format)});
    std::vector<double> capacities;
    for (int i = 0; i < 21; ++i)
    {
        // Written colour first: the order within a vertex does not matter.
        Call("vertex_colour", {R(vb), R(0x0000FF), R(0.5)});
        Call("vertex_position", {R(vb), R(i + 0.5), R(-2)});
        Call("vertex_texcoord", {R(vb), R(0.25), R(1)});
        capacities.push_back(Real("vertex_get_buffer_size", {R(vb)}));
    }
    // Entry k is the size after k + 1 vertices of 20 bytes. Twelve vertices take 240 bytes and fit
    // in 256; the thirteenth needs 260. The new size 404 equals 256 plus half of it plus 20.
    // Twenty vertices fill 400 of that, and the next one brings 404 + 202 + 20 = 626.
    EXPECT_EQ(capacities[11], 256);
    EXPECT_EQ(capacities[12], 404);
    EXPECT_EQ(capacities[19], 404);
    EXPECT_EQ(capacities[20], 626);
    Call("vertex_end", {R(vb)});
    EXPECT_EQ(Real("vertex_get_number", {R(vb)}), 21);
    EXPECT_EQ(Report(), "");
    std::string expected;
    // Packs the vertex of i = 1, little-endian and without padding. The red in the low byte of
    // 0x0000FF moves to bits 16 to 23, and alpha 0.5 becomes 0x7F, as 127.5 is cut.
    ASSERT_TRUE(Python_Run("import struct\nprint(struct.pack('<ffIff', 1.5, -2, 0x7FFF0000, 0.25, 1).hex())",
                           expected));
    const VertexBuffer* b = VertexBuffer_Get(vb);
    std::string got;
    char hex[3];
    // Starts at byte 20, the second vertex, so the comparison also covers the stride. The newline
    // added below matches the one Python's print writes.
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex, sizeof hex, "%02x", b->data[20 + i]), got += hex;
    EXPECT_EQ(got + "\n", expected);
}

TEST_F(VertexBuiltins, CheckedWriterErrors)
{
    const int32_t posColour = Format({"position", "colour"});
    const int32_t vb = int32_t(Real("vertex_create_buffer"));
    Call("vertex_position", {R(vb), R(0), R(0)});
    EXPECT_TRUE(Reported("Must use vertex_begin() before writing to buffer"));
    Call("vertex_begin", {R(vb), R(posColour)});
    Call("vertex_position", {R(vb), R(0), R(0)});
    // The colour of this vertex is still missing, so a second position is refused. The vertex
    // stays half written, which is what vertex_end complains about further down.
    Call("vertex_position", {R(vb), R(0), R(0)});
    EXPECT_TRUE(Reported("element already written, must write the whole vertex first"));
    Call("vertex_normal", {R(vb), R(0), R(0), R(1)});
    EXPECT_TRUE(Reported("Vertex format does not contain selected type."));
    Call("vertex_end", {R(vb)});
    EXPECT_TRUE(Reported("vertex_end: Must finish writing vertex before end."));
    Call("vertex_position", {R(vb), R(0)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal argument count"));
    Call("vertex_position", {R(vb + 1), R(0), R(0)});
    EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal vertex buffer specified."));
    Call("vertex_begin", {R(vb), R(5)});
    EXPECT_TRUE(Reported("vertex_create_buffer: Illegal vertex format specified"));
}

TEST_F(VertexBuiltins, FastWritersAppendWithoutChecksAndLeaveAPartialVertexOut)
{
    const int32_t posColour = Format({"position", "colour"});
    // Swaps the writers for the fast set; the last line of the test puts the checked ones back.
    VertexFunctions_SelectChecked(false);
    // A negative size also ends up as the 256-byte block.
    const int32_t vb = int32_t(Real("vertex_create_buffer_ext", {R(-5)}));
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(vb)}), 256);
    Call("vertex_position", {R(vb), R(1), R(2)}); // not begun: nothing
    Call("vertex_position", {R(99), R(1), R(2)}); // no buffer: nothing
    Call("vertex_begin", {R(vb), R(posColour)});
    for (int i = 0; i < 30; ++i)
    {
        Call("vertex_position", {R(vb), R(i), R(2)});
        Call("vertex_argb", {R(vb), R(0xFF00FF00u)});
    }
    Call("vertex_position", {R(vb), R(9), R(9)}); // half a vertex
    Call("vertex_end", {R(vb)});
    EXPECT_EQ(Report(), "");
    // The written length is 30 * 12 + 8 = 368 bytes, and the 8 bytes of the lone position make no
    // whole vertex, so the count stays 30.
    EXPECT_EQ(Real("vertex_get_number", {R(vb)}), 30);
    EXPECT_GE(Real("vertex_get_buffer_size", {R(vb)}), 30 * 12 + 8);
    Call("vertex_submit", {R(vb), R(4), R(-1)});
    // The submitted draw is looked for on the device only after this flush.
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 1u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 30); // count x stride bytes, not the written length
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(-1)}), -1);
    VertexFunctions_SelectChecked(true);
}

TEST_F(VertexBuiltins, FrozenAndCopiedSubmitsDrawTheSameBytesAndFrozenOnesUploadOnce)
{
    const int32_t format = Format({"position", "colour"});
    int32_t ids[2];
    // Fills two buffers with identical vertices: ids[0] stays unfrozen and is drawn from a copy,
    // ids[1] is frozen below.
    for (int32_t& vb : ids)
    {
        vb = int32_t(Real("vertex_create_buffer"));
        Call("vertex_begin", {R(vb), R(format)});
        for (int i = 0; i < 3; ++i)
        {
            Call("vertex_position", {R(vb), R(i * 10), R(i)});
            Call("vertex_colour", {R(vb), R(0x00FF00), R(1)});
        }
        Call("vertex_end", {R(vb)});
    }
    Call("vertex_freeze", {R(ids[1])});
    // Freezing gives up the buffer's own bytes, so nothing may read or write data afterwards.
    EXPECT_EQ(VertexBuffer_Get(ids[1])->data, nullptr);
    Call("vertex_submit", {R(ids[0]), R(4), R(-1)});
    GraphicsFlush();
    // No flush follows these three submits, yet with the flushed one before them the device has
    // four draws.
    for (int i = 0; i < 3; ++i)
        Call("vertex_submit", {R(ids[1]), R(4), R(-1)});
    ASSERT_EQ(scope.device.draws.size(), 4u);
    // A staticBuffer of 0 marks a draw from copied bytes; the frozen draws name device buffer 1
    // instead.
    EXPECT_EQ(scope.device.draws[0].staticBuffer, 0u);
    EXPECT_EQ(scope.device.draws[3].staticBuffer, 1u);
    EXPECT_EQ(scope.device.draws[0].bytes, scope.device.draws[3].bytes);
    EXPECT_EQ(scope.device.draws[3].format, uint32_t(format));
    // Three frozen submits share one upload. The trailing space in the search text keeps
    // "StaticRelease" entries out of the count.
    EXPECT_EQ(scope.device.Count("Static "), 1);
    EXPECT_EQ(Report(), "");
    // Frozen: still counted, never opened again.
    EXPECT_EQ(Real("vertex_get_number", {R(ids[1])}), 3);
    Call("vertex_begin", {R(ids[1]), R(format)});
    EXPECT_TRUE(Reported("vertex_begin: Illegal vertex buffer specified."));
    Call("vertex_submit", {R(ids[0]), R(6), R(-1)});
    EXPECT_TRUE(Reported("vertex_submit: Primitive type error."));
    // A texture handle that is neither a page, -1 nor an entry draws nothing.
    Call("vertex_submit", {R(ids[0]), R(4), R(12345)});
    GraphicsFlush();
    EXPECT_EQ(scope.device.draws.size(), 4u);
    // Deleting frees the slot (and the device copy) for the next buffer.
    Call("vertex_delete_buffer", {R(ids[1])});
    EXPECT_EQ(scope.device.Count("StaticRelease"), 1);
    EXPECT_EQ(Real("vertex_create_buffer"), ids[1]);
}

TEST_F(VertexBuiltins, BuffersFromScriptBuffers)
{
    const int32_t format = Format({"position", "colour"}); // 12 bytes
    const int32_t empty = Format({});
    const int32_t sb = Buffer_Create(100, BUFFER_FIXED, 1);
    IBuffer* source = Buffer_Get(sb);
    // Every byte holds its own index, so a copied byte tells which source offset it came from.
    for (int i = 0; i < 100; ++i)
        source->GetData()[i] = uint8_t(i);
    // The used size sets the vertex count, not the 100 bytes allocated: 50 / 12 gives 4 whole
    // vertices. The two bytes left over are copied too, as data[49] shows.
    source->SetUsedSize(50);
    const int32_t vb = int32_t(Real("vertex_create_buffer_from_buffer", {R(sb), R(format)}));
    ASSERT_GE(vb, 0);
    EXPECT_EQ(Real("vertex_get_number", {R(vb)}), 4);
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(vb)}), 256);
    EXPECT_EQ(VertexBuffer_Get(vb)->data[49], 49);
    const int32_t none = int32_t(Real("vertex_create_buffer_from_buffer", {R(sb), R(empty)}));
    EXPECT_EQ(Real("vertex_get_number", {R(none)}), 0); // stride 0: no vertices
    // Takes 2 vertices from byte 24 on. The block is exactly 2 * 12 = 24 bytes, without the
    // 256-byte minimum of the plain call, and its first byte is 24, the source offset.
    const int32_t ext = int32_t(Real("vertex_create_buffer_from_buffer_ext", {R(sb), R(format), R(24), R(2)}));
    EXPECT_EQ(Real("vertex_get_buffer_size", {R(ext)}), 24);
    EXPECT_EQ(VertexBuffer_Get(ext)->data[0], 24);
    EXPECT_EQ(Report(), "");
    // A vertex count of -1 is refused with a report; it does not stand for "the rest of the
    // buffer".
    Real("vertex_create_buffer_from_buffer_ext", {R(sb), R(format), R(0), R(-1)});
    EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"));
    Real("vertex_create_buffer_from_buffer", {R(sb + 1), R(format)});
    EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: specified buffer doesn't exists"));
}
} // namespace
