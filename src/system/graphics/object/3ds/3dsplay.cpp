#include "system/graphics/object/3ds/3dsplay.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// lib3ds defines an ASSERT of its own; the engine's names the failed condition in the log.
#undef ASSERT
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/graphics/object/3ds/3dsCheck.h"
#include "system/graphics/object/object3d.h"
#include "system/graphics/object/vbo.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/ui/window/window.h"

struct Model3dsState {
    int maxLights;     // GL_MAX_LIGHTS once asked; 0 before
    int displayLists;  // 0 sends every mesh prepared from now on down the buffer path
    // Tool mode: the models loaded, by resolved path, and their files as last looked at.
    std::vector<std::pair<std::string, FileStamp>> watched;
};

static Model3dsState model = {0, 1, {}};

void setModel3dsDisplayLists(int enabled) { model.displayLists = enabled; }

// The number of OpenGL lights a model may use.
static int getMaxLights() {
    if (model.maxLights <= 0) {
        GLint count = 0;
        glGetIntegerv(GL_MAX_LIGHTS, &count);
        model.maxLights = count;
    }
    // Without a context to ask, the smallest number every implementation offers.
    return model.maxLights > 0 ? model.maxLights : 8;
}

// Normalises in place; a vector too short to have a direction becomes zero instead of NaN.
static void normalize(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-12f) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

