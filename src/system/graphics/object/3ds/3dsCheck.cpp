/*
 * Checks a 3DS file held in memory by walking its chunks the way lib3ds will read them, then reads
 * it with lib3ds only if the check passed. model3dsCheck picks a path from the first chunk. The
 * walk then descends through the scene and keyframer chunks, using walk() to frame every subchunk
 * and small checkers for each chunk's fixed data, counts, indices and texts. All of these share
 * one Checker, which holds the bytes, the reason for the first failure, the record counters and
 * the node records that checkHierarchy examines once the walk is done. model3dsRead calls the
 * check first and then feeds the same bytes to lib3ds through memory stream callbacks.
 */
#include "system/graphics/object/3ds/3dsCheck.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// lib3ds defines an ASSERT of its own; the engine's names the failed condition in the log.
#undef ASSERT
#include "system/debug/debugOpenGl.h"

// lib3ds keeps meshes, materials, cameras, lights and nodes in sorted lists that each insertion
// walks, and tracks in key lists that each key walks: past these counts a small file could keep
// the load busy for minutes. Real models stay far below them.
static const int MAX_RECORDS = 4096;
static const int MAX_TRACK_KEYS = 8192;
// lib3ds evaluates, searches and inserts nodes recursively, and so does the drawing.
static const int MAX_NODE_DEPTH = 128;
// Each view of a layout grows lib3ds's view array by one.
static const int MAX_LAYOUT_VIEWS = 64;
// Key frames of an evaluated track are compared as floats: beyond 2^24 neighbouring frames
// become equal and a repeating track finds no key pair to interpolate between.
static const long MAX_KEY_FRAME = (1 << 24) - 1;

// Every chunk starts with a 2-byte id and a 4-byte length that counts the header too, so its data
// begins 6 bytes in.
static const unsigned int CHUNK_HEADER = 6;
static const int NAME_BYTES = 64;  // names and map names: at most 63 characters

// The order matters: checkTrack indexes its table of value sizes by this value (LIN1 4 bytes, LIN3
// 12, QUAT 16, BOOL and MORPH none).
enum class TrackKind {
    LIN1,
    LIN3,
    QUAT,
    BOOL,
    MORPH
};

// The keys read into one track of a node, over every chunk that adds to it.
struct TrackKeys {
    // Overwritten by each chunk of the track, so it holds the flags of the last one read.
    unsigned int flags = 0;
    // The keys summed over every chunk of the track; checkTrack compares it with MAX_TRACK_KEYS
    // before adding each key.
    long count = 0;
    long firstFrame = 0, lastFrame = 0;  // smallest and largest
    // Once a key's frame lies outside plus or minus MAX_KEY_FRAME, this stays false for the whole
    // track.
    bool framesInRange = true;
};

// id starts as the low 16 bits of the node's position among the node chunks, and a node id chunk
// can replace it; parent stays 0 unless a node header sets it.
struct NodeRecord {
    std::string name;
    unsigned int id;
    unsigned int parent;
};

// One per check: the walk fills it, and reason keeps the message of the failure that stopped it.
struct Checker {
    const unsigned char *bytes;
    size_t size;
    std::string reason;
    int meshes = 0, materials = 0, cameras = 0, lights = 0;
    std::vector<NodeRecord> nodes;
};

// Messages longer than 255 characters are cut off. It always returns false, so callers can write
// return fail(...).
static bool fail(Checker &checker, const char *format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    checker.reason = text;
    return false;
}

// Little-endian, with no bounds check: callers must already know that at + 1 lies inside the
// buffer. For example, bytes 0x34 then 0x12 give 0x1234.
static unsigned int word(const Checker &checker, size_t at) {
    return checker.bytes[at] | (checker.bytes[at + 1] << 8);
}

// The low word comes first, so bytes 0x78 0x56 0x34 0x12 give 0x12345678.
static unsigned long dword(const Checker &checker, size_t at) {
    return word(checker, at) | (static_cast<unsigned long>(word(checker, at + 2)) << 16);
}

// Reads the 32 bits as two's complement: 0xFFFFFFFF gives -1 and 0x7FFFFFFF stays positive.
static long intd(const Checker &checker, size_t at) {
    unsigned long value = dword(checker, at);
    return value >= 0x80000000ul ? static_cast<long>(value) - 0x100000000l : static_cast<long>(value);
}

