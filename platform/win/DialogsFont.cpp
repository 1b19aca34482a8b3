// The font dialog: lists of the installed families, the styles and the sizes, the
// effects (underline, strike-out) and a sample, run in a loop of its own.
#include "platform/win/CommDlg.h"

#include "platform/win/CtrlInternal.h"
#include "platform/win/WinDialogs.h"

#include "platform/rtl/SysUtils.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// ChooseFontW builds the modal window on a FontDlg in its own stack frame and attaches it as a
// window property, through which FontProc finds it. FontProc only sets flags or refreshes the
// sample. The list boxes and check boxes hold the current choice, and Choice turns them into a
// LOGFONTW both for each sample and for the final answer. The controls must therefore outlive the
// loop, and the window is destroyed only after the result is read. The family list comes from
// fontconfig: FontDialogFamilies gathers and filters names, then ChooseFontW keeps those that
// FamilyAnswering maps to themselves.
constexpr LPCWSTR kClass = u"VellumorFontDialog";
constexpr int kFamily = 100, kStyle = 101, kSize = 102, kUnder = 103, kStrike = 104, kSample = 105;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The order is a code shared with Choice and ChooseFontW: the row is 2 for bold plus 1 for italic,
// so Bold Italic is row 3.
const char16_t* const kStyles[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};

// Nothing here frees itself. The controls go with dlg, while sampleFont is a GDI object that
// ChooseFontW deletes at the end. under and strike stay null when the caller did not ask for
// effects.
struct FontDlg {
  HWND dlg = nullptr, family = nullptr, style = nullptr, size = nullptr, under = nullptr,
       strike = nullptr, sample = nullptr;
  HFONT sampleFont = nullptr;
  bool done = false, ok = false;
};

} // namespace

namespace {

// Whether a font (an entry of the font list, or the font an alias is answered with)
// passes the dialog's CF_ filters.
bool FontPasses(FcPattern* font, DWORD flags) {
  if (flags & CF_FIXEDPITCHONLY) {
    // A font that states no spacing keeps this default and is rejected as proportional.
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    if (spacing != FC_MONO && spacing != FC_DUAL && spacing != FC_CHARCELL) return false;
  }
  if (flags & CF_SCALABLEONLY) {
    FcBool outline = FcFalse;
    FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
    if (!outline) return false;
  }
  if (flags & CF_ANSIONLY) {
    // The set belongs to the pattern and is not freed here. A font without one is rejected.
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
    // Digits, the Latin letters and the accented letters of the code page's upper half
    // (U+00D7 and U+00F7 among them are signs).
    const std::pair<FcChar32, FcChar32> ranges[] = {
        {u'0', u'9'}, {u'A', u'Z'}, {u'a', u'z'}, {0xC0, 0xFF}};
    // Both ends are included. With the two signs left out, 124 characters are checked, and a
    // single missing one rejects the font.
    for (auto [from, to] : ranges)
      for (FcChar32 c = from; c <= to; ++c)
        if (c != 0xD7 && c != 0xF7 && !FcCharSetHasChar(chars, c)) return false;
  }
  return true;
}

} // namespace

std::vector<std::u16string> FontDialogFamilies(DWORD flags) {
  // fontconfig lists each face separately, so a family's regular and bold faces give the same name
  // twice; the set keeps one and sorts them by bytes. One face that passes the filters is enough
  // to list the family.
  std::set<std::string> names;
  FcPattern* pat = FcPatternCreate();
  // The listed fonts carry only the properties named here, so each property FontPasses reads must
  // be among them. Without FC_SPACING, for example, each listed font would look proportional.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_OUTLINE, FC_CHARSET, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  for (int i = 0; fs && i < fs->nfont; ++i) {
    FcChar8* family = nullptr;
    // The string points into the font set, so it is copied into names before the set is destroyed.
    if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
        FontPasses(fs->fonts[i], flags))
      names.insert(reinterpret_cast<const char*>(family));
  }
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // Names the system's programs ask for, answered through the configuration's aliases.
  for (const char* alias : {"Tahoma", "MS Sans Serif", "Arial", "Times New Roman", "Courier New"}) {
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(alias));
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases,
    // the second fills in what is still unset.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, want, &result);
    // The filters judge the font that answers, but the name added is the alias itself.
    if (font && FontPasses(font, flags)) names.insert(alias);
    if (font) FcPatternDestroy(font);
    FcPatternDestroy(want);
  }
  std::vector<std::u16string> r;
  for (auto& n : names)
    r.push_back(UTF8Decode(n));
  return r;
}

