/* A native library for the native-call tests: every argument pattern the runner can call (0 to 4
 * arguments, each a real or a text, and 5 to 16 reals), each exported twice, returning a real
 * (suffix _r) or a text (suffix _t). Each returns a position-weighted checksum: argument i adds
 * (i + 1) times its value, a text counting as the sum of its bytes; the text form is the checksum
 * printed with "%.17g". Also texts that are static or null, a RegisterCallbacks export whose
 * services a later call uses, and exports that log the extension start and end calls. Built by
 * the tests' CMakeLists as a shared library. */
#include <stdio.h>

#define EXPORT __attribute__((visibility("default")))
#define R(i) double a##i
#define S(i) const char* a##i
#define VR(i) ((i) + 1) * a##i
#define VS(i) ((i) + 1) * Bytes(a##i)

static char g_text[64];

static double Bytes(const char* text)
{
    double sum = 0;
    for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p)
        sum += *p;
    return sum;
}

static const char* Text(double checksum)
{
    snprintf(g_text, sizeof g_text, "%.17g", checksum);
    return g_text;
}

#define DEFINE(name, params, sum)                                                                   \
    EXPORT double name##_r params { return sum; }                                                   \
    EXPORT const char* name##_t params { return Text(sum); }

DEFINE(vt_, (void), 0)
DEFINE(vt_r, (R(0)), VR(0))
DEFINE(vt_s, (S(0)), VS(0))
DEFINE(vt_rr, (R(0), R(1)), VR(0) + VR(1))
DEFINE(vt_rs, (R(0), S(1)), VR(0) + VS(1))
DEFINE(vt_sr, (S(0), R(1)), VS(0) + VR(1))
DEFINE(vt_ss, (S(0), S(1)), VS(0) + VS(1))
DEFINE(vt_rrr, (R(0), R(1), R(2)), VR(0) + VR(1) + VR(2))
DEFINE(vt_rrs, (R(0), R(1), S(2)), VR(0) + VR(1) + VS(2))
DEFINE(vt_rsr, (R(0), S(1), R(2)), VR(0) + VS(1) + VR(2))
DEFINE(vt_rss, (R(0), S(1), S(2)), VR(0) + VS(1) + VS(2))
DEFINE(vt_srr, (S(0), R(1), R(2)), VS(0) + VR(1) + VR(2))
DEFINE(vt_srs, (S(0), R(1), S(2)), VS(0) + VR(1) + VS(2))
DEFINE(vt_ssr, (S(0), S(1), R(2)), VS(0) + VS(1) + VR(2))
DEFINE(vt_sss, (S(0), S(1), S(2)), VS(0) + VS(1) + VS(2))
DEFINE(vt_rrrr, (R(0), R(1), R(2), R(3)), VR(0) + VR(1) + VR(2) + VR(3))
DEFINE(vt_rrrs, (R(0), R(1), R(2), S(3)), VR(0) + VR(1) + VR(2) + VS(3))
DEFINE(vt_rrsr, (R(0), R(1), S(2), R(3)), VR(0) + VR(1) + VS(2) + VR(3))
DEFINE(vt_rrss, (R(0), R(1), S(2), S(3)), VR(0) + VR(1) + VS(2) + VS(3))
DEFINE(vt_rsrr, (R(0), S(1), R(2), R(3)), VR(0) + VS(1) + VR(2) + VR(3))
DEFINE(vt_rsrs, (R(0), S(1), R(2), S(3)), VR(0) + VS(1) + VR(2) + VS(3))
DEFINE(vt_rssr, (R(0), S(1), S(2), R(3)), VR(0) + VS(1) + VS(2) + VR(3))
DEFINE(vt_rsss, (R(0), S(1), S(2), S(3)), VR(0) + VS(1) + VS(2) + VS(3))
DEFINE(vt_srrr, (S(0), R(1), R(2), R(3)), VS(0) + VR(1) + VR(2) + VR(3))
DEFINE(vt_srrs, (S(0), R(1), R(2), S(3)), VS(0) + VR(1) + VR(2) + VS(3))
DEFINE(vt_srsr, (S(0), R(1), S(2), R(3)), VS(0) + VR(1) + VS(2) + VR(3))
DEFINE(vt_srss, (S(0), R(1), S(2), S(3)), VS(0) + VR(1) + VS(2) + VS(3))
DEFINE(vt_ssrr, (S(0), S(1), R(2), R(3)), VS(0) + VS(1) + VR(2) + VR(3))
DEFINE(vt_ssrs, (S(0), S(1), R(2), S(3)), VS(0) + VS(1) + VR(2) + VS(3))
DEFINE(vt_sssr, (S(0), S(1), S(2), R(3)), VS(0) + VS(1) + VS(2) + VR(3))
DEFINE(vt_ssss, (S(0), S(1), S(2), S(3)), VS(0) + VS(1) + VS(2) + VS(3))
DEFINE(vt_r5, (R(0), R(1), R(2), R(3), R(4)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4))
DEFINE(vt_r6, (R(0), R(1), R(2), R(3), R(4), R(5)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5))
DEFINE(vt_r7, (R(0), R(1), R(2), R(3), R(4), R(5), R(6)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6))
DEFINE(vt_r8, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7))
DEFINE(vt_r9, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8))
DEFINE(vt_r10, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9))
DEFINE(vt_r11, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10))
DEFINE(vt_r12, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10) + VR(11))
DEFINE(vt_r13, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10) + VR(11) + VR(12))
DEFINE(vt_r14, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(13)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10) + VR(11) + VR(12) + VR(13))
DEFINE(vt_r15, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(13), R(14)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10) + VR(11) + VR(12) + VR(13) + VR(14))
DEFINE(vt_r16, (R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(13), R(14), R(15)), VR(0) + VR(1) + VR(2) + VR(3) + VR(4) + VR(5) + VR(6) + VR(7) + VR(8) + VR(9) + VR(10) + VR(11) + VR(12) + VR(13) + VR(14) + VR(15))

