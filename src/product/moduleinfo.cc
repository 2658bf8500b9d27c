/*
 * Builds the JSON text by appending to one string, in a fixed order: module, factory, then one
 * object per entry of the class table. Names and other free text pass through jsonText for
 * quoting, and the factory fields and class names are first cut to their field size. The class
 * table and factory information are read as they stand, so registration must be complete before
 * the call.
 */
#include "product/moduleinfo.h"

#include <cstdint>

#include "base/format.h"
#include "base/quoted_text.h"
#include "framework/plugin/class_table.h"
#include "framework/plugin/factory_info.h"
#include "vst3/bridge/char8_copy.h"

namespace corvex::product {

namespace {

std::string jsonText(std::string_view s) { return QuotedText(s, QuoteSyntax::kJson); }

// Two digits per byte keep leading zeros, so the byte 10 gives "0A" and the text length depends
// only on the number of bytes.
std::string hexId(const plugin::ClassID& id) {
  std::string s;
  for (const uint8_t b : id) s += Sprintf("%02X", b);
  return s;
}

// Splits at each bar: "Fx|EQ" gives "Fx" from 0 to 2, then start = 3 and the rest "EQ", so the
// result is ["Fx", "EQ"]. An empty category gives [].
std::string subCategories(const std::string& category) {
  std::string s = "[";
  size_t start = 0;
  // Start may equal the size: after the bar of "Fx|" it is 3, and the empty last part is still
  // listed.
  while (start <= category.size() && !category.empty()) {
    const size_t bar = category.find('|', start);
    const std::string part = category.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // Longer than the opening bracket means that a part has been written already.
    if (s.size() > 1) s += ", ";
    s += jsonText(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return s + "]";
}

// Text as the factory hands it to a host: cut to its fixed field.
std::string fieldText(std::string_view text, size_t size) {
  std::string field(size, '\0');
  bridge::copyStringToChar8(field.data(), size, text);
  // Drops the zero padding behind the text; if the field holds no zero, find gives npos and the
  // whole field is kept.
  return field.substr(0, field.find('\0'));
}

}  // namespace

std::string ModuleInfoJson(const std::string& moduleName, const std::string& moduleVersion) {
  const plugin::FactoryInfo& f = plugin::globalFactoryInfo();
  std::string s = "{\n";
  s += "  \"Name\": " + jsonText(moduleName) + ",\n";
  s += "  \"Version\": " + jsonText(moduleVersion) + ",\n";
  s += "  \"Factory Info\": {\n";
  s += "    \"Vendor\": " + jsonText(fieldText(f.Vendor, 64)) + ",\n";
  s += "    \"URL\": " + jsonText(fieldText(f.URL, 256)) + ",\n";
  s += "    \"E-Mail\": " + jsonText(fieldText(f.Email, 128)) + ",\n";
  // The factory reports kUnicode and no other flag.
  s += "    \"Flags\": {\n";
  s += "      \"Unicode\": true,\n";
  s += "      \"Classes Discardable\": false,\n";
  s += "      \"Component Non Discardable\": false\n";
  s += "    }\n";
  s += "  },\n";
  s += "  \"Compatibility\": [],\n";
  s += "  \"Classes\": [";
  const plugin::factoryClasses* table = plugin::loadClassTable();
  // A missing table counts as an empty one, and the output is still complete JSON.
  const size_t count = table ? table->size() : 0;
  for (size_t i = 0; i < count; ++i) {
    const plugin::factoryClass& c = (*table)[i];
    const plugin::Info info = c.plugin->GetInfo();
    // The comma goes before each class but the first, so none trails after the last.
    s += i ? ",\n" : "\n";
    s += "    {\n";
    s += "      \"CID\": \"" + hexId(c.cid) + "\",\n";
    s += "      \"Category\": \"Audio Module Class\",\n";
    s += "      \"Name\": " + jsonText(fieldText(c.name, 64)) + ",\n";
    s += "      \"Vendor\": " + jsonText(info.Vendor) + ",\n";
    s += "      \"Version\": " + jsonText(info.Version) + ",\n";
    s += "      \"Sub Categories\": " + subCategories(info.Category) + ",\n";
    s += "      \"Class Flags\": 0,\n";
    s += "      \"Cardinality\": 2147483647,\n";
    s += "      \"Snapshots\": []\n";
    s += "    }";
  }
  // Without classes the bracket closes on the line where it opened, giving [].
  s += count ? "\n  ]\n" : "]\n";
  s += "}\n";
  return s;
}

}  // namespace corvex::product
