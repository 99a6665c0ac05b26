// The fixed-function programs (see GraphicsM_Programs.h). One GLSL template serves every
// program: compiled with FIXED and the state's values as macros, each choice is a constant that
// the compiler folds away; compiled without, each choice reads a uniform (the reference program).
// Both forms run the same arithmetic in the same order, so their pixels agree exactly.
#include "Linux/GraphicsM_Programs.h"

#include "Graphics/Graphics_Device.h"

#include <cstdio>

namespace
{
// Turns a draw's fixed-function state into a linked GL program. GLProgram_Key packs the state into
// 32 bits, CGLProgramCache::Get looks that key up, and on a miss Build puts the macros from
// Defines in front of this template and the fragment one. In this stage lighting replaces only
// rgb, so alpha stays the vertex's own. The fog factor is the share of the surface colour that
// survives: with linear fog from 100 to 500, distance 200 gives (500 - 200) / 400 = 0.75.
const char* kVertexTemplate = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aUV;
uniform mat4 uWorldView;
uniform mat4 uView;
uniform mat4 uProjection;
uniform vec4 uAmbient;
uniform vec4 uLightColour[8];
uniform vec4 uLightPosition[8];   // w: 0 directional (xyz = direction), 1 point
uniform float uLightRange[8];
uniform vec3 uFogParams;          // start, end, density
#ifdef FIXED
#define LIGHT_ON(i) (((LIGHT_MASK >> (i)) & 1) != 0)
#define LIGHT_POINT(i) (((POINT_MASK >> (i)) & 1) != 0)
#else
uniform bool uLighting;
uniform bool uLightOn[8];
uniform int uVertexFogMode;       // 0 none, 1 exp, 2 exp2, 3 linear
uniform bool uRangeFog;
#define LIGHTING uLighting
#define LIGHT_ON(i) uLightOn[i]
#define LIGHT_POINT(i) (uLightPosition[i].w != 0.0)
#define VERTEX_FOG uVertexFogMode
#define RANGE_FOG uRangeFog
#endif
SHADE out vec4 vColour;
INTERP out vec2 vUV;
INTERP out float vEyeDepth;
INTERP out float vVertexFog;
void main()
{
    vec4 eye = uWorldView * vec4(aPosition, 1.0);
    gl_Position = uProjection * eye;
    vec4 colour = aColour;
    if (LIGHTING)
    {
        // The fixed-function formula with a white material: the vertex colour times the sum of
        // each light's colour x N.L (point lights x 1 / (1 + d / range), none beyond the range),
        // plus the ambient state. Lights are given in world space.
        vec3 n = normalize(mat3(uWorldView) * aNormal);
        vec3 diffuse = vec3(0.0);
        for (int i = 0; i < 8; ++i)
        {
            if (!LIGHT_ON(i)) continue;
            vec3 l;
            float attenuation = 1.0;
            if (!LIGHT_POINT(i))
                l = -normalize(mat3(uView) * uLightPosition[i].xyz);
            else
            {
                vec3 p = (uView * vec4(uLightPosition[i].xyz, 1.0)).xyz - eye.xyz;
                float d = length(p);
                if (d > uLightRange[i]) continue;
                l = p / max(d, 1e-6);
                if (uLightRange[i] > 0.0) attenuation = 1.0 / (1.0 + d / uLightRange[i]);
            }
            diffuse += uLightColour[i].rgb * max(dot(n, l), 0.0) * attenuation;
        }
        colour.rgb = clamp(aColour.rgb * diffuse + uAmbient.rgb, 0.0, 1.0);
    }
    vColour = colour;
    vUV = aUV;
    vEyeDepth = eye.z;
    float distance = RANGE_FOG ? length(eye.xyz) : eye.z;
    vVertexFog = 1.0;
    if (VERTEX_FOG == 3)
        vVertexFog = clamp((uFogParams.y - distance) / (uFogParams.y - uFogParams.x), 0.0, 1.0);
    else if (VERTEX_FOG == 1)
        vVertexFog = exp(-uFogParams.z * distance);
    else if (VERTEX_FOG == 2)
        vVertexFog = exp(-(uFogParams.z * distance) * (uFogParams.z * distance));
}
)";

