// Skeleton sprites and the skeleton state of an instance, over our skeleton runtime
// (src/Linux/Skeleton). CSkeletonSprite owns a sprite's atlas and skeleton data: it loads them from
// the game data (scrambled texts and one embedded PNG page) or from files, lists them into
// ds_lists and draws posed skeletons as textured triangles. CSkeletonInstance is one instance's
// posed skeleton, animation tracks, mixes, skin, sprite-made attachments and bounding polygons;
// the instance's image index drives its animation. Main thread only.
#pragma once
#include "Sprite/Sprite_Class.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
struct SkAtlas;
struct SkAtlasPage;
struct SkAttachment;
struct SkSkeletonData;
struct SkSkeleton;
struct SkBounds;
struct SkAnimation;
struct SkAnimationState;
struct SkAnimationStateData;

// Where the page callback takes its image from while game data is loading (null: from files).
struct SkeletonImageSource
{
    const uint8_t* image;
    uint32_t length;
    int32_t width, height;
};
extern SkeletonImageSource g_SkeletonImageSource;

// The runtime's page callback: a texture page from the embedded image or from the page's file.
void SkeletonPage_CreateTexture(SkAtlasPage& page, const char* path);
// Whole files through the file layer: the save area first, then the program area.
uint8_t* Skeleton_ReadFile(const char* path, int32_t* size);

class CSkeletonSprite
{
  public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // From the kind data of an SPRT record: the scrambled description (L bytes), the scrambled
    // atlas (A bytes) and the page PNG (I bytes) back to back at `texts`. The texts are copied
    // before unscrambling, so the game data stays as loaded. False (logged) when either does not
    // parse.
    bool LoadFromData(const uint8_t* texts, uint32_t L, uint32_t A, uint32_t I, int32_t W, int32_t H);
    // "<folder>/<name>.<ext>": the atlas "<folder>/<name>.atlas" and the skeleton
    // "<folder>/<name>.json" beside it.
    bool LoadFromPath(const char* path);
    bool LoadFromFiles(const char* name, const char* folder);
    bool IsValid() const { return atlas && data; }
    const SkSkeletonData* Data() const { return data; }
    // Lives exactly as long as the loaded data: a state made from the data holds it weakly and so
    // learns when the data is gone (the sprite deleted, replaced, assigned over or loaded again).
    std::weak_ptr<const void> Lifetime() const { return life; }

    // Append to ds_list `list` (nothing when it names no list).
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;

    void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha) const;
    void DrawTime(const char* animation, const char* skin, double time, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                       float angle) const;
    // The skeleton branch of sprite drawing: the instance being drawn poses its own state.
    void DrawInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) const;

    static void DrawSkeleton(const SkSkeleton& skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const SkBounds& bounds);
    // The vertex colour of a slot (ARGB) under the skeleton's colour, the blend colour
    // (0x00BBGGRR) and alpha.
    static uint32_t VertexColour(const SkSkeleton& skeleton, int32_t slot, uint32_t colour, float alpha);

  private:
    void Release();
    SkAtlas* atlas = nullptr;
    SkSkeletonData* data = nullptr;
    std::shared_ptr<const void> life; // set while data is loaded
};

// A skeleton pose: the image index and the instance's placement.
struct SkeletonPose
{
    int32_t frame;
    float x, y, xscale, yscale, angle;
};

class CSkeletonInstance
{
  public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    explicit CSkeletonInstance(const SkSkeletonData* skeletonData);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Pose(const SkeletonPose& pose, CInstance* instance);

    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    const char* GetAnimationName(int32_t track) const;
    float GetAnimationDuration(const char* name) const;
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int32_t track);
    // Frames of one loop of the current animation at the room speed (0 without one).
    int32_t FramesPerLoop() const;

    void SetSkin(const char* name);
    const char* GetSkinName() const;
    void SetAttachment(const char* slot, const char* name);
    const char* GetAttachment(const char* slot) const;
    void CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xscale,
                          float yscale, float rotation);

    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    bool GetBoundingBox(SpriteRect* out, const SkeletonPose& pose);
    bool CollidePoint(const SkeletonPose& pose, float px, float py);
    bool CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollideEllipse(const SkeletonPose& pose, const SpriteRect& rect);
    bool CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other, const SkeletonPose& otherPose);
    bool CollideSpriteMask(const SkeletonPose& pose, const CSprite* sprite, const SpriteRect& box, int32_t frame,
                           float x, float y, float xscale, float yscale, float angle);

    void CopyFrom(CSkeletonInstance& other);
    // True when the sprite data this state was made from (or copied from a state made from) has
    // been freed: nothing of the state may be read any more, only deleted.
    bool Orphaned() const { return tracked && source.expired(); }

    SkSkeleton* Skeleton() const { return skeleton.get(); }
    const SkBounds& Bounds() const { return *bounds; }
    const SkAnimation* CurrentAnimation() const { return current; }

    int32_t frame = 0;
    bool drawCollision = false;
    float setupScaleX = 1, setupScaleY = 1;

  private:
    // A region attachment made from a sprite frame, with what it was made from (for copies).
    struct MadeAttachment
    {
        std::string name, pageName;
        int32_t texturePage;
        float width, height, left, top, right, bottom, x, y, xscale, yscale, rotation;
        std::unique_ptr<SkAtlas> atlas;
        std::unique_ptr<SkAttachment> attachment;
    };
    void Init(const SkSkeletonData* skeletonData);
    void MakeRegionAttachment(const MadeAttachment& from);
    bool PixelInBounds(int32_t i, int32_t j) const;

    std::vector<MadeAttachment> made;
    std::unique_ptr<SkSkeleton> skeleton;
    std::unique_ptr<SkBounds> bounds;
    const SkAnimation* current = nullptr;
    std::unique_ptr<SkAnimationStateData> stateData;
    std::unique_ptr<SkAnimationState> state;
    const SkSkeletonData* data = nullptr;
    // The data's lifetime token, for states made from a sprite (tracked); a state made straight
    // from data is used only while its caller holds that data.
    std::weak_ptr<const void> source;
    bool tracked = false;
};

// The room speed that turns frames into animation time (30 without a room).
int32_t Skeleton_RoomSpeed();
