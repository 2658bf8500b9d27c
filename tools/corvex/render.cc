// corvex render BUNDLE IN OUT [...]: an audio file through one plug-in
// class, in the sequence a host renders with, streamed in blocks.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/audio_file.h"
#include "corvex/automation.h"
#include "corvex/block_size.h"
#include "corvex/class_choice.h"
#include "corvex/command.h"
#include "corvex/file_io.h"
#include "corvex/notes.h"
#include "corvex/output_file.h"
#include "corvex/parameter_value.h"
#include "corvex/progress.h"
#include "corvex/render_batch.h"
#include "corvex/render_pipeline.h"
#include "corvex/start_values.h"
#include "corvex/state_blob.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "hostlib/session.h"

namespace corvex::cli {
namespace {

// Some numbers here are copies: the default block of 512 stands in Options and the 10 s of an
// infinite tail in kInfiniteTailSeconds. Change them together, and keep the option names in step
// with parseOptions.
constexpr char kUsage[] =
    "usage: corvex render BUNDLE IN OUT [--class NAME|INDEX] [--set TITLE=VALUE]...\n"
    "       corvex render BUNDLE IN... --out-dir DIR [...]\n"
    "                     [--automation FILE] [--notes FILE | --midi FILE]\n"
    "                     [--block N] [--max-block N] [--tail SECONDS]\n"
    "                     [--format wav|aiff|flac] [--subtype float|pcm24|pcm16|...]\n"
    "                     [--state FILE] [--save-state FILE] [--strict] [--quiet] [--verbose]\n"
    "\n"
    "Renders the audio file IN (WAV, AIFF, FLAC, or PCM or float samples in any\n"
    "container libsndfile reads: RF64, Wave64, CAF, ...) through one class of the\n"
    "VST 3 bundle BUNDLE into OUT, as a host does: initialize, setupProcessing\n"
    "with the file's rate, setActive, setProcessing, process per block, and back.\n"
    "\n"
    "  --class NAME|INDEX  the class (name or index as `corvex info` shows them);\n"
    "                      default: the first audio module class\n"
    "  --set TITLE=VALUE   a parameter by title or short title (any letter case),\n"
    "                      or by ID as #ID, the value in its display units, as the\n"
    "                      plug-in reads it; the unit may follow (\"Damping=12kHz\");\n"
    "                      repeatable\n"
    "  --automation FILE   lines \"TIME TITLE VALUE\" (seconds; TITLE as for --set,\n"
    "                      may be quoted; VALUE may carry the unit), each delivered\n"
    "                      at its exact sample; a parameter's times may not go back;\n"
    "                      TIME in seconds or as m:ss.fff\n"
    "  --notes FILE        notes for an instrument, lines \"TIME NOTE VELOCITY LENGTH\"\n"
    "                      (TIME and LENGTH as automation times, NOTE a name like\n"
    "                      C4 (60) or F#3, or a number; VELOCITY 1 to 127), each\n"
    "                      note-on and note-off at its exact sample\n"
    "  --midi FILE         notes from a Standard MIDI File (type 0 or 1, its tempo\n"
    "                      map honoured)\n"
    "  --block N           samples per process call (default 512)\n"
    "  --max-block N       the maximum block setupProcessing announces (default:\n"
    "                      the block, as a host sets up for the buffer it sends)\n"
    "  --tail SECONDS      output beyond the input (default: the plug-in's tail,\n"
    "                      10 s for an infinite one; a plug-in may delay more\n"
    "                      than it reports, so --tail 0.1 keeps its last samples)\n"
    "  --format F          output file format; OUT's extension (.wav, .aif, .aiff,\n"
    "                      .flac) names it, and F must agree with it\n"
    "  --subtype S         output samples: float, double, pcm32, pcm24, pcm16,\n"
    "                      pcm8, ulaw or alaw (default: the input's); integer\n"
    "                      output clips, and the clipped samples are reported\n"
    "  --state FILE        load this saved state before rendering\n"
    "  --save-state FILE   write the state after rendering\n"
    "  --strict            non-finite output (NaN, infinity) is an error, and\n"
    "                      nothing is written\n"
    "  --out-dir DIR       render every IN into the folder DIR under its own name\n"
    "                      (its stem and --format's extension with --format), a\n"
    "                      file per core at a time, with one progress line; a\n"
    "                      failed file is reported and the others go on\n"
    "  --quiet             no progress bar and no summary\n"
    "  --verbose           say how blocks are cut for automation, and what the\n"
    "                      input file holds\n"
    "  --help              print this text\n"
    "\n"
    "Mono input feeds every channel of a wider input bus. A reported latency is\n"
    "compensated by dropping that many leading samples. Non-finite samples in\n"
    "the input or the output are counted and reported (integer output writes\n"
    "them as 0). OUT is written under a temporary name in its folder\n"
    "(OUT.partial-...) and renamed when complete (a WAV past 4 GiB as RF64; an\n"
    "AIFF past its 4 GiB is refused); OUT may not be IN, and must be a regular\n"
    "file the user may write (a symbolic link's target is written, but not\n"
    "through a link another user made in a shared sticky folder such as /tmp).\n"
    "Ctrl-C, SIGTERM and SIGHUP leave no file behind.\n";

constexpr double kInfiniteTailSeconds = 10;
// VST 3 reports an endless tail as the largest 32-bit value. Taken as a sample count it would add
// more than 24 hours at 48 kHz, so loop tests for it before using the tail as a length.
constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// What one render needs to know. For a single render parseOptions fills `in` and `out`; with
// --out-dir it leaves them empty, and runBatch fills them, with `bundle` and `progress`, in a copy
// per file. Render keeps a reference to its Options, so the object must outlive it.
struct Options {
  std::string bundlePath, in, out;
  std::string className;
  std::vector<std::string> sets;
  std::string automation;
  std::string notes, midi;
  int32_t block = 512;
  int32_t maxBlock = 0;  // 0: the block
  bool hasTail = false;
  double tailSeconds = 0;
  bool hasFormat = false;
  FileFormat format = FileFormat::kWav;
  bool hasSubtype = false;
  int subtype = SF_FORMAT_FLOAT;
  std::string loadState, saveState;
  bool strict = false;
  bool quiet = false;
  bool verbose = false;
  std::string outDir;               // --out-dir: `inputs` into it
  std::vector<std::string> inputs;
  JobProgress* progress = nullptr;  // a batch's record of this render
  hostlib::Bundle* bundle = nullptr;  // a batch's module, loaded once for all
};

// Formatted output with the project's verbs (%d takes any integer).
template <class... Args>
void say(std::FILE* f, std::string_view fmt, const Args&... args) {
  // The text is formatted first and then written with fputs, so a percent sign inside a file name
  // or a plug-in's name is not read as a verb a second time.
  std::fputs(Sprintf(fmt, args...).c_str(), f);
}

int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex render: %s\nsee 'corvex render --help'\n", problem.c_str());
  return kExitUsage;
}

// Parses the command line; returns -1 to go on, else the exit status.
int parseOptions(const std::vector<std::string>& args, Options* o, std::FILE* out, std::FILE* err) {
  std::vector<std::string> operands;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so in "--set -3=1" the value is "-3=1".
    // Moving `i` on keeps the loop from reading that argument again as an option. False only when
    // nothing follows.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    // An empty argument and a lone "-" count as operands, and so does everything after "--", which
    // lets a file name begin with a dash.
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      operands.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--verbose") {
      o->verbose = true;
    } else if (a == "--strict") {
      o->strict = true;
    } else if (a == "--class" || a == "--set" || a == "--automation" || a == "--notes" || a == "--midi" ||
               a == "--block" || a == "--max-block" || a == "--tail" ||
               a == "--format" || a == "--subtype" || a == "--state" || a == "--save-state" || a == "--out-dir") {
      if (!value(&v)) return usageError(err, Sprintf("%s needs a value", a));
      if (a == "--class") {
        if (v.empty()) return usageError(err, "--class needs a name or an index");
        o->className = v;
      } else if (a == "--set") {
        o->sets.push_back(v);
      } else if (a == "--automation") {
        o->automation = v;
      } else if (a == "--notes" || a == "--midi") {
        // Once either name is set, a second --notes is refused just as --notes together with
        // --midi is.
        if (!o->notes.empty() || !o->midi.empty()) return usageError(err, "--notes and --midi: one file of notes");
        (a == "--notes" ? o->notes : o->midi) = v;
      } else if (a == "--state") {
        o->loadState = v;
      } else if (a == "--save-state") {
        o->saveState = v;
      } else if (a == "--out-dir") {
        if (v.empty()) return usageError(err, "--out-dir needs a folder");
        o->outDir = v;
      } else if (a == "--block" || a == "--max-block") {
        if (Error e = ParseBlockSize(a, v, a == "--block" ? &o->block : &o->maxBlock)) return usageError(err, e.Message());
      } else if (a == "--tail") {
        // Text that is no decimal becomes -1, so it fails the same range check as a negative
        // number and gets the same message. The isfinite test is needed because NaN compares false
        // with both limits and would pass them.
        const double s = ParseDecimal(v).value_or(-1);
        if (!std::isfinite(s) || s < 0 || s > 3600) {
          return usageError(err, Sprintf("--tail %q: expected seconds from 0 to 3600", v));
        }
        o->hasTail = true;
        o->tailSeconds = s;
      } else if (a == "--format") {
        if (!ParseFileFormat(v, &o->format)) return usageError(err, Sprintf("--format %q: expected wav, aiff or flac", v));
        o->hasFormat = true;
      } else {
        if (!ParseSubtype(v, &o->subtype)) return usageError(err, Sprintf("--subtype %q: expected %s", v, kSubtypeNames));
        o->hasSubtype = true;
      }
    } else {
      return usageError(err, Sprintf("unknown option %q", a));
    }
  }
  // Waits until the whole command line is read, since --block and --max-block may come in either
  // order. A maxBlock still 0 here means the option was not given.
  if (Error e = ChooseMaxBlock(o->block, o->maxBlock, &o->maxBlock)) return usageError(err, e.Message());
  if (!o->outDir.empty()) {
    if (operands.size() < 2) return usageError(err, "expected BUNDLE IN... with --out-dir");
    if (!o->saveState.empty()) return usageError(err, "--save-state writes one file: not with --out-dir");
    o->bundlePath = operands[0];
    o->inputs.assign(operands.begin() + 1, operands.end());
    // Only a format and a subtype both named on the command line can be judged for all files at
    // once. Without --format each output has its own format, so runBatch repeats this check per
    // file.
    if (o->hasFormat && o->format == FileFormat::kFlac && o->hasSubtype &&
        (o->subtype == SF_FORMAT_FLOAT || o->subtype == SF_FORMAT_DOUBLE)) {
      return usageError(err, Sprintf("FLAC has no %s subtype: use --subtype pcm24 or pcm16", SubtypeName(o->subtype)));
    }
    return -1;
  }
  if (operands.size() < 3) return usageError(err, "expected BUNDLE IN OUT");
  if (operands.size() > 3) return usageError(err, Sprintf("unexpected argument %q", operands[3]));
  o->bundlePath = operands[0];
  o->in = operands[1];
  o->out = operands[2];
  // The output format: OUT's extension, which --format must agree with.
  FileFormat named = FileFormat::kWav;
  // OUT "a.flac" alone gives FLAC; "a.wav" with --format flac is refused; "a.bin" needs --format
  // and keeps its name; "a.wav" with --format wav passes.
  const bool hasExtension = FormatOfExtension(o->out, &named);
  if (o->hasFormat && hasExtension && named != o->format) {
    return usageError(err, Sprintf("--format %s does not match OUT %q (a %s file name)", FormatName(o->format), o->out,
                                   FormatName(named)));
  }
  if (!o->hasFormat && !hasExtension) {
    return usageError(err, Sprintf("OUT %q: unknown extension; use .wav, .aif, .aiff or .flac, or --format", o->out));
  }
  if (!o->hasFormat) o->format = named;
  o->hasFormat = true;
  // Looks at an explicit --subtype alone. The input's own samples may also be float, but the input
  // is not open yet; chooseOutputFormat deals with that case.
  if (o->format == FileFormat::kFlac && o->hasSubtype &&
      (o->subtype == SF_FORMAT_FLOAT || o->subtype == SF_FORMAT_DOUBLE)) {
    return usageError(err, Sprintf("FLAC has no %s subtype: use --subtype pcm24 or pcm16", SubtypeName(o->subtype)));
  }
  return -1;
}

