// Sample books: the built-in sample company, the embedded sample scenarios,
// removal of sample rows and the reset of all transaction data.
//
// Invariants kept here:
// - every command that writes runs in one transaction: it leaves either all
//   of its rows or none (a refused scenario, a failing insert or a blocking
//   reference changes nothing, the reset included);
// - what these commands write keeps the books' rules: every journal entry
//   balances, no line is negative or carries both sides, entry numbers stay
//   unique per organization (entries go through the posting helper);
// - the organization and its chart of accounts are never deleted; a scenario
//   import only ever adds accounts, and only replaces the rows of the
//   organization it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"

namespace brivel::commands::seed {

// Ids of the built-in sample company's rows all begin with this.
inline constexpr const char* kSampleIdPrefix = "seed-";

// ---- Sample scenario document (read only; nothing writes this format) ----

struct SampleMeta {
  std::string name;
  std::string industry;
  std::string period_start;
  std::string period_end;
  std::string description;
};

struct SampleContact {
  std::string id;
  std::string name;
  std::string type;
  std::string phone;
  std::string address;
};

struct SampleProduct {
  std::string id;
  std::string name;
  std::string sku;
  std::string unit;
  double price = 0;
  double cost = 0;
  std::optional<double> stock;
};

struct SampleJournalLine {
  std::string account;
  std::optional<std::string> account_name;
  double debit = 0;
  double credit = 0;
};

struct SampleJournal {
  std::string id;
  std::string date;
  std::string description;
  std::vector<SampleJournalLine> lines;
};

// One line of a sales invoice or a purchase bill (both have the same keys).
struct SampleItem {
  std::optional<std::string> product_id;
  std::optional<std::string> description;
  double qty = 0;
  std::optional<double> price;  // "price", or its other name "unit_price"
  std::optional<double> amount;
  std::optional<double> total;
};

// A sales invoice or a purchase bill (both have the same keys).
struct SampleDocument {
  std::string id;
  std::string date;
  std::string due_date;
  std::string contact_id;
  std::string status;
  std::vector<SampleItem> items;
  std::optional<double> total;
};

struct SampleBankTx {
  std::string id;
  std::string date;
  std::string type;
  double amount = 0;
  std::string description;
};

struct SampleData {
  SampleMeta meta;
  std::vector<SampleContact> contacts;
  std::vector<SampleProduct> products;
  std::vector<SampleJournal> journals;
  std::vector<SampleDocument> invoices;
  std::vector<SampleDocument> bills;
  std::vector<SampleBankTx> bank_transactions;
};

// Reads a scenario document strictly (exact keys, no duplicates, typed
// values, nothing after the root value). Throws `brivel::Error` with
// "Gagal parse JSON: " and what is wrong, and where.
SampleData parse_sample_data(const std::string& text);

// Checks a read scenario against the books' rules before anything is
// written; throws `brivel::Error` ("Skenario tidak valid: ...") on the first
// problem.
void validate_sample_data(const SampleData& data);

// A line's total: `amount`, else `total`, else unit price x quantity.
double item_line_total(const SampleItem& item);
// A document's total: `total`, else the sum of its items' `amount` (or `total`).
double document_total(const SampleDocument& doc);

// Clears every transaction table of the database (all organizations), rows
// that refer to others first. Runs inside the caller's transaction.
void reset_transactions(db::Connection& conn);

// ---- Commands ----

std::string seed_sample_data(db::Database& db);
std::string remove_sample_data(db::Database& db);
std::string reset_all_data(db::Database& db);
// Replaces the transactions of one organization (the one on screen) with a
// scenario's; other organizations' books are not touched.
std::string import_sample_json(db::Database& db, const std::string& organization_id, const std::string& json_content);

}  // namespace brivel::commands::seed
