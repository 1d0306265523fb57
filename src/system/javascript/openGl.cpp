#include "system/javascript/openGl.h"

#include <GL/gl.h>

#include <cstdio>
#include <tuple>
#include <utility>

#include "system/debug/debugOpenGl.h"
#include "system/javascript/binding.h"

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
    typedef Result(GLAPIENTRY *Entry)(typename Params::Type...);

    template <const Entry *entries>
    static duk_ret_t call(duk_context *ctx) {
        return callWith<entries>(ctx, std::index_sequence_for<Params...>());
    }

    template <const Entry *entries, size_t... index>
    static duk_ret_t callWith(duk_context *ctx, std::index_sequence<index...>) {
        // A braced list converts first to last: coercion may run script code (valueOf).
        const std::tuple<typename Params::Type...> args{Params::get(ctx, static_cast<duk_idx_t>(index))...};
        // Checked after the conversions, which may have enabled an array.
        const duk_int_t magic = duk_get_current_magic(ctx);
        if (magic > MAGIC_PLACE_MASK && refusedForClientArrays(call<entries>, magic)) {
            return 0;
        }
        const Entry entry = entries[magic & MAGIC_PLACE_MASK];
        duk_ret_t results = 0;
        if constexpr (std::is_void<Result>::value) {
            std::apply(entry, args);
        } else {
            JsResultOf<Result>::push(ctx, std::apply(entry, args));
            results = 1;
        }
        if ((magic >> MAGIC_PLACE_BITS) & ARRAYS_LOOK_AFTER) {
            lookAtClientArrays();
        }
        return results;
    }

    static constexpr JsFunction row(const char *name, duk_c_function wrapper, duk_int_t magic) {
        JsFunction function = jsFunction(name, NULL, JsResultOf<Result>::describe(), std::tuple<Params...>(), wrapper);
        function.magic = magic;
        return function;
    }
};

// The bound functions that read, change or depend on the client arrays.
struct GlArrayUseEntry {
    const char *name;
    duk_int_t use;
};
static constexpr GlArrayUseEntry glArrayUses[] = {
    {"glArrayElement", ARRAYS_REFUSED},
    {"glBegin", ARRAYS_LOOK_FIRST},
    {"glDisableClientState", ARRAYS_LOOK_AFTER},
    {"glDrawArrays", ARRAYS_LOOK_FIRST | ARRAYS_REFUSED},
    {"glEnableClientState", ARRAYS_LOOK_AFTER},
    {"glPopClientAttrib", ARRAYS_LOOK_AFTER},
};

static constexpr bool sameName(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static constexpr duk_int_t glMagic(const char *name, duk_int_t place) {
    for (const GlArrayUseEntry &entry : glArrayUses) {
        if (sameName(entry.name, name)) {
            return place | (entry.use << MAGIC_PLACE_BITS);
        }
    }
    return place;
}

#include "system/javascript/openGlTables.inc"

#define GL_DECLARE_SIGNATURE(cls, ...)                                                          \
    typedef GlSignature<__VA_ARGS__> GlSignature_##cls;                                         \
    static const GlSignature_##cls::Entry glEntries_##cls[] = {VELMORA_GL_ENTRIES_##cls};
VELMORA_GL_SIGNATURES(GL_DECLARE_SIGNATURE)
#undef GL_DECLARE_SIGNATURE

#define GL_FUNCTION_ENTRY(name, cls, place)                                                     \
    GlSignature_##cls::row(#name, GlSignature_##cls::call<glEntries_##cls>, glMagic(#name, (place))),
static constexpr JsFunction glFunctions[] = {VELMORA_GL_FUNCTIONS(GL_FUNCTION_ENTRY)};
#undef GL_FUNCTION_ENTRY
static_assert(sizeof(glFunctions) / sizeof(glFunctions[0]) == VELMORA_GL_FUNCTION_COUNT, "function table size");
static_assert(VELMORA_GL_FUNCTION_COUNT - 1 <= MAGIC_PLACE_MASK, "a place, below the function count, fits its magic bits");

const JsFunctionTable glScriptFunctions = JS_TABLE(glFunctions, "OpenGL");

#define GL_CONSTANT_ENTRY(name, value) {#name, (value)},
static const JsConstant glConstants[] = {VELMORA_GL_CONSTANTS(GL_CONSTANT_ENTRY)};
#undef GL_CONSTANT_ENTRY
static_assert(sizeof(glConstants) / sizeof(glConstants[0]) == VELMORA_GL_CONSTANT_COUNT, "constant table size");

static const char *glFunctionName(duk_c_function wrapper, duk_int_t place) {
    for (const JsFunction &function : glFunctions) {
        if (function.function == wrapper && (function.magic & MAGIC_PLACE_MASK) == place) {
            return function.name;
        }
    }
    return "?";
}

void jsRegisterGlFunctions(duk_context *ctx) { jsRegisterFunctions(ctx, glScriptFunctions); }

void jsRegisterGlConstants(duk_context *ctx) {
    for (const JsConstant &constant : glConstants) {
        duk_push_uint(ctx, constant.value);
        duk_put_prop_string(ctx, -2, constant.name);
    }
}

int jsGetGlFunctionCount() { return VELMORA_GL_FUNCTION_COUNT; }

int jsGetGlConstantCount() { return VELMORA_GL_CONSTANT_COUNT; }

const JsConstant &jsGetGlConstant(int index) {
    ASSERT(index >= 0 && index < VELMORA_GL_CONSTANT_COUNT);
    return glConstants[index];
}
