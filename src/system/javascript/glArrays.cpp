#include "system/javascript/glArrays.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"

// A buffer object made by a script. Its bytes are kept beside OpenGL's copy: glDrawElements
// checks the indices it reads from a bound element buffer without asking OpenGL.
struct ScriptTexture;

struct GlBuffer {
    GLuint name;
    size_t size;  // as given to glBufferData; 0 before
    unsigned char *bytes;
};

// The client arrays, one bit each in the kept state. The fog coordinate and secondary colour
// arrays came with OpenGL 1.4; asking an older context about them would raise an error.
static const GLenum CLIENT_ARRAYS[] = {GL_VERTEX_ARRAY,    GL_NORMAL_ARRAY,         GL_COLOR_ARRAY,
                                       GL_INDEX_ARRAY,     GL_EDGE_FLAG_ARRAY,      GL_TEXTURE_COORD_ARRAY,
                                       GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};
static const char *const CLIENT_ARRAY_NAMES[] =
    {"GL_VERTEX_ARRAY",    "GL_NORMAL_ARRAY",        "GL_COLOR_ARRAY",     "GL_INDEX_ARRAY",
     "GL_EDGE_FLAG_ARRAY", "GL_TEXTURE_COORD_ARRAY", "GL_FOG_COORD_ARRAY", "GL_SECONDARY_COLOR_ARRAY"};
static const int CLIENT_ARRAY_COUNT = 8;
static const int CLIENT_ARRAYS_BEFORE_1_4 = 6;
enum ClientArraySlot {
    SLOT_VERTEX = 0,
    SLOT_NORMAL = 1,
    SLOT_COLOR = 2,
    SLOT_TEXCOORD = 5
};

// What a pointer call gave for one client array.
struct ClientArray {
    int given;
    // The script's array (kept in the heap stash under the slot's index), NULL for a buffer.
    const unsigned char *data;
    size_t bytes;  // the script array's byte length
    GlBuffer *buffer;
    size_t offset;  // into the buffer
    GLint size;
    GLenum type;
    GLsizei stride;
};

struct GlArraysState {
    // One bit per CLIENT_ARRAYS entry that may be enabled; may only err towards "enabled".
    unsigned enabledArrays = 0;
    // Whether a glBegin may be open.
    int insideBegin = 0;
    // How many CLIENT_ARRAYS the context knows; 0 until its version was read.
    int knownArrays = 0;
    ClientArray arrays[CLIENT_ARRAY_COUNT] = {};
    GlBuffer *arrayBuffer = NULL;
    GlBuffer *elementBuffer = NULL;
    std::unordered_map<GLuint, GlBuffer *> buffers;
    std::unordered_map<GLuint, ScriptTexture *> textures;
};

static GlArraysState glArrays;

static const char *const STASH_ARRAYS = "glArrays";
static const char *const STASH_PROTOTYPES = "glArrayPrototypes";

// The typed arrays and the OpenGL type of their elements.
struct ArrayKind {
    const char *name;
    GLenum type;
    size_t bytes;
};
static const ArrayKind ARRAY_KINDS[] = {
    {"Int8Array", GL_BYTE, 1},
    {"Uint8Array", GL_UNSIGNED_BYTE, 1},
    {"Uint8ClampedArray", GL_UNSIGNED_BYTE, 1},
    {"Int16Array", GL_SHORT, 2},
    {"Uint16Array", GL_UNSIGNED_SHORT, 2},
    {"Int32Array", GL_INT, 4},
    {"Uint32Array", GL_UNSIGNED_INT, 4},
    {"Float32Array", GL_FLOAT, 4},
    {"Float64Array", GL_DOUBLE, 8},
};
static const int ARRAY_KIND_COUNT = sizeof(ARRAY_KINDS) / sizeof(ARRAY_KINDS[0]);

