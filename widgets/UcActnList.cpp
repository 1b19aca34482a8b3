// Wide actions: the helper with the wide texts and the pushing of a wide change through
// the framework's ANSI caption and hint.
#include "widgets/UcActnList.h"

#include "widgets/UcControls.h"
#include "widgets/UcMenus.h"

// Keeps full wide captions and hints for actions whose framework properties hold only ANSI text.
// The wide texts live in a helper component owned by the action. Setting one pushes its ANSI form
// through the framework's setter, which notifies the linked clients in the middle of the change;
// the helper's state then tells getters and action links whether the old or the new text applies.
// The links use this to recognise clients that still follow the action and to hand them the wide
// text in place of the ANSI one.
TCustomActionHelper::TCustomActionHelper(TCustomAction* action)
    : TComponent(action), Action(action) {}

// Looks for the helper among the action's components and creates it at the first request, even for
// a mere read. The action owns it, so callers must not delete it. Null means the action is null,
// is no TCustomAction or does not implement IWideAction.
TCustomActionHelper* GetActionHelper(TBasicAction* action) {
  auto* custom = dynamic_cast<TCustomAction*>(action);
  if (!custom || !dynamic_cast<IWideAction*>(action)) return nullptr;
  for (int32_t i = 0; i < custom->GetComponentCount(); ++i)
    if (auto* helper = dynamic_cast<TCustomActionHelper*>(custom->GetComponent(i))) return helper;
  return new TCustomActionHelper(custom);
}

namespace {

// The four fields of one text (caption or hint) of a helper, and the action's ANSI side.
struct TextFields {
  // These references point into the helper, so writing through them changes it, even through a
  // const TextFields; the struct must not outlive the helper.
  std::u16string& wide;
  bool& changing;
  std::u16string& previous;
  std::string& newAnsi;
  // Plain function pointers suffice because the lambdas capture nothing; the action is passed in
  // instead.
  std::string (*ansi)(TCustomAction*);
  void (*setAnsi)(TCustomAction*, const std::string&);
};

TextFields CaptionFields(TCustomActionHelper* h) {
  return {h->WideCaption,
          h->CaptionChanging,
          h->PreviousWideCaption,
          h->NewAnsiCaption,
          [](TCustomAction* a) { return a->GetCaption(); },
          [](TCustomAction* a, const std::string& s) { a->SetCaption(s); }};
}

TextFields HintFields(TCustomActionHelper* h) {
  return {h->WideHint,
          h->HintChanging,
          h->PreviousWideHint,
          h->NewAnsiHint,
          [](TCustomAction* a) { return a->GetHint(); },
          [](TCustomAction* a, const std::string& s) { a->SetHint(s); }};
}

// The framework is telling the clients about a text it has not stored yet.
bool InTransition(TCustomActionHelper* h, const TextFields& f) {
  // The changing flag alone is not enough, as it stays set until the push returns. Going from
  // "Open" to "Save", the action still answers "Open" while clients are being told, so this is
  // true; once "Save" is stored it is false.
  return f.changing && f.ansi(h->Action) != f.newAnsi;
}

std::u16string GetHelperText(TCustomActionHelper* h, const TextFields& f) {
  // During the push f.wide can already hold the new text while the action still has the old ANSI
  // one, so the two are not compared and the remembered text is answered.
  if (InTransition(h, f)) return f.previous;
  return GetSyncedWideString(f.wide, f.ansi(h->Action));
}

void SetHelperText(TCustomActionHelper* h, const TextFields& f, const std::u16string& text) {
  // The old text must be read before newAnsi and changing are set, since both decide what
  // GetHelperText answers.
  f.previous = GetHelperText(h, f);
  f.newAnsi = WideToAnsi(text);
  f.changing = true;
  try {
    // The callback runs the framework's setter, so clients may come back into GetHelperText and
    // TextForClient before this call returns.
    SetSyncedWideString(text, f.wide, f.ansi(h->Action), [h, &f](const std::string& value) {
      f.setAnsi(h->Action, value);
      // The clients were told the empty text: the previous wide text follows them.
      if (value.empty() && !f.newAnsi.empty()) f.previous.clear();
    });
  } catch (...) {
    // If the flag stayed set after a failed push, the stored ANSI text would still differ from
    // newAnsi and getters would go on answering the previous text.
    f.changing = false;
    throw;
  }
  f.changing = false;
}

// Chooses what a client is given when the framework passes it an ANSI text. In transition that is
// the full wide text, which must already be in f.wide when the setter runs; otherwise the given
// text is passed on unchanged.
std::u16string TextForClient(TBasicAction* action, const std::u16string& given,
                             TextFields (*fields)(TCustomActionHelper*)) {
  TCustomActionHelper* h = GetActionHelper(action);
  if (!h) return given;
  TextFields f = fields(h);
  return InTransition(h, f) ? f.wide : given;
}

} // namespace

