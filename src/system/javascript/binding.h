#ifndef VELMORA_JS_BINDING_H
#define VELMORA_JS_BINDING_H

#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "system/javascript/javascript.h"
#include "system/javascript/jsObjects.h"

// Binds C functions to scripts. A row names the C function, one converter per argument and one
// line for the reference:
//     JS_FN(lightSetOn, "Switches an engine light on.", Int("light")),
// The script function takes its converters' arguments, converts them first to last, calls the C
// function and pushes its result by its C type. The reference reads each argument's coercion
// from the same converters, so the two cannot drift.

// A converter: Type is what the C function is given; get converts the argument in its place.
struct JsConverter {
    const char *name;
    static constexpr int flags = 0;
    constexpr JsConverter(const char *name = NULL) : name(name) {}
};

#define JS_CONVERTER(Converter, CType, coercionValue, expression) \
    struct Converter : JsConverter { \
        using JsConverter::JsConverter; \
        typedef CType Type; \
        static constexpr JsCoercion coercion = coercionValue; \
        static Type get(duk_context *ctx, duk_idx_t index) { return (expression); } \
    }

// Doubles beyond the float range narrow to infinity, as IEEE 754 defines.
static_assert(std::numeric_limits<float>::is_iec559, "float narrowing needs IEEE 754");

// Unsigned values are clamped by duk_to_uint (a negative number becomes 0); the narrow types
// then keep their low bits.
JS_CONVERTER(Number, double, JS_COERCE_NUMBER, duk_to_number(ctx, index));
JS_CONVERTER(Float, float, JS_COERCE_FLOAT, static_cast<float>(duk_to_number(ctx, index)));
JS_CONVERTER(Int, int, JS_COERCE_INT, duk_to_int(ctx, index));
JS_CONVERTER(Short, short, JS_COERCE_SHORT, static_cast<int16_t>(static_cast<uint16_t>(duk_to_int(ctx, index))));
JS_CONVERTER(Byte, signed char, JS_COERCE_BYTE, static_cast<int8_t>(static_cast<uint8_t>(duk_to_int(ctx, index))));
JS_CONVERTER(Uint, unsigned int, JS_COERCE_UINT, duk_to_uint(ctx, index));
JS_CONVERTER(Ushort, unsigned short, JS_COERCE_USHORT, duk_to_uint(ctx, index) & 0xFFFFu);
JS_CONVERTER(Ubyte, unsigned char, JS_COERCE_UBYTE, duk_to_uint(ctx, index) & 0xFFu);
JS_CONVERTER(Boolean, unsigned char, JS_COERCE_BOOLEAN, duk_to_boolean(ctx, index) ? 1 : 0);
JS_CONVERTER(String, const char *, JS_COERCE_STRING, duk_to_string(ctx, index));
JS_CONVERTER(Name, const char *, JS_COERCE_NAME, duk_to_string(ctx, index));

#undef JS_CONVERTER

inline Texture *jsGetHandle(duk_context *ctx, duk_idx_t index, Texture *) { return jsGetTexture(ctx, index); }
inline Fbo *jsGetHandle(duk_context *ctx, duk_idx_t index, Fbo *) { return jsGetFbo(ctx, index); }
inline Object3d *jsGetHandle(duk_context *ctx, duk_idx_t index, Object3d *) { return jsGetObject(ctx, index); }
inline FontFace *jsGetHandle(duk_context *ctx, duk_idx_t index, FontFace *) { return jsGetFace(ctx, index); }

// A script object's ptr, checked for a live record of this kind before anything reads it.
template <typename Record>
struct Handle : JsConverter {
    using JsConverter::JsConverter;
    typedef Record *Type;
    static constexpr JsCoercion coercion = JS_COERCE_HANDLE;
    static Type get(duk_context *ctx, duk_idx_t index) {
        return jsGetHandle(ctx, index, static_cast<Record *>(NULL));
    }
};

// The first count entries of an array (or of any object with a length, a Float32Array too),
// each as float, entries past its length 0. It reaches the C function as a pointer to the
// floats, NULL when the argument is no such object.
template <int count>
struct Floats : JsConverter {
    using JsConverter::JsConverter;
    struct Type {
        float values[count];
        bool given;
        operator const float *() const { return given ? values : NULL; }
    };
    static constexpr JsCoercion coercion = JS_COERCE_FLOATS;
    static Type get(duk_context *ctx, duk_idx_t index) {
        Type floats = {};
        floats.given = duk_is_object(ctx, index) && !duk_is_function(ctx, index);
        if (!floats.given) {
            return floats;
        }
        duk_size_t length = duk_get_length(ctx, index);
        for (duk_size_t i = 0; i < static_cast<duk_size_t>(count) && i < length; i++) {
            duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
            floats.values[i] = static_cast<float>(duk_to_number(ctx, -1));
            duk_pop(ctx);
        }
        return floats;
    }
};

