// An owner of the Wayland clipboard and primary selection for the tests, through the compositor's
// data-control protocol, as other programs misbehave: it offers the types given, each with its
// value; with --silent it takes every request and writes nothing, holding the pipe open; with
// --incr MS it writes each value a few bytes at a time, the first at once and one more every MS
// milliseconds; --repeat N offers each value N times over, for texts too large to give as
// arguments.
//   SelectionOwner [--silent] [--incr MS] [--repeat N] [TYPE VALUE]...
// It prints "ready" once it owns both, and ends when it has lost both.
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

struct TOwner {
  wl_seat* Seat = nullptr;
  zwlr_data_control_manager_v1* Manager = nullptr;
  std::uint32_t Version = 0;
  std::vector<std::pair<std::string, std::string>> Values;
  bool Silent = false;
  int Delay = -1;
  int Owned = 0;
  // Pipes held open, never written to.
  std::vector<int> Held;
};

constexpr std::size_t PartSize = 4;

void Send(TOwner& Owner, const char* Type, int Fd) {
  const auto Found = std::find_if(Owner.Values.begin(), Owner.Values.end(),
                                  [&](const auto& Value) { return Value.first == Type; });
  if (Found == Owner.Values.end() || Owner.Silent) {
    Owner.Held.push_back(Fd);
    return;
  }
  const std::string& Value = Found->second;
  const std::size_t Step = Owner.Delay >= 0 ? PartSize : Value.size();
  for (std::size_t At = 0; At < Value.size(); At += Step) {
    if (At > 0) usleep(useconds_t(Owner.Delay) * 1000);
    const std::size_t Size = std::min(Step, Value.size() - At);
    if (write(Fd, Value.data() + At, Size) != ssize_t(Size)) break;
  }
  close(Fd);
}

const wl_registry_listener RegistryListener = {
    [](void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
       std::uint32_t Version) {
      auto& Owner = *static_cast<TOwner*>(Data);
      if (std::strcmp(Interface, wl_seat_interface.name) == 0 && Owner.Seat == nullptr) {
        Owner.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
      } else if (std::strcmp(Interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        Owner.Version = std::min<std::uint32_t>(Version, 2);
        Owner.Manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            Registry, Name, &zwlr_data_control_manager_v1_interface, Owner.Version));
      }
    },
    [](void*, wl_registry*, std::uint32_t) {}};

const zwlr_data_control_source_v1_listener SourceListener = {
    [](void* Data, zwlr_data_control_source_v1*, const char* Type, std::int32_t Fd) {
      Send(*static_cast<TOwner*>(Data), Type, Fd);
    },
    [](void* Data, zwlr_data_control_source_v1*) { --static_cast<TOwner*>(Data)->Owned; }};

}  // namespace

int main(int argc, char* argv[]) {
  TOwner Owner;
  int First = 1;
  if (argc > First && std::strcmp(argv[First], "--silent") == 0) {
    Owner.Silent = true;
    ++First;
  }
  if (argc > First + 1 && std::strcmp(argv[First], "--incr") == 0) {
    Owner.Delay = std::atoi(argv[First + 1]);
    First += 2;
  }
  std::size_t Repeat = 1;
  if (argc > First + 1 && std::strcmp(argv[First], "--repeat") == 0) {
    Repeat = std::size_t(std::atoll(argv[First + 1]));
    First += 2;
  }
  if ((argc - First) % 2 != 0) {
    std::fprintf(stderr, "usage: %s [--silent] [--incr MS] [--repeat N] [TYPE VALUE]...\n",
                 argv[0]);
    return 2;
  }
  for (int Arg = First; Arg < argc; Arg += 2) {
    std::string Value;
    Value.reserve(Repeat * std::strlen(argv[Arg + 1]));
    for (std::size_t Time = 0; Time < Repeat; ++Time) Value += argv[Arg + 1];
    Owner.Values.emplace_back(argv[Arg], std::move(Value));
  }
  wl_display* Display = wl_display_connect(nullptr);
  if (Display == nullptr) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, &Owner);
  wl_display_roundtrip(Display);
  if (Owner.Seat == nullptr || Owner.Manager == nullptr || Owner.Version < 2) {
    std::fprintf(stderr, "the compositor offers no data-control with a primary selection\n");
    return 1;
  }
  zwlr_data_control_device_v1* Device =
      zwlr_data_control_manager_v1_get_data_device(Owner.Manager, Owner.Seat);
  for (int Primary = 0; Primary < 2; ++Primary) {
    zwlr_data_control_source_v1* Source =
        zwlr_data_control_manager_v1_create_data_source(Owner.Manager);
    zwlr_data_control_source_v1_add_listener(Source, &SourceListener, &Owner);
    for (const auto& Value : Owner.Values) {
      zwlr_data_control_source_v1_offer(Source, Value.first.c_str());
    }
    if (Primary == 0) {
      zwlr_data_control_device_v1_set_selection(Device, Source);
    } else {
      zwlr_data_control_device_v1_set_primary_selection(Device, Source);
    }
    ++Owner.Owned;
  }
  wl_display_roundtrip(Display);
  std::puts("ready");
  std::fflush(stdout);
  while (Owner.Owned > 0 && wl_display_dispatch(Display) >= 0) {
  }
  for (const int Fd : Owner.Held) close(Fd);
  wl_display_disconnect(Display);
  return 0;
}
