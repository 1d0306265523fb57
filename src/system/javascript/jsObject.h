#ifndef VELMORA_JS_OBJECT_H
#define VELMORA_JS_OBJECT_H

#include "system/javascript/javascript.h"

// Script functions of the 3D objects.

// getObjectFromMemory, useObjectLighting, useObjectCamera, setObjectScale, setObjectPosition,
// setObjectPivot, setObjectRotation, setObjectColor, setObjectDiskData, setObjectCylinderData,
// setObjectSphereData, setObjectCubeData, loadObjectBasicShape, loadObject, displayObject
extern const JsFunctionTable objectScriptFunctions;

#endif
