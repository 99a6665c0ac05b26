// Posed skeletons (world transforms, setup pose, skins), attachment world vertices, bounding
// polygons, animation timelines and the track state with its cross-fades.
#include "Linux/Skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Turns shared, read-only animation data into per-instance poses. A skeleton holds local bone
// values and slot states: the setup pose resets them, and animation tracks then overwrite or blend
// them. UpdateWorldTransform turns the local values into world matrices, which the vertex and
// bounds code reads, so a frame runs in the order Update, Apply, UpdateWorldTransform, then
// vertices or bounds. Skeletons, slots and track entries keep plain pointers into the data, so the
// data must outlive them and stay in place.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
bool s_YDown = false;

// Brings an angle into -180..180 so that a difference of angles takes the short way round. 350
// becomes -10 and -190 becomes 170; fmod leaves less than one full turn, so one correction is
// enough.
float WrapDegrees(float d)
{
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}
} // namespace

// --- Data lookups ---------------------------------------------------------------------------------

namespace
{
int32_t Lookup(const SkNameIndex& index, const char* name)
{
    if (!name) return -1;
    const auto it = index.find(std::string_view(name));
    return it == index.end() ? -1 : it->second;
}
} // namespace

int32_t SkSkeletonData::FindBone(const char* name) const
{
    return Lookup(m_boneIndex, name);
}

int32_t SkSkeletonData::FindSlot(const char* name) const
{
    return Lookup(m_slotIndex, name);
}

// The name is indexed under the position the bone is about to take, so the index must be filled
// before the push. A duplicate name fails the emplace and leaves both containers unchanged.
bool SkSkeletonData::AddBone(SkBoneData bone)
{
    if (!m_boneIndex.emplace(bone.name, int32_t(bones.size())).second) return false;
    bones.push_back(std::move(bone));
    return true;
}

bool SkSkeletonData::AddSlot(SkSlotData slot)
{
    if (!m_slotIndex.emplace(slot.name, int32_t(slots.size())).second) return false;
    slots.push_back(std::move(slot));
    return true;
}

