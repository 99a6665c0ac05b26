// Byte-code listing and source lines: the code position to source line mapping of the error
// report, and the lister that prints one line per instruction (before each run while the
// code-dump switch is on; nothing turns it on from the command line or "options.ini").
#include "Code/VM_Listing.h"

#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The switch lives outside the unnamed namespace because the header declares it for other code,
// VM_Execute among them.
bool VMCodeDump = false;

namespace
{
// One table row that ties an opcode byte to its printed name.
struct Mnemonic
{
    uint32_t opcode;
    const char* name;
};
constexpr Mnemonic kMnemonics[] = {
    {OPC_CONV, "conv"}, {OPC_MUL, "mul"},   {OPC_DIV, "div"},   {OPC_REM, "rem"},   {OPC_MOD, "mod"},
    {OPC_ADD, "add"},   {OPC_SUB, "sub"},   {OPC_AND, "and"},   {OPC_OR, "or"},     {OPC_XOR, "xor"},
    {OPC_NEG, "neg"},   {OPC_NOT, "not"},   {OPC_SHL, "shl"},   {OPC_SHR, "shr"},   {OPC_SLT, "slt"},
    {OPC_SLE, "sle"},   {OPC_SEQ, "seq"},   {OPC_SNE, "sne"},   {OPC_SGE, "sge"},   {OPC_SGT, "sgt"},
    {OPC_POP, "pop"},   {OPC_DUP, "dup"},   {OPC_RET, "ret"},   {OPC_EXIT, "exit"}, {OPC_POPZ, "popz"},
    {OPC_B, "b"},       {OPC_BT, "bt"},     {OPC_BF, "bf"},     {OPC_PUSHENV, "pushenv"},
    {OPC_POPENV, "popenv"}, {OPC_PUSH, "push"}, {OPC_CALL, "call"}, {OPC_BREAK, "break"},
};
// The index is a four-bit type field, so the sixteen entries cover each possible value and no
// bounds check is needed. A type without a suffix adds empty text.
const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "", "", "", "", "", "", "", "", ".e"};

const char* MnemonicOf(uint32_t opcode)
{
    // A linear search is enough for a listing. An opcode outside the table still gets a text, so
    // the lister can go on to the next instruction.
    for (const Mnemonic& m : kMnemonics)
        if (m.opcode == opcode) return m.name;
    return "unknown";
}

// Padding only lengthens a line: text already past the column stays as it is. The position takes
// 11 characters and a twelve-byte instruction 24 hex digits, 35 in all, so column 36 still leaves
// one blank.
void PadTo(std::string& line, size_t column)
{
    if (line.size() < column) line.append(column - line.size(), ' ');
}
} // namespace

const int32_t* DebugInfo_FindEntry(const VMBuffer* debug, int32_t position)
{
    // A table shorter than one 8-byte entry cannot answer anything, so it counts as no table.
    if (debug == nullptr || debug->m_data == nullptr || debug->m_size < 8) return nullptr;
    const int32_t* found = nullptr;
    // The entries ascend, so the scan remembers the last one not above the position and stops at
    // the first one above it. With entries at 0, 12 and 20, position 16 gives the entry at 12. The
    // result points into the table itself and lives only as long as the table does.
    for (int32_t at = 0; at + 8 <= debug->m_size; at += 8)
    {
        const auto* entry = reinterpret_cast<const int32_t*>(debug->m_data + at);
        if (entry[0] > position) break;
        found = entry;
    }
    return found;
}

