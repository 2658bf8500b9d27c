// A small JSON reader for the files hosts read beside a module
// (Contents/Resources/moduleinfo.json): objects, arrays, strings (escapes
// and surrogate pairs to UTF-8), numbers, true, false and null, with the
// comments and trailing commas hand-written files carry. Nesting is limited
// to 64 levels; an error names the line and column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                          // kArray
  std::vector<JsonMember> members;  // kObject, in file order

  // The member named `key` of an object, or null.
  const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

Error ParseJson(std::string_view text, JsonValue* out);

}  // namespace corvex::cli
