// Which texels of a texture are opaque, and which texels a quad's fragments can read: a draw whose
// every fragment takes alpha 255 from an opaque texel, under a blend whose factors are then
// exactly 1 for the source and 0 for the destination, writes its source as it is, the same bytes
// as with blending off, which the renderer does with less work per pixel. No GL here; src/Linux
// only.
#pragma once
#include "Linux/GraphicsM_Known.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One bit a texel, set where the texel last uploaded from the CPU has alpha 255. Texels never
// uploaded, or written since by other means, are not opaque.
class GLOpaqueTexels
{
  public:
    GLOpaqueTexels(int width, int height);
    // Notes the alpha of a block of uploaded 32-bit BGRA pixels, rows from the top.
    void Upload(int x, int y, int width, int height, const void* pixels, int pitchBytes);
    // The texels of `area` were written by other means (a copy into the texture).
    void Forget(const GLRect& area);
    // True when every texel of `texels` (inside the texture) is opaque.
    bool Opaque(const GLRect& texels) const;
    bool AllOpaque() const { return m_all; }
    bool NoneOpaque() const { return m_none; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    void SetBits(int x0, int x1, int y, bool on);
    void Summarise();
    int m_width = 0, m_height = 0, m_words = 0; // m_words: 64-bit words a row
    std::vector<uint64_t> m_bits;
    bool m_all = false, m_none = true;
};

// Where a draw's vertices land in the target: pixel x = x[0] px + x[1] py + x[2] pz + x[3], and
// y alike (a view whose w is the same for every vertex).
struct GLPlacement
{
    double x[4], y[4];
};

// Judges upright quads one at a time against one texture, placement and sampling: what
// GLQuads_ReadOpaque asks of each quad once it found it upright. Keeps a reference to `texels`,
// which must outlive it unchanged.
class GLOpaqueJudge
{
  public:
    GLOpaqueJudge(const GLPlacement& place, const GLOpaqueTexels& texels, bool point, bool clampU,
                  bool clampV)
        : m_place(place), m_texels(&texels), m_point(point), m_clampU(clampU), m_clampV(clampV)
    {
    }
    // False when no quad can pass: the placement turns or shears quads, or the texture is too big.
    bool Usable() const;
    // True when the fragments of the upright quad with corner 0 at `first` and corner 2 at
    // `third` (x, y, z, u, v each) read only opaque texels.
    bool Quad(const float* first, const float* third);

  private:
    GLPlacement m_place;
    const GLOpaqueTexels* m_texels;
    bool m_point, m_clampU, m_clampV;
    uint32_t m_last[4] = {}; // the texture coordinates of the last quad found reading opaque texels
    bool m_haveLast = false;
};

// True when every fragment of `quads` quads reads only opaque texels of `texels` with nearest
// (`point`) or linear sampling, each coordinate clamped to the edge or repeated. Quads are four
// vertices of `stride` bytes (the position's three floats first, the texture coordinate's two at
// byte `uv`), corners in order around from the first, the first side running along x with u.
// Only quads that stand upright on screen with their texture coordinates along their sides are
// followed, each edge at least an eighth of a pixel from the nearest pixel centre (so which
// centres it covers does not hang on the rasteriser's rounding), each side stretching or
// shrinking the texels by at most 4 and everything within 8192 pixels and texels; any other
// quad answers false.
bool GLQuads_ReadOpaque(const void* vertices, int stride, size_t uv, int quads, const GLPlacement& place,
                        const GLOpaqueTexels& texels, bool point, bool clampU, bool clampV);
