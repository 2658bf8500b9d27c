// Paths of the fake bundles, and scratch folders for bundles that are not.
#pragma once

#include <string>

namespace corvex::testing {

// FAKE_BUNDLES_DIR/NAME.vst3
std::string FakeBundle(const std::string& name);

// FAKE_BUNDLES_DIR/NAME.vst3/Contents/x86_64-linux/NAME.so
std::string FakeModule(const std::string& name);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Creates path()/relative (and its parent folders) holding `content`.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  // Creates the folder path()/relative.
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace corvex::testing
