// The begin line of a uuencoded text, read as sharutils' uudecode reads it: "begin" for
// uuencoding or "begin-base64" for Base64 lines, the mode in octal, and the name as the whole
// rest of the line, without the white space around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvzhost {

struct BeginLine {
  bool base64 = false;  // "begin-base64": Base64 lines up to a line "===="
  bool modeRead = false;
  uint32_t mode = 0;
  std::string name;  // "" when the line names none
};

// Where the first line of text[0, length) that starts with "begin " or "begin-base64 "
// starts; `length` if none. The text starts where the uudecoder starts a line and holds no
// CR or LF at its front.
size_t FindBeginLine(const unsigned char *text, size_t length);

// Reads the line at text[0, length), which starts with "begin " or "begin-base64 " and ends
// at its first CR or LF (or at `length`).
BeginLine ParseBeginLine(const unsigned char *text, size_t length);

// Why `name` from a begin line cannot be the file written in the current folder; empty when
// it can. Besides the rules for any plain file name, a name that holds a control character
// is refused, and so is "-", which names standard output only when the user types it.
std::string BeginNameRefusal(const std::string &name);

// Whether text[at, length) starts with the line "====" that ends Base64 lines.
bool IsBase64EndLine(const unsigned char *text, size_t length, size_t at);

}  // namespace qvzhost