// A chunk: its id, where its header starts and where it ends.
struct Chunk {
    // end is exclusive: it is start plus the chunk's length.
    unsigned int id;
    size_t start, end;
    size_t data() const { return start + CHUNK_HEADER; }
};

// Checks that count bytes from at lie within the chunk.
static bool fits(Checker &checker, const Chunk &chunk, size_t at, unsigned long long count, const char *what) {
    // Checking at > end first keeps end - at from wrapping, and comparing count with the room left
    // avoids adding at + count. With end 100 and at 96, a count of 6 fails because only 4 bytes
    // are left.
    if (at > chunk.end || count > chunk.end - at) {
        return fail(checker, "%s of chunk 0x%04x at byte %zu runs past the chunk's end", what, chunk.id, chunk.start);
    }
    return true;
}

// A zero-terminated text of at most limit - 1 characters from at; *next is the byte after it.
static bool text(Checker &checker, const Chunk &chunk, size_t at, int limit, const char *what, size_t *next,
                 std::string *value = NULL) {
    // The terminator must lie within the first limit bytes and before the chunk's end. With limit
    // 64, a name can have at most 63 characters.
    for (size_t i = at; i < chunk.end && i - at < static_cast<size_t>(limit); i++) {
        if (checker.bytes[i] == '\0') {
            if (value != NULL) {
                value->assign(reinterpret_cast<const char *>(checker.bytes + at), i - at);
            }
            *next = i + 1;
            return true;
        }
    }
    return fail(checker, "%s in chunk 0x%04x at byte %zu does not end within %d bytes and the chunk", what, chunk.id,
                chunk.start, limit);
}

// Walks the subchunks from at to the chunk's end as lib3ds does (a chunk id of 0 ends the walk)
// and hands each to visit.
template <typename Visit>
static bool walk(Checker &checker, const Chunk &parent, size_t at, Visit visit) {
    // Callers pass at as the end of fixed data they have already checked, so reaching this failure
    // means an offset past the end of the parent.
    if (at > parent.end) {
        return fail(checker, "the data of chunk 0x%04x at byte %zu runs past the chunk's end", parent.id,
                    parent.start);
    }
    while (at < parent.end) {
        // Fewer than 6 bytes are left, which is too few for another chunk header.
        if (parent.end - at < CHUNK_HEADER) {
            return fail(checker, "chunk 0x%04x at byte %zu ends inside the header of a subchunk", parent.id,
                        parent.start);
        }
        // end stays 0 until the length has been checked.
        Chunk chunk = {word(checker, at), at, 0};
        unsigned long length = dword(checker, at + 2);
        // Bytes after a zero id are left unchecked, because the walk, like lib3ds's, never gets to
        // them.
        if (chunk.id == 0) {
            break;
        }
        // A length below the header size would never move the walk forward (a length of 0 would
        // loop), and a length past the parent would read outside it. At 90 in a parent ending at
        // 100, a length of 20 fails.
        if (length < CHUNK_HEADER || length > parent.end - at) {
            return fail(checker, "chunk 0x%04x at byte %zu claims %lu bytes where %zu are left in its parent",
                        chunk.id, at, length, parent.end - at);
        }
        chunk.end = at + length;
        // The visitor has already stored the reason, so a refusal stops every walk that encloses
        // this one.
        if (!visit(chunk)) {
            return false;
        }
        // Since length is at least 6, every pass moves forward.
        at = chunk.end;
    }
    return true;
}

// A visitor that accepts every subchunk, so container checks only how the chunks are framed.
static bool anyChunk(const Chunk &) { return true; }

// A chunk whose subchunks lib3ds walks after fixed data of that many bytes.
static bool container(Checker &checker, const Chunk &chunk, size_t fixed) {
    return fits(checker, chunk, chunk.data(), fixed, "the fixed data") &&
        walk(checker, chunk, chunk.data() + fixed, anyChunk);
}

// The count is raised before the comparison, so MAX_RECORDS records pass and the next one fails.
static bool counted(Checker &checker, int &count, const char *what) {
    if (++count > MAX_RECORDS) {
        return fail(checker, "it has more than %d %s", MAX_RECORDS, what);
    }
    return true;
}

