/*
 * Reads other programs' selections and serves this program's copies over a Wayland connection of
 * its own, through the wlr data-control protocol. The connection's thread dispatches the
 * compositor's events, which keep the tables of offers and sources up to date. A read makes a
 * pipe, has that thread ask the offer's owner to write into it, and drains it on the calling
 * thread. A copy becomes a source, and each request for it starts a writer thread. When the
 * compositor cancels the current source, a notice queued to the window's thread releases the copy.
 */
#include "ui/longline/selection/WaylandSelection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/SelectionPipe.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace Bincoder {

namespace {

// The types a copy is offered in, as Qt offers it.
constexpr std::array<const char*, 2> CopyTypes = {"text/plain", "text/plain;charset=utf-8"};

// The index used in all the two-entry arrays here: 1 for the primary selection, 0 for the
// clipboard.
std::size_t IndexOf(QClipboard::Mode Mode) {
  return Mode == QClipboard::Selection ? 1 : 0;
}

struct TOffer {
  zwlr_data_control_offer_v1* Proxy = nullptr;
  std::vector<std::string> Types;
};

struct TSource {
  zwlr_data_control_source_v1* Proxy = nullptr;
  std::size_t Index = 0;
  // Tells the window's side which copy a late notice is about.
  std::uint64_t Generation = 0;
  std::vector<TSharedRun> Runs;
};

// One reader being written to, on a thread of its own.
struct TWriter {
  std::thread Thread;
  // Set by the writer's thread and read by the connection's thread, hence atomic. TWriter lives in
  // a std::list so that this flag keeps its address while the writer refers to it.
  std::atomic<bool> Done = false;
};

// The connection, its objects and its thread. Every Wayland call after the start is made on that
// thread; the window's thread hands it calls and waits for their answers, so that the state it
// reads is never half-changed. The thread keeps answering the compositor while the window's thread
// reads a pipe: a reader in this program (Qt's own, for the rich text box) is then served too.
class TConnection {
 public:
  // Called on that thread when a copy of this program's stopped being a selection.
  using TLost = std::function<void(std::size_t Index, std::uint64_t Generation)>;

  explicit TConnection(TLost Lost) : Lost(std::move(Lost)) {}
  ~TConnection();

  // Connects and finds the protocol; false when the compositor does not offer it.
  bool Open();

  enum class TState { None, Own, Receiving };
  // What the selection is: this program's own copy, or another's text, which is then asked to
  // be written into Pipe.
  TState Query(std::size_t Index, int Pipe, std::string* Format = nullptr) {
    return Call([&] {
      // The round trip handles events already on their way, so the answer rests on the selection
      // as the compositor has it now.
      if (Broken || wl_display_roundtrip(Display) < 0) return TState::None;
      // Checked before Pipe, so a caller that only wants to know about ownership can pass -1.
      if (Current[Index] != nullptr) return TState::Own;
      const TOffer* Offer = Selections[Index];
      if (Offer == nullptr || Pipe < 0) return TState::None;
      const TPickedType Type = PickTextType(Offer->Types, false);
      if (Type.Type.empty()) return TState::None;
      if (Format != nullptr) *Format = Type.Format;
      zwlr_data_control_offer_v1_receive(Offer->Proxy, Type.Type.c_str(), Pipe);
      // Without the flush the request could stay in the client's buffer while the caller already
      // waits at the pipe.
      return wl_display_flush(Display) < 0 ? TState::None : TState::Receiving;
    });
  }

