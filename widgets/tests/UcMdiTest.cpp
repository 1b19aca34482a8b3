// Wide multiple-document forms: a TUcForm MDI frame with wide document windows, their
// creation through the frame's client with the Unicode class and the MDI default
// procedures, the active document's menu merged into the frame's bar, the window menu's
// list, and (SdlX11Mdi*) the same driven on an X server with real input, with pictures:
// documents dragged past the client's edges and scrolled back, their system menu, and the
// frame's menu bar opened from the keyboard inside a document.
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdCtrls.h"

#include "platform/framework/Menus.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinMdi.h"
#include "platform/win/tests/support/StoredPicture.h"
#include "platform/win/tests/support/XScreen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT kFirstChildCommand = 0xFF00;
constexpr uint8_t kDocumentGroup = 1;
constexpr uint8_t kWindowGroup = 9;

const std::u16string kTitles[] = {u"\u05DE\u05E1\u05DE\u05DA \u05E2\u05D1\u05E8\u05D9",
                                  u"\u4E2D\u6587\u6587\u6863", u"Documentum Latinum"};
const std::u16string kMenus[] = {u"&\u05E2\u05E8\u05D9\u05DB\u05D4", u"\u7F16\u8F91(&E)",
                                 u"&Editio"};

TUcMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const std::u16string& caption,
                     uint8_t group = 0) {
  auto* item = new TUcMenuItem(owner);
  item->SetCaption(caption);
  item->GroupIndex = group;
  parent->Add(item);
  return item;
}

class TTestFrame : public TUcForm {
public:
  explicit TTestFrame(TComponent* owner) : TUcForm(owner) {
    SetFormStyle(TFormStyle::fsMDIForm);
    SetCaption(u"Frame");
    auto* menu = new TUcMainMenu(this);
    TUcMenuItem* file = AddItem(this, menu->GetItems(), u"&File");
    AddItem(this, file, u"&Open");
    Window = AddItem(this, menu->GetItems(), u"&Window", kWindowGroup);
    AddItem(this, Window, u"&Cascade");
    SetMenu(menu);
    SetWindowMenu(Window);
  }
  TUcMenuItem* Window;
};

class TTestDocument : public TUcForm {
public:
  TTestDocument(TComponent* owner, const std::u16string& title, const std::u16string& menuCaption)
      : TUcForm(owner) {
    SetFormStyle(TFormStyle::fsMDIChild);
    SetCaption(title);
    SetBounds(0, 0, 300, 180);
    auto* menu = new TUcMainMenu(this);
    AddItem(this, AddItem(this, menu->GetItems(), menuCaption, kDocumentGroup), title);
    SetMenu(menu);
    OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  }
};

// Writes what the window shows, once it has painted, as a picture.
void SavePicture(HWND wnd, const std::string& name) {
  WinDriver::ProcessMessages();
  SavePictureToLookAt(name, wnd);
}

std::u16string WindowText(HWND wnd) {
  char16_t buffer[256];
  return std::u16string(buffer, static_cast<size_t>(GetWindowTextW(wnd, buffer, 256)));
}

// The captions the frame's menu bar shows, as its menu handle holds them.
std::vector<std::u16string> BarCaptions(TCustomForm* frame) {
  std::vector<std::u16string> r;
  HMENU bar = frame->GetMenu()->GetHandle();
  for (TMenuItem* item : frame->GetMenu()->GetItems()->GetMergedItems()) {
    char16_t buffer[128];
    const int n = GetMenuStringW(bar, item->GetCommand(), buffer, 128, MF_BYCOMMAND);
    r.emplace_back(buffer, static_cast<size_t>(std::max(n, 0)));
  }
  return r;
}

class WideMdiBase : public ::testing::Test {
protected:
  void MakeFrame(int x, int y) {
    Application->CreateForm(FFrame);
    ASSERT_EQ(Application->GetMainForm(), FFrame);
    FFrame->SetBounds(x, y, 700, 480);
    FFrame->Show();
    for (size_t i = 0; i < 3; ++i) {
      FDocuments.push_back(new TTestDocument(FFrame, kTitles[i], kMenus[i]));
      FDocuments.back()->Show();
    }
    FFrame->Cascade();
    WinDriver::ProcessMessages();
  }
  void TearDown() override {
    SetDialogHook({});
    delete FFrame;
    WinDriver::ProcessMessages();
  }
  TCustomForm* Active() { return FFrame->GetActiveMDIChild(); }
  // Count more documents, titled "Document 4" on, so that each way of closing one leaves
  // others behind.
  void AddDocuments(int count) {
    for (int i = 0; i < count; ++i) {
      const std::u16string n = AnsiToWide(std::to_string(FDocuments.size() + 1));
      FDocuments.push_back(new TTestDocument(FFrame, u"Document " + n, u"&Document " + n));
      FDocuments.back()->Show();
    }
  }
  TTestFrame* FFrame = nullptr;
  std::vector<TTestDocument*> FDocuments;
};

class WideMdi : public WideMdiBase {
protected:
  void SetUp() override { MakeFrame(40, 40); }
};

