// File reads, the audit log and the organization, through the bridge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ai/bedrock_provider.hpp"
#include "ai/provider.hpp"
#include "commands/core/audit.hpp"
#include "support.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"

namespace brivel {
namespace {

using testing::BooksTest;
using json = nlohmann::json;

// Checks commands that the rest of the program builds on: reading files, creating and deleting an
// organization, and listing the audit log, with timestamps and the choice of AI provider tested
// directly. File reads go through the same bridge as the database commands but must not depend on
// the database. The clock and the log sink are shared by the whole process, so a test that sets
// one has to put it back before it ends.
class FileReads : public BooksTest {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    auto path = dir_.path() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned. Binary mode keeps line ends and odd bytes as
    // given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

TEST_F(FileReads, BytesAndText) {
  EXPECT_EQ(ok("read_file_bytes", {{"path", write("empty", "")}}), json::array());
  EXPECT_EQ(ok("read_file_text", {{"path", write("empty2", "")}}), "");
  // The length is passed because the bytes start with a NUL, where a plain C string would end at
  // once. The last byte must come back as 255, not as a negative number.
  EXPECT_EQ(ok("read_file_bytes", {{"path", write("three", std::string("\x00\x7f\xff", 3))}}), json({0, 127, 255}));
  // The byte-order mark and CRLF stay as they are.
  const std::string bom_text = "\xEF\xBB\xBFNama;Harga\r\nKopi;5000\r\n";
  EXPECT_EQ(ok("read_file_text", {{"path", write("bom.csv", bom_text)}}), bom_text);
}

TEST_F(FileReads, Failures) {
  // In UTF-8 the byte E9 opens a sequence of three bytes, and here nothing follows it, so the text
  // read must fail while the byte read still returns the four bytes.
  const std::string latin1 = write("latin1.txt", "caf\xE9");
  EXPECT_EQ(err("read_file_text", {{"path", latin1}}), "Gagal baca file: isi file bukan teks UTF-8 yang valid");
  EXPECT_EQ(ok("read_file_bytes", {{"path", latin1}}).size(), 4u);

  EXPECT_EQ(err("read_file_bytes", {{"path", (dir_.path() / "missing").string()}}),
            "Gagal baca file: file atau folder tidak ditemukan (galat sistem 2)");
  // On Linux a folder can be opened but not read, which gives system error 21 rather than a
  // failure to find the path.
  EXPECT_EQ(err("read_file_text", {{"path", dir_.path().string()}}),
            "Gagal baca file: path itu adalah folder, bukan file (galat sistem 21)");
  // A link that leads round in a circle is named as such, in the page's language.
  const std::filesystem::path loop = dir_.path() / "putar";
  // The link points at itself, so resolving it never reaches a file and Linux gives up with error
  // 40.
  std::filesystem::create_symlink(loop, loop);
  EXPECT_EQ(
      err("read_file_bytes", {{"path", loop.string()}}),
      "Gagal baca file: terlalu banyak tautan simbolik bertingkat (mungkin tautan yang berputar) (galat sistem 40)");
  // A number where a path belongs is refused by its argument name; just that part of the message
  // is matched.
  EXPECT_NE(err("read_file_bytes", {{"path", 42}}).find("kolom \"path\""), std::string::npos);
}

TEST_F(FileReads, RefusesHugeFilesWithoutReadingThem) {
  auto path = dir_.path() / "huge.bin";
  { std::ofstream(path, std::ios::binary) << 'x'; }
  // Growing the file by its size alone writes no data, so the test stays quick. The size is
  // 67,108,865 bytes, one byte over 64 MiB.
  std::filesystem::resize_file(path, 64ull * 1024 * 1024 + 1);
  EXPECT_EQ(err("read_file_bytes", {{"path", path.string()}}).rfind("Gagal baca file: ", 0), 0u);
}

TEST_F(FileReads, WorkEvenWhenTheDatabaseIsPoisoned) {
  bridge_.add(
      "die", +[](db::Database& db) -> int {
        // The lock must still be held when the exception leaves the function: that is what marks
        // the database as poisoned for later callers.
        auto c = db.lock();
        throw std::runtime_error("boom");
      });
  err("die");
  EXPECT_EQ(err("get_organization"), "poisoned lock: another task failed inside");
  // The read succeeds after the database has refused a command, so it must not take the database
  // lock.
  EXPECT_EQ(ok("read_file_text", {{"path", write("a.txt", "ok")}}), "ok");
}

class Organizations : public BooksTest {};

TEST_F(Organizations, CreateGetAndRestoreById) {
  // Before any organization exists the reply is null, not an error.
  EXPECT_TRUE(ok("get_organization").is_null());
  json org = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "dagang"}}}});
  EXPECT_EQ(org["name"], "Toko Maju");
  EXPECT_EQ(org["currency"], "IDR");
  EXPECT_EQ(org["tax_regime"], "pph_final_05");
  EXPECT_EQ(org["fiscal_year_start"], 1);
  EXPECT_EQ(org["onboarding_complete"], true);
  // Both fields are expected to hold one and the same time, so creation may not read the clock
  // separately for each.
  EXPECT_EQ(org["created_at"], org["updated_at"]);
  EXPECT_EQ(count("accounts WHERE organization_id = '" + org["id"].get<std::string>() + "'"), 20);
  // The whole object is compared, so creation and reading must return the same fields with the
  // same values.
  EXPECT_EQ(ok("get_organization"), org);

  // Asking again with a stored id returns the stored row and writes nothing.
  json again = ok("create_organization", {{"input", {{"name", "Lain"}, {"business_type", "jasa"}, {"id", org["id"]}}}});
  EXPECT_EQ(again["name"], "Toko Maju");
  // Still 20 and not 40: the chart of accounts is not inserted a second time.
  EXPECT_EQ(count("accounts"), 20);

  // An id that is not stored yet is kept as given, and the organization gets its own chart of 20
  // accounts under it.
  json restored =
      ok("create_organization", {{"input", {{"name", "Cloud"}, {"business_type", "jasa"}, {"id", "cloud-1"}}}});
  EXPECT_EQ(restored["id"], "cloud-1");
  EXPECT_EQ(count("accounts WHERE organization_id = 'cloud-1'"), 20);
}