std::u16string GetActionWideCaption(TBasicAction* action) {
  if (TCustomActionHelper* h = GetActionHelper(action)) return GetHelperText(h, CaptionFields(h));
  // Reached only without a helper: a plain custom action has its ANSI caption widened, and
  // anything else, null included, gives an empty text.
  auto* custom = dynamic_cast<TCustomAction*>(action);
  return custom ? AnsiToWide(custom->GetCaption()) : u"";
}

std::u16string GetActionWideHint(TBasicAction* action) {
  if (TCustomActionHelper* h = GetActionHelper(action)) return GetHelperText(h, HintFields(h));
  auto* custom = dynamic_cast<TCustomAction*>(action);
  return custom ? AnsiToWide(custom->GetHint()) : u"";
}

// Without a helper only the ANSI form is stored, so characters outside the code page are lost; an
// action that is no TCustomAction is left unchanged.
void SetActionWideCaption(TBasicAction* action, const std::u16string& text) {
  if (TCustomActionHelper* h = GetActionHelper(action))
    SetHelperText(h, CaptionFields(h), text);
  else if (auto* custom = dynamic_cast<TCustomAction*>(action))
    custom->SetCaption(WideToAnsi(text));
}

void SetActionWideHint(TBasicAction* action, const std::u16string& text) {
  if (TCustomActionHelper* h = GetActionHelper(action))
    SetHelperText(h, HintFields(h), text);
  else if (auto* custom = dynamic_cast<TCustomAction*>(action))
    custom->SetHint(WideToAnsi(text));
}

std::u16string WideCaptionForClient(TBasicAction* action, const std::u16string& ansiCaption) {
  return TextForClient(action, ansiCaption, CaptionFields);
}

std::u16string WideHintForClient(TBasicAction* action, const std::u16string& ansiHint) {
  return TextForClient(action, ansiHint, HintFields);
}

void CopyWideActionTexts(TBasicAction* dest, TObject* source) {
  // A wide destination takes the texts whole; any other gets their ANSI forms.
  if (auto* action = dynamic_cast<TBasicAction*>(source)) {
    SetActionWideCaption(dest, GetActionWideCaption(action));
    SetActionWideHint(dest, GetActionWideHint(action));
  } else if (auto* control = dynamic_cast<TControl*>(source)) {
    SetActionWideCaption(dest, GetControlWideText(control));
    SetActionWideHint(dest, GetControlWideHint(control));
  }
}

// With checkDefaults, only texts the control has not been given itself are replaced. A control
// named Button1 with the caption "Button1" counts as untouched, while one captioned "Save now"
// keeps its caption. Without checkDefaults both texts are overwritten.
void WideControlActionChange(TControl* control, TBasicAction* action, bool checkDefaults) {
  if (!dynamic_cast<TCustomAction*>(action) || !dynamic_cast<IWideAction*>(action)) return;
  std::u16string text = GetControlWideText(control);
  if (!checkDefaults || text.empty() || text == AnsiToWide(control->GetName()))
    SetControlWideText(control, GetActionWideCaption(action));
  if (!checkDefaults || GetControlWideHint(control).empty())
    SetControlWideHint(control, GetActionWideHint(action));
}

void TUcAction::Assign(TPersistent* source) {
  // The framework copies an action's properties (it knows no other source); the wide
  // texts follow whole, as their ANSI forms may have lost characters.
  const bool fromAction = dynamic_cast<TCustomAction*>(source);
  // The base copy comes first because it also sets the ANSI texts; the wide ones must be written
  // after it to have the last word.
  if (fromAction) TAction::Assign(source);
  if (fromAction || dynamic_cast<TBasicAction*>(source) || dynamic_cast<TControl*>(source)) {
    CopyWideActionTexts(this, source);
    return;
  }
  TAction::Assign(source);
}

std::vector<TWidePropInfo> TUcAction::GetWidePublishedProperties() {
  return {{"Caption", TWidePropKind::tkWString, nullptr},
          {"Hint", TWidePropKind::tkWString, nullptr}};
}

// ---------------------------------------------------------------------------
// Wide action links