TEST_F(WideMdi, DocumentsAreUnicodeWindowsMadeThroughTheFramesClient) {
  ASSERT_NE(FFrame->GetClientHandle(), nullptr);
  EXPECT_EQ(FFrame->GetMDIChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TTestDocument* d = FDocuments[static_cast<size_t>(i)];
    EXPECT_EQ(FFrame->GetMDIChildren(i), d);
    HWND wnd = d->GetHandle();
    EXPECT_TRUE(IsWindowUnicode(wnd));
    EXPECT_EQ(::GetParent(wnd), FFrame->GetClientHandle());
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_MDICHILD);
    char16_t cls[128];
    std::u16string name(cls, static_cast<size_t>(GetClassNameW(wnd, cls, 128)));
    EXPECT_NE(name.find(u".UnicodeClass"), std::u16string::npos) << WideToAnsi(name);
    EXPECT_EQ(WindowText(wnd), kTitles[i]);
    EXPECT_EQ(d->GetCaption(), kTitles[i]);
  }
  EXPECT_EQ(Active(), FDocuments[2]);
  SavePicture(FFrame->GetHandle(), "wide-mdi-cascaded");
}

TEST_F(WideMdi, MessagesReachTheChildAndFrameDefaultProcedures) {
  // Only the document window's default procedure knows its caption.
  TTestDocument* d = FDocuments[2];
  RECT r;
  GetWindowRect(d->GetHandle(), &r);
  const POINT caption{(r.left + r.right) / 2, r.top + GetSystemMetrics(SM_CYFRAME) + 6};
  EXPECT_EQ(d->Perform(WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
  // Only the frame's knows the window list's commands.
  FFrame->Perform(WM_COMMAND, kFirstChildCommand, 0);
  EXPECT_EQ(Active(), FDocuments[0]);
  // And the frame's title under a maximized document.
  FDocuments[0]->SetWindowState(TWindowState::wsMaximized);
  EXPECT_EQ(WindowText(FFrame->GetHandle()), u"Frame - [" + kTitles[0] + u"]");
  FFrame->SetCaption(u"\u05E7\u05D5\u05D1\u05E5");
  EXPECT_EQ(WindowText(FFrame->GetHandle()), u"\u05E7\u05D5\u05D1\u05E5 - [" + kTitles[0] + u"]");
  SavePicture(FFrame->GetHandle(), "wide-mdi-maximized");
  FDocuments[0]->SetWindowState(TWindowState::wsNormal);
  EXPECT_EQ(WindowText(FFrame->GetHandle()), u"\u05E7\u05D5\u05D1\u05E5");
}

TEST_F(WideMdi, TheActiveDocumentsMenuIsMergedIntoTheFramesBar) {
  EXPECT_EQ(BarCaptions(FFrame), (std::vector<std::u16string>{u"&File", kMenus[2], u"&Window"}));
  FFrame->Previous();
  EXPECT_EQ(Active(), FDocuments[0]);
  EXPECT_EQ(BarCaptions(FFrame), (std::vector<std::u16string>{u"&File", kMenus[0], u"&Window"}));
  // The document's commands are found through the frame's menu.
  TMenuItem* merged = FFrame->GetMenu()->GetItems()->GetMergedItems()[1];
  EXPECT_EQ(FFrame->GetMenu()->FindItem(merged->GetItem(0)->GetCommand(), TFindItemKind::fkCommand),
            merged->GetItem(0));
  SavePicture(FFrame->GetHandle(), "wide-mdi-merged");
  // Closed, its items go; the next document's come.
  FDocuments[0]->Close();
  WinDriver::ProcessMessages();
  FDocuments.erase(FDocuments.begin());
  EXPECT_EQ(FFrame->GetMDIChildCount(), 2);
  ASSERT_NE(Active(), nullptr);
  const auto* next = static_cast<TTestDocument*>(Active());
  const size_t index = next == FDocuments[0] ? 1 : 2;
  EXPECT_EQ(BarCaptions(FFrame),
            (std::vector<std::u16string>{u"&File", kMenus[index], u"&Window"}));
  for (TTestDocument* d : std::vector<TTestDocument*>(FDocuments))
    d->Close();
  WinDriver::ProcessMessages();
  FDocuments.clear();
  EXPECT_EQ(BarCaptions(FFrame), (std::vector<std::u16string>{u"&File", u"&Window"}));
}

TEST_F(WideMdi, ADocumentClosedWithoutAnOnCloseIsMinimized) {
  FDocuments[1]->OnClose = nullptr;
  FDocuments[1]->Close();
  WinDriver::ProcessMessages();
  EXPECT_TRUE(IsIconic(FDocuments[1]->GetHandle()));
  EXPECT_EQ(FDocuments[1]->GetWindowState(), TWindowState::wsMinimized);
  SavePicture(FFrame->GetHandle(), "wide-mdi-icon");
}

TEST_F(WideMdi, TheWindowMenuListsTheWideTitlesAndActivatesTheChosenOne) {
  // Cascade, then the list: Down goes past Cascade to the first and the second document.
  std::vector<WORD> keys{VK_DOWN, VK_DOWN, VK_RETURN};
  size_t at = 0;
  bool looked = false;
  SetDialogHook([&](HWND menu) {
    if (!looked) {
      looked = true;
      SavePicture(menu, "wide-mdi-window-menu");
    }
    WinDriver::Key(at < keys.size() ? keys[at++] : VK_ESCAPE, true);
  });
  const std::vector<TMenuItem*> items = FFrame->GetMenu()->GetItems()->GetMergedItems();
  const auto window =
      static_cast<int32_t>(std::find(items.begin(), items.end(), FFrame->Window) - items.begin());
  FFrame->GetMenuBar()->OpenItem(window, true);
  SetDialogHook({});
  WinDriver::ProcessMessages();
  EXPECT_TRUE(looked);
  EXPECT_EQ(Active(), FDocuments[1]);
  HMENU list = FFrame->Window->GetHandle();
  ASSERT_EQ(GetMenuItemCount(list), 5);
  char16_t buffer[128];
  const int n = GetMenuStringW(list, kFirstChildCommand + 1, buffer, 128, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), u"&2 " + kTitles[1]);
}

// The parts of the frame's menu bar that a maximized document shows, in the bar's client
// coordinates: its icon at the left end, its minimize, restore and close buttons at the
// right end.
struct TBarParts {
  RECT Icon, Buttons;
  POINT Restore, Close;
};

// A way of closing the active document, named.
struct TCloseWay {
  const char* Name;
  std::function<void()> Close;
};

TBarParts BarPartsOf(TCustomForm* frame) {
  RECT bar;
  GetClientRect(frame->GetMenuBar()->GetHandle(), &bar);
  const int h = bar.bottom, b = h - 4;
  TBarParts p{};
  p.Icon = RECT{0, 0, h, h};
  p.Buttons = RECT{bar.right - 2 - 3 * b - 2, 0, bar.right, h};
  p.Close = POINT{bar.right - 2 - b / 2, h / 2};
  p.Restore = POINT{bar.right - 2 - b - 2 - b / 2, h / 2};
  return p;
}

// The pixels of the menu bar's rectangle r (client coordinates), as drawn.
std::vector<uint32_t> BarPixels(TCustomForm* frame, const RECT& r) {
  WinDriver::ProcessMessages();
  HWND bar = frame->GetMenuBar()->GetHandle();
  int w = 0, h = 0;
  const std::vector<uint32_t> all = WinDriver::Capture(bar, w, h);
  RECT window;
  GetWindowRect(bar, &window);
  POINT origin{0, 0};
  ClientToScreen(bar, &origin);
  const int dx = origin.x - window.left, dy = origin.y - window.top;
  std::vector<uint32_t> px;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      px.push_back(all[static_cast<size_t>((y + dy) * w + x + dx)]);
  return px;
}

TEST_F(WideMdi, ClosingTheMaximizedDocumentLeavesTheNextMaximizedAsByHand) {
  AddDocuments(3);
  WinDriver::ProcessMessages();
  const TBarParts parts = BarPartsOf(FFrame);
  HWND bar = FFrame->GetMenuBar()->GetHandle();
  const std::vector<uint32_t> plainButtons = BarPixels(FFrame, parts.Buttons);
  const std::vector<uint32_t> plainIcon = BarPixels(FFrame, parts.Icon);
  // Opens the active document's system menu with open and chooses Close by its key.
  const auto closeBySystemMenu = [](const std::function<void()>& open) {
    // Its command's letter, then Escape should the menu still wait.
    bool seen = false;
    SetDialogHook([&](HWND) {
      if (seen) {
        WinDriver::Key(VK_ESCAPE, true);
        WinDriver::Key(VK_ESCAPE, false);
      } else {
        WinDriver::Text(u"c");
      }
      seen = true;
    });
    open();
    Application->ProcessMessages();
    SetDialogHook({});
    EXPECT_TRUE(seen) << "the system menu did not open";
  };
  const TCloseWay cases[] = {
      {"the bar's close button",
       [&] {
         WinDriver::Click(bar, parts.Close.x, parts.Close.y);
         Application->ProcessMessages();
       }},
      {"Ctrl+F4",
       [] {
         WinDriver::Key(VK_CONTROL, true);
         WinDriver::Key(VK_F4, true);
         WinDriver::Key(VK_F4, false);
         WinDriver::Key(VK_CONTROL, false);
         Application->ProcessMessages();
       }},
      {"the system menu under the bar's icon",
       [&] { closeBySystemMenu([&] { WinDriver::Click(bar, 8, parts.Icon.bottom / 2); }); }},
      {"the program's Close", [&] { static_cast<TCustomForm*>(Active())->Close(); }},
  };
  for (const TCloseWay& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomForm* gone = Active();
    ASSERT_NE(gone, nullptr);
    // Maximized by hand: its caption's maximize button.
    SendMessageW(gone->GetHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    WinDriver::ProcessMessages();
    ASSERT_TRUE(IsZoomed(gone->GetHandle()));
    const std::vector<uint32_t> buttons = BarPixels(FFrame, parts.Buttons);
    const std::vector<uint32_t> icon = BarPixels(FFrame, parts.Icon);
    EXPECT_TRUE(buttons != plainButtons) << "the bar shows the buttons of a maximized document";
    const int32_t count = FFrame->GetMDIChildCount();
    c.Close();
    WinDriver::ProcessMessages();
    FDocuments.erase(std::find(FDocuments.begin(), FDocuments.end(), gone));
    ASSERT_EQ(FFrame->GetMDIChildCount(), count - 1);
    TCustomForm* next = Active();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(IsZoomed(next->GetHandle()));
    BOOL maximized = FALSE;
    SendMessageW(FFrame->GetClientHandle(), WM_MDIGETACTIVE, 0,
                 reinterpret_cast<LPARAM>(&maximized));
    EXPECT_TRUE(maximized);
    EXPECT_EQ(UTF8Encode(WindowText(FFrame->GetHandle())),
              UTF8Encode(u"Frame - [" + WindowText(next->GetHandle()) + u"]"));
    EXPECT_TRUE(BarPixels(FFrame, parts.Buttons) == buttons) << "the bar's buttons";
    EXPECT_TRUE(BarPixels(FFrame, parts.Icon) == icon) << "the bar's icon";
    if (c.Name == cases[0].Name) SavePicture(FFrame->GetHandle(), "wide-mdi-maximized-next");
    // The bar's restore button restores it.
    WinDriver::Click(bar, parts.Restore.x, parts.Restore.y);
    WinDriver::ProcessMessages();
    EXPECT_FALSE(IsZoomed(next->GetHandle()));
    EXPECT_EQ(UTF8Encode(WindowText(FFrame->GetHandle())), "Frame");
    EXPECT_TRUE(BarPixels(FFrame, parts.Buttons) == plainButtons);
  }
  // The last document maximized and closed: the bar and the title are plain again.
  ASSERT_EQ(FDocuments.size(), 2u);
  FDocuments[0]->Close();
  WinDriver::ProcessMessages();
  FDocuments.erase(FDocuments.begin());
  SendMessageW(FDocuments[0]->GetHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  WinDriver::ProcessMessages();
  WinDriver::Click(bar, parts.Close.x, parts.Close.y);
  Application->ProcessMessages();
  WinDriver::ProcessMessages();
  FDocuments.clear();
  EXPECT_EQ(FFrame->GetMDIChildCount(), 0);
  EXPECT_EQ(UTF8Encode(WindowText(FFrame->GetHandle())), "Frame");
  EXPECT_TRUE(BarPixels(FFrame, parts.Buttons) == plainButtons);
  EXPECT_TRUE(BarPixels(FFrame, parts.Icon) == plainIcon);
  SavePicture(FFrame->GetHandle(), "wide-mdi-last-closed");
}

TEST(WideMdiSetup, ADocumentWithoutAnMdiMainFormIsRefused) {
  TTestDocument document(nullptr, u"x", u"&x");
  try {
    document.HandleNeeded();
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot create form. No MDI forms are currently active");
  }
}

// ---------------------------------------------------------------------------
// On an X server with real input

// The tests handle messages outside the application's loop; this hook gives the
// document windows' keys the step that loop gives them (TranslateMDISysAccel).
HWND gMdiClient = nullptr;
HHOOK gMdiKeys = nullptr;
LRESULT MdiKeysHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code >= 0 && wParam == PM_REMOVE && gMdiClient && TranslateMDISysAccel(gMdiClient, msg))
    msg->message = WM_NULL;
  return CallNextHookEx(gMdiKeys, code, wParam, lParam);
}

class SdlX11Mdi : public WideMdiBase {
protected:
  void SetUp() override {
    if (!OnXServer()) GTEST_SKIP() << "needs the SDL backend on an X server";
    ASSERT_TRUE(FScreen.IsOpen());
    MakeFrame(100, 80);
    gMdiClient = FFrame->GetClientHandle();
    gMdiKeys = SetWindowsHookExW(WH_GETMESSAGE, MdiKeysHook, nullptr, GetCurrentThreadId());
    for (int i = 0; i < 20; ++i)
      TXScreen::Settle();
    ASSERT_TRUE(FScreen.Rect(WinDriver::NativeWindow(FFrame->GetHandle()), FShown));
    GetWindowRect(FFrame->GetHandle(), &FPlaced);
  }
  // The X screen point of a point of the window system's screen inside the frame.
  POINT OnX(POINT p) {
    return POINT{FShown.left + p.x - FPlaced.left, FShown.top + p.y - FPlaced.top};
  }
  // The X screen point at (x, y) of a document's window rectangle.
  POINT OnX(TCustomForm* d, int x, int y) {
    RECT r;
    GetWindowRect(d->GetHandle(), &r);
    return OnX(POINT{r.left + x, r.top + y});
  }
  RECT InClient(TCustomForm* d) {
    RECT r;
    GetWindowRect(d->GetHandle(), &r);
    POINT p{r.left, r.top};
    ScreenToClient(FFrame->GetClientHandle(), &p);
    return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
  }
  int CaptionY() { return GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2; }
  // The caption buttons, from the right: close, maximize (or restore), minimize.
  POINT Button(TCustomForm* d, int fromRight) {
    RECT r;
    GetWindowRect(d->GetHandle(), &r);
    const int w = r.right - r.left, cap = GetSystemMetrics(SM_CYCAPTION);
    const int x = w - GetSystemMetrics(SM_CXFRAME) - 2 - (cap - 2) / 2 - fromRight * (cap - 2) -
                  (fromRight ? 2 : 0);
    return OnX(d, x, CaptionY());
  }
  void TearDown() override {
    if (gMdiKeys) UnhookWindowsHookEx(gMdiKeys);
    gMdiKeys = nullptr;
    gMdiClient = nullptr;
    WideMdiBase::TearDown();
  }
  TXScreen FScreen;
  RECT FShown{}, FPlaced{};
};

TEST_F(SdlX11Mdi, ACaptionDraggedMovesTheDocumentAfterThePointerKeptInsideTheClient) {
  TTestDocument* d = FDocuments[2];
  d->SetBounds(40, 30, 300, 180);
  WinDriver::ProcessMessages();
  const RECT before = InClient(d);
  const POINT grab = OnX(d, 80, CaptionY());
  FScreen.SendDrag(grab.x, grab.y, grab.x + 60, grab.y + 40);
  RECT after = InClient(d);
  EXPECT_EQ(after.left, before.left + 60);
  EXPECT_EQ(after.top, before.top + 40);
  SavePicture(FFrame->GetHandle(), "x11-mdi-dragged");
  // Dragged far past the client's corner, the document's caption stays under the pointer,
  // which stays at the client's last pixel.
  RECT client;
  GetClientRect(FFrame->GetClientHandle(), &client);
  const POINT again = OnX(d, 80, CaptionY());
  FScreen.SendDrag(again.x, again.y, again.x + 900, again.y + 900);
  after = InClient(d);
  EXPECT_EQ(after.left, client.right - 1 - 80);
  EXPECT_EQ(after.top, client.bottom - 1 - CaptionY());
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  SavePicture(FFrame->GetHandle(), "x11-mdi-dragged-to-the-corner");
}

// The pause a hand leaves after each step of a drag.
constexpr int kHandPauseMs = 40;

// The front document of the cascade touches the client's right and bottom edges: a person
// drags it right and down by its caption, and it moves by exactly that, partly outside;
// the client's scroll bars show, and clicks into their tracks bring it back into view.
TEST_F(SdlX11Mdi, ADocumentDraggedPastTheClientsEdgesMovesByTheDragAndScrollsBackIntoView) {
  TTestDocument* d = FDocuments[2];
  HWND clientWnd = FFrame->GetClientHandle();
  RECT client;
  GetClientRect(clientWnd, &client);
  const RECT before = InClient(d);
  ASSERT_EQ(before.right, client.right);
  ASSERT_EQ(before.bottom, client.bottom);
  const POINT grab = OnX(d, 80, CaptionY());
  std::vector<POINT> path;
  for (int i = 0; i <= 10; ++i)
    path.push_back(POINT{grab.x + 8 * i, grab.y + 10 * i});
  TXScreen::HandDragHandled(path, kHandPauseMs);
  RECT after = InClient(d);
  EXPECT_EQ(after.left, before.left + 80);
  EXPECT_EQ(after.top, before.top + 100);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(clientWnd, GWL_STYLE));
  ASSERT_TRUE(style & WS_HSCROLL);
  ASSERT_TRUE(style & WS_VSCROLL);
  SavePictureToLookAt("x11-mdi-document-past-the-edges", FScreen);
  // A click into each bar's track, beyond its thumb, at the right and the bottom end.
  RECT wr;
  GetWindowRect(clientWnd, &wr);
  const int edge = GetSystemMetrics(SM_CXEDGE), bar = GetSystemMetrics(SM_CXVSCROLL);
  const POINT pageRight = OnX(POINT{wr.right - edge - 2 * bar - 4, wr.bottom - edge - bar / 2});
  const POINT pageDown = OnX(POINT{wr.right - edge - bar / 2, wr.bottom - edge - 2 * bar - 4});
  FScreen.Click(pageRight.x, pageRight.y);
  FScreen.Click(pageDown.x, pageDown.y);
  GetClientRect(clientWnd, &client);
  after = InClient(d);
  EXPECT_GE(after.left, 0);
  EXPECT_GE(after.top, 0);
  EXPECT_EQ(after.right, client.right);
  EXPECT_EQ(after.bottom, client.bottom);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  SavePictureToLookAt("x11-mdi-document-scrolled-into-view", FScreen);
}

