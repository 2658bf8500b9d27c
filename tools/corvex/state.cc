// corvex state: an instance's state blob in readable form, or a saved blob
// decoded, with parameter titles and value texts when a bundle is given.
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "corvex/class_choice.h"
#include "corvex/command.h"
#include "corvex/file_io.h"
#include "corvex/state_blob.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/session.h"

namespace corvex::cli {
namespace {

constexpr char kUsage[] =
    "usage: corvex state BUNDLE [--class NAME|INDEX]\n"
    "       corvex state --decode FILE [BUNDLE [--class NAME|INDEX]]\n"
    "\n"
    "The first form creates and initializes one class of BUNDLE and prints the\n"
    "state blob it saves. The second decodes a saved blob from FILE; with BUNDLE\n"
    "the parameters get their titles and value texts from that class, unless\n"
    "the blob's parameter IDs are not that class's (then it says so).\n"
    "Records are printed with their byte offsets, the custom section in hex.\n"
    "A malformed blob is an error naming the byte offset of the fault.\n"
    "\n"
    "  --class NAME|INDEX  the class (default: the first audio module class)\n"
    "  --help              print this text\n";

int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex state: %s\nsee 'corvex state --help'\n", problem.c_str());
  return kExitUsage;
}

// Members are destroyed in reverse order, so the session goes before the bundle whose factory it
// was opened from. Keep the bundle declared first.
struct Plugin {
  std::unique_ptr<hostlib::Bundle> bundle;
  std::string className;
  std::unique_ptr<hostlib::Session> session;
};

// Fills p step by step, so after an error it may hold a bundle but no session. The class name is
// stored before the session opens because the error message quotes it.
Error openPlugin(const std::string& path, const std::string& choice, Plugin* p) {
  if (Error err = hostlib::Bundle::Open(path, &p->bundle)) return err;
  std::vector<hostlib::ClassInfo> classes;
  if (Error err = hostlib::GetClasses(p->bundle->factory(), &classes)) return err;
  size_t index = 0;
  if (Error err = ChooseClass(classes, choice, &index)) return err;
  p->className = classes[index].name;
  if (Error err = hostlib::Session::Open(p->bundle->factory(), classes[index].cid, &p->session)) {
    return Errorf("class %q: %w", p->className, err);
  }
  return Error();
}

// Pads on the right and never cuts: "12" at width 4 gets two spaces, "12345" stays whole.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Whether the blob's parameter IDs are the class's own.
bool idsMatch(const DecodedState& d, const hostlib::Session& s) {
  // One unknown ID is enough to fail. The check runs one way only: parameters of the class that
  // the blob lacks do not matter, and a blob without records matches any class.
  for (const StateRecord& r : d.records) {
    bool known = false;
    for (const auto& p : s.parameters()) known |= p.id == r.id;
    if (!known) return false;
  }
  return true;
}

// A null s prints bare values; with a session, each record also gets its title and value text. The
// session is only asked about the blob's values here, they are not loaded into it.
std::string formatState(const std::vector<uint8_t>& blob, const DecodedState& d, const hostlib::Session* s) {
  std::string out = Sprintf("State  %d bytes, version %d\n", blob.size(), d.version);
  out += Sprintf("\nParameters (%d)\n", d.records.size());
  for (const StateRecord& r : d.records) {
    out += Sprintf("  byte %s  id %s", padded(Sprintf("%d", r.offset), 4), padded(Sprintf("%d", r.id), 4));
    if (s != nullptr) {
      const hostlib::ParameterReport* param = nullptr;
      for (const auto& p : s->parameters()) {
        if (p.id == r.id) param = &p;
      }
      out += param ? "  " + Quote(param->title) : std::string("  (not a parameter of this class)");
      out += Sprintf("  %v", r.value);
      if (param) {
        const std::string text = s->ValueText(r.id, r.value);
        // An empty value text adds nothing after the number. Otherwise the units follow inside the
        // quotes, so text "3.5" with units "dB" prints as "3.5 dB".
        if (!text.empty()) out += "  " + Quote(param->units.empty() ? text : text + " " + param->units);
      }
    } else {
      out += Sprintf("  %v", r.value);
    }
    out += "\n";
  }
  if (!d.hasCustom) {
    out += "\nCustom section  none\n";
  } else {
    out += Sprintf("\nCustom section  %d bytes at byte %d\n", d.custom.size(), d.customOffset);
    // Passing customOffset makes the dump's addresses positions in the whole blob, in line with
    // the byte offsets printed for the records.
    out += HexDump(d.custom.data(), d.custom.size(), d.customOffset, "  ");
  }
  if (d.trailing > 0) out += Sprintf("\n%d trailing bytes after the blob (ignored by loaders)\n", d.trailing);
  return out;
}

// Checks the arguments before opening anything, gets the blob from a file or a live instance, then
// builds the whole report in `text`. Because that is written only at the end, a failure leaves
// nothing half printed on `out`.
int runState(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string decodeFile, className;
  bool decode = false, hasClass = false;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (a == "--decode" || a == "--class") {
      if (i + 1 >= args.size()) return usageError(err, Sprintf("%s needs a value", a));
      (a == "--decode" ? decodeFile : className) = args[++i];
      (a == "--decode" ? decode : hasClass) = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError(err, Sprintf("unknown option %q", a));
    } else {
      operands.push_back(a);
    }
  }
  // The bundle is the only operand in either form; the file to decode is the value of --decode.
  if (operands.size() > 1) return usageError(err, Sprintf("unexpected argument %q", operands[1]));
  if (!decode && operands.empty()) return usageError(err, "missing BUNDLE");
  // The class only matters for a plug-in that gets opened, so --decode FILE --class X without a
  // bundle is refused.
  if (hasClass && operands.empty()) return usageError(err, "--class needs a BUNDLE");

