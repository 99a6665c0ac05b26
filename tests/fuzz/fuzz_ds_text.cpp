// Fuzz target over the ds_* text readers: every container kind reads the input as hex text (in
// both value layouts) and the map reads it as map text. A text that was accepted must write back
// and read again to the same text.
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
template <class T> void RoundTrip(const char* text, bool legacy)
{
    T first;
    if (!first.ReadText(text, legacy)) return;
    char* written = first.WriteText();
    T second;
    if (!second.ReadText(written, false)) std::abort();
    char* again = second.WriteText();
    if (std::strcmp(written ? written : "", again ? again : "") != 0) std::abort();
    MemoryManager_Free(written);
    MemoryManager_Free(again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the layout; the rest is the text (a NUL inside ends it, as in a script).
    if (size == 0) return 0;
    bool legacy = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* t = text.c_str();

    RoundTrip<CDS_List>(t, legacy);
    RoundTrip<CDS_Stack>(t, legacy);
    RoundTrip<CDS_Queue>(t, legacy);
    RoundTrip<CDS_Priority>(t, legacy);
    RoundTrip<CDS_Grid>(t, legacy);

    CDS_Map map(8);
    map.ReadText(t);
    char* written = map.WriteText();
    CDS_Map back(8);
    back.ReadText(written);
    if (back.Size() != map.Size()) std::abort();
    MemoryManager_Free(written);
    return 0;
}