namespace {

// The installed family that draws text asked for in face (a face name the programs ask
// for, such as "Courier New", is answered by another family through the configuration's
// aliases); face itself when nothing answers it.
std::u16string FamilyAnswering(const std::u16string& face) {
  std::u16string family = face;
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(UTF8Encode(face).c_str()));
  if (!want) return family;
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, want, &result);
  FcChar8* name = nullptr;
  // name points into font, so it is decoded before font is destroyed.
  if (font && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
    family = UTF8Decode(reinterpret_cast<const char*>(name));
  if (font) FcPatternDestroy(font);
  FcPatternDestroy(want);
  return family;
}

std::u16string ListText(HWND list) {
  auto i = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (i < 0) return u"";
  // One extra unit holds the terminator that LB_GETTEXT writes, and the resize to the returned
  // length drops it again: "Arial" needs 6 units and ends as 5.
  std::u16string t(
      static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
  t.resize(static_cast<size_t>(
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()))));
  return t;
}

// The dialog's choice as a logical font and a size in points.
LOGFONTW Choice(const FontDlg& d, int& points) {
  LOGFONTW lf{};
  auto s = SendMessageW(d.size, LB_GETCURSEL, 0, 0);
  points = s >= 0 ? kSizes[s] : 10;
  // A negative height asks for the character height without internal leading. At 96 pixels per
  // inch, 12 points give -16.
  lf.lfHeight = -MulDiv(points, 96, 72);
  // No selection reads as LB_ERR, which is negative, and counts as Regular.
  auto st = std::max<LRESULT>(0, SendMessageW(d.style, LB_GETCURSEL, 0, 0));
  lf.lfWeight = st >= 2 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (st == 1 || st == 3) ? 1 : 0;
  lf.lfUnderline = d.under && SendMessageW(d.under, BM_GETCHECK, 0, 0) == BST_CHECKED;
  lf.lfStrikeOut = d.strike && SendMessageW(d.strike, BM_GETCHECK, 0, 0) == BST_CHECKED;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The name is cut to 31 units so that the copy below, which includes the terminator, fits
  // lfFaceName.
  std::u16string face = ListText(d.family).substr(0, LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
  return lf;
}

void UpdateSample(FontDlg& d) {
  int points = 0;
  LOGFONTW lf = Choice(d, points);
  HFONT f = CreateFontIndirectW(&lf);
  // The control draws with the handle it is given, so it gets the new font before the old one is
  // deleted; the other order would leave it with a dead handle for a moment.
  SendMessageW(d.sample, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  if (d.sampleFont) DeleteObject(d.sampleFont);
  d.sampleFont = f;
}

LRESULT FontProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until ChooseFontW sets the property and again once it is removed, so messages during
  // creation and destruction take the default path.
  auto* d = static_cast<FontDlg*>(GetPropW(wnd, kClass));
  if (d && msg == WM_COMMAND) {
    int id = LOWORD(wp);
    if (id == IDOK) {
      d->ok = d->done = true;
    } else if (id == IDCANCEL) {
      d->done = true;
    } else if (HIWORD(wp) == LBN_SELCHANGE ||
               (HIWORD(wp) == BN_CLICKED && (id == kUnder || id == kStrike))) {
      UpdateSample(*d);
    }
    return 0;
  }
  // DefWindowProcW would destroy the window here, while ChooseFontW still needs it. Setting done
  // without ok makes this a cancel.
  if (d && msg == WM_CLOSE) {
    d->done = true;
    return 0;
  }
  // OK is the default button while the focus is on no push button.
  if (msg == DM_GETDEFID) return MAKELRESULT(IDOK, DC_HASDEFID);
  return DefWindowProcW(wnd, msg, wp, lp);
}

void SelectText(HWND list, const std::u16string& text) {
  // A search from -1 covers the whole list. Text that is not found gives a negative result, which
  // becomes row 0.
  auto i = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::max<LRESULT>(0, i)), 0);
}

} // namespace

