# The PDF report export: cairo's PDF surface draws the pages, pango breaks the
# lines over a private fontconfig configuration, FreeType checks the fonts.
# The four Liberation Sans faces in fonts/ are built into the program, so an
# installed program never reads the source tree; a missing face stops the build.

pkg_check_modules(BRIVEL_PDF REQUIRED IMPORTED_TARGET cairo cairo-pdf pangocairo pangoft2 fontconfig freetype2)
target_link_libraries(brivel_core PRIVATE PkgConfig::BRIVEL_PDF)

get_filename_component(BRIVEL_PDF_FONT_DIR "${CMAKE_CURRENT_LIST_DIR}/../fonts" ABSOLUTE)
set(BRIVEL_PDF_FONT_FILES
  ${BRIVEL_PDF_FONT_DIR}/LiberationSans-Regular.ttf
  ${BRIVEL_PDF_FONT_DIR}/LiberationSans-Bold.ttf
  ${BRIVEL_PDF_FONT_DIR}/LiberationSans-Italic.ttf
  ${BRIVEL_PDF_FONT_DIR}/LiberationSans-BoldItalic.ttf)
foreach(font ${BRIVEL_PDF_FONT_FILES})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "PDF export: font file missing: ${font}")
  endif()
endforeach()
# The assembler pulls the files in with .incbin; rebuild when a face changes.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../src/commands/reports/pdf/fonts_embedded.cpp PROPERTIES
  COMPILE_DEFINITIONS "BRIVEL_PDF_FONT_DIR=\"${BRIVEL_PDF_FONT_DIR}\""
  OBJECT_DEPENDS "${BRIVEL_PDF_FONT_FILES}")
