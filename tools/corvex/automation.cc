#include "corvex/automation.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/parameter_value.h"

namespace corvex::cli {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits "TIME TITLE VALUE" into its three parts.
Error splitLine(std::string_view line, std::string_view* time, std::string* title, std::string_view* value) {
  size_t i = 0;
  while (i < line.size() && !isBlank(line[i])) ++i;
  *time = line.substr(0, i);
  std::string_view rest = TrimBlanks(line.substr(i));
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return Error::New("unterminated quoted title");
    *title = std::string(rest.substr(1, close - 1));
    rest = TrimBlanks(rest.substr(close + 1));
    if (rest.empty() || rest.find_first_of(" \t") != std::string_view::npos) {
      return Error::New("expected TIME TITLE VALUE");
    }
    *value = rest;
    return Error();
  }
  const size_t lastBlank = rest.find_last_of(" \t");
  if (rest.empty() || lastBlank == std::string_view::npos) return Error::New("expected TIME TITLE VALUE");
  *title = std::string(TrimBlanks(rest.substr(0, lastBlank)));
  *value = rest.substr(lastBlank + 1);
  return Error();
}
}  // namespace

Error ParseAutomation(std::string_view text, const std::string& fileName, const hostlib::Session& session,
                      double sampleRate, std::vector<AutomationPoint>* out) {
  std::vector<AutomationPoint> points;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const Error& why) { return Errorf("%s:%d: %s", fileName, lineNumber, why.Message()); };

    std::string_view timeText, value;
    std::string title;
    if (Error err = splitLine(line, &timeText, &title, &value)) return fail(err);
    const std::optional<double> time = ParseDecimal(timeText);
    const double seconds = time.value_or(-1);
    if (!std::isfinite(seconds) || seconds < 0) {
      return fail(Errorf("time %q is not a number of seconds at or after 0", timeText));
    }
    const double sample = std::nearbyint(seconds * sampleRate);
    if (sample > 9e15) return fail(Errorf("time %q is too large", timeText));
    const hostlib::ParameterReport* param = nullptr;
    if (Error err = FindParameter(session.parameters(), title, &param)) return fail(err);
    AutomationPoint p;
    p.sample = static_cast<int64_t>(sample);
    p.id = param->id;
    if (Error err = ParseParameterValue(session, *param, value, &p.normalized)) return fail(err);
    points.push_back(p);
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
