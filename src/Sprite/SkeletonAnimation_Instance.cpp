// The skeleton state of an instance: posing from the image index, tracks and mixes, skins and
// attachments, bone maps and the collision tests over its bounding polygons (see
// SkeletonAnimation_Class.h).
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Linux/Skeleton/Skeleton.h"
#include "Object/Object_Event.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Pixel-walking tests stop after this many pixels: the boxes come from outside data and must not
// be able to stall a step.
constexpr int64_t kMaxPixels = int64_t(1) << 22;

// Registered as the track listener in Init. Its empty body means events raised by the tracks have
// no effect on the instance.
void SkeletonState_OnEvent(SkAnimationState*, int32_t, SkEventType) {}

// Truncated box limits of a float box (checked conversion).
int32_t Limit(double v)
{
    // Real_TruncToInt32OrMin brings a value with no int32 form back as an ordinary integer, so the
    // pixel loops below get defined limits whatever the polygons hold.
    return Real_TruncToInt32OrMin(v);
}

// The caller owns the returned string value and has to give it to Value_Release, as each helper
// below does once its map call is over.
Value Key(const char* text)
{
    Value v;
    Value_SetString(v, text);
    return v;
}

// An entry the map already holds is left as it is, so a map filled for one bone and passed again
// for another keeps the first bone's numbers. Callers need a fresh or emptied map to see current
// values.
void AddIfMissing(CDS_Map* map, const char* key, double real)
{
    Value k = Key(key);
    if (!map->Exists(k)) map->Add(k, Value_MakeReal(real));
    Value_Release(k);
}

void AddIfMissing(CDS_Map* map, const char* key, const char* text)
{
    Value k = Key(key);
    if (!map->Exists(k))
    {
        Value v = Key(text);
        map->Add(k, v);
        Value_Release(v);
    }
    Value_Release(k);
}

// The real of an entry when the map holds it.
bool Lookup(const CDS_Map* map, const char* key, float* out)
{
    // A missing key leaves *out untouched. SetBoneData and SetBoneState rely on this: a map
    // holding only "x" moves the bone along x and changes nothing else.
    Value k = Key(key);
    const DsMapEntry* e = map->Find(k);
    Value_Release(k);
    if (!e) return false;
    *out = float(Value_AsReal(e->value));
    return true;
}

const char* ParentName(const SkSkeletonData& data, const SkBoneData& bone)
{
    // The root has no parent: its "parent" entry is the empty text.
    return bone.parent >= 0 ? data.bones[size_t(bone.parent)].name.c_str() : "";
}
} // namespace

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite)
{
    // A null sprite, or one with nothing loaded, leaves data null and the state untracked. Such a
    // state has no skeleton, and Orphaned answers false for it.
    Init(sprite ? sprite->Data() : nullptr);
    if (!data) return;
    // Only a weak hold on the sprite's token is kept, so this state never prolongs the life of the
    // data; it can only notice through Orphaned that the data has gone.
    source = sprite->Lifetime();
    tracked = true;
}

CSkeletonInstance::CSkeletonInstance(const SkSkeletonData* skeletonData)
{
    // No token is taken here, so Orphaned stays false and the caller must keep the data alive for
    // as long as this state is used.
    Init(skeletonData);
}

// Defined here because the header only forward-declares the runtime types, and unique_ptr needs
// them complete to delete them. Members go in reverse order of declaration: the state before the
// mix data it points to, and the skeleton before the made attachments its slots may point to.
CSkeletonInstance::~CSkeletonInstance() = default;