// May be left out, which gives the fallback; the function then takes a variable argument
// count. Given as undefined, it is converted as usual.
template <typename Converter>
struct Optional : Converter {
    static constexpr int flags = JS_ARGUMENT_OPTIONAL;
    typename Converter::Type fallback;
    constexpr Optional(const char *name, typename Converter::Type fallback = typename Converter::Type())
        : Converter(name), fallback(fallback) {}
};

// Undefined (or left out) gives the fallback.
template <typename Converter>
struct OrDefault : Converter {
    static constexpr int flags = JS_ARGUMENT_DEFAULTED;
    typename Converter::Type fallback;
    constexpr OrDefault(const char *name, typename Converter::Type fallback) : Converter(name), fallback(fallback) {}
};

// Counted in the argument count, never read or passed on.
struct Unused : JsConverter {};

// Any number of values; only a hand-written wrapper (JS_WRAPPER) reads them.
template <typename Converter>
struct Rest : Converter {
    using Converter::Converter;
    static constexpr int flags = JS_ARGUMENT_REST;
};

// Reading: each converter gives a tuple of what it passes on, so Unused can pass nothing.
template <typename Converter>
std::tuple<typename Converter::Type> jsRead(const Converter &converter, duk_context *ctx, duk_idx_t index,
                                            duk_idx_t given) {
    static_assert(!(Converter::flags & JS_ARGUMENT_REST), "a rest argument needs a hand-written wrapper");
    return std::tuple<typename Converter::Type>(converter.get(ctx, index));
}

template <typename Converter>
std::tuple<typename Converter::Type> jsRead(const Optional<Converter> &converter, duk_context *ctx, duk_idx_t index,
                                            duk_idx_t given) {
    return std::tuple<typename Converter::Type>(index < given ? converter.get(ctx, index) : converter.fallback);
}

template <typename Converter>
std::tuple<typename Converter::Type> jsRead(const OrDefault<Converter> &converter, duk_context *ctx, duk_idx_t index,
                                            duk_idx_t given) {
    return std::tuple<typename Converter::Type>(
        duk_is_undefined(ctx, index) ? converter.fallback : converter.get(ctx, index));
}

inline std::tuple<> jsRead(const Unused &, duk_context *, duk_idx_t, duk_idx_t) { return std::tuple<>(); }

template <typename... Converters>
constexpr bool jsTakesVariableCount() {
    return (((Converters::flags & (JS_ARGUMENT_OPTIONAL | JS_ARGUMENT_REST)) != 0) || ...);
}

template <typename... Converters>
constexpr duk_idx_t jsArity() {
    return jsTakesVariableCount<Converters...>() ? DUK_VARARGS : static_cast<duk_idx_t>(sizeof...(Converters));
}

// Results, by the C function's result type.

constexpr JsResult jsReturns(JsValue value, const JsObjectType *object = NULL) { return JsResult{value, object}; }

template <typename>
constexpr bool jsNoScriptValue = false;

template <typename Value>
struct JsResultOf {
    static_assert(jsNoScriptValue<Value>, "no script value for this C type: give the row a result converter");
};
template <>
struct JsResultOf<void> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_NOTHING); }
};
template <>
struct JsResultOf<int> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_INT); }
    static void push(duk_context *ctx, int value) { duk_push_int(ctx, value); }
};
template <>
struct JsResultOf<unsigned int> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_UINT); }
    static void push(duk_context *ctx, unsigned int value) { duk_push_uint(ctx, value); }
};
// OpenGL's GLboolean.
template <>
struct JsResultOf<unsigned char> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_BOOLEAN); }
    static void push(duk_context *ctx, unsigned char value) { duk_push_boolean(ctx, value != 0); }
};
template <>
struct JsResultOf<double> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_NUMBER); }
    static void push(duk_context *ctx, double value) { duk_push_number(ctx, value); }
};
template <>
struct JsResultOf<float> : JsResultOf<double> {};
template <>
struct JsResultOf<const char *> {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_STRING); }
    static void push(duk_context *ctx, const char *value) { duk_push_string(ctx, value); }
};

template <typename Record, const JsObjectType *type>
struct JsObjectResult {
    static constexpr JsResult describe() { return jsReturns(JS_VALUE_OBJECT, type); }
    static void push(duk_context *ctx, const Record *record) { jsPushObject(ctx, *type, record); }
};
template <>
struct JsResultOf<Texture *> : JsObjectResult<Texture, &jsTextureObject> {};
template <>
struct JsResultOf<Fbo *> : JsObjectResult<Fbo, &jsFboObject> {};
template <>
struct JsResultOf<Camera *> : JsObjectResult<Camera, &jsCameraObject> {};
template <>
struct JsResultOf<FontFace *> : JsObjectResult<FontFace, &jsFaceObject> {};

