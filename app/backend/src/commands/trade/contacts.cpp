/*
 * Lists, adds, changes, deletes and bulk-imports contacts through SQL on one locked connection.
 * Creating, deleting and importing write inside a transaction that counts only once it is
 * committed. The import has csv_import split the text into rows and match the header to known
 * columns, then inserts row by row, collecting a bad row's error in the result while a bad header
 * or an empty text is thrown. Open amounts are only read here, never written.
 */
#include "commands/trade/contacts.hpp"

#include <algorithm>

#include "commands/core/audit.hpp"
#include "commands/core/checks.hpp"
#include "commands/core/deletions.hpp"
#include "commands/trade/csv_import.hpp"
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

// Turns an empty cell into an absent value, so a blank email, phone or address is not stored as an
// empty text.
std::optional<std::string> non_empty(const std::string& cell) {
  if (cell.empty()) return std::nullopt;
  return cell;
}

// Indonesian and English words are both taken, in any case: "Pelanggan" gives customer. A blank or
// unknown word is not an error but gives "both", which also covers files without the type column.
std::string import_type(const std::string& cell) {
  const std::string type = text::to_lower(cell);
  if (type == "pelanggan" || type == "customer") return "customer";
  if (type == "pemasok" || type == "supplier") return "supplier";
  return "both";
}

// The columns of the contact import, the name first (the one every row needs).
enum ContactColumn : size_t { kName, kType, kEmail, kPhone, kAddress };
// The order must match ContactColumn, since the import looks cells up by those numbers. The entry
// at position 0 is the one Columns insists on; the others may be missing from the file.
const std::vector<csv_import::Column> kContactImportColumns = {
    {"nama", {"nama", "nama kontak", "name"}},
    {"tipe", {"tipe", "jenis", "type"}},
    {"email", {"email", "surel"}},
    {"telepon", {"telepon", "telp", "no hp", "hp", "phone"}},
    {"alamat", {"alamat", "address"}},
};

}  // namespace

std::vector<Contact> list_contacts(db::Database& db, const std::string& organization_id,
                                   const std::optional<std::string>& search,
                                   const std::optional<std::string>& contact_type) {
  if (search) checks::require_search_length(*search);
  auto conn = db.lock();
  // Each contact's open figures are kept by the database as its documents and
  // payments change (db/schema: contact_open_sums), so listing costs what the
  // contacts listed hold, whatever the number of documents.
  std::string sql =
      "SELECT c.id, c.organization_id, c.name, c.contact_type, c.email, c.phone, c.address, c.tax_id, "
      "COALESCE(s.receivable_sen, 0), COALESCE(s.payable_sen, 0) FROM contacts c LEFT JOIN contact_open_sums s "
      "ON s.organization_id = c.organization_id AND s.contact_id = c.id WHERE c.organization_id = ?1";
  // ?1 is the organization. The optional filters take the next free numbers, so the type is ?3
  // after a search but ?2 without one.
  int params = 1;
  if (search) sql += " AND c.name LIKE ?" + std::to_string(++params);
  // A contact of type "both" matches whichever type is asked for.
  if (contact_type) sql += " AND (c.contact_type = ?" + std::to_string(++params) + " OR c.contact_type = 'both')";
  // The id settles the order of contacts with the same name, so it does not change between calls.
  sql += " ORDER BY c.name, c.id";

  auto st = conn->prepare(sql);
  // The values must be bound in the order the filters were added above, under the same conditions,
  // or they land on the wrong parameters.
  int index = 1;
  st.bind(index++, organization_id);
  if (search) st.bind(index++, "%" + *search + "%");
  if (contact_type) st.bind(index++, *contact_type);

  std::vector<Contact> out;
  while (st.step()) {
    // Columns 8 and 9 hold whole sen and are converted to rupiah here. A contact without a row of
    // sums still appears, with 0, thanks to the left join and COALESCE.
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
  // The contact and its audit line share this transaction, so neither is kept without the other.
  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      id, input.organization_id, input.name, input.contact_type, input.email, input.phone, input.address, input.tax_id,
      now, now);
  audit::log_audit(*conn, input.organization_id, "create", "contact", id, "Kontak: " + input.name);
  tx.commit();
  // Built from the input rather than read back; both open amounts are 0 because no document can
  // name an id made just now.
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

// Overwrites all six editable fields, so a caller must send the full contact: an optional left out
// does not keep its stored value. The organization cannot be changed here, and an id that matches
// no row changes nothing.
void update_contact(db::Database& db, const UpdateContactInput& input) {
  auto conn = db.lock();
  conn->execute(
      "UPDATE contacts SET name = ?1, contact_type = ?2, email = ?3, phone = ?4, address = ?5, tax_id = ?6, "
      "updated_at = ?7 WHERE id = ?8",
      input.name, input.contact_type, input.email, input.phone, input.address, input.tax_id, clock::now_rfc3339(),
      input.id);
}

// The counts do not look at status, so a voided invoice or bill blocks the deletion too. The
// connection stays locked from the counts to the commit.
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
  const std::vector<csv_import::Row> rows = csv_import::read_rows(input.csv_content);
  if (rows.empty()) throw Error(kEmptyCsvText);
  ImportResult result;
  // A header with no rows under it returns all zeros, before its column names are checked.
  if (rows.size() == 1) return result;
  // Throws when the name column is missing or a column appears twice, which ends the import before
  // anything is written.
  const csv_import::Columns columns(rows[0], kContactImportColumns);
  auto conn = db.lock();
  const std::string now = clock::now_rfc3339();

  // All rows land in one transaction (one commit, not one per row); each row
  // has its own savepoint, so a bad row costs only itself and is reported by
  // its line number.
  db::Transaction tx(*conn);
  for (size_t r = 1; r < rows.size(); ++r) {
    const csv_import::Row& row = rows[r];
    try {
      // Runs before the name is looked at, so a row of the wrong width is reported as an error
      // even when its name is empty, not counted as skipped.
      columns.require_fits(row);
      const std::string& name = columns.cell(row, kName);
      if (name.empty()) {
        ++result.skipped;
        continue;
      }
      const std::string id = ids::new_uuid();
      // When the insert throws, this inner transaction ends uncommitted before the handler below
      // runs, leaving the outer one to go on with the next row.
      db::Transaction one(*conn);
      conn->execute(
          "INSERT INTO contacts (id, organization_id, name, contact_type, email, phone, address, tax_id, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9)",
          id, input.organization_id, name, import_type(columns.cell(row, kType)), non_empty(columns.cell(row, kEmail)),
          non_empty(columns.cell(row, kPhone)), non_empty(columns.cell(row, kAddress)), now, now);
      one.commit();
      // Counted only after the row's own commit, so imported and ids stay in step.
      ++result.imported;
      result.ids.push_back(id);
    } catch (const Error& e) {
      // Uses the row's line in the text, not its index: blank lines and line breaks inside quotes
      // make the two differ.
      result.errors.push_back("Baris " + std::to_string(row.line) + ": " + db::plain_text(e.what()));
    }
  }
  tx.commit();
  return result;
}

}  // namespace brivel::commands::contacts
