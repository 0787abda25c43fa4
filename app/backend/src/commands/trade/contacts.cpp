#include "commands/trade/contacts.hpp"

#include <algorithm>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/core/deletions.hpp"
#include "db/plain_text.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/money.hpp"
#include "util/text.hpp"

namespace brivel::commands::contacts {

namespace {

int64_t count_or_zero(db::Connection& conn, const char* sql, const std::string& id) {
  try {
    return conn.query_integer(sql, id).value_or(0);
  } catch (const Error&) {
    return 0;
  }
}

std::optional<std::string> non_empty(const std::vector<std::string>& fields, size_t index) {
  if (index >= fields.size() || fields[index].empty()) return std::nullopt;
  return fields[index];
}

std::string import_type(const std::vector<std::string>& fields) {
  const std::string type = text::to_lower(fields.size() > 1 ? fields[1] : std::string("both"));
  if (type == "pelanggan" || type == "customer") return "customer";
  if (type == "pemasok" || type == "supplier") return "supplier";
  return "both";
}

}  // namespace

std::vector<std::string> csv_lines(std::string_view content) {
  content = text::strip_bom(content);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string clean_csv_field(std::string_view field) {
  std::string out = text::trim(field);
  size_t b = 0, e = out.size();
  while (b < e && out[b] == '"') ++b;
  while (e > b && out[e - 1] == '"') --e;
  return out.substr(b, e - b);
}

namespace {
constexpr long kMaxSearchCharacters = 1000;
}  // namespace

std::vector<Contact> list_contacts(db::Database& db, const std::string& organization_id,
                                   const std::optional<std::string>& search,
                                   const std::optional<std::string>& contact_type) {
  // The search is a LIKE pattern (its % and _ are wildcards), which SQLite
  // takes only up to a length: a longer one is refused in words, not with
  // the database's English.
  if (search) {
    const auto characters =
        std::count_if(search->begin(), search->end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
    if (characters > kMaxSearchCharacters)
      throw Error("Kata pencarian terlalu panjang: paling banyak 1.000 karakter, yang diberikan " +
                  money::grouped_magnitude(static_cast<double>(characters)) + " karakter");
  }
  auto conn = db.lock();
  // Each contact's open figures are kept by the database as its documents and
  // payments change (db/schema: contact_open_sums), so listing costs what the
  // contacts listed hold, whatever the number of documents.
  std::string sql =
      "SELECT c.id, c.organization_id, c.name, c.contact_type, c.email, c.phone, c.address, c.tax_id, "
      "COALESCE(s.receivable_sen, 0), COALESCE(s.payable_sen, 0) FROM contacts c LEFT JOIN contact_open_sums s "
      "ON s.organization_id = c.organization_id AND s.contact_id = c.id WHERE c.organization_id = ?1";
  int params = 1;
  if (search) sql += " AND c.name LIKE ?" + std::to_string(++params);
  if (contact_type) sql += " AND (c.contact_type = ?" + std::to_string(++params) + " OR c.contact_type = 'both')";
  sql += " ORDER BY c.name, c.id";

  auto st = conn->prepare(sql);
  int index = 1;
  st.bind(index++, organization_id);
  if (search) st.bind(index++, "%" + *search + "%");
  if (contact_type) st.bind(index++, *contact_type);

  std::vector<Contact> out;
  while (st.step()) {
    out.push_back(Contact{st.text(0), st.text(1), st.text(2), st.text(3), st.opt_text(4), st.opt_text(5),
                          st.opt_text(6), st.opt_text(7), money::rupiah(st.integer(8)), money::rupiah(st.integer(9))});
  }
  return out;
}

Contact create_contact(db::Database& db, const CreateContactInput& input) {
  auto conn = db.lock();
  checks::require_organization(*conn, input.organization_id);
  const std::string id = ids::new_uuid();
  const std::string now = clock::now_rfc3339();
  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      id, input.organization_id, input.name, input.contact_type, input.email, input.phone, input.address, input.tax_id,
      now, now);
  audit::log_audit(*conn, input.organization_id, "create", "contact", id, "Kontak: " + input.name);
  tx.commit();
  return Contact{id,
                 input.organization_id,
                 input.name,
                 input.contact_type,
                 input.email,
                 input.phone,
                 input.address,
                 input.tax_id,
                 0,
                 0};
}

void update_contact(db::Database& db, const UpdateContactInput& input) {
  auto conn = db.lock();
  conn->execute(
      "UPDATE contacts SET name = ?1, contact_type = ?2, email = ?3, phone = ?4, address = ?5, tax_id = ?6, "
      "updated_at = ?7 WHERE id = ?8",
      input.name, input.contact_type, input.email, input.phone, input.address, input.tax_id, clock::now_rfc3339(),
      input.id);
}

void delete_contact(db::Database& db, const std::string& contact_id) {
  auto conn = db.lock();
  const int64_t invoices = count_or_zero(*conn, "SELECT COUNT(*) FROM invoices WHERE contact_id = ?1", contact_id);
  const int64_t bills = count_or_zero(*conn, "SELECT COUNT(*) FROM bills WHERE contact_id = ?1", contact_id);
  if (invoices > 0 || bills > 0) throw Error("Kontak tidak bisa dihapus karena masih memiliki faktur/tagihan terkait.");
  db::Transaction tx(*conn);
  deletions::tell(*conn, "contact", contact_id);
  conn->execute("DELETE FROM contacts WHERE id = ?1", contact_id);
  tx.commit();
}

ImportResult import_contacts_csv(db::Database& db, const ImportContactsInput& input) {
  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();
  const std::vector<std::string> lines = csv_lines(input.csv_content);
  if (lines.empty()) throw Error(kEmptyCsvText);

  ImportResult result;
  // Line 1 is the header. All rows land in one transaction (one commit, not
  // one per row); each row has its own savepoint, so a bad row costs only
  // itself and is reported by its line number.
  db::Transaction tx(*conn);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = text::trim(lines[i]);
    if (line.empty()) continue;
    std::vector<std::string> fields = text::split(line, ',');
    for (std::string& f : fields) f = clean_csv_field(f);
    if (fields[0].empty()) {
      ++result.skipped;
      continue;
    }
    try {
      const std::string id = ids::new_uuid();
      db::Transaction row(*conn);
      conn->execute(
          "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9)",
          id, input.organization_id, fields[0], import_type(fields), non_empty(fields, 2), non_empty(fields, 3),
          non_empty(fields, 4), now, now);
      row.commit();
      ++result.imported;
      result.ids.push_back(id);
    } catch (const Error& e) {
      result.errors.push_back("Baris " + std::to_string(i + 1) + ": " + db::plain_text(e.what()));
    }
  }
  tx.commit();
  return result;
}

}  // namespace brivel::commands::contacts