TEST_F(Organizations, FailedCreationLeavesNothing) {
  // The twelfth chart insert fails: neither the organization nor any account may remain.
  sql().exec(
      "CREATE TRIGGER fail_chart BEFORE INSERT ON accounts WHEN NEW.code = '4-1000' "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
  // The trigger's text reaches the caller unchanged, which shows that creation failed at the chart
  // and not earlier.
  EXPECT_EQ(err("create_organization", {{"input", {{"name", "X"}, {"business_type", "jasa"}}}}), "injected failure");
  EXPECT_EQ(count("organizations"), 0);
  EXPECT_EQ(count("accounts"), 0);
}

TEST_F(Organizations, DeleteUnknownIsRefused) {
  EXPECT_EQ(err("delete_organization", {{"organizationId", "nope"}}), "Organisasi tidak ditemukan.");
}

class AuditLog : public BooksTest {};

TEST_F(AuditLog, NewestFirstLimitedAndPerOrganization) {
  {
    // The inner block gives the connection back before the commands below ask for it.
    auto conn = db_->lock();
    // With 120 rows the default limit of 100 has something to cut off.
    for (int i = 0; i < 120; ++i)
      commands::audit::log_audit(*conn, "org-1", "create", "journal", std::nullopt, "Jurnal #" + std::to_string(i));
    commands::audit::log_audit(*conn, "org-2", "create", "contact", std::string("c-1"), "Kontak: Budi");
  }
  json rows = ok("list_audit_log", {{"organizationId", "org-1"}});
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows[0]["description"], "Jurnal #119");
  EXPECT_TRUE(rows[0]["entity_id"].is_null());
  EXPECT_TRUE(rows[0]["user_id"].is_null());
  // The rows are written back to back, yet their timestamps must differ strictly, or newest first
  // would not be a fixed order.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i - 1]["timestamp"], rows[i]["timestamp"]);

  EXPECT_EQ(ok("list_audit_log", {{"organizationId", "org-1"}, {"limit", 200}}).size(), 120u);
  EXPECT_EQ(ok("list_audit_log", {{"organizationId", "org-1"}, {"limit", 0}}).size(), 0u);
  // SQLite reads a negative LIMIT as no limit, so -1 returns all 120 rows while 0 returns none.
  EXPECT_EQ(ok("list_audit_log", {{"organizationId", "org-1"}, {"limit", -1}}).size(), 120u);
  json other = ok("list_audit_log", {{"organizationId", "org-2"}});
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]["entity_id"], "c-1");
  std::vector<std::string> keys;
  for (auto it = other[0].begin(); it != other[0].end(); ++it) keys.push_back(it.key());
  // Fixes the number of fields in an audit row, so adding or dropping one shows up here.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(Timestamps, Rfc3339WithNumericOffsetAndMinimalFraction) {
  using namespace std::chrono;
  struct Case {
    int64_t ns;
    const char* text;
  };
  // The fraction is left out when zero and otherwise takes three, six or nine digits, whichever is
  // the shortest that loses nothing: 123,456,000 ns needs six, a single nanosecond needs nine.
  const Case cases[] = {
      {0, "2025-03-01T23:30:00+00:00"},
      {500'000'000, "2025-03-01T23:30:00.500+00:00"},
      {123'456'000, "2025-03-01T23:30:00.123456+00:00"},
      {1, "2025-03-01T23:30:00.000000001+00:00"},
  };
  const auto base = *clock::parse_rfc3339("2025-03-01T23:30:00Z");
  for (const Case& c : cases) {
    // The cast goes to the tick of the system clock, so the case of 1 ns holds only where that
    // tick is a nanosecond.
    EXPECT_EQ(clock::to_rfc3339(base + duration_cast<system_clock::duration>(nanoseconds(c.ns))), c.text);
  }
  clock::set_fixed(base);
  EXPECT_EQ(clock::today(), "2025-03-01");
  // Unpins the clock for the tests that follow. The check before it is an EXPECT, so this line
  // runs even if that check fails.
  clock::set_fixed(std::nullopt);
}