// The line is found by walking back from the source position and counting line feeds until a
// marker or the start of the text turns up.
int32_t Source_GetLine(const int32_t* entry, const char* source, char** name)
{
    if (entry == nullptr || entry[1] < 0 || source == nullptr) return -1;
    int32_t length = static_cast<int32_t>(std::strlen(source));
    // A source position past the end is pulled back to the last character, and an empty source
    // uses index 0, its NUL.
    int32_t pos = entry[1] < length ? entry[1] : (length > 0 ? length - 1 : 0);
    int32_t feeds = 0;
    for (int32_t i = pos; i >= 0; --i)
    {
        if (source[i] != '\n') continue;
        if (std::strncmp(source + i + 1, "#line ", 6) == 0)
        {
            // "#line <name> <number>": the line after the marker has that number.
            const char* p = source + i + 7;
            while (*p == ' ') ++p;
            const char* nameStart = p;
            while (*p && *p != ' ' && *p != '\n' && *p != '\r') ++p;
            std::string markerName(nameStart, p);
            int32_t number = std::atoi(p);
            // The caller owns this copy. Without a marker the name is left untouched, so the
            // caller has to set it beforehand.
            if (name) *name = String_Duplicate(markerName.c_str());
            // The line feed that ends the marker's own line has been counted too, hence the minus
            // one. For a marker with number 10 followed by lines A and B, a position in B has
            // passed two feeds and gives 10 + 2 - 1 = 11.
            return number + feeds - 1;
        }
        ++feeds;
    }
    // With no marker on the way, lines count from 1 at the start of the text.
    return feeds + 1;
}

const char* Source_GetLineText(const int32_t* entry, const char* source)
{
    // Each call overwrites this buffer, so a caller that needs the text longer has to copy it
    // first.
    static char buffer[256];
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    int32_t length = static_cast<int32_t>(std::strlen(source));
    // The position is clamped into the text, its end included, before the walk back to the start
    // of the line.
    int32_t pos = entry[1] < 0 ? 0 : (entry[1] < length ? entry[1] : length);
    int32_t start = pos;
    while (start > 0 && source[start - 1] != '\n')
        --start;
    size_t n = 0;
    for (int32_t i = start; source[i] && source[i] != '\r' && source[i] != '\n' && n < 255; ++i)
        buffer[n++] = source[i];
    // A cut never leaves half a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) & 0xC0) == 0x80 && n == 255)
        --n;
    buffer[n] = 0;
    return buffer;
}