// " s" after a count other than 1.
const char* plural(int64_t n) { return n == 1 ? "" : "s"; }

// "+2.1", "-0.3": a level with its sign.
std::string dbText(double db) { return Sprintf("%s%.1f", db >= 0 ? "+" : "", db); }

// Where in the file a frame is: "0.5 s (frame 24000)".
std::string whereIs(int64_t frame, double rate) {
  return Sprintf("%v s (frame %d)", static_cast<double>(frame) / rate, frame);
}

// Non-finite samples of a stream (counted by its file thread), described.
struct NonFinite : NonFiniteSamples {
  // For a count above 0 only, which the callers check first: the text names a first frame even if
  // there was none.
  std::string Describe(const char* what, double rate) const {
    return Sprintf("%s holds %d non-finite sample%s, the first at %s", what, count, plural(count),
                   whereIs(firstFrame, rate));
  }
};

// One file's render, run once. Run opens the input, then the plug-in, gathers the parameter points
// and notes, and hands over to loop, which processes and writes; the members carry results from
// step to step and on to the summary. Every step needs the ones before it: the output format, the
// channel check and the times in samples all depend on the open reader_.
class Render {
 public:
  Render(const Options& o, std::FILE* out, std::FILE* err) : o_(o), out_(out), err_(err) {}
  Error Run();

