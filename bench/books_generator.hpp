// Large books for the benchmark: one organization with the default chart,
// contacts, products, invoices and bills with their journal entries, their
// payments, and a mass of day-to-day journal entries, all written with the
// statements the commands themselves run (entries through the posting helper).
//
// The seed fixes every figure, date, amount and name; only the random row ids
// differ from one generation to the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace brivel::bench {

struct BookSize {
  int64_t journal_entries = 100'000;  // all entries, documents' own included
  int64_t invoices = 5'000;
  int64_t bills = 2'000;
  int64_t products = 500;
  int64_t contacts = 1'000;
  int first_year = 2023;
  int years = 3;
  uint64_t seed = 20240601;
  // The fixed ids' prefix (contacts, products, documents, the bank account): books
  // generated to sit beside others in one file take another.
  std::string id_prefix = "bench";

  BookSize scaled(double factor) const;
};

struct GeneratedBooks {
  std::string organization_id;
  int64_t journal_entries = 0;
  int64_t journal_lines = 0;
};

// Creates the database file at `file` (which must not exist) and fills it.
GeneratedBooks generate_books(const std::filesystem::path& file, const BookSize& size);

}  // namespace brivel::bench
