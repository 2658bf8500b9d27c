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
  if (Error err = FindParameter(params, title, out)) {
    // A name shared with read-only parameters (a hidden meter beside the
    // control) names the one a host can set.
    const std::string_view want = TrimBlanks(title);
    for (bool shortTitles : {false, true}) {
      std::vector<const hostlib::ParameterReport*> found;
      bool any = false;
      for (const auto& p : params) {
        if (!EqualFold(TrimBlanks(shortTitles ? p.shortTitle : p.title), want)) continue;
        any = true;
        if ((p.flags & ::vst3::kIsReadOnly) == 0) found.push_back(&p);
      }
      if (found.size() == 1) return *out = found[0], Error();
      if (any) break;
    }
    return err;
  }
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

// `text` without a trailing `unit` (any case, blanks between allowed).
std::string_view withoutUnit(std::string_view text, std::string_view unit) {
  text = TrimBlanks(text);
  unit = TrimBlanks(unit);
  if (!unit.empty() && text.size() > unit.size() && endsWithFold(text, unit)) {
    return TrimBlanks(text.substr(0, text.size() - unit.size()));
  }
  return text;
}

// The UTF-16 units of a UTF-8 text (a four-byte sequence is two).
size_t utf16Units(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// A text as a number the way values are shown: a decimal with an optional
// SI prefix ("12k", "1.5 M", "250m"), and the step of its last digit (how
// closely it was shown). False for anything else.
bool shownNumber(std::string_view text, double* value, double* step) {
  text = TrimBlanks(text);
  double scale = 1;
  if (!text.empty()) {
    const char last = text.back();
    const double prefix = last == 'k' || last == 'K' ? 1e3 : last == 'M' ? 1e6 : last == 'G' ? 1e9 : last == 'm' ? 1e-3 : 1;
    if (prefix != 1) {
      scale = prefix;
      text = TrimBlanks(text.substr(0, text.size() - 1));
    }
  }
  const std::optional<double> d = ParseDecimal(text);
  if (!d || !std::isfinite(*d)) return false;
  const size_t point = text.find('.');
  const size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
  *value = *d * scale;
  *step = std::pow(10.0, -static_cast<double>(decimals)) * scale;
  return true;
}

// Whether the plug-in's text for the value it took says what was asked:
// the same words (any case), or the same number within the digits shown.
bool saysTheSame(std::string_view asked, std::string_view shown) {
  if (EqualFold(asked, shown)) return true;
  double a = 0, aStep = 0, b = 0, bStep = 0;
  if (!shownNumber(asked, &a, &aStep) || !shownNumber(shown, &b, &bStep)) return false;
  return std::fabs(a - b) <= bStep / 2 + 1e-9 * std::max(std::fabs(a), 1.0);
}

// A list parameter's entry by its index ("2" for the third), when the
// plug-in's own texts do not read that number.
bool listIndex(const hostlib::ParameterReport& param, std::string_view text, double* normalized) {
  // A list of one entry has no steps: index 0 alone.
  if ((param.stepCount <= 0 && (param.flags & ::vst3::kIsList) == 0) || text.empty()) return false;
  int64_t index = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + (c - '0');
    if (index > param.stepCount) return false;
  }
  *normalized = param.stepCount > 0 ? static_cast<double>(index) / param.stepCount : 0.0;
  return true;
}

// The advice after a value the plug-in did not take as asked: a value as it
// shows them (its default's text, without the unit).
std::string showAdvice(const hostlib::ParameterReport& param) {
  const std::string_view example = withoutUnit(param.defaultText, param.units);
  return example.empty() ? std::string("write the value as the plug-in shows it")
                         : Sprintf("write the value as the plug-in shows it, e.g. %s", std::string(example));
}
}  // namespace

Error ParseParameterValue(const hostlib::Session& session, const hostlib::ParameterReport& param,
                          std::string_view text, double* normalized) {
  const std::string asked(TrimBlanks(text));
  const std::string_view unit = TrimBlanks(param.units);
  const std::string_view value = withoutUnit(asked, unit);
  if (value.empty()) return Errorf("empty value for %q", param.title);
  // The plug-in reads a String128: a text it would see cut is refused whole.
  if (value.find('\0') != std::string_view::npos) return Errorf("the value for %q holds a NUL character", param.title);
  if (utf16Units(value) > 127) {
    return Errorf("the value for %q is %d UTF-16 units long; a plug-in reads at most 127", param.title, utf16Units(value));
  }
  double n = 0;
  if (session.ParseValue(param.id, std::string(value), &n) || !std::isfinite(n)) {
    if (listIndex(param, value, &n)) return *normalized = n, Error();
    return Errorf("cannot read %q as a value of %q; %s", asked, param.title, showAdvice(param));
  }
  // What the plug-in took, in its own words. A text it shows for that value
  // is what was asked, whatever its range says (an "off" shown as 0 below
  // the lowest frequency, say).
  const std::string took = session.ValueText(param.id, n);
  if (took.empty() || saysTheSame(value, withoutUnit(took, unit))) return *normalized = n, Error();
  // A value held in single precision shows 2.999999 for 3: the number asked
  // is what was taken when the text shown is within float rounding of the
  // range shown.
  if (double a = 0, b = 0, lo = 0, hi = 0, step = 0;
      shownNumber(value, &a, &step) && shownNumber(withoutUnit(took, unit), &b, &step) &&
      shownNumber(withoutUnit(session.ValueText(param.id, 0.0), unit), &lo, &step) &&
      shownNumber(withoutUnit(session.ValueText(param.id, 1.0), unit), &hi, &step)) {
    if (std::fabs(a - b) <= 1e-6 * std::max({std::fabs(hi - lo), std::fabs(a), 1e-300})) return *normalized = n, Error();
  }
  double x = 0;
  if (listIndex(param, value, &x)) return *normalized = x, Error();
  if (readNumber(value, &x)) {
    double lo = session.ToPlain(param.id, 0.0);
    double hi = session.ToPlain(param.id, 1.0);
    if (lo > hi) std::swap(lo, hi);
    const double slack = 1e-9 * std::max({std::fabs(lo), std::fabs(hi), 1.0});
    const bool clamped = n <= 0.0 || n >= 1.0;
    if (!std::isfinite(x) || (clamped && (x < lo - slack || x > hi + slack))) {
      return Errorf("value %q for %q is out of range %v to %v%s%s", asked, param.title, lo, hi, unit.empty() ? "" : " ",
                    unit);
    }
  }
  const std::string tookText = took + (unit.empty() || endsWithFold(took, unit) ? "" : " " + std::string(unit));
  return Errorf("%q read %q as %s; %s", param.title, asked, tookText, showAdvice(param));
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
