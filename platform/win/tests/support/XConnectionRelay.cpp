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

// Reads what Socket has into Buffer, without waiting; false when the other side is gone.
bool Pull(int Socket, std::string& Buffer) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(Socket, chunk, sizeof chunk);
    if (n > 0) {
      Buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Writes what Socket takes of Buffer, without waiting; false when the other side is gone.
bool Push(int Socket, std::string& Buffer) {
  while (!Buffer.empty()) {
    const ssize_t n = send(Socket, Buffer.data(), Buffer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      Buffer.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void MakeNonBlocking(int Socket) {
  fcntl(Socket, F_SETFL, fcntl(Socket, F_GETFL) | O_NONBLOCK);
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
      // What the program sent before still reaches the server (a request it waits for the
      // answer of is answered), and takes no more room on the program's side: a write the
      // program is in the middle of then fails at once.
      Pull(pair.Program, pair.ToServer);
      pair.ProgramWritesCut = true;
    }
  }
  Wake();
}

void TXConnectionRelay::Relay() {
  std::vector<pollfd> polled;
  while (!FEnding) {
    // The listener, the wake-up, then per connection its program side and its server side:
    // what each sends (nothing more from a program whose writes are cut), and room for what
    // waits for it.
    polled.assign({{FListener, POLLIN, 0}, {FWake[0], POLLIN, 0}});
    {
      std::lock_guard lock(FMutex);
      for (const TPair& pair : FPairs) {
        polled.push_back({pair.Program,
                          static_cast<short>((pair.ProgramWritesCut ? 0 : POLLIN) |
                                             (pair.ToProgram.empty() ? 0 : POLLOUT)),
                          0});
        polled.push_back(
            {pair.Server, static_cast<short>(POLLIN | (pair.ToServer.empty() ? 0 : POLLOUT)), 0});
      }
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[1].revents) {
      char drained[64];
      [[maybe_unused]] const ssize_t n = read(FWake[0], drained, sizeof drained);
    }
    Pass(polled.data() + 2);
    if (polled[0].revents & POLLIN) Accept();
  }
}

void TXConnectionRelay::Pass(const pollfd* Polled) {
  std::lock_guard lock(FMutex);
  // Only this thread adds and removes connections: they are those that were polled, in order.
  for (size_t i = 0; i < FPairs.size(); ++i) {
    TPair& pair = FPairs[i];
    const short program = Polled[2 * i].revents;
    const short server = Polled[2 * i + 1].revents;
    constexpr short Gone = POLLHUP | POLLERR;
    bool open = true;
    if (pair.ProgramWritesCut)
      open = !(program & Gone); // the program has gone
    else if (program & (POLLIN | Gone))
      open = Pull(pair.Program, pair.ToServer);
    if (open && (server & (POLLIN | Gone))) open = Pull(pair.Server, pair.ToProgram);
    if (open) open = Push(pair.Server, pair.ToServer) && Push(pair.Program, pair.ToProgram);
    if (!open) {
      close(pair.Program);
      close(pair.Server);
      pair.Program = pair.Server = -1;
    }
  }
  std::erase_if(FPairs, [](const TPair& p) { return p.Program < 0; });
}

void TXConnectionRelay::Accept() {
  const int program = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
  if (program < 0) return;
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = SocketAddress(FServerSocket, false);
  if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address),
                            SocketLength(FServerSocket, false)) != 0) {
    close(program);
    if (server >= 0) close(server);
    return;
  }
  MakeNonBlocking(program);
  MakeNonBlocking(server);
  std::lock_guard lock(FMutex);
  FPairs.push_back({program, server, false, {}, {}});
  FConnections++;
}
