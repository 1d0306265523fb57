/*
 * Builds a demo in a fresh temporary folder; every file goes through write, which puts it below
 * path_. enter makes the process work in that folder, and the destructor returns to the saved
 * working directory only when enter ran.
 */
#include "support/demoFolder.h"

#include <unistd.h>

#include <climits>

#include "support/testSupport.h"
#include "system/io/io.h"

DemoFolder::DemoFolder() : path_(makeTempDir()) {}

DemoFolder::DemoFolder(const std::string &length, const std::string &playerBody) : DemoFolder() {
    engine(length, playerBody);
}

DemoFolder::~DemoFolder() {
    if (!previousDirectory_.empty() && chdir(previousDirectory_.c_str()) != 0) {
        ADD_FAILURE() << "cannot go back to " << previousDirectory_;
    }
}

std::string DemoFolder::write(const std::string &relative, const std::string &text) const {
    std::string file = path_ + "/" + relative;
    writeFile(file, text);
    return file;
}

void DemoFolder::engine(const std::string &text) const { write("data/js/engine.js", text); }

// For example, length "10" gives a processDemoScript that calls setPlaylistLength('10'), with
// playerBody placed inside processPlayer.
void DemoFolder::engine(const std::string &length, const std::string &playerBody) const {
    engine("function processDemoScript() { setPlaylistLength('" + length +
           "'); }\n"
           "function processPlayer() {\n" +
           playerBody + "\n}\n");
}

std::string DemoFolder::effect(const std::string &name, const std::string &body) const {
    std::string relative = "data/js/" + name + ".js";
    write(relative, "function " + name + "() {\n" + body + "\n}\n");
    return relative;
}

bool DemoFolder::enter() {
    char current[PATH_MAX];
    // The directory is saved only on the first enter, so after entering twice the destructor still
    // returns to where the test began.
    if (previousDirectory_.empty()) {
        if (getcwd(current, sizeof(current)) == NULL) {
            return false;
        }
        previousDirectory_ = current;
    }
    setStartPath((path_ + "/velmora").c_str());
    return chdir(path_.c_str()) == 0;
}
