/* Counts the GL draw calls a process makes, frame by frame, the same way whatever loads GL: put in
 * front of a process with LD_PRELOAD, it stands in for every glDraw* and glMultiDraw* entry point,
 * both as a symbol (a program linked against libGL calls it directly) and as what
 * SDL_GL_GetProcAddress, glXGetProcAddress(ARB) and eglGetProcAddress hand out (a program that
 * loads its GL functions at run time), and counts each call once, a multi-draw as one call.
 * SDL_GL_SwapWindow ends a frame; with VANTOR_GL_FRAME_END=read, glReadPixels does instead (a scene
 * that reads a pixel back each frame and presents nothing). With VANTOR_GL_DRAW_LOG naming a file, one line per presented
 * frame is written to it (that frame's draw calls), then "end N" with the calls made after the
 * last present. bench/compare_love.py builds it with cc and runs it in a pass of its own, so that
 * timed runs go through no stand-in.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;

static unsigned long s_draws; /* since the last present */
static FILE* s_log;

static void Count(void)
{
    __atomic_add_fetch(&s_draws, 1, __ATOMIC_RELAXED);
}

static void* Next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

/* Every draw entry point: name, parameter list, argument list. */
#define GL_DRAWS(X)                                                                                               \
    X(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                                    \
    X(glDrawArraysEXT, (GLenum m, GLint f, GLsizei c), (m, f, c))                                                 \
    X(glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))                               \
    X(glDrawRangeElements, (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void* i), (m, s, e, c, t, i)) \
    X(glDrawRangeElementsEXT, (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void* i),                 \
      (m, s, e, c, t, i))                                                                                         \
    X(glDrawArraysInstanced, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))                             \
    X(glDrawArraysInstancedARB, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))                          \
    X(glDrawArraysInstancedEXT, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))                          \
    X(glDrawElementsInstanced, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n))        \
    X(glDrawElementsInstancedARB, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n))     \
    X(glDrawElementsInstancedEXT, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n))     \
    X(glDrawElementsBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* i, GLint b), (m, c, t, i, b))         \
    X(glDrawRangeElementsBaseVertex, (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void* i, GLint b), \
      (m, s, e, c, t, i, b))                                                                                      \
    X(glDrawElementsInstancedBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLint b),      \
      (m, c, t, i, n, b))                                                                                         \
    X(glDrawArraysInstancedBaseInstance, (GLenum m, GLint f, GLsizei c, GLsizei n, GLuint k), (m, f, c, n, k))    \
    X(glDrawElementsInstancedBaseInstance, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLuint k),   \
      (m, c, t, i, n, k))                                                                                         \
    X(glDrawElementsInstancedBaseVertexBaseInstance,                                                              \
      (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLint b, GLuint k), (m, c, t, i, n, b, k))        \
    X(glDrawArraysIndirect, (GLenum m, const void* p), (m, p))                                                    \
    X(glDrawElementsIndirect, (GLenum m, GLenum t, const void* p), (m, t, p))                                     \
    X(glMultiDrawArrays, (GLenum m, const GLint* f, const GLsizei* c, GLsizei n), (m, f, c, n))                   \
    X(glMultiDrawArraysEXT, (GLenum m, const GLint* f, const GLsizei* c, GLsizei n), (m, f, c, n))                \
    X(glMultiDrawElements, (GLenum m, const GLsizei* c, GLenum t, const void* const* i, GLsizei n),               \
      (m, c, t, i, n))                                                                                            \
    X(glMultiDrawElementsEXT, (GLenum m, const GLsizei* c, GLenum t, const void* const* i, GLsizei n),            \
      (m, c, t, i, n))                                                                                            \
    X(glMultiDrawElementsBaseVertex,                                                                              \
      (GLenum m, const GLsizei* c, GLenum t, const void* const* i, GLsizei n, const GLint* b), (m, c, t, i, n, b)) \
    X(glMultiDrawArraysIndirect, (GLenum m, const void* p, GLsizei n, GLsizei s), (m, p, n, s))                   \
    X(glMultiDrawElementsIndirect, (GLenum m, GLenum t, const void* p, GLsizei n, GLsizei s), (m, t, p, n, s))    \
    X(glDrawTransformFeedback, (GLenum m, GLuint o), (m, o))                                                      \
    X(glDrawTransformFeedbackStream, (GLenum m, GLuint o, GLuint s), (m, o, s))                                   \
    X(glDrawTransformFeedbackInstanced, (GLenum m, GLuint o, GLsizei n), (m, o, n))                               \
    X(glDrawTransformFeedbackStreamInstanced, (GLenum m, GLuint o, GLuint s, GLsizei n), (m, o, s, n))

