/*
 * Keeps a table of icon handles mapped to images, and a second table for the name of the file each
 * loaded icon came from, both guarded by one mutex. LoadIconW asks FindIconFile for the file
 * behind a numeric resource ID and reads the frame nearest the icon size. It then gets a new
 * handle from NewIcon and records the file's stem under that handle. IconImage and IconName look
 * handles up, and DestroyIcon removes both entries.
 */
#include "icons.h"

#include <QImageReader>

#include <cstdlib>
#include <map>
#include <mutex>

#include "resource_store.h"
#include "win/base.h"
#include "win/window_ui.h"

namespace platform::gui {
namespace {

std::mutex g_mutex;
// Handles are counted up from this value, four apart, so each NewIcon call gets a handle no
// earlier call returned.
ULONG_PTR g_next = 0x50000;

std::map<HICON, QImage>& Icons() {
  // Allocated once and never deleted, so the map stays usable while other statics are being
  // destroyed.
  static auto* icons = new std::map<HICON, QImage>();
  return *icons;
}

std::map<HICON, std::wstring>& Names() {
  static auto* names = new std::map<HICON, std::wstring>();
  return *names;
}

// The file's image nearest to the icon size, scaled to it.
QImage ReadIcon(const QString& path) {
  QImageReader reader(path);
  QImage best;
  // A reader that reports no image count is still read once.
  for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.isNull()) continue;
    // Keeps the frame whose width is nearest kIconSize, and on a tie the earlier one wins: from
    // widths 16, 48 and 32 the 32 is chosen, and from 16 and 48 alone it is 16.
    if (best.isNull() || std::abs(image.width() - kIconSize) < std::abs(best.width() - kIconSize)) {
      best = image;
    }
  }
  if (best.isNull() || best.size() == QSize(kIconSize, kIconSize)) return best;
  // KeepAspectRatio means a frame that is not square comes out with only its longer side at
  // kIconSize.
  return best.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage IconImage(HICON icon) {
  std::lock_guard lock(g_mutex);
  const auto it = Icons().find(icon);
  return it == Icons().end() ? QImage() : it->second;
}

std::wstring IconName(HICON icon) {
  std::lock_guard lock(g_mutex);
  const auto it = Names().find(icon);
  return it == Names().end() ? std::wstring() : it->second;
}

HICON NewIcon(const QImage& image) {
  std::lock_guard lock(g_mutex);
  HICON icon = reinterpret_cast<HICON>(g_next);
  g_next += 4;
  Icons().emplace(icon, image);
  return icon;
}

}  // namespace platform::gui

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // Only integer resource IDs are served, and the instance is ignored, so a string name fails
  // here.
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const auto id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  const auto file = platform::gui::FindIconFile(id);
  if (!file) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const QImage image = platform::gui::ReadIcon(QString::fromStdString(file->string()));
  if (image.isNull()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  HICON icon = platform::gui::NewIcon(image);
  std::lock_guard lock(platform::gui::g_mutex);
  // The stem has no extension, so a name like "fail.ico" is stored as "fail".
  platform::gui::Names().emplace(icon, file->stem().wstring());
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard lock(platform::gui::g_mutex);
  // The name is dropped even for a handle that has no image, but only a handle with an image
  // counts as success.
  platform::gui::Names().erase(icon);
  if (platform::gui::Icons().erase(icon) == 1) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
