// Saved games' values: the nested value layout (Code_ValueLayout.h) in a buffer's typed items.
// Depends on: IBuffer, the console (a broken value's debug line).
#include "Code/Code_ValueLayout.h"

#include "Base/Convert.h"
#include "Buffer/Buffer_Items.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Text.h"

namespace
{
// Words are s32 items, doubles f64 and texts type-11 strings (a null text as the marker 04 00), each
// at the buffer's alignment. Reads fail past the end of the block.
class CBufferSink
{
  public:
    explicit CBufferSink(IBuffer* buffer) : m_b(buffer) {}
    bool PutWord(int32_t word) { return Put(BUFFER_S32, word); }
    bool PutReal(double d) { return Put(BUFFER_F64, d); }
    // The Value's own text goes to the buffer: a long text is not copied to be written.
    bool PutText(const Value& text)
    {
        return text.str ? m_b->Write(BUFFER_STRING, text) : m_b->WriteString(nullptr);
    }
    // A buffer whose own bound is shorter (a fixed one, a saved game's stream) refuses the write
    // itself; none holds more than this.
    int64_t Room() const { return BUFFER_SIZE_MAX - m_b->GetPosition(); }

  private:
    bool Put(int32_t type, double d)
    {
        Value v;
        Value_SetReal(v, d);
        return m_b->Write(type, v);
    }
    IBuffer* m_b;
};

class CBufferSource
{
  public:
    explicit CBufferSource(IBuffer* buffer) : m_b(buffer) {}
    bool GetWord(int32_t& word)
    {
        double d;
        if (!Item_Get(m_b, BUFFER_S32, &d)) return false;
        word = Real_TruncToInt32OrMin(d);
        return true;
    }
    bool GetReal(double& d) { return Item_Get(m_b, BUFFER_F64, &d); }
    bool GetText(Value& text)
    {
        // The text and its end must both be there; the null marker reads back as a null text.
        Value_SetUndefined(text);
        if (!m_b->Read(BUFFER_STRING, text) || text.Kind() != VALUE_STRING)
        {
            Value_Release(text);
            return false;
        }
        if (text.str && text.str[0] == 4 && text.str[1] == 0)
        {
            SharedText_Release(text.str);
            text.str = nullptr;
        }
        return true;
    }
    int64_t Left() const { return Item_BytesLeft(m_b); }

  private:
    IBuffer* m_b;
};
} // namespace

SerialiseResult Value_Serialise(const Value& v, IBuffer* buffer)
{
    CBufferSink sink(buffer);
    return ValueLayout_Write(v, sink);
}

bool Value_Deserialise(Value& v, IBuffer* buffer)
{
    CBufferSource source(buffer);
    const char* why = nullptr;
    if (ValueLayout_Read(v, source, &why)) return true;
    DebugConsole->Output("Value_Deserialise: broken saved value (%s)\n", why);
    return false;
}