template <class Base>
bool TUcControlLinkOf<Base>::IsCaptionLinked() const {
  // The wide texts must match too, because two different texts can share one ANSI form.
  return Base::IsCaptionLinked() &&
         GetActionWideCaption(this->GetAction()) == GetControlWideText(this->FClient);
}

template <class Base>
bool TUcControlLinkOf<Base>::IsHintLinked() const {
  return Base::IsHintLinked() &&
         GetActionWideHint(this->GetAction()) == GetControlWideHint(this->FClient);
}

template <class Base>
void TUcControlLinkOf<Base>::SetCaption(const std::string& value) {
  // This check runs while the action announces its new caption. GetActionWideCaption still answers
  // the old one then, so a control showing the old caption counts as linked and is updated, while
  // a control with its own caption is left alone.
  if (IsCaptionLinked())
    SetControlWideText(this->FClient, WideCaptionForClient(this->GetAction(), AnsiToWide(value)));
}

template <class Base>
void TUcControlLinkOf<Base>::SetHint(const std::string& value) {
  if (IsHintLinked())
    SetControlWideHint(this->FClient, WideHintForClient(this->GetAction(), AnsiToWide(value)));
}

// The member bodies are defined in this source file, so a link over another base class needs its
// own instantiation here.
template class TUcControlLinkOf<TControlActionLink>;
template class TUcControlLinkOf<TWinControlActionLink>;
template class TUcControlLinkOf<TButtonActionLink>;
template class TUcControlLinkOf<TBitBtnActionLink>;
template class TUcControlLinkOf<TSpeedButtonActionLink>;
template class TUcControlLinkOf<TToolButtonActionLink>;
template class TUcControlLinkOf<TListViewActionLink>;
template class TUcControlLinkOf<TComboBoxExActionLink>;

// Having a custom action is enough; the base class's own test is not consulted.
bool TUcBitBtnActionLink::IsImageIndexLinked() const {
  return CustomAction() != nullptr;
}

bool TUcSpeedButtonActionLink::IsImageIndexLinked() const {
  return CustomAction() != nullptr;
}

bool TUcMenuActionLink::IsCaptionLinked() const {
  auto* item = dynamic_cast<TUcMenuItem*>(FClient);
  // The caption match is looser than the exact comparison used for controls, and a client that is
  // no TUcMenuItem is never linked.
  return TMenuActionLink::IsCaptionLinked() && item &&
         CaptionsMatchIgnoringCase(GetActionWideCaption(GetAction()), item->GetCaption());
}

bool TUcMenuActionLink::IsHintLinked() const {
  auto* item = dynamic_cast<TUcMenuItem*>(FClient);
  return TMenuActionLink::IsHintLinked() && item &&
         GetActionWideHint(GetAction()) == item->GetHint();
}

void TUcMenuActionLink::SetCaption(const std::string& value) {
  // The static_cast is valid because IsCaptionLinked is true only after its dynamic_cast to
  // TUcMenuItem succeeded.
  if (IsCaptionLinked())
    static_cast<TUcMenuItem*>(FClient)->SetCaption(
        WideCaptionForClient(GetAction(), AnsiToWide(value)));
}

void TUcMenuActionLink::SetHint(const std::string& value) {
  if (IsHintLinked())
    static_cast<TUcMenuItem*>(FClient)->SetHint(WideHintForClient(GetAction(), AnsiToWide(value)));
}

// The first match wins, so derived classes are tested before their bases: a TBitBtn is also a
// TButtonControl and a TWinControl, and an earlier test for either would give it the more general
// link.
TControlActionLinkClass WideActionLinkClassFor(TControl* control) {
  if (dynamic_cast<TCustomListView*>(control)) return NewActionLink<TUcListViewActionLink>;
  if (dynamic_cast<TCustomComboBoxEx*>(control)) return NewActionLink<TUcComboBoxExActionLink>;
  if (dynamic_cast<TSpeedButton*>(control)) return NewActionLink<TUcSpeedButtonActionLink>;
  if (dynamic_cast<TBitBtn*>(control)) return NewActionLink<TUcBitBtnActionLink>;
  if (dynamic_cast<TToolButton*>(control)) return NewActionLink<TUcToolButtonActionLink>;
  if (dynamic_cast<TButtonControl*>(control)) return NewActionLink<TUcButtonActionLink>;
  if (dynamic_cast<TWinControl*>(control)) return NewActionLink<TUcWinControlActionLink>;
  return NewActionLink<TUcControlActionLink>;
}
