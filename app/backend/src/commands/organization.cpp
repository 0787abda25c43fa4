/*
 * Reads, creates and deletes an organization together with the rows that hang from it. Each
 * command holds the database lock for its whole length, so an existence check and the writes that
 * follow it see the same state. Creating writes the organization and its starting chart of
 * accounts in one transaction; deleting clears the dependent tables and then the organization in
 * another. Both reads share one column list, whose order the row reader relies on.
 */
#include "commands/organization.hpp"

#include "util/clock.hpp"
#include "util/ids.hpp"

namespace brivel::commands::organization {

// The codes matter beyond display: scheduled runs look up the cash account as "1-1000". The bound
// is written out, so a 21st row does not compile until it is raised, and a removed row leaves an
// empty entry that create_organization would still loop over.
const DefaultAccount kDefaultChart[20] = {
    {"1-1000", "Kas", "asset"},
    {"1-2000", "Bank", "asset"},
    {"1-3000", "Piutang Usaha", "asset"},
    {"1-4000", "Persediaan", "asset"},
    {"1-5000", "Perlengkapan", "asset"},
    {"1-6000", "Aset Hak Guna", "asset"},
    {"1-7000", "Aset Tetap", "asset"},
    {"2-1000", "Utang Usaha", "liability"},
    {"2-2000", "Utang Bank", "liability"},
    {"3-1000", "Modal Pemilik", "equity"},
    {"3-2000", "Laba Ditahan", "equity"},
    {"4-1000", "Pendapatan Usaha", "revenue"},
    {"4-2000", "Pendapatan Lainnya", "revenue"},
    {"5-1000", "Beban Gaji", "expense"},
    {"5-1001", "Beban Sewa", "expense"},
    {"5-1002", "Beban Listrik", "expense"},
    {"5-1003", "Beban Perlengkapan", "expense"},
    {"5-1004", "Beban Transportasi", "expense"},
    {"5-1005", "Beban Telepon & Internet", "expense"},
    {"5-2000", "Harga Pokok Penjualan", "expense"},
};

namespace {

// Ends without a WHERE so that callers can append their own clause. The order is fixed by
// read_row, which reads by position.
const char* const kColumns =
    "SELECT id, name, business_type, fiscal_year_start, currency, tax_regime, onboarding_complete, created_at, "
    "updated_at FROM organizations";

// Call only after step() has returned true; a column added to kColumns needs its position here
// too.
Organization read_row(const db::Statement& st) {
  return Organization{st.text(0), st.text(1), st.text(2), static_cast<int32_t>(st.integer(3)), st.text(4), st.text(5),
                      st.flag(6), st.text(7), st.text(8)};
}

// A failing query counts as "not there": create then goes on to insert, and delete reports the
// organization as not found.
bool exists(db::Connection& conn, const std::string& id) {
  try {
    return conn.query_integer("SELECT COUNT(*) FROM organizations WHERE id = ?1", id).value_or(0) > 0;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

std::optional<Organization> get_organization(db::Database& db) {
  auto conn = db.lock();
  auto st = conn->prepare(std::string(kColumns) + " LIMIT 1");
  // An error while stepping gives the same answer as an empty table, no organization. The prepare
  // above stays outside the try, so its errors reach the caller.
  try {
    if (st.step()) return read_row(st);
  } catch (const Error&) {
  }
  return std::nullopt;
}

Organization create_organization(db::Database& db, const CreateOrganizationInput& input) {
  auto conn = db.lock();
  const std::string id = input.id.value_or(ids::new_uuid());
  const std::string created = clock::now_rfc3339();

  // A restored organization arrives with its cloud id: asking again is harmless.
  if (exists(*conn, id)) {
    // The stored row is returned as it stands: the name and business type in the input are not
    // applied, and no second chart is added.
    auto st = conn->query(std::string(kColumns) + " WHERE id = ?1", id);
    if (!st.step()) throw Error("Organisasi tidak ditemukan.");
    return read_row(st);
  }

  db::Transaction tx(*conn);
  conn->execute(
      "INSERT INTO organizations (id, name, business_type, fiscal_year_start, currency, tax_regime, "
      "onboarding_complete, created_at, updated_at) VALUES (?1, ?2, ?3, 1, 'IDR', 'pph_final_05', 0, ?4, ?5)",
      id, input.name, input.business_type, created, created);
  const std::string chart_time = clock::now_rfc3339();
  // The organization row goes in first because these accounts refer to it. All of them share one
  // chart_time.
  for (const DefaultAccount& account : kDefaultChart) {
    conn->execute(
        "INSERT INTO accounts (id, organization_id, code, name, account_type, parent_id, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7)",
        ids::new_uuid(), id, account.code, account.name, account.account_type, chart_time, chart_time);
  }
  // Reuses the creation time, so created_at and updated_at stay equal and match the record
  // returned below without reading the row back.
  conn->execute("UPDATE organizations SET onboarding_complete = 1, updated_at = ?1 WHERE id = ?2", created, id);
  tx.commit();
  // The literals repeat those in the INSERT above; change them together.
  return Organization{id, input.name, input.business_type, 1, "IDR", "pph_final_05", true, created, created};
}

void delete_organization(db::Database& db, const std::string& organization_id) {
  auto conn = db.lock();
  if (!exists(*conn, organization_id)) throw Error("Organisasi tidak ditemukan.");
  // Children before parents: the database refuses to orphan a row.
  static const char* const kDeletes[] = {
      "DELETE FROM notifications WHERE organization_id = ?1",
      "DELETE FROM bank_transactions WHERE bank_account_id IN (SELECT id FROM bank_accounts WHERE organization_id = ?1)",
      "DELETE FROM bank_accounts WHERE organization_id = ?1",
      "DELETE FROM bill_payments WHERE bill_id IN (SELECT id FROM bills WHERE organization_id = ?1)",
      "DELETE FROM bill_lines WHERE bill_id IN (SELECT id FROM bills WHERE organization_id = ?1)",
      "DELETE FROM bills WHERE organization_id = ?1",
      "DELETE FROM invoice_payments WHERE invoice_id IN (SELECT id FROM invoices WHERE organization_id = ?1)",
      "DELETE FROM invoice_lines WHERE invoice_id IN (SELECT id FROM invoices WHERE organization_id = ?1)",
      "DELETE FROM invoices WHERE organization_id = ?1",
      "DELETE FROM asset_depreciation WHERE asset_id IN (SELECT id FROM fixed_assets WHERE organization_id = ?1)",
      "DELETE FROM fixed_assets WHERE organization_id = ?1",
      "DELETE FROM closing_periods WHERE organization_id = ?1",
      "DELETE FROM journal_lines WHERE journal_entry_id IN (SELECT id FROM journal_entries WHERE organization_id = ?1)",
      "DELETE FROM journal_entries WHERE organization_id = ?1",
      // The ledger's day sums are derived from the lines just deleted.
      "DELETE FROM ledger_day_sums WHERE organization_id = ?1",
      "DELETE FROM ledger_days_stale WHERE organization_id = ?1",
      "DELETE FROM products WHERE organization_id = ?1",
      "DELETE FROM contacts WHERE organization_id = ?1",
      "DELETE FROM accounts WHERE organization_id = ?1",
      "DELETE FROM audit_log WHERE organization_id = ?1",
      "DELETE FROM tax_payments WHERE organization_id = ?1",
      "DELETE FROM scheduled_transactions WHERE organization_id = ?1",
      "DELETE FROM organizations WHERE id = ?1",
  };
  db::Transaction tx(*conn);
  // The id is each statement's only parameter. Order also matters to the subqueries: bill_lines
  // are found through bills, so once the bills were gone that statement would match nothing.
  for (const char* sql : kDeletes) conn->execute(sql, organization_id);
  tx.commit();
}

}  // namespace brivel::commands::organization
