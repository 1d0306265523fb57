#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/boundedRun.h"
#include "support/testSupport.h"
#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/image.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"

// Data files are opened only when they are regular files: a FIFO saved where an effect, a
// picture or a song was expected would otherwise block the read until someone writes to it.

namespace {

class RegularFileTest : public ::testing::Test {
  protected:
    std::string directory;

    void SetUp() override {
        directory = makeTempDir();
        mkdir((directory + "/data").c_str(), 0755);
        testing::internal::CaptureStdout();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        setVerbose(0);
    }
};

// Every reader, pointed at a FIFO nobody writes to: each gives up at once and says why.
TEST_F(RegularFileTest, ReadersRefuseFifosWithoutWaiting) {
    std::string fifo = directory + "/data/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Reader {
        const char *name;
        std::function<void()> read;
    } readers[] = {
        {"text file", [&] { printf("result %s\n", readTextFile(fifo.c_str()) == NULL ? "none" : "text"); }},
        {"picture", [&] { printf("result %s\n", imageLoadPNG(fifo.c_str()) == NULL ? "none" : "picture"); }},
        {"song analysis", [&] { printf("result %d\n", analysisLoadSong(fifo.c_str())); }},
        {"playlist", [&] { soundLoadPlaylist(fifo.c_str()); }},
        {"script file",
         [&] {
             jsInit();
             jsEvalFile(fifo.c_str());
         }},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        std::string log;
        bool finished = finishesWithin(
            10,
            [&] {
                setVerbose(1);
                reader.read();
            },
            &log);
        ASSERT_TRUE(finished) << "the read waited on the FIFO\n" << log;
        EXPECT_NE(log.find("WARNING: '" + fifo + "' is not a regular file and is not read!"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("result text"), std::string::npos) << log;
        EXPECT_EQ(log.find("result picture"), std::string::npos) << log;
        EXPECT_EQ(log.find("result 1"), std::string::npos) << log;
    }
}

TEST_F(RegularFileTest, FoldersAndDevicesAreNotRead) {
    for (const char *path : {"/dev/null", "/dev/zero", "/"}) {
        SCOPED_TRACE(path);
        setVerbose(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(openRegularFile(path), nullptr);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(std::string("'") + path + "' is not a regular file and is not read!"), std::string::npos)
            << log;
    }
}

// The bytes of a file, NULs included, with a zero byte after them; nothing past the limit.
TEST_F(RegularFileTest, FileBytesKeepTheirLengthAndRespectTheLimit) {
    std::string path = directory + "/bytes.bin";
    std::string content("a\0b\xff\0", 5);
    writeFile(path, content);
    size_t size = 0;
    char *bytes = readFileBytes(path.c_str(), 5, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, size), content);
    EXPECT_EQ(bytes[size], '\0');
    free(bytes);

    setVerbose(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(readFileBytes(path.c_str(), 4, &size), nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: '" + path + "' has 5 bytes, more than the 4 that are read!"), std::string::npos)
        << log;
}

// Names taken from inside data files are opened only in the data folder (below the working
// directory or the start path, as data paths resolve), read as written.
TEST_F(RegularFileTest, DataFolderPathsAreTheOnesBelowADataFolder) {
    std::string data = directory + "/data/";
    struct Case {
        std::string path;
        int inside;
    } cases[] = {
        {data + "texture.png", 1},
        {data + "models/wall.png", 1},
        {data + "a..b.png", 1},
        {data + "../outside.png", 0},
        {data + "models/../../outside.png", 0},
        {data + "..", 0},
        {directory + "/texture.png", 0},
        {directory + "/database/texture.png", 0},
        {"/dev/stdin", 0},
        {"texture.png", 0},
        {"data/gfx/texture.png", 1},
        {"data/../texture.png", 0},
        {"database/texture.png", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isDataFolderPath(c.path.c_str()), c.inside) << c.path;
    }
    EXPECT_EQ(isDataFolderPath(NULL), 0);
}

}  // namespace