struct TypeName {
    GLenum type;
    const char *name;
    const char *array;
};
static const TypeName TYPE_NAMES[] = {
    {GL_BYTE, "GL_BYTE", "Int8Array"},      {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE", "Uint8Array"},
    {GL_SHORT, "GL_SHORT", "Int16Array"},   {GL_UNSIGNED_SHORT, "GL_UNSIGNED_SHORT", "Uint16Array"},
    {GL_INT, "GL_INT", "Int32Array"},       {GL_UNSIGNED_INT, "GL_UNSIGNED_INT", "Uint32Array"},
    {GL_FLOAT, "GL_FLOAT", "Float32Array"}, {GL_DOUBLE, "GL_DOUBLE", "Float64Array"},
};

static const TypeName *typeName(GLenum type) {
    for (const TypeName &name : TYPE_NAMES) {
        if (name.type == type) {
            return &name;
        }
    }
    return NULL;
}

static size_t typeBytes(GLenum type) {
    for (const ArrayKind &kind : ARRAY_KINDS) {
        if (kind.type == type) {
            return kind.bytes;
        }
    }
    return 0;
}

// Logs why the call was refused; returns 0, what the wrappers return.
static duk_ret_t refuse(const char *function, const char *format, ...) {
    char reason[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(reason, sizeof(reason), format, arguments);
    va_end(arguments);
    LOG(LEVEL_ERROR, "%s refused: %s", function, reason);
    return 0;
}

// A script's array argument: its memory and what its elements are.
struct ScriptArray {
    unsigned char *data;
    size_t bytes;
    const ArrayKind *kind;  // NULL for an ArrayBuffer or a DataView: bytes of any type
};

static int readArray(duk_context *ctx, duk_idx_t index, ScriptArray *array) {
    if (!duk_is_buffer_data(ctx, index)) {
        return 0;
    }
    duk_size_t bytes = 0;
    array->data = static_cast<unsigned char *>(duk_get_buffer_data(ctx, index, &bytes));
    array->bytes = array->data != NULL ? bytes : 0;
    array->kind = NULL;
    // Told by its prototype, kept when the context started: instanceof could run script code.
    // Whatever the prototype claims, only the byte length is trusted for reads and writes.
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, STASH_PROTOTYPES);
    duk_get_prototype(ctx, index);
    for (int i = 0; i < ARRAY_KIND_COUNT && array->kind == NULL; i++) {
        duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        if (duk_is_object(ctx, -1) && duk_strict_equals(ctx, -1, -2)) {
            array->kind = &ARRAY_KINDS[i];
        }
        duk_pop(ctx);
    }
    duk_pop_3(ctx);
    return 1;
}

static const char *kindName(const ScriptArray &array) {
    return array.kind != NULL ? array.kind->name : "buffer of bytes";
}

// The argument as an array of the OpenGL type (0: of any type) holding at least count values
// of it (bytes for type 0); logs and gives 0 when it is not.
static int getArray(duk_context *ctx, duk_idx_t index, const char *function, GLenum type, size_t count,
                    ScriptArray *array) {
    if (!readArray(ctx, index, array)) {
        static const char *const TYPES[] = {"nothing",  "undefined", "null",     "a boolean", "a number",
                                            "a string", "an object", "a buffer", "a pointer", "a function"};
        const duk_int_t given = duk_get_type(ctx, index);
        return refuse(function, "argument %d is no typed array but %s", index + 1,
                      duk_is_function(ctx, index)    ? "a function"
                          : given >= 0 && given < 10 ? TYPES[given]
                                                     : "a value of another kind");
    }
    if (type != 0 && (array->kind == NULL || array->kind->type != type)) {
        const TypeName *name = typeName(type);
        return refuse(function, "%s values need a %s, the argument is a %s", name->name, name->array,
                      kindName(*array));
    }
    const size_t unit = type != 0 ? typeBytes(type) : 1;
    if (array->bytes / unit < count) {
        return refuse(function, "the %s holds %zu %s, %zu are needed", kindName(*array), array->bytes / unit,
                      type != 0 ? "values" : "bytes", count);
    }
    return 1;
}

// Client arrays.

static unsigned clientArrayIndex(GLenum array) {
    for (int i = 0; i < CLIENT_ARRAY_COUNT; i++) {
        if (CLIENT_ARRAYS[i] == array) {
            return static_cast<unsigned>(i);
        }
    }
    return CLIENT_ARRAY_COUNT;
}

// Points OpenGL at one kept array (NULL when none is given), with its buffer bound.
static void pointOpenGl(int slot) {
    const ClientArray &array = glArrays.arrays[slot];
    const void *pointer = array.buffer != NULL
        ? reinterpret_cast<const void *>(static_cast<uintptr_t>(array.offset))
        : static_cast<const void *>(array.data);
    glBindBuffer(GL_ARRAY_BUFFER, array.buffer != NULL ? array.buffer->name : 0);
    const GLint size = array.given ? array.size : 4;
    const GLenum type = array.given ? array.type : GL_FLOAT;
    switch (slot) {
    case SLOT_VERTEX:
        glVertexPointer(size, type, array.stride, pointer);
        break;
    case SLOT_NORMAL:
        glNormalPointer(type, array.stride, pointer);
        break;
    case SLOT_COLOR:
        glColorPointer(size, type, array.stride, pointer);
        break;
    case SLOT_TEXCOORD:
        glTexCoordPointer(size, type, array.stride, pointer);
        break;
    }
}

static void bindKeptArrayBuffer() {
    glBindBuffer(GL_ARRAY_BUFFER, glArrays.arrayBuffer != NULL ? glArrays.arrayBuffer->name : 0);
}

// The engine's own drawing may have set the pointers since: every draw points OpenGL at the
// arrays it checked.
static void pointOpenGlAtEnabledArrays() {
    for (int slot = 0; slot < CLIENT_ARRAY_COUNT; slot++) {
        if ((glArrays.enabledArrays & (1u << slot)) && glArrays.arrays[slot].given) {
            pointOpenGl(slot);
        }
    }
    bindKeptArrayBuffer();
}

// Lets a slot's array go (out of the stash when ctx is given). An array that may still be
// enabled gets OpenGL pointed at nothing, so no drawing of the engine follows a stale pointer.
static void releaseArray(duk_context *ctx, int slot) {
    ClientArray &array = glArrays.arrays[slot];
    if (!array.given) {
        return;
    }
    array = ClientArray();
    if (ctx != NULL) {
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, STASH_ARRAYS);
        if (duk_is_object(ctx, -1)) {
            duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(slot));
        }
        duk_pop_2(ctx);
    }
    if ((glArrays.enabledArrays & (1u << slot)) && !glArrays.insideBegin) {
        pointOpenGl(slot);
        bindKeptArrayBuffer();
    }
}

// 1 when every enabled array holds vertex `last` (and so all before it); logs when not.
static int arraysCover(const char *function, uint64_t last) {
    for (int slot = 0; slot < CLIENT_ARRAY_COUNT; slot++) {
        if (!(glArrays.enabledArrays & (1u << slot))) {
            continue;
        }
        const ClientArray &array = glArrays.arrays[slot];
        if (!array.given) {
            static const char *const SETTERS[] =
                {"glVertexPointer",
                 "glNormalPointer",
                 "glColorPointer",
                 NULL,
                 NULL,
                 "glTexCoordPointer",
                 NULL,
                 NULL};
            if (SETTERS[slot] == NULL) {
                return refuse(function, "%s is enabled, and scripts cannot give it an array",
                              CLIENT_ARRAY_NAMES[slot]);
            }
            return refuse(function, "%s is enabled but has no array: give one with %s", CLIENT_ARRAY_NAMES[slot],
                          SETTERS[slot]);
        }
        const uint64_t element = static_cast<uint64_t>(array.size) * typeBytes(array.type);
        const uint64_t step = array.stride != 0 ? static_cast<uint64_t>(array.stride) : element;
        const uint64_t needed = array.offset + last * step + element;
        const uint64_t held = array.buffer != NULL ? array.buffer->size : array.bytes;
        if (needed > held) {
            return refuse(function, "vertex %llu needs %llu bytes of the %s %s, which holds %llu",
                          static_cast<unsigned long long>(last), static_cast<unsigned long long>(needed),
                          CLIENT_ARRAY_NAMES[slot], array.buffer != NULL ? "buffer" : "array",
                          static_cast<unsigned long long>(held));
        }
    }
    return 1;
}