EXPORT const char* vt_static_text(void)
{
    return "a static text";
}

EXPORT const char* vt_null_text(void)
{
    return NULL;
}

/* The runner's services, in the order the runner hands them over. */
typedef void (*PostEvent)(int map, int subtype);
typedef int (*CreateFromTriples)(int count, ...);
typedef int (*AddReal)(int map, const char* key, double value);
typedef int (*AddString)(int map, const char* key, const char* value);
static PostEvent g_post;
static CreateFromTriples g_create;
static AddReal g_addReal;
static AddString g_addString;
static int g_registered;

EXPORT void vt_RegisterCallbacks(void* post, void* create, void* addReal, void* addString)
{
    g_post = (PostEvent)post;
    g_create = (CreateFromTriples)create;
    g_addReal = (AddReal)addReal;
    g_addString = (AddString)addString;
    ++g_registered;
}

EXPORT double vt_registered(void)
{
    return g_registered;
}

/* Builds a map {"event": "vt", "value": value, "extra": 7, "note": "added"} and posts it with the
 * subtype; answers the map id. */
EXPORT double vt_post(double value, double subtype)
{
    if (!g_post) return -1;
    int map = g_create(2, "event", 0.0, "vt", "value", value, (const char*)NULL);
    g_addReal(map, "extra", 7);
    g_addString(map, "note", "added");
    g_post(map, (int)subtype);
    return map;
}

/* The order of initialisation and finalisation calls, as a text the tests read back. */
static char g_log[256];

static double Log(const char* what)
{
    size_t used = 0;
    while (g_log[used])
        ++used;
    snprintf(g_log + used, sizeof g_log - used, "%s;", what);
    return 0;
}

EXPORT double vt_init_a(void) { return Log("init a"); }
EXPORT double vt_init_b(void) { return Log("init b"); }
EXPORT double vt_final_a(void) { return Log("final a"); }
EXPORT double vt_final_b(void) { return Log("final b"); }
EXPORT const char* vt_log(void) { return g_log; }
EXPORT double vt_log_clear(void)
{
    g_log[0] = 0;
    return 0;
}
