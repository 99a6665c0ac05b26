// Our skeleton runtime: texture atlases (our atlas text), skeleton data (our skeleton JSON, read
// with json-c), posed skeletons with world transforms, bounding polygons, and animation tracks with
// cross-fades. The formats are described in docs/skeleton-formats.md.
//
// Conventions: data coordinates are y-up with counter-clockwise degrees; the skeleton's own
// transform (x, y, flips) and the y-down switch (Sk_SetYDown) map them to the room. Everything that
// reads outside text checks it whole and answers null with an error text; nothing here aborts.
// Texture pages are the engine's page ids, reached through the page callback. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Name lookups of the readers and the posing code: hashed, so a file of many bones, slots,
// regions or attachments reads in time linear in its size. Found without copying the name.
struct SkNameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using SkNameIndex = std::unordered_map<std::string, int32_t, SkNameHash, std::equal_to<>>;

// --- Atlas -----------------------------------------------------------------------------------------
struct SkAtlasPage
{
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = -1; // renderer object: an engine texture page id, -1 for none
};

struct SkAtlasRegion
{
    std::string name;
    int32_t page = 0; // index into the atlas's pages
    int32_t x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0; // left, top, right, bottom texture coordinates
};

struct SkAtlas
{
    std::vector<SkAtlasPage> pages;
    std::vector<SkAtlasRegion> regions; // appended through AddRegion only
    // The first region of that name; null for none.
    const SkAtlasRegion* FindRegion(const char* name) const;
    void AddRegion(SkAtlasRegion region);

  private:
    SkNameIndex m_regionIndex;
};

// Called once per page as it is read, with the page's path (folder + page name); it may set the
// page's texture and size. Regions after it take their texture coordinates from that size.
using SkPageCreateFn = void (*)(SkAtlasPage& page, const char* path);
using SkFileReadFn = uint8_t* (*)(const char* path, int32_t* size); // block to free with MemoryManager_Free

// Null (with the reason in `error` when given) for a text that does not parse.
SkAtlas* SkAtlas_CreateFromText(const char* text, size_t length, const char* folder, SkPageCreateFn createPage,
                                std::string* error = nullptr);
SkAtlas* SkAtlas_CreateFromFile(const char* path, SkFileReadFn read, SkPageCreateFn createPage,
                                std::string* error = nullptr);
void SkAtlas_Dispose(SkAtlas* atlas);

// --- Skeleton data ------------------------------------------------------------------------------
enum SkAttachmentType : int32_t
{
    SK_ATTACHMENT_REGION = 0,
    SK_ATTACHMENT_BOUNDING_BOX = 1,
    SK_ATTACHMENT_MESH = 2,
    SK_ATTACHMENT_WEIGHTED_MESH = 3,
};

struct SkAttachment
{
    SkAttachmentType type = SK_ATTACHMENT_REGION;
    std::string name;
    std::string path;
    int32_t texture = -1; // engine texture page of the region's atlas page
    // Region: placement on its bone, size, the four local corners (bottom-left, top-left,
    // top-right, bottom-right; UpdateOffset) and their texture coordinates.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};
    float uvs[8] = {};
    // Polygons and meshes: vertexCount vertices; local (x, y) pairs for bounding boxes and meshes,
    // for weighted meshes the influences of each vertex (bones/weights below).
    int32_t vertexCount = 0;
    std::vector<float> vertices;
    std::vector<float> meshUVs; // 2 per vertex, atlas coordinates
    std::vector<int32_t> triangles;
    // Weighted: per vertex, influence count n, then n (bone index, x, y, weight) rows.
    std::vector<int32_t> influenceCounts;
    std::vector<int32_t> influenceBones;
    std::vector<float> influences; // x, y, weight per influence

    // The region's local corners from its placement and size.
    void UpdateOffset();
};