void CSkeletonInstance::Init(const SkSkeletonData* skeletonData)
{
    // The state goes before stateData because it was built on a raw pointer to it. The
    // constructors and CopyFrom all come through here, so whatever is left over from an earlier
    // skeleton has to be dropped.
    state.reset();
    stateData.reset();
    bounds.reset();
    skeleton.reset();
    current = nullptr;
    frame = 0;
    data = skeletonData;
    // Data without bones yields no skeleton, state or bounds, although data itself is set. That is
    // why other methods test skeleton, state or stateData and not just data; Pose reads bones[0]
    // without a further check.
    if (!data || data->bones.empty()) return;
    skeleton = std::make_unique<SkSkeleton>(data);
    // The root's own scale is remembered because Pose overwrites the root bone's scale with the
    // instance's scale multiplied by this one.
    setupScaleX = data->bones[0].scaleX;
    setupScaleY = data->bones[0].scaleY;
    stateData = std::make_unique<SkAnimationStateData>(data);
    state = std::make_unique<SkAnimationState>(stateData.get());
    // The raw pointer to this object holds because the class can't be copied or moved and the
    // state is destroyed with it.
    state->rendererObject = this;
    state->listener = SkeletonState_OnEvent;
    if (!data->animations.empty())
    {
        // The first animation starts looping on track 0, so current is set from the beginning
        // whenever the data has an animation at all.
        current = &data->animations[0];
        frame = 0;
        state->SetAnimation(0, current, true);
    }
    // The skin is chosen before the slots are reset, the same order SetSkin and CopyFrom use.
    if (data->defaultSkin) skeleton->SetSkinByName(data->defaultSkin->name.c_str());
    skeleton->SetSlotsToSetupPose();
    bounds = std::make_unique<SkBounds>();
}

int32_t CSkeletonInstance::FramesPerLoop() const
{
    // Rounds to the nearest frame: 1.5 seconds at room speed 30 is 45 + 0.5, cut to 45. A duration
    // of 0.01 seconds gives 0.3 + 0.5, cut to 0, and Pose then leaves the tracks where they are.
    if (!current) return 0;
    const int32_t n = Real_TruncToInt32OrMin(double(Skeleton_RoomSpeed()) * double(current->duration) + 0.5);
    // A product too large for int32 counts as no frames, so Pose, which divides by this number
    // only when it is positive, skips the animation step.
    return n == kIntOutOfRange ? 0 : n;
}

// Brings the skeleton to an image index and placement in a fixed order: advance and apply the
// tracks, write the placement, run the instance's event, compute world transforms, then rebuild
// the bounds from them. Drawing can pass the instance; the collision tests and CopyFrom pass null,
// so they raise no event.
void CSkeletonInstance::Pose(const SkeletonPose& p, CInstance* instance)
{
    if (!skeleton) return;
    // Room coordinates grow downwards for collisions as much as for drawing.
    Sk_SetYDown(true);
    // The root bone takes only the size of the scale, while the sign goes to the flip flags below.
    // With xscale -2 and a setup scale of 1.5 the root gets 3 and flipX becomes true.
    const float sx = std::fabs(p.xscale * setupScaleX), sy = std::fabs(setupScaleY * p.yscale);
    SkBone& root = skeleton->bones[0];
    // Compares with what the last pose stored in the skeleton itself. Several collision tests in a
    // row with the same pose therefore share one computed set of bounds, as the call returns early
    // when nothing changed and no instance is given.
    const bool changed = p.frame != frame || skeleton->x != p.x || skeleton->y != p.y || root.scaleX != sx ||
                         root.scaleY != sy || root.rotation != p.angle;
    if (changed)
    {
        const int32_t n = FramesPerLoop();
        if (n > 0 && current)
        {
            // Image index turns into elapsed time, forwards only. With 45 frames per loop, going
            // from frame 40 to 3 makes a = 48 and advances 8/45 of the duration; stepping back
            // from 10 to 9 advances 44 frames. Whole loops cancel out, so going from 0 to 45
            // advances nothing.
            int64_t a = int64_t(p.frame) % n;
            const int64_t b = int64_t(frame) % n;
            if (a < b) a += n;
            state->Update(float(double(a - b) / double(n) * double(current->duration)));
            state->Apply(*skeleton);
        }
        // The placement is written after the tracks were applied, so it replaces any scale or
        // rotation an animation gave the root bone. In the other order the animation could undo
        // the instance's scale and angle.
        frame = p.frame;
        skeleton->x = p.x;
        skeleton->y = p.y;
        skeleton->flipX = p.xscale * setupScaleX < 0;
        skeleton->flipY = setupScaleY * p.yscale < 0;
        root.scaleX = sx;
        root.scaleY = sy;
        root.rotation = p.angle;
    }
    else if (!instance)
        return;
    // The event runs after the tracks and before the world transforms, so local bone values it
    // changes through SetBoneState still reach the drawn pose and the bounds of this same call.
    if (instance) PerformInstanceEvent(instance, instance, EVENT_OTHER, 58);
    skeleton->UpdateWorldTransform();
    // The polygons are built from the bones' world transforms, so this has to follow
    // UpdateWorldTransform.
    bounds->Update(*skeleton, true);
}

