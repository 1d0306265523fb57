#ifndef VELMORA_GL_BINDINGS_TEST_H
#define VELMORA_GL_BINDINGS_TEST_H

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>

#include "support/glWindow.h"
#include "system/javascript/openGl.h"

// Fixture: the window of GlWindowTest and a script heap of its own holding only the OpenGL
// functions and constants.
class GlBindingsTest : public GlWindowTest {
  protected:
    duk_context *ctx = NULL;

    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        ctx = duk_create_heap_default();
        ASSERT_NE(ctx, nullptr);
        duk_push_global_object(ctx);
        jsRegisterGlFunctions(ctx);
        jsRegisterGlConstants(ctx);
        duk_pop(ctx);
    }

    void TearDown() override {
        if (ctx != NULL) {
            duk_destroy_heap(ctx);
            ctx = NULL;
        }
    }

    // Evaluates the script and gives its result as a string ("ERROR: ..." on a script error,
    // which fails the test).
    std::string eval(const std::string &script) {
        std::string result;
        if (duk_peval_string(ctx, script.c_str()) != 0) {
            result = std::string("ERROR: ") + duk_safe_to_string(ctx, -1);
            ADD_FAILURE() << script << " -> " << result;
        } else {
            result = duk_safe_to_string(ctx, -1);
        }
        duk_pop(ctx);
        return result;
    }
};

#endif
