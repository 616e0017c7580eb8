// The numbers of the operation engine's failure, status and result texts in
// the step and error tables (StepTextData.cpp); the language that the
// configuration names picks the wording. The step titles 0 to 28 are the
// MpStep values (MessageText.h). A "%s" first in a text is the step title.
#pragma once

inline constexpr int kTextGpioInvalid = 29;
inline constexpr int kTextCheckDeviceFail = 30;
inline constexpr int kTextOpenFail = 31;
inline constexpr int kTextDeviceOperationFail = 32;
inline constexpr int kTextGetDeviceModeFail = 33;
inline constexpr int kTextLlfMode = 34;  // the drive is in LLF mode: an update is refused
inline constexpr int kTextWholeSystem = 35;
inline constexpr int kTextSetLlfModeFail = 37;
inline constexpr int kTextCheckFileFail = 38;
inline constexpr int kTextFileDataFail = 39;
inline constexpr int kTextEraseNorFail = 40;
inline constexpr int kTextReadRegFail = 41;
inline constexpr int kTextWriteRegFail = 42;
inline constexpr int kTextCompareRegFail = 43;
inline constexpr int kTextReadBlockFail = 44;
inline constexpr int kTextWriteBlockFail = 45;
inline constexpr int kTextCompareBlockFail = 46;
inline constexpr int kTextReadSpiFail = 47;
inline constexpr int kTextWriteSpiFail = 48;
inline constexpr int kTextCheckSpiFail = 49;
inline constexpr int kTextSetDownloadTagFail = 50;
inline constexpr int kTextClearDownloadTagFail = 51;
inline constexpr int kTextClearFlashTypeFail = 52;
inline constexpr int kTextClearBankMappingFail = 53;
inline constexpr int kTextPowerOnFail = 54;
inline constexpr int kTextPowerOffFail = 55;
inline constexpr int kTextRescanFail = 56;
inline constexpr int kTextLlfResponseFail = 58;
inline constexpr int kTextLlfAllFail = 59;
inline constexpr int kTextEraseNandFail = 60;
inline constexpr int kTextReadEfuseFail = 61;
inline constexpr int kTextWriteEfuseFail = 62;
inline constexpr int kTextRebootFail = 63;
inline constexpr int kTextDisableEnableFail = 64;
inline constexpr int kTextControllerInfoFail = 65;
inline constexpr int kTextDiskInfoFail = 66;
inline constexpr int kTextBurninFail = 67;
inline constexpr int kTextFlashIdInvalid = 68;
inline constexpr int kTextUnsupportedFlash = 69;
inline constexpr int kTextGetFlashIdFail = 70;
inline constexpr int kTextLoadFlashIdTitle = 71;
inline constexpr int kTextGetRdtResultFail = 72;
inline constexpr int kTextLoadRdtResultTitle = 73;
inline constexpr int kTextUpdateTitle = 74;
inline constexpr int kTextPassCount = 75;
inline constexpr int kTextNvmeBootRegisterFail = 76;
inline constexpr int kTextFlashTypeSkipped = 78;
inline constexpr int kTextNoFlashType = 79;
inline constexpr int kTextAlreadyRomMode = 81;
inline constexpr int kTextPassWithIdentity = 82;

// The flash failure detail: a bank's line by its record count (one or two)
// and its result, then the other detail lines.
inline constexpr int kTextBankPass = 83;
inline constexpr int kTextBankFail = 84;
inline constexpr int kTextBankBlock0Fail = 85;
inline constexpr int kTextBankPassNewBad = 86;
inline constexpr int kTextBankFailNewBad = 87;
inline constexpr int kTextBankBlock0FailNewBad = 88;
inline constexpr int kTextCalibrateFail = 89;
inline constexpr int kTextBankReadError = 90;
inline constexpr int kTextUnknownErrorDetail = 91;
inline constexpr int kTextChannelFail = 92;
inline constexpr int kTextDetailFail = 93;
inline constexpr int kTextCategoryCode = 94;
inline constexpr int kTextFlashMapInvalid = 95;
inline constexpr int kTextDramLine = 96;

// Results of a step.
inline constexpr int kTextPass = 104;
inline constexpr int kTextFail = 105;
inline constexpr int kTextFailCode = 106;
inline constexpr int kTextFailWith = 107;
inline constexpr int kTextTimeout = 108;
inline constexpr int kTextControllerWrong = 109;

// The categories of the controller's error codes, and the update's own.
inline constexpr int kTextUnknownError = 110;
inline constexpr int kTextFlashFail = 111;
inline constexpr int kTextDramFail = 112;
inline constexpr int kTextTechnicalError = 113;
inline constexpr int kTextInheritFail = 114;
inline constexpr int kTextConfigCodeSize = 115;
inline constexpr int kTextConfigHeaderSize = 116;
inline constexpr int kTextConfigDramSetting = 117;
inline constexpr int kTextConfigCapacity = 118;
inline constexpr int kTextSystemError = 119;
inline constexpr int kTextFirmwareInvalid = 120;
inline constexpr int kTextActivateFail = 121;
inline constexpr int kTextLoadFail = 122;
// The OTP settings a drive is owed are unknown: the flag kept across the
// power cycle was decided for another drive or another flash part.
inline constexpr int kTextOtpSettingUnknown = 123;

// The SPI download's copy of what its erase takes, kept in the registry: one
// that does not fit the drive at hand, and one the registry did not take.
inline constexpr int kTextKeptNorMisfit = 129;
inline constexpr int kTextKeepNorFail = 130;
