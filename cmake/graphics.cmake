# Libraries of the graphics subsystem: libpng for the plot images. The plot
# window uses SDL2 when its headers are found, but the library is not linked:
# the program loads it (dlopen) only when it opens a window, so that a
# scripted session never loads the display stack (X11, Wayland, D-Bus, audio)
# that SDL2 pulls in. The headers give the types only.
set(ZORVEK_GRAPHICS_LIBS PNG::PNG)
if(SDL2_FOUND)
  target_compile_definitions(zv_graphics PRIVATE ZORVEK_HAVE_SDL2=1)
  target_include_directories(zv_graphics PRIVATE ${SDL2_INCLUDE_DIRS})
  list(APPEND ZORVEK_GRAPHICS_LIBS ${CMAKE_DL_LIBS})
endif()
target_link_libraries(zv_graphics PUBLIC ${ZORVEK_GRAPHICS_LIBS})

# The font of the plot texts: an 8 x 16 console font of console-setup-linux,
# turned at build time into a table of the 256 glyphs of code page 437.
set(ZORVEK_PLOT_FONT /usr/share/consolefonts/Uni2-VGA16.psf.gz CACHE FILEPATH
    "8x16 PSF console font (package console-setup-linux) for the texts of the plots")
if(NOT EXISTS "${ZORVEK_PLOT_FONT}")
  message(FATAL_ERROR "The plot font ${ZORVEK_PLOT_FONT} is missing: install the Debian package "
                      "console-setup-linux (scripts/setup.sh) or set ZORVEK_PLOT_FONT to an 8x16 PSF font.")
endif()
find_package(ZLIB REQUIRED)
find_package(Iconv REQUIRED)
add_executable(zorvek_make_font src/graphics/tools/make_font.cpp)
target_link_libraries(zorvek_make_font PRIVATE ZLIB::ZLIB Iconv::Iconv)
set(ZORVEK_FONT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/font_glyphs.cpp)
add_custom_command(
  OUTPUT ${ZORVEK_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND zorvek_make_font ${ZORVEK_PLOT_FONT} ${ZORVEK_FONT_SOURCE}
  DEPENDS zorvek_make_font ${ZORVEK_PLOT_FONT}
  COMMENT "Generating the plot font from ${ZORVEK_PLOT_FONT}"
  VERBATIM)
target_sources(zv_graphics PRIVATE ${ZORVEK_FONT_SOURCE})
