// Writes a Value with its arrays to any depth as text, from a stack of frames rather than the
// machine stack: string() and the error report's dump of variables share the walk and differ only
// in their marks, their limits and where the text goes.
#pragma once

#include "Base/Base_WalkPath.h"
#include "Code/Code_Pump.h"
#include "Code/Code_Value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// How a walk writes arrays. An array already on the walk's path (K[1] = K), or deeper than
// maxDepth, is written as cycleMark, so a self-holding array has a text instead of an endless one;
// rows and items past maxItems are cut with cutMark. A walk given a set of the arrays written
// so far writes an array already there as writtenMark: data that holds one array at many places
// (each level of a tree holding the level below twice) then costs its arrays, not its paths.
struct ValueTextForm
{
    const char* rowClose;  // after a row's items
    const char* separator; // between items of a row
    const char* cycleMark;
    const char* cutMark;
    const char* writtenMark;
    size_t maxDepth;
    int32_t maxItems;
};

enum class ValueTextEnd
{
    Whole, // every value written
    Full,  // the text took no more: the walk stopped there
    Quit,  // a quit signal came: the walk stopped where it was, and what it wrote is no text
};

// Values walked between two looks at the quit signal.
constexpr uint32_t kValueTextQuitPoll = 4096;

// `text(const char*)` gets each mark, `scalar(const Value&)` each value that is not an array; each
// answers false when the text takes no more, which ends the walk. A walk a quit signal stops
// answers Quit: its caller drops what it wrote (a cut text must never pass for the whole).
// `written` (optional, kept by the caller across walks) is the set of arrays written so far; only
// an array held at more than one place can be met again, so only those go into it.
template <typename Text, typename Scalar>
ValueTextEnd Value_WriteText(const Value& top, const ValueTextForm& form, Text&& text, Scalar&& scalar,
                             CPointerSet* written = nullptr)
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
    auto open = [&](const Value& v) -> bool
    {
        if (v.Kind() != VALUE_ARRAY) return scalar(v);
        if (!v.arr) return text("{ ") && text(" }");
        if (path.Depth() >= form.maxDepth || path.Contains(v.arr)) return text(form.cycleMark);
        if (written && v.arr->refCount > 1 && !written->Insert(v.arr)) return text(form.writtenMark);
        path.Push(v.arr);
        frames.push_back({v.arr, 0, -1});
        return text("{ ");
    };
    if (!open(top)) return ValueTextEnd::Full;
    for (uint32_t steps = 1; !frames.empty(); ++steps)
    {
        if (steps % kValueTextQuitPoll == 0 && CodePump_QuitStops()) return ValueTextEnd::Quit;
        Frame& f = frames.back();
        if (f.row == std::min(f.array->rowCount, form.maxItems))
        {
            const bool cut = f.array->rowCount > form.maxItems;
            path.Pop();
            frames.pop_back();
            if ((cut && !text(form.cutMark)) || !text(" }")) return ValueTextEnd::Full;
            continue;
        }
        const ValueArrayRow& row = f.array->rows[f.row];
        if (f.item < 0)
        {
            f.item = 0;
            if (!text("{ ")) return ValueTextEnd::Full;
        }
        if (f.item == std::min(row.length, form.maxItems))
        {
            const bool cut = row.length > form.maxItems;
            ++f.row;
            f.item = -1;
            if ((cut && !text(form.cutMark)) || !text(form.rowClose)) return ValueTextEnd::Full;
            continue;
        }
        if (f.item > 0 && !text(form.separator)) return ValueTextEnd::Full;
        // May add a frame: f is not used after this.
        if (!open(row.items[f.item++])) return ValueTextEnd::Full;
    }
    return ValueTextEnd::Whole;
}
