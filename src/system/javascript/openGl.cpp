#include "system/javascript/openGl.h"

#include <GL/gl.h>

#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

#include "system/debug/debugOpenGl.h"
#include "system/javascript/binding.h"

// Scripts cannot set array pointers (no gl*Pointer is bound), so an enabled client array
// points at null or at memory that is gone: a binding that reads the arrays is refused while
// any is enabled. The bindings keep which arrays are enabled themselves, from the calls that
// change them, rather than asking OpenGL on the drawing path (and OpenGL answers no query
// between glBegin and glEnd, where glArrayElement is used). The engine's own drawing leaves
// every array disabled; the kept state may only err towards "enabled".
enum GlCallUse {
    ARRAYS_UNUSED = 0,
    ARRAYS_REFUSED = 1,   // refused while an array is enabled
    ARRAYS_ENABLES = 2,   // enables the array its argument names
    ARRAYS_DISABLES = 4,  // disables it, except between glBegin and glEnd, where OpenGL ignores it
    ARRAYS_RESTORES = 8,  // brings back saved state: looked at after the call
    ARRAYS_BEGINS = 16,
    ARRAYS_ENDS = 32,
    MIPMAPS_FOR_FILTER = 64,  // sets a texture parameter: see buildMipmapsForFilter
};

// A function's magic value: its place in its signature class, and its GlCallUse above it.
static const duk_int_t MAGIC_PLACE_BITS = 8;
static const duk_int_t MAGIC_PLACE_MASK = (1 << MAGIC_PLACE_BITS) - 1;

// The client arrays, one bit each in the kept state. The fog coordinate and secondary colour
// arrays came with OpenGL 1.4; asking an older context about them would raise an error.
static const GLenum CLIENT_ARRAYS[] = {GL_VERTEX_ARRAY,    GL_NORMAL_ARRAY,         GL_COLOR_ARRAY,
                                       GL_INDEX_ARRAY,     GL_EDGE_FLAG_ARRAY,      GL_TEXTURE_COORD_ARRAY,
                                       GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};
static const int CLIENT_ARRAYS_BEFORE_1_4 = 6;

struct GlBindingState {
    // One bit per CLIENT_ARRAYS entry that may be enabled.
    unsigned enabledArrays = 0;
    // Whether a glBegin may be open: the disabling calls then change nothing.
    int insideBegin = 0;
    // How many CLIENT_ARRAYS the context knows; 0 until its version was read.
    int knownArrays = 0;
};

static GlBindingState glBinding;

static unsigned clientArrayBit(GLenum array) {
    for (size_t i = 0; i < sizeof(CLIENT_ARRAYS) / sizeof(CLIENT_ARRAYS[0]); i++) {
        if (CLIENT_ARRAYS[i] == array) {
            return 1u << i;
        }
    }
    return 0;
}

// Asks OpenGL which arrays are enabled; off the drawing path only.
static void lookAtClientArrays() {
    // A query between glBegin and glEnd (or without a context) fails and leaves its result untouched.
    GLint depth = -1;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    if (depth < 0) {
        return;
    }
    if (glBinding.knownArrays == 0) {
        int major = 0, minor = 0;
        const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        glBinding.knownArrays = version != NULL && sscanf(version, "%d.%d", &major, &minor) == 2 &&
                (major > 1 || minor >= 4)
            ? 8
            : CLIENT_ARRAYS_BEFORE_1_4;
    }
    unsigned enabled = 0;
    for (int i = 0; i < glBinding.knownArrays; i++) {
        if (glIsEnabled(CLIENT_ARRAYS[i])) {
            enabled |= 1u << i;
        }
    }
    glBinding.enabledArrays = enabled;
}

// After a call that changes the arrays or opens or closes glBegin; array: its first argument.
static void keepClientArrays(duk_int_t use, GLenum array) {
    if (use & ARRAYS_ENABLES) {
        glBinding.enabledArrays |= clientArrayBit(array);
    }
    if ((use & ARRAYS_DISABLES) && !glBinding.insideBegin) {
        glBinding.enabledArrays &= ~clientArrayBit(array);
    }
    if (use & ARRAYS_RESTORES) {
        lookAtClientArrays();
    }
    if (use & ARRAYS_BEGINS) {
        glBinding.insideBegin = 1;
    }
    if (use & ARRAYS_ENDS) {
        glBinding.insideBegin = 0;
    }
}

static const char *glFunctionName(duk_c_function wrapper, duk_int_t place);

// 1 when the call is refused (and logged).
static int refusedForClientArrays(duk_c_function wrapper, duk_int_t magic) {
    if (((magic >> MAGIC_PLACE_BITS) & ARRAYS_REFUSED) && glBinding.enabledArrays != 0) {
        LOG(LEVEL_ERROR, "%s refused: a client array is enabled, and scripts cannot set array pointers",
            glFunctionName(wrapper, magic & MAGIC_PLACE_MASK));
        return 1;
    }
    return 0;
}

