// The image codecs: PNG reading and writing through libpng, JPEG reading through libjpeg with a
// memory source of our own, GIF reading through giflib 5. Also the one decoder behind textures
// made from encoded data (Image_Decode, TexturesM.cpp). Depends on the memory manager, the
// consoles for the log lines, and the buffered files for the writer.
#include "Graphics/Graphics_Image.h"

#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_BufferedFile.h"
#include "Support/Support_File.h"

#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <jerror.h>
#include <setjmp.h>

#include <cstring>

namespace
{
// ---- PNG reading -------------------------------------------------------------------------------

// The largest block libpng may allocate for one chunk (text, profiles, palettes): far above any
// real image's, far below what a hostile length word could ask for.
constexpr png_alloc_size_t kPngChunkMax = png_alloc_size_t(8) << 20;

// The one held decode: PNG_Load answers it again until PNG_Free.
struct PngState
{
    const uint8_t* data;
    size_t size;
    size_t position;
    int width, height;
    uint32_t* pixels;
    png_bytep* rows;
};
PngState* g_Png = nullptr;

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    PngState* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > s->size - s->position) png_error(png, "read past the end of the data");
    std::memcpy(out, s->data + s->position, count);
    s->position += count;
}

void PngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// libpng's own blocks come from the memory manager too, so its limits and its accounting hold.
png_voidp PngAlloc(png_structp, png_alloc_size_t size)
{
    return MM_Alloc(size, false);
}

void PngFree(png_structp, png_voidp p)
{
    if (p) MemoryManager_Free(p);
}

bool ReadPNG(PngState* s)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (s->size < 8 || std::memcmp(s->data, signature, 8) != 0)
    {
        DebugConsole->Output("Not a PNG\n");
        return false;
    }
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn, nullptr,
                                               PngAlloc, PngFree);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!info || !endInfo)
    {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        png_destroy_read_struct(&png, &info, &endInfo);
        return false;
    }
    png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
    // A chunk's length word is the file's word: without a cap a few bytes claiming a 2 GB text
    // chunk make libpng allocate it before reading a byte of it.
    png_set_chunk_malloc_max(png, kPngChunkMax);
    // Such a chunk is a benign error to libpng, which would skip it: the image is refused.
    png_set_benign_errors(png, 0);
    s->position = 8;
    png_set_read_fn(png, s, PngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const int colourType = png_get_color_type(png, info);
    // Everything becomes 8-bit BGRA: palettes, low bit depths and transparency chunks expand,
    // 16-bit channels keep their high byte, grey is copied into the three colours and a missing
    // alpha is an opaque filler after the colour.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!Image_SizeAllowed(w, h) || png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected layout");
    s->width = int(w);
    s->height = int(h);
    s->pixels = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, false));
    s->rows = static_cast<png_bytep*>(MM_Alloc(sizeof(png_bytep) * h, false));
    for (png_uint_32 y = 0; y < h; ++y)
        s->rows[y] = reinterpret_cast<png_bytep>(s->pixels + size_t(y) * w);
    png_read_image(png, s->rows);
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);
    return true;
}

// ---- JPEG reading ------------------------------------------------------------------------------

struct JpegError
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

void JpegSourceInit(j_decompress_ptr) {}
void JpegSourceTerm(j_decompress_ptr) {}

