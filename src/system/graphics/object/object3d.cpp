#include "system/graphics/object/object3d.h"

#include "system/graphics/object/3ds/3dsplay.h"

#include <cstdlib>

void objectDeinit(Object3d *object) {
    if (object == NULL) {
        return;
    }
    free(object->name);
    object->name = NULL;
    switch (object->type) {
    case OBJECT_3DS:
        if (object->data.file != NULL) {
            model3dsFree(object->data.file);
            object->data.file = NULL;
        }
        break;
    case OBJECT_CYLINDER:
    case OBJECT_DISK:
    case OBJECT_SPHERE:
    case OBJECT_CUBE:
        if (object->data.quadric != NULL) {
            gluDeleteQuadric(object->data.quadric);
            object->data.quadric = NULL;
        }
        break;
    default:
        break;
    }
}
