// What the user is told of what sync did (see told.hpp).
#include "commands/sync/told.hpp"

#include "commands/core/audit.hpp"
#include "commands/ledger/posting.hpp"
#include "commands/reports/reports.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/number_text.hpp"

namespace brivel::commands::sync {

namespace {

// Whether the notification was new: the same telling again writes nothing.
bool notify(db::Connection& conn, const std::string& key, const std::string& organization_id, const char* type,
            const std::string& title, const std::string& message, const std::string& entity_type,
            const std::string& entity_id) {
  // The id comes only from `key`, so a repeat meets the row already there, OR IGNORE skips it and
  // the count of changed rows is 0, which is returned as false. The older row keeps its text, its
  // time and its read mark.
  return conn.execute(
             "INSERT OR IGNORE INTO notifications (id, organization_id, notification_type, title, message, reference_type, "
             "reference_id, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)",
             ids::derived_uuid(key), organization_id, type, title, message, entity_type, entity_id,
             clock::now_rfc3339()) > 0;
}

std::string month_of(const std::string& date) {
  // Expects year, month and day in that order: "2024-03-15" gives month 3, so the name at index 2
  // followed by "2024". Text that is too short or has no digits there gives 0, and the date is
  // then returned as it came.
  const int month = date.size() >= 7 ? std::atoi(date.substr(5, 2).c_str()) : 0;
  if (month < 1 || month > 12) return date;
  return std::string(reports::kMonthNames[month - 1]) + " " + date.substr(0, 4);
}

}  // namespace

void tell_closed_arrival(db::Connection& conn, const std::string& organization_id, const std::string& date,
                         const std::string& what, const std::string& entity_type, const std::string& entity_id) {
  if (!posting::is_date_closed(conn, organization_id, date)) return;
  // The key holds the record and `what` but not the date, so one record can be told of again only
  // when `what` differs.
  notify(conn, "closed-arrival:" + entity_type + ":" + entity_id + ":" + what, organization_id, "sync_closed_period",
         "Data masuk ke periode tertutup",
         "Dari perangkat lain masuk ke periode " + month_of(date) + " yang sudah ditutup di perangkat ini: " + what +
             ". Periksa kembali laporan periode itu.",
         entity_type, entity_id);
}

void tell_renumbered(db::Connection& conn, const std::string& organization_id, const std::string& entity_type,
                     const std::string& entity_id, const std::string& old_number, const std::string& new_number,
                     bool own_number) {
  std::string what, contact;
  double amount = 0;
  if (entity_type == "journal_entry") {
    what = "Jurnal";
    // The debit side alone stands for the entry's size, since adding the credits would count it
    // twice. An entry without lines counts as 0.
    amount = conn.query_real("SELECT COALESCE(SUM(debit_amount), 0) FROM journal_lines WHERE journal_entry_id = ?1",
                             entity_id)
                 .value_or(0);
  } else {
    // Whatever is neither a journal entry nor a bill is looked up and worded as an invoice.
    const bool bill = entity_type == "bill";
    what = bill ? "Tagihan" : "Faktur";
    // The left join keeps a document whose contact is absent; its name is then empty and the
    // message leaves out the "untuk" part.
    auto st =
        conn.query(std::string("SELECT d.total_amount, COALESCE(c.name, '') FROM ") + (bill ? "bills" : "invoices") +
                       " d LEFT JOIN contacts c ON c.id = d.contact_id WHERE d.id = ?1",
                   entity_id);
    if (st.step()) amount = st.real(0), contact = st.text(1);
  }
  const std::string told = what + " nomor " + old_number + (contact.empty() ? "" : " untuk " + contact) + " sebesar " +
                           text::rupiah_text(amount) + (own_number ? " kembali bernomor " : " kini bernomor ") +
                           new_number +
                           (own_number ? ": nomor aslinya tidak lagi dipakai data lain."
                                       : ": nomor lamanya sudah dipakai perangkat lain lebih dulu.");
  // Both numbers are in the key, so a change from 5 to 6 and one back from 6 to 5 are told apart,
  // while a second change from 5 to 6 is silent.
  if (notify(conn, "renumbered:" + entity_type + ":" + entity_id + ":" + old_number + ":" + new_number, organization_id,
             "sync_renumbered", "Nomor " + what + " berubah", told, entity_type, entity_id))
    audit::log_audit(conn, organization_id, "renumber", entity_type, entity_id, told);
}

}  // namespace brivel::commands::sync
