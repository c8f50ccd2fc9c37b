// TEMPORARY: lets KVInsert.dll link before the win32 widget backend exists. cmake/option-dll.cmake
// adds this file only while src/platform/win32/Widgets*.cpp is missing. No window is made.
#include "platform/WidgetBackend.h"

namespace plat::backend {
void Create(TWidget&) {}
void Destroy(TWidget&) {}
void Update(TWidget&, TProp) {}
std::wstring ReadText(const TWidget& w) {
    return w.textCache;
}
void Repaint(TWidget&) {}
void MemoAppend(TMemo&, const std::wstring&) {}
void FormShow(TForm&) {}
void FormHide(TForm&) {}
TWindowState FormState(const TForm&) {
    return TWindowState::Normal;
}
void SetFormState(TForm&, TWindowState) {}
intptr_t FormHandle(const TForm&) {
    return 0;
}
void TimerUpdate(TTimer&) {}
void TimerDestroy(TTimer&) {}
}  // namespace plat::backend
