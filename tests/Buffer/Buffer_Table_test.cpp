#include "Buffer/Buffer_Table.h"

#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class BufferTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Buffer_FreeAll();
        Error_ResetState();
        Error_SetTestCapture(true);
    }
    void TearDown() override
    {
        Error_SetTestCapture(false);
        Error_ResetState();
        Buffer_FreeAll();
    }
};

// One step of a script's life with buffers: create (kind), wrap, or delete (id); what the table
// answers afterwards.
struct Step
{
    enum Op { Create, Wrap, Delete } op;
    int32_t arg;      // kind for Create, id for Delete
    int32_t expected; // the id handed out (Create, Wrap); unused for Delete
};

TEST_F(BufferTableTest, IdsAreTheLowestFreeEntryAndUnknownKindsTakeNone)
{
    const Step steps[] = {
        {Step::Create, BUFFER_FIXED, 0},   {Step::Create, BUFFER_GROW, 1}, {Step::Create, BUFFER_WRAP, 2},
        {Step::Delete, 1, 0},              {Step::Create, BUFFER_FAST, 1}, // the second id again
        {Step::Create, 7, -1},             {Step::Create, -1, -1},          // unknown kinds: no id taken
        {Step::Create, BUFFER_VERTEX, 3}, {Step::Wrap, 0, 4},              {Step::Delete, 0, 0},
        {Step::Delete, 0, 0},              // an empty id does nothing
        {Step::Delete, 99, 0},             {Step::Delete, -3, 0},           // outside the table
        {Step::Create, BUFFER_GROW, 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "op " << s.op << " arg " << s.arg);
        switch (s.op)
        {
        case Step::Create:
        {
            Error_ResetState();
            int32_t id = Buffer_Create(16, s.arg, 1);
            EXPECT_EQ(id, s.expected);
            if (id >= 0)
            {
                ASSERT_NE(Buffer_Get(id), nullptr);
                EXPECT_EQ(Buffer_Get(id)->GetKind(), s.arg);
                EXPECT_EQ(Buffer_Get(id)->GetSize(), 16);
                EXPECT_STREQ(Error_LastReportForTest(), "");
            }
            else
            {
                EXPECT_NE(std::string(Error_LastReportForTest()).find("Unknown buffer type, should be one of "
                                                                      "buffer_fixed, buffer_grow, buffer_wrap, "
                                                                      "buffer_fast, buffer_vbuffer"),
                          std::string::npos);
            }
            break;
        }
        case Step::Wrap:
        {
            static uint8_t bytes[4] = {1, 2, 3, 4};
            int32_t id = Buffer_CreateWrapper(bytes, 4, false);
            EXPECT_EQ(id, s.expected);
            ASSERT_NE(Buffer_Get(id), nullptr);
            EXPECT_EQ(Buffer_Get(id)->GetData(), bytes);
            EXPECT_EQ(Buffer_Get(id)->GetKind(), BUFFER_FIXED);
            EXPECT_EQ(Buffer_Get(id)->GetAlignment(), 1);
            break;
        }
        case Step::Delete:
            Buffer_Delete(s.arg);
            EXPECT_EQ(Buffer_Get(s.arg), nullptr);
            break;
        }
    }
    // Kind 3 is the single-byte buffer: a 4-byte type is refused.
    EXPECT_EQ(Buffer_Get(1)->WriteValue(BUFFER_U32, Value_MakeReal(1)), BUFFER_FAST_BAD_TYPE);
}

TEST_F(BufferTableTest, TableDoublesFromThirtyTwoEntries)
{
    for (int32_t i = 0; i < 33; ++i) EXPECT_EQ(Buffer_Create(1, BUFFER_GROW, 1), i);
    EXPECT_EQ(Buffer_TableSize(), 64);
    EXPECT_EQ(Buffer_Get(64), nullptr);
}

TEST_F(BufferTableTest, DeleteIgnoresTheUseCountAndFreesOwnedWrappers)
{
    int32_t id = Buffer_Create(8, BUFFER_FIXED, 1);
    Buffer_Get(id)->m_useCount = 2; // scripts may not delete it, other subsystems may
    Buffer_Delete(id);
    EXPECT_EQ(Buffer_Get(id), nullptr);

    // An owned wrapper takes its memory with it (the leak checker sees otherwise).
    void* packet = MemoryManager_Alloc(12, __FILE__, __LINE__, true);
    std::memset(packet, 0xAB, 12);
    int32_t wrapped = Buffer_CreateWrapper(packet, 12, true);
    EXPECT_EQ(Buffer_Get(wrapped)->GetSize(), 12);
    Buffer_Delete(wrapped);
}
} // namespace
