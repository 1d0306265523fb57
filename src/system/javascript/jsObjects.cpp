/*
 * Turns engine records into script objects, and script handles back into records. Each object type
 * is a table of JsProperty entries whose push functions read one field through a member pointer,
 * and jsPushObject walks that table to build a fresh snapshot. The ptr property goes through
 * pushHandle, which marks the record in the memory registry. The jsGet readers later accept a
 * pointer only when the registry's per-kind check passes. NULL records read as zero, empty text or
 * null.
 */
#include "system/javascript/jsObjects.h"

#include <cstdint>
#include <type_traits>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"
#include "system/graphics/trueType.h"

// A handle is only ever dereferenced once the registry (or the camera) vouches for it: scripts
// keep handles in globals across deep refreshes, which free every record.
static void *getCheckedHandle(duk_context *ctx, duk_idx_t index, int (*isKind)(const void *), const char *kind) {
    // The record's object itself instead of its ptr is the usual slip: say so rather than fall
    // back in silence. Null, undefined and 0 stand for "none".
    if (!duk_is_pointer(ctx, index) && !duk_is_null_or_undefined(ctx, index) &&
        !(duk_is_number(ctx, index) && duk_get_number(ctx, index) == 0)) {
        // hasPtr spots a record object passed whole, so the warning can point at its ptr.
        bool hasPtr = duk_is_object(ctx, index) && duk_has_prop_string(ctx, index, "ptr");
        LOG(LEVEL_WARNING, "%s where the %s's ptr was expected: ignored%s",
            duk_is_object(ctx, index) ? "An object" : "A plain value", kind, hasPtr ? " (pass its .ptr)" : "");
        return NULL;
    }
    // Null, undefined and 0 convert to NULL here and return without a log line.
    void *pointer = duk_to_pointer(ctx, index);
    if (pointer == NULL) {
        return NULL;
    }
    // The address is checked against the registry for this kind, so a stale handle from before a
    // refresh, or a handle of another kind, is refused with a warning rather than cast.
    if (!isKind(pointer)) {
        LOG(LEVEL_WARNING, "Handle %p is not a live %s, ignored", pointer, kind);
        return NULL;
    }
    return pointer;
}

Texture *jsGetTexture(duk_context *ctx, duk_idx_t index) {
    return static_cast<Texture *>(getCheckedHandle(ctx, index, memoryIsTexture, "texture"));
}

Fbo *jsGetFbo(duk_context *ctx, duk_idx_t index) {
    return static_cast<Fbo *>(getCheckedHandle(ctx, index, memoryIsFbo, "frame buffer object"));
}

Object3d *jsGetObject(duk_context *ctx, duk_idx_t index) {
    return static_cast<Object3d *>(getCheckedHandle(ctx, index, memoryIsObject, "object"));
}

FontFace *jsGetFace(duk_context *ctx, duk_idx_t index) {
    return static_cast<FontFace *>(getCheckedHandle(ctx, index, memoryIsFace, "font face"));
}

// Property readers, one per kind of field; a missing record reads as zero or "".

template <typename Member>
struct MemberOf;
// Splits a pointer-to-member type into its record and field types: for &Texture::width, RecordType
// is Texture and ValueType is the type of width.
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
    typedef Record RecordType;
    typedef Value ValueType;
};

template <auto member>
static const typename MemberOf<decltype(member)>::ValueType *field(const void *record) {
    typedef typename MemberOf<decltype(member)>::RecordType Record;
    // A NULL record gives a NULL field pointer, which each pusher below maps to its empty value.
    return record != NULL ? &(static_cast<const Record *>(record)->*member) : NULL;
}

// The ptr property: scripts now hold the record's address, which the registry must know.
static void pushHandle(duk_context *ctx, const void *record) {
    // The record is marked before the push, so the registry knows the address by the time the
    // script can pass it back.
    memoryMarkHandedOut(record);
    duk_push_pointer(ctx, const_cast<void *>(record));
}

static bool pushSelf(duk_context *ctx, const void *record) {
    pushHandle(ctx, record);
    return true;
}

// For a field that itself holds a record pointer, such as JsObjectHandle::object, that pointer
// becomes the handle.
template <auto member>
static bool pushPointer(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    pushHandle(ctx, value != NULL ? *value : NULL);
    return true;
}

