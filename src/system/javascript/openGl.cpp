#include "system/javascript/openGl.h"

#include <GL/gl.h>

#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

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
        return Result::call(ctx, entries[duk_get_current_magic(ctx)], args);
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

void jsRegisterGlFunctions(duk_context *ctx) {
    for (const GlFunction &function : glFunctions) {
        duk_push_c_function(ctx, function.wrapper, function.arity);
        duk_set_magic(ctx, -1, function.magic);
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