 private:
  Error chooseOutputFormat();
  Error openPlugin();
  Error collectPoints();
  Error loop();

  const Options& o_;
  std::FILE* out_;
  std::FILE* err_;
  AudioReader reader_;
  FileFormat outFormat_ = FileFormat::kWav;
  int outSubtype_ = SF_FORMAT_FLOAT;
  // Stays null in a batch, where runBatch owns the module. Members are destroyed in reverse order,
  // so session_, declared below, goes before the module whose factory it was opened from. Keep
  // this order.
  std::unique_ptr<hostlib::Bundle> bundle_;
  std::string className_;
  std::unique_ptr<hostlib::Session> session_;
  int32_t inChannels_ = 0;   // of the plug-in's main input bus (0: none)
  int32_t outChannels_ = 0;  // of its main output bus
  // Sorted by sample once collectPoints is done; loop walks it front to back with a single index
  // and depends on that order.
  std::vector<AutomationPoint> points_;
  std::vector<Note> notes_;
  std::vector<std::string> warnings_;  // said before the summary
  int64_t splits_ = 0;
  int64_t outFrames_ = 0;
  int64_t clipped_ = 0;
  double clippedPeak_ = 0;
  int64_t zeroed_ = 0;
  bool integerOut_ = false;
  NonFinite inNonFinite_, outNonFinite_;
};

