/*
 * Helpers for tests built on POSIX calls: temporary folders, files and test data, the working
 * folder, environment variables saved and restored, file times and shell commands. It also builds
 * the help and usage text that the program is expected to print, from the engine's command line
 * switch table.
 */
#include "support/testSupport.h"

#include "system/commandLine.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

std::string makeTempDir() {
    const char *base = getenv("TMPDIR");
    // The pattern uses TMPDIR, or else /tmp. mkdtemp replaces the XXXXXX in place, so it needs a
    // writable copy, and on failure the result is an empty string.
    std::string pattern = std::string(base ? base : "/tmp") + "/velmora-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char *made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

static void makeParents(const std::string &path) {
    // The search starts at index 1 so that the leading slash of an absolute path does not ask for
    // an empty folder name. Each ancestor is made, mkdir errors such as already existing are
    // ignored, and the last component (the file name) is never made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

void writeFile(const std::string &path, const std::string &text) {
    makeParents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string testDataPath(const std::string &relative) { return std::string(VELMORA_TESTDATA) + "/" + relative; }

std::string copyTestData(const std::string &relative, const std::string &folder) {
    std::string copy = folder + "/" + relative;
    writeFile(copy, readWholeFile(testDataPath(relative)));
    return copy;
}

WorkingFolder::~WorkingFolder() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        ADD_FAILURE() << "cannot go back to " << previous_;
    }
}

bool WorkingFolder::enter(const std::string &folder) {
    char current[PATH_MAX];
    // Only the first enter records the folder, so repeated enters still return to the original
    // one; when getcwd fails, enter returns false.
    if (previous_.empty() && getcwd(current, sizeof(current)) != NULL) {
        previous_ = current;
    }
    return !previous_.empty() && chdir(folder.c_str()) == 0;
}

bool testDataAvailable() {
    struct stat info;
    return stat(VELMORA_TESTDATA, &info) == 0 && S_ISDIR(info.st_mode);
}

int countOccurrences(const std::string &haystack, const std::string &needle) {
    if (needle.empty()) {
        return 0;
    }
    int count = 0;
    // Each search restarts after the whole match, so overlaps are not counted: "aaaa" holds "aa" 2
    // times.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
        count++;
    }
    return count;
}

static bool environmentFlagIsSet(const char *name) {
    const char *value = getenv(name);
    // Only the exact value "1" sets the flag.
    return value != NULL && strcmp(value, "1") == 0;
}

bool requirementsAreMandatory() { return environmentFlagIsSet("VELMORA_REQUIRE_DISPLAY"); }

bool testDataIsMandatory() { return environmentFlagIsSet("VELMORA_REQUIRE_TESTDATA"); }

bool displayAvailable() {
    const char *display = getenv("DISPLAY");
    return display != NULL && display[0] != '\0';
}

bool programAvailable(const char *name) {
    // The name is single-quoted for the shell.
    std::string command = std::string("command -v '") + name + "' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

SavedEnvironment::SavedEnvironment(const char *variable) : name(variable) {
    const char *now = getenv(variable);
    // Presence is kept apart from the value so that a variable set to an empty string is restored
    // as empty rather than removed.
    present = now != NULL;
    value = now ? now : "";
}

SavedEnvironment::~SavedEnvironment() {
    if (present) {
        setenv(name.c_str(), value.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

bool makeFileNewer(const std::string &path, int seconds) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    struct timeval times[2];
    // Both access and modification times become the modification time plus seconds; for example, a
    // modification time of 1000 with seconds 5 gives 1005 for both.
    times[0].tv_sec = info.st_mtime + seconds;
    times[0].tv_usec = 0;
    times[1] = times[0];
    return utimes(path.c_str(), times) == 0;
}

std::string expectedHelp() {
    std::string help = "Usage: velmora [DEMO] [SWITCHES]\n"
                       "DEMO - The folder of the demo to play, which holds data/ (default: the working directory)\n"
                       "Available command line switches are:\n";
    // One line per switch, in table order: the name, then ", alias" and " value" when present,
    // then " - help".
    for (int i = 0; i < getCommandLineSwitchCount(); i++) {
        const CommandLineSwitch &entry = getCommandLineSwitch(i);
        help += entry.name;
        if (entry.alias != nullptr) {
            help += std::string(", ") + entry.alias;
        }
        if (entry.value != nullptr) {
            help += std::string(" ") + entry.value;
        }
        help += std::string(" - ") + entry.help + "\n";
    }
    return help + "<SECONDS> is written M:SS.f, for example 1:30.5; a bare number counts minutes\n";
}

std::string expectedUsage(const std::string &argument) {
    return "Unknown command line switch '" + argument + "'\n" + expectedHelp();
}

void registerRecordKinds() {
    textureRegisterMemoryKind();
    fboRegisterMemoryKind();
    objectRegisterMemoryKind();
}

std::string commandOutput(const std::string &command) {
    std::string output;
    // The result is empty when popen fails; otherwise the output is read to its end before pclose.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == NULL) {
        return output;
    }
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, count);
    }
    pclose(pipe);
    return output;
}
