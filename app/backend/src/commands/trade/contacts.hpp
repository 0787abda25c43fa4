// Business partners (customers, suppliers, both) and their bulk import.
//
// Owns the `contacts` rows. Invariants: a contact named by an invoice or a
// bill is never deleted; the outstanding amounts are read from the figures
// the database keeps from the documents and payments (db/schema:
// contact_open_sums), equal to a recount of them after every write. Also owns
// the result record that both CSV imports share: an import keeps every good
// row and reports each bad one as "Baris {}: {}" without stopping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::contacts {

struct Contact {
  std::string id;
  std::string organization_id;
  std::string name;
  std::string contact_type;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> tax_id;
  double outstanding_receivable = 0;
  double outstanding_payable = 0;
};
BRIVEL_RECORD(Contact, id, organization_id, name, contact_type, email, phone, address, tax_id, outstanding_receivable,
              outstanding_payable)

struct CreateContactInput {
  std::string organization_id;
  std::string name;
  std::string contact_type;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> tax_id;
};
BRIVEL_RECORD(CreateContactInput, organization_id, name, contact_type, email, phone, address, tax_id)

struct UpdateContactInput {
  std::string id;
  std::string name;
  std::string contact_type;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> tax_id;
};
BRIVEL_RECORD(UpdateContactInput, id, name, contact_type, email, phone, address, tax_id)

struct ImportContactsInput {
  std::string organization_id;
  std::string csv_content;
};
BRIVEL_RECORD(ImportContactsInput, organization_id, csv_content)

// Result of both CSV imports (contacts and products); `ids` are the rows imported, for
// their records to travel.
struct ImportResult {
  int64_t imported = 0;
  int64_t skipped = 0;
  std::vector<std::string> errors;
  std::vector<std::string> ids;
};
BRIVEL_RECORD(ImportResult, imported, skipped, errors, ids)

std::vector<Contact> list_contacts(db::Database& db, const std::string& organization_id,
                                   const std::optional<std::string>& search,
                                   const std::optional<std::string>& contact_type);
Contact create_contact(db::Database& db, const CreateContactInput& input);
void update_contact(db::Database& db, const UpdateContactInput& input);
void delete_contact(db::Database& db, const std::string& contact_id);
ImportResult import_contacts_csv(db::Database& db, const ImportContactsInput& input);

// ---- shared by the CSV imports (commands/trade/csv_import reads the text) ----

inline constexpr const char* kEmptyCsvText = "File CSV kosong";

}  // namespace brivel::commands::contacts
