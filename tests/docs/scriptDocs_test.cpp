/*
 * Tests that every registered script function carries documentation. They also check that the
 * markdown reference and TypeScript declarations written from the registration tables match the
 * committed files under docs. Finally they run tsc over the declarations and over each example and
 * the bundled demo. scriptDocsProblems and scriptDocsTableProblems return one text line per
 * problem, which joined prints on failure. scriptDocsApiMarkdown and scriptDocsDeclarations write
 * whole files from a list of tables.
 */
#include <gtest/gtest.h>

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scriptDocs.h"
#include "support/testSupport.h"
#include "system/javascript/binding.h"
#include "system/javascript/javascript.h"
#include "system/mainScript.h"

// The reference and the editor declarations are generated from the registration tables; these
// tests keep the tables documented and the committed files in step with them.

static const std::string DOCS = std::string(VELMORA_SOURCE_DIR) + "/docs";
// Appended to every stale-file failure, so the message says how to bring the files back in step.
static const char REGENERATE[] = "regenerate with: build/velmora_docs docs";

// Ends every line with a newline, so an empty list gives an empty text.
static std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(ScriptDocsTest, EveryTableEntryIsDocumented) {
    EXPECT_TRUE(scriptDocsProblems(getScriptFunctionTables()).empty())
        << joined(scriptDocsProblems(getScriptFunctionTables()));
}

// Stubs that only lend their signatures to test rows; no test here calls them.
static void noFunction() {}
static void takeTexts(const char *, const char *) {}
static void loadThing(const char *, Texture *, int) {}

// The arguments and results come from the converters; only the texts can be missing.
TEST(ScriptDocsTest, MissingTextsAreNamed) {
    const JsFunction rows[] = {
        JS_FN(noFunction, NULL),
        JS_FN(noFunction, ""),
        JS_FN(takeTexts, "A line.", String("file"), Optional<String>("title")),
    };
    std::vector<std::string> problems = scriptDocsTableProblems(JS_TABLE(rows, ""));
    // A NULL text and an empty text are reported alike, and an empty table title is reported once
    // for the table.
    EXPECT_EQ(joined(problems),
              "noFunction: no line of documentation\nnoFunction: no line of documentation\n"
              "a table without a module title\n");
    // A table is built from a pointer, a row count and a module title; the one fully documented
    // row with a title has no problems.
    EXPECT_TRUE(scriptDocsTableProblems(JsFunctionTable{rows + 2, 1, "Test"}).empty());
}

// A row reads in the reference and the declarations as its converters say.
TEST(ScriptDocsTest, RowsAreWrittenFromTheirConverters) {
    static const JsFunction rows[] = {
        JS_FN(loadThing, "Loads a thing.", String("file"), Optional<Handle<Texture>>("texture"),
              OrDefault<Int>("count", 2)),
    };
    static const JsFunctionTable table = JS_TABLE(rows, "Things");
    static const JsFunctionTable *const tables[] = {&table};
    const JsFunctionTableList list = {tables, 1};
    std::string reference = scriptDocsApiMarkdown(list);
    std::string declarations = scriptDocsDeclarations(list);
    // Optional<> and OrDefault<> both mark an argument with "?". A handle reads as "handle", and a
    // function with no result as "nothing".
    EXPECT_NE(reference.find("### Things\n\n| Function | Arguments | Result | What it does |\n|---|---|---|---|\n"
                             "| `loadThing(file, texture?, count?)` | file: string, texture?: handle, count?: int | "
                             "nothing | Loads a thing. |\n"),
              std::string::npos)
        << reference;
    // An optional handle is declared as EnginePointer or null, and a function with no result
    // returns void.
    EXPECT_NE(declarations.find("/** Loads a thing. */\ndeclare function loadThing(file: string, texture?: "
                                "EnginePointer | null, count?: number): void;\n"),
              std::string::npos)
        << declarations;
}

