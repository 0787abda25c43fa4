// The two CSV imports: every good row kept, every bad row reported by its line
// number, blank lines counted in the numbering but never imported or skipped.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "trade_support.hpp"

namespace brivel::testing {
namespace {

namespace fs = std::filesystem;

class TradeImportTest : public TradeTest {
 protected:
  json import(const std::string& command, const std::string& text) {
    return ok(command, {{"input", {{"organization_id", org_}, {"csv_content", text}}}});
  }
};

// ---- contacts ----

struct ContactRow {
  const char* line;
  const char* name;  // nullptr: the line adds no contact
  const char* type;
  const char* email;
  const char* phone;
  const char* address;
};

TEST_F(TradeImportTest, ContactRowsTable) {
  const ContactRow rows[] = {
      {"\"Toko A\", \"Pelanggan\",,,", "Toko A", "customer", nullptr, nullptr, nullptr},
      {"Toko B,PEMASOK,,0812,", "Toko B", "supplier", nullptr, "0812", nullptr},
      {"Solo,,,,", "Solo", "both", nullptr, nullptr, nullptr},
      // An address with commas, in quotes, stays whole in its column.
      {"\"Sinar, CV\",customer,,,\"Jl. Merdeka 1, Bandung\"", "Sinar, CV", "customer", nullptr, nullptr,
       "Jl. Merdeka 1, Bandung"},
      {"Lengkap,supplier,a@b.id,021,Jl. Merdeka 1,,", "Lengkap", "supplier", "a@b.id", "021", "Jl. Merdeka 1"},
      {"Vendor,vendor,,,", "Vendor", "both", nullptr, nullptr, nullptr},
      {"\"Toko \"\"Jaya\"\"\",,,,", "Toko \"Jaya\"", "both", nullptr, nullptr, nullptr},
      {",customer,,,", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"   ", nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // A byte-order mark, CRLF line ends and no final line feed.
  std::string text = "\xEF\xBB\xBFnama,tipe,email,telepon,alamat\r\n";
  for (const ContactRow& r : rows) text += std::string(r.line) + "\r\n";
  text += "\"\",supplier,,,";

  const json result = import("import_contacts_csv", text);
  EXPECT_EQ(result["imported"], 7);
  EXPECT_EQ(result["skipped"], 2) << "an empty name and a name of quotes only";
  EXPECT_TRUE(result["errors"].empty()) << result["errors"];
  // The imported rows are named, for their records to travel to the other devices.
  ASSERT_EQ(result["ids"].size(), 7u);
  for (const json& id : result["ids"]) EXPECT_EQ(count("contacts WHERE id = '" + id.get<std::string>() + "'"), 1);

  auto opt = [](const char* s) { return s ? json(s) : json(nullptr); };
  for (const ContactRow& r : rows) {
    if (!r.name) continue;
    const json found = ok("list_contacts", {{"organizationId", org_}, {"search", r.name}});
    ASSERT_EQ(found.size(), 1u) << r.line;
    EXPECT_EQ(found[0]["name"], r.name) << r.line;
    EXPECT_EQ(found[0]["contact_type"], r.type) << r.line;
    EXPECT_EQ(found[0]["email"], opt(r.email)) << r.line;
    EXPECT_EQ(found[0]["phone"], opt(r.phone)) << r.line;
    EXPECT_EQ(found[0]["address"], opt(r.address)) << r.line;
    EXPECT_TRUE(found[0]["tax_id"].is_null());
  }
  EXPECT_EQ(count("audit_log WHERE entity_type = 'contact'"), 0) << "imports write no audit rows";
}

// Columns are found by the header's names, in any order and any writing of
// them; a column the header lacks is empty, and a row whose cells do not
// match the header is refused whole, never read shifted.
TEST_F(TradeImportTest, ContactColumnsByTheirNames) {
  const json result = import("import_contacts_csv",
                             "Alamat;No HP;Nama Kontak\n"
                             "Jl. Sudirman 5, Jakarta;0811;Bu Ani\n"
                             "Jl. Asia Afrika;Pak Budi\n");
  EXPECT_EQ(result["imported"], 1);
  EXPECT_EQ(result["errors"],
            json::array({"Baris 3: berisi 2 kolom, sedangkan baris judul berisi 3 kolom; periksa pemisah dan tanda "
                         "kutip"}));
  const json found = ok("list_contacts", {{"organizationId", org_}, {"search", "Bu Ani"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["address"], "Jl. Sudirman 5, Jakarta");
  EXPECT_EQ(found[0]["phone"], "0811");
  EXPECT_EQ(found[0]["contact_type"], "both");
  EXPECT_EQ(count("contacts"), 1);
}

TEST_F(TradeImportTest, ContactImportReportsBadRowsByLineAndKeepsTheRest) {
  sql().exec(
      "CREATE TRIGGER refuse_contact BEFORE INSERT ON contacts WHEN NEW.name = 'Ditolak' "
      "BEGIN SELECT RAISE(ABORT, 'nama ditolak'); END;");
  const json result = import("import_contacts_csv", "nama,tipe\n\nDitolak,customer\nDiterima,supplier\n");
  EXPECT_EQ(result["imported"], 1);
  EXPECT_EQ(result["errors"], json::array({"Baris 3: nama ditolak"}));
  EXPECT_EQ(count("contacts WHERE name = 'Diterima'"), 1);

  // The same text twice creates everything twice: there is no duplicate check.
  sql().exec("DROP TRIGGER refuse_contact;");
  import("import_contacts_csv", "nama\nDiterima\n");
  EXPECT_EQ(count("contacts WHERE name = 'Diterima'"), 2);
}

TEST_F(TradeImportTest, ContactImportEdgeTexts) {
  EXPECT_EQ(err("import_contacts_csv", {{"input", {{"organization_id", org_}, {"csv_content", ""}}}}),
            "File CSV kosong");
  for (const char* header_only : {"nama,tipe", "nama,tipe\n", "nama,tipe\r\n"}) {
    EXPECT_EQ(import("import_contacts_csv", header_only),
              json({{"imported", 0}, {"skipped", 0}, {"errors", json::array()}, {"ids", json::array()}}))
        << header_only;
  }
  // An unknown organization fails every row on its own line.
  const json result =
      ok("import_contacts_csv", {{"input", {{"organization_id", "tidak-ada"}, {"csv_content", "nama\nA\n\nB\n"}}}});
  EXPECT_EQ(result["imported"], 0);
  const std::string missing =
      "Rujukan data tidak cocok: data yang dirujuk (organisasi, akun, kontak, produk atau dokumen) tidak ditemukan, atau data ini masih dirujuk data lain";
  EXPECT_EQ(result["errors"], json::array({"Baris 2: " + missing, "Baris 4: " + missing}));
}

// ---- products ----

struct ProductRow {
  const char* line;
  const char* name;  // nullptr: the line adds no product
  const char* sku;
  const char* category;
  const char* unit;
  double cost, price, quantity;
};

TEST_F(TradeImportTest, ProductRowsTable) {
  const ProductRow rows[] = {
      {"\"Kopi, Bubuk\",KP-01,Minuman,kg,1.500.000,2.000.000,10", "Kopi, Bubuk", "KP-01", "Minuman", "kg", 1500000,
       2000000, 10},
      {"Teh;Celup,TH-01,,pak,\"12,5\",12,5", "Teh;Celup", "TH-01", nullptr, "pak", 12.5, 12, 5},
      {"\"Roti \"\"Tawar\"\"\",,,pcs,1.500,\"1.500,50\",3", "Roti \"Tawar\"", nullptr, nullptr, "pcs", 1500, 1500.5, 3},
      {"Gula,,,,,,", "Gula", nullptr, nullptr, "pcs", 0, 0, 0},
      {"Tepung,,,\" kg \",+7,\"8\", 9", "Tepung", nullptr, nullptr, " kg ", 7, 8, 9},
      // A dot that cannot separate thousands is a decimal point, as a spreadsheet writes it.
      {"Minyak,,,liter,1500.5,3,0.5", "Minyak", nullptr, nullptr, "liter", 1500.5, 3, 0.5},
      {"Garam,,,kg,1000,2000,4,,", "Garam", nullptr, nullptr, "kg", 1000, 2000, 4},
      {",,,,,,", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"\"\",x,,,,,", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"  \t ", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"\"Sabun\nCair\",,,botol,1,2,3", "Sabun\nCair", nullptr, nullptr, "botol", 1, 2, 3},
  };
  std::string text = "\xEF\xBB\xBFnama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\r\n";
  for (const ProductRow& r : rows) text += std::string(r.line) + "\r\n";
  const size_t first_refused_line = std::size(rows) + 3;  // the header, the rows and the line break inside one

  // A row that does not fit is refused under its own line, naming the column
  // and what it held, and nothing of it is stored.
  const std::string way = " (tulis misalnya 15.000 atau 1.500,50)";
  const struct {
    const char* line;
    std::string error;
  } refused[] = {
      {"Kecap,,,botol,abc,1,1", "Kolom \"harga_beli\" bukan angka: \"abc\"" + way},
      {"Saus,,,botol,5x,1,1", "Kolom \"harga_beli\" bukan angka: \"5x\"" + way},
      {"Minyak Goreng,,,liter,Rp 5000,3,1", "Kolom \"harga_beli\" bukan angka: \"Rp 5000\"" + way},
      {"Sirup,,,botol,1,1.500.00,1", "Kolom \"harga_jual\" bukan angka: \"1.500.00\"" + way},
      {"Kunyit,,,kg,\"1,500.00\",2,1", "Kolom \"harga_beli\" bukan angka: \"1,500.00\"" + way},
      {"Madu,,,botol,1,2,1e3", "Kolom \"stok_awal\" bukan angka: \"1e3\"" + way},
      {"Pala,,,kg,\"2,500\",3,1",
       "Kolom \"harga_beli\" bermakna ganda: \"2,500\" (tulis 1.500 untuk ribuan atau 1,5 untuk desimal)"},
      {"Beras,,,kg,nan,1,1", "Kolom \"harga_beli\" bukan angka: \"nan\"" + way},
      {"Cuka,,,botol,100,-3,1", "Kolom \"harga_jual\" tidak boleh negatif"},
      {"Susu, Murni,S-1,,,1,2,3",
       "berisi 8 kolom, sedangkan baris judul berisi 7 kolom; periksa pemisah dan tanda kutip"},
      {"Kurang,1,2", "berisi 3 kolom, sedangkan baris judul berisi 7 kolom; periksa pemisah dan tanda kutip"},
      {"\"Tanpa tutup,,,kg,1,2,3", "tanda kutip (\") tidak ditutup; baris ini dan sesudahnya tidak dapat dibaca"},
  };
  for (const auto& n : refused) text += std::string(n.line) + "\n";

  const json result = import("import_products_csv", text);
  EXPECT_EQ(result["imported"], 8);
  EXPECT_EQ(result["skipped"], 2);
  ASSERT_EQ(result["errors"].size(), std::size(refused)) << result["errors"];
  for (size_t i = 0; i < std::size(refused); ++i)
    EXPECT_EQ(result["errors"][i], "Baris " + std::to_string(first_refused_line + i) + ": " + refused[i].error);
  EXPECT_EQ(count("products"), 8);

  const json listed = ok("list_products", {{"organizationId", org_}});
  auto opt = [](const char* s) { return s ? json(s) : json(nullptr); };
  for (const ProductRow& r : rows) {
    if (!r.name) continue;
    json found;
    for (const auto& p : listed)
      if (p["name"] == r.name) found = p;
    ASSERT_TRUE(found.is_object()) << r.line;
    EXPECT_EQ(found["sku"], opt(r.sku)) << r.line;
    EXPECT_EQ(found["category"], opt(r.category)) << r.line;
    EXPECT_EQ(found["unit"], r.unit) << r.line;
    EXPECT_DOUBLE_EQ(found["average_cost"], r.cost) << r.line;
    EXPECT_DOUBLE_EQ(found["selling_price"], r.price) << r.line;
    EXPECT_DOUBLE_EQ(found["quantity_on_hand"], r.quantity) << r.line;
    EXPECT_TRUE(found["is_active"]);
  }
  EXPECT_EQ(count("journal_entries"), 0) << "opening stock is not posted";
}

// Files laid out otherwise than the template: columns found by their names
// in any order and writing, missing ones empty, the separator the header's.
TEST_F(TradeImportTest, ProductFilesByTheirHeaders) {
  struct Product {
    const char* name;
    const char* unit;
    const char* category;
    double cost, price, quantity;
  };
  const struct {
    const char* file;
    std::vector<Product> products;
  } files[] = {
      // No category column: the unit stays the unit, the figures their own.
      {"nama,sku,satuan,harga_beli,harga_jual,stok_awal\nBeras,BR-1,kg,11500,15.000,5\n",
       {{"Beras", "kg", nullptr, 11500, 15000, 5}}},
      // Reordered, written otherwise, semicolons, a name holding a semicolon.
      {"Harga Jual;NAMA PRODUK;Stok;Satuan;Harga Beli\n5.000;\"Kopi; Susu\";10;gelas;\"3.500,25\"\n",
       {{"Kopi; Susu", "gelas", nullptr, 3500.25, 5000, 10}}},
      // Only the name: the unit is pcs, every figure 0; an unknown column is left unread.
      {"Kategori,Catatan,Nama\nAlat,rapuh,Obeng\n", {{"Obeng", "pcs", "Alat", 0, 0, 0}}},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    sql().exec("DELETE FROM stock_moves; DELETE FROM products;");
    const json result = import("import_products_csv", f.file);
    EXPECT_TRUE(result["errors"].empty()) << result["errors"];
    ASSERT_EQ(result["imported"], f.products.size());
    const json listed = ok("list_products", {{"organizationId", org_}});
    for (const Product& p : f.products) {
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0]["name"], p.name);
      EXPECT_EQ(listed[0]["unit"], p.unit);
      EXPECT_EQ(listed[0]["category"], p.category ? json(p.category) : json(nullptr));
      EXPECT_DOUBLE_EQ(listed[0]["average_cost"], p.cost);
      EXPECT_DOUBLE_EQ(listed[0]["selling_price"], p.price);
      EXPECT_DOUBLE_EQ(listed[0]["quantity_on_hand"], p.quantity);
    }
  }

  // A header that names no product column, or one twice, refuses the file.
  EXPECT_EQ(err("import_products_csv",
                {{"input", {{"organization_id", org_}, {"csv_content", "Kopi,KP-01,kg,1000\nTeh,TH-01,pak,500\n"}}}}),
            "Baris judul (baris 1) tidak memuat kolom \"nama\". Baris pertama harus berisi nama kolom, misalnya: "
            "nama, sku, kategori, satuan, harga_beli, harga_jual, stok_awal");
  EXPECT_EQ(err("import_products_csv",
                {{"input", {{"organization_id", org_}, {"csv_content", "nama,stok,stok_awal\nTeh,1,2\n"}}}}),
            "Baris judul memuat kolom stok_awal dua kali: \"stok\" dan \"stok_awal\"");
  EXPECT_EQ(count("products WHERE name IN ('Kopi', 'Teh')"), 0);
}

// What the products page hands the import for its own template and for a sheet with
// commas, semicolons and quotes in its cells: the page's tests check it sends exactly
// these texts (app/ui/tests/fixtures), and here every cell arrives whole in its column.
TEST_F(TradeImportTest, WhatThePageSendsArrivesWhole) {
  struct Product {
    const char* sku;
    const char* name;
    const char* category;
    const char* unit;
    double cost, price, quantity;
  };
  const struct {
    const char* file;
    std::vector<Product> products;
  } files[] = {
      {"template_produk.csv",
       {{"SKU-001", "Sepatu Lari Aero 2 Hitam Ukuran 42", "Sepatu", "pasang", 850000, 1200000, 25},
        {"SKU-002", "Kaos Polo Katun Ukuran L", "Pakaian", "pcs", 150000, 350000, 100},
        {"SKU-003", "Tas Ransel Gunung 30 Liter", "Tas", "pcs", 450000, 650000, 15}}},
      {"produk_tanda_baca.csv",
       {{"SKU-001", "Sepatu X, Hitam, 42", "Sepatu", "pasang", 850000, 1200000, 25},
        {"KP-1", "Kopi; Bubuk", "Minuman", "pcs", 1500.5, 2000, 1.5},
        {"TH-1", "Teh \"Melati\"", "Minuman", "box", 9000, 12000, 30}}},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    std::ifstream in(fs::path(BRIVEL_APP_DIR) / "ui/tests/fixtures" / f.file, std::ios::binary);
    ASSERT_TRUE(in) << "the page's fixture is missing";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sql().exec("DELETE FROM stock_moves; DELETE FROM products;");
    const json result = import("import_products_csv", text);
    EXPECT_TRUE(result["errors"].empty()) << result["errors"];
    EXPECT_EQ(result["imported"], f.products.size());
    std::map<std::string, json> by_sku;
    for (const json& p : ok("list_products", {{"organizationId", org_}})) by_sku[p["sku"].get<std::string>()] = p;
    ASSERT_EQ(by_sku.size(), f.products.size());
    for (const Product& p : f.products) {
      const json& listed = by_sku[p.sku];
      EXPECT_EQ(listed["name"], p.name);
      EXPECT_EQ(listed["category"], p.category);
      EXPECT_EQ(listed["unit"], p.unit);
      EXPECT_DOUBLE_EQ(listed["average_cost"], p.cost) << p.name;
      EXPECT_DOUBLE_EQ(listed["selling_price"], p.price) << p.name;
      EXPECT_DOUBLE_EQ(listed["quantity_on_hand"], p.quantity) << p.name;
    }
  }
}

TEST_F(TradeImportTest, ProductImportEdgeTexts) {
  EXPECT_EQ(err("import_products_csv", {{"input", {{"organization_id", org_}, {"csv_content", ""}}}}),
            "File CSV kosong");
  const json nothing = {{"imported", 0}, {"skipped", 0}, {"errors", json::array()}, {"ids", json::array()}};
  EXPECT_EQ(import("import_products_csv", "nama"), nothing);
  EXPECT_EQ(import("import_products_csv", "\n"), nothing);
  // Carriage returns alone do not end lines: the whole text is the header.
  EXPECT_EQ(import("import_products_csv", "nama\rKopi\rTeh\r"), nothing);
  EXPECT_EQ(count("products"), 0);
}

// ---- both ----

// A long file with refused rows spread through it: every other row is kept,
// each refused one is reported once under its own line number, and nothing
// is left holding the file (the import ends its transaction either way).
TEST_F(TradeImportTest, ManyRowsWithBadOnesInTheMiddle) {
  struct Case {
    const char* command;
    const char* table;
    const char* header;
  };
  const Case cases[] = {
      {"import_contacts_csv", "contacts", "nama"},
      {"import_products_csv", "products", "nama"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    sql().exec(std::string("CREATE TRIGGER refuse_row BEFORE INSERT ON ") + c.table +
               " WHEN NEW.name LIKE 'Ditolak%' BEGIN SELECT RAISE(ABORT, 'nama ditolak'); END;");
    const int rows = 1200;
    std::string text = std::string(c.header) + "\n";
    std::vector<std::string> expected_errors;
    for (int i = 1; i <= rows; ++i) {
      const int line = i + 1;
      if (i == 300 || i == 301 || i == 900) {
        text += "Ditolak " + std::to_string(i) + "\n";
        expected_errors.push_back("Baris " + std::to_string(line) + ": nama ditolak");
      } else if (i == 600 && std::string(c.table) == "products") {
        text += "Nan,kolom lebih\n";  // refused by its shape, before any write
        expected_errors.push_back("Baris " + std::to_string(line) + ": berisi 2 kolom");
      } else {
        text += "Baik " + std::to_string(i) + "\n";
      }
    }
    const json result = import(c.command, text);
    ASSERT_EQ(result["errors"].size(), expected_errors.size()) << result["errors"];
    for (size_t k = 0; k < expected_errors.size(); ++k)
      EXPECT_EQ(result["errors"][k].get<std::string>().rfind(expected_errors[k], 0), 0u) << result["errors"][k];
    const int64_t good = rows - static_cast<int64_t>(expected_errors.size());
    EXPECT_EQ(result["imported"], good);
    EXPECT_EQ(result["skipped"], 0);
    EXPECT_EQ(count(std::string(c.table) + " WHERE name LIKE 'Baik %'"), good);
    EXPECT_EQ(count(std::string(c.table) + " WHERE name NOT LIKE 'Baik %'"), 0);
    // Another connection can write at once: no transaction was left open.
    sql().exec("DROP TRIGGER refuse_row;");
  }
}

}  // namespace
}  // namespace brivel::testing