// Dragged far past the client's corner, the X pointer stays at the client's last pixel
// while the button is held: the X server confines it there.
TEST_F(SdlX11Mdi, ThePointerStaysInsideTheClientWhileADocumentIsDragged) {
  TTestDocument* d = FDocuments[1];
  HWND clientWnd = FFrame->GetClientHandle();
  RECT client;
  GetClientRect(clientWnd, &client);
  POINT corner{client.right - 1, client.bottom - 1};
  ClientToScreen(clientWnd, &corner);
  const POINT last = OnX(corner);
  const POINT grab = OnX(d, 80, CaptionY());
  std::vector<POINT> path;
  for (int i = 0; i <= 10; ++i)
    path.push_back(POINT{grab.x + 60 * i, grab.y + 50 * i});
  TXScreen::HandDragHandled(path, kHandPauseMs);
  const POINT pointer = FScreen.PointerAt();
  EXPECT_EQ(pointer.x, last.x);
  EXPECT_EQ(pointer.y, last.y);
  const RECT after = InClient(d);
  EXPECT_EQ(after.left, client.right - 1 - 80);
  EXPECT_EQ(after.top, client.bottom - 1 - CaptionY());
  EXPECT_EQ(GetCapture(), nullptr);
  // Let go, the pointer moves anywhere again.
  FScreen.MovePointer(last.x + 120, last.y + 40);
  EXPECT_EQ(FScreen.PointerAt().x, last.x + 120);
}

