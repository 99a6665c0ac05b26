// Our skeleton JSON (docs/skeleton-formats.md), read with json-c. Every name is resolved, every
// number must be finite, every count and index is checked against what it names, so the posing
// code can trust the data without further checks.
#include "Linux/Skeleton/Skeleton.h"

#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <json-c/json.h>

namespace
{
// Builds an SkSkeletonData from JSON text in one pass over the parsed tree. SkSkeletonData_Read
// parses the text, then runs ReadBones, ReadSlots, ReadSkins and ReadAnimations in that order,
// since slots look up bones, skins look up slots and bones, and animations look up both. The steps
// share a Reader, which carries the atlas and the first error; a step that returns false ends the
// load and the partial data is dropped. SkAttachment_CreateRegion builds a region attachment
// straight from an atlas region, without JSON.
constexpr int kMaxDepth = 32;

// Passed by reference through the reading functions, so that a failure deep in an attachment or
// key can leave its message and the callers need only return false or null.
struct Reader
{
    const SkAtlas* atlas;
    std::string error;
    bool Fail(const std::string& what)
    {
        // The first message wins, as it comes from the place nearest the fault. The result is
        // false so that callers can write "return r.Fail(...)".
        if (error.empty()) error = what;
        return false;
    }
};

json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    // Gives null for a missing key, for a JSON null (json-c holds it as a null pointer) and when o
    // is null or no object. Callers can thus pass an array element without checking its type: a
    // bone given as a plain number simply has no name and fails there.
    return (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) ? v : nullptr;
}

bool IsNumber(json_object* v)
{
    // The type is checked first because json_object_get_double would also convert a string such as
    // "12".
    return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int));
}

// An optional finite number member (`fallback` when absent).
bool Number(Reader& r, json_object* o, const char* key, float fallback, float* out)
{
    json_object* v = Member(o, key);
    if (!v)
    {
        *out = fallback;
        return true;
    }
    if (!IsNumber(v)) return r.Fail(std::string("\"") + key + "\" is not a number");
    const double d = json_object_get_double(v);
    // The limit lies a little below the largest float, about 3.4e38, so the cast from double
    // cannot turn a finite value into infinity.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return r.Fail(std::string("\"") + key + "\" is not finite");
    *out = float(d);
    return true;
}

// An optional string member; null when absent; false for another type.
bool Text(Reader& r, json_object* o, const char* key, const char** out)
{
    json_object* v = Member(o, key);
    *out = nullptr;
    if (!v) return true;
    if (!json_object_is_type(v, json_type_string)) return r.Fail(std::string("\"") + key + "\" is not a string");
    *out = json_object_get_string(v);
    return true;
}

bool Floats(Reader& r, json_object* array, const char* what, std::vector<float>* out)
{
    // Unlike the members read by Number and Text, the array is required: a missing one arrives
    // here as null and fails. An empty array passes, so callers that need entries must check the
    // size themselves.
    if (!array || !json_object_is_type(array, json_type_array)) return r.Fail(std::string(what) + " is not an array");
    const size_t n = json_object_array_length(array);
    out->resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        json_object* v = json_object_array_get_idx(array, i);
        if (!IsNumber(v)) return r.Fail(std::string(what) + " holds a non-number");
        const double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return r.Fail(std::string(what) + " holds a non-finite number");
        (*out)[i] = float(d);
    }
    return true;
}

// "RRGGBBAA" hex.
bool Colour(Reader& r, json_object* o, const char* key, float* rgba)
{
    const char* text = nullptr;
    if (!Text(r, o, key, &text)) return false;
    // With no colour given, rgba is left as it is, so callers must fill in their default first.
    if (!text) return true;
    if (std::strlen(text) != 8) return r.Fail("a colour is not RRGGBBAA");
    for (int i = 0; i < 4; ++i)
    {
        int v = 0;
        for (int k = 0; k < 2; ++k)
        {
            const char c = text[i * 2 + k];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) return r.Fail("a colour is not RRGGBBAA");
            // Two hex digits make one byte: in "FF8000FF" the second pair gives 8 * 16 + 0 = 128,
            // stored as 128 / 255, about 0.502.
            v = v * 16 + digit;
        }
        rgba[i] = float(v) / 255.0f;
    }
    return true;
}

