// Resource ids of the program: dialog templates, controls, icons, strings.
#pragma once

// The dialog ids 102 and 100 are the templates that ResourceScript.cpp builds. 101 is the About
// menu string. 128 is the main icon, which the About box also names as "#128".
inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDD_FLASHWRIGHT_DIALOG = 102;
inline constexpr unsigned IDR_MAINFRAME = 128;

// Each icon id from 130 to 145 has one PNG entry in ProgramScript; those with text on them come in
// _CN and _EN pairs.
inline constexpr unsigned IDI_FAIL = 130;
inline constexpr unsigned IDI_NO_CN = 131;
inline constexpr unsigned IDI_NO_EN = 132;
inline constexpr unsigned IDI_PASS = 133;
inline constexpr unsigned IDI_UPDATE_CN = 134;
inline constexpr unsigned IDI_UPDATE_EN = 135;
inline constexpr unsigned IDI_YES_CN = 136;
inline constexpr unsigned IDI_YES_EN = 137;
inline constexpr unsigned IDI_QUIT_CN = 138;
inline constexpr unsigned IDI_QUIT_EN = 139;
inline constexpr unsigned IDI_SEARCH = 140;
inline constexpr unsigned IDI_READY = 141;
inline constexpr unsigned IDI_UPDATE_DISABLE_CN = 142;
inline constexpr unsigned IDI_UPDATE_DISABLE_EN = 143;
inline constexpr unsigned IDI_WARNING = 145;

// The control ids start at 1000, apart from the template ids; they must be unique within the main
// dialog, whose quit button uses IDCANCEL.
inline constexpr int IDC_BTN_STATUS = 1000;
inline constexpr int IDC_COMBO_DEVICE = 1001;
inline constexpr int IDC_PROGRESS = 1002;
inline constexpr int IDC_STATIC_TITLE = 1003;
inline constexpr int IDC_STATIC_STATUS = 1004;
inline constexpr int IDC_BTN_UPDATE = 1005;
inline constexpr int IDC_BTN_RESCAN = 1006;

// The system-menu item that opens the About box.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
