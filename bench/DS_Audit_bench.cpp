// The cost audit of the container, array and variable built-ins: each row does one built-in's
// work on a structure of n and of 10 n, calling the built-in through the registry as compiled
// code does, and reports both processor times and their ratio (about 10 for linear work, 12 to 13
// for n log n, 100 for quadratic). Per-element built-ins are called once per element; built-ins
// that take the whole structure (sort, copy, write, read, shuffle, regions) once. The building of
// the structure is not timed unless it is the row's work. Rows whose per-call cost is linear by
// design (searches, inserts at the front, value searches) use a smaller n or fewer calls. Text
// rows work on a text of n characters, one in four of two bytes (so walks take the UTF-8 path).
// Each size runs once untimed first, so that the memory both sizes use is already mapped: on a
// virtual machine a page's first touch costs more than the work on it, and a large block mapped
// afresh made linear rows look quadratic.
#include "Code/Code_Function.h"
#include "Code/LuaSide.h"
#include "Function/Function_Register.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A built-in resolved once by name.
class Fn
{
  public:
    // The name is looked up here, not at each call, so a row that builds its Fn before starting
    // the clock times only the calls. The registry must already be filled at this point: a static
    // Fn keeps the index from its first use for the rest of the process.
    explicit Fn(const char* name) : m_index(Code_Function_FindBuiltin(name)) {}
    // Calls with the arguments and returns the result as a real (the result is released).
    double operator()(std::initializer_list<Value> args, CInstance* self = nullptr) const
    {
        // Eight slots are the limit for one call, and callers must stay within it. The
        // grid-to-grid region rows use all eight: two grid ids, four corner coordinates and two
        // destination coordinates.
        Value copies[8];
        Value* pointers[8];
        int argc = 0;
        for (const Value& a : args)
        {
            // Elements of an initializer_list are const, while the registry call takes pointers to
            // non-const values, hence the copies. Nothing here releases them: the caller still
            // owns whatever its arguments refer to.
            copies[argc] = a;
            pointers[argc] = &copies[argc];
            ++argc;
        }
        Value result = Value_MakeUndefined();
        Builtin_CallByIndex(self, self, result, argc, m_index, pointers);
        // Creation rows use this number as the container id. A result of another kind, such as a
        // text, is reported as 0 and then released, so built-ins whose text matters go through
        // WriteText instead.
        const double r = result.Kind() == VALUE_REAL ? result.real : 0;
        Value_Release(result);
        return r;
    }

  private:
    int32_t m_index;
};

Value R(double d)
{
    return Value_MakeReal(d);
}