// A subtype the user asked for that does not fit the format is an error, while one merely
// inherited from the input is replaced. A float WAV rendered to FLAC thus becomes pcm24, with a
// note unless --quiet; for the other formats the replacement is float.
Error Render::chooseOutputFormat() {
  outFormat_ = o_.format;
  outSubtype_ = EightBitFor(outFormat_, o_.hasSubtype ? o_.subtype : reader_.subtype());
  if (!FormatHolds(outFormat_, outSubtype_, 1)) {
    if (o_.hasSubtype) return Errorf("%s has no %s subtype", FormatName(outFormat_), SubtypeName(o_.subtype));
    // The input's samples do not fit the chosen format (float into FLAC).
    outSubtype_ = outFormat_ == FileFormat::kFlac ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    if (!o_.quiet) {
      say(err_, "corvex render: %s has no %s subtype: writing %s\n", FormatName(outFormat_),
          SubtypeName(reader_.subtype()), SubtypeName(outSubtype_));
    }
  }
  return Error();
}

// Uses the batch's module when there is one, else opens its own. It then chooses the class, opens
// a session on it and checks the main buses, the first of each direction, against the file already
// open in reader_.
Error Render::openPlugin() {
  hostlib::Bundle* bundle = o_.bundle;
  if (bundle == nullptr) {
    if (Error err = hostlib::Bundle::Open(o_.bundlePath, &bundle_)) return err;
    bundle = bundle_.get();
  }
  std::vector<hostlib::ClassInfo> classes;
  if (Error err = hostlib::GetClasses(bundle->factory(), &classes)) return err;
  size_t index = 0;
  if (Error err = ChooseClass(classes, o_.className, &index)) return err;
  className_ = classes[index].name;
  if (Error err = hostlib::Session::Open(bundle->factory(), classes[index].cid, &session_)) {
    return Errorf("the plug-in %q could not be set up (%w)", className_, err);
  }
  const auto& ins = session_->busChannels(0);
  const auto& outs = session_->busChannels(1);
  if (outs.empty() || outs[0] < 1) return Errorf("class %q has no audio output bus", className_);
  outChannels_ = outs[0];
  inChannels_ = ins.empty() ? 0 : ins[0];
  const int32_t fileChannels = reader_.channels();
  // A stereo bus takes a stereo or a mono file and refuses six channels; a mono bus refuses a
  // stereo file rather than mixing it down. A class without an input bus skips the check, and the
  // file then still sets the rate and the length.
  if (inChannels_ > 0 && fileChannels != inChannels_ && fileChannels != 1) {
    return Errorf("%q has %d channels; the input bus of %q takes %d%s", o_.in, fileChannels, className_, inChannels_,
                  inChannels_ > 1 ? " (or a mono file)" : "");
  }
  return Error();
}

Error Render::collectPoints() {
  // --set values first, at sample 0, so automation at 0 overrides them.
  for (const std::string& s : o_.sets) {
    std::string title, value;
    if (Error err = SplitAssignment(s, &title, &value)) return Errorf("--set: %w", err);
    const hostlib::ParameterReport* p = nullptr;
    if (Error err = FindWritableParameter(session_->parameters(), title, &p)) return Errorf("--set: %w", err);
    AutomationPoint point;
    point.id = p->id;
    if (Error err = ParseParameterValue(*session_, *p, value, &point.normalized)) return Errorf("--set: %w", err);
    // The value goes to the session at once and also into points_, which carries it to the
    // processing side in loop. The title was resolved by FindWritableParameter, so a read-only
    // parameter has been refused before this.
    session_->SetNormalized(point.id, point.normalized);
    points_.push_back(point);
  }
  if (!o_.automation.empty()) {
    std::string text;
    if (Error err = ReadWholeFile(o_.automation, &text, kMaxAutomationBytes)) return Errorf("--automation: %w", err);
    std::vector<AutomationPoint> automation;
    if (Error err = ParseAutomation(text, o_.automation, *session_, reader_.sampleRate(), reader_.frames(), &automation,
                                    &warnings_)) {
      return err;
    }
    points_.insert(points_.end(), automation.begin(), automation.end());
  }
  // The sort must be stable. A --set value and an automation point at time 0 both have sample 0,
  // and only their order of insertion puts the --set first, so that the automation has the last
  // word. Points of the file at one sample likewise keep their order.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const AutomationPoint& a, const AutomationPoint& b) { return a.sample < b.sample; });
  if (Error err = ReadNoteFile(o_.notes, o_.midi, reader_.sampleRate(), &notes_)) return err;
  // Missing notes are only a warning, since a class with an event input may still make sound from
  // its audio input or by itself. Notes that no event bus can receive are an error. That second
  // test looks at the notes read and not at the options, so a file holding no notes passes it.
  if (session_->eventBuses(0) > 0 && o_.notes.empty() && o_.midi.empty()) {
    warnings_.push_back(Sprintf("%q takes notes and none were given (--notes or --midi); rendering silence in, "
                                "whatever it makes out",
                                className_));
  } else if (session_->eventBuses(0) == 0 && !notes_.empty()) {
    return Errorf("class %q has no event input: it takes no notes", className_);
  }
  return Error();
}