// Keeps what a pointer call gives: the script's array (kept alive in the stash) or, with a
// buffer bound to GL_ARRAY_BUFFER, a byte offset into it. 1 when kept; logs when not.
static int keepArray(duk_context *ctx, duk_idx_t index, const char *function, int slot, GLint size, GLenum type,
                     GLsizei stride, int anyType) {
    if (glArrays.insideBegin) {
        return refuse(function, "called between glBegin and glEnd");
    }
    if (stride < 0) {
        return refuse(function, "the stride %d is negative", stride);
    }
    ClientArray array = {};
    array.given = 1;
    array.size = size;
    array.type = type;
    array.stride = stride;
    if (duk_is_number(ctx, index) && glArrays.arrayBuffer != NULL) {
        const double offset = duk_get_number(ctx, index);
        if (!(offset >= 0 && offset <= 4294967295.0) ||
            offset != static_cast<double>(static_cast<uint64_t>(offset))) {
            return refuse(function, "the offset %g is no byte offset into a buffer", offset);
        }
        array.buffer = glArrays.arrayBuffer;
        array.offset = static_cast<size_t>(offset);
    } else {
        if (duk_is_number(ctx, index)) {
            return refuse(function, "a number is no array, and no buffer is bound to GL_ARRAY_BUFFER");
        }
        ScriptArray script;
        if (!getArray(ctx, index, function, anyType ? 0 : type, 0, &script)) {
            return 0;
        }
        array.data = script.data;
        array.bytes = script.bytes;
    }
    // The new array replaces the old in the stash; OpenGL is pointed at it at once.
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, STASH_ARRAYS);
    if (array.buffer == NULL) {
        duk_dup(ctx, index);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(slot));
    } else {
        duk_del_prop_index(ctx, -2, static_cast<duk_uarridx_t>(slot));
    }
    duk_pop_2(ctx);
    glArrays.arrays[slot] = array;
    pointOpenGl(slot);
    bindKeptArrayBuffer();
    return 1;
}

struct PointerRule {
    int slot;
    const char *name;
    int minSize, maxSize;
    GLenum types[8];
};
static const PointerRule POINTER_RULES[] = {
    {SLOT_VERTEX, "glVertexPointer", 2, 4, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}},
    {SLOT_NORMAL, "glNormalPointer", 3, 3, {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}},
    {SLOT_COLOR,
     "glColorPointer",
     3,
     4,
     {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE}},
    {SLOT_TEXCOORD, "glTexCoordPointer", 1, 4, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}},
};

// OpenGL refuses what these rules refuse and keeps its old pointer: checked here first, so the
// kept array is always the one OpenGL uses.
static duk_ret_t setPointer(duk_context *ctx, const PointerRule &rule) {
    // glNormalPointer takes no size.
    const int takesSize = rule.minSize != rule.maxSize;
    const GLint size = takesSize ? duk_to_int(ctx, 0) : rule.minSize;
    const GLenum type = duk_to_uint(ctx, takesSize);
    const GLsizei stride = duk_to_int(ctx, takesSize + 1);
    if (size < rule.minSize || size > rule.maxSize) {
        return refuse(rule.name, "the size %d is not %d to %d", size, rule.minSize, rule.maxSize);
    }
    bool allowed = false;
    for (GLenum allowedType : rule.types) {
        allowed = allowed || (allowedType == type && type != 0);
    }
    if (!allowed) {
        return refuse(rule.name, "the type 0x%04X is not one it takes", type);
    }
    keepArray(ctx, takesSize + 2, rule.name, rule.slot, size, type, stride, 0);
    return 0;
}

duk_ret_t jsWrap_glVertexPointer(duk_context *ctx) { return setPointer(ctx, POINTER_RULES[0]); }

duk_ret_t jsWrap_glNormalPointer(duk_context *ctx) { return setPointer(ctx, POINTER_RULES[1]); }

duk_ret_t jsWrap_glColorPointer(duk_context *ctx) { return setPointer(ctx, POINTER_RULES[2]); }

duk_ret_t jsWrap_glTexCoordPointer(duk_context *ctx) { return setPointer(ctx, POINTER_RULES[3]); }

// The layouts of glInterleavedArrays: sizes (0: absent) and byte offsets within a vertex.
struct InterleavedLayout {
    GLenum format;
    int texSize, colorSize;
    GLenum colorType;
    int normal, vertexSize;
    int colorOffset, normalOffset, vertexOffset, stride;
};
static const InterleavedLayout INTERLEAVED_LAYOUTS[] = {
    {GL_V2F, 0, 0, 0, 0, 2, 0, 0, 0, 8},
    {GL_V3F, 0, 0, 0, 0, 3, 0, 0, 0, 12},
    {GL_C4UB_V2F, 0, 4, GL_UNSIGNED_BYTE, 0, 2, 0, 0, 4, 12},
    {GL_C4UB_V3F, 0, 4, GL_UNSIGNED_BYTE, 0, 3, 0, 0, 4, 16},
    {GL_C3F_V3F, 0, 3, GL_FLOAT, 0, 3, 0, 0, 12, 24},
    {GL_N3F_V3F, 0, 0, 0, 1, 3, 0, 0, 12, 24},
    {GL_C4F_N3F_V3F, 0, 4, GL_FLOAT, 1, 3, 0, 16, 28, 40},
    {GL_T2F_V3F, 2, 0, 0, 0, 3, 0, 0, 8, 20},
    {GL_T4F_V4F, 4, 0, 0, 0, 4, 0, 0, 16, 32},
    {GL_T2F_C4UB_V3F, 2, 4, GL_UNSIGNED_BYTE, 0, 3, 8, 0, 12, 24},
    {GL_T2F_C3F_V3F, 2, 3, GL_FLOAT, 0, 3, 8, 0, 20, 32},
    {GL_T2F_N3F_V3F, 2, 0, 0, 1, 3, 0, 8, 20, 32},
    {GL_T2F_C4F_N3F_V3F, 2, 4, GL_FLOAT, 1, 3, 8, 24, 36, 48},
    {GL_T4F_C4F_N3F_V4F, 4, 4, GL_FLOAT, 1, 4, 16, 32, 44, 60},
};