// --- Animation ------------------------------------------------------------------------------------

void CSkeletonInstance::SetAnimation(const char* name)
{
    SetAnimationExt(name, 0);
}

void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track)
{
    // A null name means the first animation, and only on track 0; on another track it does
    // nothing. An unknown name leaves the track playing what it had.
    if (!state) return;
    const SkAnimation* a = nullptr;
    if (!name)
    {
        if (track != 0 || data->animations.empty()) return;
        a = &data->animations[0];
    }
    else
        a = data->FindAnimation(name);
    if (!a || !state->SetAnimation(track, a, true)) return;
    if (track == 0)
    {
        // Only track 0 sets the loop length and the frame count. With frame back at 0, a following
        // pose at image index 5 advances the new animation by 5 frames from its start.
        current = a;
        frame = 0;
    }
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const
{
    // The text belongs to the skeleton data, so it must not be kept beyond the data's life. An
    // empty track gives the empty text, not null.
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    return e && e->animation ? e->animation->name.c_str() : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    // An unknown name, or a state without data, logs a warning and returns 0, which callers can't
    // tell from an animation of zero length.
    const SkAnimation* a = data ? data->FindAnimation(name) : nullptr;
    if (a) return a->duration;
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData) stateData->SetMix(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    // current is left alone, so after clearing track 0 FramesPerLoop still answers for the
    // animation that was playing there.
    if (state) state->ClearTrack(track);
}

// --- Skins and attachments ------------------------------------------------------------------------

void CSkeletonInstance::SetSkin(const char* name)
{
    if (!skeleton) return;
    // A null name selects the default skin. If the data has none, the present skin stays and only
    // the slots are reset.
    if (!name && data->defaultSkin) name = data->defaultSkin->name.c_str();
    if (name) skeleton->SetSkinByName(name);
    // Runs even when the skin did not change, and puts every slot back to its setup state, so
    // attachments chosen through SetAttachment have to be chosen again afterwards.
    skeleton->SetSlotsToSetupPose();
}

const char* CSkeletonInstance::GetSkinName() const
{
    return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name)
{
    const int32_t slot = data && skeleton ? data->FindSlot(slotName) : -1;
    if (slot < 0) return;
    if (!name)
    {
        // A null name empties the slot, whereas a name found nowhere leaves the slot's attachment
        // as it was.
        skeleton->slots[size_t(slot)].attachment = nullptr;
        return;
    }
    const SkAttachment* found = nullptr;
    // All skins of the data are searched in order, not just the active one, and the made
    // attachments come last. A made attachment is thus out of reach for a slot where some skin has
    // the same name, and of two made ones sharing a name the earlier wins.
    for (const auto& skin : data->skins)
        if ((found = skin->Get(slot, name))) break;
    for (size_t i = 0; !found && i < made.size(); ++i)
        if (made[i].name == name) found = made[i].attachment.get();
    // The slot holds a bare pointer; the attachment stays owned by the data's skin or by made.
    if (found) skeleton->slots[size_t(slot)].attachment = found;
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const
{
    const int32_t slot = data && skeleton ? data->FindSlot(slotName) : -1;
    if (slot < 0 || !skeleton->slots[size_t(slot)].attachment) return "";
    return skeleton->slots[size_t(slot)].attachment->name.c_str();
}

void CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int32_t frameIndex, float x,
                                         float y, float xscale, float yscale, float rotation)
{
    if (!skeleton || !sprite) return;
    // Only frames drawn from the game data's entries: their pages outlive every attachment.
    if (!sprite->entries || sprite->localEntries || sprite->frameCount < 1 || sprite->kind != 0)
    {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite->name ? sprite->name : "");
        return;
    }
    // WrapFrame picks the entry, and the page is checked next because its size is the divisor for
    // the texture coordinates below.
    const TexturePageEntry* e = sprite->entries[sprite->WrapFrame(frameIndex)];
    const TexturePage* page = e ? TexturePage_Get(e->page) : nullptr;
    if (!page || page->width <= 0 || page->height <= 0)
    {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite->name ? sprite->name : "");
        return;
    }
    const float pw = float(page->width), ph = float(page->height);
    MadeAttachment m;
    m.name = name ? name : "";
    m.pageName = sprite->name ? sprite->name : "";
    m.texturePage = e->page;
    // The attachment takes the sprite's size, while the texture coordinates cover the entry's
    // source rectangle as fractions of the page. A source at 64, 32 wide, on a page 256 wide gives
    // left 0.25 and right 0.375.
    m.width = float(sprite->width);
    m.height = float(sprite->height);
    m.left = float(e->sourceX) / pw;
    m.top = float(e->sourceY) / ph;
    m.right = float(e->sourceX + e->sourceWidth) / pw;
    m.bottom = float(e->sourceY + e->sourceHeight) / ph;
    m.x = x, m.y = y, m.xscale = xscale, m.yscale = yscale, m.rotation = rotation;
    // Here m is only a description with empty atlas and attachment pointers; MakeRegionAttachment
    // builds the real entry from it.
    MakeRegionAttachment(m);
}

