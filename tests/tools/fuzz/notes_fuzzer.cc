// libFuzzer target: the notes `corvex render` reads for an instrument. The
// first byte picks the reader: even, a Standard MIDI File (ReadMidiFile);
// odd, a notes file (ParseNotes at 48 kHz). Beyond the sanitizers' own
// checks it insists that every note read is one a plug-in can be given:
// finite times, the note-off at or after the note-on (and after it, in
// samples), channel 0 to 15, pitch 0 to 127, velocity 1 to 127 (0 to 1 as
// a fraction), and that a notes-file error names the file and a line.
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvex/midi_file.h"
#include "corvex/notes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "notes fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    std::vector<corvex::cli::MidiNote> notes;
    if (corvex::cli::ReadMidiFile(bytes, &notes)) return 0;
    for (const auto& n : notes) {
      if (!std::isfinite(n.onSeconds) || !std::isfinite(n.offSeconds) || n.onSeconds < 0) fail("a time out of range");
      if (n.offSeconds < n.onSeconds) fail("a note-off before its note-on");
      if (n.channel < 0 || n.channel > 15 || n.pitch < 0 || n.pitch > 127 || n.velocity < 1 || n.velocity > 127) {
        fail("a channel, pitch or velocity out of range");
      }
    }
    return 0;
  }
  std::vector<corvex::cli::Note> notes;
  if (corvex::Error err = corvex::cli::ParseNotes(bytes, "fuzz.notes", 48000, &notes)) {
    if (err.Message().rfind("fuzz.notes:", 0) != 0) fail("an error without its file and line");
    return 0;
  }
  for (const auto& n : notes) {
    if (n.on < 0 || n.off <= n.on) fail("a note that does not start and end in order");
    if (n.pitch < 0 || n.pitch > 127 || !(n.velocity > 0 && n.velocity <= 1)) fail("a pitch or velocity out of range");
  }
  return 0;
}
