// The path table and the PATH chunk reader.
#include "Path/Path_Main.h"
#include "Path/Path_Query.h"
#include "Code/Code_Error.h"
#include "Code/Code_NameTable.h"
#include "Path/Path_Readers.h"
#include "Path/Path_Startup.h"
#include "Runner/Runner_Form.h"

#include <cstdio>
#include <cstring>

namespace
{
// The slots and names share one index and are resized together. A null entry in paths marks an
// empty slot.
struct PathTable
{
    CPath** paths = nullptr;
    CNameTable names; // the slots' names, for Path_Find
    int32_t count = 0;
};
PathTable g_paths;

// Asks for at least one element so that the request is never zero bytes. The new slots are set to
// null, because Path_Exists and Path_FreeAll read them; count changes last, as the loop starts
// from the old one.
void Resize(int32_t count)
{
    g_paths.paths = static_cast<CPath**>(MM_Realloc(g_paths.paths, sizeof(CPath*) * size_t(count > 0 ? count : 1)));
    for (int32_t i = g_paths.count; i < count; ++i)
        g_paths.paths[i] = nullptr;
    g_paths.names.SetLength(count);
    g_paths.count = count;
}

int32_t AppendNewSlot()
{
    int32_t index = g_paths.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_paths.names.Set(index, name);
    g_paths.paths[index] = new CPath();
    return index;
}
} // namespace

void Path_ResetTable()
{
    // Pointers held by a filled table would be lost here; Path_FreeAll is the call that releases
    // them.
    g_paths = PathTable{};
}

void Path_FreeAll()
{
    for (int32_t i = 0; i < g_paths.count; ++i)
        Path_Free(g_paths.paths[i]);
    MemoryManager_Free(g_paths.paths);
    g_paths.names.Free();
    g_paths = PathTable{};
}

void Path_Init()
{
    Path_FreeAll();
}

bool Path_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    // Checked before the old table is freed, so an unreadable offset table leaves the present
    // paths in place. Later failures return with the slots read so far still in the table.
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    Path_FreeAll();
    Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = Form_U32(body + 4 + 4 * i);
        // An offset of zero keeps the slot empty without shifting the indices of the paths after
        // it.
        if (offset == 0) continue;
        if (!Form_InBounds(offset, 20)) return false;
        CPath* path = new CPath();
        // Stored before it is loaded, so the table owns the path even if a check below fails and
        // Path_FreeAll can release it.
        g_paths.paths[i] = path;
        if (!path->LoadFromData(base + offset, base)) return false;
        bool ok = true;
        // The first word of a record is the offset of its name; CPath does not read it.
        const char* name = Form_String(Form_U32(base + offset), &ok);
        if (!ok) return false;
        g_paths.names.Set(int32_t(i), name);
    }
    return true;
}

bool Path_Exists(int32_t index)
{
    return index >= 0 && index < g_paths.count && g_paths.paths[index] != nullptr;
}

CPath* Path_Get(int32_t index)
{
    return Path_Exists(index) ? g_paths.paths[index] : nullptr;
}

const char* Path_GetName(int32_t index)
{
    if (!Path_Exists(index)) return "<undefined>";
    const char* name = g_paths.names.Get(index);
    return name ? name : "";
}

int32_t Path_Find(const char* name)
{
    return g_paths.names.Find(name, Path_Exists);
}

int32_t Path_Count()
{
    return g_paths.count;
}

int32_t Path_Add()
{
    return AppendNewSlot();
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) return false;
    Path_Free(g_paths.paths[index]);
    g_paths.names.Set(index, nullptr);
    // The count stays as it is, so the other indices keep their meaning and this one answers as
    // missing.
    g_paths.paths[index] = nullptr;
    return true;
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Path_Exists(index)) return -1;
    int32_t copy = AppendNewSlot();
    // The source is looked up again by index, because appending the slot may have moved the
    // pointer array.
    g_paths.paths[copy]->Assign(g_paths.paths[index]);
    return copy;
}

bool Path_Assign(int32_t target, int32_t source)
{
    if (!Path_Exists(source) || target < 0 || target >= g_paths.count) return false;
    if (target == source)
    {
        Script_RuntimeError("ERROR: Can not assign a path to itself!");
        return false;
    }
    // An empty slot within the table is a valid target and receives a path of its own first.
    if (!g_paths.paths[target]) g_paths.paths[target] = new CPath();
    g_paths.paths[target]->Assign(g_paths.paths[source]);
    return true;
}

void Path_Free(CPath* path)
{
    // Path_FreeAll passes empty slots too, so null is accepted here.
    if (!path) return;
    path->ClearPoints();
    delete path;
}

// --- What instances ask of the path they follow ------------------------------------------------

float Path_GetLength(int32_t index)
{
    CPath* path = Path_Get(index);
    return path ? path->GetLength() : 0.0f;
}

void Path_GetPoint(int32_t index, float position, float* x, float* y, float* speedFactor)
{
    CPath* path = Path_Get(index);
    PathPoint p = path ? path->GetPosition(double(position)) : PathPoint{0.0f, 0.0f, 100.0f, 0.0f};
    *x = p.x;
    *y = p.y;
    *speedFactor = p.speed;
}
