#include "system/javascript/openGl.h"

#include <GL/gl.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "system/debug/debugOpenGl.h"
#include "system/javascript/binding.h"
#include "system/javascript/glArrays.h"

// The calls of the generated table that change the client arrays the array calls check
// (system/javascript/glArrays.h), or set a filter.
enum GlCallUse {
    ARRAYS_UNUSED = 0,
    ARRAYS_ENABLES = 2,   // enables the array its argument names
    ARRAYS_DISABLES = 4,  // disables it, except between glBegin and glEnd, where OpenGL ignores it
    ARRAYS_RESTORES = 8,  // brings back saved state: looked at after the call
    ARRAYS_BEGINS = 16,   // the arrays' pointers are set before it
    ARRAYS_ENDS = 32,
    MIPMAPS_FOR_FILTER = 64,  // sets a texture parameter: see buildMipmapsForFilter
};

// A function's magic value: its place in its signature class, and its GlCallUse above it.
static const duk_int_t MAGIC_PLACE_BITS = 8;
static const duk_int_t MAGIC_PLACE_MASK = (1 << MAGIC_PLACE_BITS) - 1;

// After a call that changes the arrays or opens or closes glBegin; array: its first argument.
static void keepClientArrays(duk_context *ctx, duk_int_t use, GLenum array) {
    if (use & (ARRAYS_ENABLES | ARRAYS_DISABLES)) {
        glArraysSetEnabled(ctx, array, (use & ARRAYS_ENABLES) != 0);
    }
    if (use & ARRAYS_RESTORES) {
        glArraysLookAtContext();
    }
    if (use & (ARRAYS_BEGINS | ARRAYS_ENDS)) {
        glArraysSetInsideBegin((use & ARRAYS_BEGINS) != 0);
    }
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
        const duk_int_t magic = duk_get_current_magic(ctx);
        if ((magic >> MAGIC_PLACE_BITS) & ARRAYS_BEGINS) {
            glArraysBeforeBegin();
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
            keepClientArrays(ctx, magic >> MAGIC_PLACE_BITS, firstArgument(args));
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
    {"glBegin", ARRAYS_BEGINS},
    {"glDisableClientState", ARRAYS_DISABLES},
    {"glEnableClientState", ARRAYS_ENABLES},
    {"glEnd", ARRAYS_ENDS},
    {"glPopClientAttrib", ARRAYS_RESTORES},
    {"glTexParameterf", MIPMAPS_FOR_FILTER},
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
#define GL_WRAPPED_ENTRY(name, result, ...) JS_WRAPPER(#name, jsWrap_##name, jsReturns(result), NULL, __VA_ARGS__),
static constexpr JsFunction glFunctions[] = {VELMORA_GL_FUNCTIONS(GL_FUNCTION_ENTRY, GL_WRAPPED_ENTRY)};
#undef GL_WRAPPED_ENTRY
#undef GL_FUNCTION_ENTRY
static_assert(sizeof(glFunctions) / sizeof(glFunctions[0]) == VELMORA_GL_FUNCTION_COUNT, "function table size");
static_assert(VELMORA_GL_FUNCTION_COUNT - 1 <= MAGIC_PLACE_MASK,
              "a place, below the function count, fits its magic bits");

const JsFunctionTable glScriptFunctions = JS_TABLE(glFunctions, "OpenGL");

#define GL_CONSTANT_ENTRY(name, value) {#name, (value)},
static const JsConstant glConstants[] = {VELMORA_GL_CONSTANTS(GL_CONSTANT_ENTRY)};
#undef GL_CONSTANT_ENTRY
static_assert(sizeof(glConstants) / sizeof(glConstants[0]) == VELMORA_GL_CONSTANT_COUNT, "constant table size");

void jsRegisterGlFunctions(duk_context *ctx) {
    // Starts from the context's own state, whatever drew in it before.
    glArraysStart(ctx);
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
