// A bundle's Contents/Resources/moduleinfo.json against its factory. Hosts
// that read the file list a module's classes without loading it: a file
// that does not parse, or that names other classes, IDs, names, vendors or
// categories than the factory, shows the user a plug-in that is not there.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "vst3/abi/factory.h"

namespace corvex::cli {

struct ModuleInfoComparison {
  bool present = false;       // the file is there
  std::string parseError;     // not empty: it does not parse (or is not the expected shape)
  size_t classes = 0;         // classes the file lists
  std::vector<std::string> disagreements;  // each one named

  bool Agrees() const { return parseError.empty() && disagreements.empty(); }
  // One line: "none ...", "agrees with the factory (2 classes)", "does not
  // parse: ...", "disagrees with the factory: ...; ...".
  std::string Summary() const;
};

// Reads `bundlePath`/Contents/Resources/moduleinfo.json (absent is no error)
// and compares it with `factory`: the factory vendor; per class its ID,
// name (as getClassInfo or getClassInfoUnicode gives it), category, and
// when the factory offers IPluginFactory2 its vendor and sub-categories;
// and classes only one side lists.
Error CompareModuleInfo(const std::string& bundlePath, ::vst3::IPluginFactory* factory, ModuleInfoComparison* out);

}  // namespace corvex::cli
