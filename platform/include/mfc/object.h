// The framework's root class and run-time classes: a class declared with
// DECLARE_DYNCREATE can be created from its CRuntimeClass (AfxBeginThread
// creates worker threads that way).
#pragma once

#include "platform/api.h"

#include "win/types.h"

class CObject;

struct PLATFORM_API CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // null for a class that cannot be created
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or nullptr when it has no creator.
  [[nodiscard]] CObject* CreateObject() const;
  [[nodiscard]] BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class PLATFORM_API CObject {
 public:
  CObject() = default;
  virtual ~CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  [[nodiscard]] virtual const CRuntimeClass* GetRuntimeClass() const;
  [[nodiscard]] BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;
  [[nodiscard]] static const CRuntimeClass* ThisRuntimeClass();
};

#define RUNTIME_CLASS(class_name) (class_name::ThisRuntimeClass())

#define DECLARE_DYNAMIC(class_name)                             \
 public:                                                        \
  [[nodiscard]] static const CRuntimeClass* ThisRuntimeClass(); \
  [[nodiscard]] const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, creator)                  \
  const CRuntimeClass* class_name::ThisRuntimeClass() {                                        \
    static const CRuntimeClass runtimeClass{#class_name, static_cast<int>(sizeof(class_name)), \
                                            creator, RUNTIME_CLASS(base_class_name)};          \
    return &runtimeClass;                                                                      \
  }                                                                                            \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return ThisRuntimeClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  PLATFORM_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)
