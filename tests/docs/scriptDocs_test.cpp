#include <gtest/gtest.h>

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/testSupport.h"
#include "system/javascript/javascript.h"
#include "system/javascript/scriptDocs.h"

// The reference and the editor declarations are generated from the registration tables; these
// tests keep the tables documented and the committed files in step with them.

static const std::string DOCS = std::string(VELMORA_SOURCE_DIR) + "/docs";
static const char REGENERATE[] = "regenerate with: build/velmora_docs docs";

static std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(ScriptDocsTest, EveryTableEntryIsDocumented) {
    EXPECT_TRUE(scriptDocsProblems().empty()) << joined(scriptDocsProblems());
}

static duk_ret_t noFunction(duk_context *) { return 0; }

TEST(ScriptDocsTest, MissingOrMalformedEntriesAreNamed) {
    struct Case {
        JsFunction entry;
        const char *problem;
    };
    const Case cases[] = {
        {{"bare", noFunction, 1, NULL, NULL, NULL}, "bare: no documentation entry"},
        {{"noLine", noFunction, 0, "", "nothing", ""}, "noLine: no documentation entry"},
        {{"noColon", noFunction, 1, "file", "nothing", "x"}, "noColon: arguments not written as \"name: coercion\""},
        {{"badCoercion", noFunction, 1, "file: text", "nothing", "x"}, "badCoercion: unknown coercion 'text'"},
        {{"badResult", noFunction, 0, "", "texture", "x"}, "badResult: unknown result 'texture'"},
        {{"tooMany", noFunction, 1, "a: int, b: int", "nothing", "x"}, "tooMany: more arguments documented than its arity"},
    };
    for (const Case &c : cases) {
        const JsFunction entries[] = {c.entry};
        std::vector<std::string> problems = scriptDocsTableProblems(JS_TABLE(entries, "Test"));
        ASSERT_EQ(problems.size(), 1u) << c.entry.name << ": " << joined(problems);
        EXPECT_EQ(problems[0], c.problem);
    }
    const JsFunction good[] = {{"good", noFunction, DUK_VARARGS, "file: string, title?: string, ...rest: any",
                                "string?", "A line."}};
    EXPECT_TRUE(scriptDocsTableProblems(JS_TABLE(good, "Test")).empty());
}

// Every global a fresh script context offers, function or number, is declared: a function
// registered past the tables would be missing here.
TEST(ScriptDocsTest, EveryRegisteredGlobalIsDeclared) {
    ASSERT_EQ(jsInit(), 0);
    duk_context *ctx = jsGetContext();
    std::string declarations = scriptDocsDeclarations();
    std::string reference = scriptDocsApiMarkdown();
    int functions = 0;
    duk_push_global_object(ctx);
    duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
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
        duk_pop_2(ctx);
    }
    duk_pop_2(ctx);
    jsDeinit();
    EXPECT_GT(functions, 300);
}

TEST(ScriptDocsTest, CommittedFilesAreWhatTheGeneratorWrites) {
    EXPECT_TRUE(readWholeFile(DOCS + "/api.md") == scriptDocsApiMarkdown()) << "docs/api.md is stale; " << REGENERATE;
    EXPECT_TRUE(readWholeFile(DOCS + "/velmora.d.ts") == scriptDocsDeclarations())
        << "docs/velmora.d.ts is stale; " << REGENERATE;
}

TEST(ScriptDocsTest, DeclarationsPassTheTypeScriptChecker) {
    if (system("command -v tsc >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tsc is not installed (Debian package node-typescript, see tools/setup.sh)";
    }
    std::string output = makeTempDir() + "/tsc.txt";
    std::string command = "tsc --noEmit --strict --lib es5 '" + DOCS + "/velmora.d.ts' >'" + output + "' 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << readWholeFile(output);
}

// Each example with the editor set-up of docs/jsconfig.json copied into its folder: the
// declarations check the example's scripts as an author's editor would.
TEST(ScriptDocsTest, ExamplesCheckAgainstTheDeclarations) {
    if (system("command -v tsc >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "tsc is not installed (Debian package node-typescript, see tools/setup.sh)";
    }
    std::string list = makeTempDir() + "/examples.txt";
    ASSERT_EQ(system(("ls '" + DOCS + "/examples' >'" + list + "'").c_str()), 0);
    std::string names = readWholeFile(list);
    int checked = 0;
    size_t start = 0, end;
    while ((end = names.find('\n', start)) != std::string::npos) {
        std::string example = names.substr(start, end - start);
        start = end + 1;
        std::string dir = makeTempDir();
        std::string command = "cp -r '" + DOCS + "/examples/" + example + "/.' '" + dir + "' && cp '" + DOCS +
                              "/jsconfig.json' '" + DOCS + "/velmora.d.ts' '" + dir + "' && tsc -p '" + dir +
                              "/jsconfig.json' >'" + dir + "/tsc.txt' 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << example << ":\n" << readWholeFile(dir + "/tsc.txt");
        checked++;
    }
    EXPECT_GT(checked, 0);
}