static void cross(float out[3], const float a[3], const float b[3]) {
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void model3dsViewMatrix(const Lib3dsVector eye, const Lib3dsVector target, Lib3dsMatrix matrix) {
    float dx = target[0] - eye[0];
    float dy = target[1] - eye[1];
    // A camera close behind its target on both x and y is turned half round, whatever its roll.
    float roll = (dx > 0.0f && dx <= 0.6f && dy > 0.0f && dy <= 0.6f) ? static_cast<float>(M_PI) : 0.0f;

    float forward[3] = {dx, dy, target[2] - eye[2]};
    normalize(forward);
    if (forward[0] == 0.0f && forward[1] == 0.0f && forward[2] == 0.0f) {
        // Eye and target at one point: look along +y rather than fill the view with NaN.
        forward[1] = 1.0f;
    }
    float up[3] = {0.0f, 0.0f, 1.0f};
    if (forward[0] == 0.0f && forward[1] == 0.0f) {
        up[0] = -1.0f;
        up[2] = 0.0f;
    }
    float right[3];
    cross(right, forward, up);
    cross(up, right, forward);
    normalize(right);
    normalize(up);

    // Rows right, forward, up: world directions into camera axes (column-major storage).
    Lib3dsMatrix axes;
    lib3ds_matrix_identity(axes);
    for (int i = 0; i < 3; i++) {
        axes[i][0] = right[i];
        axes[i][1] = forward[i];
        axes[i][2] = up[i];
    }
    lib3ds_matrix_identity(matrix);
    lib3ds_matrix_rotate_y(matrix, roll);
    lib3ds_matrix_mult(matrix, axes);
    lib3ds_matrix_translate_xyz(matrix, -eye[0], -eye[1], -eye[2]);
}

static void addDefaultCameras(Lib3dsFile *file, const float bmin[3], const float bmax[3]) {
    float sx = bmax[0] - bmin[0], sy = bmax[1] - bmin[1], sz = bmax[2] - bmin[2];
    float size = std::max(sx, std::max(sy, sz));
    float c[3] = {(bmin[0] + bmax[0]) * 0.5f, (bmin[1] + bmax[1]) * 0.5f, (bmin[2] + bmax[2]) * 0.5f};
    struct {
        const char *name;
        float position[3];
    } cameras[] = {
        {"Camera_X", {bmax[0] + 1.5f * std::max(sy, sz), c[1], c[2]}},
        {"Camera_Y", {c[0], bmin[1] - 1.5f * std::max(sx, sz), c[2]}},
        {"Camera_Z", {c[0], c[1], bmax[2] + 1.5f * std::max(sx, sy)}},
        {"Camera_ISO", {bmax[0] + 0.75f * size, bmin[1] - 0.75f * size, bmax[2] + 0.75f * size}},
    };
    for (const auto &entry : cameras) {
        Lib3dsCamera *camera = lib3ds_camera_new(entry.name);
        ASSERT(camera != NULL);
        camera->fov = 45.0f;
        for (int i = 0; i < 3; i++) {
            camera->position[i] = entry.position[i];
            camera->target[i] = c[i];
        }
        lib3ds_file_insert_camera(file, camera);
    }
}

static void addDefaultLights(Lib3dsFile *file, const float bmin[3], const float bmax[3]) {
    float size = std::max(bmax[0] - bmin[0], std::max(bmax[1] - bmin[1], bmax[2] - bmin[2]));
    float c[3] = {(bmin[0] + bmax[0]) * 0.5f, (bmin[1] + bmax[1]) * 0.5f, (bmin[2] + bmax[2]) * 0.5f};
    struct {
        const char *name;
        float grey;
        float position[3];
    } lights[] = {
        {"light0", 0.6f, {c[0] + 0.75f * size, c[1] - size, c[2] + 1.5f * size}},
        {"light1", 0.3f, {c[0] - size, c[1] - size, c[2] + 0.75f * size}},
        {"light2", 0.3f, {c[0], c[1] + size, c[2] + size}},
    };
    for (const auto &entry : lights) {
        Lib3dsLight *light = lib3ds_light_new(entry.name);
        ASSERT(light != NULL);
        light->spot_light = 0;
        for (int i = 0; i < 3; i++) {
            light->color[i] = entry.grey;
            light->position[i] = entry.position[i];
        }
        lib3ds_file_insert_light(file, light);
    }
}

// Loads the pictures of the maps that are drawn, before any mesh is recorded: uploads made
// while a display list is being compiled would only be recorded, not take effect. The names come
// from the file, so they are only opened inside the data folder (as regular files, like every
// picture): a model cannot make the load read a device or a file elsewhere.
static void loadMaterialTextures(Lib3dsFile *file, const char *path) {
    for (Lib3dsMaterial *material = file->materials; material != NULL; material = material->next) {
        Lib3dsTextureMap *maps[] = {&material->texture1_map, &material->reflection_map};
        for (Lib3dsTextureMap *map : maps) {
            if (map->name[0] == '\0' || map->user.p != NULL) {
                continue;
            }
            if (!isDataFolderPath(getFilePath(map->name))) {
                LOG(LEVEL_WARNING,
                    "Object '%s', material '%s': texture '%s' lies outside the data folder and is not loaded", path,
                    material->name, map->name);
                continue;
            }
            map->user.p = imageLoadImage(map->name);
        }
    }
}

int load_model_3ds(Object3d *object, const char *path) {
    ASSERT(object != NULL);
    ASSERT(path != NULL);
    LOG(LEVEL_PLAIN, "Loading object '%s'", path);
    size_t size = 0;
    char *bytes = readFileBytes(path, MODEL3DS_MAX_FILE_BYTES, &size);
    char reason[256] = "it cannot be read";
    Lib3dsFile *file = NULL;
    if (bytes != NULL) {
        file = model3dsRead(reinterpret_cast<const unsigned char *>(bytes), size, reason, sizeof(reason));
        free(bytes);
    }
    if (file == NULL) {
        LOG(LEVEL_ERROR, "Loading of 3DS file '%s' failed. It is refused: %s.", path, reason);
        return 0;
    }

    if (file->nodes == NULL) {
        for (Lib3dsMesh *mesh = file->meshes; mesh != NULL; mesh = mesh->next) {
            Lib3dsNode *node = lib3ds_node_new_object();
            ASSERT(node != NULL);
            snprintf(node->name, sizeof(node->name), "%s", mesh->name);
            node->parent_id = LIB3DS_NO_PARENT;
            lib3ds_file_insert_node(file, node);
        }
    }
    lib3ds_file_eval(file, 1.0f);

    Lib3dsVector bmin, bmax;
    lib3ds_file_bounding_box_of_nodes(file, LIB3DS_TRUE, LIB3DS_FALSE, LIB3DS_FALSE, bmin, bmax);
    for (int i = 0; i < 3; i++) {
        // A file without any point gives an inverted box: take the unit box about the origin.
        if (!(bmin[i] <= bmax[i]) || !std::isfinite(bmin[i]) || !std::isfinite(bmax[i])) {
            bmin[0] = bmin[1] = bmin[2] = -0.5f;
            bmax[0] = bmax[1] = bmax[2] = 0.5f;
            break;
        }
    }
    LOG(LEVEL_PLAIN, "%s bounding box - min x:%.2f, y:%.2f, z:%.2f max x:%.2f, y:%.2f, z:%.2f", path, bmin[0],
        bmin[1], bmin[2], bmax[0], bmax[1], bmax[2]);
    if (file->cameras == NULL) {
        addDefaultCameras(file, bmin, bmax);
    }
    if (file->lights == NULL) {
        addDefaultLights(file, bmin, bmax);
    }
    if (file->cameras == NULL) {
        LOG(LEVEL_ERROR, "No Camera found!");
        lib3ds_file_free(file);
        return 0;
    }

    int lights = 0;
    for (Lib3dsLight *light = file->lights; light != NULL; light = light->next) {
        lights++;
    }
    if (lights > getMaxLights()) {
        LOG(LEVEL_WARNING, "Object '%s' has %d lights but OpenGL offers %d: the lights past light %d are ignored",
            path, lights, getMaxLights(), getMaxLights());
    }

    loadMaterialTextures(file, path);
    object->name = memoryCopyText(path);
    object->type = OBJECT_3DS;
    object->data.file = file;
    object->cameraName = memoryCopyText(file->cameras->name);
    lib3ds_file_eval(file, 0.0f);
    return 1;
}

Object3d *model3dsLoadObject(const char *path, const Object3d *defaults) {
    ASSERT(defaults != NULL);
    if (path == NULL) {
        return NULL;
    }
    Object3d *object = getObjectFromMemory(path);
    if (object != NULL) {
        return object;
    }
    Object3d loaded = *defaults;
    if (!load_model_3ds(&loaded, path)) {
        return NULL;
    }
    object = objectNewRecord();
    *object = loaded;
    if (isToolMode()) {
        // The first look records the file as it was read.
        model.watched.emplace_back(path, FileStamp{});
        isFileModified(path, &model.watched.back().second);
    }
    return object;
}

// The saved file is read into the same record, so the handles scripts hold stay valid, with its
// settings kept and its camera too while the new file has it; a file refused now leaves the
// model as it was. 1 when it was reloaded.
static int reloadModel(Object3d *object, const char *path) {
    Object3d loaded = *object;
    if (!load_model_3ds(&loaded, path)) {
        LOG(LEVEL_ERROR, "Model '%s' was saved but is refused, it stays as it was", path);
        return 0;
    }
    free(loaded.name);
    model3dsFree(object->data.file);
    object->data.file = loaded.data.file;
    if (lib3ds_file_camera_by_name(loaded.data.file, object->cameraName) == NULL) {
        free(object->cameraName);
        object->cameraName = loaded.cameraName;
    } else {
        free(loaded.cameraName);
    }
    LOG(LEVEL_PLAIN, "Model '%s' reloaded", path);
    return 1;
}

int model3dsWatchFiles() {
    int reloaded = 0;
    for (size_t i = 0; i < model.watched.size();) {
        auto &file = model.watched[i];
        if (isFileModified(file.first.c_str(), &file.second) != 1) {
            i++;
            continue;
        }
        // A deep refresh freed it, and nothing has loaded it since.
        Object3d *object = getObjectFromMemory(file.first.c_str());
        if (object == NULL || object->type != OBJECT_3DS) {
            model.watched.erase(model.watched.begin() + static_cast<long>(i));
            continue;
        }
        reloaded += reloadModel(object, file.first.c_str());
        i++;
    }
    return reloaded;
}

void model3dsSetFrame(Object3d *object, double time) {
    if (object == NULL || object->type != OBJECT_3DS || object->data.file == NULL) {
        return;
    }
    Lib3dsFile *file = object->data.file;
    double frame = file->frames > 0 ? std::fmod(time, static_cast<double>(file->frames)) : 0.0;
    if (!std::isfinite(frame)) {
        frame = 0.0;
    }
    lib3ds_file_eval(file, static_cast<float>(frame));
}

// The vertices of a mesh: points with their normals. Corners at one point whose faces share a
// smoothing group share a vertex, which takes the mean of the distinct normals of the faces
// around the point in that group; any other corner has a vertex of its own with its face's normal.
struct MeshVertices {
    std::vector<unsigned int> ofCorner;  // the vertex of each corner, three per face
    std::vector<unsigned int> point;     // the point of each vertex
    std::vector<float> normal;           // three per vertex
};

// Bounded by the point list and without a fixed limit on the faces around a point; the corners
// are walked point by point, so the groups of a point are found among a few, without a map.
static void computeVertices(const Lib3dsMesh *mesh, MeshVertices &vertices) {
    size_t faceCount = mesh->faces;
    const Lib3dsFace *faces = mesh->faceL;
    std::vector<float> faceNormals(faceCount * 3);
    std::vector<unsigned int> around(mesh->points + 1, 0);
    for (size_t f = 0; f < faceCount; f++) {
        const float *a = mesh->pointL[faces[f].points[0]].pos;
        const float *b = mesh->pointL[faces[f].points[1]].pos;
        const float *c = mesh->pointL[faces[f].points[2]].pos;
        float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        cross(&faceNormals[f * 3], ab, ac);
        normalize(&faceNormals[f * 3]);
        for (int j = 0; j < 3; j++) {
            around[faces[f].points[j] + 1]++;
        }
    }
    // The corners at each point, packed in face order: those of point p lie from around[p] to
    // around[p + 1].
    for (size_t p = 0; p < mesh->points; p++) {
        around[p + 1] += around[p];
    }
    std::vector<unsigned int> aroundCorners(faceCount * 3);
    std::vector<unsigned int> filled(around.begin(), around.end() - 1);
    for (size_t c = 0; c < faceCount * 3; c++) {
        aroundCorners[filled[faces[c / 3].points[c % 3]]++] = static_cast<unsigned int>(c);
    }

    vertices.ofCorner.assign(faceCount * 3, 0);
    vertices.point.clear();
    vertices.normal.clear();
    vertices.point.reserve(mesh->points);
    vertices.normal.reserve(mesh->points * 3);
    // A hostile mesh could otherwise make this cubic in the faces around one point, so a point
    // takes at most MAX_POINT_MASKS groups (corners of further ones get their face's normal) and
    // coplanar neighbours are looked for among the first MAX_COMPARED_NORMALS directions only.
    static const size_t MAX_POINT_MASKS = 32;
    static const size_t MAX_COMPARED_NORMALS = 64;
    struct Group {
        Lib3dsDword mask;
        unsigned int vertex;
    };
    std::vector<Group> groups;
    std::vector<const float *> added;
    for (unsigned int point = 0; point < mesh->points; point++) {
        groups.clear();
        for (unsigned int k = around[point]; k < around[point + 1]; k++) {
            unsigned int corner = aroundCorners[k];
            Lib3dsDword mask = faces[corner / 3].smoothing;
            auto known = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.mask == mask; });
            if (mask != 0 && known != groups.end()) {
                vertices.ofCorner[corner] = known->vertex;
                continue;
            }
            unsigned int vertex = static_cast<unsigned int>(vertices.point.size());
            vertices.ofCorner[corner] = vertex;
            vertices.point.push_back(point);
            if (mask == 0 || groups.size() >= MAX_POINT_MASKS) {
                const float *own = &faceNormals[corner / 3 * 3];
                vertices.normal.insert(vertices.normal.end(), own, own + 3);
                continue;
            }
            float n[3] = {0.0f, 0.0f, 0.0f};
            added.clear();
            for (unsigned int other = around[point]; other < around[point + 1]; other++) {
                unsigned int face = aroundCorners[other] / 3;
                if ((faces[face].smoothing & mask) == 0) {
                    continue;
                }
                const float *candidate = &faceNormals[face * 3];
                // Coplanar neighbours count once, so a flat area does not outweigh a curve.
                bool seen = false;
                for (size_t a = 0; a < added.size() && a < MAX_COMPARED_NORMALS; a++) {
                    const float *previous = added[a];
                    float dot = previous[0] * candidate[0] + previous[1] * candidate[1] + previous[2] * candidate[2];
                    if (std::fabs(dot - 1.0f) < 1e-5f) {
                        seen = true;
                        break;
                    }
                }
                if (!seen) {
                    added.push_back(candidate);
                    n[0] += candidate[0];
                    n[1] += candidate[1];
                    n[2] += candidate[2];
                }
            }
            normalize(n);
            vertices.normal.insert(vertices.normal.end(), n, n + 3);
            groups.push_back(Group{mask, vertex});
        }
    }
}