// Result converters: how a row hands its C function's result to the script.

// By the C result type, as above.
struct ByType {
    template <typename Result, typename... Parameters>
    static constexpr JsResult describe(Result (*)(Parameters...)) {
        return JsResultOf<Result>::describe();
    }
    template <typename Function, typename Arguments>
    static duk_ret_t push(duk_context *ctx, Function function, Arguments &arguments) {
        typedef decltype(std::apply(function, arguments)) Result;
        if constexpr (std::is_void<Result>::value) {
            std::apply(function, arguments);
            return 0;
        } else {
            JsResultOf<Result>::push(ctx, std::apply(function, arguments));
            return 1;
        }
    }
};

// The script sees nothing of the result.
struct Discard {
    template <typename Function>
    static constexpr JsResult describe(Function) {
        return jsReturns(JS_VALUE_NOTHING);
    }
    template <typename Function, typename Arguments>
    static duk_ret_t push(duk_context *, Function function, Arguments &arguments) {
        std::apply(function, arguments);
        return 0;
    }
};

// A signed result pushed as unsigned, so -1 reads as 4294967295.
struct AsUint {
    template <typename Function>
    static constexpr JsResult describe(Function) {
        return jsReturns(JS_VALUE_UINT);
    }
    template <typename Function, typename Arguments>
    static duk_ret_t push(duk_context *ctx, Function function, Arguments &arguments) {
        duk_push_uint(ctx, static_cast<duk_uint_t>(std::apply(function, arguments)));
        return 1;
    }
};

// The calling function's own structures.

template <typename Converter>
constexpr void jsDescribe(JsFunction &row, const Converter &converter) {
    if constexpr (!std::is_same<Converter, Unused>::value) {
        row.arguments[row.argumentCount++] = JsArgument{converter.name, Converter::coercion, Converter::flags};
    }
}

template <typename... Converters>
constexpr JsFunction jsFunction(const char *name, const char *line, JsResult result,
                                const std::tuple<Converters...> &converters, duk_c_function function) {
    static_assert(sizeof...(Converters) <= JS_MAX_ARGUMENTS, "more arguments than JS_MAX_ARGUMENTS");
    JsFunction row{};
    row.name = name;
    row.function = function;
    row.arity = jsArity<Converters...>();
    row.line = line;
    row.result = result;
    std::apply([&row](const auto &...converter) { (jsDescribe(row, converter), ...); }, converters);
    return row;
}

template <typename Function, typename Result, typename... Converters, size_t... index>
duk_ret_t jsCallWith(duk_context *ctx, Function function, const Result &result,
                     const std::tuple<Converters...> &converters, std::index_sequence<index...>) {
    [[maybe_unused]] const duk_idx_t given = duk_get_top(ctx);
    if constexpr (jsTakesVariableCount<Converters...>()) {
        // Absent arguments read as undefined, as with a fixed count.
        duk_set_top(ctx, static_cast<duk_idx_t>(sizeof...(Converters)));
    }
    // A braced list converts first to last: coercion may run script code (valueOf).
    std::tuple<decltype(jsRead(std::get<index>(converters), ctx, 0, 0))...> parts{
        jsRead(std::get<index>(converters), ctx, static_cast<duk_idx_t>(index), given)...};
    auto arguments = std::apply([](auto &...part) { return std::tuple_cat(part...); }, parts);
    return result.push(ctx, function, arguments);
}

template <typename Function, typename Result, typename... Converters>
duk_ret_t jsCall(duk_context *ctx, Function function, const Result &result,
                 const std::tuple<Converters...> &converters) {
    return jsCallWith(ctx, function, result, converters, std::index_sequence_for<Converters...>());
}

// A row whose script name is the C function's and whose result goes by its C type.
#define JS_FN(function, line, ...) JS_FN_AS(#function, function, ByType(), line, __VA_ARGS__)

// A row with its own script name and result converter.
#define JS_FN_AS(scriptName, function, result, line, ...) \
    jsFunction((scriptName), (line), (result).describe(&function), std::make_tuple(__VA_ARGS__), \
               [](duk_context *ctx) -> duk_ret_t { \
                   return jsCall(ctx, function, result, std::make_tuple(__VA_ARGS__)); \
               })

// A row for a hand-written wrapper; its converters are read for the argument count and the
// reference only. result: a jsReturns(...) for the reference.
#define JS_WRAPPER(scriptName, wrapper, result, line, ...) \
    jsFunction((scriptName), (line), (result), std::make_tuple(__VA_ARGS__), (wrapper))

#endif