bool ReadBones(Reader& r, json_object* root, SkSkeletonData& data)
{
    json_object* bones = Member(root, "bones");
    // At least one bone is required, so bone 0 exists once this step has succeeded.
    if (!bones || !json_object_is_type(bones, json_type_array) || json_object_array_length(bones) == 0)
        return r.Fail("no bones");
    const size_t n = json_object_array_length(bones);
    for (size_t i = 0; i < n; ++i)
    {
        json_object* b = json_object_array_get_idx(bones, i);
        SkBoneData bone;
        const char *name = nullptr, *parent = nullptr;
        if (!Text(r, b, "name", &name) || !Text(r, b, "parent", &parent)) return false;
        if (!name) return r.Fail("a bone without a name");
        // Names must be unique because parents, slots and timelines find their bones by name.
        if (data.FindBone(name) >= 0) return r.Fail(std::string("bone ") + name + " twice");
        bone.name = name;
        if (i == 0 && parent) return r.Fail("the root bone has a parent");
        if (i > 0)
        {
            // Parents come before their children, so one pass in order poses the whole tree.
            bone.parent = parent ? data.FindBone(parent) : -1;
            // Only the first bone may go without a parent, so there is exactly one root. The bone
            // itself is added further down, so naming itself or a later bone as parent fails here
            // too.
            if (bone.parent < 0) return r.Fail(std::string("bone ") + name + ": parent not found");
        }
        // Scale falls back to 1 and the others to 0, so a bone that gives only its name and parent
        // adds no move, turn or stretch.
        if (!Number(r, b, "length", 0, &bone.length) || !Number(r, b, "x", 0, &bone.x) ||
            !Number(r, b, "y", 0, &bone.y) || !Number(r, b, "rotation", 0, &bone.rotation) ||
            !Number(r, b, "scaleX", 1, &bone.scaleX) || !Number(r, b, "scaleY", 1, &bone.scaleY))
            return false;
        data.AddBone(std::move(bone));
    }
    return true;
}

bool ReadSlots(Reader& r, json_object* root, SkSkeletonData& data)
{
    json_object* slots = Member(root, "slots");
    // Slots are optional, but a skin or slot timeline that names one will then fail its lookup.
    if (!slots) return true;
    if (!json_object_is_type(slots, json_type_array)) return r.Fail("\"slots\" is not an array");
    const size_t n = json_object_array_length(slots);
    for (size_t i = 0; i < n; ++i)
    {
        json_object* s = json_object_array_get_idx(slots, i);
        SkSlotData slot;
        const char *name = nullptr, *bone = nullptr, *attachment = nullptr;
        if (!Text(r, s, "name", &name) || !Text(r, s, "bone", &bone) || !Text(r, s, "attachment", &attachment))
            return false;
        if (!name || !bone) return r.Fail("a slot without a name or bone");
        if (data.FindSlot(name) >= 0) return r.Fail(std::string("slot ") + name + " twice");
        slot.name = name;
        // The bone is stored as an index into the bone list, so the bones must be complete and
        // keep their order.
        slot.bone = data.FindBone(bone);
        if (slot.bone < 0) return r.Fail(std::string("slot ") + name + ": bone not found");
        // Opaque white is the default, which Colour leaves alone when the slot has no "color".
        float rgba[4] = {1, 1, 1, 1};
        if (!Colour(r, s, "color", rgba)) return false;
        slot.r = rgba[0], slot.g = rgba[1], slot.b = rgba[2], slot.a = rgba[3];
        // Kept as a name and not looked up here, as the skins are read after the slots.
        if (attachment) slot.attachment = attachment;
        data.AddSlot(std::move(slot));
    }
    return true;
}

