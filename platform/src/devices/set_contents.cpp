#include "set_contents.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"

namespace platform::devices {
namespace {

// Every node below the root in enumeration order; with presentOnly, the
// present ones (and nothing below a node that is gone).
std::vector<DWORD> Candidates(const TreeAccess& access, bool presentOnly) {
  std::vector<DWORD> order;
  // Depth first, children in their order: the stack holds them reversed.
  std::vector<DWORD> pending{access.Root()};
  while (!pending.empty()) {
    const DWORD devInst = pending.back();
    pending.pop_back();
    const DeviceNode* node = access.Node(devInst);
    if (node == nullptr || (presentOnly && !node->present)) continue;
    if (devInst != access.Root()) order.push_back(devInst);
    pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
  }
  return order;
}

// The enumerator part of an instance ID ("PCI" of "PCI\VEN_...").
std::wstring_view EnumeratorOf(std::wstring_view instanceId) {
  return instanceId.substr(0, instanceId.find(L'\\'));
}

// Adds the node when the query takes it. Interface sets hold the matching
// interfaces (a disabled device's interfaces are not enabled, so not
// present); other sets all of them.
void AddIfTaken(SetContents& contents, const DeviceNode& node, const SetQuery& query) {
  const std::size_t firstInterface = contents.interfaces.size();
  for (const platform::machine::DeviceInterface& iface : node.interfaces) {
    if (query.interfaces && query.presentOnly && node.disabled) break;
    if (query.interfaces && !query.allClasses && !IsEqualGUID(iface.classGuid, query.classGuid)) {
      continue;
    }
    contents.interfaces.push_back({node.devInst, iface.classGuid, iface.path});
  }
  const bool taken = query.interfaces
                         ? contents.interfaces.size() > firstInterface
                         : query.allClasses || IsEqualGUID(node.classGuid, query.classGuid);
  if (!taken) {
    contents.interfaces.resize(firstInterface);
    return;
  }
  contents.Add({node.devInst, node.classGuid});
}

std::shared_ptr<const SetContents> Build(const TreeAccess& access, const SetQuery& query) {
  auto contents = std::make_shared<SetContents>();
  for (DWORD devInst : Candidates(access, query.presentOnly)) {
    const DeviceNode* node = access.Node(devInst);
    if (!query.enumerator.empty() &&
        !platform::NamesEqualNoCase(EnumeratorOf(node->instanceId), query.enumerator)) {
      continue;
    }
    AddIfTaken(*contents, *node, query);
  }
  return contents;
}

struct KeptQuery {
  bool allClasses = false;
  bool interfaces = false;
  bool presentOnly = false;
  GUID classGuid{};
  std::wstring enumerator;
  std::shared_ptr<const SetContents> contents;

  [[nodiscard]] bool Answers(const SetQuery& query) const {
    return allClasses == query.allClasses && interfaces == query.interfaces &&
           presentOnly == query.presentOnly && IsEqualGUID(classGuid, query.classGuid) &&
           enumerator == query.enumerator;
  }
};

// The contents built on one version of the tree. A program asks few distinct
// whole-tree queries; the bound only keeps a stray caller from growing it.
struct KeptContents {
  static constexpr std::size_t kMostQueries = 16;
  std::mutex mutex;
  std::uint64_t treeVersion = 0;
  std::vector<KeptQuery> queries;
};

KeptContents& Kept() {
  static KeptContents kept;
  return kept;
}

}  // namespace

std::shared_ptr<const SetContents> TreeContents(TreeAccess& access, const SetQuery& query) {
  KeptContents& kept = Kept();
  std::lock_guard lock(kept.mutex);
  if (kept.treeVersion != access.Version()) {
    kept.queries.clear();
    kept.treeVersion = access.Version();
  }
  for (const KeptQuery& known : kept.queries) {
    if (known.Answers(query)) return known.contents;
  }
  auto contents = Build(access, query);
  if (kept.queries.size() == KeptContents::kMostQueries) kept.queries.erase(kept.queries.begin());
  kept.queries.push_back({query.allClasses, query.interfaces, query.presentOnly, query.classGuid,
                          std::wstring(query.enumerator), contents});
  return contents;
}

std::shared_ptr<const SetContents> NodeContents(const DeviceNode& node, const SetQuery& query) {
  auto contents = std::make_shared<SetContents>();
  AddIfTaken(*contents, node, query);
  return contents;
}

}  // namespace platform::devices
