// The database's English refusals in the page's language: each kind names the
// field (and for a choice, the choices), a prefix of the program's own stays,
// and a text that is not the database's passes unchanged.
#include <gtest/gtest.h>

#include "db/plain_text.hpp"

namespace brivel {
namespace {

// Runs a table of texts through db::plain_text and compares the whole reply. A column such as
// invoices.contact_id loses its table name and comes back as a label with the column in brackets,
// Kontak (contact_id), while a UNIQUE refusal over two columns names both. "Baris 3: " stays in
// front of the translated rest, and the last rows, the empty text among them, must come back
// unchanged.
TEST(PlainText, EachDatabaseRefusalIsSaidInThePagesWords) {
  const struct {
    // For a CHECK refusal SQLite quotes the constraint's expression, so this text follows the
    // schema's wording: a constraint rewritten there, even in its spacing, needs the same change
    // here.
    const char* english;
    // The expected reply in full, so a change to a label or to the order of the choices shows up
    // here.
    const char* plain;
  } cases[] = {
      {"CHECK constraint failed: contact_type IN ('customer','supplier','both')",
       "Jenis kontak (contact_type) tidak valid; pilihan yang diizinkan: customer, supplier, both"},
      {"CHECK constraint failed: period_type IN ('monthly','annual')",
       "Jenis periode (period_type) tidak valid; pilihan yang diizinkan: monthly, annual"},
      {"CHECK constraint failed: status IN ('open','closed')",
       "Status (status) tidak valid; pilihan yang diizinkan: open, closed"},
      {"CHECK constraint failed: debit_amount >= 0 AND credit_amount >= 0", "Debit (debit_amount) tidak boleh negatif"},
      {"CHECK constraint failed: NOT (debit_amount > 0 AND credit_amount > 0)",
       "Debit dan kredit tidak boleh sama-sama diisi pada satu baris"},
      {"NOT NULL constraint failed: invoices.contact_id", "Kontak (contact_id) wajib diisi"},
      {"UNIQUE constraint failed: accounts.organization_id, accounts.code",
       "Sudah ada data dengan Organisasi (organization_id), Kode (code) yang sama"},
      {"FOREIGN KEY constraint failed",
       "Rujukan data tidak cocok: data yang dirujuk (organisasi, akun, kontak, produk atau dokumen) tidak ditemukan, atau data ini masih dirujuk data lain"},
      {"Baris 3: FOREIGN KEY constraint failed",
       "Baris 3: Rujukan data tidak cocok: data yang dirujuk (organisasi, akun, kontak, produk atau dokumen) tidak ditemukan, atau data ini masih dirujuk data lain"},
      {"database or disk is full", "Disk penuh: perubahan tidak disimpan. Kosongkan ruang disk, lalu coba lagi"},
      {"database is locked", "Pembukuan sedang dipakai proses lain; coba lagi sebentar lagi"},
      {"attempt to write a readonly database", "File pembukuan hanya dapat dibaca; perubahan tidak disimpan"},
      {"database disk image is malformed", "File pembukuan rusak"},
      {"file is not a database", "File itu bukan file pembukuan Brivel (bukan basis data SQLite)"},
      // The program's own texts pass as they are.
      {"Organisasi tidak ditemukan.", "Organisasi tidak ditemukan."},
      {"Kode akun 1-1000 sudah digunakan. Gunakan kode lain.", "Kode akun 1-1000 sudah digunakan. Gunakan kode lain."},
      {"", ""},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed English text tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(db::plain_text(c.english), c.plain) << c.english;
}

}  // namespace
}  // namespace brivel
