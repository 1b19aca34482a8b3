// The widget layer's message dialog: a TUcForm with an icon, a word-wrapped wide message
// and one wide button per chosen kind, laid out from the average character size of its
// font (the platform's message font); Ctrl+C puts the dialog's text on the clipboard. Also the
// string and character routines it uses: replacing in wide strings with whole-word and case
// options, and the character classes that mark word boundaries.
#pragma once

#include "platform/rtl/WinBase.h"
#include "widgets/UcForms.h"
#include "widgets/UcStdCtrls.h"

#include <cstdint>
#include <string>

class TUcImage;

// The dialog's types.
enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The button kinds, in the order they are laid out.
enum class TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
// A set of button kinds: bit k for kind k.
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn kind) {
  return static_cast<TMsgDlgButtons>(1u << static_cast<unsigned>(kind));
}

// The caption of a type ("Warning", "Error", "Information", "Confirm", and the wide
// application title for the custom type); EUcInternalError "Unexpected MsgType in
// GetMessageCaption." for any other value.
std::u16string GetMessageCaption(TMsgDlgType DlgType);
// The caption of a button kind ("&Yes" ... "&Help"); EUcInternalError "Unexpected MsgDlgBtn
// in GetButtonCaption." for any other value.
std::u16string GetButtonCaption(TMsgDlgBtn Kind);
// The average character size of the canvas's font: the width of "A".."Z" and "a".."z"
// divided by 26, plus 1, halved; the height is the font's text-metric height.
SIZE MeasureAverageCharSize(TCanvas* Canvas);

class TUcMessageForm : public TUcForm {
public:
  explicit TUcMessageForm(TComponent* Owner);
  // Sets the help context and file, places the form (X and Y when not negative; centred on
  // the screen when both are negative), shows it modally, frees it and returns the modal
  // result.
  int32_t RunModal(int32_t HelpCtx, int32_t X, const std::u16string& HelpFile, int32_t Y);
  // The Help button: the application's help for HelpContext.
  void ShowHelp();
  // Ctrl+C alone: beeps and puts ComposeClipboardText on the clipboard.
  void HandleKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // The dividing line of 27 "-" and CR LF, the caption, CR LF, the line, the message, CR
  // LF, the line, each button caption without "&" followed by three blanks, CR LF, the line.
  std::u16string ComposeClipboardText();
  int32_t HelpContext = 0;
  std::u16string HelpFile;

private:
  friend TUcMessageForm* BuildWideMessageForm(const std::u16string&, TMsgDlgType, TMsgDlgButtons,
                                              TMsgDlgBtn);
  TUcLabel* FMessage = nullptr;
};

// Builds (does not show) the dialog for Msg with the type's caption and icon and the chosen
// buttons, in the platform's message font (the non-client metrics'); DefaultButton gets the
// default flag and the focus; Cancel (else No, else OK) is the cancel button; the Help
// button calls ShowHelp. The form is owned by the application.
TUcMessageForm* BuildWideMessageForm(const std::u16string& Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton);
// Builds and runs the dialog centred on the screen; returns the modal result.
int32_t WideMessageDialog(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                          TMsgDlgBtn DefaultButton, int32_t HelpCtx);
// The same at X, Y (either -1: the default position).
int32_t WideMessageDialogAt(const std::u16string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            TMsgDlgBtn DefaultButton, const std::u16string& HelpFile, int32_t X,
                            int32_t Y, int32_t HelpCtx);

// ---------------------------------------------------------------------------
// String and character routines

// Flags of WideStringReplaceEx.
constexpr uint32_t rfReplaceAll = 1;
constexpr uint32_t rfIgnoreCase = 2;

// S with OldPattern replaced by NewPattern: the first occurrence, or every one with
// rfReplaceAll; rfIgnoreCase compares both in upper case; with WholeWord an occurrence
// counts only between word boundaries (IsWordBoundaryChar). An empty OldPattern leaves S
// unchanged.
std::u16string WideStringReplaceEx(const std::u16string& S, const std::u16string& OldPattern,
                                   const std::u16string& NewPattern, bool WholeWord,
                                   uint32_t Flags);
// The last character of S, or 0 when S is empty.
char16_t LastWideChar(const std::u16string& S);
// True for 0, a space-class and a punctuation-class character.
bool IsWordBoundaryChar(char16_t C);
// The character-type flags (CT_CTYPE1, CT_CTYPE2 or CT_CTYPE3 of the window system) of C;
// a failure raises the system's last error.
uint32_t WideCharTypeFlags(char16_t C, uint32_t InfoType);
// The character-type flags of the Count units of Text into Types (Count entries): the
// wide platform call, or, without the wide interface, the ANSI call on each unit converted
// to the ANSI code page (one entry per unit whatever its byte length there).
BOOL WideGetStringTypeEx(LCID Locale, DWORD InfoType, const char16_t* Text, int Count, WORD* Types);
bool IsWideSpaceChar(char16_t C);
bool IsWidePunctuationChar(char16_t C);
