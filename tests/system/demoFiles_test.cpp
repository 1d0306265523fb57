#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"

// A downloaded demo reads only inside its folder and the engine's own data, whatever its names
// and links say, and what the program writes there never follows a link the demo planted.

namespace {

// The demo folder "demo" (the working directory), the program in "bin" with its data, and the
// user's files in "home", all in a temporary folder.
class DemoFilesTest : public ::testing::Test {
  protected:
    std::string root, demo, home;
    char previousDirectory[PATH_MAX];

    void SetUp() override {
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        root = makeTempDir();
        demo = root + "/demo";
        home = root + "/home";
        writeFile(demo + "/data/inside.txt", "inside");
        writeFile(root + "/bin/data/engine.txt", "engine");
        writeFile(home + "/secret.txt", "secret");
        ASSERT_EQ(chdir(demo.c_str()), 0);
        testing::internal::CaptureStdout();
        memoryInit();
        setStartPath((root + "/bin/velmora").c_str());
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        setVerbose(0);
        ASSERT_EQ(chdir(previousDirectory), 0);
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
    void link(const std::string &target, const std::string &name) {
        ASSERT_EQ(symlink(target.c_str(), (demo + "/" + name).c_str()), 0) << name;
    }
};

TEST_F(DemoFilesTest, NamesThatLeaveTheDemoAreRefusedAndSaidSo) {
    link(home + "/secret.txt", "data/secret.txt");
    link(home, "data/home");
    link("../../home/secret.txt", "data/relative.txt");
    link(demo + "/data/inside.txt", "data/alias.txt");
    link(root + "/bin/data/engine.txt", "data/engine-alias.txt");
    struct Case {
        std::string name;
        const char *text;  // NULL: refused
    } cases[] = {
        {"data/inside.txt", "inside"},
        {demo + "/data/inside.txt", "inside"},
        {"data/alias.txt", "inside"},
        {"engine.txt", "engine"},
        {"data/engine-alias.txt", "engine"},
        {home + "/secret.txt", NULL},
        {"../home/secret.txt", NULL},
        {"data/../../home/secret.txt", NULL},
        {"data/secret.txt", NULL},
        {"data/home/secret.txt", NULL},
        {"data/relative.txt", NULL},
        {"/etc/passwd", NULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *text = NULL;
        std::string log = logOf([&] { text = readTextFile(c.name.c_str()); });
        if (c.text != NULL) {
            ASSERT_NE(text, nullptr) << log;
            EXPECT_STREQ(text, c.text);
            EXPECT_EQ(log.find("outside"), std::string::npos) << log;
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_TRUE(hasLogLine(log, "ERROR: '" + c.name + "' lies outside the demo folder and is not read!"))
                << log;
            EXPECT_STREQ(getFilePath(c.name.c_str()), "") << "no open finds what getFilePath gives";
        }
        free(text);
    }
}

// The check is made on the file as opened, so a name resolved before it became a link is no way out.
TEST_F(DemoFilesTest, OpeningChecksTheFileItOpened) {
    link(home + "/secret.txt", "data/later.txt");
    std::string log = logOf([&] { EXPECT_EQ(ioOpenForReading("data/later.txt", 100), -1); });
    EXPECT_TRUE(hasLogLine(log, "ERROR: 'data/later.txt' lies outside the demo folder and is not read!")) << log;
    int descriptor = ioOpenForReading("data/inside.txt", 100);
    EXPECT_GE(descriptor, 0);
    close(descriptor);
    log = logOf([&] { EXPECT_EQ(ioOpenForReading("data/inside.txt", 5), -1); });
    EXPECT_TRUE(hasLogLine(log, "ERROR: 'data/inside.txt' has 6 bytes, more than the 5 that are read!")) << log;
}

// A sparse file of a terabyte is refused from its size, before a byte is read.
TEST_F(DemoFilesTest, HugeFileIsRefusedFromItsSize) {
    int descriptor = open("data/huge.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    off_t size = static_cast<off_t>(1) << 40;
    if (ftruncate(descriptor, size) != 0) {
        size = static_cast<off_t>(IO_READ_LIMIT) + 1;
        ASSERT_EQ(ftruncate(descriptor, size), 0);
    }
    close(descriptor);
    char *text = NULL;
    std::string log = logOf([&] { text = readTextFile("data/huge.txt"); });
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(hasLogLine(log, "ERROR: 'data/huge.txt' has " + std::to_string(size) + " bytes, more than the " +
                                    std::to_string(IO_READ_LIMIT) + " that are read!"))
        << log;
}

// Each write where the demo planted a link: the user's file stays as it was, and where the
// write goes ahead it goes into the demo folder.
TEST_F(DemoFilesTest, WritesNeverFollowALink) {
    struct Case {
        const char *name;
        const char *plantedLink;  // in the demo folder
        const char *linkTarget;   // below home
        bool written;
        const char *why;  // in the error when not written
    } cases[] = {
        {"data/sync/a.track", NULL, NULL, true, ""},
        {"data/sync/b.track", "data/sync/b.track", "secret.txt", false, "a link stands there"},
        {"data/sync/c.track", "data/sync/.c.track.tmp", "secret.txt", true, ""},
        {".velmora-editor", ".velmora-editor.tmp", "secret.txt", true, ""},
        {"data/sync/d.track", "data/sync/d.track", "missing.txt", false, "a link stands there"},
        {"linked/sync/e.track", "linked", "", false, "'linked' is a link, which is not followed"},
        {"data/deep/f.track", "data/deep", "missing-folder", false, "'data/deep' is a link, which is not followed"},
    };
    ASSERT_EQ(mkdir("data/sync", 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plantedLink != NULL) {
            link(home + "/" + c.linkTarget, c.plantedLink);
        }
        char error[512] = "";
        EXPECT_EQ(ioWriteWhole(c.name, "new", 3, error, sizeof(error)), c.written) << error;
        EXPECT_NE(std::string(error).find(c.why), std::string::npos) << error;
        if (c.written) {
            EXPECT_EQ(readWholeFile(c.name), "new");
        }
        EXPECT_EQ(readWholeFile(home + "/secret.txt"), "secret");
        EXPECT_NE(access((home + "/missing.txt").c_str(), F_OK), 0);
        EXPECT_NE(access((home + "/missing-folder").c_str(), F_OK), 0);
        EXPECT_NE(access((home + "/sync").c_str(), F_OK), 0);
    }
}

// A folder the user named by its absolute path is taken as given, but not a link in it.
TEST_F(DemoFilesTest, AbsoluteFolderIsTakenAsGivenButNotALinkInIt) {
    std::string frames = root + "/frames";
    ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
    ASSERT_EQ(symlink((home + "/secret.txt").c_str(), (frames + "/frame_000000.png").c_str()), 0);
    char error[512] = "";
    EXPECT_FALSE(ioWriteWhole((frames + "/frame_000000.png").c_str(), "png", 3, error, sizeof(error)));
    EXPECT_EQ(readWholeFile(home + "/secret.txt"), "secret");
    EXPECT_TRUE(ioWriteWhole((frames + "/frame_000001.png").c_str(), "png", 3, error, sizeof(error))) << error;
    EXPECT_EQ(readWholeFile(frames + "/frame_000001.png"), "png");
}

}  // namespace
