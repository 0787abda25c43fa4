// The report fonts, built into the program from app/backend/fonts at compile
// time (the build defines BRIVEL_PDF_FONT_DIR). Each face is a begin/end pair
// of read-only symbols around the file's exact bytes.
#include "commands/reports/pdf/fonts.hpp"

#ifndef BRIVEL_PDF_FONT_DIR
#error "BRIVEL_PDF_FONT_DIR must name the directory holding the LiberationSans-*.ttf files"
#endif

// The alignment directive stands before the begin label, so padding between two faces falls after
// the previous end label and never counts in a size: end minus begin is exactly the file's length.
#define BRIVEL_FONT_BLOB(sym, file)         \
  ".balign 16\n"                            \
  ".global " #sym "_begin\n" #sym           \
  "_begin:\n"                               \
  ".incbin \"" BRIVEL_PDF_FONT_DIR "/" file \
  "\"\n"                                    \
  ".global " #sym "_end\n" #sym "_end:\n"

// The closing .popsection returns the assembler to the section it was in; without it, whatever the
// compiler emits next would land among the fonts.
__asm__(".pushsection .rodata.brivel_pdf_fonts,\"a\",@progbits\n" BRIVEL_FONT_BLOB(brivel_pdf_font_regular,
                                                                                   "LiberationSans-Regular.ttf")
            BRIVEL_FONT_BLOB(brivel_pdf_font_bold, "LiberationSans-Bold.ttf")
                BRIVEL_FONT_BLOB(brivel_pdf_font_italic, "LiberationSans-Italic.ttf")
                    BRIVEL_FONT_BLOB(brivel_pdf_font_bold_italic, "LiberationSans-BoldItalic.ttf") ".popsection\n");

extern "C" {
// C linkage keeps these names equal to the assembler labels. They are arrays because the symbol's
// address is the data; declared as pointers, they would read the font's first bytes as an address.
extern const unsigned char brivel_pdf_font_regular_begin[], brivel_pdf_font_regular_end[];
extern const unsigned char brivel_pdf_font_bold_begin[], brivel_pdf_font_bold_end[];
extern const unsigned char brivel_pdf_font_italic_begin[], brivel_pdf_font_italic_end[];
extern const unsigned char brivel_pdf_font_bold_italic_begin[], brivel_pdf_font_bold_italic_end[];
}

namespace brivel::pdf {

namespace {
// A view without a copy: the bytes live as long as the program. No NUL ends them, so readers must
// go by the size.
std::string_view blob(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}
}  // namespace

// Bit 0 of the index picks bold and bit 1 italic, so 3 (1 + 2) is bold italic. An index outside 0
// to 3 gives an empty view.
std::string_view embedded_face(int index) {
  switch (index) {
    case 0: return blob(brivel_pdf_font_regular_begin, brivel_pdf_font_regular_end);
    case 1: return blob(brivel_pdf_font_bold_begin, brivel_pdf_font_bold_end);
    case 2: return blob(brivel_pdf_font_italic_begin, brivel_pdf_font_italic_end);
    case 3: return blob(brivel_pdf_font_bold_italic_begin, brivel_pdf_font_bold_italic_end);
    default: return {};
  }
}

}  // namespace brivel::pdf