const SkAtlasRegion* Region(Reader& r, const SkAttachment& a)
{
    // Without an atlas this fails like an unknown region, so region and mesh attachments need one
    // while bounding boxes load without. A non-null result also proves that r.atlas is set, which
    // the callers rely on when they dereference it.
    const SkAtlasRegion* region = r.atlas ? r.atlas->FindRegion(a.path.c_str()) : nullptr;
    if (!region) r.Fail("region not found in the atlas: " + a.path);
    return region;
}

int32_t PageTexture(const SkAtlas& atlas, const SkAtlasRegion& region)
{
    // A page index outside the atlas gives -1 in place of a texture.
    return region.page >= 0 && size_t(region.page) < atlas.pages.size() ? atlas.pages[size_t(region.page)].texture
                                                                          : -1;
}

bool ReadTriangles(Reader& r, json_object* o, SkAttachment& a)
{
    std::vector<float> t;
    // Needs a.vertexCount, so the caller must have read the uvs first.
    if (!Floats(r, Member(o, "triangles"), "\"triangles\"", &t)) return false;
    if (t.size() % 3 != 0) return r.Fail("\"triangles\" is not a list of triples");
    a.triangles.resize(t.size());
    for (size_t i = 0; i < t.size(); ++i)
    {
        // The indices arrive as floats, so they must be checked to be whole before the cast. With
        // 4 vertices, 0 to 3 pass, while 4, -1 and 1.5 fail.
        if (t[i] < 0 || t[i] >= float(a.vertexCount) || t[i] != std::floor(t[i]))
            return r.Fail("a triangle names a vertex that is not there");
        a.triangles[i] = int32_t(t[i]);
    }
    return true;
}

// Mesh texture coordinates are given over the region (0 .. 1) and kept over the page.
void MapUVs(const SkAtlasRegion& region, SkAttachment& a)
{
    for (size_t i = 0; i + 1 < a.meshUVs.size(); i += 2)
    {
        // With u 0.25 and u2 0.5, a mesh value of 0.5 becomes 0.25 + 0.5 * 0.25 = 0.375. The
        // values are changed in place, so this must run just once per attachment.
        a.meshUVs[i] = region.u + a.meshUVs[i] * (region.u2 - region.u);
        a.meshUVs[i + 1] = region.v + a.meshUVs[i + 1] * (region.v2 - region.v);
    }
}

bool ReadWeighted(Reader& r, json_object* o, SkAttachment& a, const SkSkeletonData& data)
{
    std::vector<float> raw;
    // The list is flat: each vertex has a bone count, then that many groups of four numbers, a
    // bone index and three values. A vertex with 2 bones thus takes 1 + 2 * 4 = 9 numbers.
    if (!Floats(r, Member(o, "vertices"), "\"vertices\"", &raw)) return false;
    size_t at = 0;
    for (int32_t v = 0; v < a.vertexCount; ++v)
    {
        if (at >= raw.size()) return r.Fail("weighted vertices end early");
        const float count = raw[at++];
        // A vertex needs at least one bone and can't have more than the skeleton holds. This must
        // come before the cast to size_t, and it also keeps n * 4 small.
        if (count < 1 || count > float(data.bones.size()) || count != std::floor(count))
            return r.Fail("a weighted vertex has an impossible bone count");
        const size_t n = size_t(count);
        // Compares with what is left, as at never passes raw.size(), so the reads at raw[at] to
        // raw[at + 3] below stay inside the list.
        if (raw.size() - at < n * 4) return r.Fail("weighted vertices end early");
        // The counts cut the two flat lists into vertices: with counts 2 and 1, the first vertex
        // owns influenceBones 0 and 1 and the second owns 2, with three influences values for each
        // bone.
        a.influenceCounts.push_back(int32_t(n));
        for (size_t k = 0; k < n; ++k, at += 4)
        {
            const float bone = raw[at];
            if (bone < 0 || bone >= float(data.bones.size()) || bone != std::floor(bone))
                return r.Fail("a weighted vertex names a bone that is not there");
            a.influenceBones.push_back(int32_t(bone));
            a.influences.insert(a.influences.end(), {raw[at + 1], raw[at + 2], raw[at + 3]});
        }
    }
    // Numbers left over mean that the counts and the uvs disagree on how many vertices there are.
    if (at != raw.size()) return r.Fail("weighted vertices hold more than their vertices");
    return true;
}