// A default view has no fixed data. A layout has 14 bytes of fixed data followed by subchunks, and
// only its VIEWPORT_DATA_3 views are counted.
static bool checkViewport(Checker &checker, const Chunk &chunk) {
    if (chunk.id == LIB3DS_DEFAULT_VIEW) {
        return container(checker, chunk, 0);
    }
    int views = 0;
    return fits(checker, chunk, chunk.data(), 14, "the layout") &&
        walk(checker, chunk, chunk.data() + 14, [&](const Chunk &child) {
               if (child.id == LIB3DS_VIEWPORT_DATA_3 && ++views > MAX_LAYOUT_VIEWS) {
                   return fail(checker, "a viewport layout has more than %d views", MAX_LAYOUT_VIEWS);
               }
               return true;
           });
}

// The gradient keeps three colours of each kind in fixed arrays.
static bool checkGradient(Checker &checker, const Chunk &chunk) {
    // The two kinds are counted separately, so three of each still pass.
    int colours = 0, linearColours = 0;
    return fits(checker, chunk, chunk.data(), 4, "the gradient") &&
        walk(checker, chunk, chunk.data() + 4, [&](const Chunk &child) {
               if ((child.id == LIB3DS_COLOR_F && ++colours > 3) ||
                   (child.id == LIB3DS_LIN_COLOR_F && ++linearColours > 3)) {
                   return fail(checker, "a background gradient has more than three colours");
               }
               return true;
           });
}

// The map chunks whose map name subchunks are checked.
static bool isTextureMap(unsigned int id) {
    switch (id) {
    case LIB3DS_MAT_TEXMAP:
    case LIB3DS_MAT_TEXMASK:
    case LIB3DS_MAT_TEX2MAP:
    case LIB3DS_MAT_TEX2MASK:
    case LIB3DS_MAT_OPACMAP:
    case LIB3DS_MAT_OPACMASK:
    case LIB3DS_MAT_BUMPMAP:
    case LIB3DS_MAT_BUMPMASK:
    case LIB3DS_MAT_SPECMAP:
    case LIB3DS_MAT_SPECMASK:
    case LIB3DS_MAT_SHINMAP:
    case LIB3DS_MAT_SHINMASK:
    case LIB3DS_MAT_SELFIMAP:
    case LIB3DS_MAT_SELFIMASK:
    case LIB3DS_MAT_REFLMAP:
    case LIB3DS_MAT_REFLMASK:
        return true;
    default:
        return false;
    }
}

// Counts the material, then checks its name, its colour and percentage chunks, and the names
// inside its maps; other subchunks pass unchecked.
static bool checkMaterial(Checker &checker, const Chunk &chunk) {
    if (!counted(checker, checker.materials, "materials")) {
        return false;
    }
    return walk(checker, chunk, chunk.data(), [&](const Chunk &child) {
        size_t next = 0;
        switch (child.id) {
        case LIB3DS_MAT_NAME:
            return text(checker, child, child.data(), NAME_BYTES, "the material name", &next);
        case LIB3DS_MAT_AMBIENT:
        case LIB3DS_MAT_DIFFUSE:
        case LIB3DS_MAT_SPECULAR:
        case LIB3DS_MAT_SHININESS:
        case LIB3DS_MAT_SHIN2PCT:
        case LIB3DS_MAT_TRANSPARENCY:
        case LIB3DS_MAT_XPFALL:
        case LIB3DS_MAT_SELF_ILPCT:
        case LIB3DS_MAT_REFBLUR:
            // The colour and percentage chunks are only walked as plain containers, with no fixed
            // data in front.
            return container(checker, child, 0);
        default:
            // Subchunks that are neither a known property nor a map are accepted without a look.
            if (!isTextureMap(child.id)) {
                return true;
            }
            return walk(checker, child, child.data(), [&](const Chunk &part) {
                return part.id != LIB3DS_MAT_MAPNAME ||
                    text(checker, part, part.data(), NAME_BYTES, "a map name", &next);
            });
        }
    });
}

