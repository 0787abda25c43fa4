// minisign signature verification (libsodium), for update packages.
//
// Invariant: `verify` accepts a package only when the key id of the signature
// equals the public key's, the signature over the package (legacy "Ed": the
// bytes; prehashed "ED": their BLAKE2b-512) verifies, and the global signature
// over signature ‖ trusted comment verifies. There is no unsigned fallback.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace brivel::shell::minisign {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Accepts the key line of a .pub file ("RW..."), a whole .pub file, or the
// base64 encoding of a whole .pub file. Throws brivel::Error when unusable.
PublicKey parse_public_key(const std::string& text);

// Throws brivel::Error with the reason when the package does not verify.
// `signature` is the text of a .minisig file, or its base64 encoding.
// Returns the trusted comment.
std::string verify(const PublicKey& key, const std::string& signature, const std::string& data);

std::optional<std::string> base64_decode(const std::string& text);

}  // namespace brivel::shell::minisign
