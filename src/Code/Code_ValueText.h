// Writes a Value with its arrays to any depth as text, from a stack of frames rather than the
// machine stack: string() and the error report's dump of variables share the walk and differ only
// in their marks, their limits and where the text goes.
#pragma once

#include "Base/Base_WalkPath.h"
#include "Code/Code_Value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// How a walk writes arrays. An array already on the walk's path (K[1] = K), or deeper than
// maxDepth, is written as cycleMark, so a self-holding array has a text instead of an endless one;
// rows and items past maxItems are cut with cutMark.
struct ValueTextForm
{
    const char* rowClose;  // after a row's items
    const char* separator; // between items of a row
    const char* cycleMark;
    const char* cutMark;
    size_t maxDepth;
    int32_t maxItems;
};

// `text(const char*)` gets each mark, `scalar(const Value&)` each value that is not an array.
template <typename Text, typename Scalar>
void Value_WriteText(const Value& top, const ValueTextForm& form, Text&& text, Scalar&& scalar)
{
    // The next element is items[item] of rows[row]; item -1 means the row has not begun.
    struct Frame
    {
        const ValueArray* array;
        int32_t row;
        int32_t item;
    };
    std::vector<Frame> frames;
    CWalkPath path;
    auto open = [&](const Value& v)
    {
        if (v.Kind() != VALUE_ARRAY) return scalar(v);
        if (v.arr && (path.Depth() >= form.maxDepth || path.Contains(v.arr))) return text(form.cycleMark);
        text("{ ");
        if (!v.arr) return text(" }");
        path.Push(v.arr);
        frames.push_back({v.arr, 0, -1});
    };
    open(top);
    while (!frames.empty())
    {
        Frame& f = frames.back();
        if (f.row == std::min(f.array->rowCount, form.maxItems))
        {
            if (f.array->rowCount > form.maxItems) text(form.cutMark);
            text(" }");
            path.Pop();
            frames.pop_back();
            continue;
        }
        const ValueArrayRow& row = f.array->rows[f.row];
        if (f.item < 0)
        {
            text("{ ");
            f.item = 0;
        }
        if (f.item == std::min(row.length, form.maxItems))
        {
            if (row.length > form.maxItems) text(form.cutMark);
            text(form.rowClose);
            ++f.row;
            f.item = -1;
            continue;
        }
        if (f.item > 0) text(form.separator);
        open(row.items[f.item++]); // may add a frame: f is not used after this
    }
}