static void setEnabled(duk_context *ctx, int slot, int enabled) {
    if (enabled) {
        glEnableClientState(CLIENT_ARRAYS[slot]);
        glArrays.enabledArrays |= 1u << slot;
    } else {
        glDisableClientState(CLIENT_ARRAYS[slot]);
        glArrays.enabledArrays &= ~(1u << slot);
        releaseArray(ctx, slot);
    }
}

// As OpenGL defines it: the arrays of the layout enabled and pointed into the one array, the
// others (and the edge flag and index arrays) disabled.
duk_ret_t jsWrap_glInterleavedArrays(duk_context *ctx) {
    static const char *const NAME = "glInterleavedArrays";
    const GLenum format = duk_to_uint(ctx, 0);
    const GLsizei givenStride = duk_to_int(ctx, 1);
    const InterleavedLayout *layout = NULL;
    for (const InterleavedLayout &candidate : INTERLEAVED_LAYOUTS) {
        layout = candidate.format == format ? &candidate : layout;
    }
    if (layout == NULL) {
        return refuse(NAME, "0x%04X is no interleaved format", format);
    }
    if (glArrays.insideBegin) {
        return refuse(NAME, "called between glBegin and glEnd");
    }
    const GLsizei stride = givenStride != 0 ? givenStride : layout->stride;
    // The offsets add to the argument: an offset number with a buffer bound, else the array.
    const struct {
        int slot, size;
        GLenum type;
        int offset;
    } parts[] = {
        {SLOT_TEXCOORD, layout->texSize, GL_FLOAT, 0},
        {SLOT_COLOR, layout->colorSize, layout->colorType, layout->colorOffset},
        {SLOT_NORMAL, layout->normal ? 3 : 0, GL_FLOAT, layout->normalOffset},
        {SLOT_VERTEX, layout->vertexSize, GL_FLOAT, layout->vertexOffset},
    };
    for (const auto &part : parts) {
        if (part.size == 0) {
            continue;
        }
        if (!keepArray(ctx, 2, NAME, part.slot, part.size, part.type, stride, 1)) {
            return 0;
        }
        ClientArray &array = glArrays.arrays[part.slot];
        if (array.buffer != NULL) {
            array.offset += part.offset;
        } else {
            array.data += part.offset;
            array.bytes = array.bytes > static_cast<size_t>(part.offset) ? array.bytes - part.offset : 0;
        }
        pointOpenGl(part.slot);
    }
    bindKeptArrayBuffer();
    for (const auto &part : parts) {
        setEnabled(ctx, part.slot, part.size != 0);
    }
    setEnabled(ctx, 3, 0);
    setEnabled(ctx, 4, 0);
    return 0;
}

// Drawing.

duk_ret_t jsWrap_glDrawArrays(duk_context *ctx) {
    static const char *const NAME = "glDrawArrays";
    const GLenum mode = duk_to_uint(ctx, 0);
    const GLint first = duk_to_int(ctx, 1);
    const GLsizei count = duk_to_int(ctx, 2);
    // With no array enabled, or no vertex asked for, OpenGL reads nothing.
    if (glArrays.enabledArrays != 0 && count > 0) {
        if (glArrays.insideBegin) {
            return refuse(NAME, "called between glBegin and glEnd");
        }
        if (first < 0) {
            return refuse(NAME, "the first vertex %d is negative", first);
        }
        if (!arraysCover(NAME, static_cast<uint64_t>(first) + static_cast<uint64_t>(count) - 1)) {
            return 0;
        }
        pointOpenGlAtEnabledArrays();
    }
    glDrawArrays(mode, first, count);
    return 0;
}

// Glued to glBegin's arrays: between glBegin and glEnd the pointers were set before glBegin.
duk_ret_t jsWrap_glArrayElement(duk_context *ctx) {
    static const char *const NAME = "glArrayElement";
    const GLint element = duk_to_int(ctx, 0);
    if (glArrays.enabledArrays != 0) {
        if (element < 0) {
            return refuse(NAME, "the element %d is negative", element);
        }
        if (!arraysCover(NAME, static_cast<uint64_t>(element))) {
            return 0;
        }
        if (!glArrays.insideBegin) {
            pointOpenGlAtEnabledArrays();
        }
    }
    glArrayElement(element);
    return 0;
}

template <typename Index>
static uint64_t largestIndex(const unsigned char *bytes, GLsizei count) {
    Index largest = 0;
    for (GLsizei i = 0; i < count; i++) {
        Index index;
        memcpy(&index, bytes + static_cast<size_t>(i) * sizeof(Index), sizeof(Index));
        largest = index > largest ? index : largest;
    }
    return largest;
}

duk_ret_t jsWrap_glDrawElements(duk_context *ctx) {
    static const char *const NAME = "glDrawElements";
    const GLenum mode = duk_to_uint(ctx, 0);
    const GLsizei count = duk_to_int(ctx, 1);
    const GLenum type = duk_to_uint(ctx, 2);
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
        return refuse(NAME, "the index type 0x%04X is not GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT",
                      type);
    }
    if (glArrays.insideBegin) {
        return refuse(NAME, "called between glBegin and glEnd");
    }
    // No index is read.
    if (count <= 0) {
        glDrawElements(mode, count, type, NULL);
        return 0;
    }
    const size_t needed = static_cast<size_t>(count) * typeBytes(type);
    const unsigned char *indices = NULL;
    const void *pointer = NULL;
    GlBuffer *buffer = NULL;
    if (duk_is_number(ctx, 3) && glArrays.elementBuffer != NULL) {
        buffer = glArrays.elementBuffer;
        const double offset = duk_get_number(ctx, 3);
        if (!(offset >= 0 && offset + needed <= buffer->size) ||
            offset != static_cast<double>(static_cast<uint64_t>(offset))) {
            return refuse(NAME, "%zu bytes of indices from offset %g do not fit the buffer's %zu", needed, offset,
                          buffer->size);
        }
        indices = buffer->bytes + static_cast<size_t>(offset);
        pointer = reinterpret_cast<const void *>(static_cast<uintptr_t>(offset));
    } else {
        if (duk_is_number(ctx, 3)) {
            return refuse(NAME, "a number is no array, and no buffer is bound to GL_ELEMENT_ARRAY_BUFFER");
        }
        ScriptArray array;
        if (!getArray(ctx, 3, NAME, type, static_cast<size_t>(count), &array)) {
            return 0;
        }
        indices = array.data;
        pointer = array.data;
    }
    if (glArrays.enabledArrays != 0) {
        const uint64_t largest = type == GL_UNSIGNED_BYTE ? largestIndex<uint8_t>(indices, count)
            : type == GL_UNSIGNED_SHORT
            ? largestIndex<uint16_t>(indices, count)
            : largestIndex<uint32_t>(indices, count);
        if (!arraysCover(NAME, largest)) {
            return 0;
        }
        pointOpenGlAtEnabledArrays();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer != NULL ? buffer->name : 0);
    glDrawElements(mode, count, type, pointer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, glArrays.elementBuffer != NULL ? glArrays.elementBuffer->name : 0);
    return 0;
}

