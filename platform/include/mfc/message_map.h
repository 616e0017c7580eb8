// Message maps: a class that handles messages declares DECLARE_MESSAGE_MAP()
// and lists its handlers between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP. A
// message goes to the first entry that matches it in the class's map, then
// in its base classes' maps; WM_COMMAND entries match the control id and the
// notification code. Handlers are members of the class, named as in the
// entries below (afx_msg marks them and means nothing).
#pragma once

#include "platform/api.h"

#include "mfc/object.h"
#include "win/types.h"
#include "win/window_messages.h"
#include "win/window_ui.h"

#define afx_msg

class CCmdTarget;
class CWnd;
class CDC;

namespace platform::mfc {

struct MessageMapEntry {
  UINT message;  // 0 ends the map
  UINT code;     // WM_COMMAND only: the notification code (high word of wParam)
  UINT id;       // WM_COMMAND only: the control id (low word of wParam)
  LRESULT (*call)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  const MessageMap* (*base)();  // null for the root
  const MessageMapEntry* entries;
};

// The handler of a message for an object whose class has `map`, or null.
[[nodiscard]] PLATFORM_API const MessageMapEntry* FindHandler(const MessageMap* map, UINT message,
                                                              WPARAM wParam);

}  // namespace platform::mfc

class PLATFORM_API CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;

 protected:
  [[nodiscard]] static const platform::mfc::MessageMap* GetThisMessageMap();
  [[nodiscard]] virtual const platform::mfc::MessageMap* GetMessageMap() const;
  // Runs the handler the maps give for the message; FALSE when none does.
  BOOL DispatchMapped(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

#define DECLARE_MESSAGE_MAP()                                                  \
 protected:                                                                    \
  [[nodiscard]] static const ::platform::mfc::MessageMap* GetThisMessageMap(); \
  [[nodiscard]] const ::platform::mfc::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                         \
  const ::platform::mfc::MessageMap* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                                        \
  }                                                                    \
  const ::platform::mfc::MessageMap* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;                       \
    using TheBaseClass = baseClass;                                    \
    static const ::platform::mfc::MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                                  \
  { 0, 0, 0, nullptr }                                                                     \
  }                                                                                        \
  ;                                                                                        \
  static const ::platform::mfc::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                             \
  }

#define PLATFORM_MAP_ENTRY(message, code, id, body)                            \
  {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(id), \
   [](CCmdTarget* target, [[maybe_unused]] WPARAM wParam,                      \
      [[maybe_unused]] LPARAM lParam) -> LRESULT {                             \
     [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(target);       \
     body                                                                      \
   }},

// LRESULT Handler(WPARAM, LPARAM), named as &Class::Handler.
#define ON_MESSAGE(message, memberFxn) \
  PLATFORM_MAP_ENTRY(message, 0, 0, return (self->*(memberFxn))(wParam, lParam);)
// void Handler(WPARAM, LPARAM) of a thread's map.
#define ON_THREAD_MESSAGE(message, memberFxn) \
  PLATFORM_MAP_ENTRY(message, 0, 0, (self->*(memberFxn))(wParam, lParam); return 0;)
// void Handler() for a control's notification.
#define ON_CONTROL(code, id, memberFxn) \
  PLATFORM_MAP_ENTRY(WM_COMMAND, code, id, (self->*(memberFxn))(); return 0;)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)

#define ON_WM_PAINT() PLATFORM_MAP_ENTRY(WM_PAINT, 0, 0, self->OnPaint(); return 0;)
#define ON_WM_CLOSE() PLATFORM_MAP_ENTRY(WM_CLOSE, 0, 0, self->OnClose(); return 0;)
#define ON_WM_SYSCOMMAND()                                                                       \
  PLATFORM_MAP_ENTRY(WM_SYSCOMMAND, 0, 0, self->OnSysCommand(static_cast<UINT>(wParam), lParam); \
                     return 0;)
#define ON_WM_QUERYDRAGICON()                \
  PLATFORM_MAP_ENTRY(WM_QUERYDRAGICON, 0, 0, \
                     return reinterpret_cast<LRESULT>(self->OnQueryDragIcon());)
#define ON_WM_SHOWWINDOW()                                                                     \
  PLATFORM_MAP_ENTRY(WM_SHOWWINDOW, 0, 0,                                                      \
                     self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); \
                     return 0;)
#define ON_WM_WINDOWPOSCHANGING()                                                     \
  PLATFORM_MAP_ENTRY(WM_WINDOWPOSCHANGING, 0, 0,                                      \
                     self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); \
                     return 0;)
#define ON_WM_ERASEBKGND()                \
  PLATFORM_MAP_ENTRY(WM_ERASEBKGND, 0, 0, \
                     return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
