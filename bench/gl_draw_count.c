/* Counts the GL draw calls and the GL state calls a process makes, frame by frame, the same way
 * whatever loads GL: put in front of a process with LD_PRELOAD, it stands in for every glDraw* and
 * glMultiDraw* entry point and for the calls that set state a draw reads (capabilities, blend,
 * depth and stencil, masks, viewport and scissor, programs and uniforms, texture, sampler, buffer,
 * array and framebuffer bindings, vertex attributes, sampler and texture parameters), both as a
 * symbol (a program linked against libGL calls it directly) and as what SDL_GL_GetProcAddress,
 * glXGetProcAddress(ARB) and eglGetProcAddress hand out (a program that loads its GL functions at
 * run time), and counts each call once, a multi-draw as one call. Uploads of data (buffer and
 * texture contents) are not state calls. SDL_GL_SwapWindow ends a frame; with
 * VANTOR_GL_FRAME_END=read, glReadPixels does instead (a scene that reads a pixel back each frame
 * and presents nothing). With VANTOR_GL_DRAW_LOG naming a file, one line per presented frame is
 * written to it (that frame's draw calls, then its state calls), then "end N M" with the calls made
 * after the last present. bench/compare_love.py builds it with cc and runs it in a pass of its own,
 * so that timed runs go through no stand-in.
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
typedef unsigned char GLboolean;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef double GLdouble;
typedef unsigned int GLbitfield;

/* Raised by Count, and taken and zeroed by LogFrame. With VANTOR_GL_FRAME_END=read, it runs from
   the last glReadPixels instead of the last present. */
static unsigned long s_draws; /* since the last present */
/* Kept apart from s_draws so that a log line can give both numbers. It follows the same cycle:
   raised by CountState, zeroed by LogFrame. */
static unsigned long s_states;
/* NULL until Log first has a line to write and can open the file. It stays NULL for the whole run
   when no log path is set, and counting goes on regardless. */
static FILE* s_log;

static void Count(void)
{
    /* Atomic because a process may issue GL calls from more than one thread, and a plain increment
       could lose some of them. Relaxed order is enough: only the total matters, and no other data
       is published through the counter. */
    __atomic_add_fetch(&s_draws, 1, __ATOMIC_RELAXED);
}

/* The state-call twin of Count. It counts calls, not changes: setting the same blend mode twice
   adds 2, because nothing here compares the new value with the old one. */