BOOL ChooseFontW(CHOOSEFONTW* cf) {
  if (!cf || !cf->lpLogFont) return FALSE;
  RegisterStandardControls();
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FontProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  });
  const HWND owner = DialogOwner(cf->hwndOwner);
  FontDlg d;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // This is the client area the control positions below are laid out in. AdjustWindowRectEx moves
  // the left and top edges outwards too, hence the subtractions for width and height.
  RECT wr{0, 0, 420, 250};
  AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
  const POINT at = DialogPosition(owner, wr.right - wr.left, wr.bottom - wr.top);
  d.dlg =
      CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass, u"Font", style, at.x, at.y,
                      wr.right - wr.left, wr.bottom - wr.top, owner, nullptr, nullptr, nullptr);
  if (!d.dlg) return FALSE;
  // The property holds the address of a local, so it must be removed before this function returns.
  SetPropW(d.dlg, kClass, &d);
  vctl::DialogControl(d.dlg, u"STATIC", u"&Font:", 0, 8, 8, 150, 16, -1);
  d.family = vctl::DialogControl(d.dlg, u"LISTBOX", u"",
                                 WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 8, 26,
                                 180, 140, kFamily, WS_EX_CLIENTEDGE);
  vctl::DialogControl(d.dlg, u"STATIC", u"Font st&yle:", 0, 196, 8, 100, 16, -1);
  d.style =
      vctl::DialogControl(d.dlg, u"LISTBOX", u"", WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          196, 26, 110, 140, kStyle, WS_EX_CLIENTEDGE);
  vctl::DialogControl(d.dlg, u"STATIC", u"&Size:", 0, 314, 8, 60, 16, -1);
  d.size = vctl::DialogControl(d.dlg, u"LISTBOX", u"",
                               WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 314, 26,
                               50, 140, kSize, WS_EX_CLIENTEDGE);
  vctl::DialogControl(d.dlg, u"BUTTON", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 370, 26, 44, 23,
                      IDOK);
  vctl::DialogControl(d.dlg, u"BUTTON", u"Cancel", WS_TABSTOP, 370, 54, 44, 23, IDCANCEL);
  if (cf->Flags & CF_EFFECTS) {
    d.under = vctl::DialogControl(d.dlg, u"BUTTON", u"&Underline", WS_TABSTOP | BS_AUTOCHECKBOX, 8,
                                  176, 100, 17, kUnder);
    d.strike = vctl::DialogControl(d.dlg, u"BUTTON", u"Stri&keout", WS_TABSTOP | BS_AUTOCHECKBOX, 8,
                                   198, 100, 17, kStrike);
  }
  d.sample = vctl::DialogControl(d.dlg, u"STATIC", u"AaBbYyZz", SS_CENTER | SS_SUNKEN, 196, 176,
                                 216, 64, kSample);
  // The installed families only: a name another family answers would show that family's
  // letters under its own name.
  for (auto& f : FontDialogFamilies(cf->Flags))
    if (FamilyAnswering(f) == f)
      SendMessageW(d.family, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  for (auto* s : kStyles)
    SendMessageW(d.style, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (int s : kSizes) {
    if ((cf->Flags & CF_LIMITSIZE) && (s < cf->nSizeMin || s > cf->nSizeMax)) continue;
    std::u16string t = UTF8Decode(std::to_string(s));
    SendMessageW(d.size, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // The dialog starts at the caller's font.
  const LOGFONTW& in = *cf->lpLogFont;
  // Without this flag the caller's font is ignored, and the dialog asks for Tahoma, Regular, 10
  // points with no effects.
  bool init = cf->Flags & CF_INITTOLOGFONTSTRUCT;
  // It lists the installed families: a face name it does not list starts it at the family
  // that answers that name, the one whose letters the sample and the program will show.
  std::u16string face = init && in.lfFaceName[0] ? std::u16string(in.lfFaceName) : u"Tahoma";
  if (SendMessageW(d.family, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(face.c_str())) < 0)
    face = FamilyAnswering(face);
  SelectText(d.family, face);
  // This is the row code of kStyles: weight 700 with italic gives 2 + 1 = 3.
  int st = (init && in.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (init && in.lfItalic ? 1 : 0);
  SendMessageW(d.style, LB_SETCURSEL, static_cast<WPARAM>(st), 0);
  // The reverse of the conversion in Choice, with the sign dropped: a height of -16 gives 12
  // points, and -13 gives 9.75, rounded to 10.
  int points = init && in.lfHeight ? MulDiv(std::abs(static_cast<int>(in.lfHeight)), 72, 96) : 10;
  SelectText(d.size, UTF8Decode(std::to_string(points)));
  if (d.under) SendMessageW(d.under, BM_SETCHECK, init && in.lfUnderline, 0);
  if (d.strike) SendMessageW(d.strike, BM_SETCHECK, init && in.lfStrikeOut, 0);
  // Selecting rows by message sends no LBN_SELCHANGE, so the first sample has to be made
  // explicitly.
  UpdateSample(d);
  // Remembered so that an owner that was already disabled is not enabled on the way out.
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  ShowWindow(d.dlg, SW_SHOW);
  SetActiveWindow(d.dlg);
  SetFocus(d.family);
  vctl::RunDialogLoop(d.dlg, d.done);
  // The caller's font is replaced as a whole on OK and left untouched on cancel.
  if (d.ok) {
    int pts = 0;
    *cf->lpLogFont = Choice(d, pts);
    // iPointSize counts tenths of a point, so 12 points are stored as 120.
    cf->iPointSize = pts * 10;
  }
  // The owner is enabled before the dialog goes away, since a disabled window could not take the
  // activation and another program's window might get it.
  if (ownerEnabled) EnableWindow(owner, TRUE);
  RemovePropW(d.dlg, kClass);
  DestroyWindow(d.dlg);
  // The sample control is gone by now, so nothing still draws with this font.
  if (d.sampleFont) DeleteObject(d.sampleFont);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return d.ok;
}
