#include "system/datatypes/memory.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"

// Registration order is kept by the vectors; the sets answer "is this a live record of that
// kind" for script handles, and the index finds a general block to resize without a walk.
// Freed record blocks kept out of circulation; returned to the allocator when the program ends.
struct RetiredBlocks {
    std::deque<void *> blocks;
    ~RetiredBlocks() {
        for (void *block : blocks) {
            free(block);
        }
    }
};

struct MemoryState {
    std::vector<void *> general;
    std::unordered_map<void *, size_t> generalIndex;
    std::vector<Object3d *> objects;
    std::unordered_set<const void *> objectSet;
    std::vector<Texture *> textures;
    std::unordered_set<const void *> textureSet;
    std::vector<Fbo *> fbos;
    std::unordered_set<const void *> fboSet;
    unsigned int generalGeneration = 0;
    // Records whose address scripts were given: at a free their blocks are kept (zeroed) rather
    // than returned, so a later record never takes an address a script may still hold.
    std::unordered_set<const void *> handedOut;
    RetiredBlocks retired;
};

// Past this many kept blocks the oldest are returned; a script would have to hold a handle
// across that many freed records for its address to come back.
static const size_t RETIRED_LIMIT = 65536;

static MemoryState memory;

static void clearGeneralList() {
    memory.general.clear();
    memory.generalIndex.clear();
    memory.generalGeneration++;
}

void memoryInit() {
    LOG(LEVEL_PLAIN, "Initializing memory");
    memory.general.clear();
    memory.generalIndex.clear();
    memory.objects.clear();
    memory.objectSet.clear();
    memory.textures.clear();
    memory.textureSet.clear();
    memory.fbos.clear();
    memory.fboSet.clear();
    memory.handedOut.clear();
    // Paths resolved before are no longer the registry's to hand out again.
    memory.generalGeneration++;
}

void memoryFreeGeneral() {
    for (void *block : memory.general) {
        free(block);
    }
    clearGeneralList();
}

// Frees a record block, or keeps it out of circulation when scripts know its address.
static void releaseRecord(void *record, size_t size) {
    if (memory.handedOut.erase(record) == 0) {
        free(record);
        return;
    }
    memset(record, 0, size);
    std::deque<void *> &retired = memory.retired.blocks;
    retired.push_back(record);
    if (retired.size() > RETIRED_LIMIT) {
        free(retired.front());
        retired.pop_front();
    }
}

void memoryMarkHandedOut(const void *record) {
    if (record != NULL && (memory.textureSet.count(record) || memory.fboSet.count(record) ||
                           memory.objectSet.count(record))) {
        memory.handedOut.insert(record);
    }
}

size_t memoryGetRetiredCount() { return memory.retired.blocks.size(); }

void memoryDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing memory");
    memoryFreeGeneral();

    for (Fbo *fbo : memory.fbos) {
        fboDeinit(fbo);
        releaseRecord(fbo, sizeof(Fbo));
    }
    memory.fbos.clear();
    memory.fboSet.clear();

    for (Texture *texture : memory.textures) {
        textureDeinit(texture);
        releaseRecord(texture, sizeof(Texture));
    }
    memory.textures.clear();
    memory.textureSet.clear();

    for (Object3d *object : memory.objects) {
        objectDeinit(object);
        releaseRecord(object, sizeof(Object3d));
    }
    memory.objects.clear();
    memory.objectSet.clear();
}

static void appendGeneral(void *block) {
    memory.generalIndex[block] = memory.general.size();
    memory.general.push_back(block);
}

void *memoryAddGeneral(void *block, size_t size) {
    ASSERT(block != NULL || size > 0);
    if (block != NULL) {
        auto found = memory.generalIndex.find(block);
        if (found == memory.generalIndex.end()) {
            appendGeneral(block);
            return block;
        }
        // A size of 0 only asks for registration, which is done; realloc to 0 would free the block.
        if (size == 0) {
            return block;
        }
        size_t position = found->second;
        void *ptr = realloc(block, size);
        ASSERT(ptr != NULL);
        memory.generalIndex.erase(found);
        memory.generalIndex[ptr] = position;
        memory.general[position] = ptr;
        return ptr;
    }
    void *ptr = calloc(1, size);
    ASSERT(ptr != NULL);
    appendGeneral(ptr);
    return ptr;
}

// Registering a record twice would free it twice at deinit, so a known record is returned as it is.
Object3d *memoryAddObject(Object3d *object) {
    if (object == NULL) {
        object = static_cast<Object3d *>(calloc(1, sizeof(Object3d)));
        ASSERT(object != NULL);
    } else if (memory.objectSet.count(object)) {
        return object;
    }
    memory.objects.push_back(object);
    memory.objectSet.insert(object);
    return object;
}

Texture *memoryAddTexture(Texture *texture) {
    if (texture == NULL) {
        texture = static_cast<Texture *>(calloc(1, sizeof(Texture)));
        ASSERT(texture != NULL);
    } else if (memory.textureSet.count(texture)) {
        return texture;
    }
    memory.textures.push_back(texture);
    memory.textureSet.insert(texture);
    return texture;
}

Fbo *memoryAddFbo(Fbo *fbo) {
    if (fbo == NULL) {
        fbo = static_cast<Fbo *>(calloc(1, sizeof(Fbo)));
        ASSERT(fbo != NULL);
    } else if (memory.fboSet.count(fbo)) {
        return fbo;
    }
    memory.fbos.push_back(fbo);
    memory.fboSet.insert(fbo);
    return fbo;
}

// The first record registered under the name; a record whose name is not filled in yet is skipped.
template <typename Record>
static Record *findByName(const std::vector<Record *> &records, const char *name) {
    if (name == NULL) {
        return NULL;
    }
    for (Record *record : records) {
        ASSERT(record != NULL);
        if (record->name != NULL && strcmp(record->name, name) == 0) {
            return record;
        }
    }
    return NULL;
}

Object3d *getObjectFromMemory(const char *name) { return findByName(memory.objects, name); }

Texture *getTextureFromMemory(const char *name) { return findByName(memory.textures, name); }

Fbo *getFboFromMemory(const char *name) { return findByName(memory.fbos, name); }

int memoryIsObject(const void *pointer) { return pointer != NULL && memory.objectSet.count(pointer) ? 1 : 0; }

int memoryIsTexture(const void *pointer) { return pointer != NULL && memory.textureSet.count(pointer) ? 1 : 0; }

int memoryIsFbo(const void *pointer) { return pointer != NULL && memory.fboSet.count(pointer) ? 1 : 0; }

unsigned int memoryGetGeneralGeneration() { return memory.generalGeneration; }

size_t memoryGetGeneralCount() { return memory.general.size(); }