// A text value the caller releases (the registry copies arguments, so one text serves many calls).
struct Text
{
    Value v;
    explicit Text(const std::string& s) { Value_SetString(v, s.c_str()); }
    ~Text() { Value_Release(v); }
    // The destructor releases the value, so a copied Text would release the same string twice.
    // With copying deleted, and so no move either, a vector cannot hold Text objects directly; the
    // helpers below store pointers to them.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

std::string Name(const char* prefix, int64_t i)
{
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

std::vector<Text*> Keys(int64_t n)
{
    std::vector<Text*> keys;
    // The multiplier and the modulus share no factor, so the keys are distinct as long as n is at
    // most 1000003. They also arrive out of numeric order: i = 0, 1, 2 give k0, k7919, k15838, and
    // i = 127 wraps round to k5710.
    for (int64_t i = 0; i < n; ++i) keys.push_back(new Text(Name("k", i * 7919 % 1000003)));
    return keys;
}

void FreeKeys(std::vector<Text*>& keys)
{
    for (Text* t : keys) delete t;
    keys.clear();
}

// A fixed shuffle of 0 .. n - 1.
double Scrambled(int64_t i, int64_t n)
{
    // This visits each number once only if n shares no factor with 48271. Sizes such as 2000 or
    // 200000 are made of twos and fives, so they qualify. With n = 2000 the sequence starts 0,
    // 271, 542, 813, and i = 8 wraps to 168.
    return static_cast<double>((i * 48271) % n);
}

// Starts the clock just before the row's work and stops it after.
struct Clock
{
    // Stop adds to the total instead of replacing it, so several Start and Stop pairs in one row
    // sum up, and whatever lies between pairs is left out. A new measurement needs a new Clock,
    // because nothing sets seconds back to 0.
    double start = 0, seconds = 0;
    void Start() { start = CpuSeconds(); }
    void Stop() { seconds += CpuSeconds() - start; }
};

struct Row
{
    // Used only as the label in the report, which is why it can carry notes such as "(at 0)". The
    // built-in that is really called is named again inside the row's function, so the two must be
    // kept in step by hand.
    const char* name;
    int64_t n; // the smaller size; the row also runs at 10 n
    // Builds its own structure, times the work and destroys the structure again. It has to leave
    // nothing behind, because one report calls it twelve times: once at each size to warm up, then
    // five times at each size. Being a plain function pointer, it accepts only lambdas without
    // captures, so n arrives as a parameter.
    void (*run)(int64_t n, Clock& clock);
};

double NewList(int64_t n)
{
    // Resolved on the first list ever built, so RegisterAll must have run by then. Later lists
    // reuse the indexes and pay no lookup.
    static Fn create("ds_list_create"), add("ds_list_add");
    const double l = create({});
    for (int64_t i = 0; i < n; ++i) add({R(l), R(Scrambled(i, n))});
    return l;
}

double NewMap(int64_t n, const std::vector<Text*>& keys)
{
    static Fn create("ds_map_create"), add("ds_map_add");
    const double m = create({});
    // Reads one key per entry, so the vector must hold at least n of them. The value stored under
    // the key at position i is the number i.
    for (int64_t i = 0; i < n; ++i) add({R(m), keys[static_cast<size_t>(i)]->v, R(static_cast<double>(i))});
    return m;
}

// Priorities from `priority` (i, n).
template <class Priority> double NewPriorityOf(int64_t n, Priority priority)
{
    static Fn create("ds_priority_create"), add("ds_priority_add");
    const double p = create({});
    // The functor is asked once per item, in ascending order of i, and the value it returns is not
    // released here; a functor that makes texts must keep and free them itself. The items are the
    // numbers 0 to n - 1, each present once, so rows can look an item up by its number.
    for (int64_t i = 0; i < n; ++i) add({R(p), R(static_cast<double>(i)), priority(i, n)});
    return p;
}

double NewPriority(int64_t n)
{
    static Fn create("ds_priority_create"), add("ds_priority_add");
    const double p = create({});
    for (int64_t i = 0; i < n; ++i) add({R(p), R(static_cast<double>(i)), R(Scrambled(i, n))});
    return p;
}

// A grid of 100 columns and n / 100 rows.
double NewGrid(int64_t n)
{
    static Fn create("ds_grid_create"), set("ds_grid_set");
    // The width stays at 100 and only the height grows with n, so n should be a multiple of 100
    // for every cell written to exist. For n = 20000 there are 200 rows, and i = 12345 lands in
    // column 45, row 123.
    const double g = create({R(100), R(static_cast<double>(n / 100))});
    for (int64_t i = 0; i < n; ++i) set({R(g), R(static_cast<double>(i % 100)), R(static_cast<double>(i / 100)), R(Scrambled(i, n))});
    return g;
}

void Destroy(const char* destroy, double id)
{
    // The braces matter: written as Fn(destroy)(...), the statement would be parsed as the
    // declaration of a new variable called destroy, and no call would happen. The lookup by name
    // is repeated at each use, which does no harm to the timings because the rows destroy their
    // containers after stopping the clock.
    Fn{destroy}({R(id)});
}

// Text of a whole container (for the read rows).
std::string WriteText(const char* write, double id)
{
    // Fn cannot serve here, as it keeps only a number and releases the result. This makes the same
    // kind of call itself and copies the characters into a std::string before the release, since
    // the pointer belongs to the result. A result that is not a text gives an empty string. Any
    // built-in taking a single id fits, which is how json_encode uses it.
    Value args[1] = {R(id)};
    Value* pointers[1] = {&args[0]};
    Value result = Value_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, 1, Code_Function_FindBuiltin(write), pointers);
    std::string text = result.Kind() == VALUE_STRING && result.str ? result.str : "";
    Value_Release(result);
    return text;
}

template <class Make> void WriteRow(const char* write, const char* destroy, Make make, int64_t n, Clock& c)
{
    const double id = make(n);
    c.Start();
    // The measured time includes the name lookup and the copy into the std::string as well as the
    // built-in. The copy is linear in the text's length, so it adds to both sizes in proportion to
    // their output.
    std::string text = WriteText(write, id);
    c.Stop();
    benchmark::DoNotOptimize(text);
    Destroy(destroy, id);
}

template <class Make>
void ReadRow(const char* create, const char* write, const char* read, const char* destroy, Make make, int64_t n, Clock& c)
{
    const double id = make(n);
    // Producing the text is preparation and stays outside the clock; only the parsing into a
    // second, empty container is measured. The Text object lives to the end of the function, so
    // its string outlasts the call that reads it.
    Text text(WriteText(write, id));
    const double into = Fn{create}({});
    c.Start();
    Fn{read}({R(into), text.v});
    c.Stop();
    Destroy(destroy, id);
    Destroy(destroy, into);
}

template <class Make> void CopyRow(const char* create, const char* copy, const char* destroy, Make make, int64_t n, Clock& c)
{
    const double id = make(n);
    // The destination is created without arguments, so this helper and ReadRow suit lists, maps,
    // queues and the like, but not grids, which need a size. The grid rows spell out the same
    // steps themselves.
    const double into = Fn{create}({});
    c.Start();
    // Destination first, source second. Swapping them would copy the empty container over the full
    // one and time almost nothing.
    Fn{copy}({R(into), R(id)});
    c.Stop();
    Destroy(destroy, id);
    Destroy(destroy, into);
}

// Calls one built-in k times on a fresh container of n from make: args(id, i).
template <class Make, class Args>
void EachRow(const char* name, const char* destroy, Make make, int64_t n, int64_t k, Args args, Clock& c)
{
    // n is the size of the container and k the number of calls, and the growth figure must be read
    // with k in mind. If k is n, a call of constant cost gives about 10. If k is fixed at 100, the
    // same call gives about 1, and a search through the whole container gives about 10.
    Fn f(name);
    const double id = make(n);
    c.Start();
    for (int64_t i = 0; i < k; ++i) args(f, id, i);
    c.Stop();
    Destroy(destroy, id);
}

// The builders from here on share one form, taking n and returning the id of a new container, so
// that the row helpers can accept any of them as their make argument.
auto List = [](int64_t n) { return NewList(n); };
// A list of one value: a chain of n arrays, each holding the one before (a Real 0 innermost).
auto Chain = [](int64_t n) {
    static Fn create("ds_list_create"), add("ds_list_add");
    Value a = R(0);
    for (int64_t i = 0; i < n; ++i)
    {
        // Writing element 0 turns the number into an array that holds the previous one. Releasing
        // a afterwards drops only the local reference, so each array ends up owned by the next one
        // out. With n = 3 the result is [[[0]]]; with n = 0 it is the bare number.
        Value b = R(0);
        Value_SetElement(b, a, 0);
        Value_Release(a);
        a = b;
    }
    const double l = create({});
    add({R(l), a});
    // The list holds its own reference by now, so the local one has to go; otherwise the chain
    // would outlive the list's destruction and every run would leave n arrays behind.
    Value_Release(a);
    return l;
};
// Reals 3e-9 apart, each tied with its neighbours: the sort replays its insertions in a treap.
auto ListTiny = [](int64_t n) {
    static Fn create("ds_list_create"), add("ds_list_add");
    const double l = create({});
    for (int64_t i = 0; i < n; ++i) add({R(l), R(Scrambled(i, n) * 3e-9)});
    return l;
};
auto Priority = [](int64_t n) { return NewPriority(n); };
auto Grid = [](int64_t n) { return NewGrid(n); };
// Returns a builder that ignores n, for rows where filling the container is the work being timed.
// Creation takes no arguments here either, so grids cannot use it. The lambda stores only the
// name's pointer, which must therefore outlive it, as a string literal does.
auto Empty = [](const char* create) { return [create](int64_t) { return Fn{create}({}); }; };

// Text priorities (the queue takes its own references).
auto PriorityTexts = [](int64_t n) {
    std::vector<Text*> texts;
    const double p = NewPriorityOf(n, [&texts](int64_t i, int64_t size) {
        // The queue builder never frees a priority, so each text is collected here and stays alive
        // until all adds are done. For n = 2000 the first ones are p0, p271 and p542, which makes
        // the order a matter of comparing texts, not numbers.
        texts.push_back(new Text(Name("p", static_cast<int64_t>(Scrambled(i, size)))));
        return texts.back()->v;
    });
    FreeKeys(texts);
    return p;
};
// Distinct priorities each within the comparison precision of its neighbours (3e-9 apart): which
// pair the scan picks depends on the order it meets them in.
auto PriorityTiny = [](int64_t n) { return NewPriorityOf(n, [](int64_t i, int64_t size) { return R(Scrambled(i, size) * 3e-9); }); };
// Odd items get NaN and even items a shuffled number. NaN answers false to <, > and == alike, so
// half the queue has no place in an ordinary ordering and a plain sorted structure cannot
// represent it.
auto PriorityHalfNaN = [](int64_t n) {
    return NewPriorityOf(n, [](int64_t i, int64_t size) { return R(i % 2 ? std::nan("") : Scrambled(i, size)); });
};
// Each comparison is a tie, so the priority alone never decides which item a deletion takes.
auto PriorityEqual = [](int64_t n) { return NewPriorityOf(n, [](int64_t, int64_t) { return R(1); }); };

// --- Texts ----------------------------------------------------------------------------------
std::string MixedText(int64_t n)
{
    // The pattern repeats every 12 characters: a, b, c, é, b, c, a, é, c, a, b, é. Those 12
    // characters take 15 bytes, so byte and character positions drift apart along the text. The
    // letter d never occurs, which is what makes "abd" an absent search text that still matches on
    // its first two letters in places.
    std::string s;
    for (int64_t i = 0; i < n; ++i)
        if (i % 4 == 3) s += "\xC3\xA9";
        else s += static_cast<char>('a' + i % 3);
    return s;
}

// Calls one built-in k times on a fresh text of n characters: each(f, text, i).
template <class Each> void TextRow(const char* name, int64_t n, int64_t k, Clock& c, Each each)
{
    // Lookup and text building come before the clock. All k calls receive the same text value, so
    // a row with k = n walks through one text, while a row with k = 1 measures a single pass over
    // it.
    Fn f(name);
    Text text(MixedText(n));
    c.Start();
    for (int64_t i = 0; i < k; ++i) each(f, text.v, i);
    c.Stop();
}

// A short text argument, made once and kept for the process.
Value S(const char* s)
{
    // Returns a borrowed value: the list keeps ownership for the life of the process, so callers
    // must not release it. Texts are matched by content, so repeated use of a literal yields the
    // same value. The rows call this inside the timed part, but creation happens in the untimed
    // warm-up run, leaving only a few short comparisons.
    static std::vector<Text*> kept;
    for (Text* t : kept)
        if (std::string(t->v.str) == s) return t->v;
    kept.push_back(new Text(s));
    return kept.back()->v;
}

// --- Maps need their keys alive -------------------------------------------------------------
template <class Work> void MapRow(int64_t n, bool filled, Clock& c, Work work)
{
    // Keys are made even when the map starts empty, because the add row needs them ready before
    // its clock starts. The work function does its own starting and stopping, so it can prepare
    // texts or a second map off the clock. The map is destroyed before the keys are freed.
    std::vector<Text*> keys = Keys(n);
    const double m = filled ? NewMap(n, keys) : Fn("ds_map_create")({});
    work(m, keys, c);
    Destroy("ds_map_destroy", m);
    FreeKeys(keys);
}

template <class Each> void MapEach(const char* name, int64_t n, bool filled, Clock& c, Each each)
{
    Fn f(name);
    MapRow(n, filled, c, [&](double m, std::vector<Text*>& keys, Clock& clock) {
        clock.Start();
        // Each key is used once, in the order the keys were made. On an unfilled map this grows it
        // from 0 to n entries; on a filled one each call meets a key that is present, except that
        // the delete row empties the map as it goes.
        for (int64_t i = 0; i < n; ++i) each(f, m, keys[static_cast<size_t>(i)]->v, i);
        clock.Stop();
    });
}

// --- Stacks and queues ----------------------------------------------------------------------
double Filled(const char* create, const char* add, int64_t n)
{
    // Works for any container whose add call takes an id and one value, which covers stacks and
    // queues. The values go in as 0 to n - 1, so a stack gives them back descending and a queue
    // ascending.
    const double id = Fn{create}({});
    Fn f(add);
    for (int64_t i = 0; i < n; ++i) f({R(id), R(static_cast<double>(i))});
    return id;
}
auto Stack = [](int64_t n) { return Filled("ds_stack_create", "ds_stack_push", n); };
auto Queue = [](int64_t n) { return Filled("ds_queue_create", "ds_queue_enqueue", n); };

// --- Variables and arrays -------------------------------------------------------------------
void VariableRow(const char* name, int64_t n, bool local, bool preset, Clock& c)
{
    // Done both before and after the row, so that runs do not build on each other's globals. The
    // rows for new names depend on this, since the names audit_v0, audit_v1 and so on are the same
    // in every run.
    Variable_InitGlobals();
    // Local variables live on an instance, so those rows make one for each run and pass it to
    // every call. The global rows pass null.
    CInstance* self = local ? new CInstance(0, 0, 100001, 0, false) : nullptr;
    Fn f(name), set(local ? "variable_local_set" : "variable_global_set");
    std::vector<Text*> names;
    for (int64_t i = 0; i < n; ++i) names.push_back(new Text(Name("audit_v", i)));
    // Get and exists rows need the variables in place beforehand, so they are set here, outside
    // the clock. The set rows skip this, which makes each timed call introduce a name its target
    // does not have yet.
    if (preset)
        for (Text* t : names) set({t->v, R(1)}, self);
    c.Start();
    for (int64_t i = 0; i < n; ++i) f({names[static_cast<size_t>(i)]->v, R(static_cast<double>(i))}, self);
    c.Stop();
    FreeKeys(names);
    delete self;
    Variable_InitGlobals();
}

Value NewArray(int64_t n)
{
    // Filled from the highest index down, so the first write already makes the array long enough
    // and the others land inside it: for n = 3 the order is 2, 1, 0. With n = 0 the plain number
    // comes back, not an array. Array rows use n = 3000 because 10 n is then 30,000, within the
    // 32,000 elements one row can hold.
    Value a = Value_MakeReal(0);
    for (int64_t i = n - 1; i >= 0; --i)
    {
        Value v = R(static_cast<double>(i));
        Value_SetElement(a, v, static_cast<int32_t>(i));
    }
    return a;
}

template <class Each> void ArrayRow(const char* name, int64_t n, bool filled, Clock& c, Each each)
{
    Fn f(name);
    // The unfilled case still starts with one element. Fn hands the built-in a copy of the value,
    // so if a were a plain number, its change into an array would happen in that copy and never
    // reach a. In the appending row the first write thus replaces element 0 and the later ones
    // extend the array.
    Value a = filled ? NewArray(n) : NewArray(1);
    c.Start();
    for (int64_t i = 0; i < n; ++i) each(f, a, i);
    c.Stop();
    Value_Release(a);
}

double D(int64_t i)
{
    return static_cast<double>(i);
}

// The position in this table is the benchmark's argument, and the registration takes its range
// from the table's size, so a new row needs no other change. Searches for something absent use -1
// or -5, because the builders store only 0 to n - 1, so the whole structure must be examined.
// Whole-grid regions name both corners inclusively: for n = 20000 they are (0, 0) and (99, 199),
// which is all 20000 cells.
const Row kRows[] = {
    // Lists
    {"ds_list_add", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_add", "ds_list_destroy", Empty("ds_list_create"), n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i))}); }, c); }},
    {"ds_list_find_value", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_find_value", "ds_list_destroy", List, n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i))}); }, c); }},
    {"ds_list_set", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_set", "ds_list_destroy", List, n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i)), R(1)}); }, c); }},
    {"ds_list_replace", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_replace", "ds_list_destroy", List, n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i)), R(1)}); }, c); }},
    {"ds_list_insert (at the end)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_insert", "ds_list_destroy", Empty("ds_list_create"), n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i)), R(1)}); }, c); }},
    {"ds_list_insert (at 0)", 2000, [](int64_t n, Clock& c) { EachRow("ds_list_insert", "ds_list_destroy", Empty("ds_list_create"), n, n, [](Fn& f, double l, int64_t) { f({R(l), R(0), R(1)}); }, c); }},
    {"ds_list_delete (at 0)", 2000, [](int64_t n, Clock& c) { EachRow("ds_list_delete", "ds_list_destroy", List, n, n, [](Fn& f, double l, int64_t) { f({R(l), R(0)}); }, c); }},
    {"ds_list_delete (last)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_delete", "ds_list_destroy", List, n, n, [n](Fn& f, double l, int64_t i) { f({R(l), R(D(n - 1 - i))}); }, c); }},
    {"ds_list_find_index (100 calls)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_find_index", "ds_list_destroy", List, n, 100, [](Fn& f, double l, int64_t) { f({R(l), R(-1)}); }, c); }},
    {"ds_list_mark_as_map", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_mark_as_map", "ds_list_destroy", List, n, n, [](Fn& f, double l, int64_t i) { f({R(l), R(D(i))}); }, c); }},
    {"ds_list_sort (reals)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_sort", "ds_list_destroy", List, n, 1, [](Fn& f, double l, int64_t) { f({R(l), R(1)}); }, c); }},
    {"ds_list_sort (reals within the precision)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_sort", "ds_list_destroy", ListTiny, n, 1, [](Fn& f, double l, int64_t) { f({R(l), R(1)}); }, c); }},
    {"ds_list_sort (sorted, descending)", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_sort", "ds_list_destroy", List, n, 2, [](Fn& f, double l, int64_t i) { f({R(l), R(i == 0 ? 1 : 0)}); }, c); }},
    {"ds_list_shuffle", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_shuffle", "ds_list_destroy", List, n, 1, [](Fn& f, double l, int64_t) { f({R(l)}); }, c); }},
    {"ds_list_copy", 20000, [](int64_t n, Clock& c) { CopyRow("ds_list_create", "ds_list_copy", "ds_list_destroy", List, n, c); }},
    {"ds_list_write", 20000, [](int64_t n, Clock& c) { WriteRow("ds_list_write", "ds_list_destroy", List, n, c); }},
    {"ds_list_read", 20000, [](int64_t n, Clock& c) { ReadRow("ds_list_create", "ds_list_write", "ds_list_read", "ds_list_destroy", List, n, c); }},
    {"ds_list_write (a chain of n arrays)", 20000, [](int64_t n, Clock& c) { WriteRow("ds_list_write", "ds_list_destroy", Chain, n, c); }},
    {"ds_list_read (a chain of n arrays)", 20000, [](int64_t n, Clock& c) { ReadRow("ds_list_create", "ds_list_write", "ds_list_read", "ds_list_destroy", Chain, n, c); }},
    {"ds_list_clear", 20000, [](int64_t n, Clock& c) { EachRow("ds_list_clear", "ds_list_destroy", List, n, 1, [](Fn& f, double l, int64_t) { f({R(l)}); }, c); }},
    // Maps
    {"ds_map_add", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_add", n, false, c, [](Fn& f, double m, const Value& k, int64_t i) { f({R(m), k, R(D(i))}); }); }},
    {"ds_map_set", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_set", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k, R(2)}); }); }},
    {"ds_map_find_value", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_find_value", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k}); }); }},
    {"ds_map_exists", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_exists", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k}); }); }},
    {"ds_map_replace", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_replace", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k, R(3)}); }); }},
    {"ds_map_find_next (walk)", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_find_next", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k}); }); }},
    {"ds_map_find_previous (walk)", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_find_previous", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k}); }); }},
    {"ds_map_delete", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_delete", n, true, c, [](Fn& f, double m, const Value& k, int64_t) { f({R(m), k}); }); }},
    {"ds_map_find_first/last (n calls)", 20000, [](int64_t n, Clock& c) { MapEach("ds_map_find_last", n, true, c, [](Fn& f, double m, const Value&, int64_t) { f({R(m)}); }); }},
    {"ds_map_copy", 20000, [](int64_t n, Clock& c) {
         MapRow(n, true, c, [n](double m, std::vector<Text*>&, Clock& clock) {
             const double into = Fn("ds_map_create")({});
             clock.Start();
             Fn("ds_map_copy")({R(into), R(m)});
             clock.Stop();
             Destroy("ds_map_destroy", into);
             // Gives the captured n a use, since the lambda needs it for nothing else; it comes
             // after the clock has stopped.
             benchmark::DoNotOptimize(n);
         });
     }},
    {"ds_map_write", 20000, [](int64_t n, Clock& c) {
         MapRow(n, true, c, [](double m, std::vector<Text*>&, Clock& clock) {
             clock.Start();
             std::string text = WriteText("ds_map_write", m);
             clock.Stop();
             benchmark::DoNotOptimize(text);
         });
     }},
    {"json_encode", 20000, [](int64_t n, Clock& c) {
         MapRow(n, true, c, [](double m, std::vector<Text*>&, Clock& clock) {
             clock.Start();
             std::string text = WriteText("json_encode", m);
             clock.Stop();
             benchmark::DoNotOptimize(text);
         });
     }},
    {"ds_map_read", 20000, [](int64_t n, Clock& c) {
         MapRow(n, true, c, [](double m, std::vector<Text*>&, Clock& clock) {
             // The text is made from the filled map before the clock starts. This function
             // destroys only the map it created itself; MapRow takes care of m and the keys.
             Text text(WriteText("ds_map_write", m));
             const double into = Fn("ds_map_create")({});
             clock.Start();
             Fn("ds_map_read")({R(into), text.v});
             clock.Stop();
             Destroy("ds_map_destroy", into);
         });
     }},
    {"ds_map_clear", 20000, [](int64_t n, Clock& c) {
         MapRow(n, true, c, [](double m, std::vector<Text*>&, Clock& clock) {
             clock.Start();
             // MapRow destroys the map afterwards, off the clock, so clearing must empty it but
             // leave its id valid.
             Fn("ds_map_clear")({R(m)});
             clock.Stop();
         });
     }},
    // Priority queues
    {"ds_priority_add", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_add", "ds_priority_destroy", Empty("ds_priority_create"), n, n, [n](Fn& f, double p, int64_t i) { f({R(p), R(D(i)), R(Scrambled(i, n))}); }, c); }},
    {"ds_priority_delete_min", 2000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_min", "ds_priority_destroy", Priority, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_max", 2000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_max", "ds_priority_destroy", Priority, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_find_min (100 calls)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_find_min", "ds_priority_destroy", Priority, n, 100, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_find_priority (100 calls)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_find_priority", "ds_priority_destroy", Priority, n, 100, [n](Fn& f, double p, int64_t i) { f({R(p), R(D(n - 1 - i))}); }, c); }},
    {"ds_priority_change_priority (100 calls)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_change_priority", "ds_priority_destroy", Priority, n, 100, [n](Fn& f, double p, int64_t i) { f({R(p), R(D(n - 1 - i)), R(-1)}); }, c); }},
    {"ds_priority_delete_value (100 calls)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_value", "ds_priority_destroy", Priority, n, 100, [n](Fn& f, double p, int64_t i) { f({R(p), R(D(n - 1 - i))}); }, c); }},
    {"ds_priority_delete_min (text priorities)", 2000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_min", "ds_priority_destroy", PriorityTexts, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_min (priorities within the precision)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_min", "ds_priority_destroy", PriorityTiny, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_min (half the priorities NaN)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_min", "ds_priority_destroy", PriorityHalfNaN, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_min (equal priorities)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_min", "ds_priority_destroy", PriorityEqual, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_max (priorities within the precision)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_max", "ds_priority_destroy", PriorityTiny, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_max (half the priorities NaN)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_max", "ds_priority_destroy", PriorityHalfNaN, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_max (equal priorities)", 20000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_max", "ds_priority_destroy", PriorityEqual, n, n, [](Fn& f, double p, int64_t) { f({R(p)}); }, c); }},
    {"ds_priority_delete_value (drain)", 2000, [](int64_t n, Clock& c) { EachRow("ds_priority_delete_value", "ds_priority_destroy", Priority, n, n, [](Fn& f, double p, int64_t i) { f({R(p), R(D(i))}); }, c); }},
    {"ds_priority_copy", 20000, [](int64_t n, Clock& c) { CopyRow("ds_priority_create", "ds_priority_copy", "ds_priority_destroy", Priority, n, c); }},
    {"ds_priority_write", 20000, [](int64_t n, Clock& c) { WriteRow("ds_priority_write", "ds_priority_destroy", Priority, n, c); }},
    {"ds_priority_read", 20000, [](int64_t n, Clock& c) { ReadRow("ds_priority_create", "ds_priority_write", "ds_priority_read", "ds_priority_destroy", Priority, n, c); }},
    // Stacks and queues
    {"ds_stack_push", 20000, [](int64_t n, Clock& c) { EachRow("ds_stack_push", "ds_stack_destroy", Empty("ds_stack_create"), n, n, [](Fn& f, double s, int64_t i) { f({R(s), R(D(i))}); }, c); }},
    {"ds_stack_pop", 20000, [](int64_t n, Clock& c) { EachRow("ds_stack_pop", "ds_stack_destroy", Stack, n, n, [](Fn& f, double s, int64_t) { f({R(s)}); }, c); }},
    {"ds_stack_copy", 20000, [](int64_t n, Clock& c) { CopyRow("ds_stack_create", "ds_stack_copy", "ds_stack_destroy", Stack, n, c); }},
    {"ds_stack_write", 20000, [](int64_t n, Clock& c) { WriteRow("ds_stack_write", "ds_stack_destroy", Stack, n, c); }},
    {"ds_stack_read", 20000, [](int64_t n, Clock& c) { ReadRow("ds_stack_create", "ds_stack_write", "ds_stack_read", "ds_stack_destroy", Stack, n, c); }},
    {"ds_queue_enqueue", 20000, [](int64_t n, Clock& c) { EachRow("ds_queue_enqueue", "ds_queue_destroy", Empty("ds_queue_create"), n, n, [](Fn& f, double q, int64_t i) { f({R(q), R(D(i))}); }, c); }},
    {"ds_queue_dequeue", 20000, [](int64_t n, Clock& c) { EachRow("ds_queue_dequeue", "ds_queue_destroy", Queue, n, n, [](Fn& f, double q, int64_t) { f({R(q)}); }, c); }},
    {"ds_queue_enqueue/dequeue (steady)", 20000, [](int64_t n, Clock& c) {
         // The queue holds 16 values at both sizes, and only the number of calls grows. It reaches
         // 17 after each enqueue and returns to 16 after the dequeue, so the row shows whether
         // long use without growth in length costs more per call over time.
         EachRow("ds_queue_enqueue", "ds_queue_destroy", Queue, 16, n, [](Fn& f, double q, int64_t i) {
             // A static local can be used without a capture, which the row's function pointer form
             // requires. It is resolved in the warm-up run, so the measured runs do not include
             // the lookup.
             static Fn dequeue("ds_queue_dequeue");
             f({R(q), R(D(i))});
             dequeue({R(q)});
         }, c);
     }},
    {"ds_queue_copy", 20000, [](int64_t n, Clock& c) { CopyRow("ds_queue_create", "ds_queue_copy", "ds_queue_destroy", Queue, n, c); }},
    {"ds_queue_write", 20000, [](int64_t n, Clock& c) { WriteRow("ds_queue_write", "ds_queue_destroy", Queue, n, c); }},
    {"ds_queue_read", 20000, [](int64_t n, Clock& c) { ReadRow("ds_queue_create", "ds_queue_write", "ds_queue_read", "ds_queue_destroy", Queue, n, c); }},
    // Grids (100 columns, n / 100 rows)
    {"ds_grid_set", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_set", "ds_grid_destroy", Grid, n, n, [](Fn& f, double g, int64_t i) { f({R(g), R(D(i % 100)), R(D(i / 100)), R(1)}); }, c); }},
    {"ds_grid_get", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get", "ds_grid_destroy", Grid, n, n, [](Fn& f, double g, int64_t i) { f({R(g), R(D(i % 100)), R(D(i / 100))}); }, c); }},
    {"ds_grid_add_region (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_add_region", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(1)}); }, c); }},
    {"ds_grid_get_sum (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get_sum", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1))}); }, c); }},
    {"ds_grid_get_max (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get_max", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1))}); }, c); }},
    {"ds_grid_get_min (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get_min", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1))}); }, c); }},
    {"ds_grid_get_mean (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get_mean", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1))}); }, c); }},
    {"ds_grid_set_region (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_set_region", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(7)}); }, c); }},
    {"ds_grid_multiply_region (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_multiply_region", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(2)}); }, c); }},
    {"ds_grid_add_grid_region (whole, itself)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_add_grid_region", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(0), R(0)}); }, c); }},
    {"ds_grid_value_x (absent)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_value_x", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(-5)}); }, c); }},
    {"ds_grid_value_disk_exists (absent, r = rows / 2)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_value_disk_exists", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(50), R(D(n / 200)), R(D(n / 200)), R(-5)}); }, c); }},
    {"ds_grid_clear", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_clear", "ds_grid_destroy", Grid, n, 1, [](Fn& f, double g, int64_t) { f({R(g), R(0)}); }, c); }},
    {"ds_grid_value_exists (absent)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_value_exists", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(-5)}); }, c); }},
    {"ds_grid_get_disk_sum (r = rows / 2)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_get_disk_sum", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(50), R(D(n / 200)), R(D(n / 200))}); }, c); }},
    {"ds_grid_sort", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_sort", "ds_grid_destroy", Grid, n, 1, [](Fn& f, double g, int64_t) { f({R(g), R(0), R(1)}); }, c); }},
    {"ds_grid_shuffle", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_shuffle", "ds_grid_destroy", Grid, n, 1, [](Fn& f, double g, int64_t) { f({R(g)}); }, c); }},
    {"ds_grid_resize (rows x 2)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_resize", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(100), R(D(n / 50))}); }, c); }},
    {"ds_grid_set_grid_region (whole)", 20000, [](int64_t n, Clock& c) { EachRow("ds_grid_set_grid_region", "ds_grid_destroy", Grid, n, 1, [n](Fn& f, double g, int64_t) { f({R(g), R(g), R(0), R(0), R(99), R(D(n / 100 - 1)), R(0), R(1)}); }, c); }},
    {"ds_grid_copy", 20000, [](int64_t n, Clock& c) {
         // The destination starts as a single cell, so the time includes bringing it to the
         // source's 100 columns and n / 100 rows as well as copying the cells.
         const double g = NewGrid(n), into = Fn("ds_grid_create")({R(1), R(1)});
         c.Start();
         Fn("ds_grid_copy")({R(into), R(g)});
         c.Stop();
         Destroy("ds_grid_destroy", g);
         Destroy("ds_grid_destroy", into);
     }},
    {"ds_grid_write", 20000, [](int64_t n, Clock& c) { WriteRow("ds_grid_write", "ds_grid_destroy", Grid, n, c); }},
    {"ds_grid_read", 20000, [](int64_t n, Clock& c) {
         const double g = NewGrid(n);
         Text text(WriteText("ds_grid_write", g));
         const double into = Fn("ds_grid_create")({R(1), R(1)});
         c.Start();
         // As in the copy row, the target begins at one cell, and taking on the size found in the
         // text is part of what is measured.
         Fn("ds_grid_read")({R(into), text.v});
         c.Stop();
         Destroy("ds_grid_destroy", g);
         Destroy("ds_grid_destroy", into);
     }},
    // Texts (n characters)
    {"string_char_at (walk forward)", 20000, [](int64_t n, Clock& c) { TextRow("string_char_at", n, n, c, [](Fn& f, const Value& s, int64_t i) { f({s, R(D(i + 1))}); }); }},
    {"string_char_at (walk backward)", 20000, [](int64_t n, Clock& c) { TextRow("string_char_at", n, n, c, [n](Fn& f, const Value& s, int64_t i) { f({s, R(D(n - i))}); }); }},
    {"string_ord_at (walk backward, length known)", 20000, [](int64_t n, Clock& c) {
         TextRow("string_ord_at", n, n, c, [n](Fn& f, const Value& s, int64_t i) {
             static Fn length("string_length");
             // Asked once, just before the first read and inside the clock, so that its single
             // pass counts towards the row. Comparing this row with the backward walk of
             // string_char_at shows what knowing the length is worth.
             if (i == 0) length({s});
             // Positions count from 1, so the walk goes from n down to 1.
             f({s, R(D(n - i))});
         });
     }},
    {"string_copy (3 characters, walk forward)", 20000, [](int64_t n, Clock& c) { TextRow("string_copy", n, n, c, [](Fn& f, const Value& s, int64_t i) { f({s, R(D(i + 1)), R(3)}); }); }},
    {"string_byte_at (walk)", 20000, [](int64_t n, Clock& c) { TextRow("string_byte_at", n, n, c, [](Fn& f, const Value& s, int64_t i) { f({s, R(D(i + 1))}); }); }},
    {"string_length (fresh text)", 20000, [](int64_t n, Clock& c) { TextRow("string_length", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({s}); }); }},
    {"string_pos (absent)", 20000, [](int64_t n, Clock& c) { TextRow("string_pos", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({S("abd"), s}); }); }},
    {"string_count (one in four)", 20000, [](int64_t n, Clock& c) { TextRow("string_count", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({S("\xC3\xA9"), s}); }); }},
    {"string_replace_all (one in four, longer)", 20000, [](int64_t n, Clock& c) { TextRow("string_replace_all", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({s, S("\xC3\xA9"), S("xyz")}); }); }},
    {"string_replace (absent)", 20000, [](int64_t n, Clock& c) { TextRow("string_replace", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({s, S("abd"), S("x")}); }); }},
    {"string_insert (middle)", 20000, [](int64_t n, Clock& c) { TextRow("string_insert", n, 1, c, [n](Fn& f, const Value& s, int64_t) { f({S("xyz"), s, R(D(n / 2))}); }); }},
    {"string_delete (middle half)", 20000, [](int64_t n, Clock& c) { TextRow("string_delete", n, 1, c, [n](Fn& f, const Value& s, int64_t) { f({s, R(D(n / 4)), R(D(n / 2))}); }); }},
    {"string_upper", 20000, [](int64_t n, Clock& c) { TextRow("string_upper", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({s}); }); }},
    {"string_lettersdigits", 20000, [](int64_t n, Clock& c) { TextRow("string_lettersdigits", n, 1, c, [](Fn& f, const Value& s, int64_t) { f({s}); }); }},
    {"string_repeat (n / 4 copies)", 20000, [](int64_t n, Clock& c) { TextRow("string_repeat", 4, 1, c, [n](Fn& f, const Value& s, int64_t) { f({s, R(D(n / 4))}); }); }},
    {"string_set_byte_at", 20000, [](int64_t n, Clock& c) { TextRow("string_set_byte_at", n, 1, c, [n](Fn& f, const Value& s, int64_t) { f({s, R(D(n / 2)), R(65)}); }); }},
    // Arrays (one row holds at most 32,000 elements)
    {"array_set (appending)", 3000, [](int64_t n, Clock& c) { ArrayRow("array_set", n, false, c, [](Fn& f, Value& a, int64_t i) { f({a, R(D(i)), R(1)}); }); }},
    {"array_get", 3000, [](int64_t n, Clock& c) { ArrayRow("array_get", n, true, c, [](Fn& f, Value& a, int64_t i) { f({a, R(D(i))}); }); }},
    {"array_length_1d", 3000, [](int64_t n, Clock& c) { ArrayRow("array_length_1d", n, true, c, [](Fn& f, Value& a, int64_t) { f({a}); }); }},
    {"array_set_post", 3000, [](int64_t n, Clock& c) { ArrayRow("array_set_post", n, true, c, [](Fn& f, Value& a, int64_t i) { f({a, R(D(i)), R(2)}); }); }},
    // Variables by name
    {"variable_global_set (new names)", 20000, [](int64_t n, Clock& c) { VariableRow("variable_global_set", n, false, false, c); }},
    {"variable_global_get", 20000, [](int64_t n, Clock& c) { VariableRow("variable_global_get", n, false, true, c); }},
    {"variable_global_exists", 20000, [](int64_t n, Clock& c) { VariableRow("variable_global_exists", n, false, true, c); }},
    {"variable_local_set (new names)", 20000, [](int64_t n, Clock& c) { VariableRow("variable_local_set", n, true, false, c); }},
    {"variable_local_get", 20000, [](int64_t n, Clock& c) { VariableRow("variable_local_get", n, true, true, c); }},
    {"variable_local_exists", 20000, [](int64_t n, Clock& c) { VariableRow("variable_local_exists", n, true, true, c); }},
};

