# Libraries of the graphics subsystem: libpng for the plot images, SDL2 (when
# found) for the plot window.
set(ZORVEK_GRAPHICS_LIBS PNG::PNG)
if(SDL2_FOUND)
  target_compile_definitions(zv_graphics PRIVATE ZORVEK_HAVE_SDL2=1)
  if(TARGET SDL2::SDL2)
    list(APPEND ZORVEK_GRAPHICS_LIBS SDL2::SDL2)
  else()
    target_include_directories(zv_graphics PRIVATE ${SDL2_INCLUDE_DIRS})
    list(APPEND ZORVEK_GRAPHICS_LIBS ${SDL2_LIBRARIES})
  endif()
endif()
target_link_libraries(zv_graphics PUBLIC PNG::PNG)
