// Measures what a walk over nested containers would write (string()'s text, the JSON of a map, the
// saved-value layout) without writing it, so a writer can refuse a result past its bound before it
// makes any of it. The walk keeps its own stack of frames rather than the machine stack, so it
// measures any depth. A container held at several places writes the same at each unless a cycle
// mark was met inside it (only then can the place change what it writes), so such a container is
// measured once and its length kept: data that holds one container twice at each level costs its
// containers, not its 2^depth places.
// Depends on: Code_Value, Base_WalkPath, the script pump's quit stop (Code_ValueText.h's poll).
#pragma once

#include "Base/Base_WalkPath.h"
#include "Code/Code_Value.h"
#include "Code/Code_ValueText.h"
#include "Code/Code_Pump.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ValueMeasure
{
    Fits,    // the whole length is measured, at most the limit
    TooLong, // longer than the limit: the walk stopped there
    Cyclic,  // a container holds itself and the form has no mark for that
    Quit,    // a quit signal came: the walk stopped where it was, nothing measured
};

// A form says what the writer it measures for writes:
//   using Cursor;                             where the walk is inside one open container
//   static constexpr bool kStopsForQuit;      whether a quit signal ends the walk
//   static constexpr size_t kKeptFrom;        the least length of a shared container that is kept
//                                             (a shorter one is measured again at each place, which
//                                             costs no more than keeping it; 0 keeps all)
//   const void* Container(const Value& v);    the container v opens, null when v is written whole
//   const void* Container(const Cursor& at);  the container a cursor is inside
//   size_t Scalar(const Value& v);            the length of a value that opens no container
//   bool Shared(const Value& v);              whether v's container may stand at other places
//   size_t Begin(const Value& v, Cursor& at); the container's opening; `at` set before its first item
//   const Value* Next(Cursor& at, size_t& n); the next item, what comes before it added to n; null
//                                             at the end, the closing added
//   bool Cycle(size_t& n);                    a container met inside itself: its mark added, or
//                                             false when the writer refuses such data
// `sizes` (optional, kept by the caller across walks of the same unchanged data) holds the lengths
// of the shared containers measured so far.
template <class Form>
ValueMeasure Value_Measure(const Value& top, Form& form, size_t limit, size_t& length,
                           CPointerSizes* sizes = nullptr)
{
    struct Frame
    {
        typename Form::Cursor at;
        size_t start; // the length before the container's own
        bool shared;
        bool cyclic; // a cycle mark was met inside: its length depends on the place
    };
    std::vector<Frame> frames;
    CWalkPath path;
    CPointerSizes own;
    CPointerSizes& measured = sizes ? *sizes : own;
    size_t n = 0;
    const Value* item = &top; // the value to measure next, if any
    for (uint32_t steps = 1;; ++steps)
    {
        if (item)
        {
            const void* c = form.Container(*item);
            const size_t* known = nullptr;
            if (!c)
                n += form.Scalar(*item);
            else if (path.Contains(c))
            {
                if (!form.Cycle(n)) return ValueMeasure::Cyclic;
                frames.back().cyclic = true;
            }
            else if (const bool shared = form.Shared(*item); shared && (known = measured.Find(c)))
                n += *known;
            else
            {
                frames.push_back({{}, n, shared, false});
                n += form.Begin(*item, frames.back().at);
                path.Push(c);
            }
        }
        if (frames.empty() || n > limit) break;
        if (Form::kStopsForQuit && steps % kValueTextQuitPoll == 0 && CodePump_QuitStops())
            return ValueMeasure::Quit;
        item = form.Next(frames.back().at, n);
        if (item) continue;
        const Frame done = frames.back();
        path.Pop();
        frames.pop_back();
        if (done.cyclic && !frames.empty()) frames.back().cyclic = true;
        if (done.shared && !done.cyclic && n - done.start >= Form::kKeptFrom)
            measured.Insert(form.Container(done.at), n - done.start);
    }
    length = n;
    return n > limit ? ValueMeasure::TooLong : ValueMeasure::Fits;
}

// Where a walk is inside an array: the next element is items[item] of rows[row]; item -1 means
// the row has not begun.
struct ValueArrayCursor
{
    const ValueArray* array;
    int32_t row;
    int32_t item;
};
