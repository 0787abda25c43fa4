/*
 * Turns a system error number into an Indonesian phrase that ends with the number itself. A lookup
 * gives a fixed phrase or null, and the public function joins that phrase, or a general one when
 * there is none, with the number, so a code without its own phrase still yields a usable text.
 */
#include "util/os_error.hpp"

#include <cerrno>

namespace brivel::os_error {

namespace {

// The phrases are string literals, so the returned pointer stays valid for the whole run. Null
// means the code has no phrase of its own.
const char* describe(int err) {
  switch (err) {
    case ENOENT: return "file atau folder tidak ditemukan";
    case ENOTDIR: return "salah satu bagian path bukan folder";
    case EISDIR: return "path itu adalah folder, bukan file";
    case EACCES:
    case EPERM: return "izin ditolak";
    case EROFS: return "sistem file hanya dapat dibaca";
    case ELOOP: return "terlalu banyak tautan simbolik bertingkat (mungkin tautan yang berputar)";
    case ENAMETOOLONG: return "nama file terlalu panjang";
    case ENOSPC: return "disk penuh";
    case EDQUOT: return "kuota disk habis";
    case EEXIST: return "file sudah ada";
    case EBUSY: return "file sedang dipakai";
    case ETXTBSY: return "file program sedang dijalankan";
    case EMFILE:
    case ENFILE: return "terlalu banyak file terbuka";
    case ENOMEM: return "memori tidak cukup";
    case EIO: return "kesalahan baca/tulis pada perangkat";
    case EXDEV: return "file tidak dapat dipindahkan antarperangkat";
    case EFBIG: return "file terlalu besar";
    case EINVAL: return "argumen tidak valid";
    case ENXIO:
    case ENODEV: return "perangkat tidak tersedia";
    case EAGAIN: return "sumber daya sementara tidak tersedia";
    case EADDRINUSE: return "alamat sudah dipakai";
    default: return nullptr;
  }
}

}  // namespace

std::string text(int err) {
  const char* what = describe(err);
  const std::string number = "(galat sistem " + std::to_string(err) + ")";
  // Null is tested first because a std::string must not be built from a null pointer.
  return what != nullptr ? std::string(what) + " " + number : "kesalahan sistem " + number;
}

}  // namespace brivel::os_error
