// A relay between a program and an X server (see XConnectionRelay.h).
#include "platform/win/tests/support/XConnectionRelay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The display numbers the relay tries, far above those X servers pick for themselves.
constexpr int FirstDisplay = 3000;
constexpr int LastDisplay = 3999;

sockaddr_un SocketAddress(const std::string& Path, bool Abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte in place of the path's first character.
  std::memcpy(address.sun_path + (Abstract ? 1 : 0), Path.data(),
              std::min(Path.size(), sizeof address.sun_path - 2));
  return address;
}

socklen_t SocketLength(const std::string& Path, bool Abstract) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Path.size() + (Abstract ? 1 : 0));
}

// Writes all of Data to Socket; false when the other side is gone.
bool SendAll(int Socket, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t n = send(Socket, Data, Size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace

TXConnectionRelay::TXConnectionRelay(const std::string& ServerDisplay) {
  if (ServerDisplay.size() < 2 || ServerDisplay[0] != ':') return;
  FServerSocket = "/tmp/.X11-unix/X" + ServerDisplay.substr(1);
  for (int n = FirstDisplay + static_cast<int>(getpid() % 500); n <= LastDisplay; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) continue;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return;
    const sockaddr_un address = SocketAddress(path, true);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), SocketLength(path, true)) ==
            0 &&
        listen(listener, 16) == 0) {
      FListener = listener;
      FDisplay = ":" + std::to_string(n);
      break;
    }
    close(listener);
  }
  if (FListener < 0 || pipe2(FWake, O_CLOEXEC) != 0) {
    FDisplay.clear();
    return;
  }
  FThread = std::thread([this] { Relay(); });
}

TXConnectionRelay::~TXConnectionRelay() {
  FEnding = true;
  Wake();
  if (FThread.joinable()) FThread.join();
  for (const TPair& pair : FPairs) {
    close(pair.Program);
    close(pair.Server);
  }
  for (const int fd : {FListener, FWake[0], FWake[1]})
    if (fd >= 0) close(fd);
}

void TXConnectionRelay::Wake() {
  const char byte = 0;
  if (FWake[1] < 0) return;
  [[maybe_unused]] const ssize_t n = write(FWake[1], &byte, 1);
}

void TXConnectionRelay::CutProgramWrites() {
  {
    std::lock_guard lock(FMutex);
    for (TPair& pair : FPairs) {
      shutdown(pair.Program, SHUT_RD);
      pair.ProgramWritesCut = true;
    }
  }
  Wake();
}

void TXConnectionRelay::Relay() {
  std::vector<char> buffer(65536);
  while (!FEnding) {
    // The listener, the wake-up, then per connection its program side (only for what the
    // program sends, unless cut) and its server side.
    std::vector<pollfd> polled{{FListener, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    std::vector<TPair> pairs;
    {
      std::lock_guard lock(FMutex);
      pairs = FPairs;
    }
    for (const TPair& pair : pairs) {
      polled.push_back({pair.Program, static_cast<short>(pair.ProgramWritesCut ? 0 : POLLIN), 0});
      polled.push_back({pair.Server, POLLIN, 0});
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[1].revents) {
      char drained[64];
      [[maybe_unused]] const ssize_t n = read(FWake[0], drained, sizeof drained);
    }
    // Connections that end: both sides are closed.
    std::vector<int> ended;
    for (size_t i = 0; i < pairs.size(); ++i) {
      const TPair& pair = pairs[i];
      const pollfd& program = polled[2 + 2 * i];
      const pollfd& server = polled[3 + 2 * i];
      bool open = true;
      if (program.revents & (POLLIN | POLLHUP | POLLERR)) {
        bool cut;
        {
          std::lock_guard lock(FMutex);
          cut = std::any_of(FPairs.begin(), FPairs.end(), [&](const TPair& p) {
            return p.Program == pair.Program && p.ProgramWritesCut;
          });
        }
        if (cut && !(program.revents & (POLLHUP | POLLERR))) {
          // The read side was shut down meanwhile: nothing more comes from the program.
        } else if (cut) {
          open = false; // the program has gone
        } else {
          const ssize_t n = read(pair.Program, buffer.data(), buffer.size());
          open = n > 0 && SendAll(pair.Server, buffer.data(), static_cast<size_t>(n));
        }
      }
      if (open && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = read(pair.Server, buffer.data(), buffer.size());
        open = n > 0 && SendAll(pair.Program, buffer.data(), static_cast<size_t>(n));
      }
      if (!open) ended.push_back(pair.Program);
    }
    if (!ended.empty()) {
      std::lock_guard lock(FMutex);
      std::erase_if(FPairs, [&](const TPair& p) {
        if (std::find(ended.begin(), ended.end(), p.Program) == ended.end()) return false;
        close(p.Program);
        close(p.Server);
        return true;
      });
    }
    if (polled[0].revents & POLLIN) {
      const int program = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (program < 0) continue;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un address = SocketAddress(FServerSocket, false);
      if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address),
                                SocketLength(FServerSocket, false)) != 0) {
        close(program);
        if (server >= 0) close(server);
        continue;
      }
      std::lock_guard lock(FMutex);
      FPairs.push_back({program, server, false});
      FConnections++;
    }
  }
}