std::unique_ptr<SkAttachment> ReadAttachment(Reader& r, const char* name, json_object* o,
                                             const SkSkeletonData& data)
{
    // A null result means failure, with the reason in r.error; ReadSkins then gives up the whole
    // load.
    if (!o || !json_object_is_type(o, json_type_object))
    {
        r.Fail(std::string("attachment ") + name + " is not an object");
        return nullptr;
    }
    auto a = std::make_unique<SkAttachment>();
    a->name = name;
    const char *type = nullptr, *path = nullptr;
    if (!Text(r, o, "type", &type) || !Text(r, o, "path", &path)) return nullptr;
    // The path is the name looked up in the atlas, so attachments with different names can share
    // one region. Without it the attachment's own name is used.
    a->path = path ? path : name;
    const std::string kind = type ? type : "region";
    if (kind == "region")
    {
        a->type = SK_ATTACHMENT_REGION;
        if (!Number(r, o, "x", 0, &a->x) || !Number(r, o, "y", 0, &a->y) ||
            !Number(r, o, "rotation", 0, &a->rotation) || !Number(r, o, "scaleX", 1, &a->scaleX) ||
            !Number(r, o, "scaleY", 1, &a->scaleY) || !Number(r, o, "width", 32, &a->width) ||
            !Number(r, o, "height", 32, &a->height))
            return nullptr;
        const SkAtlasRegion* region = Region(r, *a);
        if (!region) return nullptr;
        a->texture = PageTexture(*r.atlas, *region);
        // Four (u, v) corners in order round the rectangle: (u, v2), (u, v), (u2, v), (u2, v2).
        // SkAttachment_CreateRegion uses the same order, and the two must stay alike.
        const float uvs[8] = {region->u, region->v2, region->u, region->v, region->u2, region->v, region->u2, region->v2};
        std::memcpy(a->uvs, uvs, sizeof uvs);
        a->UpdateOffset();
        return a;
    }
    if (kind == "boundingbox")
    {
        a->type = SK_ATTACHMENT_BOUNDING_BOX;
        if (!Floats(r, Member(o, "vertices"), "\"vertices\"", &a->vertices)) return nullptr;
        // Three pairs, or 6 numbers, is the smallest polygon. A list of 8 numbers gives a
        // vertexCount of 4.
        if (a->vertices.size() < 6 || a->vertices.size() % 2 != 0)
        {
            r.Fail("a bounding box needs three or more (x, y) pairs");
            return nullptr;
        }
        a->vertexCount = int32_t(a->vertices.size() / 2);
        return a;
    }
    if (kind == "mesh" || kind == "weightedmesh")
    {
        a->type = kind == "mesh" ? SK_ATTACHMENT_MESH : SK_ATTACHMENT_WEIGHTED_MESH;
        if (!Floats(r, Member(o, "uvs"), "\"uvs\"", &a->meshUVs)) return nullptr;
        if (a->meshUVs.empty() || a->meshUVs.size() % 2 != 0)
        {
            r.Fail("mesh \"uvs\" are not (u, v) pairs");
            return nullptr;
        }
        // The uvs fix the vertex count: 8 numbers make 4 vertices. ReadWeighted and ReadTriangles
        // both check against it, so it must be set before they run.
        a->vertexCount = int32_t(a->meshUVs.size() / 2);
        if (a->type == SK_ATTACHMENT_MESH)
        {
            if (!Floats(r, Member(o, "vertices"), "\"vertices\"", &a->vertices)) return nullptr;
            // A plain mesh has one (x, y) for each (u, v). A weighted one can't be compared by
            // size, so ReadWeighted checks its count as it walks the list.
            if (a->vertices.size() != a->meshUVs.size())
            {
                r.Fail("mesh \"vertices\" and \"uvs\" differ in count");
                return nullptr;
            }
        }
        else if (!ReadWeighted(r, o, *a, data))
            return nullptr;
        if (!ReadTriangles(r, o, *a)) return nullptr;
        const SkAtlasRegion* region = Region(r, *a);
        if (!region) return nullptr;
        a->texture = PageTexture(*r.atlas, *region);
        MapUVs(*region, *a);
        return a;
    }
    r.Fail("unknown attachment type " + kind);
    return nullptr;
}