template <auto member>
static bool pushUint(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    duk_push_uint(ctx, value != NULL ? *value : 0);
    return true;
}

template <auto member>
static bool pushInt(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    duk_push_int(ctx, value != NULL ? static_cast<int>(*value) : 0);
    return true;
}

// Positions are truncated toward zero and carried as unsigned, so a negative one wraps.
template <auto member>
static bool pushTruncatedUint(duk_context *ctx, const void *record) {
    // For x = 12.9 this pushes 12; for x = -3.7 the int32 step gives -3, which as unsigned is
    // 4294967293.
    const auto *value = field<member>(record);
    duk_push_uint(ctx, value != NULL ? static_cast<unsigned int>(static_cast<int32_t>(*value)) : 0);
    return true;
}

template <auto member>
static bool pushNumber(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    duk_push_number(ctx, value != NULL ? *value : 0);
    return true;
}

template <auto member>
static bool pushText(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    // Both a missing record and a NULL string push the empty string, so this property is always
    // present.
    duk_push_string(ctx, value != NULL && *value != NULL ? *value : "");
    return true;
}

template <auto member>
static bool pushTextIfAny(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    // Returning false pushes nothing, so jsPushObject leaves the property out instead of setting
    // it to an empty string.
    if (value == NULL || *value == NULL) {
        return false;
    }
    duk_push_string(ctx, *value);
    return true;
}

// A record the field points at, or the record held in the field.
template <auto member, const JsObjectType *type>
static bool pushNested(duk_context *ctx, const void *record) {
    const auto *value = field<member>(record);
    // A pointer field pushes the record it points at, while an embedded field pushes from its own
    // address. In both branches a NULL outer record hands NULL on to the nested type.
    if constexpr (std::is_pointer<typename MemberOf<decltype(member)>::ValueType>::value) {
        jsPushObject(ctx, *type, value != NULL ? *value : NULL);
    } else {
        jsPushObject(ctx, *type, value);
    }
    return true;
}

// The script objects; properties are set in the order listed.

static const JsProperty vector3Properties[] = {
    {"x", JS_VALUE_NUMBER, NULL, 0, "x coordinate", pushNumber<&Vector3::x>},
    {"y", JS_VALUE_NUMBER, NULL, 0, "y coordinate", pushNumber<&Vector3::y>},
    {"z", JS_VALUE_NUMBER, NULL, 0, "z coordinate", pushNumber<&Vector3::z>},
};
const JsObjectType jsVector3Object = {"Vector3", "Three numbers, in the camera object.",
                                      JS_PROPERTIES(vector3Properties), 0};

static const JsProperty textureProperties[] = {
    {"ptr", JS_VALUE_POINTER, NULL, 0, "the texture record, none when the picture could not be loaded", pushSelf},
    {"name", JS_VALUE_STRING, NULL, 0, "the texture's name", pushText<&Texture::name>},
    {"w", JS_VALUE_UINT, NULL, 0, "width in pixels", pushUint<&Texture::width>},
    {"h", JS_VALUE_UINT, NULL, 0, "height in pixels", pushUint<&Texture::height>},
    {"x", JS_VALUE_UINT, NULL, 0, "position, truncated and unsigned (a negative one wraps)",
     pushTruncatedUint<&Texture::x>},
    {"y", JS_VALUE_UINT, NULL, 0, "position, truncated and unsigned (a negative one wraps)",
     pushTruncatedUint<&Texture::y>},
    {"id", JS_VALUE_UINT, NULL, 0, "the OpenGL texture name", pushUint<&Texture::id>},
};
// nullable is 0, so a texture that failed to load still yields an object, with ptr none, an empty
// name and zero sizes.
const JsObjectType jsTextureObject =
    {"Texture", "Made by `imageLoadImage`, and for the two textures of an FBO; a snapshot made at each call.",
     JS_PROPERTIES(textureProperties), 0};

static const JsProperty fboProperties[] = {
    {"ptr", JS_VALUE_POINTER, NULL, 0, "the frame buffer object record", pushSelf},
    {"width", JS_VALUE_INT, NULL, 0, "width in pixels", pushInt<&Fbo::width>},
    {"height", JS_VALUE_INT, NULL, 0, "height in pixels", pushInt<&Fbo::height>},
    {"id", JS_VALUE_UINT, NULL, 0, "the OpenGL frame buffer object name", pushUint<&Fbo::id>},
    {"color", JS_VALUE_OBJECT, &jsTextureObject, 0, "the colour texture", pushNested<&Fbo::color, &jsTextureObject>},
    {"depth", JS_VALUE_OBJECT, &jsTextureObject, 0, "the depth texture", pushNested<&Fbo::depth, &jsTextureObject>},
};
// The trailing 1 makes a missing Fbo push null instead of an object.
const JsObjectType jsFboObject = {"Fbo", "Made by `fboInit`.", JS_PROPERTIES(fboProperties), 1};

