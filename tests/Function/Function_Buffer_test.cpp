// The buffer built-ins through the registry: argument checks, ids, typed access, files, and the
// asynchronous file groups whose results come back as event 72.
#include "Buffer/Buffer_Table.h"
#include "Buffer/Buffer_Vertex.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Networking/Networking_Async.h"
#include "Support/BuiltinCaller.h"
#include "Support/DS_Map.h"
#include "Support/FileTestRoot.h"

#include <string>

namespace
{
// Drives the buffer built-ins by name through the function registry, so a test sees the argument
// checks and default results a script would see. Each test starts from an empty registry holding
// just the buffer functions, with errors captured as text instead of shown. A test calls a
// built-in, compares the result, then uses Reported to match and clear the captured error.
// Asynchronous calls give back a request id, which Finish runs to completion in place of the real
// asynchronous stage. Buffers, requests, groups and the registry are global state, so TearDown
// empties them between tests.
class BufferBuiltins : public FileTestRoot, public BuiltinCaller
{
  protected:
    // The file root comes up first, and the registry is emptied before the buffer functions go in,
    // so nothing registered by an earlier test can answer a call.
    void SetUp() override
    {
        FileTestRoot::SetUp();
        Code_Function_Free();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        BufferFunctions_Register();
    }
    // Undoes SetUp in reverse: the last result, pending requests and any open group go before the
    // buffers they may refer to, and the file root goes last.
    void TearDown() override
    {
        Value_Release(last);
        Async_Clear();
        BufferAsyncGroup_Reset();
        Buffer_FreeAll();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        FileTestRoot::TearDown();
    }
    static std::string Report() { return Error_LastReportForTest(); }
    // Answers whether the captured report contains the text, then clears it and turns capture on
    // again. Each call therefore consumes the report: a second check passes only if a later call
    // has raised a new error.
    bool Reported(const char* text)
    {
        bool found = Report().find(text) != std::string::npos;
        Error_ResetState();
        Error_SetTestCapture(true);
        return found;
    }

