// Writes the bundled demo's 3DS model with lib3ds's writer: a torus-knot sculpture on a round
// pedestal, textured with the demo's pictures, with a camera "Camera01" and two omni lights.
// Build and run with tools/make_model.sh, which writes data/models/sculpture.3ds.
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Each vertex carries its own texture coordinate, because makeMesh writes position and u, v at the
// same index. A position that needs two coordinates, as on seams and the pedestal rim, is
// therefore stored twice.
struct Vertex {
    float x, y, z, u, v;
};

// Indices into the vertex list are kept in unsigned short, so a mesh must stay within 65536
// vertices. smoothing is the 3DS smoothing-group mask, and the knot, pedestal side and pedestal
// top use bits 1, 2 and 4.
struct Triangle {
    unsigned short a, b, c;
    unsigned int smoothing;
};

static void copyName(char *target, size_t size, const char *name) {
    // strncpy leaves no terminator when the name fills size - 1 characters or more, so the last
    // byte is set explicitly. Longer names are cut.
    strncpy(target, name, size - 1);
    target[size - 1] = '\0';
}

static Lib3dsMesh *makeMesh(const char *name, const char *material, const std::vector<Vertex> &vertices,
                            const std::vector<Triangle> &triangles) {
    Lib3dsMesh *mesh = lib3ds_mesh_new(name);
    lib3ds_mesh_new_point_list(mesh, vertices.size());
    lib3ds_mesh_new_texel_list(mesh, vertices.size());
    for (size_t i = 0; i < vertices.size(); i++) {
        mesh->pointL[i].pos[0] = vertices[i].x;
        mesh->pointL[i].pos[1] = vertices[i].y;
        mesh->pointL[i].pos[2] = vertices[i].z;
        mesh->texelL[i][0] = vertices[i].u;
        mesh->texelL[i][1] = vertices[i].v;
    }
    lib3ds_mesh_new_face_list(mesh, triangles.size());
    for (size_t i = 0; i < triangles.size(); i++) {
        Lib3dsFace &face = mesh->faceL[i];
        face.points[0] = triangles[i].a;
        face.points[1] = triangles[i].b;
        face.points[2] = triangles[i].c;
        face.smoothing = triangles[i].smoothing;
        face.flags = 7;
        // Every face names its material, and that name must match a material inserted in main.
        copyName(face.material, sizeof(face.material), material);
    }
    return mesh;
}

// Two triangles per cell of a (columns + 1) x (rows + 1) grid of vertices, counter-clockwise
// seen from outside when the grid runs with u around and v along the surface.
static void addGrid(std::vector<Triangle> &triangles, int first, int columns, int rows, unsigned int smoothing) {
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            // Each row is columns + 1 vertices long. With 16 columns, cell (r 1, c 0) uses a = 17,
            // b = 18, d = 34 and e = 35.
            unsigned short a = first + r * (columns + 1) + c;
            unsigned short b = a + 1;
            unsigned short d = a + columns + 1;
            unsigned short e = d + 1;
            triangles.push_back({a, b, e, smoothing});
            triangles.push_back({a, e, d, smoothing});
        }
    }
}

