/*
 * Tests how checkOpenGlErrors reads and clears the pending OpenGL error and how printOpenGlErrors
 * reports it. Stack overflow and underflow errors are consumed and count as no error. Any other
 * error counts as 2 when it differs from the last printed one and as 1 when it repeats it. Verbose
 * printing adds a location line.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "system/debug/debugOpenGl.h"

namespace {

class OpenGlErrorTest : public GlWindowTest {
  protected:
    void TearDown() override {
        // Drain any errors left in the queue, so that one test's leftovers never reach the next
        // test.
        while (glGetError() != GL_NO_ERROR) {
        }
        setVerbose(0);
    }
    // Reads and prints the pending error; returns what standard output shows, location lines included.
    std::string printPending() {
        testing::internal::CaptureStdout();
        checkOpenGlErrors();
        printOpenGlErrors();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(OpenGlErrorTest, NoErrorReadsZeroAndPrintsNothing) {
    // Empty the queue first, so the zero comes from this check alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(checkOpenGlErrors(), 0);
    testing::internal::CaptureStdout();
    printOpenGlErrors();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(OpenGlErrorTest, StackOverflowIsConsumedAndIgnored) {
    glMatrixMode(GL_PROJECTION);
    GLint depth = 0;
    glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &depth);
    // The stack already holds one matrix, so the last of these depth pushes overflows.
    for (int i = 0; i < depth; i++) {
        glPushMatrix();
    }
    EXPECT_EQ(checkOpenGlErrors(), 0);
    // The overflow error was taken off the queue, not left pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int i = 0; i < depth - 1; i++) {
        glPopMatrix();
    }
    // Popping the last modelview matrix underflows, which is ignored the same way.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    EXPECT_EQ(checkOpenGlErrors(), 0);
}

TEST_F(OpenGlErrorTest, SameErrorTwiceIsNewThenKnown) {
    // Make "invalid value" the last printed error, so "invalid enumerant" is new.
    glLineWidth(-1.0f);
    std::string log = printPending();
    EXPECT_NE(log.find("ERROR: OpenGL Error: invalid value\n"), std::string::npos) << log;

    glEnable(0xFFFF);
    // Here 2 means an error other than the last printed one.
    EXPECT_EQ(checkOpenGlErrors(), 2);
    log = logOf([&] { printOpenGlErrors(); });
    EXPECT_EQ(log, "ERROR: OpenGL Error: invalid enumerant\n");

    glEnable(0xFFFF);
    // Repeating the last printed error gives 1 and is still consumed.
    EXPECT_EQ(checkOpenGlErrors(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGlErrorTest, VerbosePrintHasItsLocationLine) {
    setVerbose(1);
    glEnable(0xFFFF);
    std::string log = printPending();
    EXPECT_NE(log.find("debug/debugOpenGl.cpp:printOpenGlErrors():"), std::string::npos) << log;
    // With verbose on, the location line ends in ": " just before the error text.
    EXPECT_NE(log.find(": \nERROR: OpenGL Error: invalid enumerant\n"), std::string::npos) << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
