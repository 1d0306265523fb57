// Writes docs/api.md and docs/velmora.d.ts from the engine's registration tables.
// Usage: velmora_docs DOCS_FOLDER (the project's docs folder). Exit status 1 when the
// documentation of a registered function is missing or a file cannot be written.

#include <cstdio>
#include <string>

#include "scriptDocs.h"
#include "system/mainScript.h"

static bool writeFile(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == NULL) {
        fprintf(stderr, "Cannot write '%s'\n", path.c_str());
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    written = fclose(file) == 0 && written;
    if (!written) {
        fprintf(stderr, "Cannot write '%s'\n", path.c_str());
    }
    return written;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "Usage: %s DOCS_FOLDER\n", argv[0]);
        return 1;
    }
    const JsFunctionTableList &tables = getScriptFunctionTables();
    std::vector<std::string> problems = scriptDocsProblems(tables);
    for (const std::string &problem : problems) {
        fprintf(stderr, "%s\n", problem.c_str());
    }
    if (!problems.empty()) {
        return 1;
    }
    std::string folder = argv[1];
    bool written = writeFile(folder + "/api.md", scriptDocsApiMarkdown(tables)) &&
        writeFile(folder + "/velmora.d.ts", scriptDocsDeclarations(tables));
    return written ? 0 : 1;
}