static Texture *mapTexture(const Lib3dsTextureMap &map) { return static_cast<Texture *>(map.user.p); }

// Binds the material's drawn texture to unit 0, or unbinds it: the reflection map with
// generated coordinates when it has one, else texture1.
static void bindMaterialTexture(const Lib3dsMaterial *material, int enable) {
    Texture *reflection = mapTexture(material->reflection_map);
    Texture *texture = reflection != NULL ? reflection : mapTexture(material->texture1_map);
    if (texture == NULL) {
        return;
    }
    if (enable) {
        glBindTexture(GL_TEXTURE_2D, texture->id);
        glEnable(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    if (reflection == NULL) {
        return;
    }
    if (enable) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_S);
    } else {
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_S);
    }
}

static int hasMaterialTexture(const Lib3dsMaterial *material) {
    return material != NULL &&
        (mapTexture(material->texture1_map) != NULL || mapTexture(material->reflection_map) != NULL);
}

// The material's colours, or the default grey on front faces for faces without one; only when
// the object is lit.
static void applyMaterial(const Object3d *object, const Lib3dsMaterial *material) {
    if (!object->useLighting) {
        return;
    }
    if (material == NULL) {
        static const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
        glMaterialfv(GL_FRONT, GL_SPECULAR, white);
        glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
        return;
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material->specular);
    // OpenGL refuses exponents above 128 (shininess above 0.7) with an error: keep to its range.
    float exponent = std::pow(2.0f, 10.0f * material->shininess);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(std::max(exponent, 0.0f), 128.0f));
}