// Buffer objects.

static const char *bufferNameOf(const void *) { return NULL; }

// Frees a buffer (glDeleteBuffers or the registry at a deep refresh): whatever used it forgets it.
static void releaseBuffer(void *record) {
    GlBuffer *buffer = static_cast<GlBuffer *>(record);
    glArrays.arrayBuffer = glArrays.arrayBuffer == buffer ? NULL : glArrays.arrayBuffer;
    glArrays.elementBuffer = glArrays.elementBuffer == buffer ? NULL : glArrays.elementBuffer;
    for (int slot = 0; slot < CLIENT_ARRAY_COUNT; slot++) {
        if (glArrays.arrays[slot].buffer == buffer) {
            releaseArray(NULL, slot);
        }
    }
    glArrays.buffers.erase(buffer->name);
    glDeleteBuffers(1, &buffer->name);
    free(buffer->bytes);
}

static GlBuffer **boundBuffer(GLenum target) {
    return target == GL_ARRAY_BUFFER ? &glArrays.arrayBuffer
        : target == GL_ELEMENT_ARRAY_BUFFER
        ? &glArrays.elementBuffer
        : NULL;
}

// The buffer bound to the target; logs and gives NULL without one.
static GlBuffer *targetBuffer(const char *function, GLenum target) {
    GlBuffer **bound = boundBuffer(target);
    if (bound == NULL) {
        refuse(function, "the target 0x%04X is not GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER", target);
        return NULL;
    }
    if (*bound == NULL) {
        refuse(function, "no buffer is bound to %s",
               target == GL_ARRAY_BUFFER ? "GL_ARRAY_BUFFER" : "GL_ELEMENT_ARRAY_BUFFER");
        return NULL;
    }
    if (glArrays.insideBegin) {
        refuse(function, "called between glBegin and glEnd");
        return NULL;
    }
    // The engine's own drawing binds buffers too.
    glBindBuffer(target, (*bound)->name);
    return *bound;
}

// The count and the Uint32Array of names that the glGen and glDelete calls take: the names it
// holds, and the array for the ones made. 0 (logged) when they do not fit or the call stands
// between glBegin and glEnd.
static int getNames(duk_context *ctx, const char *function, std::vector<GLuint> *names, ScriptArray *array) {
    const GLsizei count = duk_to_int(ctx, 0);
    if (count < 0) {
        return refuse(function, "the count %d is negative", count);
    }
    if (!getArray(ctx, 1, function, GL_UNSIGNED_INT, static_cast<size_t>(count), array)) {
        return 0;
    }
    if (glArrays.insideBegin) {
        return refuse(function, "called between glBegin and glEnd");
    }
    names->resize(static_cast<size_t>(count));
    memcpy(names->data(), array->data, names->size() * sizeof(GLuint));
    return 1;
}

duk_ret_t jsWrap_glGenBuffers(duk_context *ctx) {
    std::vector<GLuint> made;
    ScriptArray names;
    if (!getNames(ctx, "glGenBuffers", &made, &names)) {
        return 0;
    }
    if (!memoryHasKind(MEMORY_BUFFER)) {
        memorySetKind(MEMORY_BUFFER, MemoryKindRules{sizeof(GlBuffer), bufferNameOf, releaseBuffer});
    }
    glGenBuffers(static_cast<GLsizei>(made.size()), made.data());
    for (GLuint name : made) {
        GlBuffer *buffer = memoryAddBuffer(NULL);
        buffer->name = name;
        glArrays.buffers[name] = buffer;
    }
    memcpy(names.data, made.data(), made.size() * sizeof(GLuint));
    return 0;
}

duk_ret_t jsWrap_glDeleteBuffers(duk_context *ctx) {
    std::vector<GLuint> names;
    ScriptArray array;
    if (!getNames(ctx, "glDeleteBuffers", &names, &array)) {
        return 0;
    }
    for (GLuint name : names) {
        auto found = glArrays.buffers.find(name);
        // As in OpenGL, names that are no buffer are passed over.
        if (found != glArrays.buffers.end()) {
            memoryRemove(MEMORY_BUFFER, found->second);
        }
    }
    return 0;
}

// Textures a script makes itself. They live in the registry, so a deep refresh and the shutdown
// delete the ones a script left, as they do the engine's own textures.

struct ScriptTexture {
    GLuint name;
};

static const char *scriptTextureNameOf(const void *) { return NULL; }

static void releaseScriptTexture(void *record) {
    ScriptTexture *texture = static_cast<ScriptTexture *>(record);
    glArrays.textures.erase(texture->name);
    glDeleteTextures(1, &texture->name);
}

duk_ret_t jsWrap_glGenTextures(duk_context *ctx) {
    std::vector<GLuint> made;
    ScriptArray names;
    if (!getNames(ctx, "glGenTextures", &made, &names)) {
        return 0;
    }
    if (!memoryHasKind(MEMORY_SCRIPT_TEXTURE)) {
        memorySetKind(MEMORY_SCRIPT_TEXTURE,
                      MemoryKindRules{sizeof(ScriptTexture), scriptTextureNameOf, releaseScriptTexture});
    }
    glGenTextures(static_cast<GLsizei>(made.size()), made.data());
    for (GLuint name : made) {
        ScriptTexture *texture = memoryAddScriptTexture(NULL);
        texture->name = name;
        glArrays.textures[name] = texture;
    }
    memcpy(names.data, made.data(), made.size() * sizeof(GLuint));
    return 0;
}

