// The two CSV imports: every good row kept, every bad row reported by its line
// number, blank lines counted in the numbering but never imported or skipped.
#include "trade_support.hpp"

namespace brivel::testing {
namespace {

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
      {"\"Toko A\", \"Pelanggan\"", "Toko A", "customer", nullptr, nullptr, nullptr},
      {"Toko B,PEMASOK,,0812", "Toko B", "supplier", nullptr, "0812", nullptr},
      {"Solo", "Solo", "both", nullptr, nullptr, nullptr},
      {"\"Sinar, CV\",customer", "Sinar", "both", "customer", nullptr, nullptr},
      {"Lengkap,supplier,a@b.id,021,Jl. Merdeka 1,lebih,lagi", "Lengkap", "supplier", "a@b.id", "021", "Jl. Merdeka 1"},
      {"Vendor,vendor", "Vendor", "both", nullptr, nullptr, nullptr},
      {",customer", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"   ", nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // A byte-order mark, CRLF line ends and no final line feed.
  std::string text = "\xEF\xBB\xBFnama,tipe,email,telepon,alamat\r\n";
  for (const ContactRow& r : rows) text += std::string(r.line) + "\r\n";
  text += "\"\",supplier";

  const json result = import("import_contacts_csv", text);
  EXPECT_EQ(result["imported"], 6);
  EXPECT_EQ(result["skipped"], 2) << "an empty name and a name of quotes only";
  EXPECT_TRUE(result["errors"].empty());
  // The imported rows are named, for their records to travel to the other devices.
  ASSERT_EQ(result["ids"].size(), 6u);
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
      {"Kopi;KP-01;Minuman;kg;1.500.000;2.000.000;10.000", "Kopi", "KP-01", "Minuman", "kg", 1500000, 2000000, 10000},
      {"Teh,TH-01,,pak,12.5,12,5", "Teh", "TH-01", nullptr, "pak", 125, 12, 5},
      {"Gula", "Gula", nullptr, nullptr, "pcs", 0, 0, 0},
      {"Garam,,,", "Garam", nullptr, nullptr, "", 0, 0, 0},
      {"\"Roti, Tawar\",x", "Roti", "Tawar", "x", "pcs", 0, 0, 0},
      {"Susu, Murni;S-1", "Susu, Murni", "S-1", nullptr, "pcs", 0, 0, 0},
      {"Minyak,,,liter,5000,3,1e3,abaikan", "Minyak", nullptr, nullptr, "liter", 5000, 3, 1000},
      {"Tepung,,,\" kg \",+7,\"8\", 9", "Tepung", nullptr, nullptr, " kg ", 7, 8, 9},
      {",,,,,,", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"\"\",x", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
      {"  \t ", nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
  };
  std::string text = "\xEF\xBB\xBFnama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\r\n";
  for (const ProductRow& r : rows) text += std::string(r.line) + "\r\n";
  // The number rule reads nan, which is no figure the books can hold: that
  // line alone fails, under its own number.
  text += "Beras,,,kg,nan,1,1\n";
  const size_t beras_line = std::size(rows) + 2;
  // A price, cost or opening stock below zero is no figure a product can
  // have: refused under its own number, as a typed product would be.
  text += "Cuka,,,botol,100,-3,1\n";
  const size_t cuka_line = beras_line + 1;

  // A figure that is not a number is never read as 0: the row fails, naming
  // its column and what it held.
  const struct {
    const char* line;
    const char* error;
  } not_numbers[] = {
      {"Kecap,,,botol,abc,1,1", "Harga beli bukan angka: \"abc\""},
      {"Saus,,,botol,5x,1,1", "Harga beli bukan angka: \"5x\""},
      {"Minyak Goreng,,,liter,Rp 5000,3,1", "Harga beli bukan angka: \"Rp 5000\""},
      {"Sirup,,,botol,1,2y,1", "Harga jual bukan angka: \"2y\""},
      {"Madu,,,botol,1,2,tiga", "Stok bukan angka: \"tiga\""},
      {"Cengkeh,,,kg,1e,2,1", "Harga beli bukan angka: \"1e\""},
  };
  const size_t first_not_number_line = cuka_line + 1;
  for (const auto& n : not_numbers) text += std::string(n.line) + "\n";

  const json result = import("import_products_csv", text);
  EXPECT_EQ(result["imported"], 8);
  EXPECT_EQ(result["skipped"], 2);
  ASSERT_EQ(result["errors"].size(), 2u + std::size(not_numbers));
  for (size_t i = 0; i < std::size(not_numbers); ++i)
    EXPECT_EQ(result["errors"][2 + i],
              "Baris " + std::to_string(first_not_number_line + i) + ": " + not_numbers[i].error);
  for (const char* refused : {"Kecap", "Saus", "Minyak Goreng", "Sirup", "Madu", "Cengkeh"})
    EXPECT_EQ(count("products WHERE name = '" + std::string(refused) + "'"), 0) << refused;
  EXPECT_EQ(result["errors"][0].get<std::string>().rfind(
                "Baris " + std::to_string(beras_line) + ": Nilai tidak valid: bukan angka", 0),
            0u)
      << result["errors"][0];
  EXPECT_EQ(result["errors"][1].get<std::string>().rfind(
                "Baris " + std::to_string(cuka_line) + ": Harga jual tidak boleh negatif", 0),
            0u)
      << result["errors"][1];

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
      {"import_contacts_csv", "contacts", "nama,tipe"},
      {"import_products_csv", "products", "nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal"},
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
        text += "Nan,,,kg,nan,1,1\n";  // refused by the amount check, before any write
        expected_errors.push_back("Baris " + std::to_string(line) + ": Nilai tidak valid: bukan angka");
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