static void CountState(void)
{
    __atomic_add_fetch(&s_states, 1, __ATOMIC_RELAXED);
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

/* Every state entry point counted: name, parameter list, argument list. */
#define GL_UNIFORM_VECTORS(X, n, type, suffix)                                                                    \
    X(glUniform##n##suffix##v, (GLint l, GLsizei c, const type* v), (l, c, v))
/* The shape is pasted into the name: 4 gives glUniformMatrix4fv and 2x3 gives
   glUniformMatrix2x3fv. All shapes share one parameter list, since the matrix size is in the name
   and the values come through a pointer. An upload of c matrices is still one state call. */
#define GL_UNIFORM_MATRIX(X, shape)                                                                               \
    X(glUniformMatrix##shape##fv, (GLint l, GLsizei c, GLboolean t, const GLfloat* v), (l, c, t, v))
#define GL_STATES(X)                                                                                              \
    X(glEnable, (GLenum c), (c))                                                                                  \
    X(glDisable, (GLenum c), (c))                                                                                 \
    X(glEnablei, (GLenum c, GLuint i), (c, i))                                                                    \
    X(glDisablei, (GLenum c, GLuint i), (c, i))                                                                   \
    X(glBlendFunc, (GLenum s, GLenum d), (s, d))                                                                  \
    X(glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))                                \
    X(glBlendEquation, (GLenum m), (m))                                                                           \
    X(glBlendEquationSeparate, (GLenum a, GLenum b), (a, b))                                                      \
    X(glBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                                   \
    X(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                            \
    X(glDepthMask, (GLboolean f), (f))                                                                            \
    X(glDepthFunc, (GLenum f), (f))                                                                               \
    X(glDepthRange, (GLdouble n, GLdouble f), (n, f))                                                             \
    X(glStencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))                                                    \
    X(glStencilFuncSeparate, (GLenum s, GLenum f, GLint r, GLuint m), (s, f, r, m))                               \
    X(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))                                                     \
    X(glStencilOpSeparate, (GLenum s, GLenum a, GLenum b, GLenum c), (s, a, b, c))                                \
    X(glStencilMask, (GLuint m), (m))                                                                             \
    X(glCullFace, (GLenum m), (m))                                                                                \
    X(glFrontFace, (GLenum m), (m))                                                                               \
    X(glPolygonMode, (GLenum f, GLenum m), (f, m))                                                                \
    X(glLineWidth, (GLfloat w), (w))                                                                              \
    X(glPointSize, (GLfloat s), (s))                                                                              \
    X(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                         \
    X(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                          \
    X(glClipControl, (GLenum o, GLenum d), (o, d))                                                                \
    X(glUseProgram, (GLuint p), (p))                                                                              \
    X(glUniform1f, (GLint l, GLfloat a), (l, a))                                                                  \
    X(glUniform2f, (GLint l, GLfloat a, GLfloat b), (l, a, b))                                                    \
    X(glUniform3f, (GLint l, GLfloat a, GLfloat b, GLfloat c), (l, a, b, c))                                      \
    X(glUniform4f, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d))                        \
    X(glUniform1i, (GLint l, GLint a), (l, a))                                                                    \
    X(glUniform2i, (GLint l, GLint a, GLint b), (l, a, b))                                                        \
    X(glUniform3i, (GLint l, GLint a, GLint b, GLint c), (l, a, b, c))                                            \
    X(glUniform4i, (GLint l, GLint a, GLint b, GLint c, GLint d), (l, a, b, c, d))                                \
    GL_UNIFORM_VECTORS(X, 1, GLfloat, f) GL_UNIFORM_VECTORS(X, 2, GLfloat, f)                                     \
    GL_UNIFORM_VECTORS(X, 3, GLfloat, f) GL_UNIFORM_VECTORS(X, 4, GLfloat, f)                                     \
    GL_UNIFORM_VECTORS(X, 1, GLint, i) GL_UNIFORM_VECTORS(X, 2, GLint, i)                                         \
    GL_UNIFORM_VECTORS(X, 3, GLint, i) GL_UNIFORM_VECTORS(X, 4, GLint, i)                                         \
    GL_UNIFORM_MATRIX(X, 2) GL_UNIFORM_MATRIX(X, 3) GL_UNIFORM_MATRIX(X, 4)                                       \
    GL_UNIFORM_MATRIX(X, 2x3) GL_UNIFORM_MATRIX(X, 3x2) GL_UNIFORM_MATRIX(X, 2x4)                                 \
    GL_UNIFORM_MATRIX(X, 4x2) GL_UNIFORM_MATRIX(X, 3x4) GL_UNIFORM_MATRIX(X, 4x3)                                 \
    X(glActiveTexture, (GLenum t), (t))                                                                           \
    X(glBindTexture, (GLenum t, GLuint n), (t, n))                                                                \
    X(glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                                                  \
    X(glTexParameterf, (GLenum t, GLenum p, GLfloat v), (t, p, v))                                                \
    X(glBindSampler, (GLuint u, GLuint s), (u, s))                                                                \
    X(glSamplerParameteri, (GLuint s, GLenum p, GLint v), (s, p, v))                                              \
    X(glSamplerParameterf, (GLuint s, GLenum p, GLfloat v), (s, p, v))                                            \
    X(glBindBuffer, (GLenum t, GLuint b), (t, b))                                                                 \
    X(glBindVertexArray, (GLuint a), (a))                                                                         \
    X(glBindFramebuffer, (GLenum t, GLuint f), (t, f))                                                            \
    X(glBindRenderbuffer, (GLenum t, GLuint r), (t, r))                                                           \
    X(glDrawBuffers, (GLsizei n, const GLenum* b), (n, b))                                                        \
    X(glDrawBuffer, (GLenum b), (b))                                                                              \
    X(glReadBuffer, (GLenum b), (b))                                                                              \
    X(glPixelStorei, (GLenum p, GLint v), (p, v))                                                                 \
    X(glVertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei d, const void* p),               \
      (i, s, t, n, d, p))                                                                                         \
    X(glVertexAttribIPointer, (GLuint i, GLint s, GLenum t, GLsizei d, const void* p), (i, s, t, d, p))           \
    X(glVertexAttribDivisor, (GLuint i, GLuint d), (i, d))                                                        \
    X(glEnableVertexAttribArray, (GLuint i), (i))                                                                 \
    X(glDisableVertexAttribArray, (GLuint i), (i))                                                                \
    X(glVertexAttrib2f, (GLuint i, GLfloat a, GLfloat b), (i, a, b))                                              \
    X(glVertexAttrib3f, (GLuint i, GLfloat a, GLfloat b, GLfloat c), (i, a, b, c))                                \
    X(glVertexAttrib4f, (GLuint i, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (i, a, b, c, d))                  \
    X(glVertexAttrib4fv, (GLuint i, const GLfloat* v), (i, v))                                                    \
    X(glVertexAttrib4Nub, (GLuint i, GLubyte a, GLubyte b, GLubyte c, GLubyte d), (i, a, b, c, d))

/* Each entry point forwards to what the loader handed out, or else to the next library's symbol. */
#define STAND_IN_COUNTED(name, params, args, count)                                                               \
    typedef void (*name##_fn) params;                                                                             \
    static name##_fn s_##name;                                                                                    \
    void name params                                                                                              \
    {                                                                                                             \
        count();                                                                                                  \
        if (!s_##name) s_##name = (name##_fn)Next(#name);                                                         \
        if (s_##name) s_##name args;                                                                              \
    }
/* Fixes the counter so that the result takes three arguments, the form in which GL_DRAWS calls its
   X. The tables can then be expanded with STAND_IN, STATE_STAND_IN or PICK alike. */
#define STAND_IN(name, params, args) STAND_IN_COUNTED(name, params, args, Count)
#define STATE_STAND_IN(name, params, args) STAND_IN_COUNTED(name, params, args, CountState)
/* Defines, for each row, a pointer type, a cached pointer and the exported function. For
   glDrawArrays these are glDrawArrays_fn, s_glDrawArrays and glDrawArrays. Both expansions have to
   come before StandIn, whose PICK uses all three names. A call is counted before its target is
   looked up, so it counts even if no target is found; the pointer then stays NULL and the next
   call looks again. */
GL_DRAWS(STAND_IN)
GL_STATES(STATE_STAND_IN)

typedef void (*glReadPixels_fn)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
/* Written by hand because glReadPixels may end a frame and adds to neither counter. The type and
   the pointer still follow the generated naming pattern, since PICK builds both names by pasting. */
static glReadPixels_fn s_glReadPixels;
/* Declared ahead of its definition because StandIn takes its address. */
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
    /* Spares other names the long run of comparisons below, and keeps a NULL name away from
       strcmp. "eglSwapBuffers" returns here; "glXSwapBuffers" passes the prefix test, matches no
       row and comes back unchanged at the end. */
    if (!name || strncmp(name, "gl", 2) != 0) return real;
    /* Each row becomes its own strcmp and return, so a lookup walks the tables in order until a
       name fits. That cost falls on the lookup, not on the GL calls made later through the
       pointer. */
    GL_DRAWS(PICK)
    GL_STATES(PICK)
    PICK(glReadPixels, , )
    return real;
#undef PICK
}

/* Generates a loader function that asks the real loader first and lets StandIn decide what the
   program receives. The static pointer sits inside the generated body, so each loader has its own.
   If no later library has that loader, the answer is NULL. The type parameter exists because GLX
   takes unsigned characters where SDL and EGL take plain ones; the cast makes both usable with
   strcmp. */
#define PROC_ADDRESS(name, type)                                                                                  \
    void* name(type procName)                                                                                     \
    {                                                                                                             \
        static void* (*real)(type);                                                                               \
        if (!real) real = (void* (*)(type))Next(#name);                                                           \
        return StandIn((const char*)procName, real ? real(procName) : NULL);                                      \
    }
/* The real loaders are looked up on first use, so a process needs only the ones it calls: a GLX
   program runs without any EGL library present. */
PROC_ADDRESS(SDL_GL_GetProcAddress, const char*)
PROC_ADDRESS(glXGetProcAddress, const unsigned char*)
PROC_ADDRESS(glXGetProcAddressARB, const unsigned char*)
PROC_ADDRESS(eglGetProcAddress, const char*)

static void Log(const char* format, unsigned long draws, unsigned long states)
{
    /* Opened with the first line to be written, so a process that logs nothing creates no file. */
    if (!s_log)
    {
        /* An unset or empty variable means no log. The caller has already taken its counts by
           then, so the counters still restart at each frame. */
        const char* path = getenv("VANTOR_GL_DRAW_LOG");
        if (!path || !*path) return;
        /* Mode "w" empties an existing file, so the log holds one run and not the lines of an
           earlier one. */
        s_log = fopen(path, "w");
        /* A failed open leaves s_log NULL: this line is dropped and the next frame tries again. */
        if (!s_log) return;
    }
    /* Each format passed in has to hold exactly two %lu, draws first and states second, as both
       callers' formats do. */
    fprintf(s_log, format, draws, states);
}

/* Closes the current frame. After 500 draws and 12 state calls it writes "500 12", and the next
   frame starts from zero for both. */
static void LogFrame(void)
{
    /* Reads and zeroes in one step. With a separate read and store, a call counted by another
       thread in between would vanish; this way it falls into this frame or the next. */
    const unsigned long draws = __atomic_exchange_n(&s_draws, 0, __ATOMIC_RELAXED);
    /* The exchange is an argument, so it runs before Log can return early, and the state count
       restarts even when there is no log. */
    Log("%lu %lu\n", draws, __atomic_exchange_n(&s_states, 0, __ATOMIC_RELAXED));
}

/* Chooses which of two calls closes a frame. SDL_GL_SwapWindow and glReadPixels test it in
   opposite senses, so one presented picture that is also read back is not logged twice. */
static int EndsFrameOnRead(void)
{
    const char* end = getenv("VANTOR_GL_FRAME_END");
    /* Only the exact text "read" switches modes; an unset variable or another value leaves the
       swap as the end of the frame. */
    return end && strcmp(end, "read") == 0;
}

/* The window is only handed on, so an untyped pointer stands for SDL's own type and no SDL header
   is needed. */
void SDL_GL_SwapWindow(void* window)
{
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))Next("SDL_GL_SwapWindow");
    /* Logged before the real swap, so counted calls made during the swap belong to the next frame. */
    if (!EndsFrameOnRead()) LogFrame();
    if (real) real(window);
}

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p)
{
    /* StandIn may already have stored the loader's pointer here; the next library's symbol is used
       only when it has not. */
    if (!s_glReadPixels) s_glReadPixels = (glReadPixels_fn)Next("glReadPixels");
    /* The line is written before the read, so it holds the calls that drew the picture being read
       back. */
    if (EndsFrameOnRead()) LogFrame();
    if (s_glReadPixels) s_glReadPixels(x, y, w, h, f, t, p);
}

/* Runs when the process exits normally or the library is unloaded, after the last frame has been
   logged. */
__attribute__((destructor)) static void Finish(void)
{
    /* Goes through Log, so a run that never ended a frame still opens the file and leaves its
       "end" line. The totals here are only what came after the last logged frame: "end 0 0" when
       nothing did. */
    Log("end %lu %lu\n", s_draws, s_states);
    /* Closing writes out the lines that stdio still holds in its buffer. The test is needed
       because s_log is NULL without a path or after a failed open. */
    if (s_log) fclose(s_log);
    s_log = NULL;
}