// Takes the plug-in from Start to Stop and writes the output and state files. Latency and tail are
// asked for once the starting values are in, and the output's length follows from them before the
// file is created. Renaming comes last, so a return on any earlier error leaves it to the
// PendingOutput destructors to remove the temporary files.
Error Render::loop() {
  const double rate = reader_.sampleRate();
  if (Error err = session_->Start(rate, o_.maxBlock)) {
    return Errorf("the plug-in %q refused to start processing at %d Hz in blocks of %d (%w)", className_,
                  reader_.sampleRate(), o_.maxBlock, err);
  }
  // The latency once the settings are in (it may follow a parameter).
  uint32_t latency = 0;
  if (Error err = SendStartValues(*session_, points_, rate, o_.maxBlock, &latency)) {
    return Errorf("the plug-in %q refused its starting values (%w)", className_, err);
  }
  int64_t tail = 0;
  if (o_.hasTail) {
    // Rounded, not cut, so a product that lands just under a whole number in floating point does
    // not lose a frame: 0.1 s at 44100 Hz is 4410 frames.
    tail = static_cast<int64_t>(std::nearbyint(o_.tailSeconds * rate));
  } else {
    const uint32_t t = session_->Tail();
    tail = t == kInfiniteTail ? static_cast<int64_t>(kInfiniteTailSeconds * rate) : static_cast<int64_t>(t);
  }
  // With 48000 frames read, a tail of 4800 and a latency of 512, outFrames_ is 52800 and total is
  // 53312. The plug-in processes all 53312 samples, the first 512 are dropped, and the file still
  // gets its full 52800.
  outFrames_ = reader_.frames() + tail;
  const int64_t total = outFrames_ + latency;  // the first `latency` output samples are dropped

  // The length is known in advance, so an output too large for its format is refused here, before
  // a file is created or a sample processed.
  if (Error err = CheckFits(outFormat_, outSubtype_, outChannels_, outFrames_)) return Errorf("%q: %w", o_.out, err);
  // Declared before the writer and the output stream that use its descriptor, so on every way out
  // they are destroyed first and the descriptor is still open while they finish.
  PendingOutput file;
  if (Error err = file.Create(o_.out)) return err;
  AudioWriter writer;
  if (Error err = AudioWriter::Open(file.fd(), outFormat_, outSubtype_, outChannels_, reader_.sampleRate(), outFrames_,
                                    &writer)) {
    return err;
  }
  // Created before rendering although it is filled afterwards: a state path that cannot be written
  // then fails now and not at the end of a long render.
  PendingOutput stateFile;
  if (!o_.saveState.empty()) {
    if (Error err = stateFile.Create(o_.saveState)) return err;
  }

  std::vector<int32_t> inBuses = session_->busChannels(0);
  std::vector<int32_t> outBuses = session_->busChannels(1);
  hostlib::ProcessBlock block(inBuses, outBuses, o_.maxBlock);
  auto* data = block.data();
  // Offline mode tells the plug-in that blocks need not keep pace with real time, so it may choose
  // quality over speed.
  data->processMode = ::vst3::kOffline;
  block.UseTransport(true);
  hostlib::StartTransport(&block.transport(), rate);
  hostlib::ParameterChanges changes;
  NoteSchedule notes(notes_);

  // Reading and writing on threads of their own, beside the plug-in's work.
  InputStream input(reader_, inChannels_);
  // The stream works on `writer` until Finish, so the counts of clipped and zeroed samples are
  // taken from the writer only after that call.
  OutputStream output(writer, outChannels_, file.fd());
  // The block's own sample memory, noted before the channel pointers are turned toward the rings.
  // It is what each block falls back on when a ring cannot offer the whole block in one piece.
  std::vector<float*> inputs, outputs;
  for (int32_t c = 0; c < inChannels_; ++c) inputs.push_back(block.samples(0, 0, c).data());
  for (int32_t c = 0; c < outChannels_; ++c) outputs.push_back(block.samples(1, 0, c).data());
  // The plug-in's main buses point into the rings when they can.
  std::vector<const float*> viewing(static_cast<size_t>(std::max(inChannels_, 1)));
  std::vector<float*> reserving(static_cast<size_t>(outChannels_));
  // Null for a class without an input bus. `inputs` is then empty as well, so the loop that would
  // follow this pointer runs zero times.
  std::vector<float*>* inPointers = inChannels_ > 0 ? &block.channelPointers(0, 0) : nullptr;
  std::vector<float*>& outPointers = block.channelPointers(1, 0);
  // How many parameter points the plug-in keeps per block. NextBlock gets it so that a block
  // holding too many points can be cut shorter than --block, which is what `split` reports.
  const int32_t capacity = ParameterChangeCapacity(o_.maxBlock);
  bool inputDone = false;
  int64_t dropped = 0;  // leading samples dropped for latency so far
  int64_t written = 0;
  ProgressBar progress(err_, !o_.quiet, total);

  size_t nextPoint = 0;
  // The second condition keeps the loop going for points left over at the end, but only to reach
  // the branch just below, which reports them under --verbose and leaves. No block is processed
  // once pos has reached total.
  for (int64_t pos = 0; pos < total || nextPoint < points_.size();) {
    if (pos >= total) {
      // Points past the end change nothing that is heard.
      if (o_.verbose) {
        say(err_, "corvex render: %d automation points at or after the end are not delivered\n",
                     points_.size() - nextPoint);
      }
      break;
    }
    const Block b = NextBlock(points_, nextPoint, pos, total, o_.block, capacity);
    if (b.split) {
      ++splits_;
      if (o_.verbose) {
        say(err_,
                     "corvex render: block at sample %d split: %d samples carry %d automation points, "
                     "the plug-in keeps %d per block\n",
                     b.start, b.length, b.pointCount, capacity);
      }
    }
    // Input: the file's frames, then silence; straight out of the ring
    // when they lie in one of its blocks.
    int64_t got = 0;
    bool viewed = false;
    if (!inputDone && b.length > 0) {
      viewed = input.View(b.length, viewing.data());
      if (viewed) {
        got = b.length;
      } else if (Error err = input.Read(inputs.data(), b.length, &got)) {
        return Errorf("%q: %w", o_.in, err);
      }
      // Fewer frames than asked for means the end of the file. With 1000 frames and blocks of 512,
      // the second block gets 488 frames and 24 zeros. From then on nothing is read, `got` stays
      // 0, and the fill below silences the whole block through the latency and the tail.
      if (got < b.length) inputDone = true;
    }
    // Set again for every block, because the block before may have left the pointers in a part of
    // the ring that has since moved on. The channel pointers are not const, so the view's const
    // has to be cast away.
    for (size_t c = 0; c < inputs.size(); ++c) (*inPointers)[c] = viewed ? const_cast<float*>(viewing[c]) : inputs[c];
    if (!viewed) {
      for (float* dst : inputs) std::fill(dst + got, dst + b.length, 0.0f);
    }
    // Output: what the latency shifted in is dropped, then up to outFrames_
    // kept; a whole block kept goes straight into the ring.
    const int64_t from = dropped < latency ? std::min<int64_t>(latency - dropped, b.length) : 0;
    // With a latency of 700 and blocks of 512, the first block has from = 512 and n = 0, the
    // second from = 188 and n = 324, and the third is kept whole. The other limit, outFrames_ -
    // written, keeps the file from growing past the length the writer was opened with.
    const int64_t n = std::min<int64_t>(b.length - from, outFrames_ - written);
    // Only a block kept from its first sample to its last can be rendered in place, as the ring
    // must not receive samples that are to be dropped. Reserve stands last in the condition, so it
    // is not called for a block that will go through Write instead.
    const bool reserved = b.length > 0 && n == b.length && output.Reserve(b.length, reserving.data());
    for (size_t c = 0; c < outputs.size(); ++c) outPointers[c] = reserved ? reserving[c] : outputs[c];
    // Outputs start from silence, as a host's buffers do.
    for (size_t bus = 0; bus < outBuses.size(); ++bus) {
      for (int32_t c = 0; c < outBuses[bus]; ++c) {
        // Covers the side buses as well as the main one. It goes through the channel pointers, so
        // it must follow their update above: it then clears the memory the plug-in will write, be
        // it the ring or the block's own.
        std::fill_n(block.channelPointers(1, static_cast<int>(bus))[static_cast<size_t>(c)], b.length, 0.0f);
      }
    }
    changes.Clear();
    // Reset for each block, since `data` is reused: without points the plug-in must get no change
    // list, not the one from the block before.
    data->inputParameterChanges = nullptr;
    if (b.pointCount > 0) {
      // One queue per parameter, points in time order.
      std::vector<std::pair<uint32_t, hostlib::ParamValueQueue*>> queues;
      for (size_t k = b.firstPoint; k < b.firstPoint + b.pointCount; ++k) {
        const AutomationPoint& p = points_[k];
        auto it = std::find_if(queues.begin(), queues.end(), [&](const auto& q) { return q.first == p.id; });
        // `queues` holds pointers while more queues are added, so this relies on AddQueue leaving
        // the earlier ones where they are. The linear search is enough for the few parameters that
        // move within one block.
        hostlib::ParamValueQueue* q = it != queues.end() ? it->second : &changes.AddQueue(p.id);
        if (it == queues.end()) queues.emplace_back(p.id, q);
        // Offsets count from the block's start: a point at sample 1300 in a block starting at 1024
        // gets offset 276. As points_ is sorted, the offsets within a queue never go back.
        q->AddPoint(static_cast<int32_t>(p.sample - b.start), p.normalized);
      }
      data->inputParameterChanges = changes.face();
    }
    data->numSamples = b.length;
    // Notes are asked for by the block's actual start and length, so a block cut short for
    // automation gets the events of its shorter range and the rest follow in the next one.
    data->inputEvents = notes.empty() ? nullptr : notes.Block(b.start, b.length).face();
    // The transport follows the samples fed to the plug-in. Latency is not taken off, since it
    // shifts what comes out and not the time of what goes in.
    hostlib::MoveTransport(&block.transport(), b.start);
    if (Error err = session_->Process(data)) {
      return Errorf("the plug-in %q failed to process the block at sample %d (%w)", className_, b.start, err);
    }
    // Both positions move by what NextBlock returned and not by --block: after a split the next
    // block starts right behind the shorter one, with the first point not yet delivered.
    nextPoint = b.firstPoint + b.pointCount;
    pos += b.length;

    dropped += from;
    if (n > 0) {
      // A reserved block already lies in the ring and only has to be committed. Otherwise the kept
      // part is copied from the block's own memory, starting `from` samples in to skip the
      // latency. A block dropped whole has n = 0 and writes nothing.
      Error err = reserved ? output.Commit(n) : output.Write(outputs.data(), from, n);
      if (err) return Errorf("%q: %w", o_.out, err);
      written += n;
    }
    progress.Update(pos);
    if (o_.progress != nullptr) o_.progress->Set(pos, total);
  }
  // Ends the bar's line before anything else is printed, so the warnings and the summary start on
  // a line of their own.
  progress.Finish();
  static_cast<NonFiniteSamples&>(inNonFinite_) = input.Close();
  // Finish comes before the counts below are read, and before the writer is closed, so that the
  // stream is done with both. An error it returns fails the render with nothing renamed yet.
  if (Error err = output.Finish()) return Errorf("%q: %w", o_.out, err);
  static_cast<NonFiniteSamples&>(outNonFinite_) = output.nonFinite();
  if (const uint32_t after = session_->Latency(); after != latency) {
    warnings_.push_back(Sprintf("the plug-in's latency changed during the render, from %d to %d samples; the output "
                                "is aligned for %d (a change mid-render is not compensated)",
                                latency, after, latency));
  }
  if (Error err = session_->Stop()) return Errorf("the plug-in %q refused to stop processing (%w)", className_, err);
  // Tested once the plug-in has been stopped and before either file is committed. Returning here
  // discards both temporary files, so a state file is not written either.
  if (o_.strict && outNonFinite_.count > 0) {
    return Errorf("%s; --strict: nothing written", outNonFinite_.Describe("output", rate));
  }

  if (!o_.saveState.empty()) {
    std::vector<uint8_t> blob;
    if (Error err = session_->GetState(&blob)) {
      return Errorf("the plug-in %q refused to give its state for --save-state (%w)", className_, err);
    }
    if (Error err = stateFile.WriteAll(blob.data(), blob.size())) return err;
  }
  // Copied into members because Run prints them after loop has returned and this local writer is
  // gone.
  clipped_ = writer.clippedSamples();
  clippedPeak_ = writer.clippedPeak();
  zeroed_ = writer.zeroedSamples();
  integerOut_ = writer.isInteger();
  // Closing the writer comes before the commit, so that everything it has to write is in the
  // temporary file before that is synced and renamed. The state's bytes were written above, so
  // both files are filled before the first rename.
  if (Error err = writer.Close()) return Errorf("%q: %w", o_.out, err);
  if (Error err = file.Commit()) return err;
  return o_.saveState.empty() ? Error() : stateFile.Commit();
}

