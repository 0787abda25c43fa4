// The floors of the code. Each unit sits on a floor and includes only from itself or from
// a lower floor; units that share a floor include nothing of each other; no file reaches
// itself through its includes. A finding names the file, the include and both units.
//
// The backend (app/backend/src), lowest first:
//   util < db < bridge (the bridge itself: codec, shapes, the JSON reader and writer, the
//   page contract's writer) < net, app < ai < commands (the area tables' declarations)
//   < commands/core < commands/ledger < commands/trade, commands/banking < commands/reports
//   < commands/sync, commands/samples, commands/assistant
//   < bridge table (bridge/command_table.cpp, the one place that knows every area)
//   < host < shell, headless < the two executables' main files.
// A lower unit that needs something done by a higher one offers a registry or a hook that the
// higher one fills at start-up through its command table (what a void undoes, a removed row
// told to sync, the types an area describes to the page contract).
//
// The page (app/ui): its modules (the files at the top, components, hooks) < pages < shell
// < main.tsx. Pages may share each other's files; the shell alone knows every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace brivel::testing {
namespace {

namespace fs = std::filesystem;

struct Unit {
  std::string name;
  std::vector<std::string> prefixes;  // "dir/" a folder, "*" the files at the root, else one file
};
using Floors = std::vector<std::vector<Unit>>;  // lowest first

const Floors kBackendFloors = {
    {{"util", {"util/"}}},
    {{"db", {"db/"}}},
    {{"bridge", {"bridge/"}}},
    {{"net", {"net/"}}, {"app", {"app/"}}},
    {{"ai", {"ai/"}}},
    {{"commands", {"commands/tables.hpp"}}},
    {{"commands/core", {"commands/core/"}}},
    {{"commands/ledger", {"commands/ledger/"}}},
    {{"commands/trade", {"commands/trade/"}}, {"commands/banking", {"commands/banking/"}}},
    {{"commands/reports", {"commands/reports/"}}},
    {{"commands/sync", {"commands/sync/"}},
     {"commands/samples", {"commands/samples/"}},
     {"commands/assistant", {"commands/assistant/"}}},
    {{"bridge table", {"bridge/command_table."}}},
    {{"host", {"host/"}}},
    {{"shell", {"shell/"}}, {"headless", {"headless/"}}},
    {{"main", {"headless_main.cpp", "window_main.cpp"}}},
};

const Floors kPageFloors = {
    {{"modules", {"*", "components/", "hooks/"}}},
    {{"pages", {"pages/"}}},
    {{"shell", {"shell/"}}},
    {{"main", {"main.tsx"}}},
};

struct Tree {
  fs::path root;
  std::vector<std::string> extensions;    // of the files that include or import
  std::vector<std::string> skipped;       // folders under the root left out
  std::vector<std::string> import_tries;  // endings tried on an import's path
  bool page = false;                      // imports rather than #include lines
};

struct Place {
  const Unit* unit = nullptr;
  size_t floor = 0;
};

// The unit of a file: its longest matching prefix. None for a file on no floor.
Place place_of(const Floors& floors, const std::string& file) {
  Place best;
  size_t best_length = 0;
  for (size_t f = 0; f < floors.size(); ++f)
    for (const Unit& unit : floors[f])
      for (const std::string& prefix : unit.prefixes) {
        const bool matches = prefix == "*" ? file.find('/') == std::string::npos : file.rfind(prefix, 0) == 0;
        const size_t length = prefix == "*" ? 1 : prefix.size();
        if (matches && length > best_length) best = Place{&unit, f}, best_length = length;
      }
  return best;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The paths a file names: its #include "..." lines, or the page's relative imports.
std::vector<std::string> named_paths(const std::string& text, bool page) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  static const std::regex import(R"re((?:\bfrom|\bimport)\s*\(?\s*['"](\.[^'"\n]*)['"])re");
  std::vector<std::string> out;
  if (page) {
    for (std::sregex_iterator it(text.begin(), text.end(), import), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, match, include)) out.push_back(match[1]);
  return out;
}

struct Graph {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> edges;  // file → (target, as written)
};

Graph read_tree(const Tree& tree) {
  Graph graph;
  std::set<std::string> files;
  for (auto it = fs::recursive_directory_iterator(tree.root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), tree.root).generic_string();
    if (it->is_directory() && std::find(tree.skipped.begin(), tree.skipped.end(), rel) != tree.skipped.end()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && std::find(tree.extensions.begin(), tree.extensions.end(),
                                           it->path().extension().string()) != tree.extensions.end())
      files.insert(rel);
  }
  for (const std::string& file : files) {
    auto& edges = graph.edges[file];
    const fs::path dir = fs::path(file).parent_path();
    for (const std::string& named : named_paths(read_file(tree.root / file), tree.page)) {
      // As the compiler and the bundler look: beside the file first, then (for the
      // backend) from the root; a name found nowhere is a system or generated file.
      std::vector<fs::path> candidates = {(dir / named).lexically_normal()};
      if (!tree.page) candidates.push_back(fs::path(named).lexically_normal());
      std::string target;
      for (const fs::path& candidate : candidates) {
        for (const std::string& ending : tree.page ? tree.import_tries : std::vector<std::string>{""}) {
          const fs::path path = tree.root / (candidate.generic_string() + ending);
          if (fs::is_regular_file(path)) {
            target = fs::relative(path, tree.root).generic_string();
            break;
          }
        }
        if (!target.empty()) break;
      }
      if (!target.empty()) edges.emplace_back(target, named);
    }
  }
  return graph;
}

// Every finding, one sentence each: a file on no floor, an include upwards or sideways,
// a cycle of files.
std::vector<std::string> findings(const Tree& tree, const Floors& floors) {
  const Graph graph = read_tree(tree);
  std::vector<std::string> out;
  const auto where = [](const Place& p) { return p.unit->name + " (floor " + std::to_string(p.floor) + ")"; };
  for (const auto& [file, edges] : graph.edges) {
    const Place from = place_of(floors, file);
    if (!from.unit) {
      out.push_back(file + " is on no floor: give it a unit in the floors table");
      continue;
    }
    for (const auto& [target, named] : edges) {
      const Place to = place_of(floors, target);
      if (!to.unit || to.unit == from.unit || to.floor < from.floor) continue;
      out.push_back(file + " includes \"" + named + "\": " + where(from) +
                    (to.floor == from.floor ? " reaches sideways to " : " reaches up to ") + where(to));
    }
  }
  // Cycles of files, each named once by its files in include order.
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> walk = [&](const std::string& file) {
    state[file] = 1;
    path.push_back(file);
    if (auto it = graph.edges.find(file); it != graph.edges.end())
      for (const auto& edge : it->second) {
        const std::string& next = edge.first;
        if (state[next] == 1) {
          std::string cycle;
          for (auto p = std::find(path.begin(), path.end(), next); p != path.end(); ++p) cycle += *p + " -> ";
          out.push_back("include cycle: " + cycle + next);
        } else if (state[next] == 0) {
          walk(next);
        }
      }
    path.pop_back();
    state[file] = 2;
  };
  for (const auto& entry : graph.edges)
    if (state[entry.first] == 0) walk(entry.first);
  return out;
}

Tree backend_tree(const fs::path& root) { return Tree{root, {".cpp", ".hpp", ".h"}, {}, {}, false}; }
Tree page_tree(const fs::path& root) {
  return Tree{
      root, {".ts", ".tsx"}, {"node_modules", "tests", "public"}, {"", ".ts", ".tsx", "/index.ts", "/index.tsx"}, true};
}

std::string listed(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

TEST(StructureTest, BackendAndPageKeepTheirFloors) {
  const fs::path app = BRIVEL_APP_DIR;
  ASSERT_TRUE(fs::is_directory(app / "backend/src")) << app;
  for (const auto& [tree, floors] : {std::pair{backend_tree(app / "backend/src"), &kBackendFloors},
                                     std::pair{page_tree(app / "ui"), &kPageFloors}}) {
    EXPECT_GT(read_tree(tree).edges.size(), 50u) << "too few files read under " << tree.root;
    const std::vector<std::string> found = findings(tree, *floors);
    EXPECT_TRUE(found.empty()) << "under " << tree.root << ":\n" << listed(found);
  }
}

// A planted tree per case: every fault is named by file and include, and a tree that only
// includes downwards passes.
TEST(StructureTest, PlantedFaultsAreNamed) {
  struct Case {
    const char* what;
    bool page;
    std::map<std::string, std::string> files;
    std::vector<std::string> expected;  // one finding each, in order
  };
  const std::vector<Case> cases = {
      {"downwards only",
       false,
       {{"util/a.hpp", "#pragma once\n"},
        {"db/b.hpp", "#include \"util/a.hpp\"\n#include <string>\n#include \"generated.hpp\"\n"},
        {"commands/ledger/c.cpp", "#include \"db/b.hpp\"\n#include \"commands/ledger/c.hpp\"\n"},
        {"commands/ledger/c.hpp", "#include \"bridge/bridge.hpp\"\n"},
        {"bridge/bridge.hpp", "#include \"db/b.hpp\"\n"},
        {"bridge/command_table.cpp", "#include \"commands/ledger/c.hpp\"\n"}},
       {}},
      {"the ledger reaches up to trade",
       false,
       {{"commands/ledger/void.cpp", "#include <map>\n  #  include \"commands/trade/documents.hpp\"\n"},
        {"commands/trade/documents.hpp", "#include \"commands/ledger/void.hpp\"\n"},
        {"commands/ledger/void.hpp", ""}},
       {"commands/ledger/void.cpp includes \"commands/trade/documents.hpp\": commands/ledger (floor 7) reaches up "
        "to commands/trade (floor 8)"}},
      {"peers on one floor, and the page contract's writer knowing the report types",
       false,
       {{"commands/trade/contacts.cpp", "#include \"commands/banking/bank.hpp\"\n"},
        {"commands/banking/bank.hpp", ""},
        {"bridge/command_table.cpp", "#include \"commands/banking/bank.hpp\"\n"},
        {"bridge/page_contract.cpp", "#include \"commands/reports/pdf_export.hpp\"\n"},
        {"commands/reports/pdf_export.hpp", ""}},
       {"bridge/page_contract.cpp includes \"commands/reports/pdf_export.hpp\": bridge (floor 2) reaches up to "
        "commands/reports (floor 9)",
        "commands/trade/contacts.cpp includes \"commands/banking/bank.hpp\": commands/trade (floor 8) reaches "
        "sideways to commands/banking (floor 8)"}},
      {"a cycle inside one unit, and a file on no floor",
       false,
       {{"commands/ledger/p.hpp", "#include \"q.hpp\"\n"},
        {"commands/ledger/q.hpp", "#include \"commands/ledger/p.hpp\"\n"},
        {"stray/x.cpp", "#include \"util/a.hpp\"\n"},
        {"util/a.hpp", ""}},
       {"stray/x.cpp is on no floor: give it a unit in the floors table",
        "include cycle: commands/ledger/p.hpp -> commands/ledger/q.hpp -> commands/ledger/p.hpp"}},
      {"the products page imports from the shell",
       true,
       {{"pages/products/useProducts.ts",
         "import { useState } from 'react';\nimport {\n  saveDownload,\n} from '../../shell/downloads';\n"},
        {"shell/downloads.ts", "export const x = 1;\n"},
        {"shell/AppRoot.tsx", "import { P } from '../pages/products/useProducts';\nimport '../styles.css';\n"},
        {"downloads.ts", "const late = () => import('./pages/products/useProducts');\n"},
        {"tests/page.test.tsx", "import { A } from '../shell/AppRoot';\n"}},
       {"downloads.ts includes \"./pages/products/useProducts\": modules (floor 0) reaches up to pages (floor 1)",
        "pages/products/useProducts.ts includes \"../../shell/downloads\": pages (floor 1) reaches up to shell "
        "(floor 2)"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [file, text] : c.files) {
      fs::create_directories((dir.path() / file).parent_path());
      std::ofstream(dir.path() / file) << text;
    }
    const std::vector<std::string> found =
        findings(c.page ? page_tree(dir.path()) : backend_tree(dir.path()), c.page ? kPageFloors : kBackendFloors);
    ASSERT_EQ(found.size(), c.expected.size()) << c.what << ":\n" << listed(found);
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_NE(found[i].find(c.expected[i]), std::string::npos) << c.what << ": " << found[i];
  }
}

// The sync code holds its rules type by type (commands/sync/types/) around a shared
// apply; a file growing past this again is rules of one type gathering in the shared code.
constexpr size_t kSyncFileLines = 1'200;

// Each file under `dir` (its folders included) longer than `limit` lines, with its length.
std::vector<std::string> longer_than(const fs::path& dir, size_t limit) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    if (lines > limit)
      out.push_back(fs::relative(entry.path(), dir).generic_string() + ": " + std::to_string(lines) + " lines");
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StructureTest, NoFileOfTheSyncCodePassesItsSize) {
  const fs::path sync = fs::path(BRIVEL_APP_DIR) / "backend/src/commands/sync";
  ASSERT_TRUE(fs::is_directory(sync / "types")) << sync;
  const std::vector<std::string> found = longer_than(sync, kSyncFileLines);
  EXPECT_TRUE(found.empty()) << "over " << kSyncFileLines << " lines:\n" << listed(found);

  // A planted folder: the file one line past the size is named, in a folder below too.
  TempDir dir;
  fs::create_directories(dir.path() / "types");
  const auto write = [&](const char* file, size_t lines) {
    std::ofstream out(dir.path() / file);
    for (size_t i = 0; i < lines; ++i) out << "// line\n";
  };
  write("at_size.cpp", kSyncFileLines);
  write("types/past_size.cpp", kSyncFileLines + 1);
  EXPECT_EQ(longer_than(dir.path(), kSyncFileLines),
            std::vector<std::string>{"types/past_size.cpp: " + std::to_string(kSyncFileLines + 1) + " lines"});
}

}  // namespace
}  // namespace brivel::testing
