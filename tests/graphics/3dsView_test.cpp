#include <gtest/gtest.h>
#include <lib3ds/matrix.h>
#include <lib3ds/vector.h>

#include <cmath>

#include "system/graphics/object/3ds/3dsplay.h"

// The model view: rows right, forward, up of the camera, a half turn about y when the target
// lies just ahead on x and y, and the eye moved to the origin.
struct ViewCase {
    float eye[3];
    float target[3];
    bool rolled;
};

static const ViewCase VIEW_CASES[] = {
    {{0, 0, 0}, {0.5f, 0.5f, 0}, true},    // both differences inside (0, 0.6]
    {{1, 2, 3}, {1.5f, 2.5f, -4}, true},   // any z
    {{0, 0, 0}, {0.6f, 0.6f, 1}, true},    // the bound itself rolls
    {{0, 0, 0}, {0.7f, 0.5f, 0}, false},   // x past the bound
    {{0, 0, 0}, {0.5f, 0.7f, 0}, false},   // y past the bound
    {{0, 0, 0}, {0, 0.5f, 0}, false},      // no difference on x
    {{0, 0, 0}, {-0.5f, 0.5f, 0}, false},  // target behind on x
    {{10, -20, 5}, {0, 0, 0}, false},
};

static void transform(const Lib3dsMatrix m, const float p[3], float out[3]) {
    for (int r = 0; r < 3; r++) {
        out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r];
    }
}

TEST(Model3dsViewTest, AxesTranslationAndRollRule) {
    for (const ViewCase &c : VIEW_CASES) {
        SCOPED_TRACE(testing::Message() << "target " << c.target[0] << "," << c.target[1] << "," << c.target[2]);
        Lib3dsMatrix view;
        model3dsViewMatrix(c.eye, c.target, view);

        float d[3] = {c.target[0] - c.eye[0], c.target[1] - c.eye[1], c.target[2] - c.eye[2]};
        float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float seen[3];
        transform(view, c.target, seen);
        // The target lies straight ahead on the camera's forward (y) axis.
        EXPECT_NEAR(seen[0], 0.0f, 1e-4f);
        EXPECT_NEAR(seen[1], distance, 1e-4f);
        EXPECT_NEAR(seen[2], 0.0f, 1e-4f);
        transform(view, c.eye, seen);
        EXPECT_NEAR(seen[0], 0.0f, 1e-4f);
        EXPECT_NEAR(seen[1], 0.0f, 1e-4f);
        EXPECT_NEAR(seen[2], 0.0f, 1e-4f);

        // Expected rows: right = d x (0, 0, 1), up = right x d; the roll negates right and up.
        lib3ds_vector_normalize(d);
        Lib3dsVector zAxis = {0, 0, 1}, right, up;
        lib3ds_vector_cross(right, d, zAxis);
        lib3ds_vector_cross(up, right, d);
        lib3ds_vector_normalize(right);
        lib3ds_vector_normalize(up);
        float sign = c.rolled ? -1.0f : 1.0f;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(view[i][0], sign * right[i], 1e-5f) << "right " << i;
            EXPECT_NEAR(view[i][1], d[i], 1e-5f) << "forward " << i;
            EXPECT_NEAR(view[i][2], sign * up[i], 1e-5f) << "up " << i;
        }
    }
}

TEST(Model3dsViewTest, DegenerateCamerasGiveFiniteMatrices) {
    const float cases[][2][3] = {
        {{1, 1, 1}, {1, 1, 1}},  // eye on its target
        {{0, 0, 5}, {0, 0, 0}},  // straight down: up becomes -x
        {{0, 0, 0}, {0, 0, 5}},  // straight up
    };
    for (const auto &c : cases) {
        Lib3dsMatrix view;
        model3dsViewMatrix(c[0], c[1], view);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                EXPECT_TRUE(std::isfinite(view[i][j])) << i << "," << j;
            }
        }
    }
    Lib3dsMatrix view;
    const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
    model3dsViewMatrix(eye, target, view);
    // Looking down -z with up (-1, 0, 0): right = (0, 0, -1) x (-1, 0, 0) = (0, 1, 0).
    EXPECT_NEAR(view[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(view[2][1], -1.0f, 1e-6f);
    EXPECT_NEAR(view[0][2], -1.0f, 1e-6f);
}
