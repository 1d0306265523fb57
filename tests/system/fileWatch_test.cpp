#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/fileWatch.h"

namespace {

// A folder "work" inside a temporary folder. Each test ends with the watch as it starts:
// notification on, nothing watched.
class FileWatchTest : public ::testing::Test {
  protected:
    std::string root, work;

    void SetUp() override {
        root = makeTempDir();
        ASSERT_FALSE(root.empty());
        work = root + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        setVerbose(0);
    }
    void TearDown() override {
        setFileNotification(1);
        setVerbose(0);
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
};

// Sets the file's modification time to the nanosecond.
void setModificationTime(const std::string &path, long long seconds, long nanoseconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// An editor's save by writing a new file beside the old one and renaming it over it.
void saveByRename(const std::string &path, const std::string &text) {
    std::string temporary = path + ".swp";
    writeFile(temporary, text);
    ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0);
}

// The file watch both ways: followed by kernel notification, and looking at the file each time.
class FileWatchBothWaysTest : public FileWatchTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        FileWatchTest::SetUp();
        setFileNotification(GetParam());
    }
    // A look at the file cannot tell apart two writes within one tick of the file system's
    // clock; the kernel's notification can, so only the look waits for the next tick.
    void nextTickForStat() {
        if (!GetParam()) {
            usleep(20000);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Notification, FileWatchBothWaysTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param ? "Notified" : "LookedAt");
                         });

TEST_P(FileWatchBothWaysTest, EverySaveWithinOneSecondIsSeenOnce) {
    std::string path = work + "/shader.fs";
    writeFile(path, "void main() { 1 }");
    FileStamp stamp = {};
    struct Step {
        const char *what;
        std::function<void()> save;
        int expected;
    } steps[] = {
        {"first look", [] {}, 1},
        {"rewrite of the same size", [&] { writeFile(path, "void main() { 2 }"); }, 1},
        {"an editor empties the file", [&] { writeFile(path, ""); }, 1},
        {"and then writes it", [&] { writeFile(path, "void main() { 3; }"); }, 1},
        {"a new file renamed over it, same size and time",
         [&] {
             long long seconds = stamp.seconds;
             long nanoseconds = stamp.nanoseconds;
             saveByRename(path, "void main() { 4; }");
             setModificationTime(path, seconds, nanoseconds);
         },
         1},
        {"renamed over again", [&] { saveByRename(path, "void main() { 5 }"); }, 1},
        {"a backup restored with an older time", [&] { setModificationTime(path, 1000000, 0); }, 1},
        {"deleted", [&] { unlink(path.c_str()); }, -1},
        {"written again", [&] { writeFile(path, "void main() { 6 }"); }, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        nextTickForStat();
        step.save();
        EXPECT_EQ(isFileModified(path.c_str(), &stamp), step.expected);
        // Seen once: the next checks find nothing new.
        EXPECT_EQ(isFileModified(path.c_str(), &stamp), step.expected == -1 ? -1 : 0);
        EXPECT_EQ(isFileModified(path.c_str(), &stamp), step.expected == -1 ? -1 : 0);
        EXPECT_EQ(stamp.exists, step.expected == -1 ? 0 : 1);
        EXPECT_EQ(isFileNotified(&stamp), GetParam());
    }
    EXPECT_EQ(stamp.size, static_cast<long long>(strlen("void main() { 6 }")));
}

TEST_P(FileWatchBothWaysTest, OnlyNotificationSeesAWriteThatKeepsTimeAndSize) {
    std::string path = work + "/effect.js";
    writeFile(path, "aaaa");
    FileStamp stamp = {};
    ASSERT_EQ(isFileModified(path.c_str(), &stamp), 1);
    writeFile(path, "bbbb");
    setModificationTime(path, stamp.seconds, stamp.nanoseconds);
    // Notified, the check needs no look at the file to see the write.
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), GetParam());
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
}

TEST_P(FileWatchBothWaysTest, AFileWhoseFolderComesAndGoesIsFollowed) {
    std::string folder = work + "/shaders";
    std::string path = folder + "/blur.fs";
    FileStamp stamp = {};
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    EXPECT_EQ(isFileNotified(&stamp), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    writeFile(path, "void main() {}");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
    EXPECT_EQ(isFileNotified(&stamp), GetParam());

    std::string remove = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(remove.c_str()), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    writeFile(path, "void main() { }");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    nextTickForStat();
    writeFile(path, "void main() { 2 }");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
    EXPECT_EQ(isFileNotified(&stamp), GetParam());

    // A folder moved away takes the file with it; the one put in its place is seen.
    ASSERT_EQ(rename(folder.c_str(), (folder + ".old").c_str()), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    saveByRename(path, "void main() { 3 }");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
}

TEST_P(FileWatchBothWaysTest, StampsOfOneFileEachSeeTheSave) {
    std::string path = work + "/fade.js";
    writeFile(path, "1");
    FileStamp first = {}, second = {};
    EXPECT_EQ(isFileModified(path.c_str(), &first), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &second), 1);
    // A copy is a stamp of its own, as a record holding one is copied.
    FileStamp copy = first;
    nextTickForStat();
    saveByRename(path, "2");
    // The next frame's poll.
    fileWatchPoll();
    EXPECT_EQ(isFileModified(path.c_str(), &first), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &first), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &second), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &second), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &copy), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &copy), 0);

    // A stamp handed another file follows that one.
    std::string other = work + "/glow.js";
    writeFile(other, "glow");
    EXPECT_EQ(isFileModified(other.c_str(), &first), 1);
    EXPECT_EQ(isFileModified(other.c_str(), &first), 0);
    EXPECT_EQ(first.size, 4);
}

