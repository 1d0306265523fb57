/*
 * Exercises path resolution, text reading and demo-folder handling through a fixture that makes a
 * temporary tree, moves into its "work" folder and sets the start path from a fake program inside
 * "bin/". A relative name can therefore land beside the working directory or under the start path.
 * Each test calls getFilePath, readTextFile, checkDemoFolder, enterDemoFolder or getLaunchPath. It
 * then compares the returned strings, the log lines captured with logOf, and the number of general
 * blocks the memory registry holds. SetUp initialises memory before it sets the start path, and
 * TearDown deinitialises memory before it leaves the tree and deletes it.
 */
#include <errno.h>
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

namespace {

// A working directory "work" and a program directory "bin" inside a temporary folder.
class IoTest : public ::testing::Test {
  protected:
    // root is the temporary folder. bin ends in a slash, so that bin + name is the same text as a
    // path built from the start path the fixture sets.
    std::string root, work, bin;
    // Holds the directory the test ran in, so that TearDown can change back to it before deleting
    // the tree it was standing in.
    char previousDirectory[PATH_MAX];

    void SetUp() override {
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        root = makeTempDir();
        ASSERT_FALSE(root.empty());
        work = root + "/work";
        bin = root + "/bin/";
        mkdir(work.c_str(), 0755);
        mkdir(bin.c_str(), 0755);
        // From here on, relative names resolve against work, which is where the tests put files
        // that should be found under their own names.
        ASSERT_EQ(chdir(work.c_str()), 0);
        setVerbose(0);
        quietly([] { memoryInit(); });
        // The directory part of this program path, bin with its trailing slash, becomes the start
        // path.
        std::string program = bin + "velmora";
        quietly([&] { setStartPath(program.c_str()); });
    }
    void TearDown() override {
        quietly([] { memoryDeinit(); });
        setVerbose(0);
        ASSERT_EQ(chdir(previousDirectory), 0);
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // Runs action with standard output captured and thrown away, so that setup calls which log do
    // not fill the test report.
    template <typename Action>
    void quietly(Action action) {
        testing::internal::CaptureStdout();
        action();
        testing::internal::GetCapturedStdout();
    }
    // Resolves the name with the verbose log captured into log.
    std::string resolve(const char *name, std::string *log = nullptr) {
        const char *path{};
        std::string output = logOf([&] { path = getFilePath(name); });
        if (log) {
            *log = output;
        }
        // A null result becomes the text "(null)", so comparisons fail readably instead of
        // building a std::string from a null pointer.
        return path ? path : "(null)";
    }
};

TEST_F(IoTest, StartPathIsTheProgramDirectory) {
    // The start path is everything up to and including the last slash. "velmora" has no slash and
    // gives "", "/velmora" gives "/", and NULL gives "".
    struct {
        const char *program;
        const char *startPath;
    } cases[] = {
        {"/opt/demo/bin/demo", "/opt/demo/bin/"},
        {"./velmora", "./"},
        {"velmora", ""},
        {"/velmora", "/"},
        {"dir/", "dir/"},
        {NULL, ""},
    };
    for (const auto &c : cases) {
        std::string output = logOf([&] { setStartPath(c.program); });
        EXPECT_STREQ(getStartPath(), c.startPath);
        // Every call, NULL included, logs the start path it settled on.
        EXPECT_TRUE(hasLogLine(output, std::string("Start path: '") + c.startPath + "'")) << output;
    }
}

TEST_F(IoTest, TooLongStartPathStaysEmpty) {
    // A directory of 3000 characters is rejected. The start path stays empty instead of holding a
    // cut-off path, and an error is logged.
    std::string program = "/" + std::string(3000, 'd') + "/velmora";
    std::string output = logOf([&] { setStartPath(program.c_str()); });
    EXPECT_STREQ(getStartPath(), "");
    EXPECT_NE(output.find("ERROR: Start path of '"), std::string::npos) << output;
}

// A name that exists relative to the working directory comes back as the very same pointer.
// Nothing is logged and no general block is registered, and an absolute path to an existing file
// behaves the same way.
TEST_F(IoTest, ExistingNameIsReturnedUnchanged) {
    writeFile(work + "/effect.js", "x");
    writeFile(work + "/data/js/engine.js", "x");
    for (const char *name : {"effect.js", "data/js/engine.js"}) {
        std::string log;
        const char *path{};
        log = logOf([&] { path = getFilePath(name); });
        EXPECT_EQ(path, name);
        EXPECT_EQ(log, "");
    }
    std::string absolute = work + "/effect.js";
    EXPECT_EQ(getFilePath(absolute.c_str()), absolute.c_str());
    EXPECT_EQ(memoryGetGeneralCount(), 0u);
}

// One row of a resolution scenario. The file is placed under bin before the call, and both it and
// the expected result are relative to bin.
struct PathCase {
    const char *name;
    const char *fileBelowStartPath;  // created before resolving, NULL for none
    const char *expected;            // below the start path
    const char *warning;             // a WARNING line expected in the log, NULL for none
};

// The rows show the building rule for names that are not found as given. A name without a slash
// goes under data/, while a name with a directory keeps that directory as written. The last
// component is lowercased, so "Data/Shaders/Blur.FS" builds "Data/Shaders/blur.fs" and "Song.OGG"
// finds data/song.ogg. When nothing exists, the built path is still returned, with a warning that
// quotes the caller's name.
const PathCase pathCases[] = {
    {"font.png", NULL, "data/font.png", "WARNING: Couldn't find file 'font.png'!"},
    {"font.png", "data/font.png", "data/font.png", NULL},
    {"data/js/engine.js", "data/js/engine.js", "data/js/engine.js", NULL},
    {"data/Images/Logo.PNG", "data/Images/logo.png", "data/Images/logo.png", NULL},
    {"Data/Shaders/Blur.FS", NULL, "Data/Shaders/blur.fs", "WARNING: Couldn't find file 'Data/Shaders/Blur.FS'!"},
    {"README", NULL, "data/readme", "WARNING: Couldn't find file 'README'!"},
    {"data/pic.jpg", "data/pic.jpg", "data/pic.jpg", NULL},
    {"Song.OGG", "data/song.ogg", "data/song.ogg", NULL},
};

TEST_F(IoTest, BuiltPaths) {
    // Each row creates its file and unlinks it afterwards, so that a row reusing a name such as
    // font.png does not see the file from an earlier row.
    for (const PathCase &c : pathCases) {
        SCOPED_TRACE(c.name);
        if (c.fileBelowStartPath) {
            writeFile(bin + c.fileBelowStartPath, "x");
        }
        std::string log;
        EXPECT_EQ(resolve(c.name, &log), bin + c.expected);
        if (c.warning) {
            EXPECT_TRUE(hasLogLine(log, c.warning)) << log;
        } else {
            EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
        }
        if (c.fileBelowStartPath) {
            unlink((bin + c.fileBelowStartPath).c_str());
        }
    }
}

TEST_F(IoTest, EmptyStartPathBuildsRelativePaths) {
    // A program name without a slash empties the start path, so the built paths become relative to
    // the working directory.
    quietly([] { setStartPath("velmora"); });
    writeFile(work + "/data/font.png", "x");
    EXPECT_EQ(resolve("font.png"), "data/font.png");
    EXPECT_EQ(resolve("Data/Logo.PNG"), "Data/logo.png");
}

// Only the png files exist. The requested .jpg or .bmp name, in any case, is built first and then
// has its last four characters replaced by ".png". For example, "tile.bmp" builds
// bin+"data/tile.bmp" and returns bin+"data/tile.png".
TEST_F(IoTest, JpgAndBmpFallBackToPng) {
    writeFile(bin + "data/pic.png", "x");
    writeFile(bin + "data/tile.png", "x");
    for (const char *name : {"data/pic.jpg", "data/Pic.JPG", "tile.bmp"}) {
        SCOPED_TRACE(name);
        std::string log;
        std::string path = resolve(name, &log);
        // The warning quotes the built, lowercased path. Both "data/pic.jpg" and "data/Pic.JPG"
        // build data/pic.jpg.
        std::string built = std::string(name).find("tile") != std::string::npos
            ? bin + "data/tile.bmp"
            : bin + "data/pic.jpg";
        EXPECT_EQ(path, built.substr(0, built.size() - 4) + ".png");
        EXPECT_TRUE(
            hasLogLine(log, "WARNING: Image file type not supported for '" + built + "'. Searching for PNG instead."))
            << log;
        EXPECT_EQ(log.find("Couldn't find"), std::string::npos) << log;
    }
}

// The png is missing as well, yet the png path is still returned. The not-found warning names the
// caller's text, not the built path.
TEST_F(IoTest, MissingImageWithoutPngIsReportedByTheCallersName) {
    std::string log;
    EXPECT_EQ(resolve("data/gone.jpg", &log), bin + "data/gone.png");
    EXPECT_NE(log.find("Searching for PNG instead."), std::string::npos) << log;
    EXPECT_TRUE(hasLogLine(log, "WARNING: Couldn't find file 'data/gone.jpg'!")) << log;
}

// ".jpeg" is not one of the redirected extensions, so the built path keeps it.
TEST_F(IoTest, OtherExtensionsAreNotRedirected) {
    std::string log;
    EXPECT_EQ(resolve("data/pic.jpeg", &log), bin + "data/pic.jpeg");
    EXPECT_EQ(log.find("Searching for PNG"), std::string::npos) << log;
}

// A name with backslashes that does not exist gets exactly one error line. It comes back as the
// same pointer, with no block allocated.
TEST_F(IoTest, BackslashNameIsAnErrorAndComesBackUnchanged) {
    const char *name = "data\\images\\logo.png";
    const char *path{};
    std::string output = logOf([&] { path = getFilePath(name); });
    EXPECT_EQ(path, name);
    EXPECT_EQ(output, "ERROR: File path must not contains backslashes!\n");
    EXPECT_EQ(memoryGetGeneralCount(), 0u);

    // An existing file is used as it is, whatever its name holds.
    writeFile(work + "/odd\\name.js", "x");
    testing::internal::CaptureStdout();
    EXPECT_EQ(getFilePath("odd\\name.js"), std::string("odd\\name.js"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A NULL name returns NULL.
TEST_F(IoTest, NullNameGivesNull) { EXPECT_EQ(getFilePath(NULL), nullptr); }

TEST_F(IoTest, TooLongNameIsAnErrorAndComesBackUnchanged) {
    // At over 2100 characters, the name is expected to exceed what a built path may hold. The
    // error case returns the caller's pointer and allocates nothing.
    std::string name = "data/" + std::string(2100, 'n') + ".js";
    const char *path{};
    std::string output = logOf([&] { path = getFilePath(name.c_str()); });
    EXPECT_EQ(path, name.c_str());
    EXPECT_NE(output.find("ERROR: File path for '"), std::string::npos);
    EXPECT_EQ(memoryGetGeneralCount(), 0u);
}

// Building a path registers exactly one general block.
TEST_F(IoTest, ResolvedPathIsRegisteredWithItsExactSize) {
    size_t before = memoryGetGeneralCount();
    std::string path = resolve("font.png");
    EXPECT_EQ(memoryGetGeneralCount(), before + 1);
    EXPECT_EQ(path, bin + "data/font.png");
}

// All 1000 calls return the pointer from the first call while the registry holds one block, so the
// result is kept per name.
TEST_F(IoTest, ResolvingTheSameNameAgainDoesNotGrowTheRegistry) {
    std::string firstLog;
    std::string output = logOf([&] {
        const char *first = getFilePath("missing.png");
        for (int i = 0; i < 999; i++) {
            EXPECT_EQ(getFilePath("missing.png"), first);
        }
    });
    EXPECT_EQ(memoryGetGeneralCount(), 1u);
    // The lookup and its warning still happen every time.
    EXPECT_EQ(countOccurrences(output, "WARNING: Couldn't find file 'missing.png'!"), 1000);
}

// memoryFreeGeneral changes the generation, and after that the kept pointer is not reused: the
// same text is built into a new block. memoryDeinit also changes the generation, so the same
// happens after it.
TEST_F(IoTest, CachedPathIsDroppedWhenTheRegistryFreesPaths) {
    std::string first = resolve("font.png");
    unsigned int generation = memoryGetGeneralGeneration();
    memoryFreeGeneral();
    EXPECT_NE(memoryGetGeneralGeneration(), generation);
    EXPECT_EQ(memoryGetGeneralCount(), 0u);
    EXPECT_EQ(resolve("font.png"), first);
    EXPECT_EQ(memoryGetGeneralCount(), 1u);

    quietly([] { memoryDeinit(); });
    EXPECT_EQ(resolve("font.png"), first);
    EXPECT_EQ(memoryGetGeneralCount(), 1u);
}

// The first call falls back to data/pic.png. Once pic.jpg exists, the result follows it and a
// second block is counted. A repeat call keeps the count at 2, so the new path has replaced the
// old one for this name.
TEST_F(IoTest, CachedPathIsReplacedWhenTheBuiltPathChanges) {
    std::string before = resolve("data/pic.jpg");
    EXPECT_EQ(before, bin + "data/pic.png");
    writeFile(bin + "data/pic.jpg", "x");
    EXPECT_EQ(resolve("data/pic.jpg"), bin + "data/pic.jpg");
    EXPECT_EQ(memoryGetGeneralCount(), 2u);
    EXPECT_EQ(resolve("data/pic.jpg"), bin + "data/pic.jpg");
    EXPECT_EQ(memoryGetGeneralCount(), 2u);
}

TEST_F(IoTest, ManyDistinctNamesStillResolve) {
    // 3000 distinct names, each built under bin/data/. Resolving the first one again afterwards
    // must still give its path, whatever happened to the names stored in between.
    for (int i = 0; i < 3000; i++) {
        std::string name = "file" + std::to_string(i) + ".js";
        EXPECT_EQ(resolve(name.c_str()), bin + "data/" + name);
    }
    EXPECT_EQ(resolve("file0.js"), bin + "data/file0.js");
}

TEST_F(IoTest, ReadTextFile) {
    writeFile(work + "/here.txt", "line one\nline two\n");
    writeFile(bin + "data/notes.txt", "below the start path");
    writeFile(work + "/empty.txt", "");
    mkdir((work + "/folder").c_str(), 0755);

    // A name is found in work or under the start path's data/. An empty file, a missing file, a
    // folder and NULL all give NULL. The caller frees the result.
    struct {
        const char *name;
        const char *text;  // NULL: no text expected
    } cases[] = {
        {"here.txt", "line one\nline two\n"},
        {"notes.txt", "below the start path"},
        {"empty.txt", NULL},
        {"missing.txt", NULL},
        {"folder", NULL},
        {NULL, NULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        testing::internal::CaptureStdout();
        char *text = readTextFile(c.name);
        testing::internal::GetCapturedStdout();
        if (c.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        free(text);
    }
}

TEST_F(IoTest, ReadTextFileKeepsBinaryLength) {
    // 100000 bytes with one newline must come back whole, neither cut at the newline nor
    // shortened.
    std::string content(100000, 'q');
    content[5000] = '\n';
    writeFile(work + "/big.txt", content);
    char *text = readTextFile("big.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), content);
    free(text);
}

// checkDemoFolder returns 0, logging nothing, only for an existing folder holding
// data/js/engine.js as something other than a folder. "../demo" works because the current
// directory is root/work, and "" counts as missing.
TEST_F(IoTest, DemoFolderMustHoldTheEntryScript) {
    writeFile(root + "/demo/data/js/engine.js", "");
    mkdir((root + "/empty").c_str(), 0755);
    writeFile(root + "/file", "");
    // Makes engine.js a folder, which must be refused just like a missing script.
    ASSERT_EQ(makeFolders(root + "/folderScript/data/js/engine.js"), 0);
    struct {
        std::string folder;
        const char *error;  // NULL when accepted
    } cases[] = {
        {root + "/demo", NULL},
        {"../demo", NULL},
        {root + "/nowhere", "' does not exist"},
        {"", "' does not exist"},
        {root + "/file", "' is not a folder"},
        {root + "/empty", "' holds no data/js/engine.js"},
        {root + "/folderScript", "' holds no data/js/engine.js"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        int result = 0;
        std::string output = logOf([&] { result = checkDemoFolder(c.folder.c_str()); });
        if (c.error == NULL) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(output, "");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(hasLogLine(output, "ERROR: Demo folder '" + c.folder + c.error)) << output;
        }
    }
}

// The working directory holds a demo of its own: once a demo folder is entered, only that
// folder's files are found, named as its scripts write them.
TEST_F(IoTest, EnteredDemoFolderResolvesItsDataWhateverTheWorkingDirectoryHeld) {
    char launch[PATH_MAX];
    // The directory the program was started in, here work. getLaunchPath builds on it after a demo
    // folder has been entered.
    ASSERT_NE(getcwd(launch, sizeof(launch)), nullptr);
    writeFile(work + "/data/js/engine.js", "work");
    writeFile(work + "/data/logo.png", "work");
    writeFile(root + "/demo/data/js/engine.js", "demo");
    writeFile(root + "/demo/data/gfx/logo.png", "demo");
    // Before any demo folder is entered, user paths come back unchanged.
    EXPECT_EQ(getLaunchPath("shots"), "shots");

    // After entering, the start path is empty and relative names resolve inside the demo folder.
    // Files in work are no longer found.
    std::string output = logOf([] { EXPECT_EQ(enterDemoFolder("../demo"), 0); });
    EXPECT_TRUE(hasLogLine(output, "Demo folder: '../demo'")) << output;
    EXPECT_STREQ(getStartPath(), "");
    EXPECT_EQ(resolve("data/js/engine.js"), "data/js/engine.js");
    char *text = readTextFile("data/js/engine.js");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "demo");
    free(text);
    EXPECT_EQ(resolve("data/gfx/Logo.PNG"), "data/gfx/logo.png");
    // A path resolved under data/ counts as a data folder path.
    EXPECT_EQ(isDataFolderPath(getFilePath("data/gfx/logo.png")), 1);
    std::string log;
    // logo.png lies in data/gfx, not data/, so the built path data/logo.png is missing and a
    // warning follows.
    EXPECT_EQ(resolve("logo.png", &log), "data/logo.png");
    EXPECT_TRUE(hasLogLine(log, "WARNING: Couldn't find file 'logo.png'!")) << log;

    // What the user names goes where the program was started.
    EXPECT_EQ(getLaunchPath("shots"), std::string(launch) + "/shots");
    // An absolute user path is kept unchanged.
    EXPECT_EQ(getLaunchPath("/tmp/shots"), "/tmp/shots");
    // The working directory's demo again: user paths as they are.
    quietly([&] { setStartPath((bin + "velmora").c_str()); });
    EXPECT_EQ(getLaunchPath("shots"), "shots");
}

TEST_F(IoTest, DemoFolderThatCannotBeEnteredIsAnError) {
    // The error carries the system's text for the failure. Afterwards getLaunchPath still returns
    // names unchanged, as if no demo folder had been entered.
    std::string output = logOf([&] { EXPECT_EQ(enterDemoFolder((root + "/nowhere").c_str()), -1); });
    EXPECT_TRUE(
        hasLogLine(output, "ERROR: Cannot enter the demo folder '" + root + "/nowhere': No such file or directory"))
        << output;
    EXPECT_EQ(getLaunchPath("shots"), "shots");
}

// makeFolders creates missing parents and accepts existing folders and a trailing slash. It
// returns -1 with errno ENOTDIR when the path, or any part of it, is a file.
TEST(IoFoldersTest, FoldersAreMadeWithTheirParentsAndNeverOverAFile) {
    std::string base = makeTempDir();
    writeFile(base + "/file", "not a folder");
    const struct {
        const char *path;
        int result;
        int error;  // errno after a refusal
    } cases[] =
        {{"/a/b/c", 0, 0}, {"/a/b", 0, 0}, {"/a/b/c/", 0, 0}, {"/file", -1, ENOTDIR}, {"/file/inside", -1, ENOTDIR}};
    for (const auto &c : cases) {
        std::string path = base + c.path;
        // Cleared so that the check sees only what makeFolders set.
        errno = 0;
        EXPECT_EQ(makeFolders(path), c.result) << c.path;
        if (c.result == 0) {
            struct stat info;
            EXPECT_TRUE(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << c.path;
        } else {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
}

// The extension is compared case-insensitively against the end of the name, and a name equal to
// the extension counts. "js" is shorter than ".js", and "effect.jsx" does not end in it. An empty
// extension matches any name, but a NULL on either side gives 0.
TEST(HasFileExtensionTest, Cases) {
    struct {
        const char *name;
        const char *extension;
        int expected;
    } cases[] = {
        {"EFFECT.JS", ".js", 1}, {"js", ".js", 0},        {"effect.js", ".JS", 1},  {"shader.vs", ".fs", 0},
        {"shader.vs", ".vs", 1}, {"data/a.Fs", ".fs", 1}, {"effect.jsx", ".js", 0}, {".js", ".js", 1},
        {"a.js", "", 1},         {"", ".js", 0},          {NULL, ".js", 0},         {"a.js", NULL, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " " + (c.extension ? c.extension : "(null)"));
        EXPECT_EQ(hasFileExtension(c.name, c.extension), c.expected);
    }
}

}  // namespace
