#pragma once

#include <QString>

namespace cuemora {

// The most of a text the operator typed that a message quotes: a box that quotes a pasted page
// grows taller than the screen and hides its own OK button.
constexpr qsizetype kMostQuotedCharacters = 40;

// `text` as a message quotes it: whole when short, else its first characters followed by "…".
// A line break in the quoted part becomes a blank, so that one quote is one line of the box.
QString quotedInMessage(const QString& text, qsizetype most = kMostQuotedCharacters);

} // namespace cuemora
