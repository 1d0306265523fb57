// The modules under src/system lean only on the modules below them: the graph of their
// `#include "system/..."` lines has no cycle. A module is a first-level folder of src/system
// (ui's folders count one by one); files directly in src/system are `main`.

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