void RegisterAll()
{
    // A negative index means the name is unknown. One name stands for each group of built-ins, so
    // a group already present is not registered again when the next row starts. This has to come
    // before any row runs, because every Fn looks its name up on construction.
    if (Code_Function_FindBuiltin("ds_map_create") < 0) DSFunctions_Register();
    if (Code_Function_FindBuiltin("array_set") < 0) MathFunctions_Register();
    if (Code_Function_FindBuiltin("variable_global_set") < 0) MiscFunctions_Register();
    if (Code_Function_FindBuiltin("json_encode") < 0) FileFunctions_Register();
    Variable_InitGlobals();
}

// VANTOR_AUDIT_SCALE (default 1) multiplies every row's n: a growth well above 10 at the usual
// sizes that falls to about 10 at ten times them is the step from cache to memory (or from
// reused to freshly mapped pages) between the two sizes, not the algorithm.
int64_t Scale()
{
    const char* text = std::getenv("VANTOR_AUDIT_SCALE");
    // Unset, zero, negative and non-numeric settings all end up as 1, since strtol gives 0 when it
    // finds no digits. Trailing characters are ignored, so "10x" counts as 10.
    const long scale = text ? std::strtol(text, nullptr, 10) : 1;
    return scale > 0 ? scale : 1;
}

