/*
 * Binds the 3D object functions for scripts and shapes what they return. Calls that make or find
 * an object return an ObjectHandle snapshot built from a JsObjectHandle. HandleNamedBy names that
 * snapshot after the script's own string arguments, and Shape names it after the record and a
 * fixed type text. Both call the engine function with the already-read argument tuple, then push
 * the snapshot as the single return value.
 */
#include "system/javascript/jsObject.h"

#include "system/graphics/object/object3d.h"
#include "system/javascript/binding.h"

// An object handle whose filename (and type text) are the call's string arguments of those
// places: what the script asked for, whether or not it was found.
template <int filename, int objectTypeString = -1>
struct HandleNamedBy {
    // Describes the result as an ObjectHandle object, whatever the bound function is.
    template <typename Function>
    static constexpr JsResult describe(Function) {
        return jsReturns(JS_VALUE_OBJECT, &jsObjectHandle);
    }
    template <typename Function, typename Arguments>
    static duk_ret_t push(duk_context *ctx, Function function, Arguments &arguments) {
        // The handle keeps the script's string at index filename even when the call returned NULL,
        // so a failed findObject or loadObject still shows what was asked for, with ptr none.
        JsObjectHandle handle = {std::apply(function, arguments), std::get<filename>(arguments), NULL};
        // Only the two-index form sets the type text; with the default -1 the field stays NULL and
        // the property is left out. For example, HandleNamedBy<0, 1> on
        // loadObjectBasicShape("box", "CUBE") gives filename "box" and objectTypeString "CUBE".
        if constexpr (objectTypeString >= 0) {
            handle.objectTypeString = std::get<objectTypeString>(arguments);
        }
        jsPushObject(ctx, jsObjectHandle, &handle);
        // One value is left on the duktape stack as the call's result.
        return 1;
    }
};

// A shape's handle: named as its record, with its type text.
struct Shape {
    // The fixed type text, such as DISK, held by each table entry.
    const char *type;
    constexpr Shape(const char *type) : type(type) {}
    template <typename Function>
    static constexpr JsResult describe(Function) {
        return jsReturns(JS_VALUE_OBJECT, &jsObjectHandle);
    }
    template <typename Function, typename Arguments>
    duk_ret_t push(duk_context *ctx, Function function, Arguments &arguments) const {
        // Unlike HandleNamedBy, the name is read from the returned record, so the shape function
        // must return one: object is dereferenced here without a check.
        Object3d *object = std::apply(function, arguments);
        JsObjectHandle handle = {object, object->name, type};
        jsPushObject(ctx, jsObjectHandle, &handle);
        return 1;
    }
};

// The script names the shape's type by its text, looked up once both arguments are read; an
// unknown text (logged) makes no record.
static Object3d *loadShapeOfTypeText(const char *name, const char *typeText) {
    int type = getObjectTypeFromText(name, typeText);
    // A type of OBJECT_3DS, which is what an unrecognised text comes back as here, gives NULL
    // without making a record; every other type goes to loadObjectBasicShape.
    return type == OBJECT_3DS ? NULL : loadObjectBasicShape(name, type);
}

// JS_FN_AS keeps the script name, the engine function and the result pusher apart. This lets
// getObjectFromMemory call findObject and lets loadObjectBasicShape call the local
// loadShapeOfTypeText. displayObject's camera name defaults to Camera01.
static const JsFunction objectFunctions[] = {
    JS_FN_AS("getObjectFromMemory", findObject, HandleNamedBy<0>(),
             "The loaded object of that name (its ptr is none when there is none).", String("name")),
    JS_FN(useObjectLighting,
          "Lights the object with the lights that are on (1, the default; a 3DS model with its own lights and "
          "materials) or draws it unlit (0), a shape flat in its colour.",
          Handle<Object3d>("object"), Int("flag")),
    JS_FN(useObjectCamera, "Draws a 3DS model through its own camera (1) or the engine camera (0).",
          Handle<Object3d>("object"), Int("flag")),
    JS_FN(setObjectScale, "Sets the object's scale.", Handle<Object3d>("object"), Number("x"), Number("y"),
          Number("z")),
    JS_FN(setObjectPosition, "Sets the object's position.", Handle<Object3d>("object"), Number("x"), Number("y"),
          Number("z")),
    JS_FN(setObjectPivot, "Sets the point the object turns about.", Handle<Object3d>("object"), Number("x"),
          Number("y"), Number("z")),
    JS_FN(setObjectRotation, "Sets the object's rotation angles and axis factors.", Handle<Object3d>("object"),
          Number("degreesX"), Number("degreesY"), Number("degreesZ"), Number("x"), Number("y"), Number("z")),
    JS_FN(setObjectColor, "Sets the object's colour.", Handle<Object3d>("object"), Number("r"), Number("g"),
          Number("b"), Number("a")),
    JS_FN_AS("setObjectDiskData", setObjectDiskData, Shape("DISK"), "Makes a disk object of that name.",
             String("name"), Number("inner"), Number("outer"), Int("slices"), Int("loops")),
    JS_FN_AS("setObjectCylinderData", setObjectCylinderData, Shape("CYLINDER"),
             "Makes a cylinder object of that name.", String("name"), Number("base"), Number("top"),
             Number("height"), Int("slices"), Int("stacks")),
    JS_FN_AS("setObjectSphereData", setObjectSphereData, Shape("SPHERE"), "Makes a sphere object of that name.",
             String("name"), Number("radius"), Int("slices"), Int("stacks")),
    JS_FN_AS("setObjectCubeData", setObjectCubeData, Shape("CUBE"), "Makes a unit cube object of that name.",
             String("name")),
    JS_FN_AS("loadObjectBasicShape", loadShapeOfTypeText, (HandleNamedBy<0, 1>()),
             "The shape object of that name, made at the first call with unit size like the cube: \"CUBE\", "
             "\"SPHERE\" (diameter 1), \"CYLINDER\" (diameter 1, from z 0 to 1), \"DISK\" (diameter 1) or "
             "\"MATRIX\" (\"CUSTOM\", a transform alone); its ptr is none for any other type text.",
             String("name"), String("type")),
    JS_FN_AS("loadObject", loadObject, HandleNamedBy<0>(),
             "Loads a 3DS model (its ptr is none when it cannot be loaded).", String("file")),
    JS_FN(displayObject, "Draws the object; a 3DS model through its named camera at its animation time (frames).",
          Handle<Object3d>("object"), Optional<String>("cameraName", "Camera01"), Optional<Number>("time"),
          Optional<Int>("clearDepth")),
};
const JsFunctionTable objectScriptFunctions = JS_TABLE(objectFunctions, "Objects");
