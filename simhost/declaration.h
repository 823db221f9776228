// Declarations as the host reads them:
//   Name(p as string, byref q as Integer, r as integer = &o755, s as string = "") as string
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/simhost.h"

namespace simhost::detail {

enum class ParamType { String, Integer, Boolean, Double };

struct Parameter {
  std::string name;
  ParamType type = ParamType::String;
  bool byRef = false;
  std::optional<Value> defaultValue;
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::optional<ParamType> returnType;  // nullopt: a subroutine
};

// Throws std::invalid_argument for text the host could not read.
Declaration ParseDeclaration(const std::string &text);

// The name in a declaration (up to the parenthesis), trimmed: a view into `text`, so a lookup
// by name makes no copies.
std::string_view DeclaredName(std::string_view text);

}  // namespace simhost::detail