bool ReadSkins(Reader& r, json_object* root, SkSkeletonData& data)
{
    json_object* skins = Member(root, "skins");
    if (!skins) return true;
    if (!json_object_is_type(skins, json_type_object)) return r.Fail("\"skins\" is not an object");
    json_object_object_foreach(skins, skinName, skinObject)
    {
        if (!json_object_is_type(skinObject, json_type_object)) return r.Fail("a skin is not an object");
        auto skin = std::make_unique<SkSkin>();
        skin->name = skinName;
        // The slot is found once by name, and the skin then files its attachments under the slot's
        // index. Any failure returns at once, which frees the unfinished skin with its
        // attachments.
        json_object_object_foreach(skinObject, slotName, slotObject)
        {
            const int32_t slot = data.FindSlot(slotName);
            if (slot < 0) return r.Fail(std::string("skin ") + skinName + ": slot not found: " + slotName);
            if (!json_object_is_type(slotObject, json_type_object)) return r.Fail("a skin slot is not an object");
            json_object_object_foreach(slotObject, attachmentName, attachmentObject)
            {
                std::unique_ptr<SkAttachment> a = ReadAttachment(r, attachmentName, attachmentObject, data);
                if (!a) return false;
                skin->Add(slot, attachmentName, std::move(a));
            }
        }
        // The raw pointer stays good after the move below, because the move hands over ownership
        // and leaves the skin at the same address. data.skins owns it.
        if (skin->name == "default") data.defaultSkin = skin.get();
        data.skins.push_back(std::move(skin));
    }
    return true;
}