/* Each entry point forwards to what the loader handed out, or else to the next library's symbol. */
#define STAND_IN(name, params, args)                                                                              \
    typedef void (*name##_fn) params;                                                                             \
    static name##_fn s_##name;                                                                                    \
    void name params                                                                                              \
    {                                                                                                             \
        Count();                                                                                                  \
        if (!s_##name) s_##name = (name##_fn)Next(#name);                                                         \
        if (s_##name) s_##name args;                                                                              \
    }
GL_DRAWS(STAND_IN)

typedef void (*glReadPixels_fn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
static glReadPixels_fn s_glReadPixels;
void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p);

/* The stand-in for `name` where it is a draw entry point or glReadPixels (and `real`, the loader's,
 * kept for it); otherwise `real` itself. */
static void* StandIn(const char* name, void* real)
{
#define PICK(fn, params, args)                                                                                    \
    if (strcmp(name, #fn) == 0)                                                                                   \
    {                                                                                                             \
        if (real && real != (void*)fn) s_##fn = (fn##_fn)real;                                                    \
        return real ? (void*)fn : real;                                                                           \
    }
    if (!name || strncmp(name, "gl", 2) != 0) return real;
    GL_DRAWS(PICK)
    PICK(glReadPixels, , )
    return real;
#undef PICK
}

#define PROC_ADDRESS(name, type)                                                                                  \
    void* name(type procName)                                                                                     \
    {                                                                                                             \
        static void* (*real)(type);                                                                               \
        if (!real) real = (void* (*)(type))Next(#name);                                                           \
        return StandIn((const char*)procName, real ? real(procName) : NULL);                                      \
    }
PROC_ADDRESS(SDL_GL_GetProcAddress, const char*)
PROC_ADDRESS(glXGetProcAddress, const unsigned char*)
PROC_ADDRESS(glXGetProcAddressARB, const unsigned char*)
PROC_ADDRESS(eglGetProcAddress, const char*)

static void Log(const char* format, unsigned long draws)
{
    if (!s_log)
    {
        const char* path = getenv("VANTOR_GL_DRAW_LOG");
        if (!path || !*path) return;
        s_log = fopen(path, "w");
        if (!s_log) return;
    }
    fprintf(s_log, format, draws);
}

static int EndsFrameOnRead(void)
{
    const char* end = getenv("VANTOR_GL_FRAME_END");
    return end && strcmp(end, "read") == 0;
}

void SDL_GL_SwapWindow(void* window)
{
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))Next("SDL_GL_SwapWindow");
    if (!EndsFrameOnRead()) Log("%lu\n", __atomic_exchange_n(&s_draws, 0, __ATOMIC_RELAXED));
    if (real) real(window);
}

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p)
{
    if (!s_glReadPixels) s_glReadPixels = (glReadPixels_fn)Next("glReadPixels");
    if (EndsFrameOnRead()) Log("%lu\n", __atomic_exchange_n(&s_draws, 0, __ATOMIC_RELAXED));
    if (s_glReadPixels) s_glReadPixels(x, y, w, h, f, t, p);
}

__attribute__((destructor)) static void Finish(void)
{
    Log("end %lu\n", s_draws);
    if (s_log) fclose(s_log);
    s_log = NULL;
}