// The order matters: texture, then alpha test, then fog. The test sees the textured alpha, and fog
// changes only rgb. Alpha is rounded to a whole 0..255 value before the compare, so 0.5 becomes
// floor(127.5 + 0.5) = 128, which passes "equal" against a reference of 128 and fails "greater".
// Table fog is worked out per pixel and replaces the interpolated vertex factor. The second output
// repeats the final colour as the second blend source.
const char* kFragmentTemplate = R"(
SHADE in vec4 vColour;
INTERP in vec2 vUV;
INTERP in float vEyeDepth;
INTERP in float vVertexFog;
uniform sampler2D uTexture;
uniform int uAlphaRef;
uniform bool uFogOrtho;
uniform vec3 uFogParams;
uniform vec4 uFogColour;
#ifdef FIXED
#define HAS_TEXTURE (TEXTURE_MODE != 0)
#define MODULATE (TEXTURE_MODE == 2)
#define ALPHA_TEST (ALPHA_FUNC != 0)
#define FOG_ON (TABLE_FOG != 0 || VERTEX_FOG != 0)
#else
uniform bool uHasTexture;
uniform bool uModulate;
uniform bool uAlphaTest;
uniform int uAlphaFunc;           // 1 never .. 8 always
uniform int uTableFogMode;        // 0 none (vertex fog or off), 1 exp, 2 exp2, 3 linear
uniform bool uFogOn;
#define HAS_TEXTURE uHasTexture
#define MODULATE uModulate
#define ALPHA_TEST uAlphaTest
#define ALPHA_FUNC uAlphaFunc
#define TABLE_FOG uTableFogMode
#define FOG_ON uFogOn
#define SECOND_OUTPUT 1
#endif
layout(location = 0, index = 0) out vec4 oColour;
#if SECOND_OUTPUT
layout(location = 0, index = 1) out vec4 oColour2;
#endif
bool Compare(int f, int a, int r)
{
    if (f == 1) return false;
    if (f == 2) return a < r;
    if (f == 3) return a == r;
    if (f == 4) return a <= r;
    if (f == 5) return a > r;
    if (f == 6) return a != r;
    if (f == 7) return a >= r;
    return true;
}
void main()
{
    vec4 c = vColour;
    if (HAS_TEXTURE)
    {
        vec4 t = texture(uTexture, vUV);
        c = MODULATE ? t * vColour : t;
    }
    if (ALPHA_TEST && !Compare(ALPHA_FUNC, int(floor(c.a * 255.0 + 0.5)), uAlphaRef)) discard;
    if (FOG_ON)
    {
        float f = vVertexFog;
        if (TABLE_FOG != 0)
        {
            float d = uFogOrtho ? gl_FragCoord.z : vEyeDepth;
            if (TABLE_FOG == 3)
                f = clamp((uFogParams.y - d) / (uFogParams.y - uFogParams.x), 0.0, 1.0);
            else if (TABLE_FOG == 1)
                f = exp(-uFogParams.z * d);
            else
                f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
        }
        c.rgb = mix(uFogColour.rgb, c.rgb, f);
    }
    oColour = c;
#if SECOND_OUTPUT
    oColour2 = c;
#endif
}
)";

// Key layout (bit 31 marks the reference program).
enum : uint32_t
{
    // Fields must not overlap, and GLProgram_Key and Defines must agree on them. KEY_FLAT is also
    // honoured next to the reference bit, because an interpolation qualifier cannot be chosen by a
    // uniform.
    KEY_FLAT = 1u << 0,
    KEY_TEXTURE_SHIFT = 1,    // 2 bits: 0 none, 1 the texture alone, 2 modulated
    KEY_ALPHA_SHIFT = 3,      // 3 bits: 0 no test, else the compare function 1..7
    KEY_TABLE_FOG_SHIFT = 7,  // 2 bits
    KEY_VERTEX_FOG_SHIFT = 9, // 2 bits
    // Set only together with a vertex fog mode, so it never splits programs that draw alike.
    KEY_RANGE_FOG = 1u << 11, //
    KEY_SECOND_OUTPUT = 1u << 12,
    KEY_LIGHTING = 1u << 13,
    KEY_LIGHT_ON_SHIFT = 14,    // 8 bits
    // A subset of the light-on bits; the field ends at bit 29, just below KEY_SCREEN_LINEAR.
    KEY_LIGHT_POINT_SHIFT = 22, // 8 bits
    KEY_SCREEN_LINEAR = 1u << 30
};

// Shifts the field down to bit 0 and then masks it, so the mask is given unshifted: key 0x1AC with
// shift 3 and mask 7 gives 53 & 7 = 5.
uint32_t Field(uint32_t key, int shift, uint32_t mask)
{
    return (key >> shift) & mask;
}