// One mesh: its arrays fit their chunks, material groups name its faces, and every face names
// points of the point list lib3ds ends up with.
static bool checkMesh(Checker &checker, const Chunk &chunk, const std::string &name) {
    // The limit applies before anything inside the mesh is read.
    if (!counted(checker, checker.meshes, "meshes")) {
        return false;
    }
    // If no point array appears, this stays 0, so any face at all fails the corner check below.
    unsigned int points = 0;
    size_t faceData = 0;
    unsigned int faces = 0;
    bool ok = walk(checker, chunk, chunk.data(), [&](const Chunk &child) {
        static const struct {
            unsigned int id;
            unsigned int elementBytes;
            const char *what;
        } arrays[] = {
            {LIB3DS_POINT_ARRAY, 12, "the point list"},
            {LIB3DS_POINT_FLAG_ARRAY, 2, "the point flags"},
            {LIB3DS_TEX_VERTS, 8, "the texture coordinates"},
            {LIB3DS_FACE_ARRAY, 8, "the face list"},
        };
        // Each array is a 2-byte count followed by count elements of a fixed size. A face list
        // with a count of 3 must have 24 bytes after its count; the product is computed in 64
        // bits.
        for (const auto &array : arrays) {
            if (child.id != array.id) {
                continue;
            }
            if (!fits(checker, child, child.data(), 2, "the count")) {
                return false;
            }
            unsigned int count = word(checker, child.data());
            if (!fits(checker, child, child.data() + 2, static_cast<unsigned long long>(count) * array.elementBytes,
                      array.what)) {
                return false;
            }
            // When the mesh has more than one point array, the last one sets the number of points.
            if (child.id == LIB3DS_POINT_ARRAY) {
                points = count;
            }
        }
        if (child.id != LIB3DS_FACE_ARRAY) {
            return true;
        }
        // As with the points, the last face list wins. Its data offset is kept so the corners can
        // be checked once every chunk has been seen.
        faces = word(checker, child.data());
        faceData = child.data() + 2;
        // With no faces, the face list's subchunks are not walked.
        if (faces == 0) {
            return true;
        }
        // The subchunks follow the 8-byte face entries, whose first three words are the corners'
        // point indices.
        return walk(checker, child, faceData + 8ull * faces, [&](const Chunk &part) {
            size_t next = part.data();
            switch (part.id) {
            case LIB3DS_SMOOTH_GROUP:
                // The smoothing chunk holds one 4-byte group mask per face.
                return fits(checker, part, part.data(), 4ull * faces, "the smoothing groups");
            case LIB3DS_MSH_MAT_GROUP: {
                if (!text(checker, part, next, NAME_BYTES, "the material group's name", &next) ||
                    !fits(checker, part, next, 2, "the group's face count")) {
                    return false;
                }
                // A group chunk is its name, a face count and that many face indices, each of
                // which must lie below the number of faces in the list.
                unsigned int count = word(checker, next);
                next += 2;
                if (!fits(checker, part, next, 2ull * count, "the group's faces")) {
                    return false;
                }
                for (unsigned int i = 0; i < count; i++) {
                    unsigned int face = word(checker, next + 2 * i);
                    if (face >= faces) {
                        return fail(checker, "a material group of mesh '%s' names face %u of %u", name.c_str(), face,
                                    faces);
                    }
                }
                return true;
            }
            // Six zero-terminated names follow one another, and each call moves next past the one
            // it read.
            case LIB3DS_MSH_BOXMAP:
                for (int i = 0; i < 6; i++) {
                    if (!text(checker, part, next, NAME_BYTES, "a box map name", &next)) {
                        return false;
                    }
                }
                return true;
            default:
                return true;
            }
        });
    });
    if (!ok) {
        return false;
    }
    // This runs after the walk because the point array may come after the face list. With 3
    // points, a corner naming point 3 fails.
    for (unsigned int face = 0; face < faces; face++) {
        for (int corner = 0; corner < 3; corner++) {
            unsigned int point = word(checker, faceData + face * 8 + corner * 2);
            if (point >= points) {
                return fail(checker, "face %u of mesh '%s' names point %u of %u", face, name.c_str(), point, points);
            }
        }
    }
    return true;
}

// The object name comes first, and its subchunks follow it. The name is passed to checkMesh only
// for its messages.
static bool checkNamedObject(Checker &checker, const Chunk &chunk) {
    std::string name;
    size_t next = 0;
    if (!text(checker, chunk, chunk.data(), NAME_BYTES, "the object name", &next, &name)) {
        return false;
    }
    return walk(checker, chunk, next, [&](const Chunk &child) {
        switch (child.id) {
        case LIB3DS_N_TRI_OBJECT:
            return checkMesh(checker, child, name);
        case LIB3DS_N_CAMERA:
            // A camera has 32 bytes of fixed data before its subchunks.
            return counted(checker, checker.cameras, "cameras") && container(checker, child, 32);
        case LIB3DS_N_DIRECT_LIGHT:
            // A light has 12 bytes of fixed data, and a spotlight chunk inside it has 20 more,
            // followed by an optional projector name.
            return counted(checker, checker.lights, "lights") &&
                fits(checker, child, child.data(), 12, "the light") &&
                walk(checker, child, child.data() + 12, [&](const Chunk &part) {
                       if (part.id != LIB3DS_DL_SPOTLIGHT) {
                           return true;
                       }
                       return fits(checker, part, part.data(), 20, "the spot") &&
                           walk(checker, part, part.data() + 20, [&](const Chunk &spot) {
                                  size_t end = 0;
                                  return spot.id != LIB3DS_DL_SPOT_PROJECTOR ||
                                      text(checker, spot, spot.data(), NAME_BYTES, "the projector name", &end);
                              });
                   });
        default:
            return true;
        }
    });
}