// objectTypeString is the only property marked optional here, matching pushTextIfAny, which drops
// it when the handle has no type text.
static const JsProperty objectHandleProperties[] = {
    {"ptr", JS_VALUE_POINTER, NULL, 0, "the object record, none when a load failed",
     pushPointer<&JsObjectHandle::object>},
    {"filename", JS_VALUE_STRING, NULL, 0, "the file or name the object was made from",
     pushText<&JsObjectHandle::filename>},
    {"objectTypeString", JS_VALUE_STRING, NULL, 1, "the shape's type text, for shapes only",
     pushTextIfAny<&JsObjectHandle::objectTypeString>},
};
const JsObjectType jsObjectHandle = {"ObjectHandle", "Made by the object functions and `loadObject`.",
                                     JS_PROPERTIES(objectHandleProperties), 0};

// ptr is the camera record itself, while position, lookAt and up are copied into new Vector3
// objects, so later camera changes do not reach a snapshot already taken.
static const JsProperty cameraProperties[] = {
    {"ptr", JS_VALUE_POINTER, NULL, 0, "the camera record", pushSelf},
    {"position", JS_VALUE_OBJECT, &jsVector3Object, 0, "where the camera is",
     pushNested<&Camera::position, &jsVector3Object>},
    {"lookAt", JS_VALUE_OBJECT, &jsVector3Object, 0, "the point it looks at",
     pushNested<&Camera::lookAt, &jsVector3Object>},
    {"up", JS_VALUE_OBJECT, &jsVector3Object, 0, "its up direction", pushNested<&Camera::up, &jsVector3Object>},
};
const JsObjectType jsCameraObject = {"Camera", "Made by `getCamera`; a snapshot.", JS_PROPERTIES(cameraProperties),
                                     0};

static const JsProperty faceProperties[] = {
    {"ptr", JS_VALUE_POINTER, NULL, 0, "the font face record, none when the face could not be loaded", pushSelf},
    {"name", JS_VALUE_STRING, NULL, 0, "the source and pixel size, as \"DejaVu Sans:bold@32\"",
     pushText<&FontFace::name>},
    {"size", JS_VALUE_INT, NULL, 0, "the pixel size it was loaded at", pushInt<&FontFace::pixelSize>},
    {"lineHeight", JS_VALUE_INT, NULL, 0, "pixels from one line to the next, one unit of 3D text",
     pushInt<&FontFace::lineHeight>},
};
const JsObjectType jsFaceObject = {"FontFace", "Made by `loadFontFace`; a snapshot.", JS_PROPERTIES(faceProperties),
                                   0};

// This order is the index order of jsGetObjectType, and a new type must be added here to be
// counted.
static const JsObjectType *const objectTypes[] = {&jsVector3Object, &jsTextureObject, &jsFboObject,
                                                  &jsObjectHandle,  &jsCameraObject,  &jsFaceObject};

int jsGetObjectTypeCount() { return static_cast<int>(sizeof(objectTypes) / sizeof(objectTypes[0])); }

const JsObjectType &jsGetObjectType(int index) {
    ASSERT(index >= 0 && index < jsGetObjectTypeCount());
    return *objectTypes[index];
}

void jsPushObject(duk_context *ctx, const JsObjectType &type, const void *record) {
    // Only nullable types turn a NULL record into null; the rest build an object whose pushers
    // read NULL as empty values.
    if (record == NULL && type.nullable) {
        duk_push_null(ctx);
        return;
    }
    duk_push_object(ctx);
    for (int i = 0; i < type.count; i++) {
        // Each push leaves its value at -1, above the object at -2, and duk_put_prop_string pops
        // it into the object. A pusher that returns false leaves nothing, so no put may follow it.
        if (type.properties[i].push(ctx, record)) {
            duk_put_prop_string(ctx, -2, type.properties[i].name);
        }
    }
}
