/*
 * Opens an audio file through AudioReader and puts its format and length into words, as aligned
 * text or as one JSON object.
 */
#include "corvex/audio_info.h"

#include <algorithm>

#include "base/format.h"
#include "corvex/audio_file.h"
#include "corvex/json.h"

namespace corvex::cli {

// When opening fails, the reader's error is passed on and *text stays untouched; on success *text
// is replaced, not appended to.
Error DescribeAudioFile(const std::string& path, bool json, std::string* text) {
  AudioReader r;
  if (Error err = AudioReader::Open(path, &r)) return err;
  // Uses the frames present, not the promised ones: 66150 frames at 44100 Hz give 1.500 s.
  const double seconds = static_cast<double>(r.frames()) / r.sampleRate();
  // A header promising more than the file holds: the render reads what is there.
  const bool cut = r.declaredFrames() > r.frames();
  // The JSON form carries no cut flag: a consumer compares the two counts, and std::max keeps
  // declaredFrames from falling below frames.
  if (json) {
    *text = "{\n";
    *text += "  \"audioFile\": " + JsonQuote(path) + ",\n";
    *text += "  \"container\": " + JsonQuote(r.container()) + ",\n";
    *text += "  \"samples\": " + JsonQuote(SubtypeName(r.subtype())) + ",\n";
    *text += Sprintf("  \"channels\": %d,\n  \"sampleRate\": %d,\n  \"frames\": %d,\n  \"declaredFrames\": %d\n}\n",
                     r.channels(), r.sampleRate(), r.frames(), std::max(r.declaredFrames(), r.frames()));
    return Error();
  }
  *text = "Audio file  " + Quote(path) + "\n";
  *text += "Container   " + r.container() + "\n";
  *text += "Samples     " + SubtypeName(r.subtype()) + "\n";
  *text += Sprintf("Channels    %d\nRate        %d Hz\nFrames      %d (%.3f s)", r.channels(), r.sampleRate(), r.frames(),
                   seconds);
  *text += cut ? Sprintf("; the header promises %d: the file is cut short\n", r.declaredFrames()) : "\n";
  return Error();
}

}  // namespace corvex::cli