// Scene data: viewports, background and fog settings, materials and named objects are checked, and
// any other chunk passes.
static bool checkMdata(Checker &checker, const Chunk &chunk) {
    return walk(checker, chunk, chunk.data(), [&](const Chunk &child) {
        size_t next = 0;
        switch (child.id) {
        case LIB3DS_VIEWPORT_LAYOUT:
        case LIB3DS_DEFAULT_VIEW:
            return checkViewport(checker, child);
        case LIB3DS_AMBIENT_LIGHT:
        case LIB3DS_SOLID_BGND:
            return container(checker, child, 0);
        case LIB3DS_V_GRADIENT:
            return checkGradient(checker, child);
        case LIB3DS_FOG:
        case LIB3DS_LAYER_FOG:
        case LIB3DS_DISTANCE_CUE:
            // These three each have 16 bytes of fixed data before their subchunks.
            return container(checker, child, 16);
        case LIB3DS_BIT_MAP:
            return text(checker, child, child.data(), NAME_BYTES, "the background picture name", &next);
        case LIB3DS_MAT_ENTRY:
            return checkMaterial(checker, child);
        case LIB3DS_NAMED_OBJECT:
            return checkNamedObject(checker, child);
        default:
            return true;
        }
    });
}

// Which track a chunk of a node of that type is read into, by lib3ds's node reader; false for
// chunks it skips.
static bool trackOf(unsigned int chunk, Lib3dsNodeTypes type, TrackKind *kind) {
    static const struct {
        unsigned int chunk;
        TrackKind kind;
        unsigned int types;  // bit per node type
    } tracks[] = {
        {LIB3DS_COL_TRACK_TAG, TrackKind::LIN3, 1u << LIB3DS_AMBIENT_NODE | 1u << LIB3DS_LIGHT_NODE},
        {LIB3DS_POS_TRACK_TAG, TrackKind::LIN3,
         1u << LIB3DS_OBJECT_NODE | 1u << LIB3DS_CAMERA_NODE | 1u << LIB3DS_TARGET_NODE | 1u << LIB3DS_LIGHT_NODE |
             1u << LIB3DS_SPOT_NODE},
        {LIB3DS_ROT_TRACK_TAG, TrackKind::QUAT, 1u << LIB3DS_OBJECT_NODE},
        {LIB3DS_SCL_TRACK_TAG, TrackKind::LIN3, 1u << LIB3DS_OBJECT_NODE},
        {LIB3DS_FOV_TRACK_TAG, TrackKind::LIN1, 1u << LIB3DS_CAMERA_NODE},
        {LIB3DS_HOT_TRACK_TAG, TrackKind::LIN1, 1u << LIB3DS_LIGHT_NODE},
        {LIB3DS_FALL_TRACK_TAG, TrackKind::LIN1, 1u << LIB3DS_LIGHT_NODE},
        {LIB3DS_ROLL_TRACK_TAG, TrackKind::LIN1, 1u << LIB3DS_CAMERA_NODE | 1u << LIB3DS_LIGHT_NODE},
        {LIB3DS_HIDE_TRACK_TAG, TrackKind::BOOL, 1u << LIB3DS_OBJECT_NODE},
        {LIB3DS_MORPH_TRACK_TAG, TrackKind::MORPH, 1u << LIB3DS_OBJECT_NODE},
    };
    for (const auto &track : tracks) {
        if (track.chunk == chunk) {
            *kind = track.kind;
            return (track.types & (1u << type)) != 0;
        }
    }
    return false;
}