// One timeline from its key list; `width` values per key read by `keys`.
bool ReadKeys(Reader& r, json_object* list, SkTimeline& t, float* duration)
{
    // An empty key list is refused, so a timeline that loads has at least one key.
    if (!list || !json_object_is_type(list, json_type_array) || json_object_array_length(list) == 0)
        return r.Fail("a timeline is not a list of keys");
    const size_t n = json_object_array_length(list);
    float last = 0;
    for (size_t i = 0; i < n; ++i)
    {
        json_object* k = json_object_array_get_idx(list, i);
        if (!k || !json_object_is_type(k, json_type_object)) return r.Fail("a key is not an object");
        float time = 0;
        if (!Number(r, k, "time", 0, &time)) return false;
        // Equal times are allowed, only a step back is not. The first key need not be at 0, but
        // can't be negative.
        if (time < 0 || (i > 0 && time < last)) return r.Fail("key times go backwards");
        last = time;
        const char* curve = nullptr;
        if (!Text(r, k, "curve", &curve)) return false;
        if (curve && std::strcmp(curve, "stepped") != 0 && std::strcmp(curve, "linear") != 0)
            return r.Fail(std::string("unknown curve ") + curve);
        t.times.push_back(time);
        // One entry per key, in step with times. A key without a curve counts as linear.
        t.stepped.push_back(curve && std::strcmp(curve, "stepped") == 0);
        float v[4] = {0, 0, 0, 0};
        // The kind sets how many values a key adds: 1 for rotate, 2 for translate and scale, 4 for
        // colour. Key 3 of a colour timeline thus starts at values[12]. Attachment keys add to
        // names instead.
        switch (t.kind)
        {
        case SK_TIMELINE_ROTATE:
            if (!Number(r, k, "angle", 0, &v[0])) return false;
            t.values.push_back(v[0]);
            break;
        case SK_TIMELINE_TRANSLATE:
        case SK_TIMELINE_SCALE:
        {
            // A missing axis must have no effect, which is 1 for a scale and 0 for a move.
            const float fallback = t.kind == SK_TIMELINE_SCALE ? 1.0f : 0.0f;
            if (!Number(r, k, "x", fallback, &v[0]) || !Number(r, k, "y", fallback, &v[1])) return false;
            t.values.insert(t.values.end(), {v[0], v[1]});
            break;
        }
        case SK_TIMELINE_COLOR:
            v[0] = v[1] = v[2] = v[3] = 1;
            if (!Colour(r, k, "color", v)) return false;
            t.values.insert(t.values.end(), {v[0], v[1], v[2], v[3]});
            break;
        case SK_TIMELINE_ATTACHMENT:
        {
            json_object* name = Member(k, "name");
            if (name && !json_object_is_type(name, json_type_string)) return r.Fail("\"name\" is not a string");
            // A key with a missing or null name still adds an entry, an empty one, so names stays
            // in step with times.
            t.names.push_back(name ? json_object_get_string(name) : "");
            break;
        }
        }
    }
    // The times only rise, so last is the end of this timeline. The same duration is passed for
    // each timeline of an animation and ends up as the latest key time of them all.
    if (last > *duration) *duration = last;
    return true;
}

bool ReadTimelines(Reader& r, json_object* group, bool bones, SkAnimation& animation, const SkSkeletonData& data)
{
    if (!group) return true;
    if (!json_object_is_type(group, json_type_object)) return r.Fail("animation timelines are not an object");
    // The bone flag says which group a kind belongs to, so "color" under "bones" is reported as
    // unknown, just like a misspelt key.
    static const struct
    {
        const char* key;
        SkTimelineKind kind;
        bool bone;
    } kKinds[] = {{"rotate", SK_TIMELINE_ROTATE, true},     {"translate", SK_TIMELINE_TRANSLATE, true},
                  {"scale", SK_TIMELINE_SCALE, true},       {"color", SK_TIMELINE_COLOR, false},
                  {"attachment", SK_TIMELINE_ATTACHMENT, false}};
    json_object_object_foreach(group, targetName, targetObject)
    {
        // The flag picks the list that is searched, so target is a bone index for the bone kinds
        // and a slot index for the others.
        const int32_t target = bones ? data.FindBone(targetName) : data.FindSlot(targetName);
        if (target < 0) return r.Fail(std::string("animation ") + animation.name + ": not found: " + targetName);
        if (!json_object_is_type(targetObject, json_type_object)) return r.Fail("timelines are not an object");
        json_object_object_foreach(targetObject, key, list)
        {
            bool known = false;
            for (const auto& k : kKinds)
            {
                if (k.bone != bones || std::strcmp(k.key, key) != 0) continue;
                known = true;
                SkTimeline t;
                t.kind = k.kind;
                t.target = target;
                if (!ReadKeys(r, list, t, &animation.duration)) return false;
                animation.timelines.push_back(std::move(t));
            }
            if (!known) return r.Fail(std::string("unknown timeline ") + key);
        }
    }
    return true;
}

