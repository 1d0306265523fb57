/*
 * Runs the program in ways a new user would, through shell commands and the shared demo-running
 * helpers. The starter test makes a demo with --new, type-checks it with tsc, plays it in tool
 * mode, captures two frames and tries --new again. The install and package tests build a tree with
 * cmake --install or a .deb with cpack, check one shared list of files in each, and play the
 * bundled demo from the result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"
#include "velmora/version.h"

// Velmora as people install it: the starter demo of --new, the installed tree and the Debian
// package, each played as a new user would.
namespace {

// True for any path stat can read, folders as well as files.
bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A program run from a shell in the folder, its output in the folder's log.txt; true when it ends with 0.
bool runIn(const std::string &folder, const std::string &command) {
    return system(("cd '" + folder + "' && " + command + " >log.txt 2>&1").c_str()) == 0;
}

TEST(SlowStarterE2eTest, NewDemoChecksWithTscMovesAndPlaysInToolModeWithoutAWarning) {
    REQUIRE_DISPLAY();
    REQUIRE_PROGRAM("tsc", "node-typescript");
    std::string start = makeTempDir();
    // Here start is the working folder and mydemo the new demo's name, so the demo is made at
    // start/mydemo.
    DemoResult made = runDemo(start, {"--new", "mydemo"});
    EXPECT_EQ(made.exitStatus, 0);
    // The whole output must match exactly, so any extra line, even a verbose one, fails.
    EXPECT_EQ(made.output, "Made the demo 'mydemo'. Play it in tool mode with: velmora --tool mydemo\n");

    // Type-checks the starter's scripts against its own jsconfig.json; the log is shown only on
    // failure.
    EXPECT_TRUE(runIn(start, "tsc -p mydemo/jsconfig.json")) << readWholeFile(start + "/log.txt");

    // Tool mode holds the end on the last frame until Escape.
    DemoProcess tool(start, {"--tool", "--noMenu", "mydemo", "--resolution", "320x180"});
    // The pause line marks the end; Escape is sent only after it is seen.
    EXPECT_TRUE(tool.waitForOutput("Demo end reached: paused on its last frame", 60)) << tool.output();
    EXPECT_TRUE(tool.sendKeys("Escape"));
    DemoResult played = tool.finish(30);
    EXPECT_FALSE(played.timedOut);
    EXPECT_EQ(played.exitStatus, 0) << played.output;
    EXPECT_EQ(played.output.find("ERROR"), std::string::npos) << played.output;
    EXPECT_EQ(played.output.find("WARNING"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("\nSystem deinitialized successfully\n"), std::string::npos) << played.output;

    // Two frames a second apart differ: something moves.
    DemoResult captured = runDemo(start,
                                  {"mydemo", "--capture", "frames", "--captureFps", "1", "--captureLength", "0:02",
                                   "--resolution", "320x180"});
    EXPECT_EQ(captured.exitStatus, 0) << captured.output;
    RgbImage first, second;
    ASSERT_TRUE(readPng(start + "/frames/frame_000000.png", first));
    ASSERT_TRUE(readPng(start + "/frames/frame_000001.png", second));
    // With 8 levels of tolerance, more than 100 pixels must differ between the two frames.
    EXPECT_GT(compareImages(first, second, 8).pixelsOff, 100);

    // The folder now holds the starter, so a second --new with the same name must exit with 1 and
    // the exact message.
    DemoResult again = runDemo(start, {"--new", "mydemo"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.output, "ERROR: Cannot make the demo 'mydemo': it exists and is not an empty folder\n");
}

// The installed program plays its bundled demo from a folder that holds nothing, and reads
// nothing of the source tree; its last half second is enough.
void expectBundledDemoPlays(const std::string &program, const std::string &demo) {
    // An empty working folder, so the demo can only come from the installed location named in the
    // output.
    std::string start = makeTempDir();
    DemoProcess run(start,
                    {"--demo", "--noMenu", "--verbose", "--muteSound", "--changePosition", "0:45.5", "--resolution",
                     "320x180"},
                    {}, DISPLAY_TRIES, program);
    DemoResult result = run.finish(90);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nDemo folder: '" + demo + "'\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    // Checks that the source path never appears in the output.
    EXPECT_EQ(result.output.find(VELMORA_SOURCE_DIR), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nSystem deinitialized successfully\n"), std::string::npos) << result.output;
}

// Paths relative to the install prefix. The same list is checked in the installed tree and, with
// ./usr/ before it, in the package listing, so one entry here covers both.
const char *const installedFiles[] = {
    "bin/velmora",
    "share/velmora/demo/data/js/engine.js",
    "share/velmora/demo/data/music/velmora.ogg",
    "share/velmora/demo/data/shaders/post.fs",
    "share/doc/velmora/authoring.md",
    "share/doc/velmora/api.md",
    "share/doc/velmora/velmora.d.ts",
    "share/doc/velmora/jsconfig.json",
    "share/doc/velmora/examples/basics/data/js/engine.js",
};

TEST(SlowInstallE2eTest, InstalledTreeHoldsTheProgramItsDemoAndTheDocsAndPlaysTheDemo) {
    REQUIRE_DISPLAY();
    // The prefix ends in /usr so the installed tree has the same layout as the package's contents.
    std::string prefix = makeTempDir() + "/usr";
    // Run from its own temporary folder so the log.txt it writes stays out of the install tree.
    ASSERT_TRUE(runIn(makeTempDir(), "cmake --install '" VELMORA_BUILD_DIR "' --prefix '" + prefix + "'"));
    for (const char *file : installedFiles) {
        EXPECT_TRUE(exists(prefix + "/" + file)) << file;
    }
    expectBundledDemoPlays(prefix + "/bin/velmora", prefix + "/share/velmora/demo");

    // The starter comes with the program itself.
    std::string start = makeTempDir();
    // Started with one try and the installed program path, so the starter must come from the
    // installed binary.
    DemoProcess made(start, {"--new", "mydemo"}, {}, 1, prefix + "/bin/velmora");
    EXPECT_EQ(made.finish().exitStatus, 0);
    EXPECT_TRUE(exists(start + "/mydemo/data/js/engine.js"));
}

TEST(SlowPackageE2eTest, DebianPackageListsTheProgramTheDemoTheDocsAndTheLibrariesAndPlays) {
    REQUIRE_DISPLAY();
    REQUIRE_PROGRAM("dpkg-shlibdeps", "dpkg-dev");
    std::string out = makeTempDir();
    // cpack writes the .deb into out, where the log is also kept.
    ASSERT_TRUE(runIn(out, "cpack -G DEB --config '" VELMORA_BUILD_DIR "/CPackConfig.cmake' -B '" + out + "'"))
        << readWholeFile(out + "/log.txt");
    std::string architecture = commandOutput("dpkg --print-architecture");
    // Only the first line is kept, without the trailing newline, so it can form part of the file
    // name.
    architecture = architecture.substr(0, architecture.find('\n'));
    // Debian's file naming of name_version_architecture.deb.
    std::string package = out + "/velmora_" VELMORA_VERSION "_" + architecture + ".deb";
    ASSERT_TRUE(exists(package)) << readWholeFile(out + "/log.txt");

    std::string contents = commandOutput("dpkg-deb -c '" + package + "'");
    for (const char *file : installedFiles) {
        // dpkg-deb -c ends each listed path at the line end, so the trailing newline keeps a
        // longer path from matching a shorter entry.
        EXPECT_NE(contents.find(std::string(" ./usr/") + file + "\n"), std::string::npos) << file;
    }

    // Control fields in dpkg-deb -I output are indented by one space, hence the leading newline
    // and space in each search.
    std::string info = commandOutput("dpkg-deb -I '" + package + "'");
    EXPECT_NE(info.find("\n Package: velmora\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n Version: " VELMORA_VERSION "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n Suggests: ffmpeg\n"), std::string::npos) << info;
    std::smatch depends;
    // The capture holds the whole Depends value on one line.
    ASSERT_TRUE(std::regex_search(info, depends, std::regex("\n Depends: ([^\n]*)\n"))) << info;
    // The libraries the program links, by the packages dpkg-shlibdeps found them in.
    for (const char *library :
         {"libc6", "libstdc++6", "libsdl1.2debian", "libsdl-mixer1.2", "libpng16-16", "libgl1",
          "libglu1-mesa", "lib3ds-1-3", "libvorbisfile3", "libsndfile1", "libfftw3-single3"}) {
        // A substring search, so a name also passes when a longer package name containing it is
        // listed.
        EXPECT_NE(depends[1].str().find(library), std::string::npos) << library << " in " << depends[1].str();
    }

    std::string root = makeTempDir();
    // dpkg -x unpacks the files without installing the package, so the demo runs from the unpacked
    // tree.
    ASSERT_EQ(system(("dpkg -x '" + package + "' '" + root + "'").c_str()), 0);
    expectBundledDemoPlays(root + "/usr/bin/velmora", root + "/usr/share/velmora/demo");
}

}  // namespace