// The keys of one track chunk fit it; they are added to what the track already holds.
static bool checkTrack(Checker &checker, const Chunk &chunk, TrackKind kind, TrackKeys &track) {
    // The track header is 14 bytes: its flags word is at 0 and its signed key count at 10.
    if (!fits(checker, chunk, chunk.data(), 14, "the track header")) {
        return false;
    }
    track.flags = word(checker, chunk.data());
    // A key count of zero or less reads no keys.
    long keys = intd(checker, chunk.data() + 10);
    size_t at = chunk.data() + 14;
    for (long i = 0; i < keys; i++) {
        // The check uses track.count, so keys from earlier chunks of the same track count toward
        // the limit.
        if (track.count >= MAX_TRACK_KEYS) {
            return fail(checker, "a track has more than %d keys", MAX_TRACK_KEYS);
        }
        if (!fits(checker, chunk, at, 6, "a key")) {
            return false;
        }
        // Each key starts with a 4-byte frame and a flags word. Each of the five lowest flag bits
        // adds 4 bytes of extra data, so flags 0x0003 add 8.
        long frame = intd(checker, at);
        unsigned int flags = word(checker, at + 4);
        at += 6;
        for (unsigned int bit = 0; bit < 5; bit++) {
            at += (flags >> bit) & 1 ? 4 : 0;
        }
        static const unsigned int valueBytes[] = {4, 12, 16, 0, 0};
        unsigned int value = valueBytes[static_cast<int>(kind)];
        if (!fits(checker, chunk, at, value, "a key")) {
            return false;
        }
        at += value;
        // A morph key ends with a target name of at most 10 characters.
        if (kind == TrackKind::MORPH && !text(checker, chunk, at, 11, "a morph target's name", &at)) {
            return false;
        }
        track.framesInRange = track.framesInRange && frame >= -MAX_KEY_FRAME && frame <= MAX_KEY_FRAME;
        // The first key sets both ends of the range, and later keys only widen it.
        track.firstFrame = track.count == 0 ? frame : std::min(track.firstFrame, frame);
        track.lastFrame = track.count == 0 ? frame : std::max(track.lastFrame, frame);
        track.count++;
    }
    return true;
}

// Both light node tags give the light node type, and the light target tag gives the spot node
// type.
static bool nodeType(unsigned int chunk, Lib3dsNodeTypes *type) {
    switch (chunk) {
    case LIB3DS_AMBIENT_NODE_TAG:
        *type = LIB3DS_AMBIENT_NODE;
        return true;
    case LIB3DS_OBJECT_NODE_TAG:
        *type = LIB3DS_OBJECT_NODE;
        return true;
    case LIB3DS_CAMERA_NODE_TAG:
        *type = LIB3DS_CAMERA_NODE;
        return true;
    case LIB3DS_TARGET_NODE_TAG:
        *type = LIB3DS_TARGET_NODE;
        return true;
    case LIB3DS_LIGHT_NODE_TAG:
    case LIB3DS_SPOTLIGHT_NODE_TAG:
        *type = LIB3DS_LIGHT_NODE;
        return true;
    case LIB3DS_L_TARGET_NODE_TAG:
        *type = LIB3DS_SPOT_NODE;
        return true;
    default:
        return false;
    }
}

// One keyframer node: lib3ds numbers nodes in the order of their chunks unless a node id chunk
// says otherwise, and a node without a header has parent 0.
static bool checkNode(Checker &checker, const Chunk &chunk, Lib3dsNodeTypes type, unsigned int number) {
    // The limit applies before the node is added, so at most MAX_RECORDS nodes are recorded.
    if (static_cast<int>(checker.nodes.size()) >= MAX_RECORDS) {
        return fail(checker, "it has more than %d nodes", MAX_RECORDS);
    }
    NodeRecord node = {"", number & 0xFFFFu, 0};
    // Keyed by chunk id, so repeated chunks of one track add to the same TrackKeys.
    std::map<unsigned int, TrackKeys> tracks;
    bool ok = walk(checker, chunk, chunk.data(), [&](const Chunk &child) {
        size_t next = 0;
        TrackKind kind;
        switch (child.id) {
        case LIB3DS_NODE_ID:
            if (!fits(checker, child, child.data(), 2, "the node id")) {
                return false;
            }
            node.id = word(checker, child.data());
            return true;
        case LIB3DS_NODE_HDR:
            if (!text(checker, child, child.data(), NAME_BYTES, "the node name", &next, &node.name) ||
                !fits(checker, child, next, 6, "the node header")) {
                return false;
            }
            // The parent is the third word after the name: the header needs 6 bytes after the
            // name.
            node.parent = word(checker, next + 4);
            return true;
        case LIB3DS_INSTANCE_NAME:
            // The instance name is checked only on object nodes; on other node types the chunk
            // passes without a look.
            return type != LIB3DS_OBJECT_NODE ||
                text(checker, child, child.data(), NAME_BYTES, "the instance name", &next);
        default:
            if (!trackOf(child.id, type, &kind)) {
                return true;
            }
            // The map creates an empty record the first time a track chunk appears.
            TrackKeys &track = tracks[child.id];
            // The morph reader appends to the keys it read before through a pointer it only sets
            // in the same call.
            if (kind == TrackKind::MORPH && track.count > 0) {
                return fail(checker, "node '%s' has a second morph track", node.name.c_str());
            }
            if (!checkTrack(checker, child, kind, track)) {
                return false;
            }
            // A repeating track is evaluated modulo its span: keys on one frame give none.
            if ((kind == TrackKind::LIN1 || kind == TrackKind::LIN3 || kind == TrackKind::QUAT) && track.count > 1 &&
                (!track.framesInRange || ((track.flags & LIB3DS_REPEAT) && track.firstFrame == track.lastFrame))) {
                return fail(checker, "a track of node '%s' has keys that cannot be evaluated", node.name.c_str());
            }
            return true;
        }
    });
    if (!ok) {
        return false;
    }
    // A node is recorded only when its whole chunk passed.
    checker.nodes.push_back(node);
    return true;
}