const SkSkin* SkSkeletonData::FindSkin(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

const SkAnimation* SkSkeletonData::FindAnimation(const char* name) const
{
    if (!name) return nullptr;
    for (const SkAnimation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// The skin keeps ownership of the attachment it returns. Null means that this skin has no such
// entry, which lets GetAttachment fall back to the default skin.
const SkAttachment* SkSkin::Get(int32_t slot, const char* name) const
{
    if (!name) return nullptr;
    const auto it = m_index.find(KeyView{slot, name});
    return it == m_index.end() ? nullptr : entries[it->second].attachment.get();
}

// A null name is stored as an empty one. A repeated slot and name still adds to entries, but the
// index keeps pointing to the earlier position.
void SkSkin::Add(int32_t slot, const char* name, std::unique_ptr<SkAttachment> attachment)
{
    const std::string text = name ? name : "";
    // The first entry of a slot and name is the one found.
    m_index.emplace(Key{slot, text}, entries.size());
    entries.push_back({slot, text, std::move(attachment)});
}

// Precomputes the four corners in bone space, so drawing needs only the bone matrix. It must run
// again after a change of size, scale, rotation or position. With width 4, height 2, scale 1,
// rotation 90 and x 10, y 0, the corner (-2, -1) lands on (11, -2).
void SkAttachment::UpdateOffset()
{
    const float lx = -width / 2 * scaleX, ly = -height / 2 * scaleY;
    const float lx2 = width / 2 * scaleX, ly2 = height / 2 * scaleY;
    const float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
    const float corners[8] = {lx, ly, lx, ly2, lx2, ly2, lx2, ly};
    for (int i = 0; i < 8; i += 2)
    {
        offset[i] = corners[i] * c - corners[i + 1] * s + x;
        offset[i + 1] = corners[i] * s + corners[i + 1] * c + y;
    }
}

// --- Skeleton -------------------------------------------------------------------------------------

void Sk_SetYDown(bool yDown)
{
    // One setting serves every skeleton, and it shows only after the next UpdateWorldTransform.
    s_YDown = yDown;
}

bool Sk_GetYDown()
{
    return s_YDown;
}

float SkBone::WorldRotation() const
{
    // (a, c) is the bone's x axis in world space, so its direction is the rotation, in degrees
    // from -180 to 180.
    return std::atan2(c, a) / kDegRad;
}
float SkBone::WorldScaleX() const
{
    // The scale is the length of the axis and so is never negative; a mirrored bone can't be told
    // from this value.
    return std::sqrt(a * a + c * c);
}
float SkBone::WorldScaleY() const
{
    return std::sqrt(b * b + d * d);
}

SkSkeleton::SkSkeleton(const SkSkeletonData* skeletonData) : data(skeletonData)
{
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        bones[i] = SkBone{};
        bones[i].data = &data->bones[i];
        // Parents are indices rather than pointers, and a negative index marks a root.
        bones[i].parent = data->bones[i].parent;
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i] = SkSlot{};
        slots[i].data = &data->slots[i];
        slots[i].bone = data->slots[i].bone;
    }
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Combines each bone's local values with its parent's matrix. Bones are visited in array order, so
// a parent must come before its children; otherwise a child would use the matrix from the previous
// update.
void SkSkeleton::UpdateWorldTransform()
{
    const float fx = flipX ? -1.0f : 1.0f;
    // A vertical flip and a y-down world cancel each other out: the sign is negative only when
    // exactly one of them is set.
    const float fy = (flipY != s_YDown) ? -1.0f : 1.0f;
    for (SkBone& bone : bones)
    {
        const float c = std::cos(bone.rotation * kDegRad), s = std::sin(bone.rotation * kDegRad);
        const float la = c * bone.scaleX, lb = -s * bone.scaleY, lc = s * bone.scaleX, ld = c * bone.scaleY;
        // For a root, the skeleton's own position and flips stand in for the parent matrix.
        float pa = fx, pb = 0, pc = 0, pd = fy, px = x, py = y;
        if (bone.parent >= 0)
        {
            const SkBone& p = bones[size_t(bone.parent)];
            pa = p.a, pb = p.b, pc = p.c, pd = p.d, px = p.worldX, py = p.worldY;
        }
        // The parent matrix carries the local offset into the world. Under a parent turned by 90
        // degrees (a 0, b -1, c 1, d 0), a child at (5, 0) ends up 5 above the parent's position,
        // not beside it.
        bone.worldX = pa * bone.x + pb * bone.y + px;
        bone.worldY = pc * bone.x + pd * bone.y + py;
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
    }
}

void SkSkeleton::SetBonesToSetupPose()
{
    for (SkBone& bone : bones)
    {
        bone.x = bone.data->x;
        bone.y = bone.data->y;
        bone.rotation = bone.data->rotation;
        bone.scaleX = bone.data->scaleX;
        bone.scaleY = bone.data->scaleY;
    }
}

// Attachments are looked up through the current skin, so calling this after SetSkinByName is what
// makes the slots pick up the new skin's setup attachments.
void SkSkeleton::SetSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        SkSlot& slot = slots[i];
        slot.r = slot.data->r, slot.g = slot.data->g, slot.b = slot.data->b, slot.a = slot.data->a;
        slot.attachment =
            slot.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), slot.data->attachment.c_str());
    }
}

// An unknown name keeps the current skin. Slots hold on to the attachments they already have until
// something sets them again.
bool SkSkeleton::SetSkinByName(const char* name)
{
    const SkSkin* found = data->FindSkin(name);
    if (!found) return false;
    skin = found;
    return true;
}

const SkAttachment* SkSkeleton::GetAttachment(int32_t slot, const char* name) const
{
    // The chosen skin overrides the default one entry by entry, so it needs to hold only what
    // differs.
    if (skin)
        if (const SkAttachment* a = skin->Get(slot, name)) return a;
    return data->defaultSkin ? data->defaultSkin->Get(slot, name) : nullptr;
}