// The document's system menu, opened as a person opens it (a click on the icon at the left
// of its caption, or Alt+minus), with a command chosen by its key: the command acts on the
// document.
TEST_F(SdlX11Mdi, TheSystemMenuOpensByItsIconOrAltMinusAndItsCommandsAct) {
  TTestDocument* d = FDocuments[2];
  ASSERT_EQ(Active(), d);
  // Opens the menu with open; once its loop runs, looks at it and presses keys.
  const auto choose = [&](const std::function<void()>& open,
                          std::initializer_list<unsigned long> keys, const std::string& picture) {
    bool seen = false;
    SetDialogHook([&](HWND) {
      if (seen) return;
      seen = true;
      if (!picture.empty()) SavePictureToLookAt(picture, FScreen);
      for (unsigned long key : keys)
        FScreen.SendChord({key});
    });
    open();
    TXScreen::SettleFor(1000);
    SetDialogHook(nullptr);
    return seen;
  };
  const auto icon = [&] { return OnX(d, GetSystemMetrics(SM_CXFRAME) + 10, CaptionY()); };
  const auto altMinus = [&] { FScreen.SendChord({XK_Alt_L, XK_minus}); };
  // Its icon clicked: Minimize.
  EXPECT_TRUE(
      choose([&] { FScreen.SendClick(icon().x, icon().y); }, {XK_n}, "x11-mdi-system-menu"));
  EXPECT_TRUE(IsIconic(d->GetHandle()));
  // The minimized document's icon clicked: Restore.
  EXPECT_TRUE(choose([&] { FScreen.SendClick(icon().x, icon().y); }, {XK_r}, ""));
  EXPECT_FALSE(IsIconic(d->GetHandle()));
  ASSERT_EQ(Active(), d);
  // Alt+minus: Move, three steps right and one down with the arrows, Enter.
  const RECT before = InClient(d);
  EXPECT_TRUE(choose(altMinus, {XK_m, XK_Right, XK_Right, XK_Right, XK_Down, XK_Return},
                     "x11-mdi-system-menu-by-keys"));
  const RECT moved = InClient(d);
  EXPECT_EQ(moved.left, before.left + 24);
  EXPECT_EQ(moved.top, before.top + 8);
  EXPECT_EQ(moved.right - moved.left, before.right - before.left);
  // Alt+minus: Maximize; then Close.
  EXPECT_TRUE(choose(altMinus, {XK_x}, ""));
  EXPECT_TRUE(IsZoomed(d->GetHandle()));
  EXPECT_TRUE(choose(altMinus, {XK_c}, ""));
  EXPECT_EQ(FFrame->GetMDIChildCount(), 2);
  FDocuments.erase(FDocuments.begin() + 2);
  EXPECT_NE(Active(), nullptr);
  SavePicture(FFrame->GetHandle(), "x11-mdi-closed-from-its-system-menu");
}

