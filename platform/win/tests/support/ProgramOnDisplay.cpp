// A private X server and a program started on it (see ProgramOnDisplay.h).
#include "platform/win/tests/support/ProgramOnDisplay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The longest the X server and the window manager may take to start on a busy machine.
constexpr auto StartLimit = std::chrono::seconds(60);

// Whether an executable of that name is on the PATH.
bool OnPath(const std::string& Name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (!folder.empty() && access((folder + "/" + Name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The test's environment (unchanged when Display is empty), or that of a program shown on
// Display: DISPLAY names it and the window system's SDL2 backend is chosen, on X, whatever
// the test's own process uses. Such a display is one the test ends: the program then ends
// at once (_exit), leaving the handles of its ended threads unjoined on purpose, which the
// thread checker (where the tests run under it) is told is no leak.
std::vector<std::string> EnvironmentFor(const std::string& Display) {
  std::vector<std::string> result;
  const auto replaced = [](const char* Entry) {
    for (const char* name : {"DISPLAY=", "VELLUMOR_BACKEND=", "SDL_VIDEODRIVER="})
      if (std::strncmp(Entry, name, std::strlen(name)) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (Display.empty() || !replaced(*e)) result.emplace_back(*e);
  if (!Display.empty()) {
    for (std::string& entry : result)
      if (entry.rfind("TSAN_OPTIONS=", 0) == 0) entry += ":report_thread_leaks=0";
    result.push_back("DISPLAY=" + Display);
    result.push_back("VELLUMOR_BACKEND=sdl");
    result.push_back("SDL_VIDEODRIVER=x11");
  }
  return result;
}

// Starts Arguments (the first is looked up on the PATH) with the environment given; the
// file actions (may be null) are applied in the child. -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> Arguments, std::vector<std::string> Environment,
            const posix_spawn_file_actions_t* Actions) {
  std::vector<char*> argv, envp;
  for (std::string& a : Arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : Environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], Actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void KillAndWait(pid_t& Pid) {
  if (Pid <= 0) return;
  kill(Pid, SIGKILL);
  waitpid(Pid, nullptr, 0);
  Pid = -1;
}

// The longest an X server may take to end when asked, on a busy machine.
constexpr auto EndLimit = std::chrono::seconds(30);

// Whether two stat results are of one file: a file made later under the same name may get
// the same inode number, not the same change time as well.
bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino && A.st_ctim.tv_sec == B.st_ctim.tv_sec &&
         A.st_ctim.tv_nsec == B.st_ctim.tv_nsec;
}

// Whether Path is still the file that Made describes.
bool StillThere(const std::string& Path, const struct stat& Made) {
  struct stat now {};
  return !Path.empty() && lstat(Path.c_str(), &now) == 0 && SameFile(now, Made);
}

} // namespace

bool TPrivateXServer::Available(bool WindowManager) {
  return OnPath("Xvfb") && (!WindowManager || OnPath("openbox"));
}

TPrivateXServer::TPrivateXServer(bool WindowManager) {
  // The server picks a free display and writes its number to the pipe.
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  FServer = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp"},
                  EnvironmentFor(""), &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  const auto end = std::chrono::steady_clock::now() + StartLimit;
  while (FServer > 0 && std::chrono::steady_clock::now() < end &&
         number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return;
  const std::string displayNumber = number.substr(0, number.find('\n'));
  const std::string display = ":" + displayNumber;
  FSocket = "/tmp/.X11-unix/X" + displayNumber;
  lstat(FSocket.c_str(), &FSocketStat);
  FLockFile = "/tmp/.X" + displayNumber + "-lock";
  FServerId = FServer;
  if (WindowManager) {
    // Openbox runs its start-up command once it manages the screen.
    // Its messages (and its complaint when its display goes) are kept out of the test's.
    const std::string ready = (FFolder.Path() / "ready").string();
    const std::string log = (FFolder.Path() / "openbox.log").string();
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
      posix_spawn_file_actions_addopen(&output, fd, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
    FWindowManager = Spawn(
        {"openbox", "--config-file", "/etc/xdg/openbox/rc.xml", "--startup", "touch " + ready},
        EnvironmentFor(display), &output);
    posix_spawn_file_actions_destroy(&output);
    while (FWindowManager > 0 && !std::filesystem::exists(ready) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(ready)) return;
  }
  FDisplay = display;
}

TPrivateXServer::~TPrivateXServer() {
  KillAndWait(FWindowManager);
  Kill();
}

void TPrivateXServer::Kill() {
  if (FServer <= 0) return;
  // Asked to end, the server closes every client's connection at once, which its clients
  // meet as they meet a crash, and then removes its socket and lock file; killed, it would
  // leave them.
  kill(FServer, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + EndLimit;
  while (waitpid(FServer, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      KillAndWait(FServer);
      if (StillThere(FSocket, FSocketStat)) unlink(FSocket.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FServer = -1;
}

bool TPrivateXServer::LeftFilesBehind() const {
  if (StillThere(FSocket, FSocketStat)) return true;
  std::ifstream lock(FLockFile);
  pid_t owner = -1;
  return lock >> owner && owner == FServerId;
}

TProgramCopy::TProgramCopy(const std::string& Program, const std::string& Settings,
                           const std::vector<std::string>& Arguments, const std::string& Display,
                           const std::vector<std::string>& Environment)
    : FName(std::filesystem::path(Program).filename().string()) {
  const std::filesystem::path program = FFolder.Path() / FName;
  std::error_code linked;
  std::filesystem::create_hard_link(Program, program, linked);
  if (linked) std::filesystem::copy_file(Program, program);
  std::ofstream(SettingsPath()) << Settings;
  const std::string errors = (FFolder.Path() / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> arguments{program.string()};
  arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
  std::vector<std::string> environment = EnvironmentFor(Display);
  for (const std::string& entry : Environment) {
    const std::string name = entry.substr(0, entry.find('=')) + "=";
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (entry.find('=') != std::string::npos) environment.push_back(entry);
  }
  FPid = Spawn(arguments, environment, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

TProgramCopy::~TProgramCopy() {
  KillAndWait(FPid);
}

std::string TProgramCopy::SettingsPath() const {
  return (FFolder.Path() / (FName + ".ini")).string();
}

std::string TProgramCopy::Settings() const {
  std::ifstream in(SettingsPath());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TProgramCopy::ErrorOutput() const {
  std::ifstream in(FFolder.Path() / "stderr.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TProgramCopy::Running() {
  if (FPid <= 0) return false;
  if (waitpid(FPid, &FStatus, WNOHANG) != FPid) return true;
  FPid = -1;
  FSignalled = WIFSIGNALED(FStatus);
  FCore = FSignalled && WCOREDUMP(FStatus);
  return false;
}

void TProgramCopy::Signal(int Number) const {
  if (FPid > 0) kill(FPid, Number);
}

int TProgramCopy::WaitForEnd(std::chrono::seconds Limit) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
}

void ExpectEndedAsALostDisplay(TProgramCopy& Program, const std::string& ProgramName,
                               const std::string& Display) {
  // By itself, with the status of a cancelled program: no abort, no signal, and no wait for
  // a display that will not come back.
  EXPECT_EQ(Program.WaitForEnd(LostDisplayLimit), 1);
  EXPECT_FALSE(Program.EndedBySignal());
  EXPECT_FALSE(Program.DumpedCore());
  EXPECT_EQ(Program.ErrorOutput(),
            ProgramName + ": lost the connection to the X display " + Display + "\n");
}

std::string UnansweredDisplay() {
  for (int n = 1999; n < 3000; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) continue;
    // Nothing listens on the abstract socket of that name either.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const bool answers =
        connect(probe, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0;
    close(probe);
    if (!answers) return ":" + std::to_string(n);
  }
  return ":1999";
}

std::vector<TMissingDisplay> MissingDisplays(const std::string& ProgramName) {
  // The program starts as from a person's shell: no backend asked for.
  const std::vector<std::string> unasked{"WAYLAND_DISPLAY", "VELLUMOR_BACKEND", "SDL_VIDEODRIVER"};
  std::vector<std::string> none = unasked;
  none.push_back("DISPLAY");
  const std::string display = UnansweredDisplay();
  std::vector<std::string> unanswered = unasked;
  unanswered.push_back("DISPLAY=" + display);
  return {{"without a display", none,
           ProgramName + ": cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
          {"with a display where no X server answers", unanswered,
           ProgramName + ": cannot open the X display " + display + ": "}};
}

void ExpectEndsForWantOfADisplay(const std::string& Program, const std::string& ProgramName,
                                 const std::vector<std::string>& Arguments) {
  const std::string settings = "[Options]\nKept=as it was\n";
  for (const TMissingDisplay& missing : MissingDisplays(ProgramName)) {
    SCOPED_TRACE(missing.Name);
    TProgramCopy program(Program, settings, Arguments, "", missing.Environment);
    EXPECT_EQ(program.WaitForEnd(NoDisplayLimit), 1);
    EXPECT_FALSE(program.EndedBySignal());
    // One line: the whole of it, or the part before the system's reason and a reason.
    const std::string line = program.ErrorOutput();
    if (missing.Line.back() == '\n') {
      EXPECT_EQ(line, missing.Line);
    } else {
      EXPECT_EQ(line.substr(0, missing.Line.size()), missing.Line) << line;
      EXPECT_GT(line.size(), missing.Line.size() + 1) << line;
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    EXPECT_EQ(program.Settings(), settings);
  }
}

bool WaitFor(const std::function<bool()>& Done) {
  const auto end = std::chrono::steady_clock::now() + ProgramStepLimit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}