void CSkeletonInstance::MakeRegionAttachment(const MadeAttachment& from)
{
    // The fields are copied one by one because the entry owns its atlas and attachment through
    // unique_ptr and can't be copied whole. CopyFrom uses this to give each instance attachments
    // of its own.
    MadeAttachment m;
    m.name = from.name;
    m.pageName = from.pageName;
    m.texturePage = from.texturePage;
    m.width = from.width, m.height = from.height;
    m.left = from.left, m.top = from.top, m.right = from.right, m.bottom = from.bottom;
    m.x = from.x, m.y = from.y, m.xscale = from.xscale, m.yscale = from.yscale, m.rotation = from.rotation;
    const TexturePage* page = TexturePage_Get(m.texturePage);
    // Each made attachment gets a private atlas of one page and one region, kept beside it in the
    // entry. The atlas is declared first in the struct, so it outlives the attachment during
    // destruction.
    m.atlas = std::make_unique<SkAtlas>();
    SkAtlasPage atlasPage;
    atlasPage.name = m.pageName;
    atlasPage.width = page ? page->width : 1;
    atlasPage.height = page ? page->height : 1;
    atlasPage.texture = m.texturePage;
    m.atlas->pages.push_back(atlasPage);
    SkAtlasRegion region;
    region.name = m.name;
    region.width = Real_TruncToInt32OrMin(m.width);
    region.height = Real_TruncToInt32OrMin(m.height);
    region.u = m.left, region.v = m.top, region.u2 = m.right, region.v2 = m.bottom;
    m.atlas->AddRegion(std::move(region));
    m.attachment = SkAttachment_CreateRegion(m.name.c_str(), *m.atlas, m.atlas->regions[0]);
    SkAttachment& a = *m.attachment;
    a.x = m.x, a.y = m.y, a.scaleX = m.xscale, a.scaleY = m.yscale, a.rotation = m.rotation;
    a.width = m.width, a.height = m.height;
    // The corner offsets are derived from position, scale, rotation and size, so this must come
    // after all of them are set and again after any later change to them.
    a.UpdateOffset();
    // When the vector grows, only the unique_ptrs move. The attachments stay where they are on the
    // heap, so slots pointing to them remain valid.
    made.push_back(std::move(m));
}