TEST_F(SdlX11Mdi, MaximizeRestoreMinimizeToAnIconAndBack) {
  TTestDocument* d = FDocuments[1];
  FScreen.Click(OnX(d, 80, CaptionY()).x, OnX(d, 80, CaptionY()).y);
  ASSERT_EQ(Active(), d);
  const POINT max = Button(d, 1);
  FScreen.Click(max.x, max.y);
  EXPECT_TRUE(IsZoomed(d->GetHandle()));
  // The frame's title, as the X server shows it, joins the document's.
  RECT titled;
  EXPECT_TRUE(FScreen.WindowRect(UTF8Encode(u"Frame - [" + kTitles[1] + u"]"), titled));
  SavePicture(FFrame->GetHandle(), "x11-mdi-maximized");
  // The restore button in the frame's menu bar, second from its right end.
  RECT bar;
  GetWindowRect(FFrame->GetMenuBar()->GetHandle(), &bar);
  const int b = GetSystemMetrics(SM_CYMENU) - 4;
  const POINT restore = OnX(POINT{bar.right - 2 - b - 2 - b / 2, (bar.top + bar.bottom) / 2});
  FScreen.Click(restore.x, restore.y);
  EXPECT_FALSE(IsZoomed(d->GetHandle()));
  EXPECT_EQ(UTF8Encode(WindowText(FFrame->GetHandle())), "Frame");
  const POINT min = Button(d, 2);
  FScreen.Click(min.x, min.y);
  EXPECT_TRUE(IsIconic(d->GetHandle()));
  // Tiled, the others leave the row of icons free.
  FFrame->Tile();
  WinDriver::ProcessMessages();
  RECT client;
  GetClientRect(FFrame->GetClientHandle(), &client);
  EXPECT_EQ(InClient(d).bottom, client.bottom);
  SavePicture(FFrame->GetHandle(), "x11-mdi-icon");
  // On the icon the first button restores.
  const POINT back = Button(d, 2);
  FScreen.Click(back.x, back.y);
  EXPECT_FALSE(IsIconic(d->GetHandle()));
  EXPECT_EQ(Active(), d);
  SavePicture(FFrame->GetHandle(), "x11-mdi-restored");
}