// One texture map of a material while a mesh is prepared: reports a map that is not drawn or
// its mask, and marks the object textured for a drawn one (its picture was loaded with the model).
static void handleTexture(const Lib3dsNode *node, Object3d *object, const Lib3dsMaterial *mat,
                          const Lib3dsTextureMap *map, const Lib3dsTextureMap *mask, const char *kind,
                          int supported) {
    ASSERT(mat && map && mask);
    if (map->name[0] == '\0') {
        return;
    }
    if (!supported) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s': %s texture not supported! name:'%s', mask:'%s'",
            node->name, object->name, mat->name, kind, map->name, mask->name);
        return;
    }
    if (mask->name[0] != '\0') {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s': %s texture mask not supported! name:'%s', mask:'%s'",
            node->name, object->name, mat->name, kind, map->name, mask->name);
    }
    LOG(LEVEL_PLAIN, "Object '%s' ('%s'), material '%s' - loading %s texture name:'%s'", node->name, object->name,
        mat->name, kind, map->name);
    object->textured = 1;
}

static void reportMaterial(const Lib3dsNode *node, Object3d *object, const Lib3dsMaterial *m) {
    LOG(LEVEL_PLAIN,
        "Object '%s' ('%s'), material '%s':\n\tambient: r:%.2f, g:%.2f, b:%.2f, a:%.2f\n\tdiffuse: r:%.2f, g:%.2f, "
        "b:%.2f, a:%.2f\n\tspecular: r:%.2f, g:%.2f, b:%.2f, a:%.2f\n\tshininess:%.2f, shin_strength:%.2f, "
        "transparency:%.2f, shading:%d",
        node->name, object->name, m->name, m->ambient[0], m->ambient[1], m->ambient[2], m->ambient[3], m->diffuse[0],
        m->diffuse[1], m->diffuse[2], m->diffuse[3], m->specular[0], m->specular[1], m->specular[2], m->specular[3],
        m->shininess, m->shin_strength, m->transparency, m->shading);
    if (m->use_blur) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Blur is not supported! value:'%.2f'", node->name,
            object->name, m->name, m->blur);
    }
    if (m->use_falloff) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Falloff is not supported! value:'%.2f'", node->name,
            object->name, m->name, m->falloff);
    }
    if (m->self_illum) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Self illumination is not supported! value:'%.2f'",
            node->name, object->name, m->name, m->self_ilpct);
        handleTexture(node, object, m, &m->self_illum_map, &m->self_illum_mask, "self_illum", 0);
    }
    if (m->soften) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Soften is not supported!", node->name, object->name,
            m->name);
    }
    if (m->face_map) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Face map is not supported!", node->name,
            object->name, m->name);
    }
    if (m->map_decal) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Map decal is not supported!", node->name,
            object->name, m->name);
    }
    if (m->use_wire) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Wire is not supported! value:'%.2f'", node->name,
            object->name, m->name, m->wire_size);
    }
    if (m->use_wire_abs) {
        LOG(LEVEL_WARNING, "Object '%s' ('%s'), material '%s' - Wire abs is not supported! value:'%.2f'", node->name,
            object->name, m->name, m->wire_size);
    }
    struct {
        const char *kind;
        const Lib3dsTextureMap *map;
        const Lib3dsTextureMap *mask;
        int supported;
    } maps[] = {
        {"texture1", &m->texture1_map, &m->texture1_mask, 1},
        {"texture2", &m->texture2_map, &m->texture2_mask, 0},
        {"opacity", &m->opacity_map, &m->opacity_mask, 0},
        {"bump", &m->bump_map, &m->bump_mask, 0},
        {"specular", &m->specular_map, &m->specular_mask, 0},
        {"shininess", &m->shininess_map, &m->shininess_mask, 0},
        {"reflection", &m->reflection_map, &m->reflection_mask, 1},
    };
    for (const auto &entry : maps) {
        handleTexture(node, object, m, entry.map, entry.mask, entry.kind, entry.supported);
    }
}

