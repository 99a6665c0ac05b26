// Extension_Class: the records of an extension package as the EXTN chunk describes it: the
// package, its files and their functions. Each record owns copies of its texts; a text getter
// answers null for an empty field. Main thread only.
#pragma once
#include <cstdint>

class CExtensionPackage;

constexpr int32_t EXTENSION_ARG_KINDS = 16;
// Argument and result kinds.
constexpr int32_t EXTENSION_KIND_STRING = 1;
constexpr int32_t EXTENSION_KIND_REAL = 2;
// File kinds.
constexpr int32_t EXTENSION_FILE_NATIVE = 1; // a native library
constexpr int32_t EXTENSION_FILE_SCRIPT = 2; // script source (the chunk carries no text for it)
constexpr int32_t EXTENSION_FILE_OTHER = 4;  // nothing to run on this platform
// The call type that names the cdecl convention.
constexpr int32_t EXTENSION_CALL_CDECL = 12;

// An owned copy of a text; null for none.
class ExtensionText
{
  public:
    ExtensionText() = default;
    ~ExtensionText();
    ExtensionText(const ExtensionText&) = delete;
    ExtensionText& operator=(const ExtensionText&) = delete;
    void Set(const char* text);
    const char* Get() const { return m_text && *m_text ? m_text : nullptr; }

  private:
    char* m_text = nullptr;
};

class CExtensionFunction
{
  public:
    CExtensionFunction();
    virtual ~CExtensionFunction() = default;
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    int32_t GetArgCount() const { return argCount; }
    // Index 16 and above reads as real; writing there is ignored.
    int32_t GetArgKind(int32_t index) const;
    void SetArgKind(int32_t index, int32_t kind);

    ExtensionText name;         // what scripts call
    ExtensionText externalName; // the library's export
    int32_t callType = 0;
    int32_t id = -1;       // set by the reader; a slot the chunk leaves empty keeps -1 and binds nothing
    int32_t argCount = -1; // -1: any
    int32_t resultKind = EXTENSION_KIND_REAL;
    CExtensionPackage* package = nullptr; // set by Extension_Prepare

  private:
    int32_t m_argKinds[EXTENSION_ARG_KINDS];
};

class CExtensionFile
{
  public:
    CExtensionFile() = default;
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    // Frees the functions beyond the count and appends fresh ones up to it.
    void SetFunctionCount(int32_t count);
    int32_t GetFunctionCount() const { return m_functionCount; }
    CExtensionFunction* GetFunction(int32_t index) const;

    ExtensionText fileName;
    int32_t kind = 0;
    ExtensionText initName;
    ExtensionText finalName;

  private:
    CExtensionFunction** m_functions = nullptr;
    int32_t m_functionCount = 0;
};

class CExtensionPackage
{
  public:
    // A fresh package's folder is "temp" and a number 0 .. 998 from the runner's generator.
    CExtensionPackage();
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    void SetFileCount(int32_t count);
    int32_t GetFileCount() const { return m_fileCount; }
    CExtensionFile* GetFile(int32_t index) const;
    // The first function of that exact name (case counts), files and functions in order.
    CExtensionFunction* FindFunctionByName(const char* name) const;
    CExtensionFunction* FindFunctionById(int32_t id) const;

    ExtensionText name;
    ExtensionText folder;
    ExtensionText third; // kept, not read

  private:
    CExtensionFile** m_files = nullptr;
    int32_t m_fileCount = 0;
};
