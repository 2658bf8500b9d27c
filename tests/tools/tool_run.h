// Running the built corvex binary from a test, and small audio files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvex::testing {

struct ToolOutcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// CORVEX_EXE with `args`; `env` entries ("NAME=value") are added to this
// process's environment for the child only.
ToolOutcome RunCorvex(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The environment entries that preload the tests' C library interposer
// (libc_interpose.cc) into CORVEX_EXE.
std::vector<std::string> PreloadInterposer();

// Starts CORVEX_EXE without waiting (output discarded); WaitTool reaps it.
pid_t StartCorvex(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
int WaitTool(pid_t pid);

// The user the tests attack with, and run the tool as when they run as root
// (root may read and replace anything, so permissions would show nothing).
inline constexpr uid_t kNobody = 65534;

// CORVEX_EXE as `nobody` when this process is root, else as this user.
ToolOutcome RunUnprivileged(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// Makes `path` (not following a link) the unprivileged user's when root.
void GiveToTool(const std::string& path);
// Lets the unprivileged user create files in the folder `path`.
void OpenUp(const std::string& path);

struct Audio {
  int format = 0;  // libsndfile's major | subtype
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
  float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

// libsndfile format codes; the test fails on an error.
void WriteAudio(const std::string& path, const Audio& audio);
Audio ReadAudio(const std::string& path);

std::string ReadBytes(const std::string& path);
// Names in a folder, sorted (hidden ones included).
std::vector<std::string> ListDir(const std::string& path);

}  // namespace corvex::testing
