// The GL programs that stand in for the fixed-function stage: one program per combination of
// the fixed-function state that a draw actually uses, compiled on first use and kept. Each is the
// one GLSL template with that state fixed at compile time, so it holds only the code its state
// needs; the reference program is the same template with every choice left to uniforms (the
// pixels of each cached program equal the reference's for the same state). User shaders do not
// come through here. Main thread only; only src/Linux includes this (it names GL types).
#pragma once
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>

struct GR_VertexElement;

// Attribute locations, one table for the built-in layouts, user formats and user programs:
// position 0, normal 1, colour 2, texture coordinate n at 3 + n (n < 8), and every other element
// 11, 12, ... in format order; an element with no location left (past 15) gets -1.
void GLAttribute_Locations(const GR_VertexElement* elements, int count, int* locations);
constexpr int kGLAttributePosition = 0, kGLAttributeNormal = 1, kGLAttributeColour = 2, kGLAttributeTexCoord = 3,
              kGLAttributeOther = 11, kGLAttributeLimit = 16;

// The fixed-function state of one draw, as the device mirrors it.
struct GLFixedState
{
    bool flat;           // flat shading (first vertex)
    bool textured;       // a texture is bound to stage 0
    bool modulate;       // texture times diffuse (else the texture alone)
    bool alphaTest;      // with alphaFunc 1 (never) .. 8 (always)
    uint32_t alphaFunc;  //
    bool fog;            // fog enabled
    uint32_t tableFog;   // 0 none, 1 exp, 2 exp2, 3 linear (wins over vertex fog)
    uint32_t vertexFog;  // the same values
    bool rangeFog;       // vertex fog by eye distance instead of eye depth
    bool lighting;       // ambient plus the lights that are on
    uint8_t lightOn;     // bit n: light n is on
    uint8_t lightPoint;  // bit n: light n is a point light (else directional)
    bool secondOutput;   // the blend factors read the program's second colour
    bool screenLinear;   // every vertex reaches clip space with w exactly 1 and unclipped: the
                         // varyings interpolate in screen space (noperspective), the same bits
};

// The program key: the state above with every choice that cannot change a pixel folded away
// (alpha test "always" is no test, fog without a mode is no fog, lights only with lighting).
uint32_t GLProgram_Key(const GLFixedState& state);
// The key of the reference program (all choices made by uniforms at run time).
constexpr uint32_t kGLReferenceProgramKey = 0x80000000u;

// Uniform groups a program uploads only when the device's copy has changed since it last did.
enum GLUniformGroup
{
    GL_GROUP_TRANSFORM, // world-view, projection (and whether fog runs by depth)
    GL_GROUP_LIGHTS,    // ambient and the eight lights
    GL_GROUP_FOG,       // fog range, density and colour
    GL_GROUP_ALPHA,     // alpha reference
    GL_GROUP_COUNT
};

struct GLProgram
{
    uint32_t key = 0;
    GLuint id = 0;
    GLint worldView, view, projection, ambient, lightColour, lightPosition, lightRange, fogParams, fogOrtho, fogColour,
        alphaRef, texture;
    // The reference program's mode uniforms (-1 in cached programs).
    GLint lighting, lightOn, vertexFogMode, rangeFog, hasTexture, modulate, alphaTest, alphaFunc, tableFogMode,
        fogOn;
    // What was last uploaded: the device's version of each group, and the projection form (the
    // device's m_uploadProjection index).
    uint32_t uploaded[GL_GROUP_COUNT] = {};
    int projectionForm = -1;
    // The transform group's matrices as last uploaded (valid once `sentMatrices`): a new version
    // of the group often changes only the world matrix (a model moved to its place and back),
    // and a matrix equal to what the program holds is not sent again.
    bool sentMatrices = false;
    float sentWorldView[16] = {}, sentView[16] = {}, sentProjection[16] = {};
    int sentFogOrtho = -1;
};

// A small cache of compiled programs by key.
class CGLProgramCache
{
  public:
    CGLProgramCache() = default;
    CGLProgramCache(const CGLProgramCache&) = delete;
    CGLProgramCache& operator=(const CGLProgramCache&) = delete;
    ~CGLProgramCache() = default; // GL objects go with Release, while the context is current

    // The program for the key, compiled on first use; null (with a reason) when it cannot be built.
    GLProgram* Get(uint32_t key, std::string& error);
    int Count() const { return m_count; }
    // Deletes every program (the context must be current).
    void Release();

  private:
    static constexpr int kCapacity = 64;
    GLProgram m_programs[kCapacity];
    int m_count = 0;
    int m_nextEvicted = 0; // when full, the oldest entry goes first
};
