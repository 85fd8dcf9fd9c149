/*
 * Injects key, motion and button events through XTest on a separate Xlib connection, and waits for
 * the server on the application's xcb connection. Open returns an object only when it has both
 * connections, so the other methods use them unchecked. Key and Button leave their events queued
 * for Flush, while MovePointer and MapSpareKey end with a sync.
 */
#include "bench/longline/XInput.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <vector>

// The X headers come last: they define macros (KeyPress, None, ...) that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

struct TXInput::TState {
  Display* Input = nullptr;
  // Borrowed from Qt, so the destructor closes only Input.
  xcb_connection_t* Application = nullptr;
};

std::unique_ptr<TXInput> TXInput::Open() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* X11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (X11 == nullptr || X11->connection() == nullptr) return nullptr;
  Display* Input = XOpenDisplay(nullptr);
  if (Input == nullptr) return nullptr;
  auto State = std::make_unique<TState>();
  State->Input = Input;
  State->Application = X11->connection();
  return std::unique_ptr<TXInput>(new TXInput(std::move(State)));
}

TXInput::TXInput(std::unique_ptr<TState> State) : State(std::move(State)) {}

TXInput::~TXInput() {
  XCloseDisplay(State->Input);
}

void TXInput::Key(TSym Sym, bool Control) {
  Display* Input = State->Input;
  const KeyCode Code = XKeysymToKeycode(Input, Sym);
  const KeyCode Ctrl = XKeysymToKeycode(Input, XK_Control_L);
  // Control goes down before the key and up after it, so the server sees the press as a chord.
  if (Control) XTestFakeKeyEvent(Input, Ctrl, True, CurrentTime);
  XTestFakeKeyEvent(Input, Code, True, CurrentTime);
  XTestFakeKeyEvent(Input, Code, False, CurrentTime);
  if (Control) XTestFakeKeyEvent(Input, Ctrl, False, CurrentTime);
}

void TXInput::MovePointer(int X, int Y) {
  XTestFakeMotionEvent(State->Input, -1, X, Y, CurrentTime);
  XSync(State->Input, False);
}

void TXInput::Button(int Number) {
  XTestFakeButtonEvent(State->Input, unsigned(Number), True, CurrentTime);
  XTestFakeButtonEvent(State->Input, unsigned(Number), False, CurrentTime);
}

void TXInput::MapSpareKey(TSym Sym) {
  Display* Input = State->Input;
  // Zero means that no key code carries Sym.
  if (XKeysymToKeycode(Input, Sym) != 0) return;
  int Min = 0;
  int Max = 0;
  XDisplayKeycodes(Input, &Min, &Max);
  int PerCode = 0;
  KeySym* Map = XGetKeyboardMapping(Input, KeyCode(Min), Max - Min + 1, &PerCode);
  for (int Code = Max; Code >= Min; --Code) {
    // The map is flat, PerCode entries to a code: with Min 8 and PerCode 7, code 10 starts at
    // entry 14.
    const KeySym* Row = Map + std::ptrdiff_t(Code - Min) * PerCode;
    if (std::all_of(Row, Row + PerCode, [](KeySym Value) { return Value == NoSymbol; })) {
      // Sym fills every column, so modifiers such as Shift still yield it.
      std::vector<KeySym> Syms(std::size_t(PerCode), Sym);
      XChangeKeyboardMapping(Input, Code, PerCode, Syms.data(), 1);
      break;
    }
  }
  XFree(Map);
  XSync(Input, False);
}

void TXInput::Flush() {
  XFlush(State->Input);
}

void TXInput::RoundTrip() {
  xcb_connection_t* Connection = State->Application;
  // Waiting for the reply is the point; its content is discarded, and the caller must free it.
  std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
}
