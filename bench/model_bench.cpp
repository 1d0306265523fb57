// 3DS models: a 50,000-triangle model written here with lib3ds drawn per frame through its
// display list, through the engine's vertex-buffer path, and as the same triangles from one
// interleaved VBO set up by plain C++; and loading plus preparing the model against lib3ds's
// own load of the file. Prints the two ratios the engine is held to, of the processor time of
// every thread per iteration: the rasteriser's threads do part of a frame's work, and on a
// shared machine the wall clock measures the neighbours as much as the work.
// Run under a display: xvfb-run -a ./model_bench
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "system/datatypes/memory.h"
#undef ASSERT
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/object3d.h"
#include "system/player/player.h"

// A torus of 250 x 100 quads: 50,000 triangles, 25,351 points, one material.
static const int ALONG = 250;
// With ALONG 250: 251 x 101 = 25,351 points and 250 x 100 x 2 = 50,000 faces; the largest index,
// 25,350, fits the unsigned short face corners.
static const int AROUND = 100;

// Set by main and written before any benchmark runs.
static std::string modelPath;

// Processor seconds per iteration, the counter the ratios are taken from.
static void setSecondsCounter(benchmark::State &state) {
    // With kIsRate | kInvert the counter becomes measured time over iterations, and under
    // MeasureProcessCPUTime that time is processor time; for example, 100 iterations in 2 s give
    // 0.02 s.
    state.counters["seconds"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static bool writeModel(const std::string &path) {
    // An in-memory lib3ds file with one material and one mesh, saved to path.
    Lib3dsFile *file = lib3ds_file_new();
    Lib3dsMaterial *material = lib3ds_material_new();
    // Matched by name from every face's material below.
    strcpy(material->name, "Gold");
    float colour[4] = {1.0f, 0.8f, 0.4f, 1.0f};
    memcpy(material->ambient, colour, sizeof(colour));
    memcpy(material->diffuse, colour, sizeof(colour));
    material->shininess = 0.4f;
    lib3ds_file_insert_material(file, material);

    Lib3dsMesh *mesh = lib3ds_mesh_new("Torus");
    // One more point than quads in each direction: the first and last ring of either loop lie at
    // the same place, so the seam has its own points.
    lib3ds_mesh_new_point_list(mesh, (ALONG + 1) * (AROUND + 1));
    for (int i = 0; i <= ALONG; i++) {
        for (int j = 0; j <= AROUND; j++) {
            float a = 2.0f * static_cast<float>(M_PI) * i / ALONG, b = 2.0f * static_cast<float>(M_PI) * j / AROUND;
            float *p = mesh->pointL[i * (AROUND + 1) + j].pos;
            // Major radius 2 and minor radius 0.7, around the z axis.
            p[0] = (2.0f + 0.7f * std::cos(b)) * std::cos(a);
            p[1] = (2.0f + 0.7f * std::cos(b)) * std::sin(a);
            p[2] = 0.7f * std::sin(b);
        }
    }
    lib3ds_mesh_new_face_list(mesh, ALONG * AROUND * 2);
    int f = 0;
    for (int i = 0; i < ALONG; i++) {
        for (int j = 0; j < AROUND; j++) {
            // a is grid point (i, j), b the next around, c the next along, d the diagonal; at i =
            // j = 0 they are 0, 1, 101 and 102.
            unsigned short a = i * (AROUND + 1) + j, b = a + 1, c = a + AROUND + 1, d = c + 1;
            // Both triangles of the quad keep the same winding.
            unsigned short corners[2][3] = {{a, c, d}, {a, d, b}};
            for (auto &corner : corners) {
                Lib3dsFace &face = mesh->faceL[f++];
                memcpy(face.points, corner, sizeof(corner));
                // All faces share smoothing group 1.
                face.smoothing = 1;
                strcpy(face.material, "Gold");
            }
        }
    }
    lib3ds_file_insert_mesh(file, mesh);
    // lib3ds_file_save returns nonzero on success; the file, with the material and mesh inserted
    // into it, is freed either way.
    bool saved = lib3ds_file_save(file, path.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

static Object3d *loadModel() {
    // calloc zeroes every field but the two set here.
    Object3d *object = static_cast<Object3d *>(calloc(1, sizeof(Object3d)));
    object->useCamera = 1;
    object->useLighting = 1;
    // On failure only the object itself is freed.
    if (!load_model_3ds(object, modelPath.c_str())) {
        free(object);
        return NULL;
    }
    return object;
}

// Frees what loadModel and the engine's load left: the 3DS data, the name and the object.
static void freeModel(Object3d *object) {
    model3dsFree(object->data.file);
    free(object->name);
    free(object);
}

static void drawModelFrames(benchmark::State &state, int displayLists) {
    // Chosen before loading, and set back to 1 after the frames.
    setModel3dsDisplayLists(displayLists);
    Object3d *object = loadModel();
    if (object == NULL) {
        state.SkipWithError("cannot load the model");
        return;
    }
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The push and pop keep display3ds's matrix changes from building up frame after frame.
        glPushMatrix();
        display3ds(object);
        glPopMatrix();
        // Waits for the rasteriser's threads, so their work falls in this frame.
        glFinish();
    }
    // Polygon smoothing is turned off before the next benchmark runs.
    glDisable(GL_POLYGON_SMOOTH);
    freeModel(object);
    setModel3dsDisplayLists(1);
    state.counters["triangles"] = ALONG * AROUND * 2;
    setSecondsCounter(state);
}

static void BM_ModelDisplayListFrame(benchmark::State &state) { drawModelFrames(state, 1); }
static void BM_ModelVertexBufferPathFrame(benchmark::State &state) { drawModelFrames(state, 0); }

// The same triangles, positions and normals interleaved in one buffer, in the model's view and
// lights (left set up by one draw of the model).
static void BM_PlainVboFrame(benchmark::State &state) {
    Object3d *object = loadModel();
    if (object == NULL) {
        state.SkipWithError("cannot load the model");
        return;
    }
    display3ds(object);
    // Only the first mesh is used; the file written here has just one.
    Lib3dsMesh *mesh = object->data.file->meshes;
    std::vector<float> interleaved;
    interleaved.reserve(mesh->faces * 3 * 6);
    // Each triangle gets one flat normal, the cross product of its edges b - a and c - a, repeated
    // at its three corners; each corner is six floats, position then normal.
    for (Lib3dsDword i = 0; i < mesh->faces; i++) {
        const Lib3dsWord *points = mesh->faceL[i].points;
        const float *a = mesh->pointL[points[0]].pos, *b = mesh->pointL[points[1]].pos,
                    *c = mesh->pointL[points[2]].pos;
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int j = 0; j < 3; j++) {
            const float *p = mesh->pointL[points[j]].pos;
            interleaved.insert(interleaved.end(), {p[0], p[1], p[2], n[0] / length, n[1] / length, n[2] / length});
        }
    }
    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    // 50,000 x 3 corners x 6 floats x 4 bytes = 3.6 MB.
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, interleaved.size() * sizeof(float), interleaved.data(), GL_STATIC_DRAW_ARB);
    // 150,000 corners, three per triangle.
    GLsizei count = static_cast<GLsizei>(mesh->faces * 3);

    // The model's view as display3ds sets it: its camera, the 3DS axes turned to OpenGL's.
    Lib3dsCamera *camera = lib3ds_file_camera_by_name(object->data.file, object->cameraName);
    Lib3dsMatrix view;
    model3dsViewMatrix(camera->position, camera->target, view);
    Lib3dsMaterial *material = object->data.file->materials;
    glEnable(GL_DEPTH_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        // The 3DS axes have z up; turning -90 degrees about x brings them to OpenGL's.
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        glMultMatrixf(&view[0][0]);
        glEnable(GL_LIGHTING);
        // Three lights are enabled, with whatever settings the earlier draw of the model gave
        // them.
        for (int i = 0; i < 3; i++) {
            glEnable(GL_LIGHT0 + i);
        }
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material->ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material->diffuse);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // A 24-byte stride over the bound buffer: positions at offset 0, normals at offset 12.
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), NULL);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void *>(3 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        for (int i = 0; i < 3; i++) {
            glDisable(GL_LIGHT0 + i);
        }
        glDisable(GL_LIGHTING);
        glFinish();
    }
    // Unbound before deleting, so later client arrays do not read from the buffer.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDeleteBuffersARB(1, &buffer);
    glDisable(GL_POLYGON_SMOOTH);
    freeModel(object);
    state.counters["triangles"] = ALONG * AROUND * 2;
    setSecondsCounter(state);
}

