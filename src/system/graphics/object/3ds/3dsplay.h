#ifndef VELMORA_3DSPLAY_H
#define VELMORA_3DSPLAY_H

#include <lib3ds/types.h>

// 3D Studio models: loading a file into an object record, its default cameras and lights,
// evaluating its animation, and drawing its nodes through a model camera or the engine camera.
// Each mesh becomes one display list at its first draw (a vertex buffer when no list can be had).

struct Object3d;
struct Vbo;

// The draw cache of one mesh, kept in the mesh's user pointer until the model is freed.
struct MeshCache {
    Vbo *vbo;                  // owned; only on the buffer path
    Lib3dsMaterial *material;  // the material of the mesh's last face, or none
    unsigned int list;         // display list; 0 when the mesh draws from vbo
};

// Loads the 3DS file at the path (already resolved) into a record that the caller made with
// the object defaults and has not registered yet: name (a copy of the path), type OBJECT_3DS,
// data.file and cameraName (the file's first camera). Files without nodes get one node per mesh,
// files without cameras or lights get the default ones, and the textures of the materials are
// loaded now. 1 on success; 0 with the log line when the file is refused, the record unchanged.
int load_model_3ds(Object3d *object, const char *path);
// The registered model of the path (already resolved): the one registered under that name, or
// on the first request a copy of the defaults record loaded with load_model_3ds and registered.
// NULL when the file is refused; nothing is registered then.
Object3d *model3dsLoadObject(const char *path, const Object3d *defaults);
// Tool mode: every model model3dsLoadObject loaded whose file was saved since the last look is
// read again into its same record (settings kept; its camera too while the new file has it),
// its new textures loaded; a file refused now leaves the model as it was, with an error line.
// Returns how many were reloaded.
int model3dsWatchFiles();
// Evaluates the animation at frame fmod(time, frames); frame 0 for a model without frames or a
// time that is not a number.
void model3dsSetFrame(Object3d *object, double time);
// Draws the model through its camera named cameraName (nothing, and no state changed, when the
// file has none) or the engine camera: lit by its lights and materials when useLighting is set,
// else unlit. Replaces the projection; every enable switch it changes is restored.
void display3ds(Object3d *object);
// Draws the node's children, then the node's mesh (preparing it at its first draw).
void render_node(Object3d *object, Lib3dsNode *node);
// Frees the meshes' display lists and buffers and the file itself; NULL is ignored.
void model3dsFree(Lib3dsFile *file);

// The camera matrix of the model view for the eye and the point looked at: the camera axes
// (right, forward, up) with a half turn about y when the target lies up to 0.6 ahead on both x
// and y, then the eye moved to the origin.
void model3dsViewMatrix(const Lib3dsVector eye, const Lib3dsVector target, Lib3dsMatrix matrix);
// 1 (the start value): meshes are recorded into display lists; 0: every mesh prepared from now
// on takes the vertex buffer path, as when no list can be had.
void setModel3dsDisplayLists(int enabled);

#endif
