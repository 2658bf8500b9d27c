#include "corvex/parameter_value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/class_choice.h"

namespace corvex::cli {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

Error FindParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view title,
                    const hostlib::ParameterReport** out) {
  const std::string_view want = TrimBlanks(title);
  for (const auto& p : params) {
    if (EqualFold(TrimBlanks(p.title), want)) return *out = &p, Error();
  }
  for (const auto& p : params) {
    if (EqualFold(TrimBlanks(p.shortTitle), want)) return *out = &p, Error();
  }
  std::string titles;
  for (const auto& p : params) {
    if (!titles.empty()) titles += ", ";
    titles += Quote(p.title);
  }
  return Errorf("unknown parameter %q (parameters: %s)", want, titles.empty() ? "none" : titles);
}

namespace {
// The whole text as a number, or false. The words "inf", "infinity" and
// "nan" (with a sign, any case) are numbers too: plug-ins read them, and
// they are never in range.
bool readNumber(std::string_view s, double* x) {
  if (const std::optional<double> d = ParseDecimal(s)) {
    *x = *d;
    return true;
  }
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (EqualFold(s, "inf") || EqualFold(s, "infinity") || EqualFold(s, "nan")) {
    *x = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

bool endsWithFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualFold(s.substr(s.size() - suffix.size()), suffix);
}
}  // namespace

Error ParseParameterValue(const hostlib::Session& session, const hostlib::ParameterReport& param,
                          std::string_view text, double* normalized) {
  std::string_view value = TrimBlanks(text);
  const std::string_view unit = TrimBlanks(param.units);
  if (!unit.empty() && value.size() > unit.size() && endsWithFold(value, unit)) {
    value = TrimBlanks(value.substr(0, value.size() - unit.size()));
  }
  if (value.empty()) return Errorf("empty value for %q", param.title);
  double n = 0;
  if (session.ParseValue(param.id, std::string(value), &n) || !std::isfinite(n)) {
    return Errorf("cannot read %q as a value of %q", std::string(TrimBlanks(text)), param.title);
  }
  double x = 0;
  if (readNumber(value, &x)) {
    double lo = session.ToPlain(param.id, 0.0);
    double hi = session.ToPlain(param.id, 1.0);
    if (lo > hi) std::swap(lo, hi);
    const double slack = 1e-9 * std::max({std::fabs(lo), std::fabs(hi), 1.0});
    const bool clamped = n <= 0.0 || n >= 1.0;
    if (!std::isfinite(x) || (clamped && (x < lo - slack || x > hi + slack))) {
      return Errorf("value %q for %q is out of range %v to %v%s%s", std::string(TrimBlanks(text)), param.title, lo,
                    hi, unit.empty() ? "" : " ", unit);
    }
  }
  *normalized = n;
  return Error();
}

Error SplitAssignment(std::string_view assignment, std::string* title, std::string* value) {
  const size_t eq = assignment.rfind('=');
  if (eq == std::string_view::npos || TrimBlanks(assignment.substr(0, eq)).empty()) {
    return Errorf("%q is not TITLE=VALUE", assignment);
  }
  *title = std::string(TrimBlanks(assignment.substr(0, eq)));
  *value = std::string(TrimBlanks(assignment.substr(eq + 1)));
  return Error();
}

}  // namespace corvex::cli