// Writes x, y pairs: 8 floats for a region, otherwise vertexCount * 2, and the caller must supply
// that room. Bone matrices are read as they are, so UpdateWorldTransform has to come first.
void SkAttachment_ComputeWorldVertices(const SkAttachment& at, const SkSkeleton& skeleton, const SkSlot& slot,
                                       float* out)
{
    const SkBone& bone = skeleton.bones[size_t(slot.bone)];
    if (at.type == SK_ATTACHMENT_REGION)
    {
        for (int i = 0; i < 8; i += 2)
        {
            out[i] = at.offset[i] * bone.a + at.offset[i + 1] * bone.b + bone.worldX;
            out[i + 1] = at.offset[i] * bone.c + at.offset[i + 1] * bone.d + bone.worldY;
        }
        return;
    }
    // Plain meshes and bounding boxes follow the slot's bone alone, so one matrix serves all their
    // vertices.
    if (at.type != SK_ATTACHMENT_WEIGHTED_MESH)
    {
        for (int32_t v = 0; v < at.vertexCount; ++v)
        {
            const float vx = at.vertices[size_t(v) * 2], vy = at.vertices[size_t(v) * 2 + 1];
            out[v * 2] = vx * bone.a + vy * bone.b + bone.worldX;
            out[v * 2 + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // k runs on across vertices, because the influences of all vertices lie in one flat list: one
    // bone index and one x, y, weight triple each.
    size_t k = 0;
    for (int32_t v = 0; v < at.vertexCount; ++v)
    {
        float wx = 0, wy = 0;
        for (int32_t n = 0; n < at.influenceCounts[size_t(v)]; ++n, ++k)
        {
            const SkBone& b = skeleton.bones[size_t(at.influenceBones[k])];
            const float vx = at.influences[k * 3], vy = at.influences[k * 3 + 1], w = at.influences[k * 3 + 2];
            // Each influence has its own position in its bone's space. If two bones place the
            // point at x 10 and 20 with weights 0.75 and 0.25, the result is 12.5. Nothing divides
            // by the total, so the weights must add up to 1.
            wx += (vx * b.a + vy * b.b + b.worldX) * w;
            wy += (vx * b.c + vy * b.d + b.worldY) * w;
        }
        out[v * 2] = wx;
        out[v * 2 + 1] = wy;
    }
}

// --- Bounds ---------------------------------------------------------------------------------------

void SkBounds::Update(const SkSkeleton& skeleton, bool updateBox)
{
    boxes.clear();
    size_t used = 0;
    for (const SkSlot& slot : skeleton.slots)
    {
        const SkAttachment* a = slot.attachment;
        if (!a || a->type != SK_ATTACHMENT_BOUNDING_BOX) continue;
        // Vectors from the last update are reused to save allocations; the resize after the loop
        // drops those left over.
        if (polygons.size() <= used) polygons.emplace_back();
        std::vector<float>& polygon = polygons[used++];
        polygon.resize(size_t(a->vertexCount) * 2);
        SkAttachment_ComputeWorldVertices(*a, skeleton, slot, polygon.data());
        boxes.push_back(a);
    }
    polygons.resize(used);
    if (!updateBox) return;
    // The extents start inside out, so the first vertex replaces all four.
    minX = minY = 3.0e38f;
    maxX = maxY = -3.0e38f;
    for (const std::vector<float>& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2)
        {
            minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]), maxY = std::max(maxY, p[i + 1]);
        }
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

// Counts the polygon edges to the right of the point; an odd count means inside. For a square from
// 0 to 10 and the point (5, 5), only the edge at x 10 counts. The first match in slot order wins.
const SkAttachment* SkBounds::ContainsPoint(float px, float py) const
{
    for (size_t k = 0; k < polygons.size(); ++k)
    {
        const std::vector<float>& p = polygons[k];
        const size_t n = p.size() / 2;
        bool inside = false;
        // Starting j at the last vertex includes the closing edge. An empty polygon never enters
        // the loop.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
        {
            const double xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
            // The first test also guards the division: when it holds, yi and yj differ.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) return boxes[k];
    }
    return nullptr;
}

// Segments meet when each one's ends lie on different sides of the other. For (0,0)-(4,4) and
// (0,4)-(4,0) the signs are 1, -1 and -1, 1, so they cross. Touching counts as meeting.
bool Sk_SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    auto orient = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return (v > 0) - (v < 0);
    };
    auto onSegment = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return std::min(ax, bx) <= cx && cx <= std::max(ax, bx) && std::min(ay, by) <= cy && cy <= std::max(ay, by);
    };
    const int o1 = orient(x1, y1, x2, y2, x3, y3), o2 = orient(x1, y1, x2, y2, x4, y4);
    const int o3 = orient(x3, y3, x4, y4, x1, y1), o4 = orient(x3, y3, x4, y4, x2, y2);
    if (o1 != o2 && o3 != o4) return true;
    // Segments on one line give four zeros and fail the test above, so overlap is checked by
    // range: (0,0)-(4,0) and (2,0)-(6,0) meet because (2,0) lies within the first.
    return (o1 == 0 && onSegment(x1, y1, x2, y2, x3, y3)) || (o2 == 0 && onSegment(x1, y1, x2, y2, x4, y4)) ||
           (o3 == 0 && onSegment(x3, y3, x4, y4, x1, y1)) || (o4 == 0 && onSegment(x3, y3, x4, y4, x2, y2));
}

