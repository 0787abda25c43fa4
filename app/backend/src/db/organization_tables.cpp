// The tables of an organization, read from the schema (see organization_tables.hpp).
#include "db/organization_tables.hpp"

#include <map>
#include <optional>
#include <regex>
#include <set>

#include "db/sync_outbox.hpp"

namespace brivel::db {

namespace {

// A link from a table's column to the row of another table it hangs on.
struct Link {
  std::string column;
  std::string parent;
  std::string parent_column;
  bool required = false;
};

struct Table {
  std::set<std::string> columns;
  std::vector<Link> links;  // the outbox's parent first, then the foreign keys as declared
};

std::map<std::string, Table> read_tables(Connection& conn) {
  std::map<std::string, Table> tables;
  {
    auto st =
        conn.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (st.step()) tables[st.text(0)];
  }
  for (auto& [name, table] : tables) {
    std::set<std::string> required;
    {
      auto st = conn.query("SELECT name, \"notnull\" OR pk > 0 FROM pragma_table_info(?1)", name);
      while (st.step()) {
        table.columns.insert(st.text(0));
        if (st.integer(1) != 0) required.insert(st.text(0));
      }
    }
    for (const sync_outbox::TravellingTable& t : sync_outbox::travelling_tables())
      if (t.parent_column != nullptr && name == t.table)
        table.links.push_back({t.parent_column, t.parent_table, "id", required.count(t.parent_column) > 0});
    // The database lists a table's keys last declared first.
    auto st = conn.query(
        "SELECT \"from\", \"table\", COALESCE(\"to\", '') FROM pragma_foreign_key_list(?1) WHERE seq = 0 "
        "ORDER BY id DESC",
        name);
    while (st.step()) table.links.push_back({st.text(0), st.text(1), st.text(2), required.count(st.text(0)) > 0});
  }
  // A key naming no column names the parent's primary key.
  for (auto& [name, table] : tables)
    for (Link& link : table.links)
      if (link.parent_column.empty())
        link.parent_column =
            conn.query_text("SELECT name FROM pragma_table_info(?1) WHERE pk = 1", link.parent).value_or("rowid");
  return tables;
}

}  // namespace

bool fires_on_delete(const std::string& trigger_sql) {
  static const std::regex kOnDelete(R"(\bDELETE\s+ON\b)", std::regex::icase);
  const size_t begin = trigger_sql.find("BEGIN");
  return begin != std::string::npos && std::regex_search(trigger_sql.begin(), trigger_sql.begin() + begin, kOnDelete);
}

std::map<std::string, std::set<std::string>> delete_trigger_writes(Connection& conn) {
  static const std::regex kWrite(
      R"(\b(?:INSERT(?:\s+OR\s+\w+)?\s+INTO|REPLACE\s+INTO|UPDATE(?:\s+OR\s+\w+)?|DELETE\s+FROM)\s+["`]?(\w+))",
      std::regex::icase);
  std::map<std::string, std::set<std::string>> writes;
  auto st = conn.query("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL");
  while (st.step()) {
    const std::string sql = st.text(1);
    if (!fires_on_delete(sql)) continue;
    const size_t begin = sql.find("BEGIN");
    for (std::sregex_iterator it(sql.begin() + begin, sql.end(), kWrite), end; it != end; ++it)
      writes[st.text(0)].insert((*it)[1].str());
  }
  return writes;
}

std::vector<OrganizationTable> organization_tables(Connection& conn) {
  const std::map<std::string, Table> tables = read_tables(conn);
  std::map<std::string, std::string> rows;  // member -> its organization's rows
  if (tables.count("organizations")) rows["organizations"] = "id = ?1";
  for (const auto& [name, table] : tables)
    if (name != "organizations" && table.columns.count("organization_id")) rows[name] = "organization_id = ?1";
  // Children join a round after their parent, so a child's rows are always read through a
  // parent already placed: the outbox's parent, else a required key before an optional one.
  for (bool joined = true; joined;) {
    joined = false;
    std::map<std::string, std::string> round;
    for (const auto& [name, table] : tables) {
      if (rows.count(name)) continue;
      const Link* owner = nullptr;
      for (const Link& link : table.links) {
        if (link.parent == name || !rows.count(link.parent)) continue;
        if (owner == nullptr || (link.required && !owner->required)) owner = &link;
      }
      if (owner != nullptr)
        round[name] = owner->column + " IN (SELECT " + owner->parent_column + " FROM " + owner->parent + " WHERE " +
                      rows.at(owner->parent) + ")";
    }
    joined = !round.empty();
    rows.merge(round);
  }

  // What must go before what: a child before every parent it names, every table before the
  // organization, a table before the tables its delete triggers write into.
  std::map<std::string, std::set<std::string>> after;  // table -> tables deleted after it
  for (const auto& [name, condition] : rows) {
    after[name];
    if (name != "organizations" && rows.count("organizations")) after[name].insert("organizations");
    for (const Link& link : tables.at(name).links)
      if (link.parent != name && rows.count(link.parent)) after[name].insert(link.parent);
  }
  for (const auto& [table, written] : delete_trigger_writes(conn))
    for (const std::string& target : written)
      if (target != table && rows.count(table) && rows.count(target)) after[table].insert(target);

  std::map<std::string, int> waiting;  // table -> tables still to go before it
  for (const auto& [name, targets] : after) {
    waiting.try_emplace(name, 0);
    for (const std::string& t : targets) ++waiting[t];
  }
  std::set<std::string> ready;
  for (const auto& [name, count] : waiting)
    if (count == 0) ready.insert(name);
  std::vector<OrganizationTable> out;
  while (!ready.empty()) {
    const std::string name = *ready.begin();
    ready.erase(ready.begin());
    out.push_back({name, rows.at(name), tables.at(name).columns.count("id") > 0});
    for (const std::string& t : after[name])
      if (--waiting[t] == 0) ready.insert(t);
  }
  if (out.size() != rows.size()) {
    std::string circle;
    for (const auto& [name, count] : waiting)
      if (count > 0) circle += (circle.empty() ? "" : ", ") + name;
    throw Error("Tabel-tabel ini saling merujuk sehingga tidak dapat dihapus berurutan: " + circle);
  }
  return out;
}

}  // namespace brivel::db
