// corvex: the host-side tool. `corvex COMMAND ARGS...`; each command is one
// entry of the table below and one file beside this one.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/format.h"
#include "corvex/command.h"
#include "corvex/interrupt.h"

namespace corvex::cli {
namespace {

const Command* const kCommands[] = {
    &kInfoCommand,
    &kRenderCommand,
    &kStateCommand,
    &kSignalCommand,
    &kValidateCommand,
    &kAnalyzeCommand,
};

void printUsage(std::FILE* f) {
  std::fputs(
      "usage: corvex COMMAND [ARGUMENTS]\n"
      "\n"
      "Commands:\n",
      f);
  for (const Command* c : kCommands) std::fprintf(f, "  %-10s %s\n", c->name, c->summary);
  std::fputs("\nRun 'corvex COMMAND --help' for the usage of one command, 'corvex --version' for\n"
             "the version.\n",
             f);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("corvex %s\n", CORVEX_VERSION);
    return kExitOk;
  }
  for (const Command* c : kCommands) {
    if (name == c->name) return c->run(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
  }
  std::fprintf(stderr, "corvex: unknown command %s\nsee 'corvex --help'\n", Quote(name).c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace corvex::cli

int main(int argc, char** argv) {
  // Every failure is meant to be an Error with its message; this is the last
  // guard, so that nothing ends in std::terminate.
  try {
    corvex::cli::InstallInterruptHandling();  // before any other thread
    return corvex::cli::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvex: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "corvex: internal error\n");
  }
  return corvex::cli::kExitFailure;
}