// Starts a run of faces with the material (or the default material for none): reports it
// and, when recording, sets the run's colour, blending and texture.
static void beginRun(const Lib3dsNode *node, Object3d *object, const Lib3dsMaterial *material, int recording) {
    if (material == NULL) {
        applyMaterial(object, NULL);
        object->textured = 0;
        return;
    }
    if (recording) {
        glDisable(GL_CULL_FACE);
    }
    reportMaterial(node, object, material);
    applyMaterial(object, material);
    if (!hasMaterialTexture(material)) {
        object->textured = 0;
    }
    if (!recording) {
        return;
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!object->textured) {
        glColor3f(material->ambient[0], material->ambient[1], material->ambient[2]);
    }
    if (material->additive) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f - material->transparency);
    }
    if (object->textured) {
        bindMaterialTexture(material, 1);
    }
}

// Records the triangles of the faces from first to end from the mesh's vertex arrays, with
// texture coordinates when the run is textured, then undoes the run's material switches.
static void endRun(Object3d *object, const Lib3dsMaterial *material, const MeshVertices &vertices, size_t first,
                   size_t end) {
    if (object->textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((end - first) * 3), GL_UNSIGNED_INT,
                   &vertices.ofCorner[first * 3]);
    if (material == NULL) {
        return;
    }
    if (!hasMaterialTexture(material)) {
        object->textured = 0;
    } else if (object->textured) {
        bindMaterialTexture(material, 0);
    }
    if (material->additive) {
        glDisable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// The texture coordinate of a point; a point past the mesh's texel list gets (0, 0).
static const float *texelOf(const Lib3dsMesh *mesh, unsigned int point) {
    static const float none[2] = {0.0f, 0.0f};
    return point < mesh->texels ? mesh->texelL[point] : none;
}

// Takes the points out of the mesh's own frame: the node matrix places them. A mesh matrix that
// cannot be inverted (a broken file) leaves the points as they are rather than scrambled.
static void multMeshInverse(Lib3dsMesh *mesh) {
    Lib3dsMatrix inverse;
    lib3ds_matrix_copy(inverse, mesh->matrix);
    if (lib3ds_matrix_inv(inverse)) {
        glMultMatrixf(&inverse[0][0]);
    }
}

// The vertices as VBO_INTERLEAVED_FLOATS floats each: position, normal, texture coordinate.
static std::vector<float> interleaveVertices(const Lib3dsMesh *mesh, const MeshVertices &vertices) {
    size_t vertexCount = vertices.point.size();
    std::vector<float> interleaved(vertexCount * VBO_INTERLEAVED_FLOATS);
    for (size_t v = 0; v < vertexCount; v++) {
        float *out = &interleaved[v * VBO_INTERLEAVED_FLOATS];
        const float *position = mesh->pointL[vertices.point[v]].pos;
        const float *texel = texelOf(mesh, vertices.point[v]);
        std::copy(position, position + 3, out);
        std::copy(&vertices.normal[v * 3], &vertices.normal[v * 3] + 3, out + 3);
        std::copy(texel, texel + 2, out + 6);
    }
    return interleaved;
}

// The display list is recorded from the same vertex arrays the buffers take: one indexed draw
// per run of faces costs far less to record than a call per corner. Arrays are client state,
// so they are set around the recording and put back after it.
static void beginArrays(const std::vector<float> &interleaved) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    vboResetClientArrays();
    // A mesh without faces has no vertices, and no arrays to point at: it records nothing.
    if (interleaved.empty()) {
        return;
    }
    const GLsizei stride = VBO_INTERLEAVED_FLOATS * sizeof(float);
    glVertexPointer(3, GL_FLOAT, stride, interleaved.data());
    glNormalPointer(GL_FLOAT, stride, interleaved.data() + 3);
    glTexCoordPointer(2, GL_FLOAT, stride, interleaved.data() + 6);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

static MeshCache *prepareMesh(Object3d *object, Lib3dsNode *node, Lib3dsMesh *mesh) {
    Lib3dsFile *file = object->data.file;
    LOG(LEVEL_PLAIN, "Generating vertex data '%s' '%s'", object->name, node->name);
    MeshCache *cache = static_cast<MeshCache *>(calloc(1, sizeof(MeshCache)));
    ASSERT(cache != NULL);
    mesh->user.p = cache;

    const Lib3dsFace *faces = mesh->faceL;
    size_t faceCount = mesh->faces;
    for (size_t f = 0; f < faceCount; f++) {
        // The load refuses files whose faces name points past the list.
        ASSERT(faces[f].points[0] < mesh->points && faces[f].points[1] < mesh->points &&
               faces[f].points[2] < mesh->points);
    }
    // Faces name their material; a file may hold thousands, so they are looked up by hash.
    std::unordered_map<std::string, Lib3dsMaterial *> materials;
    for (Lib3dsMaterial *material = file->materials; material != NULL; material = material->next) {
        materials.emplace(material->name, material);
    }
    MeshVertices vertices;
    computeVertices(mesh, vertices);
    std::vector<float> interleaved = interleaveVertices(mesh, vertices);

    cache->list = model.displayLists ? glGenLists(1) : 0;
    int recording = cache->list != 0;
    if (recording) {
        beginArrays(interleaved);
        glNewList(cache->list, GL_COMPILE);
        multMeshInverse(mesh);
    } else {
        cache->vbo = vboCreate(NULL);
        ASSERT(cache->vbo->id > 0);
    }

    unsigned int missingTexels = 0;
    Lib3dsMaterial *material = NULL;
    size_t runStart = 0;
    for (size_t f = 0; f < faceCount; f++) {
        const Lib3dsFace *face = &faces[f];
        // Neighbouring faces mostly name the same material: it is looked up only on a change.
        if (f == 0 || strcmp(face->material, faces[f - 1].material) != 0) {
            const Lib3dsMaterial *previous = material;
            auto named = face->material[0] != '\0' ? materials.find(face->material) : materials.end();
            material = named != materials.end() ? named->second : NULL;
            if (f == 0 || material != previous) {
                if (recording && f > 0) {
                    endRun(object, previous, vertices, runStart, f);
                }
                beginRun(node, object, material, recording);
                runStart = f;
            }
        }
        cache->material = material;
        if (object->textured) {
            for (int j = 0; j < 3; j++) {
                missingTexels += face->points[j] >= mesh->texels;
            }
        }
    }
    if (missingTexels > 0) {
        LOG(LEVEL_WARNING,
            "Object '%s', mesh '%s' is textured but has %u texture coordinates for %u points: %u corners get (0, 0)",
            object->name, mesh->name, mesh->texels, mesh->points, missingTexels);
    }
    if (recording) {
        if (faceCount > 0) {
            endRun(object, material, vertices, runStart, faceCount);
        }
        glEndList();
        glPopClientAttrib();
    } else if (faceCount > 0) {
        vboLoadInterleaved(cache->vbo, static_cast<int>(vertices.point.size()), interleaved.data(),
                           static_cast<int>(faceCount * 3), vertices.ofCorner.data());
    }
    return cache;
}

// A mesh without a display list: its vertex buffer drawn with the material of its last face.
static void drawMeshBuffers(Object3d *object, Lib3dsMesh *mesh, MeshCache *cache) {
    multMeshInverse(mesh);

    const Lib3dsMaterial *material = cache->material;
    applyMaterial(object, material);
    int blended = 0;
    if (material != NULL && material->additive) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        blended = 1;
    } else if (material != NULL && material->transparency != 0.0f) {
        glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        blended = 1;
    }
    if (blended) {
        glEnable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f - material->transparency);
    }
    int textured = hasMaterialTexture(material);
    int generated = textured && mapTexture(material->reflection_map) != NULL;
    object->textured = textured;

    Vbo *vbo = cache->vbo;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    vboResetClientArrays();
    vboEnablePointer(vbo, GL_VERTEX_ARRAY);
    vboEnablePointer(vbo, GL_NORMAL_ARRAY);
    if (textured) {
        bindMaterialTexture(material, 1);
        if (!generated) {
            vboEnablePointer(vbo, GL_TEXTURE_COORD_ARRAY);
        }
    }
    vboDrawArrays(vbo);
    glPopClientAttrib();
    if (textured) {
        bindMaterialTexture(material, 0);
    }
    if (blended) {
        glDisable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void render_node(Object3d *object, Lib3dsNode *node) {
    ASSERT(object != NULL);
    ASSERT(node != NULL);
    for (Lib3dsNode *child = node->childs; child != NULL; child = child->next) {
        render_node(object, child);
    }
    if (node->type != LIB3DS_OBJECT_NODE || strcmp(node->name, "$$$DUMMY") == 0) {
        return;
    }
    Lib3dsFile *file = object->data.file;
    Lib3dsMesh *mesh = NULL;
    if (node->data.object.morph[0] != '\0') {
        mesh = lib3ds_file_mesh_by_name(file, node->data.object.morph);
    }
    if (mesh == NULL) {
        mesh = lib3ds_file_mesh_by_name(file, node->name);
    }
    if (mesh == NULL) {
        return;
    }
    MeshCache *cache = static_cast<MeshCache *>(mesh->user.p);
    if (cache == NULL) {
        cache = prepareMesh(object, node, mesh);
    }
    const float *pivot = node->data.object.pivot;
    glPushMatrix();
    glMultMatrixf(&node->matrix[0][0]);
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
    if (cache->list != 0) {
        glCallList(cache->list);
    } else {
        drawMeshBuffers(object, mesh, cache);
    }
    glPopMatrix();
}

// Sets up OpenGL light GL_LIGHT0 + index from the model light, following its animated nodes.
static void setModelLight(Lib3dsFile *file, Lib3dsLight *light, int index) {
    GLenum id = GL_LIGHT0 + index;
    glEnable(id);
    Lib3dsNode *lightNode = lib3ds_file_node_by_name(file, light->name, LIB3DS_LIGHT_NODE);
    if (lightNode != NULL) {
        lib3ds_vector_copy(light->color, lightNode->data.light.col);
        lib3ds_vector_copy(light->position, lightNode->data.light.pos);
    }
    Lib3dsNode *spotNode = lib3ds_file_node_by_name(file, light->name, LIB3DS_SPOT_NODE);
    if (spotNode != NULL) {
        lib3ds_vector_copy(light->spot, spotNode->data.spot.pos);
    }
    float color[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
    float position[4] = {light->position[0], light->position[1], light->position[2], 1.0f};
    glLightfv(id, GL_AMBIENT, color);
    glLightfv(id, GL_DIFFUSE, color);
    glLightfv(id, GL_SPECULAR, color);
    glLightfv(id, GL_POSITION, position);
    if (light->spot_light) {
        float direction[3];
        lib3ds_vector_sub(direction, light->spot, light->position);
        glLightfv(id, GL_SPOT_DIRECTION, direction);
    }
}

// The number of model lights that map to OpenGL lights.
static int countUsedLights(const Lib3dsFile *file) {
    int count = 0;
    for (const Lib3dsLight *light = file->lights; light != NULL && count < getMaxLights(); light = light->next) {
        count++;
    }
    return count;
}

void display3ds(Object3d *object) {
    ASSERT(object != NULL);
    Lib3dsFile *file = object->data.file;
    if (object->type != OBJECT_3DS || file == NULL) {
        return;
    }
    // Without the camera there is no view to draw in: nothing is changed.
    const char *name = object->cameraName;
    Lib3dsCamera *camera = name != NULL ? lib3ds_file_camera_by_name(file, name) : NULL;
    if (camera == NULL) {
        return;
    }
    Lib3dsNode *cameraNode = lib3ds_file_node_by_name(file, name, LIB3DS_CAMERA_NODE);
    Lib3dsNode *targetNode = lib3ds_file_node_by_name(file, name, LIB3DS_TARGET_NODE);
    Lib3dsVector eye, target;
    lib3ds_vector_copy(eye, cameraNode != NULL ? cameraNode->data.camera.pos : camera->position);
    lib3ds_vector_copy(target, targetNode != NULL ? targetNode->data.target.pos : camera->target);
    float fov = cameraNode != NULL ? cameraNode->data.camera.fov : camera->fov;

    // Lighting, the model's lights and smoothing are the model's only while it draws.
    glPushAttrib(GL_ENABLE_BIT);
    if (object->useLighting) {
        glEnable(GL_LIGHTING);
        float ambient[4] = {file->ambient[0], file->ambient[1], file->ambient[2], 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    } else {
        glDisable(GL_LIGHTING);
    }
    glDisable(GL_BLEND);
    if (file->background.solid.use) {
        const float *col = file->background.solid.col;
        glClearColor(col[0], col[1], col[2], 1.0f);
    }
    glEnable(GL_POLYGON_SMOOTH);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (object->useCamera) {
        gluPerspective(fov, getWindowScreenAreaAspectRatio(), 1.0, 10000.0);
    } else {
        const Camera *engineCamera = getCamera();
        eye[0] = engineCamera->position.x;
        eye[1] = engineCamera->position.y;
        eye[2] = engineCamera->position.z;
        target[0] = engineCamera->lookAt.x;
        target[1] = engineCamera->lookAt.y;
        target[2] = engineCamera->lookAt.z;
        gluPerspective(static_cast<float>(engineCamera->fov), static_cast<float>(engineCamera->aspect),
                       static_cast<float>(engineCamera->zNear), static_cast<float>(engineCamera->zFar));
    }

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    Lib3dsMatrix view;
    model3dsViewMatrix(eye, target, view);
    glMultMatrixf(&view[0][0]);

    int lights = object->useLighting ? countUsedLights(file) : 0;
    std::vector<GLboolean> lightWasOn(lights);
    Lib3dsLight *light = file->lights;
    for (int i = 0; i < lights; i++, light = light->next) {
        lightWasOn[i] = glIsEnabled(GL_LIGHT0 + i);
        setModelLight(file, light, i);
    }
    for (Lib3dsNode *node = file->nodes; node != NULL; node = node->next) {
        render_node(object, node);
    }
    // Mesa's pop of the enable bits leaves the lights' switches alone: each is put back here.
    for (int i = 0; i < lights; i++) {
        if (lightWasOn[i]) {
            glEnable(GL_LIGHT0 + i);
        } else {
            glDisable(GL_LIGHT0 + i);
        }
    }
    glPopAttrib();
}

void model3dsFree(Lib3dsFile *file) {
    if (file == NULL) {
        return;
    }
    for (Lib3dsMesh *mesh = file->meshes; mesh != NULL; mesh = mesh->next) {
        MeshCache *cache = static_cast<MeshCache *>(mesh->user.p);
        if (cache == NULL) {
            continue;
        }
        if (cache->list != 0) {
            glDeleteLists(cache->list, 1);
        }
        if (cache->vbo != NULL) {
            vboDeinit(cache->vbo);
            free(cache->vbo);
        }
        free(cache);
        mesh->user.p = NULL;
    }
    lib3ds_file_free(file);
}
