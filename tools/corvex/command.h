// A subcommand of the corvex tool. main.cc holds the table; each command
// lives in its own file and declares its Command here.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace corvex::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line was wrong

struct Command {
  const char* name;
  const char* summary;  // one line for the command list
  const char* usage;    // full help text, ending in a newline
  // args are the words after the command name. Results go to out,
  // diagnostics ("corvex: ...") to err; returns the exit status.
  int (*run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

extern const Command kInfoCommand;
extern const Command kRenderCommand;
extern const Command kStateCommand;
extern const Command kSignalCommand;
extern const Command kValidateCommand;
extern const Command kAnalyzeCommand;

}  // namespace corvex::cli