duk_ret_t jsWrap_glDeleteTextures(duk_context *ctx) {
    static const char *const NAME = "glDeleteTextures";
    std::vector<GLuint> names;
    ScriptArray array;
    if (!getNames(ctx, NAME, &names, &array)) {
        return 0;
    }
    for (GLuint name : names) {
        auto found = glArrays.textures.find(name);
        if (found != glArrays.textures.end()) {
            memoryRemove(MEMORY_SCRIPT_TEXTURE, found->second);
        } else if (name != 0) {
            // The engine's own textures (pictures, FBOs, fonts) are deleted by their owners only.
            refuse(NAME, "%u is no texture made by glGenTextures, or it was deleted", name);
        }
    }
    return 0;
}

// Script: glGetString(name), the driver's text, or undefined for a name it does not know
duk_ret_t jsWrap_glGetString(duk_context *ctx) {
    const GLubyte *text = glGetString(duk_to_uint(ctx, 0));
    if (text == NULL) {
        return 0;
    }
    duk_push_string(ctx, reinterpret_cast<const char *>(text));
    return 1;
}

duk_ret_t jsWrap_glBindBuffer(duk_context *ctx) {
    static const char *const NAME = "glBindBuffer";
    const GLenum target = duk_to_uint(ctx, 0);
    const GLuint name = duk_to_uint(ctx, 1);
    GlBuffer **bound = boundBuffer(target);
    if (bound == NULL) {
        return refuse(NAME, "the target 0x%04X is not GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER", target);
    }
    GlBuffer *buffer = NULL;
    if (name != 0) {
        auto found = glArrays.buffers.find(name);
        if (found == glArrays.buffers.end()) {
            return refuse(NAME, "%u is no buffer made by glGenBuffers, or it was deleted", name);
        }
        buffer = found->second;
    }
    if (glArrays.insideBegin) {
        return refuse(NAME, "called between glBegin and glEnd");
    }
    *bound = buffer;
    glBindBuffer(target, name);
    return 0;
}

static int isUsage(GLenum usage) {
    static const GLenum USAGES[] = {GL_STREAM_DRAW, GL_STREAM_READ,  GL_STREAM_COPY,  GL_STATIC_DRAW, GL_STATIC_READ,
                                    GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY};
    for (GLenum known : USAGES) {
        if (known == usage) {
            return 1;
        }
    }
    return 0;
}

duk_ret_t jsWrap_glBufferData(duk_context *ctx) {
    static const char *const NAME = "glBufferData";
    const GLenum target = duk_to_uint(ctx, 0);
    const GLint size = duk_to_int(ctx, 1);
    const GLenum usage = duk_to_uint(ctx, 3);
    if (size < 0) {
        return refuse(NAME, "the size %d is negative", size);
    }
    if (!isUsage(usage)) {
        return refuse(NAME, "the usage 0x%04X is not one of GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, ...",
                      usage);
    }
    ScriptArray data = {};
    if (!duk_is_null_or_undefined(ctx, 2) && !getArray(ctx, 2, NAME, 0, static_cast<size_t>(size), &data)) {
        return 0;
    }
    GlBuffer *buffer = targetBuffer(NAME, target);
    if (buffer == NULL) {
        return 0;
    }
    // Without data OpenGL leaves the contents undefined; zeros keep the copy equal to them.
    unsigned char *bytes = static_cast<unsigned char *>(calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
    ASSERT(bytes != NULL);
    if (data.data != NULL) {
        memcpy(bytes, data.data, static_cast<size_t>(size));
    }
    glBufferData(target, size, bytes, usage);
    free(buffer->bytes);
    buffer->bytes = bytes;
    buffer->size = static_cast<size_t>(size);
    return 0;
}

duk_ret_t jsWrap_glBufferSubData(duk_context *ctx) {
    static const char *const NAME = "glBufferSubData";
    const GLenum target = duk_to_uint(ctx, 0);
    const GLint offset = duk_to_int(ctx, 1);
    const GLint size = duk_to_int(ctx, 2);
    if (offset < 0 || size < 0) {
        return refuse(NAME, "the offset %d or the size %d is negative", offset, size);
    }
    ScriptArray data;
    if (!getArray(ctx, 3, NAME, 0, static_cast<size_t>(size), &data)) {
        return 0;
    }
    GlBuffer *buffer = targetBuffer(NAME, target);
    if (buffer == NULL) {
        return 0;
    }
    if (static_cast<size_t>(offset) + static_cast<size_t>(size) > buffer->size) {
        return refuse(NAME, "%d bytes at offset %d do not fit the buffer's %zu", size, offset, buffer->size);
    }
    memcpy(buffer->bytes + offset, data.data, static_cast<size_t>(size));
    glBufferSubData(target, offset, size, data.data);
    return 0;
}

// Pixels.

// The bytes a width x height rectangle takes in memory under the pixel store state (pack for
// glReadPixels, unpack for the uploads); 0 and logged for a format or type it does not know.
static int pixelBytes(const char *function, GLsizei width, GLsizei height, GLenum format, GLenum type, int pack,
                      size_t *bytes) {
    static const struct {
        GLenum format;
        int components;
    } FORMATS[] = {{GL_COLOR_INDEX, 1}, {GL_STENCIL_INDEX, 1}, {GL_DEPTH_COMPONENT, 1},
                   {GL_RED, 1},         {GL_GREEN, 1},         {GL_BLUE, 1},
                   {GL_ALPHA, 1},       {GL_LUMINANCE, 1},     {GL_LUMINANCE_ALPHA, 2},
                   {GL_RGB, 3},         {GL_RGBA, 4},          {GL_BGR, 3},
                   {GL_BGRA, 4}};
    int components = 0;
    for (const auto &known : FORMATS) {
        components = known.format == format ? known.components : components;
    }
    const size_t size = typeBytes(type);
    if (components == 0) {
        return refuse(function, "the format 0x%04X is not one it takes", format);
    }
    if (size == 0 || type == GL_DOUBLE) {
        return refuse(function, "the type 0x%04X is not one it takes", type);
    }
    if (width < 0 || height < 0) {
        return refuse(function, "the size %dx%d is negative", width, height);
    }
    *bytes = 0;
    if (width == 0 || height == 0) {
        return 1;
    }
    GLint alignment = 4, rowLength = 0, skipPixels = 0, skipRows = 0;
    glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &skipRows);
    const uint64_t group = static_cast<uint64_t>(components) * size;
    uint64_t row = group * static_cast<uint64_t>(rowLength > 0 ? rowLength : width);
    if (size < static_cast<size_t>(alignment)) {
        row = (row + alignment - 1) / alignment * alignment;
    }
    *bytes = static_cast<size_t>(
        row * (static_cast<uint64_t>(skipRows) + height - 1) + group * (static_cast<uint64_t>(skipPixels) + width));
    return 1;
}