// Reading the file, nodes, bounding box and defaults, then (with prepare) the first draw that
// prepares the mesh into a display list or vertex buffers.
static void modelLoad(benchmark::State &state, bool prepare, int displayLists) {
    setModel3dsDisplayLists(displayLists);
    for (auto _ : state) {
        Object3d *object = loadModel();
        if (object == NULL) {
            state.SkipWithError("cannot load the model");
            return;
        }
        // Without prepare, only reading the file and setting up the object are timed.
        if (prepare) {
            glPushMatrix();
            display3ds(object);
            glPopMatrix();
            glFinish();
        }
        state.PauseTiming();
        // Freed untimed, as BM_Lib3dsLoad frees its file.
        freeModel(object);
        state.ResumeTiming();
    }
    setModel3dsDisplayLists(1);
    setSecondsCounter(state);
}

static void BM_ModelLoad(benchmark::State &state) { modelLoad(state, false, 1); }
static void BM_ModelLoadAndPrepare(benchmark::State &state) { modelLoad(state, true, 1); }
static void BM_ModelLoadAndPrepareVertexBuffers(benchmark::State &state) { modelLoad(state, true, 0); }

static void BM_Lib3dsLoad(benchmark::State &state) {
    for (auto _ : state) {
        Lib3dsFile *file = lib3ds_file_load(modelPath.c_str());
        benchmark::DoNotOptimize(file);
        state.PauseTiming();
        lib3ds_file_free(file);
        state.ResumeTiming();
    }
    setSecondsCounter(state);
}

