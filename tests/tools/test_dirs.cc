/*
 * Builds the paths of the fake bundles from one layout rule, and manages a scratch folder whose
 * helpers create parent folders as needed.
 */
#include "tests/tools/test_dirs.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace corvex::testing {

namespace fs = std::filesystem;

std::string FakeBundle(const std::string& name) {
  return std::string(FAKE_BUNDLES_DIR) + "/" + name + ".vst3";
}

std::string FakeModule(const std::string& name) {
  return FakeBundle(name) + "/Contents/x86_64-linux/" + name + ".so";
}

ScratchDir::ScratchDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable string.
  std::string tmpl = (fs::temp_directory_path() / "corvex-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(path_, ec);
}

std::string ScratchDir::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string ScratchDir::MakeDir(const std::string& relative) const {
  const fs::path p = fs::path(path_) / relative;
  fs::create_directories(p);
  return p.string();
}

}  // namespace corvex::testing