// The pixel argument: an array of the type holding the rectangle; null (no data) when allowed.
static int getPixels(duk_context *ctx, duk_idx_t index, const char *function, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, int pack, int mayBeNull, void **pixels) {
    size_t bytes = 0;
    if (!pixelBytes(function, width, height, format, type, pack, &bytes)) {
        return 0;
    }
    *pixels = NULL;
    if (mayBeNull && duk_is_null_or_undefined(ctx, index)) {
        return 1;
    }
    ScriptArray array;
    if (!getArray(ctx, index, function, type, bytes / typeBytes(type), &array)) {
        return 0;
    }
    *pixels = array.data;
    return 1;
}

duk_ret_t jsWrap_glTexImage1D(duk_context *ctx) {
    const GLenum target = duk_to_uint(ctx, 0);
    const GLint level = duk_to_int(ctx, 1), internalFormat = duk_to_int(ctx, 2);
    const GLsizei width = duk_to_int(ctx, 3);
    const GLint border = duk_to_int(ctx, 4);
    const GLenum format = duk_to_uint(ctx, 5), type = duk_to_uint(ctx, 6);
    void *pixels = NULL;
    if (getPixels(ctx, 7, "glTexImage1D", width, 1, format, type, 0, 1, &pixels)) {
        glTexImage1D(target, level, internalFormat, width, border, format, type, pixels);
    }
    return 0;
}

duk_ret_t jsWrap_glTexImage2D(duk_context *ctx) {
    const GLenum target = duk_to_uint(ctx, 0);
    const GLint level = duk_to_int(ctx, 1), internalFormat = duk_to_int(ctx, 2);
    const GLsizei width = duk_to_int(ctx, 3), height = duk_to_int(ctx, 4);
    const GLint border = duk_to_int(ctx, 5);
    const GLenum format = duk_to_uint(ctx, 6), type = duk_to_uint(ctx, 7);
    void *pixels = NULL;
    if (getPixels(ctx, 8, "glTexImage2D", width, height, format, type, 0, 1, &pixels)) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    return 0;
}

duk_ret_t jsWrap_glTexSubImage2D(duk_context *ctx) {
    const GLenum target = duk_to_uint(ctx, 0);
    const GLint level = duk_to_int(ctx, 1), x = duk_to_int(ctx, 2), y = duk_to_int(ctx, 3);
    const GLsizei width = duk_to_int(ctx, 4), height = duk_to_int(ctx, 5);
    const GLenum format = duk_to_uint(ctx, 6), type = duk_to_uint(ctx, 7);
    void *pixels = NULL;
    if (getPixels(ctx, 8, "glTexSubImage2D", width, height, format, type, 0, 0, &pixels)) {
        glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    }
    return 0;
}

duk_ret_t jsWrap_glReadPixels(duk_context *ctx) {
    const GLint x = duk_to_int(ctx, 0), y = duk_to_int(ctx, 1);
    const GLsizei width = duk_to_int(ctx, 2), height = duk_to_int(ctx, 3);
    const GLenum format = duk_to_uint(ctx, 4), type = duk_to_uint(ctx, 5);
    void *pixels = NULL;
    if (getPixels(ctx, 6, "glReadPixels", width, height, format, type, 1, 0, &pixels)) {
        glReadPixels(x, y, width, height, format, type, pixels);
    }
    return 0;
}

// Parameter vectors.

struct ParameterCount {
    GLenum parameter;
    int count;
};

// The values OpenGL reads for the parameter; 0 and logged for one it does not take.
static size_t parameterCount(const char *function, const ParameterCount *counts, size_t known, GLenum parameter) {
    for (size_t i = 0; i < known; i++) {
        if (counts[i].parameter == parameter) {
            return static_cast<size_t>(counts[i].count);
        }
    }
    refuse(function, "the parameter 0x%04X is not one it takes", parameter);
    return 0;
}

#define COUNTS(table) (table), sizeof(table) / sizeof((table)[0])

static const ParameterCount LIGHT_COUNTS[] = {
    {GL_AMBIENT, 4},
    {GL_DIFFUSE, 4},
    {GL_SPECULAR, 4},
    {GL_POSITION, 4},
    {GL_SPOT_DIRECTION, 3},
    {GL_SPOT_EXPONENT, 1},
    {GL_SPOT_CUTOFF, 1},
    {GL_CONSTANT_ATTENUATION, 1},
    {GL_LINEAR_ATTENUATION, 1},
    {GL_QUADRATIC_ATTENUATION, 1},
};
static const ParameterCount MATERIAL_COUNTS[] = {
    {GL_AMBIENT, 4},       {GL_DIFFUSE, 4},   {GL_SPECULAR, 4},
    {GL_EMISSION, 4},      {GL_SHININESS, 1}, {GL_AMBIENT_AND_DIFFUSE, 4},
    {GL_COLOR_INDEXES, 3},
};
static const ParameterCount FOG_COUNTS[] = {
    {GL_FOG_MODE, 1},  {GL_FOG_DENSITY, 1}, {GL_FOG_START, 1},     {GL_FOG_END, 1},
    {GL_FOG_INDEX, 1}, {GL_FOG_COLOR, 4},   {GL_FOG_COORD_SRC, 1},
};