// --- Bones ----------------------------------------------------------------------------------------

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t id) const
{
    // Reads the setup values from the shared data, not the current pose, so it also works for data
    // without a posed skeleton. Returns false, with the map untouched, for an unknown map or bone.
    CDS_Map* map = DsMapTable.Get(id);
    const int32_t index = data ? data->FindBone(boneName) : -1;
    if (!map || index < 0) return false;
    const SkBoneData& b = data->bones[size_t(index)];
    AddIfMissing(map, "length", b.length);
    AddIfMissing(map, "x", b.x);
    AddIfMissing(map, "y", b.y);
    AddIfMissing(map, "angle", b.rotation);
    AddIfMissing(map, "xscale", b.scaleX);
    AddIfMissing(map, "yscale", b.scaleY);
    AddIfMissing(map, "parent", ParentName(*data, b));
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t id)
{
    CDS_Map* map = DsMapTable.Get(id);
    const int32_t index = data ? data->FindBone(boneName) : -1;
    if (!map || index < 0) return false;
    // The setup values live in the sprite's shared data: every instance of it sees the change.
    SkBoneData& b = const_cast<SkBoneData&>(data->bones[size_t(index)]);
    // Only the keys the map holds are written, and "parent" is not read back. The setup scale this
    // instance took from the root in Init does not follow a change made here.
    Lookup(map, "length", &b.length);
    Lookup(map, "x", &b.x);
    Lookup(map, "y", &b.y);
    Lookup(map, "angle", &b.rotation);
    Lookup(map, "xscale", &b.scaleX);
    Lookup(map, "yscale", &b.scaleY);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t id) const
{
    CDS_Map* map = DsMapTable.Get(id);
    // A skeleton exists only where data does, so data needs no test of its own. The index found in
    // the data serves for the skeleton's bones too.
    const int32_t index = skeleton ? data->FindBone(boneName) : -1;
    if (!map || index < 0) return false;
    const SkBone& b = skeleton->bones[size_t(index)];
    AddIfMissing(map, "x", b.x);
    AddIfMissing(map, "y", b.y);
    AddIfMissing(map, "angle", b.rotation);
    AddIfMissing(map, "xscale", b.scaleX);
    AddIfMissing(map, "yscale", b.scaleY);
    // The world values date from the last UpdateWorldTransform. Right after SetBoneState, "x" is
    // already new while "worldX" still shows the earlier transform.
    AddIfMissing(map, "worldX", b.worldX);
    AddIfMissing(map, "worldY", b.worldY);
    AddIfMissing(map, "worldAngle", b.WorldRotation());
    AddIfMissing(map, "worldScaleX", b.WorldScaleX());
    AddIfMissing(map, "worldScaleY", b.WorldScaleY());
    AddIfMissing(map, "parent", ParentName(*data, *b.data));
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t id)
{
    CDS_Map* map = DsMapTable.Get(id);
    const int32_t index = skeleton ? data->FindBone(boneName) : -1;
    if (!map || index < 0) return false;
    // Changes local values only; the world transform and the bounds follow when Pose next computes
    // them. Tracks applied by a later pose may overwrite these values, and a changed pose always
    // overwrites the root's scale and rotation.
    SkBone& b = skeleton->bones[size_t(index)];
    Lookup(map, "x", &b.x);
    Lookup(map, "y", &b.y);
    Lookup(map, "angle", &b.rotation);
    Lookup(map, "xscale", &b.scaleX);
    Lookup(map, "yscale", &b.scaleY);
    return true;
}

// --- Geometry -------------------------------------------------------------------------------------

bool CSkeletonInstance::GetBoundingBox(SpriteRect* out, const SkeletonPose& pose)
{
    if (!bounds || bounds->polygons.empty()) return false;
    // The limits are cut to integers after adding one half, so a maximum of 10.6 becomes 11. out
    // is written only when the result is true.
    Pose(pose, nullptr);
    *out = {Limit(bounds->minX + 0.5), Limit(bounds->minY + 0.5), Limit(bounds->maxX + 0.5), Limit(bounds->maxY + 0.5)};
    return true;
}

