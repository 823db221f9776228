/*
 * Turns the text of a declaration into its name, parameters, defaults and result type, and refuses
 * what it cannot read with std::invalid_argument. ParseDeclaration cuts the text at the
 * parentheses, SplitParameters cuts the list at its commas, and ParseParameter takes each part to
 * pieces, leaving types to TypeNamed and defaults to ParseDefault. The whole declaration travels
 * down as `text` so that Fail can quote it. Keywords, type names and number prefixes match in any
 * case, while declared names keep theirs.
 */
#include "simhost/declaration.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace simhost::detail {
namespace {

// The result points into the caller's characters, so it must not outlive them.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void Fail(const std::string &why, const std::string &text) {
  throw std::invalid_argument("declaration \"" + text + "\": " + why);
}

ParamType TypeNamed(const std::string &word, const std::string &text) {
  const std::string t = Lower(word);
  if (t == "string") return ParamType::String;
  if (t == "integer") return ParamType::Integer;
  if (t == "boolean") return ParamType::Boolean;
  if (t == "double") return ParamType::Double;
  Fail("unknown type \"" + word + "\"", text);
}

// Splits at top-level commas; a comma inside a quoted default stays.
std::vector<std::string> SplitParameters(const std::string &list) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char c : list) {
    // The quotes stay in the part, since ParseDefault needs them: `a as string = "x,y", b as
    // integer` gives two parts, the first with its comma intact.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  // The last part is added even when empty, so a trailing comma yields an empty parameter, which
  // ParseParameter refuses.
  parts.push_back(current);
  return parts;
}

// Strips the sign, then a base prefix, and reads the rest in that base: "&o755" becomes "755" in
// base 8, which is 493.
int64_t ParseInteger(const std::string &literal, const std::string &text) {
  std::string digits = literal;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  int base = 10;
  const std::string prefix = Lower(digits.substr(0, 2));
  if (prefix == "&o") base = 8;
  if (prefix == "&h") base = 16;
  if (prefix == "&b") base = 2;
  if (base != 10) digits.erase(0, 2);
  if (digits.empty()) Fail("empty number \"" + literal + "\"", text);
  // strtoull would itself skip spaces and take a second sign, so "--5" has to be stopped here,
  // where "-5" is left after the first sign.
  for (char c : digits) {
    if (!isxdigit(static_cast<unsigned char>(c))) Fail("bad number \"" + literal + "\"", text);
  }
  char *end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(digits.c_str(), &end, base);
  // The loop above lets hex digits through in every base; strtoull stops at one the base lacks, so
  // "12a" and "&o9" fail on the leftover text.
  if (errno != 0 || *end != '\0') Fail("bad number \"" + literal + "\"", text);
  // An integer parameter is 64-bit signed: a default beyond it is not a number the host has.
  const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
  if (v > limit) Fail("number out of range \"" + literal + "\"", text);
  // The lowest value has no positive counterpart in 64 bits, so it is returned directly instead of
  // being negated.
  if (negative) return v == 1ULL << 63 ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

Value ParseDefault(const std::string &literal, ParamType type, const std::string &text) {
  switch (type) {
    case ParamType::String: {
      // The length test keeps a lone quote from counting as both the opening and the closing one.
      if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        Fail("string default is not quoted: " + literal, text);
      std::string bytes = literal.substr(1, literal.size() - 2);
      // The empty text reaches a function as the nil string, as the host passes it.
      return bytes.empty() ? Value::Nil() : Value::Str(bytes);
    }
    case ParamType::Integer:
      return Value::Int(ParseInteger(literal, text));
    case ParamType::Boolean: {
      const std::string b = Lower(literal);
      if (b == "true") return Value::Bool(true);
      if (b == "false") return Value::Bool(false);
      Fail("bad boolean default " + literal, text);
    }
    case ParamType::Double: {
      char *end = nullptr;
      const double d = strtod(literal.c_str(), &end);
      // strtod on an empty text also stops at the terminator, so emptiness needs its own test.
      if (literal.empty() || *end != '\0') Fail("bad double default " + literal, text);
      return Value::Double(d);
    }
  }
  Fail("bad default", text);
}

// "byref name as Type = default"
Parameter ParseParameter(const std::string &part, const std::string &text) {
  Parameter p;
  std::string rest = Trim(part);
  std::optional<std::string> defaultText;
  // The first '=' is the one before the default, so a later one inside a quoted default, as in `s
  // as string = "a=b"`, stays part of it.
  if (const size_t eq = rest.find('='); eq != std::string::npos) {
    defaultText = Trim(rest.substr(eq + 1));
    rest = Trim(rest.substr(0, eq));
  }
  std::vector<std::string> words;
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && isspace(static_cast<unsigned char>(rest[at]))) ++at;
    size_t end = at;
    while (end < rest.size() && !isspace(static_cast<unsigned char>(rest[end]))) ++end;
    if (end > at) words.push_back(rest.substr(at, end - at));
    at = end;
  }
  // The modifier is removed so that three words must remain: name, "as" and type.
  if (!words.empty() && (Lower(words[0]) == "byref" || Lower(words[0]) == "byval")) {
    p.byRef = Lower(words[0]) == "byref";
    words.erase(words.begin());
  }
  if (words.size() != 3 || Lower(words[1]) != "as") Fail("cannot read \"" + part + "\"", text);
  p.name = words[0];
  p.type = TypeNamed(words[2], text);
  if (defaultText) {
    if (p.byRef) Fail("a by-reference parameter has no default", text);
    p.defaultValue = ParseDefault(*defaultText, p.type, text);
  }
  return p;
}

}  // namespace

std::string_view DeclaredName(std::string_view text) {
  return TrimView(text.substr(0, text.find('(')));
}

Declaration ParseDeclaration(const std::string &text) {
  Declaration d;
  const size_t open = text.find('(');
  std::string tail;
  if (open == std::string::npos) {
    // Lower changes no lengths, so the offset found in the lowered copy also fits the original
    // text.
    const size_t as = Lower(text).find(" as ");
    d.name = Trim(text.substr(0, as));
    if (as != std::string::npos) tail = text.substr(as);
  } else {
    // Searching from the end finds the closing parenthesis of the list even when a quoted default
    // contains one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close < open) Fail("unbalanced parentheses", text);
    d.name = Trim(text.substr(0, open));
    const std::string list = text.substr(open + 1, close - open - 1);
    // SplitParameters yields one empty part for an empty list, which would be refused, so `Name()`
    // skips it.
    if (!Trim(list).empty()) {
      for (const std::string &part : SplitParameters(list))
        d.parameters.push_back(ParseParameter(part, text));
    }
    tail = text.substr(close + 1);
  }
  if (d.name.empty()) Fail("no name", text);
  tail = Trim(tail);
  if (!tail.empty()) {
    if (Lower(tail.substr(0, 3)) != "as ") Fail("cannot read the result type", text);
    d.returnType = TypeNamed(Trim(tail.substr(3)), text);
  }
  // Once one parameter has a default, those after it need one too: `a as integer = 1, b as
  // integer` is refused.
  bool sawDefault = false;
  for (const Parameter &p : d.parameters) {
    if (p.defaultValue)
      sawDefault = true;
    else if (sawDefault)
      Fail("a parameter without default follows one with a default", text);
  }
  return d;
}

}  // namespace simhost::detail