// A call's first argument as an array name; 0 for a call without arguments.
template <typename... Args>
static GLenum firstArgument(const std::tuple<Args...> &args) {
    if constexpr (sizeof...(Args) > 0) {
        if constexpr (std::is_integral<std::tuple_element_t<0, std::tuple<Args...>>>::value) {
            return static_cast<GLenum>(std::get<0>(args));
        }
    }
    return 0;
}

// Pictures are uploaded without mipmaps, which would cost start-up time for textures never
// minified: a mipmapped minification filter gets them built from level 0 when it is set, and
// rebuilt whenever level 0 changes.
template <typename... Args>
static void buildMipmapsForFilter(const std::tuple<Args...> &args) {
    if constexpr (sizeof...(Args) == 3) {
        const GLenum target = static_cast<GLenum>(std::get<0>(args));
        const GLenum filter = static_cast<GLenum>(std::get<2>(args));
        if (static_cast<GLenum>(std::get<1>(args)) != GL_TEXTURE_MIN_FILTER ||
            (filter != GL_NEAREST_MIPMAP_NEAREST && filter != GL_LINEAR_MIPMAP_NEAREST &&
             filter != GL_NEAREST_MIPMAP_LINEAR && filter != GL_LINEAR_MIPMAP_LINEAR)) {
            return;
        }
        glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        glGenerateMipmapEXT(target);
    }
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
        if (magic > MAGIC_PLACE_MASK) {
            keepClientArrays(magic >> MAGIC_PLACE_BITS, firstArgument(args));
            if ((magic >> MAGIC_PLACE_BITS) & MIPMAPS_FOR_FILTER) {
                buildMipmapsForFilter(args);
            }
        }
        return results;
    }

    static constexpr JsFunction row(const char *name, duk_c_function wrapper, duk_int_t magic) {
        JsFunction function =
            jsFunction(name, NULL, JsResultOf<Result>::describe(), std::tuple<Params...>(), wrapper);
        function.magic = magic;
        return function;
    }
};

// The bound functions that read, change or depend on the client arrays, or set a filter.
struct GlCallUseEntry {
    const char *name;
    duk_int_t use;
};
static constexpr GlCallUseEntry glCallUses[] = {
    {"glArrayElement", ARRAYS_REFUSED},        {"glBegin", ARRAYS_BEGINS},
    {"glDisableClientState", ARRAYS_DISABLES}, {"glDrawArrays", ARRAYS_REFUSED},
    {"glEnableClientState", ARRAYS_ENABLES},   {"glEnd", ARRAYS_ENDS},
    {"glPopClientAttrib", ARRAYS_RESTORES},    {"glTexParameterf", MIPMAPS_FOR_FILTER},
    {"glTexParameteri", MIPMAPS_FOR_FILTER},
};

static constexpr bool sameName(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static constexpr duk_int_t glMagic(const char *name, duk_int_t place) {
    for (const GlCallUseEntry &entry : glCallUses) {
        if (sameName(entry.name, name)) {
            return place | (entry.use << MAGIC_PLACE_BITS);
        }
    }
    return place;
}

#include "system/javascript/openGlTables.inc"

#define GL_DECLARE_SIGNATURE(cls, ...) \
    typedef GlSignature<__VA_ARGS__> GlSignature_##cls; \
    static const GlSignature_##cls::Entry glEntries_##cls[] = {VELMORA_GL_ENTRIES_##cls};
VELMORA_GL_SIGNATURES(GL_DECLARE_SIGNATURE)
#undef GL_DECLARE_SIGNATURE

#define GL_FUNCTION_ENTRY(name, cls, place) \
    GlSignature_##cls::row(#name, GlSignature_##cls::call<glEntries_##cls>, glMagic(#name, (place))),
static constexpr JsFunction glFunctions[] = {VELMORA_GL_FUNCTIONS(GL_FUNCTION_ENTRY)};
#undef GL_FUNCTION_ENTRY
static_assert(sizeof(glFunctions) / sizeof(glFunctions[0]) == VELMORA_GL_FUNCTION_COUNT, "function table size");
static_assert(VELMORA_GL_FUNCTION_COUNT - 1 <= MAGIC_PLACE_MASK,
              "a place, below the function count, fits its magic bits");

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

void jsRegisterGlFunctions(duk_context *ctx) {
    // Starts from the context's own state, whatever drew in it before.
    lookAtClientArrays();
    jsRegisterFunctions(ctx, glScriptFunctions);
}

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
