// Extension_Class: see the header.
#include "Extension/Extension_Class.h"

#include "Base/Base_Random.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// Resizes an owned array of records: frees the records beyond the count, appends fresh ones.
template <typename T> void ResizeRecords(T**& items, int32_t& count, int32_t wanted)
{
    if (wanted < 0) wanted = 0;
    // Surplus records go before the array shrinks, as their pointers would be lost with it. Going
    // from 5 to 3 deletes items 3 and 4.
    for (int32_t i = wanted; i < count; ++i)
        delete items[i];
    // Zero is handled apart so that an empty list is a null pointer with count 0, the same state
    // as a new owner's.
    if (wanted == 0)
    {
        MemoryManager_Free(items);
        items = nullptr;
        count = 0;
        return;
    }
    items = static_cast<T**>(MM_Realloc(items, sizeof(T*) * size_t(wanted)));
    // The resized array's new slots hold no records yet; growing from 3 to 5 keeps 0 to 2 and
    // fills 3 and 4.
    for (int32_t i = count; i < wanted; ++i)
        items[i] = new T();
    count = wanted;
}
} // namespace

ExtensionText::~ExtensionText()
{
    MemoryManager_Free(m_text);
}

void ExtensionText::Set(const char* text)
{
    // The old copy is freed first, so the argument must not be this object's own text.
    MemoryManager_Free(m_text);
    m_text = String_Duplicate(text);
}

CExtensionFunction::CExtensionFunction()
{
    for (int32_t& k : m_argKinds)
        k = EXTENSION_KIND_REAL;
}

int32_t CExtensionFunction::GetArgKind(int32_t index) const
{
    return index >= 0 && index < EXTENSION_ARG_KINDS ? m_argKinds[index] : EXTENSION_KIND_REAL;
}

void CExtensionFunction::SetArgKind(int32_t index, int32_t kind)
{
    if (index >= 0 && index < EXTENSION_ARG_KINDS) m_argKinds[index] = kind;
}

CExtensionFile::~CExtensionFile()
{
    // Shrinking to zero deletes each function and then the array, so no separate clean-up is
    // needed.
    SetFunctionCount(0);
}

void CExtensionFile::SetFunctionCount(int32_t count)
{
    ResizeRecords(m_functions, m_functionCount, count);
}

CExtensionFunction* CExtensionFile::GetFunction(int32_t index) const
{
    return index >= 0 && index < m_functionCount ? m_functions[index] : nullptr;
}

CExtensionPackage::CExtensionPackage()
{
    // The longest result, "temp998", takes 8 bytes with its zero. The EXTN reader later replaces
    // this folder, but the draw from the generator has been made by then.
    char text[16];
    std::snprintf(text, sizeof text, "temp%u", Random_Int(999));
    folder.Set(text);
}

CExtensionPackage::~CExtensionPackage()
{
    // Deleting the files runs their destructors, which free the functions; pointers handed out by
    // the lookups end here.
    SetFileCount(0);
}

void CExtensionPackage::SetFileCount(int32_t count)
{
    ResizeRecords(m_files, m_fileCount, count);
}

CExtensionFile* CExtensionPackage::GetFile(int32_t index) const
{
    return index >= 0 && index < m_fileCount ? m_files[index] : nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionByName(const char* name) const
{
    if (!name) return nullptr;
    for (int32_t f = 0; f < m_fileCount; ++f)
        for (int32_t i = 0; i < m_files[f]->GetFunctionCount(); ++i)
        {
            CExtensionFunction* fn = m_files[f]->GetFunction(i);
            // Get answers null for an empty name, so unnamed functions are passed over and a
            // search for "" finds nothing.
            const char* n = fn->name.Get();
            if (n && std::strcmp(n, name) == 0) return fn;
        }
    return nullptr;
}

// A linear walk that returns the first match. Slots the chunk left empty keep id -1, so asking for
// -1 can return one of those.
CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const
{
    for (int32_t f = 0; f < m_fileCount; ++f)
        for (int32_t i = 0; i < m_files[f]->GetFunctionCount(); ++i)
            if (m_files[f]->GetFunction(i)->id == id) return m_files[f]->GetFunction(i);
    return nullptr;
}
