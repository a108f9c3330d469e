// Answers typed at the console.
//
// Read from a file or a pipe, answers are free-format values as in any text
// file, and an answer that cannot be read ends the program: the answers that
// follow would land on the wrong questions. Typed at a terminal, an answer
// is one line, and one that cannot be read (not a number, too few numbers on
// the line, a file that cannot be opened) is named in one line on the screen
// and the same question is asked again. The end of input and a recorded
// SIGINT or SIGTERM still end the program.
#pragma once

#include <string_view>
#include <vector>

#include "text/errors.hpp"
#include "text/interrupt.hpp"
#include "text/streams.hpp"

namespace zorvek {

// count reals, one line of them at a terminal (blank lines passed over).
std::vector<double> readAnswerValues(Console& console, int count, std::string_view item);
double readAnswerValue(Console& console, std::string_view item);
int readAnswerInteger(Console& console, std::string_view item);

// Whether a failure of one question is a typing error to be asked again:
// at a terminal, a keyboard answer that cannot be read, or a typed file
// name that cannot be opened; never the end of input or an interruption.
bool askAgainAfter(const Console& console, const InputError& error);
bool askAgainAfter(const Console& console, const FileError& error);
// The line that names the problem before the question is asked again.
void writeAskAgainLine(Console& console, const std::string& problem);

// Ask (prompt and read) until the answer can be read; askOnce writes the
// question and returns what it reads.
template <class AskOnce>
auto askUntilRead(Console& console, AskOnce askOnce) -> decltype(askOnce()) {
    for (;;) {
        try {
            return askOnce();
        } catch (const InputError& e) {
            if (!askAgainAfter(console, e)) throw;
            writeAskAgainLine(console, e.item() + ": " + e.cause());
        } catch (const FileError& e) {
            if (!askAgainAfter(console, e)) throw;
            writeAskAgainLine(console, e.what());
        }
    }
}

}  // namespace zorvek
