// The modules under src/system lean only on the modules below them: every `#include "system/..."`
// line goes to a module of the same layer or a lower one, and the graph has no cycle. A module is
// a first-level folder of src/system (ui's folders count one by one); files directly in
// src/system are `main`.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

typedef std::map<std::string, std::map<std::string, std::string>> ModuleGraph;  // from -> to -> an example file

static std::string moduleOf(const std::string &pathBelowSystem) {
    std::vector<std::string> parts;
    for (const auto &part : fs::path(pathBelowSystem)) {
        parts.push_back(part.string());
    }
    if (parts.size() <= 1) {
        return "main";
    }
    if (parts[0] == "ui" && parts.size() > 2) {
        return "ui/" + parts[1];
    }
    return parts[0];
}

static ModuleGraph readGraph(const fs::path &system) {
    ModuleGraph graph;
    const std::regex include("^\\s*#\\s*include\\s*\"system/([^\"]+)\"");
    for (const auto &entry : fs::recursive_directory_iterator(system)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string relative = fs::relative(entry.path(), system).string();
        const std::string from = moduleOf(relative);
        graph[from];
        std::ifstream file(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(file, line)) {
            if (std::regex_search(line, match, include)) {
                const std::string to = moduleOf(match[1].str());
                if (to != from && graph[from].count(to) == 0) {
                    graph[from][to] = relative;
                }
            }
        }
    }
    return graph;
}

// The layers, from the bottom. Within a layer modules may lean on each other, without a cycle.
static const std::map<std::string, int> LAYER_OF = {
    {"debug", 0},      {"timer", 0},      {"io", 0},          {"datatypes", 0},  {"loading", 0},
    {"audio", 1},      {"graphics", 1},   {"ui/window", 1},   {"extensions", 1},
    {"javascript", 2},
    {"player", 3},     {"sync", 3},       {"capture", 3},     {"ui/overlay", 3}, {"ui/editor", 3},
    {"ui/input", 3},   {"starter", 3},    {"check", 3},
    {"main", 4},
};

// Every edge to a higher layer, and every module the table does not place, as a line that names it.
static std::vector<std::string> edgesUpward(const ModuleGraph &graph, const std::map<std::string, int> &layers) {
    std::vector<std::string> found;
    for (const auto &module : graph) {
        auto from = layers.find(module.first);
        if (from == layers.end()) {
            found.push_back(module.first + " has no layer");
            continue;
        }
        for (const auto &edge : module.second) {
            auto to = layers.find(edge.first);
            if (to != layers.end() && to->second > from->second) {
                found.push_back(module.first + " -> " + edge.first + " (" + edge.second + ")");
            }
        }
    }
    return found;
}

// Every edge that lies on a cycle, as "from -> to (file)": an edge a -> b is on a cycle when a
// can be reached from b.
static std::vector<std::string> edgesOnCycles(const ModuleGraph &graph) {
    auto reaches = [&graph](const std::string &start, const std::string &goal) {
        std::set<std::string> seen;
        std::vector<std::string> todo{start};
        while (!todo.empty()) {
            std::string module = todo.back();
            todo.pop_back();
            if (module == goal) {
                return true;
            }
            if (!seen.insert(module).second || graph.count(module) == 0) {
                continue;
            }
            for (const auto &edge : graph.at(module)) {
                todo.push_back(edge.first);
            }
        }
        return false;
    };
    std::vector<std::string> found;
    for (const auto &module : graph) {
        for (const auto &edge : module.second) {
            if (reaches(edge.first, module.first)) {
                found.push_back(module.first + " -> " + edge.first + " (" + edge.second + ")");
            }
        }
    }
    return found;
}

TEST(ModuleGraphTest, FindsTheEdgesOfACycle) {
    ModuleGraph graph;
    graph["timer"]["audio"] = "timer/timer.cpp";
    graph["audio"]["debug"] = "audio/sound.cpp";
    graph["audio"]["player"] = "audio/analysis.cpp";
    graph["player"]["timer"] = "player/player.cpp";
    graph["main"]["player"] = "main.cpp";
    std::vector<std::string> edges = edgesOnCycles(graph);
    std::vector<std::string> expected = {"audio -> player (audio/analysis.cpp)",
                                         "player -> timer (player/player.cpp)", "timer -> audio (timer/timer.cpp)"};
    EXPECT_EQ(edges, expected);
}

TEST(ModuleGraphTest, FindsEdgesToAHigherLayerAndModulesWithoutOne) {
    ModuleGraph graph;
    graph["timer"]["debug"] = "timer/timer.cpp";
    graph["io"]["timer"] = "io/io.cpp";
    graph["audio"]["javascript"] = "audio/sound.cpp";
    graph["newModule"]["debug"] = "newModule/newModule.cpp";
    std::vector<std::string> expected = {"audio -> javascript (audio/sound.cpp)", "newModule has no layer"};
    EXPECT_EQ(edgesUpward(graph, LAYER_OF), expected);
}

TEST(ModuleGraphTest, SourceModulesLeanOnlyOnTheirLayerOrLower) {
    const fs::path system = fs::path(VELMORA_SOURCE_DIR) / "src" / "system";
    ModuleGraph graph = readGraph(system);
    ASSERT_GT(graph.size(), 10u) << "no modules read under " << system;
    std::string listed;
    for (const std::string &edge : edgesUpward(graph, LAYER_OF)) {
        listed += "\n  " + edge;
    }
    EXPECT_TRUE(listed.empty()) << "module includes that lean upward (or modules to place in LAYER_OF):" << listed;
}

TEST(ModuleGraphTest, SourceModulesFormNoCycle) {
    const fs::path system = fs::path(VELMORA_SOURCE_DIR) / "src" / "system";
    ModuleGraph graph = readGraph(system);
    ASSERT_GT(graph.size(), 10u) << "no modules read under " << system;
    std::vector<std::string> edges = edgesOnCycles(graph);
    std::string listed;
    for (const std::string &edge : edges) {
        listed += "\n  " + edge;
    }
    EXPECT_TRUE(edges.empty()) << "module includes that form a cycle:" << listed;
}
