// The PDF report export: one financial report of one organization written as
// a PDF file to a path the user chose.
//
// Owns the command `export_report_pdf`, the document frame every report
// shares (A4, 14 mm margins, the header lines, the footer), the report bodies
// and the amount text `format_idr_pdf`; which report key prints which title
// and body is the report table's (report_table.cpp). Invariants: each body
// draws the one result its statement computes (commands/reports/reports),
// the screen's, under the one database lock the command holds, and writes
// nothing to the books; the whole document
// is built in memory and the file is replaced only once it is complete (a
// temporary file beside it, then a rename), so any failure leaves the chosen
// path as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/codec.hpp"
#include "commands/reports/pdf/document.hpp"
#include "db/database.hpp"

namespace brivel::commands::export_ {

struct ExportPdfInput {
  std::string organization_id;
  std::string report_type;
  std::string start_date;
  std::string end_date;
  std::string file_path;
  std::string organization_name;
};
BRIVEL_RECORD(ExportPdfInput, organization_id, report_type, start_date, end_date, file_path, organization_name)

// Returns `input.file_path` exactly as passed.
std::string export_report_pdf(db::Database& db, const ExportPdfInput& input);

// Whole rupiah with "." between thousands, "-" for zero, a negative amount in
// parentheses: 1234567.89 → "1.234.567", -2500000 → "(2.500.000)".
std::string format_idr_pdf(double amount);

// A report body: appends its elements to `doc` between the header and the
// footer, or throws brivel::Error (the database's or the builder's message).
using PdfBody = void (*)(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                         const pdf::TextStyle& header_style, const pdf::TextStyle& cell_style);

// What the export prints for one report key: the title and the body.
struct PdfReport {
  std::string_view title;
  PdfBody body = nullptr;
};
// The report whose key is `report_type`, from the report table; nothing when
// no report with a PDF body has that key.
std::optional<PdfReport> pdf_report(std::string_view report_type);
// Every key with a PDF body, in the table's order: the closed list the page's
// contract gives `report_type`.
std::vector<std::string> pdf_report_types();

// The report bodies.
void render_income_statement(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                             const pdf::TextStyle& header_style, const pdf::TextStyle& cell_style);
void render_balance_sheet(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                          const pdf::TextStyle& header_style, const pdf::TextStyle& cell_style);
void render_trial_balance(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                          const pdf::TextStyle& header_style, const pdf::TextStyle& cell_style);
void render_cash_flow(db::Connection& conn, const ExportPdfInput& input, pdf::Document& doc,
                      const pdf::TextStyle& header_style, const pdf::TextStyle& cell_style);

}  // namespace brivel::commands::export_
