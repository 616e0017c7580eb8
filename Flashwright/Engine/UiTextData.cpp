// The window's texts (UI tables 0 and 1), by id; id 15 and the ids after 24
// stay empty.
#include "MessageText.h"

namespace {

// Each row holds an id, its English wording and its Chinese wording. Rows are matched by the id
// field rather than by position: id 16 sits at index 15 because id 15 has no row. A wording change
// therefore belongs in both columns of the same row. Row 24's %s takes one string argument.
constexpr MessageTextRow kUiTexts[] = {
    {0, L"Device List:", L"设备列表:"},
    {1, L"No Device", L"未检测到设备"},
    {2, L"FW on device is already up to date!", L"此设备固件已是最新版本, 无需更新!"},
    {3, L"Device operation fail", L"设备操作失败"},
    {4, L"New firmware is ready for device.\r\nPlease power off and restart to take effect.",
     L"固件更新成功。\r\n请关机并重新开机。"},
    {5, L"New firmware is ready for device.\r\nPlease wait for restart automatically.",
     L"固件更新成功。\r\n请等待自动重启."},
    {6, L"FW on device is already up to date.", L"此设备固件已是最新版本, 无需更新."},
    {7,
     L"Device power must be cutted before the next step. Shutdown the host and restart "
     L"manually ?",
     L"必须重置设备电源， 现在关机（关机后请再手动开机） ?"},
    {8, L"Auto shutdown fail, please shutdown host manually.", L"自动关机失败，请关机。"},
    {9, L"FlashwrightOps Operation", L"FlashwrightOp操作"},
    {10, L"System Error", L"系统错误"},
    {11, L"It maybe take few minutes\r\nConfirm to go on ?", L"此过程可能需要几分钟\r\n是否继续?"},
    {12, L"All Data will be deleted\r\nAnd may restart manually few times\r\nConfirm to go on ?",
     L"所有数据将被清除\r\n并或需手动开机若干次\r\n是否继续?"},
    {13,
     L"All Data will be deleted\r\nAnd may restart automatically few times\r\nConfirm to go on ?",
     L"所有数据将被清除\r\n并将自动开机若干次\r\n是否继续?"},
    {14, L"this app is in the disk that will be formatted\r\nplease move this app to another disk",
     L"软件位于将被格式化的磁盘中\r\n请更换软件所在盘符"},
    {16, L"All processes are completed\r\nPlease click OK button to exit.",
     L"所有过程已完成，请点击OK按钮退出"},
    {17, L"This tool only support Windows 10.", L"当前工具只支持 Windows 10."},
    {18, L"No more valid serial number in the configuration!", L"配置中已无可用的序列号!"},
    {19, L"Write configuration image fail!", L"写入配置镜像失败!"},
    {20, L"Generate configuration fail!", L"生成配置失败!"},
    {21, L"No firmware version in the package!", L"固件包中没有固件版本!"},
    {22, L"Another Flashwright is running on this PC!", L"此电脑上已有 Flashwright 在运行!"},
    {23, L"Read device information fail!", L"读取设备信息失败!"},
    {24, L"Unfinished work waits for its device:\r\n%s", L"未完成的任务在等待其设备:\r\n%s"},
};

}  // namespace

MessageTextRows UiTextRows() {
  // The count comes from the array's own size, so adding or removing a row needs no other change;
  // the table holds 24 rows.
  return {kUiTexts, static_cast<int>(sizeof(kUiTexts) / sizeof(kUiTexts[0]))};
}
