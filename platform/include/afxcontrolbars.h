// The framework's shell manager and visual managers. The platform draws its
// own way, so these only keep what the program sets.
#pragma once

#include "afxwin.h"

class PLATFORM_API CShellManager : public CObject {};

class PLATFORM_API CMFCVisualManager : public CObject {
  DECLARE_DYNCREATE(CMFCVisualManager)

 public:
  static void SetDefaultManager(const CRuntimeClass* managerClass);
  [[nodiscard]] static const CRuntimeClass* DefaultManager();
};

class PLATFORM_API CMFCVisualManagerWindows : public CMFCVisualManager {
  DECLARE_DYNCREATE(CMFCVisualManagerWindows)
};

// Releases the framework's control bars; there are none.
PLATFORM_API void ControlBarCleanUp();
