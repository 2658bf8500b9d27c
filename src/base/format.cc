/*
 * Turns a format string and typed arguments into text. formatInto scans the string once, fills a
 * Spec for each verb and hands it with the next argument to appendArg, which picks the number or
 * text form and adds any padding. Format and FormatError share that loop, but only FormatError
 * passes a vector, where the errors given to %w are gathered as causes. A mismatch between verbs
 * and arguments leaves a marker starting with %! in the output and formatting goes on.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

namespace corvex {

namespace {

// NaN, infinities: one spelling for every floating-point verb.
bool formatSpecial(double v, std::string& out) {
  // A true result means out already holds the whole text, so callers return before to_chars, which
  // would spell these values inf and nan.
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return true;
  }
  return false;
}

// Lays out shortest round-trip digits: positional for -4 <= e < 21.
template <class T>
std::string shortest(T v) {
  std::string out;
  if (formatSpecial(static_cast<double>(v), out)) return out;
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so the
  // result of to_chars needs no check.
  char buf[64];
  // v must still have its own type here: 0.1f gives 1e-01, but widened to double it would give
  // 1.0000000149011612e-01.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  // sci is [-]d[.ddd]e(+|-)XX
  size_t epos = sci.find('e');
  std::string_view mant = sci.substr(0, epos);
  int exp10 = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over first.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  bool negative = !mant.empty() && mant[0] == '-';
  if (negative) mant.remove_prefix(1);
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  if (negative) out += '-';
  // Exponent form: 1.5e-7 has digits 15 and exponent -7 and becomes 1.5e-07, the exponent padded
  // to two digits.
  if (exp10 < -4 || exp10 >= 21) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += exp10 < 0 ? "e-" : "e+";
    int a = exp10 < 0 ? -exp10 : exp10;
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  // 0.00012 arrives as 1.2e-04, so three zeros go between the point and the digits 12.
  if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
    return out;
  }
  // 1500 has digits 15 and four integer places, so two zeros are appended; 12.5 has digits 125 and
  // two places, so the point goes after 12. Zero has the single digit 0 and one place.
  size_t intDigits = static_cast<size_t>(exp10) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

// Width is a minimum: longer numbers are written in full. to_chars gives lower-case digits without
// a prefix, so upper case is a second pass.
void appendHex(std::string& out, uint64_t v, bool upper, int width, bool zeroPad) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string digits(buf, res.ptr);
  if (upper) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (static_cast<int>(digits.size()) < width) {
    out.append(static_cast<size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
  }
  out += digits;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms, surrogates or values above U+10FFFF: E0
  // 80 80 decodes to 0 and is rejected here.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// The defaults describe a bare %v, which is also how surplus arguments are printed. Precision -1
// means none was given, which keeps %f (six decimals) apart from %.0f.
struct Spec {
  bool zeroPad = false;
  int width = 0;
  int precision = -1;
  char verb = 'v';
};

void appendText(std::string& out, const FormatArg& a) {
  if (a.type() == FormatArg::Type::Err) {
    out += a.asError().Message();
  } else {
    out += a.asText();
  }
}

void appendArg(std::string& out, const Spec& spec, const FormatArg& a) {
  using T = FormatArg::Type;
  const char verb = spec.verb;
  auto bad = [&] {
    out += "%!";
    out += verb;
    out += "(BADTYPE)";
  };
  auto pad = [&](std::string s) {
    if (static_cast<int>(s.size()) < spec.width) {
      std::string fill(static_cast<size_t>(spec.width) - s.size(), spec.zeroPad ? '0' : ' ');
      // Zeros go after the sign: %06d of -42 gives -00042. Spaces go before it.
      if (spec.zeroPad && !s.empty() && s[0] == '-') {
        s.insert(1, fill);
      } else {
        s.insert(0, fill);
      }
    }
    out += s;
  };
  auto floatValue = [&]() -> double { return a.type() == T::Float ? a.asFloat() : a.asDouble(); };
  auto isFloat = a.type() == T::Float || a.type() == T::Double;
  auto isInt = a.type() == T::Signed || a.type() == T::Unsigned;

  switch (verb) {
    case 'v':
      switch (a.type()) {
        case T::Signed: pad(std::to_string(a.asSigned())); return;
        case T::Unsigned: pad(std::to_string(a.asUnsigned())); return;
        case T::Double: pad(FormatShortest(a.asDouble())); return;
        case T::Float: pad(FormatShortest(a.asFloat())); return;
        // The bool constructor stores 1 or 0 in the unsigned member of the union, so that is the
        // one to read.
        case T::Bool: pad(a.asUnsigned() ? "true" : "false"); return;
        case T::Text:
        case T::Err: appendText(out, a); return;
      }
      return;
    case 'd':
      if (a.type() == T::Signed) return pad(std::to_string(a.asSigned()));
      if (a.type() == T::Unsigned) return pad(std::to_string(a.asUnsigned()));
      return bad();
    case 's':
    case 'w':
      if (a.type() == T::Text || a.type() == T::Err) return appendText(out, a);
      return bad();
    case 'q':
      if (a.type() == T::Text) return pad(Quote(a.asText()));
      if (a.type() == T::Err) return pad(Quote(a.asError().Message()));
      return bad();
    case 'x':
    case 'X':
      if (!isInt) return bad();
      {
        std::string s;
        // FormatArg has already widened signed values to 64 bits, so an int of -1 prints sixteen f
        // digits.
        uint64_t bits = a.type() == T::Signed ? static_cast<uint64_t>(a.asSigned()) : a.asUnsigned();
        appendHex(s, bits, verb == 'X', spec.width, spec.zeroPad);
        out += s;
      }
      return;
    case 'g':
      if (!isFloat) return bad();
      if (spec.precision < 0) {
        // A float must reach the float overload to keep its short form. With an explicit precision
        // it can be widened, since that conversion is exact.
        pad(a.type() == T::Float ? FormatShortest(a.asFloat()) : FormatShortest(a.asDouble()));
      } else {
        pad(FormatGeneral(floatValue(), spec.precision));
      }
      return;
    case 'f':
      if (!isFloat) return bad();
      pad(FormatFixed(floatValue(), spec.precision < 0 ? 6 : spec.precision));
      return;
    default:
      out += "%!";
      out += verb;
      out += "(BADVERB)";
      return;
  }
}

std::string formatInto(std::string_view fmt, std::initializer_list<FormatArg> args,
                       std::vector<Error>* causes) {
  std::string out;
  out.reserve(fmt.size() + 16);
  auto next = args.begin();
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < fmt.size() && fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Spec spec;
    // Only the first 0 is the flag; later digits form the width, so %08X means zero padding to
    // width 8.
    if (i < fmt.size() && fmt[i] == '0') {
      spec.zeroPad = true;
      ++i;
    }
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') spec.width = spec.width * 10 + (fmt[i++] - '0');
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A point without digits after it means precision 0, not the default.
      spec.precision = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        spec.precision = spec.precision * 10 + (fmt[i++] - '0');
      }
    }
    // The string ended inside a verb. No argument was consumed for it, so any that remain are
    // still listed as EXTRA below.
    if (i >= fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = fmt[i++];
    if (next == args.end()) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& a = *next++;
    appendArg(out, spec, a);
    // The copy shares the caller's node, which is what lets Is find a sentinel by identity. A null
    // error may be added here; Wrapped drops it.
    if (spec.verb == 'w' && causes && a.type() == FormatArg::Type::Err) causes->push_back(a.asError());
  }
  // Sprintf("%d", 1, 2) gives 1%!(EXTRA 2).
  if (next != args.end()) {
    out += "%!(EXTRA";
    for (; next != args.end(); ++next) {
      out += ' ';
      Spec spec;
      appendArg(out, spec, *next);
    }
    out += ')';
  }
  return out;
}

}  // namespace

std::string FormatShortest(double v) { return shortest(v); }
std::string FormatShortest(float v) { return shortest(v); }

std::string FormatGeneral(double v, int significantDigits) {
  std::string out;
  if (formatSpecial(v, out)) return out;
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general,
                           significantDigits < 1 ? 1 : significantDigits);
  return std::string(buf, res.ptr);
}

std::string FormatFixed(double v, int decimals) {
  std::string out;
  if (formatSpecial(v, out)) return out;
  // Large enough for DBL_MAX with up to 100 decimals.
  char buf[512];
  // The clamp keeps the longest result within buf: a sign, 309 integer digits, the point and 100
  // decimals make 411 characters.
  if (decimals > 100) decimals = 100;
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // Each continue belongs to the for loop, so a byte escaped by name skips the UTF-8 check
    // below.
    switch (b) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\a': out += "\\a"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\v': out += "\\v"; ++i; continue;
      default: break;
    }
    size_t n = utf8SequenceLength(text, i);
    // Only one byte is escaped before scanning resumes, so a cut-off sequence E2 82 comes out as
    // \xe2\x82.
    if (n == 0 || b < 0x20 || b == 0x7F) {
      out += "\\x";
      appendHex(out, b, false, 2, true);
      ++i;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  out += '"';
  return out;
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return formatInto(fmt, args, nullptr);
}

Error FormatError(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::vector<Error> causes;
  std::string message = formatInto(fmt, args, &causes);
  // Wrapped makes a node in every case, so the result tests true even with an empty message and no
  // causes.
  return Error::Wrapped(std::move(message), std::move(causes));
}

}  // namespace corvex
