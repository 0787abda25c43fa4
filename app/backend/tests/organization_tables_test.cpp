// The organization's tables are read from the schema (db/organization_tables), so no file
// keeps a list of them by hand: a list written out goes stale the day a table is added,
// and the organization holding rows of the new table can no longer be deleted or reset.
// A list by hand shows as a few lines that delete from five or more of the tables (or
// find their rows through a parent written out), or, in the program, as a braced list of
// six or more of their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "db/organization_tables.hpp"
#include "support.hpp"

namespace brivel::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kWindowLines = 20;
constexpr size_t kStatementsMax = 4;
constexpr size_t kNamesMax = 5;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One finding per file that writes the organization's tables out by hand.
std::vector<std::string> hand_lists(const fs::path& root, const std::vector<std::string>& program,
                                    const std::vector<std::string>& tests, const std::set<std::string>& tables) {
  static const std::regex kStatement(R"re(DELETE FROM (\w+)|FROM (\w+) WHERE organization_id = \?1\))re");
  static const std::regex kNames(R"re(\{(?:\s*"\w+"\s*,)+\s*"\w+"\s*,?\s*\})re");
  static const std::regex kName(R"re("(\w+)")re");
  std::vector<std::string> found;
  for (const auto& [folder, in_program] : {std::pair{program, true}, std::pair{tests, false}}) {
    for (const std::string& top : folder) {
      if (!fs::is_directory(root / top)) continue;
      std::vector<fs::path> files;
      for (const auto& entry : fs::recursive_directory_iterator(root / top))
        if (entry.is_regular_file() && (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp"))
          files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) {
        // The list's own module, and this test with its planted files.
        if (file.stem().string().rfind("organization_tables", 0) == 0) continue;
        const std::string text = read_file(file);
        const std::string name = fs::relative(file, root).generic_string();
        std::vector<std::set<std::string>> lines(1);
        for (char ch : text)
          if (ch == '\n') lines.emplace_back();
        {
          size_t line = 0, at = 0;
          for (std::sregex_iterator it(text.begin(), text.end(), kStatement), end; it != end; ++it) {
            for (; at < static_cast<size_t>(it->position()); ++at) line += text[at] == '\n';
            const std::string table = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            if (tables.count(table)) lines[line].insert(table);
          }
        }
        for (size_t first = 0; first < lines.size(); ++first) {
          std::set<std::string> named;
          for (size_t l = first; l < std::min(lines.size(), first + kWindowLines); ++l)
            named.insert(lines[l].begin(), lines[l].end());
          if (named.size() > kStatementsMax) {
            found.push_back(name + ":" + std::to_string(first + 1) + " names " + std::to_string(named.size()) +
                            " of the organization's tables in deletions or row conditions");
            break;
          }
        }
        if (!in_program) continue;
        for (std::sregex_iterator it(text.begin(), text.end(), kNames), end; it != end; ++it) {
          std::set<std::string> named;
          const std::string list = it->str();
          for (std::sregex_iterator n(list.begin(), list.end(), kName); n != end; ++n)
            if (tables.count((*n)[1].str())) named.insert((*n)[1].str());
          if (named.size() > kNamesMax) {
            found.push_back(name + " lists " + std::to_string(named.size()) + " of the organization's tables");
            break;
          }
        }
      }
    }
  }
  return found;
}

class OrganizationTables : public BooksTest {
 protected:
  std::set<std::string> tables() {
    std::set<std::string> out;
    for (const db::OrganizationTable& t : db::organization_tables(sql())) out.insert(t.name);
    return out;
  }
};

TEST_F(OrganizationTables, NoFileListsThemByHand) {
  const fs::path backend = fs::path(BRIVEL_APP_DIR) / "backend";
  ASSERT_TRUE(fs::is_directory(backend / "src")) << backend;
  const std::vector<std::string> found = hand_lists(backend, {"src", "tools"}, {"tests", "bench"}, tables());
  std::string text;
  for (const std::string& f : found) text += "  " + f + "\n";
  EXPECT_TRUE(found.empty()) << "read the organization's tables from db::organization_tables:\n" << text;
}

// Planted files: the shapes the lists had before they were read from the schema are named,
// and what a command or a test writes about a few tables passes.
TEST_F(OrganizationTables, PlantedHandListsAreNamed) {
  TempDir dir;
  const std::map<std::string, std::string> files = {
      {"src/reset.cpp",
       "constexpr const char* kTables[] = {\n  \"notifications\", \"bank_transactions\", \"bank_accounts\",\n"
       "  \"bills\", \"invoices\", \"journal_lines\", \"journal_entries\"};\n"},
      {"src/remove.cpp",
       "const char* kDeletes[] = {\n  \"DELETE FROM bills WHERE organization_id = ?1\",\n"
       "  \"DELETE FROM bill_lines WHERE bill_id IN (SELECT id FROM bills WHERE organization_id = ?1)\",\n"
       "  \"DELETE FROM invoices WHERE organization_id = ?1\",\n  \"DELETE FROM contacts WHERE organization_id = ?1\",\n"
       "  \"DELETE FROM products WHERE organization_id = ?1\",\n};\n"},
      {"tests/rows_test.cpp",
       "std::map<std::string, std::string> via_parent = {\n"
       "  {\"journal_lines\", \"journal_entry_id IN (SELECT id FROM journal_entries WHERE organization_id = ?1)\"},\n"
       "  {\"invoice_lines\", \"invoice_id IN (SELECT id FROM invoices WHERE organization_id = ?1)\"},\n"
       "  {\"bill_lines\", \"bill_id IN (SELECT id FROM bills WHERE organization_id = ?1)\"},\n"
       "  {\"asset_depreciation\", \"asset_id IN (SELECT id FROM fixed_assets WHERE organization_id = ?1)\"},\n"
       "  {\"bank_transactions\", \"bank_account_id IN (SELECT id FROM bank_accounts WHERE organization_id = ?1)\"}};\n"},
      {"src/fine.cpp",
       "conn.execute(\"DELETE FROM asset_depreciation WHERE asset_id = ?1\", id);\n"
       "conn.execute(\"DELETE FROM journal_entries WHERE source_id = ?1\", id);\n"
       "conn.execute(\"DELETE FROM fixed_assets WHERE id = ?1\", id);\n"
       "for (const char* t : {\"accounts\", \"contacts\", \"products\"}) use(t);\n"},
      {"tests/snapshot_test.cpp",
       "for (const char* t : {\"journal_entries\", \"journal_lines\", \"invoices\", \"invoice_lines\", \"bills\",\n"
       "                      \"bill_lines\", \"products\"}) out += t;\n"},
  };
  for (const auto& [file, text] : files) {
    fs::create_directories((dir.path() / file).parent_path());
    std::ofstream(dir.path() / file) << text;
  }
  const std::vector<std::string> found = hand_lists(dir.path(), {"src"}, {"tests"}, tables());
  const std::vector<std::string> expected = {
      "src/remove.cpp:1 names 5 of the organization's tables in deletions or row conditions",
      "src/reset.cpp lists 7 of the organization's tables",
      "tests/rows_test.cpp:1 names 5 of the organization's tables in deletions or row conditions",
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace brivel::testing
