#include "system/graphics/shaderCheck.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

// The text is read as the preprocessor reads it (comments, continued lines, directives), and
// every macro is summed up once: the tokens it expands to as a linear function of its
// arguments' tokens, and how far it opens parentheses. Sizes are doubles, so a chain of
// doublings reaches a large number (or infinity) instead of wrapping. Every definition of a
// name counts, whichever branch of an #if the driver takes, and #undef is not honoured: the
// bounds are upper bounds.

namespace {

struct Token {
    std::string_view text;
    bool identifier;
    bool lineStart;    // first token of a line: a '#' here starts a directive
    bool afterComment;  // first after a comment over several lines: a '#' here may start one too
    bool spaceBefore;  // "#define F (x)" is an object-like macro, "#define F(x)" is not
};

using Tokens = std::vector<Token>;

// What a macro's expansion can bring where it is used.
struct Summary {
    double size = 0;           // tokens, without its arguments
    double sizePerArgument = 0;  // more tokens for each token of its arguments
    int net = 0;               // parentheses, brackets and braces opened minus closed
    double rise = 0;           // the most open at once above where it starts
    bool riseFromArguments = false;  // its arguments' own rise adds to rise
};

struct Macro {
    bool function = false;
    std::vector<std::string_view> parameters;
    Tokens body;
    std::vector<size_t> match;  // the closing parenthesis of each opening one in body
};

// Every definition of a name, summed up at its first use: the widest of its object-like and of
// its function-like definitions.
struct Name {
    std::vector<Macro> definitions;
    enum { FRESH, MEASURING, MEASURED } state = FRESH;
    bool hasObject = false;
    bool hasFunction = false;
    Summary object;
    Summary function;
    std::string_view tail;  // the last identifier of the last object-like body
};

void widen(Summary *into, const Summary &summary) {
    into->size = std::max(into->size, summary.size);
    into->sizePerArgument = std::max(into->sizePerArgument, summary.sizePerArgument);
    into->net = std::max(into->net, summary.net);
    into->rise = std::max(into->rise, summary.rise);
    into->riseFromArguments = into->riseFromArguments || summary.riseFromArguments;
}

bool isOpening(std::string_view text) { return text == "(" || text == "[" || text == "{"; }
bool isClosing(std::string_view text) { return text == ")" || text == "]" || text == "}"; }

// The closing parenthesis of each opening one (tokens.size() when there is none).
std::vector<size_t> matchParentheses(const Tokens &tokens) {
    std::vector<size_t> match(tokens.size(), tokens.size());
    std::vector<size_t> open;
    for (size_t i = 0; i < tokens.size(); i++) {
        if (tokens[i].text == "(") {
            open.push_back(i);
        } else if (tokens[i].text == ")" && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Tokens as the preprocessor sees them; every punctuation character counts as one, which only
// overcounts.
Tokens lex(const char *text, size_t size) {
    Tokens tokens;
    tokens.reserve(size / 4);
    bool lineStart = true;
    bool afterComment = false;
    bool space = true;
    size_t i = 0;
    while (i < size) {
        char c = text[i];
        if (c == '\\' && i + 1 < size && text[i + 1] == '\n') {
            i += 2;
        } else if (c == '\n') {
            lineStart = true;
            space = true;
            i++;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            space = true;
            i++;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            // To the end of the line, continued lines included.
            while (i < size && !(text[i] == '\n' && text[i - 1] != '\\')) {
                i++;
            }
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            // A comment is a space even across lines, so a directive goes on after it; whether a
            // '#' after it starts one is counted both ways.
            i += 2;
            while (i < size && !(text[i - 1] == '*' && text[i] == '/')) {
                afterComment = afterComment || text[i] == '\n';
                i++;
            }
            i++;
            space = true;
        } else {
            size_t start = i;
            bool identifier = isIdentifierStart(c);
            if (identifier) {
                while (i < size && isIdentifierPart(text[i])) {
                    i++;
                }
            } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < size && text[i + 1] >= '0' && text[i + 1] <= '9')) {
                while (i < size && (isIdentifierPart(text[i]) || text[i] == '.' ||
                                    ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E')))) {
                    i++;
                }
            } else if (c == '#' && i + 1 < size && text[i + 1] == '#') {
                i += 2;
            } else {
                i++;
            }
            tokens.push_back({std::string_view(text + start, i - start), identifier, lineStart, afterComment, space});
            lineStart = false;
            afterComment = false;
            space = false;
        }
    }
    return tokens;
}

bool startsDirective(const Token &token) { return token.text == "#" && (token.lineStart || token.afterComment); }

class Checker {
  public:
    bool check(const char *text, size_t size) {
        Tokens tokens = lex(text, size);
        Tokens stream;
        for (size_t i = 0; i < tokens.size();) {
            size_t end = i + 1;
            while (end < tokens.size() && !tokens[end].lineStart && !startsDirective(tokens[end])) {
                end++;
            }
            bool directive = startsDirective(tokens[i]);
            std::string_view name = directive && i + 1 < end ? tokens[i + 1].text : std::string_view();
            if (name == "define") {
                if (!define(tokens, i + 2, end)) {
                    return false;
                }
            } else if (name != "undef") {
                // #if and #elif expand macros too.
                stream.insert(stream.end(), tokens.begin() + static_cast<long>(i), tokens.begin() + static_cast<long>(end));
            }
            i = end;
        }
        std::vector<size_t> match = matchParentheses(stream);
        Summary total;
        return walk(stream, match, 0, stream.size(), NULL, &total, true, 0);
    }

    char reason[160] = "";

  private:
    bool fail(const char *text) {
        if (reason[0] == '\0') {
            snprintf(reason, sizeof(reason), "%s", text);
        }
        return false;
    }

    bool define(const Tokens &tokens, size_t begin, size_t end) {
        if (begin >= end || !tokens[begin].identifier) {
            return true;  // the driver reports it
        }
        Macro macro;
        size_t i = begin + 1;
        if (i < end && tokens[i].text == "(" && !tokens[i].spaceBefore) {
            macro.function = true;
            for (i++; i < end && tokens[i].text != ")"; i++) {
                if (tokens[i].text != ",") {
                    macro.parameters.push_back(tokens[i].text == "." ? std::string_view("__VA_ARGS__") : tokens[i].text);
                }
            }
            i++;
        }
        for (; i < end; i++) {
            if (tokens[i].text == "##") {
                return fail("its macros paste tokens (##), which the check cannot follow");
            }
            macro.body.push_back(tokens[i]);
        }
        macro.match = matchParentheses(macro.body);
        macros[tokens[begin].text].definitions.push_back(std::move(macro));
        return true;
    }

    // A name's summaries, measured at its first use; a macro inside its own expansion is not
    // expanded again, as in the preprocessor.
    bool measure(Name *name, int level) {
        if (name->state != Name::FRESH) {
            return true;
        }
        name->state = Name::MEASURING;
        for (const Macro &macro : name->definitions) {
            Summary summary;
            if (!walk(macro.body, macro.match, 0, macro.body.size(), &macro.parameters, &summary, false, level + 1)) {
                return false;
            }
            widen(macro.function ? &name->function : &name->object, summary);
            (macro.function ? name->hasFunction : name->hasObject) = true;
            if (!macro.function) {
                name->tail = !macro.body.empty() && macro.body.back().identifier ? macro.body.back().text
                                                                                 : std::string_view();
            }
        }
        name->state = Name::MEASURED;
        return true;
    }

    // Adds what a use brings at depth into the walk's summary.
    static void add(Summary *into, const Summary &use, int depth) {
        into->size += use.size;
        into->sizePerArgument += use.sizePerArgument;
        into->rise = std::max(into->rise, depth + use.rise);
        into->riseFromArguments = into->riseFromArguments || use.riseFromArguments;
    }

    // The summary of tokens[begin, end): of the whole text at the top (checking the limits on
    // the way), of a macro's body, or of a call's arguments. parameters are the body's.
    bool walk(const Tokens &tokens, const std::vector<size_t> &match, size_t begin, size_t end,
              const std::vector<std::string_view> *parameters, Summary *out, bool top, int level) {
        if (level > SHADER_MAX_NESTING) {
            return fail("its macros or macro calls are nested more than 256 deep");
        }
        int depth = 0;
        // Tokens of the expression at each open level since its last comma or semicolon.
        std::vector<double> chain(1, 0.0);
        double chainSum = 0;
        for (size_t i = begin; i < end; i++) {
            const Token &token = tokens[i];
            Summary use;
            use.size = 1;
            size_t next = i;
            if (parameters != NULL && token.identifier &&
                std::find(parameters->begin(), parameters->end(), token.text) != parameters->end()) {
                use.size = 0;
                use.sizePerArgument = 1;
                use.riseFromArguments = true;
            } else if (token.identifier && !expand(tokens, match, i, end, parameters, level, &use, &next)) {
                return false;
            }
            if (isOpening(token.text)) {
                use.net = 1;
                use.rise = 1;
            } else if (isClosing(token.text)) {
                use.net = -1;
            }
            add(out, use, depth);
            depth += use.net;
            i = next;
            if (!top) {
                continue;
            }
            if (out->size > SHADER_MAX_TOKENS) {
                return fail("it expands to more than 16384 tokens (macros included)");
            }
            if (out->rise > SHADER_MAX_NESTING) {
                return fail("it nests parentheses, brackets and braces more than 256 deep (macros included)");
            }
            for (int n = use.net; n > 0; n--) {
                chain.push_back(0);
            }
            for (int n = use.net; n < 0 && chain.size() > 1; n++) {
                chainSum -= chain.back();
                chain.pop_back();
            }
            if (token.text == "," || token.text == ";") {
                chainSum -= chain.back();
                chain.back() = 0;
            } else {
                chain.back() += use.size;
                chainSum += use.size;
            }
            if (chainSum + static_cast<double>(chain.size()) > SHADER_MAX_EXPRESSION_TOKENS) {
                return fail("it has an expression longer than 4096 tokens (macros included)");
            }
            depth = std::max(depth, 0);
        }
        out->net += depth;
        return true;
    }

    // What the name at tokens[i] expands to: its object-like definitions, and its function-like
    // ones when a call follows (*next moves past the arguments, which are measured once). A body
    // that ends in a macro's name calls it with what follows the use; a cycle of such names ends
    // at the limit.
    bool expand(const Tokens &tokens, const std::vector<size_t> &match, size_t i, size_t end,
                const std::vector<std::string_view> *parameters, int level, Summary *use, size_t *next) {
        const bool called = i + 1 < end && tokens[i + 1].text == "(" && match[i + 1] < end;
        Summary arguments;
        bool measured = false;
        std::string_view text = tokens[i].text;
        for (int hop = 0; hop <= SHADER_MAX_NESTING; hop++) {
            auto found = macros.find(text);
            if (found == macros.end() || found->second.state == Name::MEASURING) {
                return true;
            }
            Name &name = found->second;
            if (!measure(&name, level)) {
                return false;
            }
            if (name.hasObject) {
                use->size += name.object.size;
                use->rise = std::max(use->rise, name.object.rise);
                use->net = std::max(use->net, name.object.net);
            }
            if (!called) {
                return true;
            }
            if (name.hasFunction) {
                if (!measured && !walk(tokens, match, i + 2, match[i + 1], parameters, &arguments, false, level + 1)) {
                    return false;
                }
                measured = true;
                const Summary &function = name.function;
                use->size += function.size + function.sizePerArgument * arguments.size;
                use->sizePerArgument += function.sizePerArgument * arguments.sizePerArgument;
                use->rise =
                    std::max(use->rise, function.rise + (function.riseFromArguments ? arguments.rise : 0.0));
                use->riseFromArguments =
                    use->riseFromArguments || (function.riseFromArguments && arguments.riseFromArguments);
                use->net = std::max(use->net, function.net);
                *next = match[i + 1];
            }
            if (name.tail.empty() || name.tail == text) {
                return true;
            }
            text = name.tail;
        }
        return fail("its macros or macro calls are nested more than 256 deep");
    }

    std::unordered_map<std::string_view, Name> macros;
};

}  // namespace

int shaderCheck(const char *text, size_t size, char *reason, size_t reasonSize) {
    if (size > SHADER_MAX_FILE_BYTES) {
        snprintf(reason, reasonSize, "it is larger than %zu bytes", SHADER_MAX_FILE_BYTES);
        return 0;
    }
    Checker checker;
    if (checker.check(text, size)) {
        return 1;
    }
    snprintf(reason, reasonSize, "%s", checker.reason);
    return 0;
}