  auto fail = [&](const Error& e) {
    std::fprintf(err, "corvex state: %s\n", e.Message().c_str());
    return kExitFailure;
  };
  Plugin plugin;
  if (!operands.empty()) {
    // Without --class, className is empty here, and ChooseClass gets that empty choice.
    if (Error e = openPlugin(operands[0], className, &plugin)) return fail(e);
  }
  std::vector<uint8_t> blob;
  std::string text;
  if (decode) {
    std::string bytes;
    // The limit is handed to the reader, so the size of the file is bounded before the blob is
    // copied and decoded.
    if (Error e = ReadWholeFile(decodeFile, &bytes, kMaxStateBytes)) return fail(e);
    blob.assign(bytes.begin(), bytes.end());
  } else {
    // The session exists here: without --decode a missing bundle was refused above, and openPlugin
    // has succeeded.
    if (Error e = plugin.session->GetState(&blob)) return fail(Errorf("class %q refused %w", plugin.className, e));
  }
  if (plugin.session) text += "Class  " + Quote(plugin.className) + "\n";
  // A blob without the magic is dumped as hex when a plug-in is open, whether it came from that
  // instance or from a file. With --decode and no bundle it goes on to DecodeState instead, which
  // reports the bad magic as an error.
  if (!HasStateMagic(blob) && (!decode || plugin.session)) {
    // Another framework's blob: shown, not judged.
    text += Sprintf("State  not a Corvex state, %d bytes\n", blob.size());
    text += HexDump(blob.data(), blob.size(), 0, "  ");
  } else {
    DecodedState d;
    if (Error e = DecodeState(blob, &d)) {
      return fail(Errorf("%s: malformed state blob: %w", decode ? Quote(decodeFile) : Quote(plugin.className), e));
    }
    const hostlib::Session* titles = plugin.session.get();
    if (titles && !idsMatch(d, *titles)) {
      text += Sprintf("The blob's parameter IDs are not those of %s: values without titles\n",
                      Quote(plugin.className));
      // Dropping the titles for the whole blob, not just for the unknown IDs, avoids labelling
      // values with titles that belong to another class's parameters.
      titles = nullptr;
    }
    text += formatState(blob, d, titles);
  }
  std::fwrite(text.data(), 1, text.size(), out);
  return kExitOk;
}

}  // namespace

const Command kStateCommand = {
    "state",
    "print or decode an instance's state blob",
    kUsage,
    runState,
};

}  // namespace corvex::cli
