#pragma once

#include <memory>

// Real X input for the window benchmark: XTest events sent on a connection of its own, and a
// round trip on the application's own connection, after which the X server has carried out every
// request the application sent before it, its painting among them.
class TXInput {
 public:
  // X keysyms of the keys the benchmark presses.
  enum TSym : unsigned long {
    SymA = 0x61,
    SymB = 0x62,
    SymC = 0x63,
    SymV = 0x76,
    SymZ = 0x7a,
    SymBackSpace = 0xff08,
    SymDelete = 0xffff,
    SymRight = 0xff53,
    SymHome = 0xff50,
    SymEnd = 0xff57,
    SymShift = 0xffe1,
    SymCyrillicZhe = 0x6d6,
  };

  // Nothing when the application does not run on the xcb platform or the display is not open.
  static std::unique_ptr<TXInput> Open();
  ~TXInput();
  TXInput(const TXInput&) = delete;
  TXInput& operator=(const TXInput&) = delete;

  void Key(TSym Sym, bool Control);
  void MovePointer(int X, int Y);
  void Button(int Number);
  // Puts Sym on an unused key code when the keyboard map has it nowhere, as a keyboard layout
  // gives a letter that the X server's default map lacks.
  void MapSpareKey(TSym Sym);
  // Sends what is queued on the input connection.
  void Flush();
  void RoundTrip();

 private:
  struct TState;
  explicit TXInput(std::unique_ptr<TState> State);
  std::unique_ptr<TState> State;
};