// All data is present from the start: running dry means the stream is truncated. Answer an end
// marker (as libjpeg's own memory source does) so the decoder finishes instead of asking forever.
boolean JpegSourceFill(j_decompress_ptr info)
{
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = eoi;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

// Every 8 x 8 block of the largest component costs at least one bit of entropy-coded data, so a
// stream codes at most 512 pixels a byte. A header claiming far more pixels than that belongs to a
// cut stream, which the end-of-data padding would decode at full size and great cost.
bool JpegSizeCodable(uint64_t width, uint64_t height, size_t size)
{
    return width * height <= uint64_t(size) * 1024;
}

void JpegSourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    const size_t n = size_t(count) > src->bytes_in_buffer ? src->bytes_in_buffer : size_t(count);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

// ---- GIF reading -------------------------------------------------------------------------------

struct GifSource
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

int GifRead(GifFileType* gif, GifByteType* out, int count)
{
    GifSource* s = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    size_t n = size_t(count);
    if (n > s->size - s->position) n = s->size - s->position;
    std::memcpy(out, s->data + s->position, n);
    s->position += n;
    return int(n);
}

// Reads the first image's raster (deinterlaced) and the transparent index of the graphics
// control extension before it. False when the stream holds no complete first image.
bool GifReadFirstImage(GifFileType* gif, uint8_t** raster, int* transparent)
{
    *transparent = -1;
    for (;;)
    {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 && (ext[1] & 1)) *transparent = ext[4];
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
        }
        else if (type == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
            const GifImageDesc& d = gif->Image;
            if (!Image_SizeAllowed(d.Width, d.Height)) return false;
            uint8_t* lines = static_cast<uint8_t*>(MM_Alloc(size_t(d.Width) * d.Height, true));
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            for (int p = 0; p < passes; ++p)
                for (int y = d.Interlace ? start[p] : 0; y < d.Height; y += d.Interlace ? step[p] : 1)
                    if (DGifGetLine(gif, lines + size_t(y) * d.Width, d.Width) == GIF_ERROR)
                    {
                        MemoryManager_Free(lines);
                        return false;
                    }
            *raster = lines;
            return true;
        }
        else
            return false; // the end of the stream before any image
    }
}

// ---- PNG writing -------------------------------------------------------------------------------

struct PngSink
{
    BufferedFile* file;
    uint8_t* block;
    size_t size, capacity;
};

void PngWrite(png_structp png, png_bytep bytes, png_size_t count)
{
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->file)
    {
        if (BufferedFile_Write(bytes, 1, int32_t(count), sink->file) != int32_t(count)) png_error(png, "write");
        return;
    }
    if (sink->size + count > sink->capacity)
    {
        size_t capacity = sink->capacity ? sink->capacity : 4096;
        while (capacity < sink->size + count)
            capacity *= 2;
        sink->block = static_cast<uint8_t*>(MM_Realloc(sink->block, capacity));
        sink->capacity = capacity;
    }
    std::memcpy(sink->block + sink->size, bytes, count);
    sink->size += count;
}

void PngFlush(png_structp) {}

// Encodes into the sink, logging the step that fails.
bool WritePNG(PngSink* sink, const uint8_t* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (!png)
    {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_bytep* volatile rows = nullptr;
    const char* volatile step = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png)))
    {
        DebugConsole->Output("%s", step);
        png_destroy_write_struct(&png, &info);
        MemoryManager_Free(rows);
        return false;
    }
    png_set_write_fn(png, sink, PngWrite, PngFlush);
    step = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    step = "[write_png_file] Error during writing bytes\n";
    rows = static_cast<png_bytep*>(MM_Alloc(sizeof(png_bytep) * size_t(height), false));
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + size_t(y) * width * 4);
    png_write_image(png, rows);
    step = "[write_png_file] Error during end of write\n";
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    MemoryManager_Free(rows);
    return true;
}
} // namespace

uint32_t* PNG_Load(const void* data, size_t size, int* width, int* height, bool /*downscale*/)
{
    if (!g_Png)
    {
        PngState* s = static_cast<PngState*>(MM_Alloc(sizeof(PngState), true));
        s->data = static_cast<const uint8_t*>(data);
        s->size = data ? size : 0;
        if (!ReadPNG(s))
        {
            MemoryManager_Free(s->pixels);
            MemoryManager_Free(s->rows);
            MemoryManager_Free(s);
            if (width) *width = -1;
            if (height) *height = -1;
            return nullptr;
        }
        g_Png = s;
    }
    if (width) *width = g_Png->width;
    if (height) *height = g_Png->height;
    return g_Png->pixels;
}

void PNG_Free()
{
    if (!g_Png) return;
    MemoryManager_Free(g_Png->pixels);
    MemoryManager_Free(g_Png->rows);
    MemoryManager_Free(g_Png);
    g_Png = nullptr;
}

