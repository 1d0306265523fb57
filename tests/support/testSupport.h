#ifndef VELMORA_TEST_SUPPORT_H
#define VELMORA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

// A new empty directory under the system's temporary directory.
std::string makeTempDir();
// Writes text to path, creating missing parent directories.
void writeFile(const std::string &path, const std::string &text);
std::string readWholeFile(const std::string &path);
// The third-party test data folder, and whether it is there (tests skip without it).
std::string testDataPath(const std::string &relative);
bool testDataAvailable();
// Copies a file of the test data into the folder, keeping its relative path, so a demo played
// there holds it as its own (a demo reads nothing outside its folder); the copy's path.
std::string copyTestData(const std::string &relative, const std::string &folder);

// Makes the folder the working directory, as the program playing the demo in it has it, and
// puts the previous one back when destroyed.
class WorkingFolder {
  public:
    WorkingFolder() = default;
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;
    // False when the folder cannot be entered.
    bool enter(const std::string &folder);

  private:
    std::string previous_;
};
// Moves the file's modification time the seconds forward, as a later save would; false on failure.
bool makeFileNewer(const std::string &path, int seconds);
// The usage text the program prints for --help and -h: a line per switch of the table.
std::string expectedHelp();
// The usage text the program prints for an unknown command-line switch: a line naming it, then the help.
std::string expectedUsage(const std::string &argument);
// Tells the registry the record kinds of textures, FBOs and objects, as the first texture, FBO
// or object made by its module would; for tests that register records of their own.
void registerRecordKinds();
// What a shell command prints on standard output.
std::string commandOutput(const std::string &command);
// Number of times needle occurs in haystack.
int countOccurrences(const std::string &haystack, const std::string &needle);

// Puts an environment variable back as it was before the test.
struct SavedEnvironment {
    std::string name;
    bool present;
    std::string value;
    explicit SavedEnvironment(const char *variable);
    ~SavedEnvironment();
};

// Whether a missing display or tool fails the test instead of skipping it: set in CI
// (VELMORA_REQUIRE_DISPLAY=1), where every test must run.
bool requirementsAreMandatory();
// Whether there is a display to open windows on (the GL and end-to-end tests need one).
bool displayAvailable();
// Whether the program is on the PATH.
bool programAvailable(const char *name);

// Skips the test with the reason when the condition is false, or fails it when requirements are
// mandatory. In a fixture's SetUp it ends SetUp only: fixtures built on that one return when
// IsSkipped() || HasFatalFailure().
#define SKIP_OR_FAIL_UNLESS(condition, reason) \
    do { \
        if (!(condition)) { \
            if (requirementsAreMandatory()) \
                GTEST_FAIL() << reason << " (VELMORA_REQUIRE_DISPLAY=1: required here)"; \
            else \
                GTEST_SKIP() << reason; \
        } \
    } while (0)

#define REQUIRE_DISPLAY() SKIP_OR_FAIL_UNLESS(displayAvailable(), "no display: run the tests under xvfb-run")
// A program the test runs, by its name and the Debian package that has it.
#define REQUIRE_PROGRAM(name, package) \
    SKIP_OR_FAIL_UNLESS(programAvailable(name), name " is not on the PATH (Debian package " package ")")

// Third-party test data is a skip where the folder is absent (a clone on its own), and a failure
// where it must be there (VELMORA_REQUIRE_TESTDATA=1, set by CI, which has it beside the clone).
bool testDataIsMandatory();
#define SKIP_WITHOUT_TESTDATA() \
    do { \
        if (!testDataAvailable()) { \
            if (testDataIsMandatory()) \
                GTEST_FAIL() << "third-party test data not found at " << testDataPath("") \
                             << " (VELMORA_REQUIRE_TESTDATA=1: required here)"; \
            else \
                GTEST_SKIP() << "third-party test data not found at " << testDataPath(""); \
        } \
    } while (0)

#endif