static bool checkKfdata(Checker &checker, const Chunk &chunk) {
    // Numbers only node chunks, in their order, so other keyframer chunks do not shift the
    // numbering.
    unsigned int number = 0;
    return walk(checker, chunk, chunk.data(), [&](const Chunk &child) {
        size_t next = 0;
        Lib3dsNodeTypes type;
        if (nodeType(child.id, &type)) {
            return checkNode(checker, child, type, number++);
        }
        switch (child.id) {
        case LIB3DS_KFHDR:
            return fits(checker, child, child.data(), 2, "the keyframer header") &&
                text(checker, child, child.data() + 2, 13, "the keyframer name", &next);
        case LIB3DS_VIEWPORT_LAYOUT:
        case LIB3DS_DEFAULT_VIEW:
            return checkViewport(checker, child);
        default:
            return true;
        }
    });
}

// Node ids are unique (65535, "no node", aside) and following parents from any node ends at a
// node without one within the depth limit.
static bool checkHierarchy(Checker &checker) {
    // The pointers point into checker.nodes, which nothing changes while this function runs.
    std::map<unsigned int, const NodeRecord *> byId;
    for (const NodeRecord &node : checker.nodes) {
        // A node whose id is LIB3DS_NO_PARENT is never entered in the map, so no parent can
        // resolve to it.
        if (node.id == LIB3DS_NO_PARENT) {
            continue;
        }
        if (!byId.emplace(node.id, &node).second) {
            return fail(checker, "nodes '%s' and '%s' share the id %u", byId[node.id]->name.c_str(),
                        node.name.c_str(), node.id);
        }
    }
    for (const NodeRecord &node : checker.nodes) {
        const NodeRecord *at = &node;
        // A parent id that names no node ends the chain as if the node had no parent.
        for (int depth = 0; at->parent != LIB3DS_NO_PARENT; depth++) {
            auto parent = byId.find(at->parent);
            if (parent == byId.end()) {
                break;
            }
            // Coming back to the starting node means the node lies on its own cycle.
            if (parent->second == &node) {
                return fail(checker, "node '%s' is its own ancestor", node.name.c_str());
            }
            // A cycle that does not pass through the starting node, or a chain that is too deep,
            // is stopped when depth reaches MAX_NODE_DEPTH (128).
            if (depth >= MAX_NODE_DEPTH) {
                return fail(checker, "node '%s' lies deeper than %d levels or in a cycle", node.name.c_str(),
                            MAX_NODE_DEPTH);
            }
            at = parent->second;
        }
    }
    return true;
}

