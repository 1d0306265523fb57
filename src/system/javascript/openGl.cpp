#include "system/javascript/openGl.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "system/debug/debugOpenGl.h"

// Argument conversions by OpenGL parameter type. Unsigned types are clamped by duk_to_uint
// (a negative number becomes 0), the narrow ones then keep their low bits.
struct ToUint {
    typedef GLuint Type;
    static Type get(duk_context *ctx, duk_idx_t index) { return duk_to_uint(ctx, index); }
};
struct ToUbyte {
    typedef GLubyte Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return static_cast<Type>(duk_to_uint(ctx, index) & 0xFFu);
    }
};
struct ToUshort {
    typedef GLushort Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return static_cast<Type>(duk_to_uint(ctx, index) & 0xFFFFu);
    }
};
struct ToInt {
    typedef GLint Type;
    static Type get(duk_context *ctx, duk_idx_t index) { return duk_to_int(ctx, index); }
};
struct ToByte {
    typedef GLbyte Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return static_cast<Type>(static_cast<int8_t>(static_cast<uint8_t>(duk_to_int(ctx, index))));
    }
};
struct ToShort {
    typedef GLshort Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return static_cast<Type>(static_cast<int16_t>(static_cast<uint16_t>(duk_to_int(ctx, index))));
    }
};
// Doubles beyond the float range narrow to infinity, as IEEE 754 defines.
static_assert(std::numeric_limits<float>::is_iec559, "float narrowing needs IEEE 754");
struct ToFloat {
    typedef GLfloat Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return static_cast<Type>(duk_to_number(ctx, index));
    }
};
struct ToDouble {
    typedef GLdouble Type;
    static Type get(duk_context *ctx, duk_idx_t index) { return duk_to_number(ctx, index); }
};
struct ToBoolean {
    typedef GLboolean Type;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return duk_to_boolean(ctx, index) ? GL_TRUE : GL_FALSE;
    }
};

// What a binding hands back: the number of results left on the stack.
struct NoResult {
    typedef void Type;
    template <typename Entry, typename Args>
    static duk_ret_t call(duk_context *, Entry entry, const Args &args) {
        std::apply(entry, args);
        return 0;
    }
};
struct PushUint {
    typedef GLuint Type;
    template <typename Entry, typename Args>
    static duk_ret_t call(duk_context *ctx, Entry entry, const Args &args) {
        duk_push_uint(ctx, std::apply(entry, args));
        return 1;
    }
};
struct PushBoolean {
    typedef GLboolean Type;
    template <typename Entry, typename Args>
    static duk_ret_t call(duk_context *ctx, Entry entry, const Args &args) {
        duk_push_boolean(ctx, std::apply(entry, args) != 0);
        return 1;
    }
};
struct PushInt {
    typedef GLint Type;
    template <typename Entry, typename Args>
    static duk_ret_t call(duk_context *ctx, Entry entry, const Args &args) {
        duk_push_int(ctx, std::apply(entry, args));
        return 1;
    }
};

// Scripts cannot set array pointers (no gl*Pointer is bound), so an enabled client array
// points at null or at memory that is gone: a binding that reads the arrays is refused while
// any is enabled. OpenGL answers no query between glBegin and glEnd, where glArrayElement is
// used, so the bindings keep what they saw last: client state cannot change inside glBegin/glEnd,
// and the calls that change it or enter glBegin look again.
enum GlArrayUse {
    ARRAYS_UNUSED = 0,
    ARRAYS_LOOK_FIRST = 1,  // look before the call; only for calls OpenGL refuses inside glBegin/glEnd
    ARRAYS_REFUSED = 2,     // refused while an array is enabled
    ARRAYS_LOOK_AFTER = 4,  // the call changes which arrays are enabled
};

// A function's magic value: its place in its signature class, and its GlArrayUse above it.
static const duk_int_t MAGIC_PLACE_BITS = 8;
static const duk_int_t MAGIC_PLACE_MASK = (1 << MAGIC_PLACE_BITS) - 1;

struct GlBindingState {
    // Whether any client array was enabled when the bindings last could ask OpenGL.
    int clientArraysEnabled = 0;
};

static GlBindingState glBinding;

static void lookAtClientArrays() {
    // A query between glBegin and glEnd fails and leaves its result untouched.
    GLint depth = -1;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    if (depth < 0) {
        return;
    }
    static const GLenum arrays[] = {GL_VERTEX_ARRAY,        GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                    GL_INDEX_ARRAY,         GL_EDGE_FLAG_ARRAY,
                                    GL_TEXTURE_COORD_ARRAY, GL_FOG_COORD_ARRAY,
                                    GL_SECONDARY_COLOR_ARRAY};
    // The fog coordinate and secondary colour arrays came with OpenGL 1.4; asking an older
    // context about them would raise an error of its own.
    int major = 0, minor = 0;
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int known = version != NULL && sscanf(version, "%d.%d", &major, &minor) == 2 &&
                        (major > 1 || minor >= 4)
                    ? 8
                    : 6;
    int enabled = 0;
    for (int i = 0; i < known && !enabled; i++) {
        enabled = glIsEnabled(arrays[i]) != GL_FALSE;
    }
    glBinding.clientArraysEnabled = enabled;
}

static const char *glFunctionName(duk_c_function wrapper, duk_int_t place);

