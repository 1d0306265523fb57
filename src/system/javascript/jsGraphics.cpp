/*
 * Declares two script tables, one for the camera and one for the projection and model view, each
 * binding engine calls through JS_FN with typed argument readers.
 */
#include "system/javascript/jsGraphics.h"

#include "system/graphics/graphics.h"
#include "system/javascript/binding.h"

// The two object setters take an Optional handle, so calling them bare or with none lets the
// camera go of any object it followed.
static const JsFunction camera[] = {
    JS_FN(setCameraPositionObject, "Makes the camera follow an object; none or no argument lets go.",
          Optional<Handle<Object3d>>("object")),
    JS_FN(setCameraTargetObject, "Makes the camera look at an object; none or no argument lets go.",
          Optional<Handle<Object3d>>("object")),
    JS_FN(setCameraPerspective, "Sets the camera's perspective (field of view in degrees).", Number("fov"),
          Number("aspect"), Number("zNear"), Number("zFar")),
    JS_FN(setCameraPosition, "Sets the camera's position.", Number("x"), Number("y"), Number("z")),
    JS_FN(setCameraLookAt, "Sets the point the camera looks at.", Number("x"), Number("y"), Number("z")),
    JS_FN(setCameraUpVector, "Sets the camera's up direction.", Number("x"), Number("y"), Number("z")),
    JS_FN(getCamera, "A snapshot of the camera."),
};
const JsFunctionTable cameraScriptFunctions = JS_TABLE(camera, "Camera");

// perspective2dBegin and perspective2dEnd work as a pair: End restores the projection that was
// current before Begin, and viewReset goes back to the camera's instead.
static const JsFunction view[] = {
    JS_FN(perspective2dBegin, "Switches to a flat projection of that many units, origin bottom left.", Int("width"),
          Int("height")),
    JS_FN(perspective2dEnd, "Goes back to the projection before perspective2dBegin."),
    JS_FN(viewReset, "Resets the projection and model view to the camera."),
};
const JsFunctionTable viewScriptFunctions = JS_TABLE(view, "View");
