#ifndef VELMORA_MEMORY_H
#define VELMORA_MEMORY_H

#include <cstddef>

// The resource registry: owns textures, frame buffer objects, 3D objects, font faces, scripts'
// OpenGL buffers and textures and general allocations (resolved paths) until shutdown or a refresh. Lookups
// by exact name, the first registered wins.

struct Texture;
struct Fbo;
struct Object3d;
struct FontFace;
struct GlBuffer;
struct ScriptTexture;

enum MemoryKind {
    MEMORY_OBJECT = 0,
    MEMORY_TEXTURE = 1,
    MEMORY_FBO = 2,
    MEMORY_FACE = 3,
    MEMORY_BUFFER = 4,
    MEMORY_SCRIPT_TEXTURE = 5,  // a texture name a script made with glGenTextures
    MEMORY_KIND_COUNT = 6
};

// What the registry needs of a record kind, set by the module that owns the kind before it
// registers the first record: the size of a new zero-filled record, the name lookups compare
// (NULL while unnamed) and what releases the resources a record holds (not the record itself).
struct MemoryKindRules {
    size_t recordSize;
    const char *(*nameOf)(const void *record);
    void (*deinit)(void *record);
};
void memorySetKind(MemoryKind kind, const MemoryKindRules &rules);
// Whether the kind's rules are set.
int memoryHasKind(MemoryKind kind);

void memoryInit();
// Frees everything, list by list, and leaves every list empty and usable.
void memoryDeinit();
// Frees the general allocations only (a shallow refresh).
void memoryFreeGeneral();

// A new copy of the text ("" for NULL) that the caller frees; running out of memory stops the
// program, as it does for every record.
char *memoryCopyText(const char *text);

// Registers a new block of the size, registers a foreign block unchanged, or resizes a
// registered block in place; returns the block.
void *memoryAddGeneral(void *block, size_t size);
// Registers the record, allocating a new zero-filled one when given NULL; returns it. The kind's
// rules must be set.
Object3d *memoryAddObject(Object3d *object);
Texture *memoryAddTexture(Texture *texture);
Fbo *memoryAddFbo(Fbo *fbo);
FontFace *memoryAddFace(FontFace *face);
GlBuffer *memoryAddBuffer(GlBuffer *buffer);
ScriptTexture *memoryAddScriptTexture(ScriptTexture *texture);

// Releases one registered record before the shutdown (its kind's deinit, then its block, kept
// out of circulation when handed out) and forgets it; 0 when it is no record of that kind now.
int memoryRemove(MemoryKind kind, void *record);

Object3d *getObjectFromMemory(const char *name);
Texture *getTextureFromMemory(const char *name);
Fbo *getFboFromMemory(const char *name);
FontFace *getFaceFromMemory(const char *name);

// Whether the pointer is a record of that kind registered now; script handles are checked with these.
int memoryIsObject(const void *pointer);
int memoryIsTexture(const void *pointer);
int memoryIsFbo(const void *pointer);
int memoryIsFace(const void *pointer);

// The number of records of the kind registered now.
size_t memoryGetCount(MemoryKind kind);

// Notes that scripts were given the record's address: when the record is freed its block is
// kept out of circulation, so a handle kept across a deep refresh never names a newer record.
void memoryMarkHandedOut(const void *record);
// The number of freed record blocks kept out of circulation.
size_t memoryGetRetiredCount();

// Counts each freeing of the general allocations, so holders of resolved paths know they are gone.
unsigned int memoryGetGeneralGeneration();
// The number of general allocations registered now.
size_t memoryGetGeneralCount();

#endif