int model3dsCheck(const unsigned char *bytes, size_t size, char *reason, size_t reasonSize) {
    Checker checker;
    checker.bytes = bytes;
    checker.size = size;
    bool ok;
    // A NULL buffer or one shorter than a header is refused before any byte is read.
    if (bytes == NULL || size < CHUNK_HEADER) {
        ok = fail(checker, "it is shorter than one chunk");
    } else {
        // end stays 0 until the length has been checked.
        Chunk file = {word(checker, 0), 0, 0};
        unsigned long length = dword(checker, 2);
        // A main chunk shorter than the buffer is allowed: the bytes after it are never walked.
        if (length < CHUNK_HEADER || length > size) {
            ok = fail(checker, "its main chunk claims %lu bytes and the file has %zu", length, size);
        } else {
            file.end = length;
            // A bare scene chunk is checked directly, while the magic chunks hold scene and
            // keyframer chunks.
            switch (file.id) {
            case LIB3DS_MDATA:
                ok = checkMdata(checker, file);
                break;
            case LIB3DS_M3DMAGIC:
            case LIB3DS_MLIBMAGIC:
            case LIB3DS_CMAGIC:
                ok = walk(checker, file, file.data(), [&](const Chunk &child) {
                    switch (child.id) {
                    case LIB3DS_MDATA:
                        return checkMdata(checker, child);
                    case LIB3DS_KFDATA:
                        return checkKfdata(checker, child);
                    default:
                        return true;
                    }
                });
                break;
            default:
                ok = fail(checker, "it starts with chunk 0x%04x, which no 3DS file starts with", file.id);
                break;
            }
        }
        // The hierarchy is checked only after a walk that passed; when no node was recorded, it
        // passes at once.
        ok = ok && checkHierarchy(checker);
    }
    // The reason is written only on failure, cut to fit reasonSize.
    if (!ok && reason != NULL && reasonSize > 0) {
        snprintf(reason, reasonSize, "%s", checker.reason.c_str());
    }
    return ok ? 1 : 0;
}

// lib3ds reads through callbacks; these serve the checked bytes. Reading past the end gives
// zeros, as the short reads of a file would give nothing new.
struct MemoryStream {
    // at never exceeds size: streamSeek refuses targets past it, and streamRead moves at no
    // further than size.
    const unsigned char *bytes;
    size_t size;
    size_t at;
};

// The stream never reports an error.
static Lib3dsBool streamError(void *) { return LIB3DS_FALSE; }

static long streamSeek(void *self, long offset, Lib3dsIoSeek origin) {
    MemoryStream *stream = static_cast<MemoryStream *>(self);
    long base = origin == LIB3DS_SEEK_SET ? 0
        : origin == LIB3DS_SEEK_CUR
        ? static_cast<long>(stream->at)
        : static_cast<long>(stream->size);
    // The end of the buffer is itself a valid position. A target before 0 or past size gives -1
    // and leaves the position unchanged.
    long target = base + offset;
    if (target < 0 || static_cast<size_t>(target) > stream->size) {
        return -1;
    }
    stream->at = static_cast<size_t>(target);
    return 0;
}

static long streamTell(void *self) { return static_cast<long>(static_cast<MemoryStream *>(self)->at); }

static size_t streamRead(void *self, void *buffer, size_t size) {
    MemoryStream *stream = static_cast<MemoryStream *>(self);
    // The copy is limited to the bytes left: with 10 left and 16 asked for, 10 are copied, 6 zeros
    // follow and 10 is returned.
    size_t count = std::min(size, stream->size - stream->at);
    memcpy(buffer, stream->bytes + stream->at, count);
    memset(static_cast<unsigned char *>(buffer) + count, 0, size - count);
    stream->at += count;
    return count;
}

// Writes nothing and returns 0.
static size_t streamWrite(void *, const void *, size_t) { return 0; }

// model3dsCheck writes the reason on refusal, so only a failed lib3ds read needs a message of its
// own.
Lib3dsFile *model3dsRead(const unsigned char *bytes, size_t size, char *reason, size_t reasonSize) {
    if (!model3dsCheck(bytes, size, reason, reasonSize)) {
        return NULL;
    }
    MemoryStream stream = {bytes, size, 0};
    // The stream lives on this function's stack, so io must not outlive the call; it is freed
    // below, on both paths.
    Lib3dsIo *io = lib3ds_io_new(&stream, streamError, streamSeek, streamTell, streamRead, streamWrite);
    Lib3dsFile *file = lib3ds_file_new();
    ASSERT(io != NULL && file != NULL);
    // lib3ds_file_load frees only the file record when reading fails: what it read stays.
    if (!lib3ds_file_read(file, io)) {
        snprintf(reason, reasonSize, "lib3ds could not read it");
        // The file is freed here, so a failed read returns NULL with nothing partly read kept.
        lib3ds_file_free(file);
        file = NULL;
    }
    lib3ds_io_free(io);
    return file;
}
