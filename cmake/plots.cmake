# The publication figures of the calibration tool, drawn with cairo (PNG and
# SVG). A library of their own, zorvek_plots, so that the classic program and
# the core library do not depend on cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)
file(GLOB ZORVEK_PLOTS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/plots/*.cpp)
zorvek_subsystem(zv_plots ${ZORVEK_PLOTS_SOURCES})
target_link_libraries(zv_plots PUBLIC PkgConfig::CAIRO)
add_library(zorvek_plots STATIC $<TARGET_OBJECTS:zv_plots>)
target_include_directories(zorvek_plots PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(zorvek_plots PUBLIC PkgConfig::CAIRO)
