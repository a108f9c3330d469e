// Bytes of outside text (station and well names, tokens, file names) as the
// program cuts and shows them. Names are taken as UTF-8 where they are valid
// UTF-8 and as single bytes where they are not (an old Latin-1 file).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek {

// Length of the valid UTF-8 sequence that starts at text[at], or 0 when the
// bytes there are not one (a stray continuation byte, a cut or overlong
// sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// The longest cut of text at most limit bytes long that ends on a character
// boundary: a valid UTF-8 sequence that would be split by the cut at limit
// is left out whole. Bytes that are not valid UTF-8 count one each.
std::size_t characterBoundary(std::string_view text, std::size_t limit);

// Text as a message shows it: control bytes (also DEL and the C1 controls
// U+0080-U+009F) and bytes that are not valid UTF-8 as \xNN, everything else
// as it stands.
std::string printable(std::string_view text);

}  // namespace zorvek
