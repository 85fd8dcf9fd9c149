// Moves the pointer and presses its buttons through wlroots' virtual-pointer protocol, as a mouse
// would: the steps on the command line, in order, on one device, so that a button held in one
// step stays held while later steps move it (a drag).
// Usage: bincoder_virtual_pointer WIDTHxHEIGHT STEP...
//   move X Y        to the point X,Y of a layout of WIDTH x HEIGHT pixels
//   down B, up B    press or release button B (left, middle or right)
//   click B         both
//   wait MS         let the compositor and the clients run for MS milliseconds
// Exits 1, saying why, when the compositor offers no virtual pointer or a step is wrong.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "VirtualPointerProtocol.h"

namespace {

struct TGlobals {
  wl_seat* Seat = nullptr;
  zwlr_virtual_pointer_manager_v1* Manager = nullptr;
};

void AddGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
               std::uint32_t) {
  auto* Globals = static_cast<TGlobals*>(Data);
  if (std::strcmp(Interface, wl_seat_interface.name) == 0 && Globals->Seat == nullptr) {
    Globals->Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  } else if (std::strcmp(Interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    Globals->Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}

void RemoveGlobal(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener = {AddGlobal, RemoveGlobal};

std::uint32_t Now() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int Fail(const std::string& Why) {
  std::fprintf(stderr, "bincoder_virtual_pointer: %s\n", Why.c_str());
  return 1;
}

bool ReadNumber(const char* Text, unsigned long& Number) {
  char* End = nullptr;
  Number = std::strtoul(Text, &End, 10);
  return End != Text && *End == '\0';
}

bool ReadButton(const char* Name, std::uint32_t& Button) {
  if (std::strcmp(Name, "left") == 0)
    Button = BTN_LEFT;
  else if (std::strcmp(Name, "middle") == 0)
    Button = BTN_MIDDLE;
  else if (std::strcmp(Name, "right") == 0)
    Button = BTN_RIGHT;
  else
    return false;
  return true;
}

// Sends the steps argv[2...] on a new virtual pointer; 0, or 1 when a step is wrong.
int Drive(wl_display* Display, const TGlobals& Globals, unsigned Width, unsigned Height, int argc,
          char* argv[]) {
  zwlr_virtual_pointer_v1* Pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(Globals.Manager, Globals.Seat);
  // The seat gains a pointer now, and its clients bind it, before the first step comes.
  wl_display_roundtrip(Display);
  const int Status = [&] {
    for (int Arg = 2; Arg < argc; ++Arg) {
      const std::string Step = argv[Arg];
      const int Left = argc - Arg - 1;
      unsigned long X = 0, Y = 0, Pause = 0;
      std::uint32_t Button = 0;
      if (Step == "move" && Left >= 2 && ReadNumber(argv[Arg + 1], X) &&
          ReadNumber(argv[Arg + 2], Y) && X <= Width && Y <= Height) {
        zwlr_virtual_pointer_v1_motion_absolute(Pointer, Now(), static_cast<std::uint32_t>(X),
                                                static_cast<std::uint32_t>(Y), Width, Height);
        Arg += 2;
      } else if ((Step == "down" || Step == "up" || Step == "click") && Left >= 1 &&
                 ReadButton(argv[Arg + 1], Button)) {
        if (Step != "up") {
          zwlr_virtual_pointer_v1_button(Pointer, Now(), Button, WL_POINTER_BUTTON_STATE_PRESSED);
        }
        if (Step == "click") zwlr_virtual_pointer_v1_frame(Pointer);
        if (Step != "down") {
          zwlr_virtual_pointer_v1_button(Pointer, Now(), Button, WL_POINTER_BUTTON_STATE_RELEASED);
        }
        ++Arg;
      } else if (Step == "wait" && Left >= 1 && ReadNumber(argv[Arg + 1], Pause)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Pause));
        ++Arg;
        continue;
      } else {
        return Fail("a wrong step at '" + Step + "'");
      }
      zwlr_virtual_pointer_v1_frame(Pointer);
      // Each step reaches the compositor before the next one is sent.
      if (wl_display_roundtrip(Display) < 0) return Fail("the compositor went away");
    }
    return 0;
  }();
  zwlr_virtual_pointer_v1_destroy(Pointer);
  return Status;
}

}  // namespace

int main(int argc, char* argv[]) {
  unsigned Width = 0, Height = 0;
  if (argc < 2 || std::sscanf(argv[1], "%ux%u", &Width, &Height) != 2 || Width == 0 ||
      Height == 0) {
    return Fail("usage: bincoder_virtual_pointer WIDTHxHEIGHT STEP...");
  }
  wl_display* Display = wl_display_connect(nullptr);
  if (Display == nullptr) return Fail("no Wayland display");
  TGlobals Globals;
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, &Globals);
  wl_display_roundtrip(Display);
  const int Status = Globals.Manager == nullptr
                         ? Fail("the compositor offers no virtual pointer")
                         : Drive(Display, Globals, Width, Height, argc, argv);
  if (Globals.Manager != nullptr) zwlr_virtual_pointer_manager_v1_destroy(Globals.Manager);
  if (Globals.Seat != nullptr) wl_seat_destroy(Globals.Seat);
  wl_registry_destroy(Registry);
  wl_display_disconnect(Display);
  return Status;
}
