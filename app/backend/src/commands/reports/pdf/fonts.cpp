/*
 * Loads the report faces, checks them with FreeType, copies them into a private temporary folder
 * and builds a pango font map over just those files. load does all of this and gives the result to
 * a FontFamily, whose destructor takes down the map and then the folder. for_export hands out one
 * cached family, or a new one per call while a font directory is set, under a lock the caller
 * keeps while rendering.
 */
#include "commands/reports/pdf/fonts.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>
#include FT_FREETYPE_H

#include "util/error.hpp"

namespace brivel::pdf {

namespace {

// Guards g_font_directory, and is held only while the path is set, copied or tested.
std::mutex g_override_mutex;
std::optional<std::filesystem::path> g_font_directory;

[[noreturn]] void font_error(const std::string& reason) { throw Error("Font error: " + reason); }

// FreeType's own texts for its error codes (the library is usually built
// without them).
const char* freetype_message(FT_Error code) {
#undef FTERRORS_H_
// Including FT_ERRORS_H again with these macros turns each error definition into a {code, text}
// row of the table below. The guard is undefined first, or the second include would be empty.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
  static const struct {
    int code;
    const char* text;
  } kMessages[] =
#include FT_ERRORS_H
      for (const auto& m : kMessages) {
    if (m.text != nullptr && m.code == code) return m.text;
  }
  return "unknown FreeType error";
}

void check_face(FT_Library library, const std::string& bytes) {
  FT_Face face = nullptr;
  const FT_Error err = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                          static_cast<FT_Long>(bytes.size()), 0, &face);
  if (err != 0) font_error(freetype_message(err));
  // Read before FT_Done_Face, which frees the face.
  const bool scalable = FT_IS_SCALABLE(face);
  FT_Done_Face(face);
  if (!scalable) font_error("The font is not scalable");
}

std::string read_face_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) font_error("Failed to open font file " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) font_error("Failed to open font file " + path.string());
  return bytes;
}

void write_private_file(const std::filesystem::path& path, const std::string& bytes) {
  // O_EXCL makes an already existing file an error instead of writing into it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) font_error(std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      font_error(std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) font_error(std::strerror(errno));
}

}  // namespace

// Affects later loads only; families already handed out keep their faces.
void set_font_directory_for_testing(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(g_override_mutex);
  g_font_directory = std::move(dir);
}

std::unique_ptr<FontFamily> FontFamily::load() {
  std::optional<std::filesystem::path> directory;
  {
    std::lock_guard<std::mutex> lock(g_override_mutex);
    directory = g_font_directory;
  }

  std::vector<std::string> faces;
  {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) font_error("FreeType could not start");
    // Ends FreeType on every way out of the block, including a throw from check_face.
    struct Done {
      FT_Library l;
      ~Done() { FT_Done_FreeType(l); }
    } done{library};
    for (size_t i = 0; i < kFontFaces.size(); ++i) {
      std::string bytes;
      if (directory) {
        bytes = read_face_file(*directory / (std::string(kFontFileFamily) + "-" + std::string(kFontFaces[i]) + ".ttf"));
      } else {
        bytes = std::string(embedded_face(static_cast<int>(i)));
      }
      // All faces pass before the folder is made, so an unusable one leaves nothing on disk.
      check_face(library, bytes);
      faces.push_back(std::move(bytes));
    }
  }

  // Owned from the start, so a throw further down runs the destructor, which removes the map and
  // folder made so far.
  std::unique_ptr<FontFamily> family(new FontFamily());
  std::string pattern = (std::filesystem::temp_directory_path() / "brivel-fonts-XXXXXX").string();
  // mkdtemp fills in the X's in place, so `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) font_error(std::strerror(errno));
  family->folder_ = pattern;

  FcConfig* config = FcConfigCreate();
  if (config == nullptr) font_error("fontconfig could not start");
  struct ConfigRef {
    FcConfig* c;
    ~ConfigRef() { FcConfigDestroy(c); }
  } config_ref{config};
  for (size_t i = 0; i < faces.size(); ++i) {
    const std::filesystem::path file =
        family->folder_ / (std::string(kFontFileFamily) + "-" + std::string(kFontFaces[i]) + ".ttf");
    write_private_file(file, faces[i]);
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      font_error("fontconfig could not read " + file.filename().string());
    }
  }

  // The FreeType kind is asked for by name because the cast below needs a map built on fontconfig.
  family->map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (family->map_ == nullptr) font_error("no FreeType font map");
  // The map keeps its own reference to the configuration.
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(family->map_), config);
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(family->map_), 72.0);
  return family;
}

std::shared_ptr<const FontFamily> FontFamily::for_export(std::unique_lock<std::mutex>& hold) {
  static std::mutex shared_mutex;
  static std::shared_ptr<const FontFamily> shared;
  // Taken before `shared` is touched and left with the caller. A thread that still holds it from
  // an earlier call would block on itself here.
  hold = std::unique_lock<std::mutex>(shared_mutex);
  // The override lock must be released before load, which takes the same non-recursive mutex.
  bool from_folder = false;
  {
    std::lock_guard<std::mutex> lock(g_override_mutex);
    from_folder = g_font_directory.has_value();
  }
  if (from_folder) return load();
  // If load throws, `shared` stays empty and the next call tries again.
  if (!shared) shared = load();
  return shared;
}

FontFamily::~FontFamily() {
  if (map_ != nullptr) {
    // Drops the map's caches, which hold the fonts that hold the map.
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(map_));
    g_object_unref(map_);
  }
  // Comes after the map, whose fonts are read from this folder. Errors are ignored because a
  // destructor must not throw.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace brivel::pdf
