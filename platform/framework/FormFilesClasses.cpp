// Form files: the published properties of the framework's own classes, and their
// registration by name so that form streams can make them.
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/FormFiles.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"

namespace {

const std::vector<std::pair<std::string, int32_t>> ColorNames = {
    {"clBlack", clBlack},           {"clWhite", clWhite},     {"clWindow", clWindow},
    {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}, {"clInfoBk", clInfoBk},
};

const std::vector<std::pair<std::string, int32_t>> CursorNames = {
    {"crDefault", crDefault},     {"crArrow", crArrow},         {"crIBeam", crIBeam},
    {"crHandPoint", crHandPoint}, {"crHourGlass", crHourGlass},
};

const TIdentNames AlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const TIdentNames FontStyleNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

void RegisterComponents() {
  const TClassInfo* font =
      TClassBuilder<TFont>("TFont", nullptr)
          .String(
              "Name", [](TFont* f) { return f->GetName(); },
              [](TFont* f, const std::string& v) { f->SetName(v); })
          .Integer(
              "Height", [](TFont* f) { return f->GetHeight(); },
              [](TFont* f, int32_t v) { f->SetHeight(v); })
          .NamedInteger(
              "Color", ColorNames, [](TFont* f) { return f->GetColor(); },
              [](TFont* f, int32_t v) { f->SetColor(v); })
          .Set(
              "Style", FontStyleNames, [](TFont* f) { return f->GetStyle(); },
              [](TFont* f, uint32_t v) { f->SetStyle(static_cast<TFontStyles>(v)); })
          .Register(false);

  const TClassInfo* component =
      TClassBuilder<TComponent>("TComponent", nullptr)
          .Integer(
              "Tag", [](TComponent* c) { return static_cast<int32_t>(c->Tag); },
              [](TComponent* c, int32_t v) { c->Tag = v; })
          .Register(false);

  const TClassInfo* control =
      TClassBuilder<TControl>("TControl", component)
          .Integer(
              "Left", [](TControl* c) { return c->GetLeft(); },
              [](TControl* c, int32_t v) { c->SetLeft(v); })
          .Integer(
              "Top", [](TControl* c) { return c->GetTop(); },
              [](TControl* c, int32_t v) { c->SetTop(v); })
          .Integer(
              "Width", [](TControl* c) { return c->GetWidth(); },
              [](TControl* c, int32_t v) { c->SetWidth(v); })
          .Integer(
              "Height", [](TControl* c) { return c->GetHeight(); },
              [](TControl* c, int32_t v) { c->SetHeight(v); })
          .Enum<TAlign>(
              "Align", AlignNames, [](TControl* c) { return c->GetAlign(); },
              [](TControl* c, TAlign v) { c->SetAlign(v); })
          .String(
              "Caption", [](TControl* c) { return c->GetCaption(); },
              [](TControl* c, const std::string& v) { c->SetCaption(v); })
          .String(
              "Hint", [](TControl* c) { return c->GetHint(); },
              [](TControl* c, const std::string& v) { c->SetHint(v); })
          .Boolean(
              "ShowHint", [](TControl* c) { return c->GetShowHint(); },
              [](TControl* c, bool v) { c->SetShowHint(v); })
          .Boolean(
              "Enabled", [](TControl* c) { return c->GetEnabled(); },
              [](TControl* c, bool v) { c->SetEnabled(v); })
          .Boolean(
              "Visible", [](TControl* c) { return c->GetVisible(); },
              [](TControl* c, bool v) { c->SetVisible(v); })
          .NamedInteger(
              "Color", ColorNames, [](TControl* c) { return c->GetColor(); },
              [](TControl* c, int32_t v) { c->SetColor(v); })
          .StoredWhen([](TControl* c) { return !c->GetParentColor(); })
          .NamedInteger(
              "Cursor", CursorNames, [](TControl* c) { return c->GetCursor(); },
              [](TControl* c, int32_t v) { c->SetCursor(static_cast<TCursor>(v)); })
          .Nested(
              "Font", font, [](TControl* c) { return c->GetFont(); },
              [](TControl* c) { return !c->GetParentFont(); })
          .Boolean(
              "ParentFont", [](TControl* c) { return c->GetParentFont(); },
              [](TControl* c, bool v) { c->SetParentFont(v); })
          .Component<TPopupMenu>(
              "PopupMenu", [](TControl* c) { return c->GetPopupMenu(); },
              [](TControl* c, TPopupMenu* v) { c->SetPopupMenu(v); })
          .Event<TNotifyEvent>(
              "OnClick", [](TControl* c) { return c->OnClick; },
              [](TControl* c, TNotifyEvent v) { c->OnClick = std::move(v); })
          .Event<TNotifyEvent>(
              "OnDblClick", [](TControl* c) { return c->OnDblClick; },
              [](TControl* c, TNotifyEvent v) { c->OnDblClick = std::move(v); })
          .Event<TNotifyEvent>(
              "OnResize", [](TControl* c) { return c->OnResize; },
              [](TControl* c, TNotifyEvent v) { c->OnResize = std::move(v); })
          .ParentComponent(
              [](TControl* c, TComponent* parent) {
                if (auto* p = dynamic_cast<TWinControl*>(parent)) c->SetParent(p);
              },
              [](TControl* c) -> TComponent* { return c->GetParent(); })
          .Register(false);

  const TClassInfo* winControl =
      TClassBuilder<TWinControl>("TWinControl", control)
          .Boolean(
              "TabStop", [](TWinControl* c) { return c->GetTabStop(); },
              [](TWinControl* c, bool v) { c->SetTabStop(v); })
          .Event<TKeyEvent>(
              "OnKeyDown", [](TWinControl* c) { return c->OnKeyDown; },
              [](TWinControl* c, TKeyEvent v) { c->OnKeyDown = std::move(v); })
          .Event<TKeyEvent>(
              "OnKeyUp", [](TWinControl* c) { return c->OnKeyUp; },
              [](TWinControl* c, TKeyEvent v) { c->OnKeyUp = std::move(v); })
          .Event<TNotifyEvent>(
              "OnEnter", [](TWinControl* c) { return c->OnEnter; },
              [](TWinControl* c, TNotifyEvent v) { c->OnEnter = std::move(v); })
          .Event<TNotifyEvent>(
              "OnExit", [](TWinControl* c) { return c->OnExit; },
              [](TWinControl* c, TNotifyEvent v) { c->OnExit = std::move(v); })
          .Register(false);

  const TClassInfo* customForm =
      TClassBuilder<TCustomForm>("TCustomForm", winControl)
          .Integer(
              "ClientWidth", [](TCustomForm* f) { return f->GetClientWidth(); },
              [](TCustomForm* f, int32_t v) { f->SetClientWidth(v); })
          .Integer(
              "ClientHeight", [](TCustomForm* f) { return f->GetClientHeight(); },
              [](TCustomForm* f, int32_t v) { f->SetClientHeight(v); })
          .Enum<TFormBorderStyle>(
              "BorderStyle",
              {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
              [](TCustomForm* f) { return f->GetBorderStyle(); },
              [](TCustomForm* f, TFormBorderStyle v) { f->SetBorderStyle(v); })
          .Enum<TPosition>(
              "Position",
              {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
               "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
              [](TCustomForm* f) { return f->GetPosition(); },
              [](TCustomForm* f, TPosition v) { f->SetPosition(v); })
          .Boolean(
              "KeyPreview", [](TCustomForm* f) { return f->GetKeyPreview(); },
              [](TCustomForm* f, bool v) { f->SetKeyPreview(v); })
          .Boolean(
              "OldCreateOrder", [](TCustomForm* f) { return f->OldCreateOrder; },
              [](TCustomForm* f, bool v) { f->OldCreateOrder = v; })
          .Component<TWinControl>(
              "ActiveControl", [](TCustomForm* f) { return f->GetActiveControl(); },
              [](TCustomForm* f, TWinControl* v) { f->SetActiveControl(v); })
          .Event<TNotifyEvent>(
              "OnCreate", [](TCustomForm* f) { return f->OnCreate; },
              [](TCustomForm* f, TNotifyEvent v) { f->OnCreate = std::move(v); })
          .Event<TNotifyEvent>(
              "OnDestroy", [](TCustomForm* f) { return f->OnDestroy; },
              [](TCustomForm* f, TNotifyEvent v) { f->OnDestroy = std::move(v); })
          .Event<TNotifyEvent>(
              "OnShow", [](TCustomForm* f) { return f->OnShow; },
              [](TCustomForm* f, TNotifyEvent v) { f->OnShow = std::move(v); })
          .Event<TCloseQueryEvent>(
              "OnCloseQuery", [](TCustomForm* f) { return f->OnCloseQuery; },
              [](TCustomForm* f, TCloseQueryEvent v) { f->OnCloseQuery = std::move(v); })
          .Register(false);
  TClassBuilder<TForm>("TForm", customForm).Register(false);

  TClassBuilder<TButton>("TButton", winControl)
      .Creatable()
      .Boolean(
          "Default", [](TButton* b) { return b->GetDefault(); },
          [](TButton* b, bool v) { b->SetDefault(v); })
      .Boolean(
          "Cancel", [](TButton* b) { return b->GetCancel(); },
          [](TButton* b, bool v) { b->SetCancel(v); })
      .Integer(
          "ModalResult", [](TButton* b) { return b->ModalResult; },
          [](TButton* b, int32_t v) { b->ModalResult = v; })
      .Register(true);

  TClassBuilder<TCustomEdit>("TCustomEdit", winControl)
      .Boolean(
          "ReadOnly", [](TCustomEdit* e) { return e->GetReadOnly(); },
          [](TCustomEdit* e, bool v) { e->SetReadOnly(v); })
      .Event<TNotifyEvent>(
          "OnChange", [](TCustomEdit* e) { return e->OnChange; },
          [](TCustomEdit* e, TNotifyEvent v) { e->OnChange = std::move(v); })
      .Register(false);

  TClassBuilder<TMemo>("TMemo", ClassInfoOfType<TCustomEdit>())
      .Creatable()
      .Enum<TScrollStyle>(
          "ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"},
          [](TMemo* m) { return m->GetScrollBars(); },
          [](TMemo* m, TScrollStyle v) { m->SetScrollBars(v); })
      .Register(true);

  TClassBuilder<TLabel>("TLabel", control)
      .Creatable()
      .Boolean(
          "AutoSize", [](TLabel* l) { return l->GetAutoSize(); },
          [](TLabel* l, bool v) { l->SetAutoSize(v); })
      .Component<TWinControl>(
          "FocusControl", [](TLabel* l) { return l->FocusControl; },
          [](TLabel* l, TWinControl* v) { l->FocusControl = v; })
      .Register(true);

  TClassBuilder<TCheckBox>("TCheckBox", winControl)
      .Creatable()
      .Boolean(
          "Checked", [](TCheckBox* c) { return c->GetChecked(); },
          [](TCheckBox* c, bool v) { c->SetChecked(v); })
      .Register(true);

  TClassBuilder<TCustomPanel>("TCustomPanel", winControl)
      .Enum<TBevelCut>(
          "BevelOuter", {"bvNone", "bvLowered", "bvRaised", "bvSpace"},
          [](TCustomPanel* p) { return p->GetBevelOuter(); },
          [](TCustomPanel* p, TBevelCut v) { p->SetBevelOuter(v); })
      .Register(false);

  TClassBuilder<TTrackBar>("TTrackBar", winControl)
      .Creatable()
      .Integer(
          "Max", [](TTrackBar* t) { return t->GetMax(); },
          [](TTrackBar* t, int32_t v) { t->SetMax(v); })
      .Integer(
          "Min", [](TTrackBar* t) { return t->GetMin(); },
          [](TTrackBar* t, int32_t v) { t->SetMin(v); })
      .Integer(
          "Position", [](TTrackBar* t) { return t->GetPosition(); },
          [](TTrackBar* t, int32_t v) { t->SetPosition(v); })
      .Integer(
          "PageSize", [](TTrackBar* t) { return t->GetPageSize(); },
          [](TTrackBar* t, int32_t v) { t->SetPageSize(v); })
      .Integer(
          "Frequency", [](TTrackBar* t) { return t->Frequency; },
          [](TTrackBar* t, int32_t v) { t->Frequency = v; })
      .Event<TNotifyEvent>(
          "OnChange", [](TTrackBar* t) { return t->OnChange; },
          [](TTrackBar* t, TNotifyEvent v) { t->OnChange = std::move(v); })
      .Register(true);

  TClassBuilder<TProgressBar>("TProgressBar", winControl)
      .Creatable()
      .Integer(
          "Max", [](TProgressBar* p) { return p->GetMax(); },
          [](TProgressBar* p, int32_t v) { p->SetMax(v); })
      .Integer(
          "Min", [](TProgressBar* p) { return p->GetMin(); },
          [](TProgressBar* p, int32_t v) { p->SetMin(v); })
      .Register(true);

  const TClassInfo* panel = TClassBuilder<TStatusPanel>("TStatusPanel", nullptr)
                                .Integer(
                                    "Width", [](TStatusPanel* p) { return p->GetWidth(); },
                                    [](TStatusPanel* p, int32_t v) { p->SetWidth(v); })
                                .String(
                                    "Text", [](TStatusPanel* p) { return p->GetText(); },
                                    [](TStatusPanel* p, const std::string& v) { p->SetText(v); })
                                .Register(false);
  TClassBuilder<TStatusBar>("TStatusBar", winControl)
      .Creatable()
      .Collection("Panels", panel,
                  [](TStatusBar* s) {
                    TStatusPanels* panels = s->GetPanels();
                    return TCollectionAccess{
                        [panels] { return panels->GetCount(); },
                        [panels](int32_t i) -> TPersistent* { return panels->GetItem(i); },
                        [panels]() -> TPersistent* { return panels->Add(); },
                        [panels] { panels->Clear(); }};
                  })
      .Register(true);

  TClassBuilder<TPageControl>("TPageControl", winControl)
      .Creatable()
      .Component<TTabSheet>(
          "ActivePage", [](TPageControl* p) { return p->GetActivePage(); },
          [](TPageControl* p, TTabSheet* v) { p->SetActivePage(v); })
      .Register(true);

  TClassBuilder<TTabSheet>("TTabSheet", winControl)
      .Creatable()
      .Event<TNotifyEvent>(
          "OnShow", [](TTabSheet* t) { return t->OnShow; },
          [](TTabSheet* t, TNotifyEvent v) { t->OnShow = std::move(v); })
      .ParentComponent(
          [](TTabSheet* t, TComponent* parent) {
            if (auto* p = dynamic_cast<TPageControl*>(parent)) t->SetPageControl(p);
          },
          [](TTabSheet* t) -> TComponent* { return t->GetPageControl(); })
      .Register(true);

  const TClassInfo* menu = TClassBuilder<TMenu>("TMenu", component).Register(false);
  TClassBuilder<TPopupMenu>("TPopupMenu", menu)
      .Creatable()
      .Event<TNotifyEvent>(
          "OnPopup", [](TPopupMenu* m) { return m->OnPopup; },
          [](TPopupMenu* m, TNotifyEvent v) { m->OnPopup = std::move(v); })
      .Register(true);
  TClassBuilder<TMainMenu>("TMainMenu", menu).Creatable().Register(true);

  TClassBuilder<TMenuItem>("TMenuItem", component)
      .Creatable()
      .String(
          "Caption", [](TMenuItem* m) { return m->GetCaption(); },
          [](TMenuItem* m, const std::string& v) { m->SetCaption(v); })
      .String(
          "Hint", [](TMenuItem* m) { return m->GetHint(); },
          [](TMenuItem* m, const std::string& v) { m->SetHint(v); })
      .Boolean(
          "Checked", [](TMenuItem* m) { return m->GetChecked(); },
          [](TMenuItem* m, bool v) { m->SetChecked(v); })
      .Boolean(
          "Enabled", [](TMenuItem* m) { return m->GetEnabled(); },
          [](TMenuItem* m, bool v) { m->SetEnabled(v); })
      .Boolean(
          "Visible", [](TMenuItem* m) { return m->GetVisible(); },
          [](TMenuItem* m, bool v) { m->SetVisible(v); })
      .Event<TNotifyEvent>(
          "OnClick", [](TMenuItem* m) { return m->OnClick; },
          [](TMenuItem* m, TNotifyEvent v) { m->OnClick = std::move(v); })
      .ParentComponent(
          [](TMenuItem* m, TComponent* parent) {
            if (auto* item = dynamic_cast<TMenuItem*>(parent))
              item->Add(m);
            else if (auto* owner = dynamic_cast<TMenu*>(parent))
              owner->GetItems()->Add(m);
          },
          [](TMenuItem* m) -> TComponent* {
            TMenuItem* parent = m->GetParent();
            if (!parent) return nullptr;
            if (TMenu* owner = m->GetMenu(); owner && owner->GetItems() == parent) return owner;
            return parent;
          })
      .Register(true);

  TClassBuilder<TFontDialog>("TFontDialog", component).Creatable().Register(true);
}

} // namespace

void RegisterFrameworkClasses() {
  static std::once_flag once;
  std::call_once(once, RegisterComponents);
}
