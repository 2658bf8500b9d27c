// Contents/Resources/moduleinfo.json says what the module itself tells a
// host that loads it: same factory information, same classes in the same
// order.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"

namespace {

using corvex::hostlib::Bundle;

// A file that cannot be opened yields an empty string and no error.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every value of `"key": "value"` in the text, in order (escapes kept).
std::vector<std::string> values(const std::string& json, const std::string& key) {
  std::vector<std::string> out;
  // The quotes around the key make it match as a whole, and the single space after the colon must
  // be there in the file. Only string values are found, not arrays.
  const std::string open = "\"" + key + "\": \"";
  for (size_t at = json.find(open); at != std::string::npos; at = json.find(open, at + 1)) {
    // A backslash skips two characters, so an escaped quote does not end the value: a\"b is kept
    // as those four characters.
    size_t end = at + open.size();
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    // If the text ends inside a value, substr cuts the length to what is left.
    out.push_back(json.substr(at + open.size(), end - at - open.size()));
  }
  return out;
}

TEST(ModuleInfo, AgreesWithTheLoadedModule) {
  for (const std::string bundlePath : {COILWARM_BUNDLE, TESTPLUG_BUNDLE}) {
    SCOPED_TRACE(bundlePath);
    const std::string json = readFile(bundlePath + "/Contents/Resources/moduleinfo.json");
    ASSERT_FALSE(json.empty());
    std::unique_ptr<Bundle> bundle;
    ASSERT_FALSE(Bundle::Open(bundlePath, &bundle));
    corvex::hostlib::FactoryInfo factory;
    ASSERT_FALSE(corvex::hostlib::GetFactoryInfo(bundle->factory(), &factory));
    std::vector<corvex::hostlib::ClassInfo> classes;
    ASSERT_FALSE(corvex::hostlib::GetClasses(bundle->factory(), &classes));

    const std::vector<std::string> vendors = values(json, "Vendor");
    // One vendor belongs to the factory and one to each class. This also makes vendors[0] valid.
    ASSERT_EQ(vendors.size(), classes.size() + 1);
    EXPECT_EQ(vendors[0], factory.vendor);
    // Comparing with a one-element list also demands that the key occurs exactly once.
    EXPECT_EQ(values(json, "URL"), std::vector<std::string>{factory.url});
    EXPECT_EQ(values(json, "E-Mail"), std::vector<std::string>{factory.email});
    EXPECT_EQ(factory.flags, 16) << "moduleinfo.json says Unicode and nothing else";
    const std::vector<std::string> cids = values(json, "CID"), categories = values(json, "Category");
    const std::vector<std::string> names = values(json, "Name");  // the module's name first
    ASSERT_EQ(cids.size(), classes.size());
    // Covers names[i + 1] in the loop, which skips the module's own name.
    ASSERT_EQ(names.size(), classes.size() + 1);
    for (size_t i = 0; i < classes.size(); ++i) {
      EXPECT_EQ(cids[i], corvex::hostlib::FormatUid(classes[i].cid));
      EXPECT_EQ(categories[i], classes[i].category);
      EXPECT_EQ(names[i + 1], classes[i].name);
    }
  }
}

TEST(ModuleInfo, CoilwarmClasses) {
  const std::string json = readFile(std::string(COILWARM_BUNDLE) + "/Contents/Resources/moduleinfo.json");
  EXPECT_EQ(values(json, "Name")[0], "Coilwarm");
  EXPECT_EQ(values(json, "Version"), std::vector<std::string>(6, CORVEX_PROJECT_VERSION));
  size_t subCategories = 0;
  // values() cannot read an array, so the exact text is counted, spacing included.
  for (size_t at = json.find("\"Sub Categories\": [\"Fx\", \"Distortion\"]"); at != std::string::npos;
       at = json.find("\"Sub Categories\": [\"Fx\", \"Distortion\"]", at + 1)) {
    ++subCategories;
  }
  EXPECT_EQ(subCategories, 5u);
  // Six is the factory's vendor plus one for each of five classes, in step with the five
  // sub-category lists above.
  EXPECT_EQ(values(json, "Vendor"), std::vector<std::string>(6, "Quillmere"));
}

}  // namespace