bool CSkeletonInstance::CollidePoint(const SkeletonPose& pose, float px, float py)
{
    if (!skeleton) return false;
    // Posing comes first in every collision test, since the bounds describe whatever pose was
    // computed last, perhaps at another position.
    Pose(pose, nullptr);
    return bounds->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    if (!skeleton) return false;
    Pose(pose, nullptr);
    return bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    if (!skeleton) return false;
    Pose(pose, nullptr);
    // The diagonal is tried before the four sides. It finds a polygon lying inside that no side
    // touches: one spanning 4,4 to 6,6 in a rectangle from 0,0 to 10,10 is met only by the
    // diagonal.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments)
        if (bounds->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other,
                                        const SkeletonPose& otherPose)
{
    if (!skeleton || !other.skeleton) return false;
    // Both skeletons are posed in room coordinates, so the other's polygon edges can be tested
    // directly against these bounds.
    Pose(pose, nullptr);
    other.Pose(otherPose, nullptr);
    for (const std::vector<float>& p : other.bounds->polygons)
    {
        // A polygon is a flat list of x, y pairs. Eight floats make four points, and for k = 3
        // next wraps to 0, which closes the outline.
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t next = (k + 1) % n;
            if (bounds->IntersectsSegment(p[k * 2], p[k * 2 + 1], p[next * 2], p[next * 2 + 1])) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::PixelInBounds(int32_t i, int32_t j) const
{
    return bounds->ContainsPoint(float(i), float(j)) != nullptr;
}

// Walks the room pixels where the two boxes overlap and carries each one back into the sprite's
// own pixels. A hit needs a pixel that is inside the sprite, set in its mask and inside a bounding
// polygon. A sprite without masks counts as solid over its whole rectangle.
bool CSkeletonInstance::CollideSpriteMask(const SkeletonPose& pose, const CSprite* sprite, const SpriteRect& box,
                                          int32_t otherFrame, float x, float y, float xscale, float yscale,
                                          float angle)
{
    if (!skeleton) return false;
    Pose(pose, nullptr);
    if (!sprite || sprite->frameCount < 1) return false;
    // A zero scale maps no pixel onto the sprite.
    if (xscale == 0 || yscale == 0 || !std::isfinite(xscale) || !std::isfinite(yscale)) return false;
    const CollisionMask* mask = nullptr;
    if (sprite->hasMasks && sprite->maskCount > 0)
    {
        // The remainder keeps the sign of the frame, so frame -1 with 4 masks gives -1 and is
        // raised to 3.
        int32_t m = otherFrame % sprite->maskCount;
        if (m < 0) m += sprite->maskCount;
        mask = &sprite->masks[m];
    }
    const int32_t left = std::max(Limit(bounds->minX), box.left), right = std::min(Limit(bounds->maxX), box.right);
    const int32_t top = std::max(Limit(bounds->minY), box.top), bottom = std::min(Limit(bounds->maxY), box.bottom);
    if (left > right || top > bottom ||
        (int64_t(right) - left + 1) * (int64_t(bottom) - top + 1) > kMaxPixels)
        return false;
    // The angle is negated because y grows downwards. At 90 degrees c is 0 and s is -1, so a room
    // pixel 10 above the sprite's position lands 10 to the right of its origin, which undoes a
    // counterclockwise turn.
    const double theta = -double(angle) * kPi / 180.0, c = std::cos(theta), s = std::sin(theta);
    for (int32_t j = top; j <= bottom; ++j)
        for (int32_t i = left; i <= right; ++i)
        {
            const int32_t u = Real_TruncToInt32OrMin((c * (i - x) + s * (j - y)) / xscale + sprite->xOrigin);
            const int32_t v = Real_TruncToInt32OrMin((c * (j - y) - s * (i - x)) / yscale + sprite->yOrigin);
            if (u < 0 || u >= sprite->width || v < 0 || v >= sprite->height) continue;
            // The mask holds one byte per pixel, row by row. The index is checked against its size
            // first, so a mask smaller than the sprite is not read past its end.
            if (mask && (int64_t(v) * sprite->width + u >= mask->size || !mask->data[size_t(v) * sprite->width + u]))
                continue;
            if (PixelInBounds(i, j)) return true;
        }
    return false;
}

bool CSkeletonInstance::CollideEllipse(const SkeletonPose& pose, const SpriteRect& rect)
{
    if (!skeleton) return false;
    Pose(pose, nullptr);
    // Centre and radii come from the rectangle in 64 bits, so adding extreme edges can't overflow.
    // Edges 10 and 20 give centre 15 and radius 5.
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
    const int64_t rx = (int64_t(rect.right) - rect.left) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
    // A zero radius meets nothing.
    if (rx == 0 || ry == 0) return false;
    // The bounding box plays the part of a sprite: w and h are its size, and ox, oy the skeleton's
    // position within it, used like an origin.
    const double w = double(bounds->maxX) - bounds->minX, h = double(bounds->maxY) - bounds->minY;
    const double ox = double(skeleton->x) - bounds->minX, oy = double(skeleton->y) - bounds->minY;
    const int32_t left = std::max(Limit(bounds->minX), rect.left), right = std::min(Limit(bounds->maxX), rect.right);
    const int32_t top = std::max(Limit(bounds->minY), rect.top), bottom = std::min(Limit(bounds->maxY), rect.bottom);
    if (left > right || top > bottom ||
        (int64_t(right) - left + 1) * (int64_t(bottom) - top + 1) > kMaxPixels)
        return false;
    const bool plain = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
    if (!plain && (pose.xscale == 0 || pose.yscale == 0)) return false;
    const double theta = -double(pose.angle) * kPi / 180.0, c = std::cos(theta), s = std::sin(theta);
    const int64_t shiftX = Real_ToInt64Trunc(double(pose.x) - ox - 0.5);
    const int64_t shiftY = Real_ToInt64Trunc(double(pose.y) - oy - 0.5);
    for (int32_t j = top; j <= bottom; ++j)
        for (int32_t i = left; i <= right; ++i)
        {
            // Distances are measured in radii, so 1 is the rim. With centre 15 and radius 5 on
            // both axes, pixel 18,18 gives 0.72 and is kept, while 19,19 gives 1.28 and is
            // skipped.
            const double ex = double(i - cx) / double(rx), ey = double(j - cy) / double(ry);
            if (ex * ex + ey * ey > 1.0) continue;
            double u, v;
            if (plain)
            {
                u = double(int64_t(i) - shiftX);
                v = double(int64_t(j) - shiftY);
            }
            else
            {
                u = std::floor((s * (j - pose.y) + c * (i - pose.x)) / pose.xscale + ox);
                v = std::floor((c * (j - pose.y) - s * (i - pose.x)) / pose.yscale + oy);
            }
            // Written as a negated range test so that a NaN coordinate is skipped too.
            if (!(u >= 0 && u < w && v >= 0 && v < h)) continue;
            if (PixelInBounds(i, j)) return true;
        }
    return false;
}

// --- Copies ---------------------------------------------------------------------------------------

void CSkeletonInstance::CopyFrom(CSkeletonInstance& other)
{
    // The source must be another instance whose data is still alive: this state's attachments are
    // dropped first, and Init then reads the source's data. Slots still pointing to dropped
    // attachments vanish with the old skeleton in Init.
    made.clear();
    Init(other.data);
    source = other.source;
    tracked = other.tracked;
    if (!skeleton || !other.skeleton) return;
    const SkTrackEntry* first = other.state->GetCurrent(0);
    if (first && first->animation)
        for (int32_t t = 0; t < other.state->TrackCount(); ++t)
        {
            current = first->animation;
            frame = 0;
            state->SetAnimation(0, first->animation, true);
        }
    if (other.skeleton->skin)
    {
        const std::string& name = other.skeleton->skin->name;
        if (!name.empty())
            skeleton->SetSkinByName(name.c_str());
        else if (data->defaultSkin)
            skeleton->SetSkinByName(data->defaultSkin->name.c_str());
    }
    skeleton->SetSlotsToSetupPose();
    // The made attachments are rebuilt before the slots are filled, because SetAttachment looks
    // names up in this instance's own list. Copying the slot pointers instead would tie this
    // skeleton to attachments the other instance owns.
    for (const MadeAttachment& m : other.made)
        MakeRegionAttachment(m);
    for (size_t i = 0; i < skeleton->slots.size(); ++i)
        if (const SkAttachment* a = other.skeleton->slots[i].attachment)
            SetAttachment(data->slots[i].name.c_str(), a->name.c_str());
    for (const SkAnimationStateData::Mix& m : other.stateData->mixes)
        stateData->SetMix(m.from, m.to, m.duration);
    drawCollision = other.drawCollision;
    // The other's placement back as the pose gave it: its root scale holds the setup scale and
    // drops the sign, which the flips keep.
    const SkBone& root = other.skeleton->bones[0];
    // Undoes the multiplication in Pose: a root scale of 3 with a setup scale of 1.5 and flipX set
    // gives -2. A zero setup scale is not divided by.
    const float xscale = (other.skeleton->flipX ? -1.0f : 1.0f) *
                         (other.setupScaleX != 0 ? root.scaleX / std::fabs(other.setupScaleX) : root.scaleX);
    const float yscale = (other.skeleton->flipY ? -1.0f : 1.0f) *
                         (other.setupScaleY != 0 ? root.scaleY / std::fabs(other.setupScaleY) : root.scaleY);
    // A deliberately different x makes Pose see a changed placement and not return early. Pose
    // then stores the real x and, as frame restarted at 0 in Init, advances the animation to the
    // other's frame.
    skeleton->x = -other.skeleton->x;
    Pose({other.frame, other.skeleton->x, other.skeleton->y, xscale, yscale, root.rotation}, nullptr);
    // At x = 0 the negation changes nothing and the pose would keep a transform never computed.
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
}
