/*
 * Compares the moduleinfo.json inside a bundle with what the module's own factory reports, and
 * words the outcome in one line. CompareModuleInfo starts from an empty result, reads and parses
 * the file, checks the factory vendor, pairs the factory's classes with file entries by ID, then
 * lists the entries left unpaired. Findings about the file's content go into the result, while a
 * returned Error means that the file could not be read or the factory could not be queried.
 * Summary tests the fields in the order they are filled: present, parseError, disagreements.
 */
#include "corvex/module_info.h"

#include <sys/stat.h>

#include <cctype>

#include "base/format.h"
#include "corvex/file_io.h"
#include "corvex/json_reader.h"
#include "hostlib/factory.h"
#include "hostlib/factory_faces.h"

namespace corvex::cli {
namespace {

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative, hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A member's text, or nothing when it is missing or not a string.
const std::string* textOf(const JsonValue& object, const char* key) {
  const JsonValue* v = object.Find(key);
  return v != nullptr && v->kind == JsonValue::Kind::kString ? &v->text : nullptr;
}

// "Sub Categories" as the factory writes them: joined with '|' (a file may
// also give one string).
bool subCategoriesOf(const JsonValue& object, std::string* out) {
  // On false, `out` may hold part of the list, so the caller must test the result before using it.
  // ["Fx", "Delay"] becomes "Fx|Delay"; an empty array gives an empty text and true.
  const JsonValue* v = object.Find("Sub Categories");
  if (v == nullptr) return false;
  if (v->kind == JsonValue::Kind::kString) return *out = v->text, true;
  if (v->kind != JsonValue::Kind::kArray) return false;
  out->clear();
  for (const JsonValue& item : v->items) {
    if (item.kind != JsonValue::Kind::kString) return false;
    *out += (out->empty() ? "" : "|") + item.text;
  }
  return true;
}

}  // namespace

std::string ModuleInfoComparison::Summary() const {
  if (!present) return "none (hosts then load the module to list its classes)";
  if (!parseError.empty()) return "does not parse: " + parseError;
  if (!disagreements.empty()) {
    std::string s = "disagrees with the factory: ";
    for (size_t i = 0; i < disagreements.size(); ++i) s += (i ? "; " : "") + disagreements[i];
    return s;
  }
  return Sprintf("agrees with the factory (%d class%s)", classes, classes == 1 ? "" : "es");
}

Error CompareModuleInfo(const std::string& bundlePath, ::vst3::IPluginFactory* factory, ModuleInfoComparison* out) {
  *out = ModuleInfoComparison();
  const std::string path = bundlePath + "/Contents/Resources/moduleinfo.json";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error();
  out->present = true;
  std::string text;
  if (Error err = ReadWholeFile(path, &text)) return err;
  JsonValue root;
  // Text that does not parse is a finding, not a failure of the comparison: the message is stored
  // and success is returned.
  if (Error err = ParseJson(text, &root)) return out->parseError = err.Message(), Error();
  const JsonValue* list = root.Find("Classes");
  if (root.kind != JsonValue::Kind::kObject || list == nullptr || list->kind != JsonValue::Kind::kArray) {
    out->parseError = "no \"Classes\" list in an object";
    return Error();
  }
  out->classes = list->items.size();
  auto differ = [&](std::string what) { out->disagreements.push_back(std::move(what)); };

  hostlib::FactoryInfo fi;
  if (Error err = hostlib::GetFactoryInfo(factory, &fi)) return err;
  const JsonValue* info = root.Find("Factory Info");
  const std::string* vendor = info != nullptr ? textOf(*info, "Vendor") : nullptr;
  if (vendor == nullptr) {
    differ("\"Factory Info\" names no vendor");
  } else if (*vendor != fi.vendor) {
    differ(Sprintf("factory vendor %q, the factory says %q", *vendor, fi.vendor));
  }

  std::vector<hostlib::ClassInfo> classes;
  if (Error err = hostlib::GetClasses(factory, &classes)) return err;
  // A factory without these interfaces is not at fault: the checks that need them are left out.
  const bool two = hostlib::OffersFactory2(factory), three = hostlib::OffersFactory3(factory);
  // Runs parallel to list->items. An entry can serve one class only: if two entries share an ID
  // that the factory has once, the first is paired and the second is reported at the end.
  std::vector<bool> matched(list->items.size(), false);
  for (size_t i = 0; i < classes.size(); ++i) {
    const hostlib::ClassInfo& c = classes[i];
    const std::string cid = hostlib::FormatUid(c.cid);
    const JsonValue* entry = nullptr;
    for (size_t k = 0; k < list->items.size(); ++k) {
      const std::string* id = textOf(list->items[k], "CID");
      // The file may write its hex digits in either case; they are capitalised before the
      // comparison with FormatUid's text.
      if (id != nullptr && upper(*id) == cid && !matched[k]) {
        entry = &list->items[k];
        matched[k] = true;
        break;
      }
    }
    if (entry == nullptr) {
      differ(Sprintf("class %q (%s) is not in the file", c.name, cid));
      continue;
    }
    const std::string* name = textOf(*entry, "Name");
    hostlib::ClassInfoUnicode wide;
    // The position in `classes` doubles as the factory's class index. An Error tests true on
    // failure, so hasWide needs both the interface and a successful call.
    const bool hasWide = three && !hostlib::GetClassInfoUnicode(factory, static_cast<int32_t>(i), &wide);
    // Either of the factory's two names will do; without the wide one, the plain name has to
    // match.
    if (name == nullptr || (*name != c.name && !(hasWide && *name == wide.name))) {
      differ(Sprintf("class %s: name %s, the factory says %q", cid, name ? Quote(*name) : std::string("missing"), c.name));
    }
    const std::string* category = textOf(*entry, "Category");
    if (category == nullptr || *category != c.category) {
      differ(Sprintf("class %q: category %s, the factory says %q", c.name,
                     category ? Quote(*category) : std::string("missing"), c.category));
    }
    hostlib::ClassInfo2 second;
    if (two && !hostlib::GetClassInfo2(factory, static_cast<int32_t>(i), &second)) {
      const std::string* classVendor = textOf(*entry, "Vendor");
      if (classVendor == nullptr || *classVendor != second.vendor) {
        differ(Sprintf("class %q: vendor %s, the factory says %q", c.name,
                       classVendor ? Quote(*classVendor) : std::string("missing"), second.vendor));
      }
      std::string sub;
      const bool hasSub = subCategoriesOf(*entry, &sub);
      if (!hasSub || sub != second.subCategories) {
        differ(Sprintf("class %q: sub-categories %s, the factory says %q", c.name,
                       hasSub ? Quote(sub) : std::string("missing"), second.subCategories));
      }
    }
  }
  // What is still unmatched was claimed by no factory class; an entry without a text CID ends up
  // here too.
  for (size_t k = 0; k < list->items.size(); ++k) {
    if (matched[k]) continue;
    const std::string* id = textOf(list->items[k], "CID");
    const std::string* name = textOf(list->items[k], "Name");
    differ(Sprintf("the file lists %s (%s), which the factory does not offer", name ? Quote(*name) : std::string("a class"),
                   id ? *id : std::string("no CID")));
  }
  return Error();
}

}  // namespace corvex::cli
