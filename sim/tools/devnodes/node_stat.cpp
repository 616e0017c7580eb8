/*
 * Builds stat and statx records for a simulated device node from its kind alone. FactsOf picks the
 * file type with permissions, the major number and the group, and InodeOf derives an inode from
 * kind and minor. Every other field is zeroed first, so owner, size and times read as 0. Both
 * records place the node on device (0, kDevtmpfsMinor).
 */
#include "node_stat.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cstring>

namespace devnodes {
namespace {

constexpr unsigned kScsiGenericMajor = 21;
constexpr unsigned kBlockExtendedMajor = 259;
// The nvme character major is dynamic; this one is outside the static range
// and differs from bsg's, which tools tell apart by /proc/devices.
constexpr unsigned kNvmeCharMajor = 242;
constexpr unsigned kDevtmpfsMinor = 5;
constexpr gid_t kDiskGroup = 6;

struct NodeFacts {
  mode_t mode;
  unsigned major;
  gid_t group;
};

NodeFacts FactsOf(const sim::LinuxNode& node) {
  switch (node.kind) {
    case sim::LinuxNode::Kind::NvmeController: return {S_IFCHR | 0600, kNvmeCharMajor, 0};
    case sim::LinuxNode::Kind::NvmeNamespace:
      return {S_IFBLK | 0660, kBlockExtendedMajor, kDiskGroup};
    case sim::LinuxNode::Kind::ScsiGeneric: return {S_IFCHR | 0660, kScsiGenericMajor, kDiskGroup};
  }
  // A kind the switch does not list reads as a root-only character device with major 0.
  return {S_IFCHR | 0600, 0, 0};
}

ino_t InodeOf(const sim::LinuxNode& node) {
  // Kind value 2 with minor 3 gives 0x10000 + 0x2000 + 3 = 0x12003, so inodes stay distinct
  // between nodes while minors stay below 0x1000.
  return 0x10000 + static_cast<ino_t>(node.kind) * 0x1000 + node.minor;
}

}  // namespace

void FillStat(const sim::LinuxNode& node, struct stat* out) {
  const NodeFacts facts = FactsOf(node);
  std::memset(out, 0, sizeof(*out));
  out->st_dev = makedev(0, kDevtmpfsMinor);
  out->st_ino = InodeOf(node);
  out->st_mode = facts.mode;
  out->st_nlink = 1;
  out->st_gid = facts.group;
  out->st_rdev = makedev(facts.major, node.minor);
  out->st_blksize = 4096;
}

void FillStatx(const sim::LinuxNode& node, struct statx* out) {
  const NodeFacts facts = FactsOf(node);
  std::memset(out, 0, sizeof(*out));
  out->stx_mask = STATX_BASIC_STATS;
  out->stx_blksize = 4096;
  out->stx_nlink = 1;
  out->stx_gid = facts.group;
  out->stx_mode = static_cast<__u16>(facts.mode);
  out->stx_ino = InodeOf(node);
  out->stx_rdev_major = facts.major;
  out->stx_rdev_minor = node.minor;
  out->stx_dev_major = 0;
  out->stx_dev_minor = kDevtmpfsMinor;
}

}  // namespace devnodes