struct SkBoneData
{
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SkSlotData
{
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachment; // setup attachment name; empty for none
};

struct SkSkin
{
    std::string name;
    struct Entry
    {
        int32_t slot;
        std::string name;
        std::unique_ptr<SkAttachment> attachment;
    };
    std::vector<Entry> entries; // appended through Add only
    // The first attachment of that slot and name; null for none.
    const SkAttachment* Get(int32_t slot, const char* name) const;
    void Add(int32_t slot, const char* name, std::unique_ptr<SkAttachment> attachment);

  private:
    // Slot and name to the entry's index; looked up by a view, without copying the name.
    struct Key
    {
        int32_t slot;
        std::string name;
    };
    struct KeyView
    {
        int32_t slot;
        std::string_view name;
    };
    struct KeyHash
    {
        using is_transparent = void;
        size_t operator()(const KeyView& k) const
        {
            return std::hash<std::string_view>{}(k.name) ^ (size_t(uint32_t(k.slot)) * 0x9E3779B97F4A7C15ull);
        }
        size_t operator()(const Key& k) const { return (*this)(KeyView{k.slot, k.name}); }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        static KeyView View(const Key& k) { return {k.slot, k.name}; }
        static KeyView View(const KeyView& k) { return k; }
        template <class A, class B> bool operator()(const A& a, const B& b) const
        {
            const KeyView x = View(a), y = View(b);
            return x.slot == y.slot && x.name == y.name;
        }
    };
    std::unordered_map<Key, size_t, KeyHash, KeyEqual> m_index;
};

enum SkTimelineKind : int32_t
{
    SK_TIMELINE_ROTATE,
    SK_TIMELINE_TRANSLATE,
    SK_TIMELINE_SCALE,
    SK_TIMELINE_COLOR,
    SK_TIMELINE_ATTACHMENT,
};

struct SkTimeline
{
    SkTimelineKind kind = SK_TIMELINE_ROTATE;
    int32_t target = 0; // bone or slot index
    std::vector<float> times;
    std::vector<float> values; // 1 (rotate), 2 (translate, scale) or 4 (colour) per key
    std::vector<uint8_t> stepped; // 1: hold this key's value until the next key
    std::vector<std::string> names; // attachment keys; empty for none
};

struct SkAnimation
{
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
};

struct SkSkeletonData
{
    std::vector<SkBoneData> bones; // appended through AddBone only
    std::vector<SkSlotData> slots; // appended through AddSlot only
    std::vector<std::unique_ptr<SkSkin>> skins;
    SkSkin* defaultSkin = nullptr;
    std::vector<SkAnimation> animations;

    // Index of the bone (slot) of that name; -1 for none.
    int32_t FindBone(const char* name) const;
    int32_t FindSlot(const char* name) const;
    const SkSkin* FindSkin(const char* name) const;
    const SkAnimation* FindAnimation(const char* name) const;
    // Appends a bone (slot); false, appending nothing, when its name is taken.
    bool AddBone(SkBoneData bone);
    bool AddSlot(SkSlotData slot);

  private:
    SkNameIndex m_boneIndex, m_slotIndex;
};

// Reads skeleton data over an atlas (region and mesh attachments take their regions from it).
// Null with the reason in `error` for text that does not parse or names what is not there.
SkSkeletonData* SkSkeletonData_Read(const char* text, size_t length, const SkAtlas* atlas, std::string* error);
SkSkeletonData* SkSkeletonData_ReadFile(const char* path, SkFileReadFn read, const SkAtlas* atlas,
                                        std::string* error);
void SkSkeletonData_Dispose(SkSkeletonData* data);

// A region attachment made in code for a region of a (one-page) atlas.
std::unique_ptr<SkAttachment> SkAttachment_CreateRegion(const char* name, const SkAtlas& atlas,
                                                        const SkAtlasRegion& region);

// --- Posed skeletons ----------------------------------------------------------------------------
// The y-down switch every world transform reads (set before posing for the screen).
void Sk_SetYDown(bool yDown);
bool Sk_GetYDown();

struct SkBone
{
    const SkBoneData* data;
    int32_t parent;
    float x, y, rotation, scaleX, scaleY; // local, current
    // World: (wx, wy) = (a x + b y + worldX, c x + d y + worldY) for a bone-local (x, y).
    float a, b, c, d, worldX, worldY;
    float WorldRotation() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
};

struct SkSlot
{
    const SkSlotData* data;
    int32_t bone;
    float r, g, b, a;
    const SkAttachment* attachment;
};

struct SkSkeleton
{
    const SkSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots; // in draw order
    const SkSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

