/*
 * Builds small 3DS files in memory with lib3ds for the model tests. addTestMesh fills points,
 * optional texels and faces. addTestSquare, addTestMaterial and addTestLight add ready-made parts
 * on top of it. saveTestFile writes the file and frees it together with everything inserted, so
 * neither the file nor its parts may be used after saving.
 */
#ifndef VELMORA_TESTS_3DS_WRITER_H
#define VELMORA_TESTS_3DS_WRITER_H

// Small 3DS files for the model tests, written with lib3ds's own writer.

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cstring>
#include <string>
#include <vector>

// One triangle as indexes into the mesh's point list, with the material name it uses.
struct TestFace {
    unsigned short a, b, c;
    const char *material;  // "" for none
};

// A mesh of the points, texels (may be fewer than the points) and faces, smoothing group 1.
inline Lib3dsMesh *addTestMesh(Lib3dsFile *file, const char *name, const std::vector<float> &points,
                               const std::vector<float> &texels, const std::vector<TestFace> &faces) {
    Lib3dsMesh *mesh = lib3ds_mesh_new(name);
    // Points come in x, y, z triples; trailing values short of a triple are dropped.
    lib3ds_mesh_new_point_list(mesh, static_cast<Lib3dsDword>(points.size() / 3));
    for (size_t i = 0; i < points.size() / 3; i++) {
        for (int j = 0; j < 3; j++) {
            mesh->pointL[i].pos[j] = points[i * 3 + j];
        }
    }
    // No texel list is made for empty texels, and a shorter list leaves some points without
    // texels, as the texel tests need.
    if (!texels.empty()) {
        lib3ds_mesh_new_texel_list(mesh, static_cast<Lib3dsDword>(texels.size() / 2));
        for (size_t i = 0; i < texels.size() / 2; i++) {
            mesh->texelL[i][0] = texels[i * 2];
            mesh->texelL[i][1] = texels[i * 2 + 1];
        }
    }
    lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(faces.size()));
    for (size_t i = 0; i < faces.size(); i++) {
        Lib3dsFace &face = mesh->faceL[i];
        face.points[0] = faces[i].a;
        face.points[1] = faces[i].b;
        face.points[2] = faces[i].c;
        face.smoothing = 1;
        face.flags = 7;
        strncpy(face.material, faces[i].material, sizeof(face.material) - 1);
    }
    lib3ds_file_insert_mesh(file, mesh);
    return mesh;
}

// A flat square of side 2 centred on the origin in the x-z plane, facing -y (two faces).
inline Lib3dsMesh *addTestSquare(Lib3dsFile *file, const char *name, const char *material,
                                 const std::vector<float> &texels) {
    // Corners go round the square from (-1, 0, -1); faces 0-1-2 and 0-2-3 split it along one
    // diagonal.
    return addTestMesh(file, name, {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}, texels,
                       {{0, 1, 2, material}, {0, 2, 3, material}});
}

inline Lib3dsMaterial *addTestMaterial(Lib3dsFile *file, const char *name, float r, float g, float b,
                                       const char *texture) {
    Lib3dsMaterial *material = lib3ds_material_new();
    strncpy(material->name, name, sizeof(material->name) - 1);
    float colour[4] = {r, g, b, 1};
    memcpy(material->ambient, colour, sizeof(colour));
    memcpy(material->diffuse, colour, sizeof(colour));
    material->shininess = 0.2f;
    if (texture != NULL) {
        strncpy(material->texture1_map.name, texture, sizeof(material->texture1_map.name) - 1);
        // Full strength for the texture map.
        material->texture1_map.percent = 1.0f;
    }
    lib3ds_file_insert_material(file, material);
    return material;
}

inline Lib3dsLight *addTestLight(Lib3dsFile *file, const char *name, float x, float y, float z) {
    Lib3dsLight *light = lib3ds_light_new(name);
    // Mid-grey by default; callers may change the colour afterwards.
    light->color[0] = light->color[1] = light->color[2] = 0.5f;
    light->position[0] = x;
    light->position[1] = y;
    light->position[2] = z;
    lib3ds_file_insert_light(file, light);
    return light;
}

// Saves and frees the file; true when written.
inline bool saveTestFile(Lib3dsFile *file, const std::string &path) {
    // lib3ds_file_save returns non-zero when the file was written; the file is freed either way.
    bool saved = lib3ds_file_save(file, path.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

#endif