  bool Offer(std::size_t Index, std::uint64_t Generation, std::vector<TSharedRun> Runs) {
    return Call([&] {
      // The primary selection came with the protocol's second version.
      if (Broken || (Index == 1 && Version < 2)) return false;
      auto Source = std::make_unique<TSource>();
      Source->Proxy = zwlr_data_control_manager_v1_create_data_source(Manager);
      Source->Index = Index;
      Source->Generation = Generation;
      Source->Runs = std::move(Runs);
      zwlr_data_control_source_v1_add_listener(Source->Proxy, &SourceListener, this);
      // The protocol wants all types offered before the source is set as a selection; a later
      // offer is an error.
      for (const char* Type : CopyTypes) zwlr_data_control_source_v1_offer(Source->Proxy, Type);
      if (Index == 0) {
        zwlr_data_control_device_v1_set_selection(Device, Source->Proxy);
      } else {
        zwlr_data_control_device_v1_set_primary_selection(Device, Source->Proxy);
      }
      // A source replaced here stays in Sources until the compositor cancels it. As it is no
      // longer Current, its end is not reported through Lost.
      Current[Index] = Source.get();
      Sources[Source->Proxy] = std::move(Source);
      return wl_display_flush(Display) >= 0;
    });
  }

 private:
  // Runs Wanted on the connection's thread and waits for its result; an exception thrown there
  // comes out here. It needs the thread that Open starts, and would wait forever if called from
  // that thread itself.
  template <class TCall>
  auto Call(TCall&& Wanted) -> decltype(Wanted()) {
    std::packaged_task<decltype(Wanted())()> Task(std::forward<TCall>(Wanted));
    auto Answer = Task.get_future();
    {
      const std::lock_guard Lock(Mutex);
      // Task lives on this stack and is captured by reference; that holds because get() below does
      // not return before it has run.
      Calls.emplace_back([&Task] { Task(); });
    }
    const std::uint64_t One = 1;
    [[maybe_unused]] const auto Written = write(Wake, &One, sizeof(One));
    return Answer.get();
  }

  void Run();
  void RunCalls();
  void Serve(TSource& Source, int Fd);
  void Forget(TOffer* Offer);
  void TakeSelection(std::size_t Index, zwlr_data_control_offer_v1* Proxy);

  static const wl_registry_listener RegistryListener;
  static const zwlr_data_control_device_v1_listener DeviceListener;
  static const zwlr_data_control_offer_v1_listener OfferListener;
  static const zwlr_data_control_source_v1_listener SourceListener;

  TLost Lost;
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_seat* Seat = nullptr;
  zwlr_data_control_manager_v1* Manager = nullptr;
  zwlr_data_control_device_v1* Device = nullptr;
  std::uint32_t Version = 0;
  // Set when the connection fails or the device is finished, and not reset: from then on Query
  // answers None and Offer false.
  bool Broken = false;
  // Owns the offers; Selections points into it, so an entry has to leave Selections when it is
  // erased.
  std::map<zwlr_data_control_offer_v1*, std::unique_ptr<TOffer>> Offers;
  std::array<TOffer*, 2> Selections{};
  // Owns each source until it is cancelled or the connection ends; Current points into it.
  std::map<zwlr_data_control_source_v1*, std::unique_ptr<TSource>> Sources;
  // The copy of this program's that is each selection now, if any.
  std::array<TSource*, 2> Current{};
  std::list<TWriter> Writers;

  // An eventfd that gets the thread out of poll when a call is queued or the connection ends.
  int Wake = -1;
  // Readable once the writers are to stop.
  int Stop = -1;
  std::atomic<bool> Stopping = false;
  std::mutex Mutex;
  std::vector<std::function<void()>> Calls;
  std::thread Thread;
};

const wl_registry_listener TConnection::RegistryListener = {
    [](void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
       std::uint32_t Version) {
      auto& Self = *static_cast<TConnection*>(Data);
      if (std::strcmp(Interface, wl_seat_interface.name) == 0 && Self.Seat == nullptr) {
        Self.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
      } else if (std::strcmp(Interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        // Binds no higher than version 2 and no higher than the compositor has: one that offers
        // version 1 gives 1, and Offer then refuses the primary selection.
        Self.Version = std::min<std::uint32_t>(Version, 2);
        Self.Manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            Registry, Name, &zwlr_data_control_manager_v1_interface, Self.Version));
      }
    },
    [](void*, wl_registry*, std::uint32_t) {}};

