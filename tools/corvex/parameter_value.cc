#include "corvex/parameter_value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/class_choice.h"
#include "vst3/abi/edit_controller.h"

namespace corvex::cli {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

namespace {
// Edit distance of two short texts, ignoring ASCII case.
size_t distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = EqualFold(a.substr(i - 1, 1), b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool containsFold(std::string_view hay, std::string_view needle) {
  if (needle.empty() || needle.size() > hay.size()) return false;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    if (EqualFold(hay.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

// How far a parameter's names are from what the user wrote; npos when not
// close at all.
size_t closeness(const hostlib::ParameterReport& p, std::string_view want) {
  size_t best = std::string_view::npos;
  for (std::string_view name : {TrimBlanks(p.title), TrimBlanks(p.shortTitle)}) {
    if (name.empty()) continue;
    if (containsFold(name, want) || containsFold(want, name)) return 0;
    const size_t d = distance(name, want);
    if (d <= std::max<size_t>(2, want.size() / 3)) best = std::min(best, d);
  }
  return best;
}

constexpr size_t kMaxListed = 20;

Error unknownParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view want) {
  if (params.size() <= kMaxListed) {
    std::string titles;
    for (const auto& p : params) titles += (titles.empty() ? "" : ", ") + Quote(p.title);
    return Errorf("unknown parameter %q (parameters: %s)", want, titles.empty() ? "none" : titles);
  }
  std::vector<std::pair<size_t, const hostlib::ParameterReport*>> close;
  for (const auto& p : params) {
    if (const size_t d = closeness(p, want); d != std::string_view::npos) close.emplace_back(d, &p);
  }
  if (close.empty()) {
    return Errorf("unknown parameter %q (no close match among %d parameters; 'corvex info' lists them)", want,
                  params.size());
  }
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string list;
  for (size_t i = 0; i < close.size() && i < kMaxListed; ++i) {
    list += Sprintf("%s%s #%d", i ? ", " : "", Quote(close[i].second->title), close[i].second->id);
  }
  if (close.size() <= kMaxListed) {
    return Errorf("unknown parameter %q (%d close match%s: %s)", want, close.size(), close.size() == 1 ? "" : "es",
                  list);
  }
  return Errorf("unknown parameter %q (%d close matches, the first %d: %s)", want, close.size(), kMaxListed, list);
}

// "#12": a parameter ID.
bool readId(std::string_view s, uint32_t* id) {
  if (s.size() < 2 || s[0] != '#') return false;
  uint64_t v = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *id = static_cast<uint32_t>(v);
  return true;
}
}  // namespace

Error FindParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view title,
                    const hostlib::ParameterReport** out) {
  const std::string_view want = TrimBlanks(title);
  if (uint32_t id = 0; readId(want, &id)) {
    for (const auto& p : params) {
      if (p.id == id) return *out = &p, Error();
    }
    return Errorf("no parameter with ID %d", id);
  }
  // Titles first, then short titles; a name two parameters share is named
  // by ID instead.
  for (bool shortTitles : {false, true}) {
    std::vector<const hostlib::ParameterReport*> found;
    for (const auto& p : params) {
      if (EqualFold(TrimBlanks(shortTitles ? p.shortTitle : p.title), want)) found.push_back(&p);
    }
    if (found.size() == 1) return *out = found[0], Error();
    if (found.size() > 1) {
      std::string ids;
      for (const auto* p : found) ids += Sprintf("%s#%d", ids.empty() ? "" : ", ", p->id);
      return Errorf("%q names %d parameters (%s): name one by its ID, as #ID", want, found.size(), ids);
    }
  }
  return unknownParameter(params, want);
}

Error FindWritableParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view title,
                            const hostlib::ParameterReport** out) {
  if (Error err = FindParameter(params, title, out)) return err;
  if (((*out)->flags & ::vst3::kIsReadOnly) != 0) {
    return Errorf("parameter %q (#%d) is read-only", (*out)->title, (*out)->id);
  }
  return Error();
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
