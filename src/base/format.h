// The one small formatter behind every message and display text.
//
// Verbs (a verb is '%', optional flags '0', optional width, optional
// '.precision', then a letter):
//
//   %v  a value in its default form: integers in decimal, bool as true/false,
//       text as is, an Error as its message, a floating-point number as for %g.
//   %g  a floating-point number. Without a precision: the shortest decimal
//       text that reads back exactly at the value's own precision (a `float`
//       argument is single precision, a `double` double precision), in
//       positional form when the decimal exponent e of the first digit is
//       -4 <= e < 21, otherwise as d.ddde+XX / d.ddde-XX (at least two
//       exponent digits). With a precision N (%.4g): printf's %g with N
//       significant digits (trailing zeros removed, exponent form when
//       e < -4 or e >= N).
//   %d  a decimal integer.  %s  text (an Error gives its message).
//   %q  text in double quotes; '"' and '\' are escaped, \a \b \f \n \r \t \v
//       by name, other bytes below 0x20, 0x7F and invalid UTF-8 as \xHH;
//       valid UTF-8 above 0x7F is kept as is.
//   %x %X  an unsigned number in lower/upper-case hexadecimal (%08X pads
//       with zeros to eight digits; negative signed values print their
//       two's-complement bits at 64 bits).
//   %f  fixed point; %.2f and %.0f give two and no decimals (default 6).
//       Rounds the exact binary value to nearest, ties to even, as printf.
//   %w  an Error's message; Errorf keeps the error as a matchable cause.
//   %%  a percent sign.
//
// Every floating-point verb spells NaN as "NaN" and infinities as "+Inf" and
// "-Inf", and -0 keeps its sign. Nothing here reads the process locale.
// A verb without an argument prints "%!v(MISSING)"; surplus arguments are
// appended as "%!(EXTRA ...)" so mistakes are visible rather than silent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace corvex {

class FormatArg {
 public:
  enum class Type { Signed, Unsigned, Double, Float, Bool, Text, Err };

  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  FormatArg(T v) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::is_signed_v<T>) {
      type_ = Type::Signed;
      i_ = static_cast<int64_t>(v);
    } else {
      type_ = Type::Unsigned;
      u_ = static_cast<uint64_t>(v);
    }
  }
  FormatArg(bool v) : type_(Type::Bool), u_(v ? 1 : 0) {}  // NOLINT
  FormatArg(double v) : type_(Type::Double), d_(v) {}      // NOLINT
  FormatArg(float v) : type_(Type::Float), f_(v) {}        // NOLINT
  FormatArg(std::string_view v) : type_(Type::Text), s_(v) {}  // NOLINT
  FormatArg(const std::string& v) : type_(Type::Text), s_(v) {}  // NOLINT
  FormatArg(const char* v) : type_(Type::Text), s_(v ? v : "") {}  // NOLINT
  FormatArg(const Error& v) : type_(Type::Err), e_(&v) {}  // NOLINT

  Type type() const { return type_; }
  int64_t asSigned() const { return i_; }
  uint64_t asUnsigned() const { return u_; }
  double asDouble() const { return d_; }
  float asFloat() const { return f_; }
  std::string_view asText() const { return s_; }
  const Error& asError() const { return *e_; }

 private:
  Type type_;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    float f_;
  };
  std::string_view s_;
  const Error* e_ = nullptr;
};

// Formats `fmt` with `args` (see the verbs above).
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Sprintf(std::string_view fmt, const Args&... args) {
  return Format(fmt, {FormatArg(args)...});
}

// An error whose message is the formatted text; every %w argument becomes a
// wrapped cause that `Is` still finds.
Error FormatError(std::string_view fmt, std::initializer_list<FormatArg> args);

template <class... Args>
Error Errorf(std::string_view fmt, const Args&... args) {
  return FormatError(fmt, {FormatArg(args)...});
}

// The number forms behind the verbs, for callers that need one directly.
std::string FormatShortest(double v);  // %g / %v of a double
std::string FormatShortest(float v);   // %g / %v of a float
std::string FormatGeneral(double v, int significantDigits);  // %.Ng
std::string FormatFixed(double v, int decimals);             // %.Nf
std::string Quote(std::string_view text);                    // %q

}  // namespace corvex