// A maximized document closed as a person closes it: the next one comes up maximized, the
// frame's title names it as the X server shows it, and the bar's restore button restores it.
TEST_F(SdlX11Mdi, ClosingTheMaximizedDocumentLeavesTheNextMaximizedWithItsBarButtons) {
  AddDocuments(3);
  TXScreen::SettleFor(400);
  const TBarParts parts = BarPartsOf(FFrame);
  RECT bar;
  GetWindowRect(FFrame->GetMenuBar()->GetHandle(), &bar);
  const auto onBar = [&](POINT p) { return OnX(POINT{bar.left + p.x, bar.top + p.y}); };
  // Opens the active document's system menu with open and chooses Close by its key once the
  // menu shows.
  const auto closeBySystemMenu = [&](const std::function<void()>& open) {
    bool seen = false;
    SetDialogHook([&](HWND) {
      if (seen) return;
      seen = true;
      FScreen.SendChord({XK_c});
    });
    open();
    TXScreen::SettleFor(1000);
    SetDialogHook(nullptr);
    EXPECT_TRUE(seen) << "the system menu did not open";
  };
  const TCloseWay cases[] = {
      {"close-button",
       [&] {
         const POINT p = onBar(parts.Close);
         FScreen.Click(p.x, p.y);
       }},
      {"ctrl-f4",
       [&] {
         FScreen.PressKeys({XK_Control_L, XK_F4});
       }},
      {"alt-minus", [&] { closeBySystemMenu([&] {
                            FScreen.SendChord({XK_Alt_L, XK_minus});
                          }); }},
      {"bar-icon",
       [&] {
         closeBySystemMenu([&] {
           const POINT p = onBar(POINT{8, parts.Icon.bottom / 2});
           FScreen.SendClick(p.x, p.y);
         });
       }},
  };
  for (const TCloseWay& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomForm* gone = Active();
    ASSERT_NE(gone, nullptr);
    // Maximized by hand: its caption's maximize button.
    const POINT max = Button(gone, 1);
    FScreen.Click(max.x, max.y);
    ASSERT_TRUE(IsZoomed(gone->GetHandle()));
    const int32_t count = FFrame->GetMDIChildCount();
    c.Close();
    TXScreen::SettleFor(400);
    FDocuments.erase(std::find(FDocuments.begin(), FDocuments.end(), gone));
    ASSERT_EQ(FFrame->GetMDIChildCount(), count - 1);
    TCustomForm* next = Active();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(IsZoomed(next->GetHandle()));
    RECT titled;
    EXPECT_TRUE(
        FScreen.WindowRect(UTF8Encode(u"Frame - [" + WindowText(next->GetHandle()) + u"]"), titled))
        << "the frame's title names the next document";
    SavePictureToLookAt(std::string("x11-mdi-maximized-after-") + c.Name, FScreen);
    const POINT restore = onBar(parts.Restore);
    FScreen.Click(restore.x, restore.y);
    EXPECT_FALSE(IsZoomed(next->GetHandle())) << "the bar's restore button";
    EXPECT_EQ(UTF8Encode(WindowText(FFrame->GetHandle())), "Frame");
  }
}

