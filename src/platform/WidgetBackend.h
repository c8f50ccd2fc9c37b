#pragma once
// What a backend does for the toolkit layer of Widgets.h. Implemented once in win32/ (real
// controls) and once in headless/ (memory only).
#include "platform/Widgets.h"

namespace plat::backend {

void Create(TWidget& w);   // at the end of each concrete constructor
void Destroy(TWidget& w);  // from ~TWidget, before the state goes
void Update(TWidget& w, TProp what);
std::wstring ReadText(const TWidget& w);  // the user may have typed into an edit
void Repaint(TWidget& w);
void MemoAppend(TMemo& m, const std::wstring& line);

void FormShow(TForm& f);
void FormHide(TForm& f);
TWindowState FormState(const TForm& f);
void SetFormState(TForm& f, TWindowState s);
intptr_t FormHandle(const TForm& f);

void TimerUpdate(TTimer& t);  // start, stop or restart after Enabled changed
void TimerDestroy(TTimer& t);

}  // namespace plat::backend