// Every global a fresh script context offers, function or number, is declared: a function
// registered past the tables would be missing here.
TEST(ScriptDocsTest, EveryRegisteredGlobalIsDeclared) {
    ASSERT_EQ(jsInit(), 0);
    duk_context *ctx = jsGetContext();
    std::string declarations = scriptDocsDeclarations(getScriptFunctionTables());
    std::string reference = scriptDocsApiMarkdown(getScriptFunctionTables());
    int functions = 0;
    duk_push_global_object(ctx);
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
    // With the value flag set, duk_next pushes the key and then the value. Only C functions and
    // numbers are checked; other kinds of global pass unchecked.
    while (duk_next(ctx, -1, 1)) {
        std::string name = duk_get_string(ctx, -2);
        if (duk_is_c_function(ctx, -1)) {
            functions++;
            EXPECT_NE(declarations.find("declare function " + name + "("), std::string::npos) << name;
            EXPECT_NE(reference.find(name + "("), std::string::npos) << name;
        } else if (duk_is_number(ctx, -1)) {
            EXPECT_NE(declarations.find("declare const " + name + ": number;"), std::string::npos) << name;
            EXPECT_NE(reference.find(name + " = "), std::string::npos) << name;
        }
        // Pops the key and value of this entry. The pop after the loop removes the enumerator and
        // the global object.
        duk_pop_2(ctx);
    }
    duk_pop_2(ctx);
    jsDeinit();
    // Guards against an enumeration that finds nothing and so checks nothing.
    EXPECT_GT(functions, 300);
}

TEST(ScriptDocsTest, CommittedFilesAreWhatTheGeneratorWrites) {
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints the hint instead of both whole
    // files.
    EXPECT_TRUE(readWholeFile(DOCS + "/api.md") == scriptDocsApiMarkdown(getScriptFunctionTables()))
        << "docs/api.md is stale; " << REGENERATE;
    EXPECT_TRUE(readWholeFile(DOCS + "/velmora.d.ts") == scriptDocsDeclarations(getScriptFunctionTables()))
        << "docs/velmora.d.ts is stale; " << REGENERATE;
}

TEST(SlowTypeScriptCheck, DeclarationsPassTheChecker) {
    REQUIRE_PROGRAM("tsc", "node-typescript");
    std::string output = makeTempDir() + "/tsc.txt";
    // Output goes to a file that is printed only when the checker fails.
    std::string command = "tsc --noEmit --strict --lib es5 '" + DOCS + "/velmora.d.ts' >'" + output + "' 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << readWholeFile(output);
}

// Each example, and the bundled demo, with the editor set-up of docs/jsconfig.json beside its
// scripts: the declarations check them as an author's editor would.
TEST(SlowTypeScriptCheck, ExamplesAndTheBundledDemoCheckAgainstTheDeclarations) {
    REQUIRE_PROGRAM("tsc", "node-typescript");
    std::string list = makeTempDir() + "/examples.txt";
    ASSERT_EQ(system(("ls '" + DOCS + "/examples' >'" + list + "'").c_str()), 0);
    std::string names = readWholeFile(list);
    // The source folder itself is checked first as the bundled demo, then one entry per line that
    // ls lists.
    std::vector<std::string> demos = {VELMORA_SOURCE_DIR};
    size_t start = 0, end;
    while ((end = names.find('\n', start)) != std::string::npos) {
        demos.push_back(DOCS + "/examples/" + names.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string &demo : demos) {
        std::string dir = makeTempDir();
        // Each demo gets a fresh folder with its scripts under data/js and both docs files beside
        // them, so tsc -p sees the same layout an author's editor would.
        std::string command = "mkdir -p '" + dir + "/data' && cp -r '" + demo + "/data/js' '" + dir +
            "/data/' && cp '" + DOCS + "/jsconfig.json' '" + DOCS + "/velmora.d.ts' '" + dir + "' && tsc -p '" +
            dir + "/jsconfig.json' >'" + dir + "/tsc.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << demo << ":\n" << readWholeFile(dir + "/tsc.txt");
    }
    // At least one example must be found besides the bundled demo.
    EXPECT_GT(demos.size(), 1u);
}