// The floats of the script's array at index when the parameter is known and the array holds all
// of its values; NULL, with a log line, otherwise.
static const GLfloat *parameterValues(duk_context *ctx, duk_idx_t index, const char *function,
                                      const ParameterCount *counts, size_t known, GLenum parameter,
                                      ScriptArray *values) {
    const size_t count = parameterCount(function, counts, known, parameter);
    if (count == 0 || !getArray(ctx, index, function, GL_FLOAT, count, values)) {
        return NULL;
    }
    return reinterpret_cast<const GLfloat *>(values->data);
}

duk_ret_t jsWrap_glLightfv(duk_context *ctx) {
    const GLenum light = duk_to_uint(ctx, 0), parameter = duk_to_uint(ctx, 1);
    ScriptArray values;
    if (const GLfloat *floats = parameterValues(ctx, 2, "glLightfv", COUNTS(LIGHT_COUNTS), parameter, &values)) {
        glLightfv(light, parameter, floats);
    }
    return 0;
}

duk_ret_t jsWrap_glMaterialfv(duk_context *ctx) {
    const GLenum face = duk_to_uint(ctx, 0), parameter = duk_to_uint(ctx, 1);
    ScriptArray values;
    if (const GLfloat *floats =
            parameterValues(ctx, 2, "glMaterialfv", COUNTS(MATERIAL_COUNTS), parameter, &values)) {
        glMaterialfv(face, parameter, floats);
    }
    return 0;
}

duk_ret_t jsWrap_glFogfv(duk_context *ctx) {
    const GLenum parameter = duk_to_uint(ctx, 0);
    ScriptArray values;
    if (const GLfloat *floats = parameterValues(ctx, 1, "glFogfv", COUNTS(FOG_COUNTS), parameter, &values)) {
        glFogfv(parameter, floats);
    }
    return 0;
}

static duk_ret_t loadMatrix(duk_context *ctx, const char *function, void(GLAPIENTRY *load)(const GLfloat *)) {
    ScriptArray matrix;
    if (getArray(ctx, 0, function, GL_FLOAT, 16, &matrix)) {
        load(reinterpret_cast<const GLfloat *>(matrix.data));
    }
    return 0;
}

duk_ret_t jsWrap_glLoadMatrixf(duk_context *ctx) { return loadMatrix(ctx, "glLoadMatrixf", glLoadMatrixf); }

duk_ret_t jsWrap_glMultMatrixf(duk_context *ctx) { return loadMatrix(ctx, "glMultMatrixf", glMultMatrixf); }

// A query writes as many values as its parameter has, which no table here could know for
// every parameter: it writes into room for more than any has, and the array gets what fits.
template <typename Value>
static duk_ret_t getValues(duk_context *ctx, const char *function, GLenum type,
                           void(GLAPIENTRY *get)(GLenum, Value *)) {
    static const size_t ROOM = 1024;
    const GLenum parameter = duk_to_uint(ctx, 0);
    ScriptArray values;
    if (!getArray(ctx, 1, function, type, 0, &values)) {
        return 0;
    }
    const size_t fits = values.bytes / sizeof(Value) < ROOM ? values.bytes / sizeof(Value) : ROOM;
    std::vector<Value> room(ROOM);
    // What the query does not write stays as it was.
    memcpy(room.data(), values.data, fits * sizeof(Value));
    get(parameter, room.data());
    memcpy(values.data, room.data(), fits * sizeof(Value));
    return 0;
}

duk_ret_t jsWrap_glGetFloatv(duk_context *ctx) { return getValues(ctx, "glGetFloatv", GL_FLOAT, glGetFloatv); }

duk_ret_t jsWrap_glGetIntegerv(duk_context *ctx) { return getValues(ctx, "glGetIntegerv", GL_INT, glGetIntegerv); }

// The kept state.

void glArraysLookAtContext() {
    // A query between glBegin and glEnd (or without a context) fails and leaves its result untouched.
    GLint depth = -1;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    if (depth < 0) {
        return;
    }
    if (glArrays.knownArrays == 0) {
        int major = 0, minor = 0;
        const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        glArrays.knownArrays = version != NULL && sscanf(version, "%d.%d", &major, &minor) == 2 &&
                (major > 1 || minor >= 4)
            ? CLIENT_ARRAY_COUNT
            : CLIENT_ARRAYS_BEFORE_1_4;
    }
    unsigned enabled = 0;
    for (int i = 0; i < glArrays.knownArrays; i++) {
        if (glIsEnabled(CLIENT_ARRAYS[i])) {
            enabled |= 1u << i;
        }
    }
    glArrays.enabledArrays = enabled;
}

void glArraysStart(duk_context *ctx) {
    glArraysLookAtContext();
    glArrays.insideBegin = 0;
    // The arrays of an earlier context went with its heap; buffers stay until the registry frees them.
    for (int slot = 0; slot < CLIENT_ARRAY_COUNT; slot++) {
        if (glArrays.arrays[slot].buffer == NULL) {
            releaseArray(NULL, slot);
        }
    }
    duk_push_heap_stash(ctx);
    duk_push_array(ctx);
    duk_put_prop_string(ctx, -2, STASH_ARRAYS);
    duk_push_array(ctx);
    for (int i = 0; i < ARRAY_KIND_COUNT; i++) {
        duk_get_global_string(ctx, ARRAY_KINDS[i].name);
        duk_get_prop_string(ctx, -1, "prototype");
        duk_remove(ctx, -2);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    duk_put_prop_string(ctx, -2, STASH_PROTOTYPES);
    duk_pop(ctx);
}

void glArraysSetEnabled(duk_context *ctx, GLenum array, int enabled) {
    const unsigned slot = clientArrayIndex(array);
    if (slot >= CLIENT_ARRAY_COUNT) {
        return;
    }
    if (enabled) {
        glArrays.enabledArrays |= 1u << slot;
    } else if (!glArrays.insideBegin) {
        glArrays.enabledArrays &= ~(1u << slot);
        releaseArray(ctx, static_cast<int>(slot));
    }
}

void glArraysBeforeBegin() {
    if (glArrays.enabledArrays != 0 && !glArrays.insideBegin) {
        pointOpenGlAtEnabledArrays();
    }
}

void glArraysSetInsideBegin(int inside) { glArrays.insideBegin = inside; }
