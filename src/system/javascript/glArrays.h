#ifndef VELMORA_JS_GL_ARRAYS_H
#define VELMORA_JS_GL_ARRAYS_H

#include <GL/gl.h>

#include "system/javascript/binding.h"
#include "system/javascript/openGlTables.inc"

// The OpenGL calls that take arrays: client arrays, buffer objects, pixels and parameter
// vectors from scripts' typed arrays. Every call checks the arrays against what OpenGL will
// read or write and refuses (logged, nothing drawn) what does not fit. The client-array state
// is kept here from the calls that change it, so drawing asks OpenGL nothing.

// The array arguments' converters, for the reference; the wrappers read the arguments themselves.
struct TypedArray : JsConverter {
    using JsConverter::JsConverter;
    static constexpr JsCoercion coercion = JS_COERCE_TYPED_ARRAY;
};
struct ArrayOrOffset : JsConverter {
    using JsConverter::JsConverter;
    static constexpr JsCoercion coercion = JS_COERCE_ARRAY_OR_OFFSET;
};

// The wrappers, one per W row of the table: jsWrap_glDrawArrays and so on.
#define GL_NO_WRAPPER(name, cls, place)
#define GL_DECLARE_WRAPPER(name, ...) duk_ret_t jsWrap_##name(duk_context *ctx);
VELMORA_GL_FUNCTIONS(GL_NO_WRAPPER, GL_DECLARE_WRAPPER)
#undef GL_DECLARE_WRAPPER
#undef GL_NO_WRAPPER

// Starts a script context: reads which arrays OpenGL has enabled and forgets the arrays of an
// earlier context. Asks OpenGL, so off the drawing path.
void glArraysStart(duk_context *ctx);
// Reads which arrays are enabled again (after glPopClientAttrib); off the drawing path.
void glArraysLookAtContext();
// After glEnableClientState or glDisableClientState; a disabled array lets its script array go.
// Ignored between glBegin and glEnd, where OpenGL ignores it.
void glArraysSetEnabled(duk_context *ctx, GLenum array, int enabled);
// Before glBegin: points OpenGL at the kept arrays, which glArrayElement reads.
void glArraysBeforeBegin();
// After glBegin (1) and glEnd (0).
void glArraysSetInsideBegin(int inside);

#endif