    // Runs one request's step and completion as the asynchronous stage does; the map's
    // "id", "status" and "error" in that order, and the subtype.
    struct Event
    {
        // The -1 defaults survive only when Finish finds no request, which keeps that case apart
        // from a completed event.
        int32_t subtype = -1;
        double id = -1, status = -1, error = -1;
    };
    // Calls the request's onStep, if it has one, then onComplete, which hands back the result map
    // through its last argument and the subtype as its return value. The values are copied out
    // before the map is destroyed, and the request is removed, so an id can be finished once.
    Event Finish(int32_t requestId)
    {
        Event e;
        HTTP_REQ_CONTEXT* r = Async_FindRequest(requestId);
        if (!r) return e;
        if (r->onStep) r->onStep(r);
        EXPECT_EQ(r->status, ASYNC_STATUS_FINISHED);
        int32_t map = -1;
        e.subtype = r->onComplete(r, r->userData, &map);
        CDS_Map* m = DsMap_GetById(map);
        // Gives -99 for a key that is absent, or when there is no map at all, so a missing entry
        // can't pass for a real 0, 1 or -1.
        auto get = [&](const char* key) {
            Value k{};
            Value_SetString(k, key);
            DsMapEntry* entry = m ? m->Find(k) : nullptr;
            Value_Release(k);
            return entry ? entry->value.real : -99;
        };
        e.id = get("id");
        e.status = get("status");
        e.error = get("error");
        DsMap_Destroy(map);
        Async_RemoveRequest(r);
        return e;
    }
};

TEST_F(BufferBuiltins, ArgumentErrorsReportAndAnswerTheDefault)
{
    struct Case
    {
        const char* name;
        std::vector<double> reals;
        // Swaps the first number for the string "16", to show that text which looks like a number
        // is still refused as a size.
        bool textFirst;
        const char* message;
        double result;
    };
    // Every buffer_create here fails, so no buffer exists when ids 42, -1 and 7 are looked up.
    const Case cases[] = {
        {"buffer_create", {16, 1}, false, "buffer_create: Illegal argument count", -1},
        {"buffer_create", {0, 1, 1}, false, "buffer_create: Illegal size", -1},
        {"buffer_create", {8, 1, 2048}, false, "buffer_create: Illegal alignment size", -1},
        {"buffer_create", {8, 1, 1}, true, "buffer_create: Illegal argument type", -1},
        {"buffer_tell", {42}, false, "Illegal Buffer Index", -1},
        {"buffer_get_size", {-1}, false, "Illegal Buffer Index", -1},
        {"buffer_seek", {7, 0, 0}, false, "Illegal Buffer Index", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.message);
        std::vector<Value> args;
        for (double d : c.reals)
            args.push_back(R(d));
        if (c.textFirst)
        {
            // The old value is released before its slot is overwritten.
            Value_Release(args[0]);
            args[0] = S("16");
        }
        EXPECT_EQ(Real(c.name, args), c.result);
        EXPECT_TRUE(Reported(c.message)) << Report();
    }
    // A built-in that returns text answers an empty string on a bad id, where the numeric ones
    // above answer -1.
    EXPECT_EQ(Text("buffer_md5", {R(3), R(0), R(4)}), "");
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(BufferBuiltins, IdsAreReusedLowestFirstAndInUseBuffersSurviveDelete)
{
    double a = Real("buffer_create", {R(8), R(BUFFER_GROW), R(1)});
    double b = Real("buffer_create", {R(8), R(BUFFER_GROW), R(1)});
    double c = Real("buffer_create", {R(8), R(BUFFER_GROW), R(1)});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    Real("buffer_delete", {R(b)});
    // Ids 0, 1 and 2 were handed out and 1 was deleted, so the next create fills that gap instead
    // of taking 3.
    EXPECT_EQ(Real("buffer_create", {R(8), R(BUFFER_FIXED), R(1)}), b);

    // Sets the use count by hand to stand for an operation still holding the buffer; the delete
    // must then report and leave it in place.
    Buffer_Get(int32_t(a))->m_useCount = 1;
    Real("buffer_delete", {R(a)});
    EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
    EXPECT_NE(Buffer_Get(int32_t(a)), nullptr);
    Buffer_Get(int32_t(a))->m_useCount = 0;
}

TEST_F(BufferBuiltins, TypedWritesReadsAndTheirValueChecks)
{
    double id = Real("buffer_create", {R(4), R(BUFFER_FIXED), R(1)});
    EXPECT_EQ(Real("buffer_write", {R(id), R(BUFFER_STRING), S("too long")}), BUFFER_NO_ROOM);
    EXPECT_EQ(Real("buffer_tell", {R(id)}), 0) << "nothing written";
    EXPECT_EQ(Real("buffer_write", {R(id), R(BUFFER_U16), S("1")}), -1);
    EXPECT_TRUE(Reported("Wrong vns type for buffer type"));
    EXPECT_EQ(Real("buffer_write", {R(id), R(BUFFER_U16), R(513)}), BUFFER_OK);
    // 513 is 0x0201 and is stored low byte first, so the byte at offset 0 is 1.
    EXPECT_EQ(Real("buffer_peek", {R(id), R(0), R(BUFFER_U8)}), 1);
    EXPECT_EQ(Real("buffer_seek", {R(id), R(0), R(0)}), 0);
    EXPECT_EQ(Real("buffer_read", {R(id), R(BUFFER_U16)}), 513);
    // The 16-bit read left the position at 2, so only two of the four bytes remain, too few for a
    // 32-bit read.
    EXPECT_EQ(Real("buffer_read", {R(id), R(BUFFER_U32)}), BUFFER_END_MARKER);
    EXPECT_EQ(Real("buffer_sizeof", {R(BUFFER_F64)}), 8);

    double text = Real("buffer_create", {R(1), R(BUFFER_GROW), R(1)});
    // The buffer starts at one byte and has to grow to hold the string.
    Real("buffer_write", {R(text), R(BUFFER_STRING), S("hi")});
    Real("buffer_seek", {R(text), R(0), R(0)});
    EXPECT_EQ(Text("buffer_read", {R(text), R(BUFFER_STRING)}), "hi");
    // The hash and the encoding below cover two bytes, just the letters of "hi", without the
    // string's terminator.
    EXPECT_EQ(Text("buffer_md5", {R(text), R(0), R(2)}), "49f68a5c8493ec2c0bf489821c21fc3b");
    EXPECT_EQ(Text("buffer_base64_encode", {R(text), R(0), R(2)}), "aGk=");
    double decoded = Real("buffer_base64_decode", {S("aGk=")});
    EXPECT_EQ(Real("buffer_peek", {R(decoded), R(1), R(BUFFER_U8)}), 'i');
}

TEST_F(BufferBuiltins, CopyFillAndCopyIntoItself)
{
    double a = Real("buffer_create", {R(4), R(BUFFER_FIXED), R(1)});
    double b = Real("buffer_create", {R(4), R(BUFFER_FIXED), R(1)});
    Real("buffer_fill", {R(a), R(0), R(BUFFER_U8), R(7), R(4)});
    // Copies two bytes from offset 1 of a to the start of b, leaving b as 7, 7, 0, 0. The peeks at
    // 1 and 2 check both sides of that edge.
    Real("buffer_copy", {R(a), R(1), R(2), R(b), R(0)});
    EXPECT_EQ(Real("buffer_peek", {R(b), R(1), R(BUFFER_U8)}), 7);
    EXPECT_EQ(Real("buffer_peek", {R(b), R(2), R(BUFFER_U8)}), 0);
    Real("buffer_copy", {R(a), R(0), R(4), R(a), R(0)});
    EXPECT_TRUE(Reported("Source and Destination buffers can't be the same"));
    Real("buffer_copy", {R(a), R(0), R(4), R(9), R(0)});
    EXPECT_TRUE(Reported("Illegal Source Buffer Index"));
}

TEST_F(BufferBuiltins, FilesSaveLoadAndMissingFiles)
{
    double id = Real("buffer_create", {R(3), R(BUFFER_FIXED), R(1)});
    Real("buffer_fill", {R(id), R(0), R(BUFFER_U8), R(65), R(3)});
    Real("buffer_save", {R(id), S("out.bin")});
    // 65 is the character code of 'A', so three filled bytes read back as "AAA".
    EXPECT_EQ(ReadText(save + "/out.bin"), "AAA");

    double loaded = Real("buffer_load", {S("out.bin")});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Real("buffer_get_size", {R(loaded)}), 3);

    EXPECT_EQ(Real("buffer_load", {S("missing.bin")}), -1);
    EXPECT_TRUE(Reported("Cannot load buffer file"));
    // Loads into an existing buffer, which must keep its bytes when the file can't be found.
    Real("buffer_load_ext", {R(id), S("missing.bin"), R(0)});
    EXPECT_EQ(Real("buffer_peek", {R(id), R(0), R(BUFFER_U8)}), 65) << "unchanged";
}

TEST_F(BufferBuiltins, VertexBufferConversionsCopyTheVertexBytes)
{
    // The fixture registers the buffer functions alone, so this test adds the vertex ones and
    // frees their formats and buffers itself at the end.
    VertexFormatFunctions_Register();
    VertexBufferFunctions_Register();
    EXPECT_EQ(Real("buffer_create_from_vertex_buffer", {R(0), R(1), R(1)}), -1);
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."));

    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    double format = Real("vertex_format_end");
    double vb = Real("vertex_create_buffer");
    EXPECT_EQ(Real("buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_GROW), R(1)}), -1);
    EXPECT_TRUE(Reported("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."));
    Call("vertex_begin", {R(vb), R(format)});
    for (int i = 0; i < 3; ++i)
        Call("vertex_position", {R(vb), R(i), R(10 + i)});
    Call("vertex_end", {R(vb)});

    double whole = Real("buffer_create_from_vertex_buffer", {R(vb), R(BUFFER_FIXED), R(1)});
    ASSERT_GE(whole, 0);
    // A position is two 32-bit floats, 8 bytes, so three vertices take 24. The y of vertex 2 sits
    // at 2 * 8 + 4 = 20 and holds 10 + 2 = 12.
    EXPECT_EQ(Real("buffer_get_size", {R(whole)}), 24);
    EXPECT_EQ(Real("buffer_peek", {R(whole), R(20), R(BUFFER_F32)}), 12);

    // Starting at vertex 1 with a count of 99 leaves vertices 1 and 2, hence 16 bytes, and the
    // first float is the x of vertex 1.
    double tail = Real("buffer_create_from_vertex_buffer_ext", {R(vb), R(BUFFER_FIXED), R(1), R(1), R(99)});
    ASSERT_GE(tail, 0);
    EXPECT_EQ(Real("buffer_get_size", {R(tail)}), 16) << "the count is cut to the vertices that exist";
    EXPECT_EQ(Real("buffer_peek", {R(tail), R(0), R(BUFFER_F32)}), 1);
    struct Case
    {
        double first, count;
        const char* message;
    };
    // A count of zero is refused, not taken as "all". With three vertices the valid starts are 0
    // to 2, so 3 is the first one out of range.
    for (Case c : {Case{0, 0, "Specified number of verts invalid."}, Case{3, 1, "Specified start vertex out of range."}})
    {
        EXPECT_EQ(Real("buffer_create_from_vertex_buffer_ext", {R(vb), R(BUFFER_FIXED), R(1), R(c.first), R(c.count)}), -1);
        EXPECT_TRUE(Reported(c.message)) << c.message;
    }

    double grow = Real("buffer_create", {R(1), R(BUFFER_GROW), R(1)});
    // Writes one 8-byte vertex at offset 4, so the one-byte destination must grow to 12 bytes,
    // with the y of vertex 2 at offset 8.
    Real("buffer_copy_from_vertex_buffer", {R(vb), R(2), R(1), R(grow), R(4)});
    EXPECT_EQ(Real("buffer_get_size", {R(grow)}), 12) << "a grow destination is resized";
    EXPECT_EQ(Real("buffer_peek", {R(grow), R(8), R(BUFFER_F32)}), 12);
    Real("buffer_copy_from_vertex_buffer", {R(vb), R(0), R(1), R(99), R(0)});
    EXPECT_TRUE(Reported("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"));
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
}

TEST_F(BufferBuiltins, SurfaceBuiltinsReportMissingSurfaces)
{
    EXPECT_EQ(Real("buffer_set_surface", {R(0), R(0), R(0), R(0), R(0)}), -1);
    EXPECT_TRUE(Reported("Not yet implemented."));
    double id = Real("buffer_create", {R(4), R(BUFFER_FIXED), R(1)});
    // The buffer is real, so the error can only come from the surface id.
    EXPECT_EQ(Real("buffer_get_surface", {R(id), R(12345), R(0), R(0), R(0)}), -1);
    EXPECT_TRUE(Reported("Error in buffer_get_surface(): surface does not exist"));
}

TEST_F(BufferBuiltins, AsyncSaveOutsideAGroupWritesUnderDefault)
{
    double id = Real("buffer_create", {R(4), R(BUFFER_FIXED), R(1)});
    Real("buffer_fill", {R(id), R(0), R(BUFFER_U8), R(66), R(4)});
    // Asks for 100 bytes from offset 1 of a four-byte buffer; the size is cut to the three that
    // remain, which is why the file holds "BBB".
    double request = Real("buffer_save_async", {R(id), S("slot.dat"), R(1), R(100)});
    ASSERT_GE(request, 0);
    Real("buffer_fill", {R(id), R(0), R(BUFFER_U8), R(67), R(4)}); // the bytes were taken at the call
    Event e = Finish(int32_t(request));
    EXPECT_EQ(e.subtype, 72);
    EXPECT_EQ(e.id, request);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.error, 0);
    EXPECT_EQ(ReadText(save + "/default/slot.dat"), "BBB");
}

TEST_F(BufferBuiltins, AsyncGroupLoadsSkipDeletedTargetsAndMissingFiles)
{
    // The group name is also the folder under the save area, so the file to load must lie in grp.
    mkdir((save + "/grp").c_str(), 0755);
    WriteText(save + "/grp/a.dat", "xyz");
    double keep = Real("buffer_create", {R(1), R(BUFFER_FIXED), R(1)});
    double gone = Real("buffer_create", {R(1), R(BUFFER_FIXED), R(1)});
    Real("buffer_async_group_begin", {S("grp")});
    // Inside a group a call only queues its work and answers -1; the one request id for the whole
    // group comes from buffer_async_group_end.
    EXPECT_EQ(Real("buffer_load_async", {R(keep), S("a.dat"), R(0), R(-1)}), -1) << "inside a group";
    Real("buffer_load_async", {R(gone), S("a.dat"), R(0), R(-1)});
    // The first queued entry was a load, so a save is refused, yet the group stays open and its
    // loads can still be submitted.
    Real("buffer_save_async", {R(keep), S("b.dat"), R(0), R(1)});
    EXPECT_TRUE(Reported("mixing async save and loads in the same group"));
    double request = Real("buffer_async_group_end");
    ASSERT_GE(request, 0);

    // The second target is deleted and its id handed to another buffer before the stage.
    Real("buffer_delete", {R(gone)});
    double other = Real("buffer_create", {R(1), R(BUFFER_FIXED), R(1)});
    // The checks below mean something only if the new buffer really took over the deleted one's
    // id.
    ASSERT_EQ(other, gone);
    Event e = Finish(int32_t(request));
    // One status covers the whole group: it is 0 here although the load into the surviving buffer
    // went through.
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(Real("buffer_get_size", {R(keep)}), 3) << "resized to the file";
    EXPECT_EQ(Real("buffer_peek", {R(keep), R(2), R(BUFFER_U8)}), 'z');
    EXPECT_EQ(Real("buffer_peek", {R(other), R(0), R(BUFFER_U8)}), 0) << "the new buffer is untouched";

    double missing = Real("buffer_load_async", {R(keep), S("nope.dat"), R(0), R(-1)});
    // A missing file shows up in the event, not at the call. Status 0 also proves that a request
    // was made, since Finish would leave -1 otherwise.
    EXPECT_EQ(Finish(int32_t(missing)).status, 0);
}

TEST_F(BufferBuiltins, GroupMisuseIsRefused)
{
    Real("buffer_async_group_begin", {S("a/b")});
    EXPECT_TRUE(Reported("Group name should not contain whitespace or slash characters."));
    // The refused name opened no group, so this end has nothing to match.
    Real("buffer_async_group_end");
    EXPECT_TRUE(Reported("no matching buffer_group_begin"));
    Real("buffer_async_group_begin", {S("g")});
    Real("buffer_async_group_begin", {S("h")});
    EXPECT_TRUE(Reported("only one buffer group at a time"));
    // Refusing the second begin leaves "g" open, so the end now fails because the group is empty,
    // not because a begin is missing.
    EXPECT_EQ(Real("buffer_async_group_end"), -1);
    EXPECT_TRUE(Reported("no content in group to save"));
    EXPECT_EQ(Real("buffer_async_group_option", {S("showdialog"), R(1)}), 1);
    EXPECT_EQ(Real("buffer_async_group_option", {S("saveslotsize"), R(1)}), 0);
}

TEST_F(BufferBuiltins, TemporaryLocationsOutsideTheSaveAreaAreRefused)
{
    // A refused location must leave the list of writable places unchanged, and the refusal is
    // written to the console instead of the error report.
    Real("buffer_async_group_option", {S("temprloc"), S("/etc")});
    EXPECT_FALSE(AllowedFiles_InFolder(AllowedWriteFiles, "/etc/passwd"));
    EXPECT_NE(Console().find("temprloc refused"), std::string::npos);
    // A folder below the save area is accepted, and files inside it then count as writable.
    Real("buffer_async_group_option", {S("temprloc"), S((save + "/scratch").c_str())});
    EXPECT_TRUE(AllowedFiles_InFolder(AllowedWriteFiles, (save + "/scratch/x").c_str()));
}
} // namespace
