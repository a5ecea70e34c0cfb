// Both ends of the value's road: the variable's current value brought onto
// the input line, cleaned of what a SET command cannot hold, and the edited
// text written back as a one-line batch file "SET NAME=value".
#pragma once

#include <cstdint>

#include "line_capacity.hpp"

// Room for a value with every percent sign doubled: twice the editor's line
// and the terminator.
constexpr int32_t DoubledCapacity = 2 * (LineCapacity - 1) + 1;

namespace setline {

// Whether a value may hold "<", ">" and "|". Where the SET line is read by
// a batch file, which acts on them there and wherever %NAME% is expanded,
// they are removed from a loaded value and cannot be typed; a POSIX shell
// function takes the line as text.
bool valueMayHoldRedirections();

// Whether the name and value need a caret before each character cmd.exe
// acts on ("^", "&", "<", ">", "|" and the double quote) to reach the
// variable as typed.
bool needsCaretEscapes();

// Fills `value` (LineCapacity bytes) from the environment variable `name`:
// forbidden characters removed (the redirections only where a value cannot
// hold them), doubled percent signs reduced. A value longer than the buffer
// is brought in as its first 2048 bytes (whole characters) after cleaning
// and reduction, so that any line envask wrote comes back as it was.
void loadValue(const char* name, char* value);

// Writes "SET name=value" and a line break to the open output file, every
// percent sign of the value doubled, and closes the file. Nothing is cut: a
// line of 2040 signs is written as 4080.
// Where the SET line goes to cmd.exe, "^", "&", "<", ">", "|" and the
// double quote in the name and the value get a caret in front as well.
void writeSetLine(const char* name, const char* value);

// Copies `source` into `target` (room for `capacity` bytes, terminator
// included) without the codes 1..31 and, unless `keepRedirections`, without
// "<", ">" and "|", until the target is full; the rest of the source is not
// looked at. In `utf8` text the C1 controls go too, and the target ends with
// a whole character (its combining marks included) rather than part of one.
void removeForbiddenCharacters(const char* source, char* target, int32_t capacity, bool keepRedirections,
                               bool utf8);

// The bytes of the longest start of `text`, at most `limit`, that ends
// between two characters (in UTF-8 a character takes its combining marks
// along); `limit` itself in single-byte text.
int32_t wholeCharactersWithin(const char* text, int32_t limit, bool utf8);

// Every run of n percent signs becomes one of n/2 signs, rounded up.
void reducePercentSigns(char* buffer);

// Writes `source` into `target` with every percent sign doubled, and with
// `caretEscapes` a caret in front of each character cmd.exe would act on;
// `target` needs room for twice the length of `source` and the terminator.
void doublePercentSigns(const char* source, char* target, bool caretEscapes);

// Writes `source` into `target` with a caret in front of each character
// cmd.exe would act on; the room needed is as for doublePercentSigns.
void addCaretEscapes(const char* source, char* target);

// Overwrites the buffer that held the doubled value.
void clearDoubledValue();

}  // namespace setline
