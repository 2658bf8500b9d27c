/*
 * Builds the class table from the product's plugins and hands it to readers through one atomic
 * pointer. RegisterClasses checks and fills a private array first, so an error return leaves the
 * earlier table in force. The mutex orders writers only; readers never take it.
 */
#include "framework/plugin/class_table.h"

#include <atomic>
#include <mutex>
#include <set>

#include "base/format.h"

namespace corvex::plugin {

namespace {

std::atomic<const factoryClasses*> table{nullptr};

// Every table ever published stays alive until the module is unloaded:
// a reader may hold the previous one for as long as it likes.
std::mutex keptMu;
std::vector<std::unique_ptr<const factoryClasses>>& kept() {
  static std::vector<std::unique_ptr<const factoryClasses>> all;
  return all;
}

}  // namespace

Error RegisterClasses(const std::vector<std::shared_ptr<Plugin>>& plugins) {
  if (plugins.empty()) return Error::New("register classes: at least one plugin is required");
  std::set<ClassID> seen;
  auto entries = std::make_unique<factoryClasses>();
  entries->reserve(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    const auto& plugin = plugins[i];
    if (!plugin) return Errorf("register class %d: plugin is nil", i);
    Info info = plugin->GetInfo();
    if (Error err = info.ValidateUID()) return Errorf("register class %d: %w", i, err);
    ClassID cid = info.UID();
    // The class ID comes from the ID text alone, so two plugins with different names but the same
    // ID collide here.
    if (!seen.insert(cid).second) return Errorf("register class %d: duplicate class ID for %q", i, info.ID);
    entries->push_back(factoryClass{plugin, cid, info.Name});
  }
  std::lock_guard lock(keptMu);
  // Pairs with the acquire in loadClassTable: whoever sees the pointer also sees the filled
  // entries.
  table.store(entries.get(), std::memory_order_release);
  // Moving the unique_ptr leaves the array where it is, so the published pointer stays valid.
  kept().push_back(std::move(entries));
  return Error();
}

const factoryClasses* loadClassTable() { return table.load(std::memory_order_acquire); }

void resetClassTableForTesting() { table.store(nullptr, std::memory_order_release); }

}  // namespace corvex::plugin