// Tests edges only, so a segment lying wholly inside a polygon gives no hit.
const SkAttachment* SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (size_t k = 0; k < polygons.size(); ++k)
    {
        const std::vector<float>& p = polygons[k];
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (Sk_SegmentsMeet(x1, y1, x2, y2, p[j * 2], p[j * 2 + 1], p[i * 2], p[i * 2 + 1])) return boxes[k];
    }
    return nullptr;
}

// --- Animation ------------------------------------------------------------------------------------

namespace
{
// The key at or before `time` and the blend towards the next key (0 when stepped or last);
// false before the first key.
bool FindKey(const SkTimeline& t, float time, size_t* key, float* blend)
{
    if (t.times.empty() || time < t.times[0]) return false;
    // upper_bound finds the first key after the time, and the check above ensures that at least
    // one key precedes it. Times must be ascending. With keys at 0, 1 and 3 and time 2, the key is
    // 1 and the blend 0.5.
    const size_t i = size_t(std::upper_bound(t.times.begin(), t.times.end(), time) - t.times.begin()) - 1;
    *key = i;
    *blend = 0;
    if (i + 1 < t.times.size() && !t.stepped[i])
    {
        const float span = t.times[i + 1] - t.times[i];
        *blend = span > 0 ? (time - t.times[i]) / span : 0;
    }
    return true;
}

float KeyValue(const SkTimeline& t, size_t key, float blend, int width, int index)
{
    const float v0 = t.values[key * size_t(width) + size_t(index)];
    // This early return also keeps the last key from reading past the end of the values, since its
    // blend is 0.
    if (blend == 0) return v0;
    const float v1 = t.values[(key + 1) * size_t(width) + size_t(index)];
    // Going from 350 to 10 adds 20 degrees, so the halfway value is 360 and not 180.
    if (t.kind == SK_TIMELINE_ROTATE) return v0 + WrapDegrees(v1 - v0) * blend;
    return v0 + (v1 - v0) * blend;
}

// Moves the target from its present value towards the keyed one by alpha, which is how a later
// animation fades in over an earlier one. Before the first key the target is left alone.
void ApplyTimeline(const SkTimeline& t, SkSkeleton& skeleton, float time, float alpha)
{
    size_t key = 0;
    float blend = 0;
    if (!FindKey(t, time, &key, &blend)) return;
    switch (t.kind)
    {
    case SK_TIMELINE_ROTATE:
    {
        SkBone& bone = skeleton.bones[size_t(t.target)];
        const float target = bone.data->rotation + KeyValue(t, key, blend, 1, 0);
        bone.rotation += WrapDegrees(target - bone.rotation) * alpha;
        break;
    }
    case SK_TIMELINE_TRANSLATE:
    {
        SkBone& bone = skeleton.bones[size_t(t.target)];
        // Keys are offsets from the setup pose. With setup x 2, key 10, current x 8 and alpha
        // 0.25, the target is 12 and x becomes 9.
        bone.x += (bone.data->x + KeyValue(t, key, blend, 2, 0) - bone.x) * alpha;
        bone.y += (bone.data->y + KeyValue(t, key, blend, 2, 1) - bone.y) * alpha;
        break;
    }
    case SK_TIMELINE_SCALE:
    {
        SkBone& bone = skeleton.bones[size_t(t.target)];
        // Scale keys multiply the setup scale: setup 2 with key 1.5 aims for 3.
        bone.scaleX += (bone.data->scaleX * KeyValue(t, key, blend, 2, 0) - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY * KeyValue(t, key, blend, 2, 1) - bone.scaleY) * alpha;
        break;
    }
    case SK_TIMELINE_COLOR:
    {
        SkSlot& slot = skeleton.slots[size_t(t.target)];
        float* channels[4] = {&slot.r, &slot.g, &slot.b, &slot.a};
        for (int i = 0; i < 4; ++i)
            *channels[i] += (KeyValue(t, key, blend, 4, i) - *channels[i]) * alpha;
        break;
    }
    case SK_TIMELINE_ATTACHMENT:
    {
        SkSlot& slot = skeleton.slots[size_t(t.target)];
        const std::string& name = t.names[key];
        // An attachment can't be blended, so the switch is complete at any alpha. An empty name
        // hides the slot.
        slot.attachment = name.empty() ? nullptr : skeleton.GetAttachment(t.target, name.c_str());
        break;
    }
    }
}
} // namespace

