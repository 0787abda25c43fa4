/*
 * Decides whether an update package carries a valid minisign signature for a given public key,
 * using libsodium. parse_public_key turns configured text into a key id and an Ed25519 key, and
 * verify takes that key together with the signature text and the package bytes. Both first pass
 * their text through unwrap and lines_of, then base64_decode the lines that carry binary data.
 * verify works from cheap format checks to the package signature and last the global signature,
 * throwing at the first that fails, so a returned trusted comment has passed them all.
 */
#include "shell/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "util/error.hpp"

namespace brivel::shell::minisign {

namespace {

const char* kPrefix = "Tanda tangan pembaruan tidak valid: ";

[[noreturn]] void refuse(const std::string& why) { throw Error(kPrefix + why); }

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure and calling this before each use is harmless.
void ensure_sodium() {
  if (sodium_init() < 0) throw Error("libsodium tidak dapat dimulai");
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Trailing empty lines are dropped, so "a\r\nb\n\n" gives {"a", "b"} and a final newline does not
// disturb the exact line count verify needs. Empty lines in the middle are kept and do count.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// A .minisig text given as its base64 encoding is unwrapped; any other text is
// taken as is.
std::string unwrap(const std::string& text) {
  std::string t = trim(text);
  // Only a single line can be the wrapped form. A bare key line is valid base64 too, but its bytes
  // do not start with the comment header, so the text itself is returned.
  if (t.find('\n') == std::string::npos && !starts_with(t, "untrusted comment:")) {
    if (auto decoded = base64_decode(t)) {
      if (starts_with(*decoded, "untrusted comment:")) return *decoded;
    }
  }
  return t;
}

}  // namespace

std::optional<std::string> base64_decode(const std::string& text) {
  ensure_sodium();
  std::string t = trim(text);
  // Four characters carry three bytes; the extra 3 covers a length that is not a multiple of four,
  // and keeps the buffer non-empty for empty text.
  std::vector<unsigned char> out(t.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // With an end pointer supplied, libsodium stops at the first foreign character and still reports
  // success. Comparing that pointer with the end of the text is what rejects trailing junk.
  if (sodium_base642bin(out.data(), out.size(), t.data(), t.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != t.data() + t.size())
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

PublicKey parse_public_key(const std::string& text) {
  std::string body = unwrap(text);
  std::string key_line;
  for (const std::string& line : lines_of(body)) {
    std::string l = trim(line);
    // The first line that is neither blank nor a comment is taken as the key; anything after it is
    // ignored.
    if (l.empty() || starts_with(l, "untrusted comment:")) continue;
    key_line = l;
    break;
  }
  if (key_line.empty()) throw Error("Kunci publik pembaruan belum diatur");
  auto raw = base64_decode(key_line);
  // The layout is 2 algorithm bytes, 8 key id bytes and 32 key bytes, 42 in all, which gives the
  // copy offsets 2 and 10 below.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    throw Error("Kunci publik pembaruan tidak valid");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::string verify(const PublicKey& key, const std::string& signature, const std::string& data) {
  ensure_sodium();
  std::vector<std::string> lines = lines_of(unwrap(signature));
  if (lines.size() != 4 || !starts_with(lines[0], "untrusted comment:") || !starts_with(lines[2], "trusted comment: "))
    refuse("format berkas tanda tangan tidak dikenal");

  auto sig = base64_decode(lines[1]);
  // 2 + 8 + 64 = 74 bytes; the size must be settled before the reads at offsets 2 and 10.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) refuse("baris tanda tangan rusak");
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") refuse("algoritma tanda tangan tidak dikenal");
  // Compared before the signature itself, so a package signed with another key gets its own
  // message instead of a content mismatch.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) refuse("ditandatangani dengan kunci lain");
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int ok;
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    // The output length is an input to BLAKE2b, so the full 64 bytes must be requested; a shorter
    // hash would not be a prefix of this one.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(sig_bytes, hash, sizeof hash, key.key.data());
  } else {
    ok = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                     key.key.data());
  }
  if (ok != 0) refuse("isi paket tidak cocok dengan tanda tangan");

  const std::string trusted = lines[2].substr(std::strlen("trusted comment: "));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) refuse("tanda tangan global rusak");
  // Only the 64 raw signature bytes go in, without algorithm and key id, followed by the comment
  // text after its prefix. This ties the comment to this one package signature.
  std::string signed_part(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  signed_part += trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.key.data()) != 0)
    refuse("komentar tepercaya telah diubah");
  return trusted;
}

}  // namespace brivel::shell::minisign
