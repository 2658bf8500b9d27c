/*
 * Reads JSON by recursive descent into a tree of JsonValue. The methods share one cursor, at_:
 * each starts where the one before it stopped and leaves the cursor just past what it consumed, so
 * their order of calls is the grammar itself. value picks a reader from the first character, and
 * array and object call it again for what they hold. The first failure passes straight up through
 * every level, with its position worked out from the cursor.
 */
#include "corvex/json_reader.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

#include "base/format.h"

namespace corvex::cli {

// A linear scan in file order, so the first of two equal names wins: {"a":1,"a":2} gives 1.
// Anything but an object has no members and gives null. The pointer leads into members and dies
// when that vector changes or is destroyed.
const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const JsonMember& m : members) {
    if (m.name == key) return &m.value;
  }
  return nullptr;
}

namespace {

// Bounds the recursion from value through array and object, and with it the stack used. The
// outermost value has depth 0.
constexpr int kDeepest = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Error Document(JsonValue* out) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (Error err = value(out, 0)) return err;
    if (Error err = blanks()) return err;
    if (at_ < s_.size()) return fail("text after the end of the document");
    return Error();
  }

 private:
  Error fail(const std::string& what) const {
    int line = 1, column = 1;
    for (size_t i = 0; i < at_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') ++line, column = 1;
      else ++column;
    }
    return Errorf("line %d, column %d: %s", line, column, what);
  }

  // Blanks and comments.
  Error blanks() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at_;
      } else if (s_.substr(at_, 2) == "//") {
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
      } else if (s_.substr(at_, 2) == "/*") {
        const size_t end = s_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return fail("a comment that never ends");
        at_ = end + 2;
      } else {
        break;
      }
    }
    return Error();
  }

  // Expects a fresh *out, because array and object append to it. Blanks before the value are
  // skipped here, blanks after it by the caller.
  Error value(JsonValue* out, int depth) {
    if (depth > kDeepest) return fail("nested deeper than 64 levels");
    if (Error err = blanks()) return err;
    if (at_ >= s_.size()) return fail("the document ends where a value belongs");
    const char c = s_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out->kind = JsonValue::Kind::kString;
      return string(&out->text);
    }
    // Only the prefix is compared: "nullx" reads as null, and the caller then fails on the x it
    // finds in place of a separator or the end.
    for (const auto& [word, kind, truth] : {std::tuple{"true", JsonValue::Kind::kBool, true},
                                            std::tuple{"false", JsonValue::Kind::kBool, false},
                                            std::tuple{"null", JsonValue::Kind::kNull, false}}) {
      const std::string_view w(word);
      if (s_.substr(at_, w.size()) == w) {
        at_ += w.size();
        out->kind = kind;
        out->boolean = truth;
        return Error();
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail(Sprintf("unexpected %q", std::string(1, c)));
  }

  // Checks the form by hand, so strtod sees only text it can convert whole. The cursor is on '-'
  // or a digit when this is called.
  Error number(JsonValue* out) {
    const size_t start = at_;
    if (s_[at_] == '-') ++at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (!digits()) return fail("a number without digits");
    // The comma operator steps over the point before digits are demanded, so "1." fails while
    // "1.5" passes.
    if (at_ < s_.size() && s_[at_] == '.' && (++at_, !digits())) return fail("a number without digits after its point");
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return fail("a number without digits in its exponent");
    }
    out->kind = JsonValue::Kind::kNumber;
    // strtod needs a terminated string, which a view into the document is not, hence the copy.
    out->number = std::strtod(std::string(s_.substr(start, at_ - start)).c_str(), nullptr);
    return Error();
  }

  Error hex4(uint32_t* v) {
    if (at_ + 4 > s_.size()) return fail("a \\u escape cut short");
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return fail("a \\u escape with a character that is not hexadecimal");
      *v = *v * 16 + static_cast<uint32_t>(d);
    }
    return Error();
  }

  // The caller has already replaced lone surrogates, and a joined pair reaches at most 0x10FFFF,
  // so four bytes suffice. 0xE9 takes the two-byte branch and becomes C3 A9.
  static void utf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Bytes from 0x80 up are copied as they stand, with no check that they form valid UTF-8.
  Error string(std::string* out) {
    ++at_;  // the opening quote
    out->clear();
    while (true) {
      if (at_ >= s_.size()) return fail("a string that never ends");
      const char c = s_[at_++];
      if (c == '"') return Error();
      // Without the cast, a signed char would make every byte from 0x80 up negative, and non-ASCII
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= s_.size()) return fail("a string that never ends");
      const char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': *out += e; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (Error err = hex4(&cp)) return err;
          // Characters above U+FFFF come as two escapes, each carrying ten bits: D83D DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            at_ += 2;
            uint32_t low = 0;
            if (Error err = hex4(&low)) return err;
            cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // half a pair
          }
          utf8(cp, out);
          break;
        }
        default: return fail(Sprintf("an unknown escape \\%s", std::string(1, e)));
      }
    }
  }

  // The test for ']' at the top of the loop serves the empty array, the end after an item and a
  // trailing comma alike. "[,]" still fails, since value finds a comma.
  Error array(JsonValue* out, int depth) {
    ++at_;
    out->kind = JsonValue::Kind::kArray;
    while (true) {
      if (Error err = blanks()) return err;
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, Error();
      JsonValue item;
      if (Error err = value(&item, depth + 1)) return err;
      out->items.push_back(std::move(item));
      if (Error err = blanks()) return err;
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
      } else if (at_ >= s_.size() || s_[at_] != ']') {
        return fail("expected ',' or ']' in an array");
      }
    }
  }

  // The loop has the same shape as in array, with a name and ':' before each value. Repeated names
  // are all kept.
  Error object(JsonValue* out, int depth) {
    ++at_;
    out->kind = JsonValue::Kind::kObject;
    while (true) {
      if (Error err = blanks()) return err;
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, Error();
      if (at_ >= s_.size() || s_[at_] != '"') return fail("expected a quoted name in an object");
      std::string name;
      if (Error err = string(&name)) return err;
      if (Error err = blanks()) return err;
      if (at_ >= s_.size() || s_[at_] != ':') return fail("expected ':' after a name");
      ++at_;
      JsonValue member;
      if (Error err = value(&member, depth + 1)) return err;
      out->members.push_back({std::move(name), std::move(member)});
      if (Error err = blanks()) return err;
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
      } else if (at_ >= s_.size() || s_[at_] != '}') {
        return fail("expected ',' or '}' in an object");
      }
    }
  }

  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace

// Resetting first matters because parsing appends to the vectors. After an error *out may hold the
// part read so far.
Error ParseJson(std::string_view text, JsonValue* out) {
  *out = JsonValue();
  return Parser(text).Document(out);
}

}  // namespace corvex::cli