bool ReadAnimations(Reader& r, json_object* root, SkSkeletonData& data)
{
    json_object* animations = Member(root, "animations");
    if (!animations) return true;
    if (!json_object_is_type(animations, json_type_object)) return r.Fail("\"animations\" is not an object");
    json_object_object_foreach(animations, name, object)
    {
        SkAnimation animation;
        animation.name = name;
        if (!json_object_is_type(object, json_type_object)) return r.Fail("an animation is not an object");
        // Must run before the duration is settled, since reading the keys raises
        // animation.duration.
        if (!ReadTimelines(r, Member(object, "bones"), true, animation, data) ||
            !ReadTimelines(r, Member(object, "slots"), false, animation, data))
            return false;
        float duration = -1;
        if (!Number(r, object, "duration", -1, &duration)) return false;
        // A given duration replaces the one from the keys, whether longer or shorter: with a last
        // key at 1.5, a "duration" of 2 gives 2. The separate test for the member tells a missing
        // one from a given -1.
        if (Member(object, "duration"))
        {
            if (duration < 0) return r.Fail("a negative duration");
            animation.duration = duration;
        }
        data.animations.push_back(std::move(animation));
    }
    return true;
}
} // namespace

SkSkeletonData* SkSkeletonData_Read(const char* text, size_t length, const SkAtlas* atlas, std::string* error)
{
    Reader r{atlas, {}};
    json_object* root = nullptr;
    // The parser takes its length as an int, hence the upper limit. Text refused here leaves root
    // null and ends in the same error as text that does not parse.
    if (text && length <= size_t(INT32_MAX) && !std::memchr(text, '\0', length))
    {
        json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
        if (tokener)
        {
            root = json_tokener_parse_ex(tokener, text, int(length));
            // Text that ends too soon reports "continue", not success, so a cut-off file is
            // refused along with bad syntax and nesting beyond kMaxDepth.
            if (json_tokener_get_error(tokener) != json_tokener_success)
            {
                json_object_put(root);
                root = nullptr;
            }
            json_tokener_free(tokener);
        }
    }
    auto data = std::make_unique<SkSkeletonData>();
    bool ok = false;
    if (!root || !json_object_is_type(root, json_type_object))
        r.Fail("the skeleton is not a JSON object");
    else
        ok = ReadBones(r, root, *data) && ReadSlots(r, root, *data) && ReadSkins(r, root, *data) &&
             ReadAnimations(r, root, *data);
    // Runs on success and failure alike, and accepts null. Strings from json_object_get_string
    // belong to this tree, so no such pointer may be used after this line.
    json_object_put(root);
    if (!ok)
    {
        if (error) *error = r.error;
        return nullptr;
    }
    // Ownership passes to the caller, who gives it back through SkSkeletonData_Dispose.
    return data.release();
}

SkSkeletonData* SkSkeletonData_ReadFile(const char* path, SkFileReadFn read, const SkAtlas* atlas,
                                        std::string* error)
{
    int32_t size = 0;
    uint8_t* bytes = (path && read) ? read(path, &size) : nullptr;
    if (!bytes)
    {
        if (error) *error = std::string("cannot read skeleton ") + (path ? path : "");
        return nullptr;
    }
    SkSkeletonData* data = SkSkeletonData_Read(reinterpret_cast<const char*>(bytes), size_t(size), atlas, error);
    // The buffer is freed whether or not the parse worked, and only after it, since the parser
    // reads straight from it.
    MemoryManager_Free(bytes);
    return data;
}

void SkSkeletonData_Dispose(SkSkeletonData* data)
{
    delete data;
}

// The region is passed in, so the name is not looked up and may differ from the region's; null
// becomes an empty name. Width and height are the region's size in atlas pixels, where the JSON
// path falls back to 32. The caller owns the result, which is not added to any skin here.
std::unique_ptr<SkAttachment> SkAttachment_CreateRegion(const char* name, const SkAtlas& atlas,
                                                        const SkAtlasRegion& region)
{
    auto a = std::make_unique<SkAttachment>();
    a->type = SK_ATTACHMENT_REGION;
    a->name = a->path = name ? name : "";
    a->texture = PageTexture(atlas, region);
    a->width = float(region.width);
    a->height = float(region.height);
    const float uvs[8] = {region.u, region.v2, region.u, region.v, region.u2, region.v, region.u2, region.v2};
    std::memcpy(a->uvs, uvs, sizeof uvs);
    a->UpdateOffset();
    return a;
}