void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton& skeleton, float time, bool loop, float alpha)
{
    // A looping time of 5 in an animation of length 2 plays at 1. Without looping, a time past the
    // end holds the last keys.
    if (loop && animation.duration > 0) time = std::fmod(time, animation.duration);
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(time >= 0)) time = 0;
    for (const SkTimeline& t : animation.timelines)
        ApplyTimeline(t, skeleton, time, alpha);
}

bool SkAnimationStateData::SetMix(const char* from, const char* to, float duration)
{
    const SkAnimation* a = data->FindAnimation(from);
    const SkAnimation* b = data->FindAnimation(to);
    if (!a || !b) return false;
    SetMix(a, b, duration);
    return true;
}

// Mixes are directed: a duration from one animation to another says nothing about the way back.
// Setting a pair again replaces its duration.
void SkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration)
{
    for (Mix& m : mixes)
        if (m.from == from && m.to == to)
        {
            m.duration = duration;
            return;
        }
    mixes.push_back({from, to, duration});
}

float SkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    for (const Mix& m : mixes)
        if (m.from == from && m.to == to) return m.duration;
    // An unregistered pair gives 0, which SetAnimation takes as a hard cut.
    return 0;
}

const SkTrackEntry* SkAnimationState::GetCurrent(int32_t track) const
{
    return track >= 0 && track < TrackCount() ? tracks[size_t(track)].get() : nullptr;
}

// Replaces whatever plays on the track and returns the new entry, which the track owns. Null comes
// back for a missing animation or a track outside 0 to kMaxTracks - 1. Tracks skipped by growing
// the list stay empty.
SkTrackEntry* SkAnimationState::SetAnimation(int32_t track, const SkAnimation* animation, bool loop)
{
    if (!animation || track < 0 || track >= kMaxTracks) return nullptr;
    if (TrackCount() <= track) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<SkTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    std::unique_ptr<SkTrackEntry>& slot = tracks[size_t(track)];
    if (slot)
    {
        if (listener) listener(this, track, SK_EVENT_END);
        const float mix = data ? data->GetMix(slot->animation, animation) : 0;
        if (mix > 0)
        {
            // Only one fading entry is kept. If A is still fading into B when C starts, A is
            // dropped and C fades in from B.
            slot->previous.reset();
            entry->mixDuration = mix;
            entry->previous = std::move(slot);
        }
    }
    slot = std::move(entry);
    if (listener) listener(this, track, SK_EVENT_START);
    return slot.get();
}

void SkAnimationState::Update(float delta)
{
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        SkTrackEntry* e = tracks[i].get();
        if (!e) continue;
        const float before = e->time;
        e->time += delta;
        const float d = e->animation->duration;
        // Completion is reported when the time passes a multiple of the duration. With length 2, a
        // step from 1.9 to 2.1 fires once, and so does a single step across several multiples.
        if (listener && d > 0 && std::floor(before / d) != std::floor(e->time / d))
            listener(this, int32_t(i), SK_EVENT_COMPLETE);
        if (e->previous)
        {
            // The outgoing animation keeps playing during the fade and is freed once the mix time
            // is used up.
            e->previous->time += delta;
            e->mixTime += delta;
            if (e->mixTime >= e->mixDuration) e->previous.reset();
        }
    }
}

// Tracks are applied in index order, so higher ones override lower ones where both drive the same
// target.
void SkAnimationState::Apply(SkSkeleton& skeleton) const
{
    for (const auto& e : tracks)
    {
        if (!e) continue;
        float alpha = 1;
        if (e->previous)
        {
            SkAnimation_Apply(*e->previous->animation, skeleton, e->previous->time, e->previous->loop, 1);
            // The outgoing animation is applied in full first, then the new one over it. At 0.05
            // of a 0.2 mix, alpha is 0.25.
            alpha = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1;
        }
        SkAnimation_Apply(*e->animation, skeleton, e->time, e->loop, alpha);
    }
}

// The listener is told while the entry still exists. The skeleton keeps its last pose, and any
// fading entry goes too.
void SkAnimationState::ClearTrack(int32_t track)
{
    if (track < 0 || track >= TrackCount() || !tracks[size_t(track)]) return;
    if (listener) listener(this, track, SK_EVENT_END);
    tracks[size_t(track)].reset();
}
