// Compiled by ctest, not linked: with ZORVEK_BAD_LAYOUT the layout constant is
// malformed (an F field without its decimals) and must not compile; without
// it the same call with a sound layout must.
#include "text/layout.hpp"

#ifdef ZORVEK_BAD_LAYOUT
constexpr const char* layout = "5X,'T =',F7";
#else
constexpr const char* layout = "5X,'T =',F7.1";
#endif

void writeOne(zorvek::TextTarget& target) { zorvek::writeLayout(target, layout, {1.5}); }
