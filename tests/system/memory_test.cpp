/*
 * Tests the registry of textures, FBOs, 3D objects and general blocks. The memoryAdd functions
 * hand out zero-filled records, and lookups match names exactly, with the first record registered
 * under a name winning. memoryDeinit frees everything and advances the general generation, while
 * memoryFreeGeneral drops only the general blocks. Records marked with memoryMarkHandedOut are
 * retired at deinit, and no new record receives their addresses. Each test begins and ends with
 * memoryDeinit, so it starts from empty lists.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"

namespace {

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerRecordKinds();
        setVerbose(0);
        // Empties whatever a previous test left registered.
        memoryDeinit();
    }
    void TearDown() override {
        setVerbose(0);
        memoryDeinit();
    }
    // Lookups ignore records whose name is still NULL, so each helper sets a name right after
    // registering.
    Texture *texture(const char *name) {
        Texture *record = memoryAddTexture(NULL);
        record->name = strdup(name);
        return record;
    }
    Fbo *fbo(const char *name) {
        Fbo *record = memoryAddFbo(NULL);
        record->name = strdup(name);
        return record;
    }
    Object3d *object(const char *name) {
        Object3d *record = memoryAddObject(NULL);
        record->name = strdup(name);
        return record;
    }
};

// Checks every byte, so padding has to be zero too.
bool allZero(const void *record, size_t size) {
    const unsigned char *bytes = static_cast<const unsigned char *>(record);
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(MemoryTest, InitAndDeinitLog) {
    std::string output = logOf([&] {
        memoryInit();
        memoryDeinit();
    });
    // The leading newline lets a match at the very start of the output count as a whole line.
    size_t init = ("\n" + output).find("\nInitializing memory\n");
    size_t deinit = ("\n" + output).find("\nDeinitializing memory\n");
    EXPECT_NE(init, std::string::npos) << output;
    EXPECT_NE(deinit, std::string::npos) << output;
    EXPECT_LT(init, deinit);
}

TEST_F(MemoryTest, NewRecordsAreZeroFilled) {
    EXPECT_TRUE(allZero(memoryAddTexture(NULL), sizeof(Texture)));
    EXPECT_TRUE(allZero(memoryAddFbo(NULL), sizeof(Fbo)));
    EXPECT_TRUE(allZero(memoryAddObject(NULL), sizeof(Object3d)));
}

TEST_F(MemoryTest, NullNameFindsNothing) {
    texture("a");
    fbo("a");
    object("a");
    // A NULL name finds nothing, even with records named "a" present.
    EXPECT_EQ(getTextureFromMemory(NULL), nullptr);
    EXPECT_EQ(getFboFromMemory(NULL), nullptr);
    EXPECT_EQ(getObjectFromMemory(NULL), nullptr);
}

TEST_F(MemoryTest, LookupsAreExactAndFirstRegisteredWins) {
    // Lookups are case-sensitive and need the whole name. A trailing space or an empty name finds
    // nothing.
    Texture *first = texture("logo");
    Texture *second = texture("logo");
    Texture *other = texture("Logo");
    EXPECT_EQ(getTextureFromMemory("logo"), first);
    EXPECT_NE(getTextureFromMemory("logo"), second);
    EXPECT_EQ(getTextureFromMemory("Logo"), other);
    EXPECT_EQ(getTextureFromMemory("logo "), nullptr);
    EXPECT_EQ(getTextureFromMemory(""), nullptr);

    Fbo *fboFirst = fbo("glow");
    fbo("glow");
    EXPECT_EQ(getFboFromMemory("glow"), fboFirst);
    EXPECT_EQ(getFboFromMemory("logo"), nullptr);

    Object3d *objectFirst = object("cube");
    object("cube");
    EXPECT_EQ(getObjectFromMemory("cube"), objectFirst);
    EXPECT_EQ(getObjectFromMemory("glow"), nullptr);
}

TEST_F(MemoryTest, RecordsWithoutANameYetAreSkipped) {
    // A record with no name is skipped, not compared, and the named record after it is still
    // found.
    memoryAddTexture(NULL);
    Texture *named = texture("late");
    EXPECT_EQ(getTextureFromMemory("late"), named);
}

TEST_F(MemoryTest, CallerRecordsAreRegisteredAsGiven) {
    // Allocated by the caller and given to the registry as it is, with no copy.
    Texture *record = static_cast<Texture *>(calloc(1, sizeof(Texture)));
    record->name = strdup("mine");
    EXPECT_EQ(memoryAddTexture(record), record);
    EXPECT_EQ(getTextureFromMemory("mine"), record);
    // A second registration must not make the registry free it twice.
    EXPECT_EQ(memoryAddTexture(record), record);
}

TEST_F(MemoryTest, KindChecksRejectForeignAndStalePointers) {
    Texture *t = texture("t");
    Fbo *f = fbo("f");
    Object3d *o = object("o");
    // Zero-filled but never registered, so it must not pass a kind check.
    Texture onStack = {};

    // Each memoryIs function tests membership of its own kind's list. Another kind, a stack
    // record, NULL, and records freed by deinit all give 0.
    EXPECT_EQ(memoryIsTexture(t), 1);
    EXPECT_EQ(memoryIsFbo(f), 1);
    EXPECT_EQ(memoryIsObject(o), 1);

    EXPECT_EQ(memoryIsTexture(f), 0);
    EXPECT_EQ(memoryIsTexture(o), 0);
    EXPECT_EQ(memoryIsFbo(t), 0);
    EXPECT_EQ(memoryIsObject(t), 0);
    EXPECT_EQ(memoryIsTexture(&onStack), 0);
    EXPECT_EQ(memoryIsTexture(NULL), 0);
    EXPECT_EQ(memoryIsFbo(NULL), 0);
    EXPECT_EQ(memoryIsObject(NULL), 0);

    const void *staleTexture = t, *staleFbo = f, *staleObject = o;
    memoryDeinit();
    EXPECT_EQ(memoryIsTexture(staleTexture), 0);
    EXPECT_EQ(memoryIsFbo(staleFbo), 0);
    EXPECT_EQ(memoryIsObject(staleObject), 0);
}

// malloc hands a freed block straight back for a request of its size, so without the registry
// keeping them, a handle a script kept would name whichever record came next.
TEST_F(MemoryTest, AddressesScriptsWereGivenAreNotReusedAfterAFree) {
    Texture *shown = texture("shown");
    Fbo *shownFbo = fbo("shownFbo");
    Object3d *shownObject = object("shownObject");
    Texture *internal = texture("internal");
    size_t retiredBefore = memoryGetRetiredCount();
    // Only these three are retired at deinit. internal is freed normally and serves as the
    // control.
    memoryMarkHandedOut(shown);
    memoryMarkHandedOut(shownFbo);
    memoryMarkHandedOut(shownObject);
    const void *stale[] = {shown, shownFbo, shownObject};
    const void *unshown = internal;

    // Fill the allocator's per-thread cache for this size first: calloc skips that cache, so
    // blocks freed into it would never come back and the test would prove nothing.
    std::vector<void *> filler;
    for (int i = 0; i < 16; i++) {
        filler.push_back(malloc(sizeof(Texture)));
    }
    for (void *block : filler) {
        free(block);
    }
    memoryDeinit();
    // Deinit retires exactly the three marked records.
    EXPECT_EQ(memoryGetRetiredCount(), retiredBefore + 3);
    bool unshownCameBack = false;
    // 600 new records of all three kinds. None may reuse a retired address.
    for (int i = 0; i < 200; i++) {
        const void *fresh[] = {memoryAddTexture(NULL), memoryAddFbo(NULL), memoryAddObject(NULL)};
        for (const void *record : fresh) {
            for (const void *old : stale) {
                ASSERT_NE(record, old) << "a freed record's address was given to a new record";
            }
            // Shows whether the allocator really handed a freed block back, without which the loop
            // proves nothing.
            unshownCameBack = unshownCameBack || record == unshown;
        }
    }
    // Records scripts never saw go back to the allocator as before; a sanitizer's allocator keeps
    // freed blocks in quarantine instead, and then nothing above could have failed.
    for (const void *old : stale) {
        EXPECT_EQ(memoryIsTexture(old) + memoryIsFbo(old) + memoryIsObject(old), 0);
    }
    if (!unshownCameBack) {
        GTEST_SKIP() << "the allocator handed no freed block back, so address reuse cannot be checked here";
    }
}

TEST_F(MemoryTest, OnlyRegisteredRecordsAreMarked) {
    // Marking a stack record or NULL retires nothing.
    Texture onStack = {};
    size_t retiredBefore = memoryGetRetiredCount();
    memoryMarkHandedOut(&onStack);
    memoryMarkHandedOut(NULL);
    memoryDeinit();
    EXPECT_EQ(memoryGetRetiredCount(), retiredBefore);
}

TEST_F(MemoryTest, GeneralBlocks) {
    // New general blocks are zero-filled. Passing a registered block with a new size resizes it,
    // keeping its contents and its entry.
    char *block = static_cast<char *>(memoryAddGeneral(NULL, 2048));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 2048));
    strcpy(block, "data/font.png");
    char *other = static_cast<char *>(memoryAddGeneral(NULL, 16));
    EXPECT_EQ(memoryGetGeneralCount(), 2u);

    // Shrinking keeps the entry and the contents; the block may move.
    char *shrunk = static_cast<char *>(memoryAddGeneral(block, strlen("data/font.png") + 1));
    EXPECT_STREQ(shrunk, "data/font.png");
    EXPECT_EQ(memoryGetGeneralCount(), 2u);

    char *grown = static_cast<char *>(memoryAddGeneral(shrunk, 100000));
    EXPECT_STREQ(grown, "data/font.png");
    EXPECT_EQ(memoryGetGeneralCount(), 2u);

    // A registered block with size 0 is only registered, never freed by a resize to nothing.
    EXPECT_EQ(memoryAddGeneral(grown, 0), grown);
    EXPECT_EQ(memoryAddGeneral(other, 0), other);
    EXPECT_EQ(memoryGetGeneralCount(), 2u);
    EXPECT_STREQ(grown, "data/font.png");
}

TEST_F(MemoryTest, ForeignBlockIsRegisteredUnchanged) {
    // A block the registry does not know is first adopted as it is, and the size is ignored.
    char *foreign = static_cast<char *>(malloc(8));
    strcpy(foreign, "mine");
    EXPECT_EQ(memoryAddGeneral(foreign, 4096), foreign);
    EXPECT_EQ(memoryGetGeneralCount(), 1u);
    EXPECT_STREQ(foreign, "mine");
    // Now it is the registry's: a second call resizes it.
    char *resized = static_cast<char *>(memoryAddGeneral(foreign, 4096));
    EXPECT_STREQ(resized, "mine");
    EXPECT_EQ(memoryGetGeneralCount(), 1u);
}

TEST_F(MemoryTest, FreeGeneralKeepsRecordsAndCountsAGeneration) {
    // memoryFreeGeneral drops only general blocks and advances the generation by one. Records stay
    // findable, and counting starts again from zero.
    Texture *t = texture("kept");
    memoryAddGeneral(NULL, 10);
    memoryAddGeneral(NULL, 20);
    unsigned int generation = memoryGetGeneralGeneration();
    memoryFreeGeneral();
    EXPECT_EQ(memoryGetGeneralCount(), 0u);
    EXPECT_EQ(memoryGetGeneralGeneration(), generation + 1);
    EXPECT_EQ(getTextureFromMemory("kept"), t);
    EXPECT_EQ(memoryIsTexture(t), 1);
    memoryAddGeneral(NULL, 5);
    EXPECT_EQ(memoryGetGeneralCount(), 1u);
}

TEST_F(MemoryTest, DeinitFreesEverythingAndLeavesTheListsUsable) {
    // Deinit frees every kind, including a sphere holding a quadric and a 3DS object without one.
    // The lists work again right after.
    texture("t");
    fbo("f");
    Object3d *sphere = object("sphere");
    sphere->type = OBJECT_SPHERE;
    sphere->data.quadric = gluNewQuadric();
    Object3d *model = object("model");
    model->type = OBJECT_3DS;
    memoryAddGeneral(NULL, 64);
    unsigned int generation = memoryGetGeneralGeneration();

    memoryDeinit();
    EXPECT_EQ(memoryGetGeneralGeneration(), generation + 1);
    EXPECT_EQ(memoryGetGeneralCount(), 0u);
    EXPECT_EQ(getTextureFromMemory("t"), nullptr);
    EXPECT_EQ(getFboFromMemory("f"), nullptr);
    EXPECT_EQ(getObjectFromMemory("sphere"), nullptr);
    EXPECT_EQ(getObjectFromMemory("model"), nullptr);

    Texture *again = texture("t");
    EXPECT_EQ(getTextureFromMemory("t"), again);
    Fbo *fboAgain = fbo("f");
    EXPECT_EQ(getFboFromMemory("f"), fboAgain);
    Object3d *objectAgain = object("sphere");
    EXPECT_EQ(getObjectFromMemory("sphere"), objectAgain);
}

TEST_F(MemoryTest, InitForgetsWithoutFreeing) {
    // memoryInit drops its lists without freeing, so this record is again the caller's to free.
    Texture *kept = static_cast<Texture *>(calloc(1, sizeof(Texture)));
    memoryAddTexture(kept);
    testing::internal::CaptureStdout();
    memoryInit();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(memoryIsTexture(kept), 0);
    // Still ours to free: the registry let go of it.
    kept->id = 0;
    free(kept);
}

// Neither a block nor a size trips the assertion, which exits with status 1.
TEST(MemoryDeathTest, GeneralAllocationNeedsABlockOrASize) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            memoryAddGeneral(NULL, 0);
        },
        ::testing::ExitedWithCode(1), "Assertion failed: block != NULL \\|\\| size > 0");
}

}  // namespace