// A (2, 3) torus knot swept by a circle, lifted above the pedestal.
static Lib3dsMesh *makeKnot() {
    // The knot has 257 rings of 17 vertices, and the last ring and the last vertex of each ring
    // repeat the first positions. This lets u reach 8 and v reach 1 without wrapping, for 4369
    // vertices and 8192 triangles.
    const int along = 256, around = 16;
    const float tube = 0.28f, lift = 1.6f;
    std::vector<Vertex> vertices;
    auto centre = [](float t, float out[3]) {
        // The centre circles the axis twice while its radius and height wave three times. The
        // radius stays between 0.55 and 1.45.
        float r = 1.0f + 0.45f * std::cos(3.0f * t);
        out[0] = r * std::cos(2.0f * t);
        out[1] = r * std::sin(2.0f * t);
        out[2] = 0.45f * std::sin(3.0f * t);
    };
    for (int i = 0; i <= along; i++) {
        float t = 2.0f * static_cast<float>(M_PI) * i / along;
        float p[3], q[3];
        centre(t, p);
        centre(t + 0.001f, q);
        float tangent[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        float length = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
        for (float &component : tangent) {
            component /= length;
        }
        // A frame around the tangent: the tangent crossed with up, then back.
        float side[3] = {tangent[1], -tangent[0], 0.0f};
        // The radius never falls below 0.55, so the path always moves sideways and side never has
        // zero length. normal is side crossed with the tangent, and it is unit length because both
        // are unit vectors at right angles.
        float sideLength = std::sqrt(side[0] * side[0] + side[1] * side[1]);
        side[0] /= sideLength;
        side[1] /= sideLength;
        float normal[3] = {side[1] * tangent[2], -side[0] * tangent[2], side[0] * tangent[1] - side[1] * tangent[0]};
        for (int j = 0; j <= around; j++) {
            float a = 2.0f * static_cast<float>(M_PI) * j / around;
            float cs = std::cos(a), sn = std::sin(a);
            // u = 8 * i / 256 repeats the texture eight times along the knot, and v = j / 16 runs
            // once around the tube.
            vertices.push_back(
                {p[0] + tube * (cs * side[0] + sn * normal[0]), p[1] + tube * (cs * side[1] + sn * normal[1]),
                 lift + p[2] + tube * (cs * side[2] + sn * normal[2]), 8.0f * i / along,
                 static_cast<float>(j) / around});
        }
    }
    std::vector<Triangle> triangles;
    addGrid(triangles, 0, around, along, 1);
    return makeMesh("Knot", "Knot", vertices, triangles);
}

// A round pedestal: its side and its top, which the knot floats over.
static Lib3dsMesh *makePedestal() {
    const int sides = 48;
    const float radius = 1.3f, height = 0.5f;
    std::vector<Vertex> vertices;
    // Two rings of 49 vertices at z 0 and 0.5 form the side. u wraps the texture four times around
    // it and v runs from 0 to 0.5.
    for (int row = 0; row <= 1; row++) {
        for (int i = 0; i <= sides; i++) {
            float a = 2.0f * static_cast<float>(M_PI) * i / sides;
            vertices.push_back({radius * std::cos(a), radius * std::sin(a), row * height,
                                static_cast<float>(i) / sides * 4.0f, row * 0.5f});
        }
    }
    std::vector<Triangle> triangles;
    addGrid(triangles, 0, sides, 1, 2);
    // The top is a fan from a centre vertex (index 98) to its own rim ring, which starts at index
    // 99. The rim's u, v map the disc onto the unit square, which is why the side's upper ring,
    // with different coordinates, is not reused.
    unsigned short middle = vertices.size();
    vertices.push_back({0.0f, 0.0f, height, 0.5f, 0.5f});
    unsigned short rim = vertices.size();
    for (int i = 0; i <= sides; i++) {
        float a = 2.0f * static_cast<float>(M_PI) * i / sides;
        vertices.push_back({radius * std::cos(a), radius * std::sin(a), height, 0.5f + 0.5f * std::cos(a),
                            0.5f + 0.5f * std::sin(a)});
    }
    // Rim angles increase counter-clockwise seen from above, so all 48 fan triangles face up.
    for (int i = 0; i < sides; i++) {
        triangles.push_back(
            {middle, static_cast<unsigned short>(rim + i), static_cast<unsigned short>(rim + i + 1), 4});
    }
    return makeMesh("Pedestal", "Pedestal", vertices, triangles);
}

static Lib3dsMaterial *makeMaterial(const char *name, const float colour[3], float shininess, const char *texture) {
    Lib3dsMaterial *material = lib3ds_material_new();
    copyName(material->name, sizeof(material->name), name);
    for (int i = 0; i < 3; i++) {
        // Ambient is 30% of the colour, specular a fixed 0.8 grey, and alpha 1 in all three.
        material->ambient[i] = colour[i] * 0.3f;
        material->diffuse[i] = colour[i];
        material->specular[i] = 0.8f;
    }
    material->ambient[3] = material->diffuse[3] = material->specular[3] = 1.0f;
    material->shininess = shininess;
    material->shin_strength = 1.0f;
    material->shading = 3;
    copyName(material->texture1_map.name, sizeof(material->texture1_map.name), texture);
    material->texture1_map.percent = 1.0f;
    material->texture1_map.scale[0] = material->texture1_map.scale[1] = 1.0f;
    return material;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s output.3ds\n", argv[0]);
        return 1;
    }
    Lib3dsFile *file = lib3ds_file_new();
    const float gold[3] = {1.0f, 0.85f, 0.45f};
    const float stone[3] = {0.55f, 0.6f, 0.75f};
    // The materials carry the same names the meshes' faces refer to.
    lib3ds_file_insert_material(file, makeMaterial("Knot", gold, 0.5f, "data/gfx/tiles.png"));
    lib3ds_file_insert_material(file, makeMaterial("Pedestal", stone, 0.2f, "data/gfx/nebula.png"));
    lib3ds_file_insert_mesh(file, makeKnot());
    lib3ds_file_insert_mesh(file, makePedestal());
    file->ambient[0] = file->ambient[1] = file->ambient[2] = 0.15f;

    Lib3dsCamera *camera = lib3ds_camera_new("Camera01");
    // The camera stands in front at y = -4.8 and above the model. It looks at height 1.1, between
    // the pedestal top at 0.5 and the knot's centre at 1.6.
    const float eye[3] = {0.0f, -4.8f, 2.9f}, target[3] = {0.0f, 0.0f, 1.1f};
    for (int i = 0; i < 3; i++) {
        camera->position[i] = eye[i];
        camera->target[i] = target[i];
    }
    camera->fov = 45.0f;
    lib3ds_file_insert_camera(file, camera);

    struct {
        const char *name;
        float colour[3];
        float position[3];
    } lights[] = {
        {"Omni01", {1.0f, 0.9f, 0.75f}, {4.0f, -5.0f, 6.0f}},
        {"Omni02", {0.35f, 0.45f, 0.8f}, {-5.0f, -2.0f, 3.0f}},
    };
    for (const auto &entry : lights) {
        Lib3dsLight *light = lib3ds_light_new(entry.name);
        for (int i = 0; i < 3; i++) {
            light->color[i] = entry.colour[i];
            light->position[i] = entry.position[i];
        }
        light->multiplier = 1.0f;
        lib3ds_file_insert_light(file, light);
    }

    int saved = lib3ds_file_save(file, argv[1]);
    // The file is freed whatever the outcome, and saved carries the result to the check that
    // follows.
    lib3ds_file_free(file);
    if (!saved) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    printf("wrote %s\n", argv[1]);
    return 0;
}
