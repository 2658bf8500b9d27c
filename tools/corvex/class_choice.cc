/*
 * Turns the user's words for a class into an index in the factory's list. ChooseClass tries an
 * index, then the exact name, then the name without regard to case, and checks the category once
 * something has matched; *index is written only on success.
 */
#include "corvex/class_choice.h"

#include <charconv>

#include "base/format.h"

namespace corvex::cli {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {
std::string classList(const std::vector<hostlib::ClassInfo>& classes) {
  std::string s;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (classes[i].category != kAudioModuleClass) continue;
    // i is the position in the whole list, not among the audio classes, so a printed number can be
    // given back as the choice.
    s += Sprintf("%s%d %q", s.empty() ? "" : ", ", i, classes[i].name);
  }
  return s.empty() ? "none" : s;
}
}  // namespace

Error ChooseClass(const std::vector<hostlib::ClassInfo>& classes, const std::string& choice, size_t* index) {
  if (choice.empty()) {
    for (size_t i = 0; i < classes.size(); ++i) {
      if (classes[i].category == kAudioModuleClass) {
        *index = i;
        return Error();
      }
    }
    return Error::New("the bundle offers no audio module class");
  }
  // classes.size() stands for "nothing found yet"; the loops test it too, so the first match ends
  // the search.
  size_t found = classes.size();
  size_t n = 0;
  const auto [end, ec] = std::from_chars(choice.data(), choice.data() + choice.size(), n);
  // Text that is a number to its end is an index, even if a class bears that name; "3 Band" stops
  // at the blank and goes on to the names.
  if (ec == std::errc() && end == choice.data() + choice.size()) {
    if (n >= classes.size()) return Errorf("no class with index %d (classes: %s)", n, classList(classes));
    found = n;
  }
  for (size_t i = 0; i < classes.size() && found == classes.size(); ++i) {
    if (classes[i].name == choice) found = i;
  }
  for (size_t i = 0; i < classes.size() && found == classes.size(); ++i) {
    if (EqualFold(classes[i].name, choice)) found = i;
  }
  if (found == classes.size()) return Errorf("unknown class %q (classes: %s)", choice, classList(classes));
  if (classes[found].category != kAudioModuleClass) {
    return Errorf("class %d %q is not an audio module (category %q)", found, classes[found].name,
                  classes[found].category);
  }
  *index = found;
  return Error();
}

}  // namespace corvex::cli
