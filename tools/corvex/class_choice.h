// --class NAME|INDEX, shared by the commands that create one instance.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "hostlib/factory.h"

namespace corvex::cli {

inline constexpr char kAudioModuleClass[] = "Audio Module Class";

// `choice` is a factory index (as `corvex info` numbers the classes) or a
// class name, matched exactly first and then ignoring ASCII case. Empty:
// the first audio module class. The chosen class must be an audio module.
Error ChooseClass(const std::vector<hostlib::ClassInfo>& classes, const std::string& choice, size_t* index);

// ASCII case-insensitive equality (titles and names are compared this way).
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace corvex::cli