const zwlr_data_control_device_v1_listener TConnection::DeviceListener = {
    [](void* Data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* Proxy) {
      auto& Self = *static_cast<TConnection*>(Data);
      auto Offer = std::make_unique<TOffer>();
      Offer->Proxy = Proxy;
      // An offer is announced before its types, so the listener has to be in place now to collect
      // them. It gets the TOffer itself, whose address stays the same when the pointer moves into
      // the map.
      zwlr_data_control_offer_v1_add_listener(Proxy, &OfferListener, Offer.get());
      Self.Offers[Proxy] = std::move(Offer);
    },
    [](void* Data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* Proxy) {
      static_cast<TConnection*>(Data)->TakeSelection(0, Proxy);
    },
    [](void* Data, zwlr_data_control_device_v1*) {
      static_cast<TConnection*>(Data)->Broken = true;
    },
    [](void* Data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* Proxy) {
      static_cast<TConnection*>(Data)->TakeSelection(1, Proxy);
    }};

const zwlr_data_control_offer_v1_listener TConnection::OfferListener = {
    [](void* Data, zwlr_data_control_offer_v1*, const char* Type) {
      static_cast<TOffer*>(Data)->Types.emplace_back(Type);
    }};

const zwlr_data_control_source_v1_listener TConnection::SourceListener = {
    [](void* Data, zwlr_data_control_source_v1* Proxy, const char*, std::int32_t Fd) {
      auto& Self = *static_cast<TConnection*>(Data);
      // Serve takes over Fd, and its writer closes it.
      Self.Serve(*Self.Sources.at(Proxy), Fd);
    },
    [](void* Data, zwlr_data_control_source_v1* Proxy) {
      auto& Self = *static_cast<TConnection*>(Data);
      const auto Found = Self.Sources.find(Proxy);
      TSource& Source = *Found->second;
      // Only the source that still is the selection is reported; one replaced by a newer copy just
      // goes away.
      if (Self.Current[Source.Index] == &Source) {
        Self.Current[Source.Index] = nullptr;
        Self.Lost(Source.Index, Source.Generation);
      }
      zwlr_data_control_source_v1_destroy(Proxy);
      // Writers still sending this copy go on, as each holds its own list of runs.
      Self.Sources.erase(Found);
    }};

// Runs on the caller's thread up to the start of Thread, which comes last so that the two never
// share the display. After a failure the destructor releases whatever had been made.
bool TConnection::Open() {
  Display = wl_display_connect(nullptr);
  if (Display == nullptr) return false;
  Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, this);
  // This round trip brings the registry's globals, and with them Seat and Manager.
  if (wl_display_roundtrip(Display) < 0 || Seat == nullptr || Manager == nullptr) return false;
  Device = zwlr_data_control_manager_v1_get_data_device(Manager, Seat);
  zwlr_data_control_device_v1_add_listener(Device, &DeviceListener, this);
  // The first answer holds the selections as they are now.
  if (wl_display_roundtrip(Display) < 0 || Broken) return false;
  Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Wake < 0 || Stop < 0) return false;
  Thread = std::thread([this] { Run(); });
  return true;
}

TConnection::~TConnection() {
  if (Thread.joinable()) {
    // Set before the write to Wake, so that the woken thread finds it set and leaves its loop.
    Stopping = true;
    const std::uint64_t One = 1;
    [[maybe_unused]] auto Written = write(Wake, &One, sizeof(One));
    // Nobody reads Stop, so it stays readable and ends every writer, not just the first to see it.
    Written = write(Stop, &One, sizeof(One));
    Thread.join();
  }
  // Joined after the connection's thread, which alone adds writers. The descriptors are closed
  // last because the writers poll Stop.
  for (TWriter& Writer : Writers) Writer.Thread.join();
  for (auto& [Proxy, Offer] : Offers) zwlr_data_control_offer_v1_destroy(Proxy);
  for (auto& [Proxy, Source] : Sources) zwlr_data_control_source_v1_destroy(Proxy);
  if (Device != nullptr) zwlr_data_control_device_v1_destroy(Device);
  if (Manager != nullptr) zwlr_data_control_manager_v1_destroy(Manager);
  if (Seat != nullptr) wl_seat_destroy(Seat);
  if (Registry != nullptr) wl_registry_destroy(Registry);
  if (Display != nullptr) wl_display_disconnect(Display);
  for (const int Fd : {Wake, Stop}) {
    if (Fd >= 0) close(Fd);
  }
}