// Processor time of all the process's threads, so the rasteriser's threads count too.
BENCHMARK(BM_ModelDisplayListFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ModelVertexBufferPathFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainVboFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ModelLoadAndPrepare)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ModelLoadAndPrepareVertexBuffers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Lib3dsLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // A small window keeps the software rasteriser's share of a frame small next to the geometry.
    if (!openBenchWindow(320, 240)) {
        return 1;
    }
    std::string directory = makeBenchFolder();
    if (directory.empty()) {
        return 1;
    }
    modelPath = directory + "/torus.3ds";
    if (!writeModel(modelPath)) {
        fprintf(stderr, "cannot write %s\n", modelPath.c_str());
        return 1;
    }
    setVerbose(0);
    memoryInit();
    playerReset();
    // The viewport covers the 320 x 240 window.
    glViewport(0, 0, 320, 240);

    // MeasureProcessCPUTime adds /process_time to each run's name, the key used below.
    CounterKeeper seconds("seconds");
    benchmark::RunSpecifiedBenchmarks(&seconds);
    const double buffers = seconds.get("BM_ModelVertexBufferPathFrame/process_time"),
                 plain = seconds.get("BM_PlainVboFrame/process_time");
    // get returns 0 for a filtered-out run, so a ratio is printed only when both of its runs ran.
    if (buffers > 0 && plain > 0) {
        printf("vertex-buffer path frame %.2f ms / plain interleaved VBO frame %.2f ms = %.2f (goal <= 1.2)\n",
               buffers * 1e3, plain * 1e3, buffers / plain);
    }
    const double lib3ds = seconds.get("BM_Lib3dsLoad/process_time");
    const char *prepared[][2] = {{"BM_ModelLoadAndPrepare/process_time", "display list"},
                                 {"BM_ModelLoadAndPrepareVertexBuffers/process_time", "vertex buffers"}};
    for (const auto &entry : prepared) {
        const double load = seconds.get(entry[0]);
        if (load > 0 && lib3ds > 0) {
            printf("load and prepare (%s) %.2f ms / lib3ds load %.2f ms = %.2f (goal <= 2)\n", entry[1], load * 1e3,
                   lib3ds * 1e3, load / lib3ds);
        }
    }
    benchmark::Shutdown();
    memoryDeinit();
    SDL_Quit();
    // The model file is removed first, since remove deletes the folder only when it is empty.
    remove(modelPath.c_str());
    remove(directory.c_str());
    return 0;
}
