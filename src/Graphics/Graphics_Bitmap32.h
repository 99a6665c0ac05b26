// Bitmaps the runner builds or edits on the CPU: TBitmap (a general bitmap whose storage is a BMP
// file image without its "BM" magic, in one of seven pixel formats), BitmapLoader (hands out the
// frames of a decoded image as TBitmaps) and CBitmap32 (32-bit ARGB pixels with the editing
// operations of sprite and background creation). Every block comes from the memory manager.
// Depends on the byte stream and the colour conversions. Main thread only.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class ByteStream;

// Pixel formats: 1 (1 bit), 2 (4), 3 (8), 4 (15), 5 (16), 6 (24), 7 (32 bits).
int Bitmap_FormatFromBits(int bits);
int Bitmap_Stride(int format, int width);

class IBitmap
{
  public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(ByteStream* stream) = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetFormat(int format) = 0;
    virtual int GetFormat() const = 0;
    // The pixel base (allocated cleared on first use); the row's address and the stride out.
    virtual uint8_t* Lock(int row, uint8_t** rowOut, int* strideOut) = 0;
    virtual void Unlock() = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual uint32_t GetUserData() const = 0;
    // Takes an image block (owned from now on) holding 32-bit pixels at block + its pixel offset.
    virtual void Attach(uint8_t* block, size_t size) = 0;

    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "TBitmap", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }
};

class TBitmap final : public IBitmap
{
  public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void LoadFromStream(ByteStream* stream) override;
    // The same from bytes in memory (a BMP file).
    void LoadFromMemory(const uint8_t* data, size_t size);
    void SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetFormat(int format) override;
    int GetFormat() const override { return m_format; }
    uint8_t* Lock(int row, uint8_t** rowOut, int* strideOut) override;
    void Unlock() override {}
    void Assign(IBitmap* other) override;
    void FreePixels() override;
    uint32_t GetUserData() const override { return m_userData; }
    void Attach(uint8_t* block, size_t size) override;

    // Pixel rows (row 0 at the top), null when the bitmap holds no block.
    uint8_t* Pixels() const { return m_pixels; }
    int Stride() const { return m_stride; }
    const uint8_t* Block() const { return m_block; }
    size_t BlockSize() const { return m_blockSize; }
    int Changes() const { return m_changes; }

  private:
    void Empty();         // no block, no size
    bool ReadFileBlock(); // reads the header of a block laid out as a file; false: broken
    uint8_t* m_block = nullptr;
    uint32_t m_userData = 0;
    uint8_t* m_pixels = nullptr;
    size_t m_blockSize = 0;
    int m_format = 7;
    int m_width = 0, m_height = 0, m_stride = 0;
    int m_changes = -1;
};

TBitmap* TBitmap_Create();

class IBitmapLoader
{
  public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual TBitmap* GetFrame(int index) = 0;
    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "TBitmap", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }
};

class BitmapLoader final : public IBitmapLoader
{
  public:
    BitmapLoader(const uint32_t* pixels, int width, int height);
    ~BitmapLoader() override;
    bool IsMultiFrame() const override { return false; }
    int GetFrameCount() const override { return m_frames; }
    TBitmap* GetFrame(int index) override;

  private:
    uint8_t* m_block = nullptr;
    size_t m_size = 0;
    int m_frames = 1;
};

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int width, int height);

struct BitmapRect
{
    int32_t left, top, right, bottom;
};

class CBitmap32
{
  public:
    CBitmap32() = default; // invalid
    CBitmap32(const CBitmap32& other);
    CBitmap32(const CBitmap32& other, int x, int y, int width, int height);
    CBitmap32(int width, int height, uint32_t colour);
    CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
    virtual ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    // From a 32-bit bitmap, alpha kept (format 7 only).
    static CBitmap32* From32(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    // From a 24- or 32-bit bitmap made opaque.
    static CBitmap32* FromOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    static CBitmap32* FromTBitmap(TBitmap* bitmap, bool removeBackground, bool smoothEdges);
    static CBitmap32* FromTBitmapMode(TBitmap* bitmap, bool removeBackground, bool smoothEdges, int mode);
    // From 32-bit pixels in memory (BGRA bytes), alpha kept.
    static CBitmap32* FromPixels(const uint32_t* pixels, int width, int height);

    bool IsValid() const { return m_valid; }
    void Assign(const CBitmap32& other);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* GetPixels() const { return m_pixels; }
    size_t GetByteSize() const { return m_byteSize; }
    void RemoveBackground();
    void SmoothEdges();
    void BleedIntoTransparent();
    void SetAlphaFromBitmap(const CBitmap32& other);
    void Resize(int width, int height);
    // A new rectangle (memory manager; free with MemoryManager_Free), null for an invalid bitmap.
    BitmapRect* GetOpaqueBounds() const;
    // A new 32-bit TBitmap with the bytes red, green, blue, alpha (the PNG writer's order).
    TBitmap* ToTBitmap() const;

    static void* operator new(size_t n) { return MemoryManager_Alloc(n, "Graphics_Bitmap32", __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p); }

  private:
    void Make(int width, int height); // valid, cleared pixels
    void Passes(bool removeBackground, bool smoothEdges);
    bool m_valid = false;
    int m_width = 0, m_height = 0;
    size_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};