// One row: after an untimed run of each size, the median of five runs at n and at 10 n,
// interleaved.
void BM_BuiltinCostAudit(benchmark::State& state)
{
    constexpr int kRuns = 5;
    RegisterAll();
    const Row& base = kRows[state.range(0)];
    // The table stays untouched and the scaled size goes into a copy. At scale 10 a row listed
    // with 20000 runs at 200,000 and 2,000,000.
    const Row row{base.name, base.n * Scale(), base.run};
    state.SetLabel(row.name);
    // Declared outside the loop because the counters below are filled after it has ended.
    double small = 0, large = 0;
    for (auto _ : state)
    {
        // These two clocks are thrown away.
        Clock warmSmall, warmLarge;
        row.run(row.n, warmSmall);
        row.run(row.n * 10, warmLarge);
        double a[kRuns], b[kRuns];
        for (int k = 0; k < kRuns; ++k)
        {
            // Fresh clocks for each pair, as their seconds would otherwise add up from run to run.
            // Alternating the sizes lets a slow spell of the machine fall on both, not on one of
            // them.
            Clock c1, c2;
            row.run(row.n, c1);
            row.run(row.n * 10, c2);
            a[k] = c1.seconds, b[k] = c2.seconds;
        }
        auto median = [](double* v) {
            // Sorts the samples in place and takes the third of five, so one or two disturbed runs
            // cannot move the result: 3, 1, 9, 2, 4 gives 3. An odd number of runs keeps the
            // median a time that was really measured.
            std::sort(v, v + kRuns);
            return v[kRuns / 2];
        };
        small = median(a), large = median(b);
        // The time shown for the row is the sum of the two medians. Warm-up, building and teardown
        // do not enter it, which works only together with UseManualTime in the registration.
        state.SetIterationTime(small + large);
    }
    state.counters["n"] = static_cast<double>(row.n);
    state.counters["t_n_ms"] = small * 1e3;
    state.counters["t_10n_ms"] = large * 1e3;
    // A growth of 0 means the smaller size was too quick for the processor clock to register, not
    // that the cost stayed flat. Otherwise, 2 ms at n and 21 ms at 10 n give 10.5.
    state.counters["growth"] = small > 0 ? large / small : 0;
}
} // namespace

// DenseRange includes its upper end, hence the minus one. A single iteration is enough because the
// function repeats each size itself, and more would only overwrite the medians kept for the
// counters.
BENCHMARK(BM_BuiltinCostAudit)
    ->DenseRange(0, static_cast<int>(std::size(kRows)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