// The macros that fix a keyed program's state.
std::string Defines(uint32_t key)
{
    // The reference program gets only the two qualifiers. Without FIXED the template declares the
    // mode uniforms and defines the remaining macros itself, so defining them here as well would
    // clash.
    if (key & kGLReferenceProgramKey)
        return (key & KEY_FLAT) ? "#define SHADE flat\n#define INTERP\n" : "#define SHADE\n#define INTERP\n";
    const bool lighting = (key & KEY_LIGHTING) != 0;
    // With w exactly 1 at every vertex perspective interpolation multiplies by 1 / 1: screen-space
    // interpolation gives the same bits without the per-pixel division.
    const char* interp = (key & KEY_SCREEN_LINEAR) ? "noperspective" : "";
    char text[512];
    // SHADE prefers flat over noperspective, as a flat colour is not interpolated at all.
    // RANGE_FOG and LIGHTING are spelled true or false because GLSL conditions take no integers,
    // while SECOND_OUTPUT must be a number because the template tests it with #if.
    std::snprintf(text, sizeof text,
                  "#define SHADE %s\n#define INTERP %s\n#define FIXED 1\n"
                  "#define TEXTURE_MODE %u\n#define ALPHA_FUNC %u\n"
                  "#define TABLE_FOG %u\n#define VERTEX_FOG %u\n#define RANGE_FOG %s\n#define SECOND_OUTPUT %d\n"
                  "#define LIGHTING %s\n#define LIGHT_MASK %u\n#define POINT_MASK %u\n",
                  (key & KEY_FLAT) ? "flat" : interp, interp, Field(key, KEY_TEXTURE_SHIFT, 3),
                  Field(key, KEY_ALPHA_SHIFT, 7), Field(key, KEY_TABLE_FOG_SHIFT, 3),
                  Field(key, KEY_VERTEX_FOG_SHIFT, 3), (key & KEY_RANGE_FOG) ? "true" : "false",
                  (key & KEY_SECOND_OUTPUT) ? 1 : 0, lighting ? "true" : "false",
                  Field(key, KEY_LIGHT_ON_SHIFT, 0xFF), Field(key, KEY_LIGHT_POINT_SHIFT, 0xFF));
    return text;
}

// Writes `error` only on failure, with the driver's log cut to 1023 characters.
bool CompileShader(GLuint shader, const std::string& source, std::string& error)
{
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = log;
    }
    return ok != 0;
}

// Builds into a slot whose old GL program must already be deleted, since the id is overwritten
// here. On failure it returns false with p.id 0 and the compile or link log in `error`. On success
// the new program is left current in the GL context.
bool Build(GLProgram& p, uint32_t key, std::string& error)
{
    const std::string defines = Defines(key);
    // GLSL wants #version ahead of everything else, so the macros follow it and the templates
    // carry no version line.
    const std::string header = "#version 330 core\n" + defines;
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    // The && stops at the first failing stage, so a vertex shader's log is not overwritten by the
    // fragment shader's.
    const bool compiled = CompileShader(vs, header + kVertexTemplate, error) &&
                          CompileShader(fs, header + kFragmentTemplate, error);
    // A reused slot must forget what its former program had been sent; otherwise the upload
    // records would claim that the new program already holds those uniforms.
    p = GLProgram{};
    p.key = key;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    if (compiled) glLinkProgram(p.id);
    // An attached shader is only marked for deletion: GL frees it when the program goes, so
    // nothing has to keep the shader ids.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    if (compiled) glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        if (compiled)
        {
            char log[1024] = {};
            glGetProgramInfoLog(p.id, sizeof(log), nullptr, log);
            error = log;
        }
        glDeleteProgram(p.id);
        p.id = 0;
        return false;
    }
    // A uniform that the fixed macros made unused has location -1, and GL silently ignores uploads
    // to -1. The same lookups therefore serve every program. For an array the plain name gives the
    // location of element 0.
    auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.worldView = u("uWorldView");
    p.view = u("uView");
    p.projection = u("uProjection");
    p.ambient = u("uAmbient");
    p.lightColour = u("uLightColour");
    p.lightPosition = u("uLightPosition");
    p.lightRange = u("uLightRange");
    p.fogParams = u("uFogParams");
    p.fogOrtho = u("uFogOrtho");
    p.fogColour = u("uFogColour");
    p.alphaRef = u("uAlphaRef");
    p.texture = u("uTexture");
    p.lighting = u("uLighting");
    p.lightOn = u("uLightOn");
    p.vertexFogMode = u("uVertexFogMode");
    p.rangeFog = u("uRangeFog");
    p.hasTexture = u("uHasTexture");
    p.modulate = u("uModulate");
    p.alphaTest = u("uAlphaTest");
    p.alphaFunc = u("uAlphaFunc");
    p.tableFogMode = u("uTableFogMode");
    p.fogOn = u("uFogOn");
    // The sampler never changes unit: set it once.
    glUseProgram(p.id);
    glUniform1i(p.texture, 0);
    return true;
}
} // namespace

