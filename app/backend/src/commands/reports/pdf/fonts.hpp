// The report font family: Liberation Sans in its four faces.
//
// Owns loading the faces (once for the built-in ones, for each export when
// a test folder provides them). Invariants: every face is read and
// checked by FreeType before any page is laid out, in the order Regular,
// Bold, Italic, BoldItalic, and the first unusable face stops the export with
// "Font error: {}"; text is shaped only with these faces, through a private
// fontconfig configuration that holds nothing else, so the output never
// depends on the fonts installed on the computer.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

struct _PangoFontMap;

namespace brivel::pdf {

// File names are "{family}-{face}.ttf".
inline constexpr std::string_view kFontFileFamily = "LiberationSans";
// The family name inside the files, as fontconfig and pango know it.
inline constexpr const char* kFontFamily = "Liberation Sans";
inline constexpr std::array<std::string_view, 4> kFontFaces = {"Regular", "Bold", "Italic", "BoldItalic"};

// The bytes of face `index` (order of kFontFaces) as built into the program.
std::string_view embedded_face(int index);

// Tests only: read the faces from "{dir}/LiberationSans-{face}.ttf" instead
// of the built-in copies (nullopt goes back to the built-in copies).
void set_font_directory_for_testing(std::optional<std::filesystem::path> dir);

class FontFamily {
 public:
  // Reads and checks the four faces and builds the private font map.
  // Throws brivel::Error("Font error: ...") with the reason.
  static std::unique_ptr<FontFamily> load();
  // The family an export renders with, held by `hold` (one export at a time
  // uses a shared font map). The built-in faces never change while the
  // program runs, so they are loaded and checked once and shared; faces read
  // from a test folder are loaded afresh for every export.
  static std::shared_ptr<const FontFamily> for_export(std::unique_lock<std::mutex>& hold);
  ~FontFamily();
  FontFamily(const FontFamily&) = delete;
  FontFamily& operator=(const FontFamily&) = delete;

  _PangoFontMap* font_map() const { return map_; }

 private:
  FontFamily() = default;
  // fontconfig only reads fonts from files: a private 0700 folder holds the
  // faces for the life of this object.
  std::filesystem::path folder_;
  _PangoFontMap* map_ = nullptr;
};

}  // namespace brivel::pdf
