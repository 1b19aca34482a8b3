// External addresses (web links, the page on the wiki's own site, the product's address)
// handed to the system's opener. The opener is started, never waited for: while it runs,
// a timer of the window looks at it now and then, so that an opener that cannot be
// started or that ends with an error is reported in the status bar instead of doing
// nothing visible.
#include "reader/Vellumor_Form_Main.h"

#include "database/KySQLite3Api.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"
#include "platform/win/ShellApi.h"

#include <utility>

namespace Vellumor_Form_Main {

namespace {

// How often a running opener is looked at, in milliseconds.
constexpr uint32_t OpenerCheckInterval = 200;

// The status text of an opener that failed: the opener, what went wrong and why, then the
// address (last, since the panel may cut a long text short).
std::u16string OpenerFailure(const std::u16string& What, const std::string& Url) {
  return ShellOpenerName() + u" " + What + u": " + Utf8ToWide(Url);
}

// Why a program could not be started, in a few words.
std::u16string StartFailureReason(DWORD Error) {
  if (Error == ERROR_FILE_NOT_FOUND) return u"not found";
  return AnsiToWide(SysErrorMessage(Error));
}

} // namespace

TfrmMain::TPendingOpener::TPendingOpener(std::string AUrl, HANDLE AProcess)
    : Url(std::move(AUrl)), Process(AProcess) {}

TfrmMain::TPendingOpener::TPendingOpener(TPendingOpener&& Other) noexcept
    : Url(std::move(Other.Url)), Process(std::exchange(Other.Process, nullptr)) {}

TfrmMain::TPendingOpener& TfrmMain::TPendingOpener::operator=(TPendingOpener&& Other) noexcept {
  if (this != &Other) {
    if (Process) CloseHandle(Process);
    Url = std::move(Other.Url);
    Process = std::exchange(Other.Process, nullptr);
  }
  return *this;
}

TfrmMain::TPendingOpener::~TPendingOpener() {
  // An opener still running goes on by itself; the program only stops looking at it.
  if (Process) CloseHandle(Process);
}

void TfrmMain::OpenExternal(const std::string& Url) {
  if (ExternalOpener) ExternalOpener(Url);
}

void TfrmMain::ShellOpen(const std::string& Url) {
  const std::u16string file = Utf8ToWide(Url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = GetHandle();
  info.lpVerb = u"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWDEFAULT;
  if (!ShellExecuteExW(&info)) {
    const DWORD error = GetLastError();
    SetStatusText(0,
                  OpenerFailure(u"could not be started (" + StartFailureReason(error) + u")", Url));
    return;
  }
  if (!info.hProcess) return;
  FPendingOpeners.emplace_back(Url, info.hProcess);
  if (!FOpenerTimer) {
    FOpenerTimer = new TTimer(this);
    FOpenerTimer->SetInterval(OpenerCheckInterval);
    FOpenerTimer->SetOnTimer([this](TObject* Sender) { CheckOpeners(Sender); });
  }
  FOpenerTimer->SetEnabled(true);
}

void TfrmMain::CheckOpeners(TObject*) {
  std::vector<TPendingOpener> ended;
  for (auto it = FPendingOpeners.begin(); it != FPendingOpeners.end();) {
    if (WaitForSingleObject(it->Process, 0) == WAIT_TIMEOUT) {
      ++it;
      continue;
    }
    ended.push_back(std::move(*it));
    it = FPendingOpeners.erase(it);
  }
  if (FPendingOpeners.empty()) FOpenerTimer->SetEnabled(false);
  for (const TPendingOpener& opener : ended) {
    DWORD code = 0;
    if (!GetExitCodeProcess(opener.Process, &code) || code == 0) continue;
    const std::u16string meaning = ShellOpenerExitMeaning(code);
    SetStatusText(0, OpenerFailure(u"ended with exit code " + AnsiToWide(IntToStr(code)) +
                                       (meaning.empty() ? u"" : u" (" + meaning + u")"),
                                   opener.Url));
  }
}

} // namespace Vellumor_Form_Main