// Frames as the main loop runs them: one poll, then each watched file checked once.
TEST_P(FileWatchBothWaysTest, ASaveIsSeenAtTheNextFrameByEveryStamp) {
    const int FILES = 5;
    std::string paths[FILES];
    FileStamp stamps[FILES] = {};
    for (int i = 0; i < FILES; i++) {
        paths[i] = work + "/effect" + std::to_string(i) + ".js";
        writeFile(paths[i], "version 0");
        EXPECT_EQ(isFileModified(paths[i].c_str(), &stamps[i]), 1);
    }
    auto frame = [&]() {
        fileWatchPoll();
        std::string seen;
        for (int i = 0; i < FILES; i++) {
            seen += std::to_string(isFileModified(paths[i].c_str(), &stamps[i]));
        }
        return seen;
    };
    EXPECT_EQ(frame(), "00000");
    nextTickForStat();
    writeFile(paths[4], "version 1");
    saveByRename(paths[1], "version 1");
    EXPECT_EQ(frame(), "01001");
    EXPECT_EQ(frame(), "00000");
    // A save between two checks of one frame: the later check may see it, the next frame does.
    for (int i = 0; i < FILES; i++) {
        if (i == 2) {
            nextTickForStat();
            writeFile(paths[0], "version 2");
        }
        EXPECT_NE(isFileModified(paths[i].c_str(), &stamps[i]), -1);
    }
    EXPECT_EQ(frame(), "10000");
    EXPECT_EQ(frame(), "00000");
}

TEST_P(FileWatchBothWaysTest, ALinkedFileIsLookedAtOnEveryCheck) {
    std::string target = root + "/elsewhere/real.js";
    writeFile(target, "real");
    std::string link = work + "/linked.js";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    FileStamp stamp = {};
    EXPECT_EQ(isFileModified(link.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(link.c_str(), &stamp), 0);
    EXPECT_EQ(isFileNotified(&stamp), 0);
    // Saved in the target's folder, which no watch follows.
    writeFile(target, "real, saved");
    EXPECT_EQ(isFileModified(link.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(link.c_str(), &stamp), 0);
}

TEST_P(FileWatchBothWaysTest, ChecksWithoutPathOrStamp) {
    FileStamp stamp = {};
    stamp.seconds = 77;
    stamp.exists = 1;
    EXPECT_EQ(isFileModified(NULL, &stamp), -1);
    EXPECT_EQ(stamp.exists, 0);
    EXPECT_EQ(stamp.seconds, 0);
    writeFile(work + "/a.js", "x");
    EXPECT_EQ(isFileModified((work + "/a.js").c_str(), NULL), 0);
    EXPECT_EQ(isFileModified("no-such-file", NULL), -1);
    EXPECT_EQ(isFileNotified(NULL), 0);
}

// A folder the kernel will not watch (here not a folder at all; out of watches goes the same
// way): its files are looked at on every check, and the log says so once.
TEST_F(FileWatchTest, AFolderThatCannotBeWatchedIsLookedAtOnEveryCheck) {
    std::string folder = work + "/effects";
    writeFile(folder, "a file where a folder was expected");
    std::string path = folder + "/fade.js";
    FileStamp stamp = {};
    std::string log = logOf([&] {
        EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
        EXPECT_EQ(isFileModified(path.c_str(), &stamp), -1);
    });
    std::string warning = "WARNING: Cannot watch folder '" + folder +
        "' (Not a directory): its files are looked at on every check";
    EXPECT_EQ(countOccurrences(log, warning), 1) << log;
    EXPECT_EQ(isFileNotified(&stamp), 0);

    unlink(folder.c_str());
    writeFile(path, "function Fade() {}");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
    EXPECT_EQ(isFileNotified(&stamp), 0);
    usleep(20000);
    saveByRename(path, "function Fade() { }");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
}

// Without a notification queue to be had (here: no file descriptor left), every check looks at
// the file, and the log says so.
TEST_F(FileWatchTest, WithoutNotificationEveryCheckLooksAtTheFile) {
    std::string path = work + "/effect.js";
    writeFile(path, "version 1");
    fileWatchDeinit();
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);

    FileStamp stamp = {};
    LogCapture capture;
    struct rlimit none = limit;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    int first = isFileModified(path.c_str(), &stamp);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::string log = capture.take();

    EXPECT_EQ(first, 1);
    EXPECT_NE(log.find("WARNING: No file notification (Too many open files): watched files are looked at "
                       "on every check"),
              std::string::npos)
        << log;
    EXPECT_EQ(isFileNotified(&stamp), 0);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
    usleep(20000);
    writeFile(path, "version 2");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    usleep(20000);
    saveByRename(path, "version 3");
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 1);
    EXPECT_EQ(isFileModified(path.c_str(), &stamp), 0);
    EXPECT_EQ(isFileNotified(&stamp), 0);
}

}  // namespace