TEST(Provider, ChoiceFromTheEnvironmentValue) {
  std::vector<std::string> lines;
  // The sink gathers log lines beside the replies, since the choice of provider is also reported
  // in the log.
  log::set_sink([&](const std::string& target, const std::string& line) { lines.push_back(target + ": " + line); });
  EXPECT_EQ(ai::choose_provider(nullptr)->provider_name(), "Lokal (Offline)");
  // A value that is not valid UTF-8 counts as unset and falls back to the local provider.
  EXPECT_EQ(ai::choose_provider("caf\xE9")->provider_name(), "Lokal (Offline)");
  auto empty = ai::choose_provider("");
  EXPECT_EQ(empty->provider_name(), "Cloud (Brivel Server)");
  // The trailing slashes are dropped from the address the provider uses, as the answer shows, but
  // the log line further down keeps the value as it was given.
  auto cloud = ai::choose_provider("https://ai.example//");
  auto answer = cloud->ask_advisor({});
  EXPECT_EQ(answer.answer,
            "[Server belum terhubung]\n\nPastikan server berjalan di: https://ai.example\n\nSet VELMOR_API_URL untuk "
            "mengkonfigurasi.");
  EXPECT_EQ(answer.suggestions, std::vector<std::string>{"Hubungkan ke https://ai.example"});
  EXPECT_EQ(ai::bedrock_provider::CloudProvider("///").base_url(), "");
  // The sink refers to a local vector, so it must be removed before the test returns.
  log::set_sink(nullptr);
  // One line for each of the four calls to choose_provider; building a CloudProvider directly logs
  // nothing.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "project_velmor_lib: AI Provider: Local Stub (set VELMOR_API_URL to enable cloud AI)");
  EXPECT_EQ(lines[3], "project_velmor_lib: AI Provider: Cloud (https://ai.example//)");
}

}  // namespace
}  // namespace brivel