// Path checks come first, while OUT is still untouched, then the plug-in is set up and loop does
// the work. An error from any step is returned to the caller to print; the messages below appear
// only after a render that succeeded.
Error Render::Run() {
  if (Error err = AudioReader::Open(o_.in, &reader_)) return err;
  if (SameFile(o_.in, o_.out)) return Errorf("%q is the input file; choose another OUT", o_.out);
  // SameFile is enough against IN, which exists since it was just opened. OUT and the state file
  // may both be missing still, so they are compared as destinations, by folder and name.
  if (!o_.saveState.empty() && (SameFile(o_.in, o_.saveState) || SameDestination(o_.out, o_.saveState))) {
    return Errorf("--save-state %q would overwrite an audio file; choose another", o_.saveState);
  }
  if (Error err = chooseOutputFormat()) return err;
  if (Error err = openPlugin()) return err;
  // The state is loaded before collectPoints, so the --set values are applied on top of it and not
  // overwritten by it.
  if (!o_.loadState.empty()) {
    std::string text;
    if (Error err = ReadWholeFile(o_.loadState, &text, kMaxStateBytes)) return Errorf("--state: %w", err);
    if (Error err = session_->SetState(std::vector<uint8_t>(text.begin(), text.end()))) {
      return Errorf("--state %q: the plug-in refused the state file (%w): it may be from another plug-in or edition",
                    o_.loadState, err);
    }
  }
  if (Error err = collectPoints()) return err;
  if (Error err = loop()) return err;

  // What the user must know about the render, even with --quiet; in a
  // batch each line names its file.
  const double rate = reader_.sampleRate();
  const std::string who = o_.progress != nullptr ? "corvex render: " + Quote(o_.in) + ": " : "corvex render: ";
  if (reader_.framesRead() < reader_.declaredFrames()) {
    say(err_, "corvex render: %q: input ends after %d of %d frames (the file is cut short)\n", o_.in,
        reader_.framesRead(), reader_.declaredFrames());
  }
  for (const std::string& w : warnings_) say(err_, "%swarning: %s\n", who, w);
  if (inNonFinite_.count > 0) say(err_, "%s%s\n", who, inNonFinite_.Describe("input", rate));
  if (outNonFinite_.count > 0) {
    // The addition appears when the writer turned samples into 0, as integer output does; float
    // output keeps NaN and infinity as they are.
    say(err_, "%s%s%s\n", who, outNonFinite_.Describe("output", rate), zeroed_ > 0 ? "; written as 0" : "");
  }
  if (!o_.quiet) {
    say(out_, "wrote %s: %d frames, %d channel%s, %d Hz, %s %s\n", Quote(o_.out), outFrames_, outChannels_,
        plural(outChannels_), reader_.sampleRate(), FormatName(outFormat_), SubtypeName(outSubtype_));
  }
  // Clipping is reported even with --quiet, as it changes the sound; the reassuring zero is not. A
  // peak of 1.26 is 20 * log10(1.26), shown as +2.0 dBFS.
  if (integerOut_ && clipped_ > 0) {
    say(err_, "%s%d sample%s clipped, peak %s dBFS; --subtype float keeps them\n", who, clipped_,
        plural(clipped_), dbText(20 * std::log10(clippedPeak_)));
  } else if (integerOut_ && !o_.quiet) {
    say(out_, "0 samples clipped\n");
  }
  if (o_.verbose) {
    say(err_, "%sread %s, %s samples, %d frames\n", who, reader_.container(), SubtypeName(reader_.subtype()),
        reader_.framesRead());
  }
  if (splits_ > 0 && o_.verbose) say(err_, "corvex render: %d blocks split for automation\n", splits_);
  if (o_.verbose) {
    say(err_, "corvex render: the plug-in sent %d output parameter points (%d parameters) and %d output events\n",
        session_->outputParameterPoints(), session_->outputParameterIds().size(), session_->outputEvents());
  }
  return Error();
}