// Looks first where the function asks for it; 1 when the call is refused (and logged).
static int refusedForClientArrays(duk_c_function wrapper, duk_int_t magic) {
    const duk_int_t use = magic >> MAGIC_PLACE_BITS;
    if (use & ARRAYS_LOOK_FIRST) {
        lookAtClientArrays();
    }
    if ((use & ARRAYS_REFUSED) && glBinding.clientArraysEnabled) {
        LOG(LEVEL_ERROR, "%s refused: a client array is enabled, and scripts cannot set array pointers",
            glFunctionName(wrapper, magic & MAGIC_PLACE_MASK));
        return 1;
    }
    return 0;
}

// One wrapper per signature class; the function's magic value picks its entry point.
template <typename Result, typename... Params>
struct GlSignature {
    typedef typename Result::Type(GLAPIENTRY *Entry)(typename Params::Type...);

    template <const Entry *entries>
    static duk_ret_t call(duk_context *ctx) {
        return callWith<entries>(ctx, std::index_sequence_for<Params...>());
    }

    template <const Entry *entries, size_t... index>
    static duk_ret_t callWith(duk_context *ctx, std::index_sequence<index...>) {
        // A braced list converts first to last: coercion may run script code (valueOf).
        const std::tuple<typename Params::Type...> args{
            Params::get(ctx, static_cast<duk_idx_t>(index))...};
        // Checked after the conversions, which may have enabled an array.
        const duk_int_t magic = duk_get_current_magic(ctx);
        if (magic > MAGIC_PLACE_MASK && refusedForClientArrays(call<entries>, magic)) {
            return 0;
        }
        const duk_ret_t results = Result::call(ctx, entries[magic & MAGIC_PLACE_MASK], args);
        if ((magic >> MAGIC_PLACE_BITS) & ARRAYS_LOOK_AFTER) {
            lookAtClientArrays();
        }
        return results;
    }
};

#include "system/javascript/openGlTables.inc"

#define GL_DECLARE_SIGNATURE(cls, ...)                                                          \
    typedef GlSignature<__VA_ARGS__> GlSignature_##cls;                                         \
    static const GlSignature_##cls::Entry glEntries_##cls[] = {VELMORA_GL_ENTRIES_##cls};
VELMORA_GL_SIGNATURES(GL_DECLARE_SIGNATURE)
#undef GL_DECLARE_SIGNATURE

struct GlFunction {
    const char *name;
    duk_c_function wrapper;
    duk_idx_t arity;
    duk_int_t magic;
};

struct GlConstant {
    const char *name;
    duk_uint_t value;
};

#define GL_FUNCTION_ENTRY(name, arity, cls, place)                                              \
    {#name, GlSignature_##cls::call<glEntries_##cls>, (arity), (place)},
static const GlFunction glFunctions[] = {VELMORA_GL_FUNCTIONS(GL_FUNCTION_ENTRY)};
#undef GL_FUNCTION_ENTRY

#define GL_CONSTANT_ENTRY(name, value) {#name, (value)},
static const GlConstant glConstants[] = {VELMORA_GL_CONSTANTS(GL_CONSTANT_ENTRY)};
#undef GL_CONSTANT_ENTRY

static_assert(sizeof(glFunctions) / sizeof(glFunctions[0]) == VELMORA_GL_FUNCTION_COUNT,
              "function table size");
static_assert(sizeof(glConstants) / sizeof(glConstants[0]) == VELMORA_GL_CONSTANT_COUNT,
              "constant table size");

// The bound functions that read, change or depend on the client arrays.
static const struct {
    const char *name;
    duk_int_t use;
} glArrayUses[] = {
    {"glArrayElement", ARRAYS_REFUSED},
    {"glBegin", ARRAYS_LOOK_FIRST},
    {"glDisableClientState", ARRAYS_LOOK_AFTER},
    {"glDrawArrays", ARRAYS_LOOK_FIRST | ARRAYS_REFUSED},
    {"glEnableClientState", ARRAYS_LOOK_AFTER},
    {"glPopClientAttrib", ARRAYS_LOOK_AFTER},
};

static duk_int_t glArrayUse(const char *name) {
    for (const auto &entry : glArrayUses) {
        if (strcmp(entry.name, name) == 0) {
            return entry.use;
        }
    }
    return ARRAYS_UNUSED;
}

static const char *glFunctionName(duk_c_function wrapper, duk_int_t place) {
    for (const GlFunction &function : glFunctions) {
        if (function.wrapper == wrapper && function.magic == place) {
            return function.name;
        }
    }
    return "?";
}

void jsRegisterGlFunctions(duk_context *ctx) {
    for (const GlFunction &function : glFunctions) {
        ASSERT(function.magic <= MAGIC_PLACE_MASK);
        duk_push_c_function(ctx, function.wrapper, function.arity);
        duk_set_magic(ctx, -1, function.magic | (glArrayUse(function.name) << MAGIC_PLACE_BITS));
        duk_put_prop_string(ctx, -2, function.name);
    }
}

void jsRegisterGlConstants(duk_context *ctx) {
    for (const GlConstant &constant : glConstants) {
        duk_push_uint(ctx, constant.value);
        duk_put_prop_string(ctx, -2, constant.name);
    }
}

int jsGetGlFunctionCount() {
    return VELMORA_GL_FUNCTION_COUNT;
}

int jsGetGlConstantCount() {
    return VELMORA_GL_CONSTANT_COUNT;
}
