// The stop signals turned into calls on a thread of their own (see StopSignals.h): the
// classic self-pipe, since a signal handler may call nothing but async-signal-safe
// functions (write is one; locks, allocation and the window system are not).
#include "importer/StopSignals.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end while an object catches the signals, else -1.
std::atomic<int> gStopPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// The byte that ends the watching thread; signal numbers are never 0.
constexpr unsigned char StopWatching = 0;

extern "C" void OnStopSignal(int Signal) {
  const int savedErrno = errno;
  const auto number = static_cast<unsigned char>(Signal);
  // A full pipe holds enough signals already: a lost one changes nothing.
  [[maybe_unused]] const ssize_t written = write(gStopPipe.load(), &number, 1);
  errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals(std::function<void(int Signal)> OnStop) : FOnStop(std::move(OnStop)) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  FRead = fds[0];
  FWrite = fds[1];
  // The handler must never block, however many signals come.
  fcntl(FWrite, F_SETFL, fcntl(FWrite, F_GETFL) | O_NONBLOCK);
  [[maybe_unused]] const int former = gStopPipe.exchange(FWrite);
  assert(former == -1 && "one TStopSignals at a time");
  FWatcher = std::thread([this] { Watch(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(Signals); ++i)
    sigaction(Signals[i], &action, &FFormer[i]);
}

TStopSignals::~TStopSignals() {
  for (size_t i = 0; i < std::size(Signals); ++i)
    sigaction(Signals[i], &FFormer[i], nullptr);
  gStopPipe = -1;
  const unsigned char stop = StopWatching;
  while (write(FWrite, &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN))
    std::this_thread::yield();
  FWatcher.join();
  close(FRead);
  close(FWrite);
}

void TStopSignals::Watch() {
  for (;;) {
    unsigned char number = StopWatching;
    const ssize_t n = read(FRead, &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || number == StopWatching) return;
    FOnStop(number);
  }
}
