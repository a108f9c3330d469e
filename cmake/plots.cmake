# The publication figures of the calibration tool, drawn with cairo (PNG and
# SVG). A layer of its own, zv_plots, so that the classic program does not
# depend on cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)
zorvek_layer(plots LINKS text LIBRARIES PkgConfig::CAIRO PNG::PNG)
