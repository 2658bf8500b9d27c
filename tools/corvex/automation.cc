#include "corvex/automation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/class_choice.h"
#include "corvex/parameter_value.h"
#include "corvex/time_text.h"

namespace corvex::cli {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

struct Fields {
  std::string_view time;
  std::string title;
  std::string_view value;
};

// Splits "TIME TITLE VALUE" into its parts. A quoted title ends where its
// quote does and the value is the rest of the line; otherwise the value is
// the last word, or the last two when the second is `unitOf(title)` ("16 kHz").
template <class UnitOf>
Error splitLine(std::string_view line, UnitOf unitOf, Fields* f) {
  size_t i = 0;
  while (i < line.size() && !isBlank(line[i])) ++i;
  f->time = line.substr(0, i);
  std::string_view rest = TrimBlanks(line.substr(i));
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return Error::New("unterminated quoted title");
    f->title = std::string(rest.substr(1, close - 1));
    f->value = TrimBlanks(rest.substr(close + 1));
    if (f->value.empty()) return Error::New("expected TIME TITLE VALUE");
    return Error();
  }
  const size_t lastBlank = rest.find_last_of(" \t");
  if (rest.empty() || lastBlank == std::string_view::npos) return Error::New("expected TIME TITLE VALUE");
  f->title = std::string(TrimBlanks(rest.substr(0, lastBlank)));
  f->value = rest.substr(lastBlank + 1);
  // "TITLE 16 kHz": the unit as a word of its own.
  const std::string_view before = TrimBlanks(rest.substr(0, lastBlank));
  const size_t blank = before.find_last_of(" \t");
  if (blank != std::string_view::npos) {
    const std::string title(TrimBlanks(before.substr(0, blank)));
    const std::string_view unit = unitOf(title);
    if (!unit.empty() && EqualFold(unit, f->value)) {
      f->title = title;
      f->value = TrimBlanks(rest.substr(blank));
    }
  }
  return Error();
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The line without its comment: a '#' after a blank, outside a quoted
// title, once TIME, TITLE and VALUE stand before it ("#5" may be a title).
std::string_view withoutComment(std::string_view line) {
  int words = 0;
  bool quoted = false, inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      quoted = c != '"';
      if (!quoted) inWord = true;
      continue;
    }
    if (isBlank(c)) {
      inWord = false;
      continue;
    }
    if (c == '#' && i > 0 && words >= 3) return TrimBlanks(line.substr(0, i));
    if (!inWord) ++words;
    inWord = true;
    quoted = c == '"';
  }
  return line;
}

// Warnings about points past the end: the first few lines, then the count.
constexpr int kPastEndWarnings = 5;
}  // namespace

Error ParseAutomation(std::string_view text, const std::string& fileName, const hostlib::Session& session,
                      double sampleRate, int64_t inputFrames, std::vector<AutomationPoint>* out,
                      std::vector<std::string>* warnings) {
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);  // editors on some systems write one
  const auto& params = session.parameters();
  auto unitOf = [&](const std::string& title) -> std::string_view {
    const hostlib::ParameterReport* p = nullptr;
    if (FindParameter(params, title, &p)) return {};
    return TrimBlanks(p->units);
  };
  struct Last {
    double seconds;
    int line;
  };
  std::map<uint32_t, Last> last;  // per parameter: its latest point so far
  std::vector<AutomationPoint> points;
  int lineNumber = 0;
  int64_t pastEnd = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    line = withoutComment(line);
    auto fail = [&](const Error& why) { return Errorf("%s:%d: %s", fileName, lineNumber, why.Message()); };

    Fields f;
    if (Error err = splitLine(line, unitOf, &f)) return fail(err);
    const std::optional<double> time = ParseTime(f.time);
    const double seconds = time.value_or(-1);
    if (!std::isfinite(seconds) || seconds < 0) {
      return fail(Errorf("time %q is not a number of seconds at or after 0", f.time));
    }
    const double sample = std::nearbyint(seconds * sampleRate);
    if (sample > 9e15) return fail(Errorf("time %q is too large", f.time));
    const hostlib::ParameterReport* param = nullptr;
    if (Error err = FindWritableParameter(params, f.title, &param)) return fail(err);
    AutomationPoint p;
    p.sample = static_cast<int64_t>(sample);
    p.id = param->id;
    if (Error err = ParseParameterValue(session, *param, f.value, &p.normalized)) return fail(err);
    if (auto it = last.find(p.id); it != last.end() && seconds < it->second.seconds) {
      return fail(Errorf("time %v for %q goes back before %v on line %d; a parameter's times may not decrease",
                         seconds, param->title, it->second.seconds, it->second.line));
    }
    last[p.id] = Last{seconds, lineNumber};
    if (warnings && p.sample > inputFrames && ++pastEnd <= kPastEndWarnings) {
      warnings->push_back(Sprintf("%s:%d: time %s s (sample %d) is past the end of the input (%v s, sample %d)",
                                  fileName, lineNumber, f.time, p.sample,
                                  static_cast<double>(inputFrames) / sampleRate, inputFrames));
    }
    points.push_back(p);
  }
  if (pastEnd > kPastEndWarnings) {
    warnings->push_back(Sprintf("%s: %d more points past the end of the input", fileName, pastEnd - kPastEndWarnings));
  }
  *out = std::move(points);
  return Error();
}

int32_t ParameterChangeCapacity(int32_t blockSize) { return std::clamp(blockSize, 128, 16384); }

Block NextBlock(const std::vector<AutomationPoint>& points, size_t nextPoint, int64_t start, int64_t total,
                int32_t blockSize, int32_t capacity) {
  Block b;
  b.start = start;
  b.firstPoint = nextPoint;
  const int64_t end = std::min<int64_t>(start + blockSize, total);
  b.length = static_cast<int32_t>(end - start);
  size_t k = nextPoint;
  while (k < points.size() && points[k].sample < end) ++k;
  b.pointCount = k - nextPoint;
  if (b.pointCount <= static_cast<size_t>(capacity)) return b;

  // Too many: keep whole samples' worth of points while they fit.
  b.split = true;
  const size_t limit = nextPoint + static_cast<size_t>(capacity);
  int64_t cut = points[limit].sample;  // the first sample whose points do not all fit
  if (cut <= start) {
    // The points of `start` alone overflow: a block of no samples takes a
    // full load of them, the next block the rest.
    b.length = 0;
    b.pointCount = static_cast<size_t>(capacity);
    return b;
  }
  b.length = static_cast<int32_t>(cut - start);
  k = nextPoint;
  while (k < points.size() && points[k].sample < cut) ++k;
  b.pointCount = k - nextPoint;
  return b;
}

}  // namespace corvex::cli