void TConnection::Run() {
  while (!Stopping) {
    // A round trip made by a call can leave events queued that poll would not show, so they are
    // handled before waiting.
    wl_display_dispatch_pending(Display);
    wl_display_flush(Display);
    // Once Broken, the display's descriptor becomes -1, which poll skips; the thread then still
    // answers calls.
    pollfd Ready[2] = {{Broken ? -1 : wl_display_get_fd(Display), POLLIN, 0}, {Wake, POLLIN, 0}};
    if (poll(Ready, 2, -1) < 0) continue;
    if (Ready[0].revents != 0 && wl_display_dispatch(Display) < 0) Broken = true;
    if (Ready[1].revents != 0) {
      std::uint64_t Count = 0;
      // Reading sets the counter back to 0. Three calls queued before this give one wake-up, and
      // RunCalls takes all three.
      [[maybe_unused]] const auto Read = read(Wake, &Count, sizeof(Count));
      RunCalls();
    }
  }
  // Calls that came too late still get their answers.
  RunCalls();
}

void TConnection::RunCalls() {
  std::vector<std::function<void()>> Due;
  {
    const std::lock_guard Lock(Mutex);
    // Taken out under the lock but run without it, so other threads can queue calls while these
    // wait for the compositor.
    Due.swap(Calls);
  }
  for (const auto& Due1 : Due) Due1();
}

void TConnection::Serve(TSource& Source, int Fd) {
  // Finished writers are cleared away when the next one is needed. Done is set at the end of a
  // writer's work, so the join hardly waits.
  Writers.remove_if([](TWriter& Writer) {
    if (!Writer.Done) return false;
    Writer.Thread.join();
    return true;
  });
  TWriter& Writer = Writers.emplace_back();
  // Runs is copied because the source may be cancelled and erased while this reader is still being
  // served. Each reader has its own thread, so a slow one holds up neither the others nor the
  // compositor's events.
  Writer.Thread = std::thread([Runs = Source.Runs, Fd, Stop = Stop, &Done = Writer.Done] {
    // A reader that goes away ends its write with an error, not the program.
    sigset_t Pipe;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);
    WriteUtf8(Runs, Fd, Stop);
    close(Fd);
    Done = true;
  });
}

// Offer is destroyed by this call, so no pointer to it may be used afterwards.
void TConnection::Forget(TOffer* Offer) {
  if (Offer == nullptr) return;
  zwlr_data_control_offer_v1_destroy(Offer->Proxy);
  Offers.erase(Offer->Proxy);
}

// Makes the offer of Proxy the selection of Index; a null Proxy means that the selection is now
// empty.
void TConnection::TakeSelection(std::size_t Index, zwlr_data_control_offer_v1* Proxy) {
  TOffer* Offer = nullptr;
  if (Proxy != nullptr) {
    const auto Found = Offers.find(Proxy);
    if (Found != Offers.end()) Offer = Found->second.get();
  }
  // The old offer is released unless it is named again or the other selection still uses it. With
  // A as the clipboard and B new, A is destroyed; if A is the primary selection too, it stays.
  if (Selections[Index] != Offer && Selections[Index] != Selections[1 - Index]) {
    Forget(Selections[Index]);
  }
  Selections[Index] = Offer;
}

// The window's side: the connection, made once on first use, and the copies it serves.
class TWaylandSelection : public QObject {
 public:
  // The first call belongs on the window's thread, as it makes a child of the application object.
  // One failed try on Wayland is final, and later calls give null. The QPointer also turns null
  // when the application deletes its child.
  static TWaylandSelection* Get() {
    static QPointer<TWaylandSelection> Instance;
    static bool Tried = false;
    if (!Tried && QGuiApplication::platformName() == QLatin1String("wayland")) {
      Tried = true;
      auto* Made = new TWaylandSelection(QCoreApplication::instance());
      if (Made->Connection.Open()) {
        Instance = Made;
      } else {
        delete Made;
      }
    }
    return Instance;
  }