TEST_F(SdlX11Mdi, CtrlF6CyclesTheDocumentsAndCtrlF4ClosesOne) {
  ASSERT_EQ(Active(), FDocuments[2]);
  FScreen.PressKeys({XK_Control_L, XK_F6});
  EXPECT_EQ(Active(), FDocuments[1]);
  FScreen.PressKeys({XK_Control_L, XK_F6});
  EXPECT_EQ(Active(), FDocuments[0]);
  // Back to the one before.
  FScreen.PressKeys({XK_Control_L, XK_Shift_L, XK_F6});
  EXPECT_EQ(Active(), FDocuments[1]);
  SavePicture(FFrame->GetHandle(), "x11-mdi-cycled");
  FScreen.PressKeys({XK_Control_L, XK_F4});
  EXPECT_EQ(FFrame->GetMDIChildCount(), 2);
  FDocuments.erase(FDocuments.begin() + 1);
  EXPECT_NE(Active(), nullptr);
  SavePicture(FFrame->GetHandle(), "x11-mdi-closed");
}

// The frame's menu bar opened from the keyboard while a text box of the active document has
// the focus: Alt with the letter of the frame's menus or of the document's merged one, F10
// and Alt alone; Enter then chooses the menu's first item.
TEST_F(SdlX11Mdi, TheFramesMenuBarOpensFromTheKeyboardInADocument) {
  TTestDocument* d = FDocuments[2];
  ASSERT_EQ(Active(), d);
  auto* edit = new TUcEdit(d);
  edit->SetParent(d);
  edit->SetBounds(10, 10, 160, 24);
  edit->SetFocus();
  TXScreen::Settle();
  ASSERT_TRUE(edit->Focused());
  std::u16string chosen;
  const auto chooses = [&chosen](TMenuItem* menu) {
    auto* item = static_cast<TUcMenuItem*>(menu->GetItem(0));
    item->OnClick = [&chosen, item](TObject*) { chosen = item->GetCaption(); };
    return item->GetCaption();
  };
  const std::u16string open = chooses(FFrame->GetMenu()->GetItems()->GetItem(0));
  const std::u16string cascade = chooses(FFrame->Window);
  const std::u16string document = chooses(d->GetMenu()->GetItems()->GetItem(0));
  struct TCase {
    const char* Name;
    std::vector<unsigned long> Keys; // pressed together
    std::u16string Chosen;
  };
  const TCase cases[] = {{"alt-f", {XK_Alt_L, XK_f}, open},
                         {"alt-w", {XK_Alt_L, XK_w}, cascade},
                         {"alt-e", {XK_Alt_L, XK_e}, document},
                         {"f10", {XK_F10}, open},
                         {"alt-alone", {XK_Alt_L}, open}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    chosen.clear();
    bool opened = false;
    SetDialogHook([&](HWND) {
      if (opened) return;
      opened = true;
      SavePictureToLookAt(std::string("x11-mdi-menu-by-") + c.Name, FScreen);
      FScreen.SendChord({XK_Return});
    });
    if (c.Keys.size() == 1)
      FScreen.SendChord({c.Keys[0]});
    else
      FScreen.SendChord({c.Keys[0], c.Keys[1]});
    TXScreen::SettleFor(1000);
    SetDialogHook(nullptr);
    EXPECT_TRUE(opened) << "no menu opened";
    EXPECT_EQ(UTF8Encode(chosen), UTF8Encode(c.Chosen));
    // The focus stays in the document (the cascade keeps it active).
    EXPECT_TRUE(edit->Focused());
  }
  // Alt+minus still opens the document's system menu: Minimize.
  bool seen = false;
  SetDialogHook([&](HWND) {
    if (seen) return;
    seen = true;
    FScreen.SendChord({XK_n});
  });
  FScreen.SendChord({XK_Alt_L, XK_minus});
  TXScreen::SettleFor(1000);
  SetDialogHook(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(IsIconic(d->GetHandle()));
}

TEST_F(SdlX11Mdi, TheWindowMenuActivatesTheChosenDocumentAndTheMergedMenuFollows) {
  const std::vector<TMenuItem*> items = FFrame->GetMenu()->GetItems()->GetMergedItems();
  EXPECT_EQ(BarCaptions(FFrame), (std::vector<std::u16string>{u"&File", kMenus[2], u"&Window"}));
  const auto window =
      static_cast<int32_t>(std::find(items.begin(), items.end(), FFrame->Window) - items.begin());
  // The Window item opened with a click; Down selects Cascade, Down again the list's first
  // entry (past the separator), Enter chooses it.
  int x = 0;
  while (x < 400 && FFrame->GetMenuBar()->ItemAtX(x) != window)
    ++x;
  RECT bar;
  GetWindowRect(FFrame->GetMenuBar()->GetHandle(), &bar);
  const POINT open = OnX(POINT{bar.left + x + 6, (bar.top + bar.bottom) / 2});
  // The keys are sent once the menu's own loop runs (its idle hook), as a person presses
  // them after seeing the menu.
  bool sent = false;
  SetDialogHook([&](HWND) {
    if (sent) return;
    sent = true;
    for (unsigned long key : {XK_Down, XK_Down, XK_Return})
      FScreen.SendChord({key});
  });
  FScreen.SendClick(open.x, open.y);
  TXScreen::SettleFor(1000);
  SetDialogHook(nullptr);
  EXPECT_TRUE(sent) << "the menu opened";
  EXPECT_EQ(Active(), FDocuments[0]);
  EXPECT_EQ(BarCaptions(FFrame), (std::vector<std::u16string>{u"&File", kMenus[0], u"&Window"}));
  SavePicture(FFrame->GetHandle(), "x11-mdi-chosen-from-the-window-menu");
  // Closed with its close button, the document's menu goes with it.
  const POINT close = Button(FDocuments[0], 0);
  FScreen.Click(close.x, close.y);
  FDocuments.erase(FDocuments.begin());
  EXPECT_EQ(FFrame->GetMDIChildCount(), 2);
  const std::vector<std::u16string> shown = BarCaptions(FFrame);
  EXPECT_EQ(std::find(shown.begin(), shown.end(), kMenus[0]), shown.end());
  SavePicture(FFrame->GetHandle(), "x11-mdi-after-close");
}

} // namespace
