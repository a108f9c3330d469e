// Compiled by ctest as a source of one layer, not linked: it includes
// ZORVEK_LAYER_CHECK_HEADER, a header of another layer, with the include
// trees the layer's own sources get. A header of a layer below compiles; one
// of a layer above or beside is not found, and the build fails.
#include ZORVEK_LAYER_CHECK_HEADER