uint32_t* JPEG_Load(const void* data, size_t size, int* width, int* height)
{
    if (!data || size == 0) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_source_mgr source;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    error.base.output_message = JpegSilent;
    uint32_t* volatile out = nullptr;
    uint8_t* volatile row = nullptr;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        MemoryManager_Free(out);
        MemoryManager_Free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    source.next_input_byte = static_cast<const JOCTET*>(data);
    source.bytes_in_buffer = size;
    source.init_source = JpegSourceInit;
    source.fill_input_buffer = JpegSourceFill;
    source.skip_input_data = JpegSourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = JpegSourceTerm;
    info.src = &source;
    int header;
    while ((header = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY)
    {
    }
    if (header != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height) ||
        !JpegSizeCodable(info.image_width, info.image_height, size))
        longjmp(error.jump, 1);
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height), n = info.output_components;
    out = static_cast<uint32_t*>(MM_Alloc(size_t(w) * h * 4, true));
    row = static_cast<uint8_t*>(MM_Alloc(size_t(w) * size_t(n > 0 ? n : 1), false));
    while (int(info.output_scanline) < h)
    {
        JSAMPROW rows[1] = {row};
        const int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1) longjmp(error.jump, 1);
        uint32_t* dst = out + size_t(y) * w;
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = row + size_t(x) * n;
            if (n == 1)
                dst[x] = 0xFF000000u | (uint32_t(p[0]) * 0x010101u);
            else if (n == 3)
                dst[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            else if (n == 4)
                dst[x] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager_Free(row);
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

uint32_t* GIF_Load(const void* data, size_t size, int* width, int* height)
{
    if (!data || size == 0) return nullptr;
    GifSource source = {static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (!gif) return nullptr;
    uint8_t* raster = nullptr;
    int transparent = -1;
    uint32_t* out = nullptr;
    if (GifReadFirstImage(gif, &raster, &transparent))
    {
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // A screen of no size takes the frame's extent.
        int sw = gif->SWidth, sh = gif->SHeight;
        if (sw <= 0 || sh <= 0)
        {
            sw = d.Left + d.Width;
            sh = d.Top + d.Height;
        }
        if (map && Image_SizeAllowed(sw, sh))
        {
            out = static_cast<uint32_t*>(MM_Alloc(size_t(sw) * sh * 4, true)); // a transparent screen
            for (int y = 0; y < d.Height; ++y)
            {
                const int sy = d.Top + y;
                if (sy < 0 || sy >= sh) continue;
                for (int x = 0; x < d.Width; ++x)
                {
                    const int sx = d.Left + x;
                    if (sx < 0 || sx >= sw) continue;
                    const int index = raster[size_t(y) * d.Width + x];
                    if (index >= map->ColorCount) continue; // outside the map: transparent
                    const GifColorType& c = map->Colors[index];
                    out[size_t(sy) * sw + sx] = (index == transparent ? 0u : 0xFF000000u) |
                                                (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                }
            }
            if (width) *width = sw;
            if (height) *height = sh;
        }
        MemoryManager_Free(raster);
    }
    DGifCloseFile(gif, &error);
    return out;
}

uint8_t* PNG_Encode(const uint8_t* rgba, int width, int height, size_t* sizeOut)
{
    PngSink sink = {nullptr, nullptr, 0, 0};
    if (!WritePNG(&sink, rgba, width, height))
    {
        MemoryManager_Free(sink.block);
        return nullptr;
    }
    if (sizeOut) *sizeOut = sink.size;
    return sink.block;
}

bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height)
{
    if (!fileName) return false;
    char path[2048];
    if (!MapWritePath(path, sizeof(path), fileName)) return false;
    File_CreateParentDirectories(path);
    BufferedFile* file = BufferedFile_Open(path, "wb");
    if (!file) return false;
    PngSink sink = {file, nullptr, 0, 0};
    const bool ok = WritePNG(&sink, pixels, width, height);
    return BufferedFile_Close(file) && ok;
}