// Elements claim locations in format order. The first position, normal, colour or texture
// coordinate takes its fixed place; a repeat falls through to the free range. For example
// position, texture coordinate 0 and texture coordinate 0 again give 0, 3 and 11.
void GLAttribute_Locations(const GR_VertexElement* elements, int count, int* locations)
{
    int next = kGLAttributeOther;
    bool taken[kGLAttributeLimit] = {};
    for (int i = 0; i < count; ++i)
    {
        const GR_VertexElement& e = elements[i];
        int location = -1;
        if (e.usage == 1 && e.usageIndex == 0)
            location = kGLAttributePosition;
        else if (e.usage == 3 && e.usageIndex == 0)
            location = kGLAttributeNormal;
        else if (e.usage == 2 && e.usageIndex == 0)
            location = kGLAttributeColour;
        else if (e.usage == 4 && e.usageIndex < 8)
            location = kGLAttributeTexCoord + e.usageIndex;
        if (location >= 0 && taken[location]) location = -1;
        // The fixed places end at 10 (3 + 7), so counting up from 11 cannot run into them. Five
        // elements fit here; a sixth keeps -1.
        if (location < 0 && next < kGLAttributeLimit) location = next++;
        if (location >= 0) taken[location] = true;
        locations[i] = location;
    }
}

// Equal keys must mean equal pixels, so state without effect is left out. Modulated texture (2 <<
// 1), alpha function 5 (5 << 3) and linear table fog (3 << 7) give 4 + 40 + 384 = 0x1AC.
uint32_t GLProgram_Key(const GLFixedState& s)
{
    uint32_t key = s.flat ? uint32_t(KEY_FLAT) : 0u;
    if (s.textured) key |= (s.modulate ? 2u : 1u) << KEY_TEXTURE_SHIFT;
    // "Always" (and anything out of range, which compares as always) discards nothing.
    if (s.alphaTest && s.alphaFunc >= 1 && s.alphaFunc <= 7) key |= s.alphaFunc << KEY_ALPHA_SHIFT;
    // Table fog wins over vertex fog, as on the fixed-function pipeline.
    if (s.fog && s.tableFog != 0)
        key |= (s.tableFog & 3) << KEY_TABLE_FOG_SHIFT;
    else if (s.fog && s.vertexFog != 0)
    {
        key |= (s.vertexFog & 3) << KEY_VERTEX_FOG_SHIFT;
        if (s.rangeFog) key |= KEY_RANGE_FOG;
    }
    if (s.secondOutput) key |= KEY_SECOND_OUTPUT;
    if (s.screenLinear) key |= KEY_SCREEN_LINEAR;
    // The point bits are masked by the lights that are on, so changing the kind of a dark light
    // does not compile another program.
    if (s.lighting)
        key |= KEY_LIGHTING | uint32_t(s.lightOn) << KEY_LIGHT_ON_SHIFT |
               uint32_t(s.lightPoint & s.lightOn) << KEY_LIGHT_POINT_SHIFT;
    return key;
}

// A linear search, then a build on a miss. The returned pointer refers into the cache's own array:
// a later miss may put another program in that slot, and Release deletes the program behind it.
GLProgram* CGLProgramCache::Get(uint32_t key, std::string& error)
{
    // The id test is needed because key 0 is also a real key (plain unlit, untextured drawing),
    // and a slot whose build failed holds key 0 as well.
    for (int i = 0; i < m_count; ++i)
        if (m_programs[i].key == key && m_programs[i].id) return &m_programs[i];
    int slot = m_count;
    if (m_count == kCapacity)
    {
        // Slots filled in order 0 to 63, so going round them replaces the oldest build first: the
        // 65th program takes slot 0, the 66th slot 1. A hit does not postpone eviction.
        slot = m_nextEvicted;
        m_nextEvicted = (m_nextEvicted + 1) % kCapacity;
        glDeleteProgram(m_programs[slot].id);
        m_programs[slot].id = 0;
    }
    else
        ++m_count;
    if (!Build(m_programs[slot], key, error))
    {
        m_programs[slot].key = 0;
        // Gives back the slot if it is the last one. A failed slot in the middle stays counted,
        // with id 0, until eviction comes round to it; glDeleteProgram ignores 0.
        if (slot == m_count - 1) --m_count;
        return nullptr;
    }
    return &m_programs[slot];
}

// The entries keep their old ids, but a count of 0 hides them from Get, so the cache can be filled
// again and a second call deletes nothing.
void CGLProgramCache::Release()
{
    for (int i = 0; i < m_count; ++i)
        if (m_programs[i].id) glDeleteProgram(m_programs[i].id);
    m_count = 0;
    m_nextEvicted = 0;
}
