#ifndef VELMORA_SCRIPT_DOCS_H
#define VELMORA_SCRIPT_DOCS_H

#include <string>
#include <vector>

struct JsFunctionTable;

// The script reference and the editor declarations, written from the registration tables (the
// documentation fields of JsFunction, the OpenGL tables and the script objects' properties), so
// they list exactly what scripts can call. tools/generateDocs.cpp writes them into docs/.

// One line per registered engine function whose documentation is missing or malformed (unknown
// coercion or result, more arguments than its arity); empty when every function is documented.
std::vector<std::string> scriptDocsProblems();
// The same for one table.
std::vector<std::string> scriptDocsTableProblems(const JsFunctionTable &table);
// docs/api.md: the engine functions by module in registration order, the script objects, the
// OpenGL functions and constants.
std::string scriptDocsApiMarkdown();
// docs/velmora.d.ts: TypeScript declarations of the same.
std::string scriptDocsDeclarations();

#endif
