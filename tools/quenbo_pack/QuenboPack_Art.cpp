// quenbo_pack: the game's art, painted from short recipes (game/sprites.txt, game/backgrounds.txt),
// and the packing of every image onto one texture page.
#include "QuenboPack.h"

#include <algorithm>
#include <cstddef>

namespace
{
void Fill(Image& im, uint32_t colour)
{
    im.pixels.assign(size_t(im.width) * size_t(im.height), colour);
}
void Put(Image& im, int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < im.width && y < im.height)
        im.pixels[size_t(y) * size_t(im.width) + size_t(x)] = colour;
}
void Edge(Image& im, uint32_t colour)
{
    for (int i = 0; i < im.width; ++i)
        Put(im, i, 0, colour), Put(im, i, im.height - 1, colour);
    for (int i = 0; i < im.height; ++i)
        Put(im, 0, i, colour), Put(im, im.width - 1, i, colour);
}
} // namespace

Image Art_Paint(const Table& t, const TableRow& r, const std::string& name, int width, int height,
                size_t first)
{
    if (width < 1 || height < 1 || width > 1024 || height > 1024)
        Pack_Fail("%s:%d: %s: size %d x %d out of range", t.path.c_str(), r.line, name.c_str(), width,
                  height);
    Image im;
    im.name = name;
    im.width = width;
    im.height = height;
    const std::string& recipe = Table_Cell(t, r, first);
    if (recipe == "box") // a filled rectangle with a one-pixel edge
    {
        Fill(im, Table_Colour(t, r, first + 1));
        Edge(im, Table_Colour(t, r, first + 2));
    }
    else if (recipe == "ball") // a disc with an edge on a transparent ground
    {
        Fill(im, 0);
        const uint32_t fill = Table_Colour(t, r, first + 1), edge = Table_Colour(t, r, first + 2);
        const double cx = (width - 1) * 0.5, cy = (height - 1) * 0.5,
                     rad = std::min(width, height) * 0.5 - 0.5;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 <= rad * rad) Put(im, x, y, d2 >= (rad - 1.5) * (rad - 1.5) ? edge : fill);
            }
    }
    else if (recipe == "cross") // a two-pixel cross through the centre, ring around it
    {
        Fill(im, 0);
        const uint32_t colour = Table_Colour(t, r, first + 1);
        for (int i = 0; i < width; ++i)
            Put(im, i, height / 2 - 1, colour), Put(im, i, height / 2, colour);
        for (int i = 0; i < height; ++i)
            Put(im, width / 2 - 1, i, colour), Put(im, width / 2, i, colour);
    }
    else if (recipe == "grid") // lines along the top and left edges: a grid once tiled
    {
        Fill(im, Table_Colour(t, r, first + 1));
        const uint32_t line = Table_Colour(t, r, first + 2);
        for (int i = 0; i < width; ++i)
            Put(im, i, 0, line);
        for (int i = 0; i < height; ++i)
            Put(im, 0, i, line);
    }
    else if (recipe == "bricks") // rows of bricks a quarter of the height tall, every other row offset
    {
        Fill(im, Table_Colour(t, r, first + 1));
        const uint32_t mortar = Table_Colour(t, r, first + 2);
        const int row = std::max(2, height / 4), brick = std::max(2, width / 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int shift = (y / row) % 2 ? brick / 2 : 0;
                if (y % row == 0 || (x + shift) % brick == 0) Put(im, x, y, mortar);
            }
    }
    else if (recipe == "checker") // two colours in squares of half the width
    {
        const uint32_t a = Table_Colour(t, r, first + 1), b = Table_Colour(t, r, first + 2);
        Fill(im, a);
        const int cell = std::max(1, width / 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x / cell + y / cell) % 2) Put(im, x, y, b);
    }
    else
        Pack_Fail("%s:%d: unknown art recipe \"%s\"", t.path.c_str(), r.line, recipe.c_str());
    return im;
}

std::vector<uint32_t> Art_PackPage(std::vector<Image*>& images, int& pageWidth, int& pageHeight)
{
    // Shelves, tallest images first, one pixel apart so that filtering never mixes neighbours.
    std::vector<Image*> order = images;
    std::stable_sort(order.begin(), order.end(),
                     [](const Image* a, const Image* b) { return a->height > b->height; });
    pageWidth = 128;
    for (const Image* im : order)
        pageWidth = std::max(pageWidth, im->width + 1);
    int x = 0, y = 0, shelf = 0;
    for (Image* im : order)
    {
        if (x + im->width > pageWidth) x = 0, y += shelf + 1, shelf = 0;
        im->pageX = x;
        im->pageY = y;
        x += im->width + 1;
        shelf = std::max(shelf, im->height);
    }
    pageHeight = 1;
    while (pageHeight < y + shelf)
        pageHeight *= 2;
    std::vector<uint32_t> page(size_t(pageWidth) * size_t(pageHeight), 0);
    for (const Image* im : order)
        for (int row = 0; row < im->height; ++row)
            std::copy_n(im->pixels.begin() + std::ptrdiff_t(row) * im->width, im->width,
                        page.begin() + std::ptrdiff_t(im->pageY + row) * pageWidth + im->pageX);
    return page;
}