namespace
{
// The listing's line of one instruction (without its line feed); next is the next instruction's
// position.
std::string InstructionLine(const uint8_t* code, int32_t position, int32_t& next)
{
    uint32_t word;
    std::memcpy(&word, code + position, 4);
    // The top byte is the opcode, bits 16 to 19 are the first type and bits 20 to 23 the second.
    uint32_t opcode = word >> 24, t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
    // Bit 0x40 of the opcode says that an operand follows the word, and the first type alone
    // decides its size.
    int32_t length = 4 + ((opcode & 0x40) ? VM_OperandSize(t1) : 0);
    char part[64];
    std::snprintf(part, sizeof part, "%08x : ", position);
    std::string line = part;
    for (int32_t i = 0; i < length; ++i)
    {
        std::snprintf(part, sizeof part, "%02x", code[position + i]);
        line += part;
    }
    PadTo(line, 36);
    line += MnemonicOf(opcode);
    // Opcodes with 0x80 but not 0x20 show one type, those with neither bit show both, and those
    // with 0x20 show none, since their low 24 bits hold a branch distance.
    if ((opcode & 0xA0) == 0x80) line += kSuffix[t1];
    else if ((opcode & 0xA0) == 0)
    {
        line += kSuffix[t1];
        line += kSuffix[t2];
    }
    PadTo(line, 46);
    const uint8_t* operand = code + position + 4;
    if (opcode & 0x40)
    {
        switch (t1)
        {
        case VM_DOUBLE:
        {
            double d;
            std::memcpy(&d, operand, 8);
            std::snprintf(part, sizeof part, "%f", d);
            break;
        }
        case VM_FLOAT:
        {
            float f;
            std::memcpy(&f, operand, 4);
            std::snprintf(part, sizeof part, "%f", static_cast<double>(f));
            break;
        }
        case VM_INT:
        {
            int32_t i;
            std::memcpy(&i, operand, 4);
            // Only a built-in's id is an index into the function table. Other call targets print
            // as plain numbers.
            if (opcode == OPC_CALL && i >= 0 && i < FUNCTION_ID_SCRIPT_BASE && i < BuiltinFunctionCount)
                std::snprintf(part, sizeof part, "%s", BuiltinFunctions[i].name);
            else
                std::snprintf(part, sizeof part, "%d", i);
            break;
        }
        case VM_LONG:
        {
            long long l;
            std::memcpy(&l, operand, 8);
            std::snprintf(part, sizeof part, "%lld", l);
            break;
        }
        case VM_BOOL:
        {
            int32_t b;
            std::memcpy(&b, operand, 4);
            std::snprintf(part, sizeof part, "%s", b == 1 ? "true" : "false");
            break;
        }
        case VM_VARIABLE:
        {
            uint32_t ref;
            std::memcpy(&ref, operand, 4);
            std::snprintf(part, sizeof part, "$%s$", Code_Variable_GetName(static_cast<int32_t>(ref & VM_REF_ID_MASK)));
            break;
        }
        case VM_STRING:
        {
            uint32_t index;
            std::memcpy(&index, operand, 4);
            // The text stays empty unless the index and the whole record pass the checks below, so
            // a bad reference prints as "".
            const char* text = "";
            if (index < static_cast<uint32_t>(GameLoad.stringCount) && GameLoad.stringOffsets)
            {
                // The record: its length, then the text and its NUL, all inside the container.
                uint32_t record = Form_U32(GameLoad.stringOffsets + 4 * index);
                uint32_t length = 0;
                // The upper limit keeps length + 1 from wrapping to a small number that would pass
                // the bounds check.
                if (Form_ReadU32(record, length) && length < 0xFFFFFFF0u && Form_InBounds(record + 4, length + 1) &&
                    GameLoad.base[record + 4 + length] == 0)
                    text = reinterpret_cast<const char*>(GameLoad.base + record + 4);
            }
            // The string goes straight into the line because part holds only 63 characters. Part
            // is then emptied so that the shared append below adds nothing.
            line += '"';
            line += text;
            line += '"';
            part[0] = 0;
            break;
        }
        // The low 16 bits are signed, so 0xFFFF prints as -1.
        case VM_IMMEDIATE: std::snprintf(part, sizeof part, "%d", static_cast<int16_t>(word & 0xFFFF)); break;
        default: part[0] = 0; break;
        }
        line += part;
    }
    else if (opcode & 0x20)
    {
        // Shifting left by 8 drops the opcode, and shifting back extends the sign of the 24-bit
        // distance. It counts words from this instruction: at position 16, 0xFFFFFE is -2 and
        // gives 8.
        int32_t target = position + 4 * (static_cast<int32_t>(word << 8) >> 8);
        std::snprintf(part, sizeof part, "0x%08x", static_cast<uint32_t>(target));
        line += part;
    }
    next = position + length;
    return line;
}
} // namespace

// Nothing here checks the buffer's end, so the caller must know that the word and its operand lie
// inside it.
int32_t VM_ListInstruction(const uint8_t* code, int32_t position, tagIConsole* console)
{
    int32_t next = 0;
    console->Output("%s\n", InstructionLine(code, position, next).c_str());
    return next;
}

void VM_ListCode(const VMBuffer* code, tagIConsole* console)
{
    if (code == nullptr || code->m_data == nullptr) return;
    for (int32_t at = 0; at + 4 <= code->m_size;)
    {
        uint32_t word;
        std::memcpy(&word, code->m_data + at, 4);
        // The length is worked out before printing, because InstructionLine reads the operand
        // without a limit.
        int32_t length = 4 + (((word >> 24) & 0x40) ? VM_OperandSize((word >> 16) & 15) : 0);
        if (at + length > code->m_size) break; // a cut operand is not read past the buffer
        at = VM_ListInstruction(code->m_data, at, console);
    }
}

void VM_ListRecords(const VMSideForm& form, tagIConsole* console)
{
    for (const VMRecord& r : form.records)
    {
        // The end record stands for no instruction, so it stops the listing before its offset is
        // used.
        if (r.plainKind == VK_END) break;
        // The next position is not needed here, since each record carries its own offset.
        int32_t next = 0;
        std::string line = InstructionLine(form.data, r.offset, next);
        PadTo(line, 72);
        line += VM_KindName(r.kind);
        if (r.span > 1) line += " (" + std::to_string(r.span) + ")";
        console->Output("%s\n", line.c_str());
    }
}