    explicit SkSkeleton(const SkSkeletonData* skeletonData);
    void UpdateWorldTransform();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // A name not in the data changes nothing (false).
    bool SetSkinByName(const char* name);
    // The attachment of that name for the slot: in the current skin, then the default skin.
    const SkAttachment* GetAttachment(int32_t slot, const char* name) const;
};

// World vertices: a region gives 8 floats (its four corners from its slot's bone), a mesh or a
// weighted mesh or a bounding box 2 per vertex. `out` holds at least 8 or 2 x vertexCount floats.
void SkAttachment_ComputeWorldVertices(const SkAttachment& attachment, const SkSkeleton& skeleton,
                                       const SkSlot& slot, float* out);

// --- Bounds -------------------------------------------------------------------------------------
struct SkBounds
{
    std::vector<const SkAttachment*> boxes;
    std::vector<std::vector<float>> polygons; // world (x, y) pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // The bounding-box attachments of the posed skeleton, and their box when asked.
    void Update(const SkSkeleton& skeleton, bool updateBox);
    // The first polygon holding the point (even-odd rule), or null.
    const SkAttachment* ContainsPoint(float x, float y) const;
    // The first polygon an edge of which the segment meets, or null.
    const SkAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
};
// True when the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) share a point.
bool Sk_SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

// --- Animation ----------------------------------------------------------------------------------
// Poses the skeleton with the animation at `time` (wrapped when looping), blended by alpha.
void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton& skeleton, float time, bool loop, float alpha);

struct SkAnimationStateData
{
    struct Mix
    {
        const SkAnimation* from;
        const SkAnimation* to;
        float duration;
    };
    const SkSkeletonData* data;
    std::vector<Mix> mixes;
    explicit SkAnimationStateData(const SkSkeletonData* skeletonData) : data(skeletonData) {}
    // False when either animation is missing.
    bool SetMix(const char* from, const char* to, float duration);
    void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
};

enum SkEventType : int32_t
{
    SK_EVENT_START,
    SK_EVENT_END,
    SK_EVENT_COMPLETE,
};

struct SkTrackEntry
{
    const SkAnimation* animation = nullptr;
    bool loop = true;
    float time = 0;
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<SkTrackEntry> previous; // the entry being faded out
};

struct SkAnimationState;
using SkListener = void (*)(SkAnimationState* state, int32_t track, SkEventType type);

struct SkAnimationState
{
    // Tracks beyond this are refused: a script's track number must not size memory.
    static constexpr int32_t kMaxTracks = 64;
    const SkAnimationStateData* data;
    std::vector<std::unique_ptr<SkTrackEntry>> tracks;
    void* rendererObject = nullptr;
    SkListener listener = nullptr;

    explicit SkAnimationState(const SkAnimationStateData* stateData) : data(stateData) {}
    int32_t TrackCount() const { return int32_t(tracks.size()); }
    const SkTrackEntry* GetCurrent(int32_t track) const;
    // Null (nothing set) for a track outside 0 .. kMaxTracks - 1 or no animation.
    SkTrackEntry* SetAnimation(int32_t track, const SkAnimation* animation, bool loop);
    void Update(float delta);
    void Apply(SkSkeleton& skeleton) const;
    void ClearTrack(int32_t track);
};

// The scramble of skeleton texts stored in game data: each byte is XORed with an 8-bit running key
// that starts at kSkScrambleSeed and after each byte becomes key * 5 + 0x3B (mod 256). Scrambling
// and unscrambling are the same operation.
constexpr uint8_t kSkScrambleSeed = 0xA7;
void Sk_Scramble(uint8_t* bytes, size_t length);
