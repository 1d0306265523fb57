#ifndef VELMORA_SCRIPT_DOCS_H
#define VELMORA_SCRIPT_DOCS_H

#include <string>
#include <vector>

#include "system/javascript/javascript.h"

// The script reference and the editor declarations, written from the registration tables (the
// engine's function tables in their order, the OpenGL tables and the script objects'
// properties), so they list exactly what scripts can call. tools/generateDocs.cpp writes them
// into docs/.

// One line per function without its line of documentation and per table without a title;
// empty when everything is documented.
std::vector<std::string> scriptDocsProblems(const JsFunctionTableList &tables);
// The same for one table.
std::vector<std::string> scriptDocsTableProblems(const JsFunctionTable &table);
// docs/api.md: the engine functions by module in registration order, the script objects, the
// OpenGL functions and constants.
std::string scriptDocsApiMarkdown(const JsFunctionTableList &tables);
// docs/velmora.d.ts: TypeScript declarations of the same.
std::string scriptDocsDeclarations(const JsFunctionTableList &tables);

#endif
