// The system's error numbers in the page's language.
//
// strerror() speaks English (and the C library's locale, which the program
// never sets), and its text reached the page behind Indonesian prefixes. Every
// reply that reports a failed system call words it here instead.
#pragma once

#include <string>

namespace brivel::os_error {

// "file atau folder tidak ditemukan (galat sistem 2)": a sentence fragment
// for `err`, the number kept so a support question can name it.
std::string text(int err);

}  // namespace brivel::os_error