// Every input into --out-dir, each rendered as alone.
int runBatch(const Options& o, std::FILE* out, std::FILE* err) {
  std::vector<RenderJob> jobs;
  // The format is passed only when --format was given; with null, each output keeps its input's
  // own name. Planning comes before the module is loaded, so a bad set of names is reported before
  // any plug-in code runs.
  if (Error e = PlanRenderJobs(o.inputs, o.outDir, o.hasFormat ? &o.format : nullptr, &jobs)) {
    std::fprintf(err, "corvex render: %s\n", CutForMessage(e.Message()).c_str());
    return kExitFailure;
  }
  // The module is loaded once and shared: its entry point runs once per
  // process, as in a host.
  std::unique_ptr<hostlib::Bundle> bundle;
  if (Error e = hostlib::Bundle::Open(o.bundlePath, &bundle)) {
    std::fprintf(err, "corvex render: %s\n", CutForMessage(e.Message()).c_str());
    return kExitFailure;
  }
  const size_t failed = RunRenderBatch(
      jobs, WorkerCount(), o.quiet, out, err,
      [&o, &bundle](const RenderJob& job, std::FILE* jobOut, std::FILE* jobErr, JobProgress& progress) {
        // Each job works on its own copy of the options and only reads the shared `o`, because
        // several jobs run at a time. The copy lives until Run returns, as Render's reference
        // requires.
        Options one = o;
        one.bundle = bundle.get();
        one.in = job.in;
        one.out = job.out;
        one.progress = &progress;
        // With --format the copied format stands and the extension is not looked at; otherwise the
        // output's extension sets it. A mixed batch can so write a WAV and a FLAC side by side.
        one.hasFormat = o.hasFormat || FormatOfExtension(job.out, &one.format);
        // An impossible pair fails this one file, through the returned error, and the other jobs
        // go on.
        if (one.format == FileFormat::kFlac && one.hasSubtype &&
            (one.subtype == SF_FORMAT_FLOAT || one.subtype == SF_FORMAT_DOUBLE)) {
          return Errorf("FLAC has no %s subtype: use --subtype pcm24 or pcm16", SubtypeName(one.subtype));
        }
        return Render(one, jobOut, jobErr).Run();
      });
  if (failed > 0 && !o.quiet) std::fprintf(err, "corvex render: %zu of %zu files failed\n", failed, jobs.size());
  // One failed file is enough for the failure status, although the files that succeeded are in
  // place.
  return failed == 0 ? kExitOk : kExitFailure;
}

int runRender(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  // Zero counts as an end too: --help returns kExitOk, and only -1 goes on to a render.
  if (const int status = parseOptions(args, &o, out, err); status >= 0) return status;
  if (!o.outDir.empty()) return runBatch(o, out, err);
  Render render(o, out, err);
  if (Error e = render.Run()) {
    std::fprintf(err, "corvex render: %s\n", CutForMessage(e.Message()).c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

const Command kRenderCommand = {
    "render",
    "render an audio file through a plug-in",
    kUsage,
    runRender,
};

}  // namespace corvex::cli
