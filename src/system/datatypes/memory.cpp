#include "system/datatypes/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "system/debug/debugOpenGl.h"

// Registration order is kept by the lists; the sets answer "is this a live record of that kind"
// for script handles, and the index finds a general block to resize without a walk.
// Freed record blocks kept out of circulation; returned to the allocator when the program ends.
struct RetiredBlocks {
    std::deque<void *> blocks;
    ~RetiredBlocks() {
        for (void *block : blocks) {
            free(block);
        }
    }
};

struct RecordList {
    MemoryKindRules rules = {0, NULL, NULL};
    std::vector<void *> records;
    std::unordered_set<const void *> set;
};

struct MemoryState {
    std::vector<void *> general;
    std::unordered_map<void *, size_t> generalIndex;
    RecordList kinds[MEMORY_KIND_COUNT];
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

char *memoryCopyText(const char *text) {
    char *copy = strdup(text != NULL ? text : "");
    ASSERT(copy != NULL);
    return copy;
}

void memorySetKind(MemoryKind kind, const MemoryKindRules &rules) {
    ASSERT(kind >= 0 && kind < MEMORY_KIND_COUNT);
    ASSERT(rules.recordSize > 0 && rules.nameOf != NULL && rules.deinit != NULL);
    memory.kinds[kind].rules = rules;
}

int memoryHasKind(MemoryKind kind) { return memory.kinds[kind].rules.recordSize > 0; }

void memoryInit() {
    LOG(LEVEL_PLAIN, "Initializing memory");
    memory.general.clear();
    memory.generalIndex.clear();
    for (RecordList &list : memory.kinds) {
        list.records.clear();
        list.set.clear();
    }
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
    if (record == NULL) {
        return;
    }
    for (const RecordList &list : memory.kinds) {
        if (list.set.count(record)) {
            memory.handedOut.insert(record);
            return;
        }
    }
}

size_t memoryGetRetiredCount() { return memory.retired.blocks.size(); }

// FBOs first: they hold textures of their own, which must not be taken for registered ones.
static const MemoryKind FREEING_ORDER[] = {MEMORY_FBO,  MEMORY_TEXTURE, MEMORY_OBJECT,
                                           MEMORY_FACE, MEMORY_BUFFER,  MEMORY_SCRIPT_TEXTURE};

void memoryDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing memory");
    memoryFreeGeneral();
    for (MemoryKind kind : FREEING_ORDER) {
        RecordList &list = memory.kinds[kind];
        for (void *record : list.records) {
            list.rules.deinit(record);
            releaseRecord(record, list.rules.recordSize);
        }
        list.records.clear();
        list.set.clear();
    }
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
static void *addRecord(MemoryKind kind, void *record) {
    RecordList &list = memory.kinds[kind];
    ASSERT(list.rules.recordSize > 0);
    if (record == NULL) {
        record = calloc(1, list.rules.recordSize);
        ASSERT(record != NULL);
    } else if (list.set.count(record)) {
        return record;
    }
    list.records.push_back(record);
    list.set.insert(record);
    return record;
}

Object3d *memoryAddObject(Object3d *object) { return static_cast<Object3d *>(addRecord(MEMORY_OBJECT, object)); }

Texture *memoryAddTexture(Texture *texture) { return static_cast<Texture *>(addRecord(MEMORY_TEXTURE, texture)); }

Fbo *memoryAddFbo(Fbo *fbo) { return static_cast<Fbo *>(addRecord(MEMORY_FBO, fbo)); }

FontFace *memoryAddFace(FontFace *face) { return static_cast<FontFace *>(addRecord(MEMORY_FACE, face)); }

GlBuffer *memoryAddBuffer(GlBuffer *buffer) { return static_cast<GlBuffer *>(addRecord(MEMORY_BUFFER, buffer)); }

ScriptTexture *memoryAddScriptTexture(ScriptTexture *texture) {
    return static_cast<ScriptTexture *>(addRecord(MEMORY_SCRIPT_TEXTURE, texture));
}

int memoryRemove(MemoryKind kind, void *record) {
    RecordList &list = memory.kinds[kind];
    if (record == NULL || list.set.erase(record) == 0) {
        return 0;
    }
    list.records.erase(std::find(list.records.begin(), list.records.end(), record));
    list.rules.deinit(record);
    releaseRecord(record, list.rules.recordSize);
    return 1;
}

// The first record registered under the name; a record whose name is not filled in yet is skipped.
static void *findByName(MemoryKind kind, const char *name) {
    if (name == NULL) {
        return NULL;
    }
    const RecordList &list = memory.kinds[kind];
    for (void *record : list.records) {
        ASSERT(record != NULL);
        const char *recordName = list.rules.nameOf(record);
        if (recordName != NULL && strcmp(recordName, name) == 0) {
            return record;
        }
    }
    return NULL;
}

static int isRecord(MemoryKind kind, const void *pointer) {
    return pointer != NULL && memory.kinds[kind].set.count(pointer) ? 1 : 0;
}

Object3d *getObjectFromMemory(const char *name) { return static_cast<Object3d *>(findByName(MEMORY_OBJECT, name)); }

Texture *getTextureFromMemory(const char *name) { return static_cast<Texture *>(findByName(MEMORY_TEXTURE, name)); }

Fbo *getFboFromMemory(const char *name) { return static_cast<Fbo *>(findByName(MEMORY_FBO, name)); }

FontFace *getFaceFromMemory(const char *name) { return static_cast<FontFace *>(findByName(MEMORY_FACE, name)); }

int memoryIsObject(const void *pointer) { return isRecord(MEMORY_OBJECT, pointer); }

int memoryIsTexture(const void *pointer) { return isRecord(MEMORY_TEXTURE, pointer); }

int memoryIsFbo(const void *pointer) { return isRecord(MEMORY_FBO, pointer); }

int memoryIsFace(const void *pointer) { return isRecord(MEMORY_FACE, pointer); }

size_t memoryGetCount(MemoryKind kind) { return memory.kinds[kind].records.size(); }

unsigned int memoryGetGeneralGeneration() { return memory.generalGeneration; }

size_t memoryGetGeneralCount() { return memory.general.size(); }