  TConnection Connection;
  std::array<std::unique_ptr<TCopiedText>, 2> Copies;
  // The number of the latest copy for each selection, used on the window's thread alone.
  std::array<std::uint64_t, 2> Generations{};

 private:
  explicit TWaylandSelection(QObject* Parent)
      : QObject(Parent), Connection([this](std::size_t Index, std::uint64_t Generation) {
          // The copy's memory goes back once no one can ask for it.
          QMetaObject::invokeMethod(this, [this, Index, Generation] {
            // Say copy 1 is lost and its notice is still queued when copy 2 is offered: 1 differs
            // from 2, so copy 2 stays.
            if (Generations[Index] == Generation) Copies[Index].reset();
          });
        }) {}
};

bool OwnedByQt(QClipboard::Mode Mode) {
  const QClipboard& Clipboard = *QGuiApplication::clipboard();
  return Mode == QClipboard::Selection ? Clipboard.ownsSelection() : Clipboard.ownsClipboard();
}

}  // namespace

// A selection that Qt owns is left to Qt, which has the data in this program already.
bool ReadsWaylandSelection(QClipboard::Mode Mode) {
  return TWaylandSelection::Get() != nullptr && !OwnedByQt(Mode);
}

TSelectionRead ReadWaylandSelection(QClipboard::Mode Mode, const TReadControl& Control) {
  TWaylandSelection* Selection = TWaylandSelection::Get();
  if (Selection == nullptr) return {};
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) return {};
  // Done before the owner is asked, so that it finds the larger pipe from its first write.
  WidenPipe(Pipe[0]);
  std::string Format;
  const auto State = Selection->Connection.Query(IndexOf(Mode), Pipe[1], &Format);
  // The request took a duplicate of the writing end: the end comes when the owner closes it.
  close(Pipe[1]);
  TSelectionRead Text;
  // In the other states, this program's own copy included, the result keeps its default outcome,
  // Nothing.
  if (State == TConnection::TState::Receiving) {
    Text = ReadPipe(Pipe[0], Control);
    Text.Format = Format;
  }
  close(Pipe[0]);
  return Text;
}

std::optional<std::string> ReadWaylandSelection(QClipboard::Mode Mode) {
  if (!ReadsWaylandSelection(Mode)) return std::nullopt;
  TSelectionRead Text = ReadWaylandSelection(Mode, TReadControl());
  // HTML or Markdown is refused here, since the caller gets bytes without their format and would
  // take the markup for plain text.
  if (Text.Outcome != TReadOutcome::Read || Text.Format != Utf8Format) return std::nullopt;
  return Text.Text.Bytes();
}

const TCopiedText* OwnWaylandCopy(QClipboard::Mode Mode) {
  TWaylandSelection* Selection = TWaylandSelection::Get();
  if (Selection == nullptr) return nullptr;
  const std::size_t Index = IndexOf(Mode);
  if (Selection->Copies[Index] == nullptr) return nullptr;
  // Copies alone is not enough: after another program takes the selection, the copy stays until
  // the queued notice runs. The connection is therefore asked, with -1 for no pipe.
  if (Selection->Connection.Query(Index, -1) != TConnection::TState::Own) return nullptr;
  // Still owned by Copies, so it is valid only until the next offer or lost notice for this
  // selection.
  return Selection->Copies[Index].get();
}

// Takes Copy only when it returns true; otherwise the caller keeps it.
bool OfferWaylandCopy(TCopiedText* Copy, QClipboard::Mode Mode) {
  TWaylandSelection* Selection = TWaylandSelection::Get();
  if (Selection == nullptr) return false;
  const std::size_t Index = IndexOf(Mode);
  const std::uint64_t Generation = Selection->Generations[Index] + 1;
  if (!Selection->Connection.Offer(Index, Generation, Copy->SharedRuns())) return false;
  // A lost notice is queued to this thread, so it cannot run between the offer and these two lines
  // and finds the number and the copy matching.
  Selection->Generations[Index] = Generation;
  Selection->Copies[Index].reset(Copy);
  return true;
}

}  // namespace Bincoder
