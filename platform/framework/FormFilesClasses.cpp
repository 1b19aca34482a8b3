// Form files: the published properties of the framework's own classes, and their
// registration by name so that form streams can make them.
#include "platform/framework/ActnList.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/FormFiles.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"

namespace {

// Describes the framework's classes to the form-file reader and writer: which properties and
// events each one publishes, which accessors reach them and which base description they extend.
// RegisterFrameworkClasses is the way in; it runs RegisterComponents once, and that builds one
// description per class as a chain of calls ending in Register. The pointer Register returns is
// handed to later chains as their base, or as the type of a nested object or collection item, so a
// description must come before whatever uses it. The name tables at the top turn constants into
// the words written in form files, and ColorIdents and CursorIdents lend two of them to other
// code.
const std::vector<std::pair<std::string, int32_t>> ColorNames = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clBtnHighlight", clBtnHighlight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

// Every entry carries its own value, as the colours do, so adding or moving a line cannot change
// what another name means. The spelling of a name matters more: it is the text a form file holds,
// and renaming one would leave existing files with a word that is no longer in the table.
const std::vector<std::pair<std::string, int32_t>> CursorNames = {
    {"crDefault", crDefault},     {"crArrow", crArrow},         {"crCross", crCross},
    {"crIBeam", crIBeam},         {"crHourGlass", crHourGlass}, {"crNo", crNo},
    {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll},
};

// Dialog options pair a name with an unsigned value because they go through Flags, which is given
// the values explicitly. The tables passed to Set and Enum hold bare names instead.
const std::vector<std::pair<std::string, uint32_t>> OpenOptionNames = {
    {"ofReadOnly", ofReadOnly},
    {"ofOverwritePrompt", ofOverwritePrompt},
    {"ofHideReadOnly", ofHideReadOnly},
    {"ofNoChangeDir", ofNoChangeDir},
    {"ofNoValidate", ofNoValidate},
    {"ofAllowMultiSelect", ofAllowMultiSelect},
    {"ofExtensionDifferent", ofExtensionDifferent},
    {"ofPathMustExist", ofPathMustExist},
    {"ofFileMustExist", ofFileMustExist},
    {"ofCreatePrompt", ofCreatePrompt},
    {"ofShareAware", ofShareAware},
    {"ofNoReadOnlyReturn", ofNoReadOnlyReturn},
    {"ofNoTestFileCreate", ofNoTestFileCreate},
    {"ofNoDereferenceLinks", ofNoDereferenceLinks},
    {"ofEnableIncludeNotify", ofEnableIncludeNotify},
    {"ofEnableSizing", ofEnableSizing},
    {"ofDontAddToRecent", ofDontAddToRecent},
    {"ofForceShowHidden", ofForceShowHidden},
    {"ofOldStyleDialog", ofOldStyleDialog},
};

// This and the lists below have no values beside the names, so a name's position is its only link
// to the enumeration: counting from 0, bkCustom is 0, bkCancel is 2 and bkAll is 10. Keep the
// order in step with the enum's declaration; a name inserted in the middle would shift the meaning
// of those after it.
const TIdentNames BitBtnKindNames = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",   "bkYes", "bkNo",
                                     "bkClose",  "bkAbort", "bkRetry",  "bkIgnore", "bkAll"};
const TIdentNames BiDiModeNames = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                   "bdRightToLeftReadingOnly"};
// Shared by labels, panels and status bar panels. Centre comes last, at position 2, and not
// between left and right as one might expect.
const TIdentNames AlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};
const TIdentNames AlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
// Used with Set and not Enum: a font can have several of these styles at once, and each name's
// position says which member of the set it stands for.
const TIdentNames FontStyleNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// The glyph and its placement, which bit buttons and speed buttons publish alike.
template <class T>
TClassBuilder<T>& GlyphButton(TClassBuilder<T>& builder, const TClassInfo* bitmap) {
  // T is deduced from the builder, so the member pointers are those of the concrete button class.
  // The builder comes in as a non-const reference, which a bare temporary cannot bind to; callers
  // therefore pass the result of a chained call, which is an lvalue. The temporary behind it lives
  // until the end of the caller's full statement, so Register must be called in that same
  // statement. The last argument of Nested decides whether the glyph is stored, and an empty one
  // is left out.
  return builder
      .Enum("Layout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}, &T::GetLayout,
            &T::SetLayout)
      .Integer("Margin", &T::GetMargin, &T::SetMargin)
      .Integer("NumGlyphs", &T::GetNumGlyphs, &T::SetNumGlyphs)
      .Integer("Spacing", &T::GetSpacing, &T::SetSpacing)
      .Nested("Glyph", bitmap, &T::GetGlyph, [](T* b) { return !b->GetGlyph()->Empty(); });
}

// Within a chain, the second constructor argument is the base class's description, or null for a
// class that inherits no published properties here. Creatable and Register(true) go together
// throughout: concrete classes have both, while bases and helper objects have neither and serve
// only to be extended or nested. When adding a class, place it after its base and after any
// description it nests.
void RegisterComponents() {
  // Comes first because TControl nests it as its Font property. A font has no component base, so
  // it has no Tag and no parent; it exists only as part of its owner.
  const TClassInfo* font =
      TClassBuilder<TFont>("TFont", nullptr)
          .String("Name", &TFont::GetName, &TFont::SetName)
          .Integer("Height", &TFont::GetHeight, &TFont::SetHeight)
          .NamedInteger("Color", ColorNames, &TFont::GetColor, &TFont::SetColor)
          .Set("Style", FontStyleNames, &TFont::GetStyle, &TFont::SetStyle)
          .Register(false);

  // A bitmap (a button's glyph) is its BMP file, a picture its graphic's class and data.
  const TClassInfo* bitmap = TClassBuilder<TBitmap>("TBitmap", nullptr)
                                 .Binary("Data", &TBitmap::LoadFromStream, &TBitmap::SaveToStream)
                                 .Register(false);
  // Nested by TImage further down. It is kept apart from the bitmap description because a picture
  // can hold different kinds of graphic.
  const TClassInfo* picture = TClassBuilder<TPicture>("TPicture", nullptr)
                                  .Binary("Data", &TPicture::ReadData, &TPicture::WriteData)
                                  .Register(false);

  // Root of the component descriptions: controls, menus, dialogs and actions all reach it through
  // their base pointers, which is how they come to publish Tag. Tag is given as one member, with
  // no getter and setter pair.
  const TClassInfo* component = TClassBuilder<TComponent>("TComponent", nullptr)
                                    .Integer("Tag", &TComponent::Tag)
                                    .Register(false);

  // What is published here reaches every control below, windowed or not. StoredWhen qualifies the
  // property just before it, so its place in the chain matters: moved down one line, it would
  // govern a different property. The conditions keep inherited or derived values out of the file.
  // A control with ParentColor on writes no Color, for example, and its Font is skipped while
  // ParentFont is on. Anchors are written only if they differ from what AnchorAlign gives for the
  // current Align.
  const TClassInfo* control =
      TClassBuilder<TControl>("TControl", component)
          .Integer("Left", &TControl::GetLeft, &TControl::SetLeft)
          .Integer("Top", &TControl::GetTop, &TControl::SetTop)
          .Integer("Width", &TControl::GetWidth, &TControl::SetWidth)
          .Integer("Height", &TControl::GetHeight, &TControl::SetHeight)
          .Enum("Align", AlignNames, &TControl::GetAlign, &TControl::SetAlign)
          .Set("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, &TControl::GetAnchors,
               &TControl::SetAnchors)
          .StoredWhen([](TControl* c) { return c->GetAnchors() != AnchorAlign(c->GetAlign()); })
          .String("Caption", &TControl::GetCaption, &TControl::SetCaption)
          .String("Hint", &TControl::GetHint, &TControl::SetHint)
          .Boolean("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint)
          .Boolean("Enabled", &TControl::GetEnabled, &TControl::SetEnabled)
          .Boolean("Visible", &TControl::GetVisible, &TControl::SetVisible)
          .NamedInteger("Color", ColorNames, &TControl::GetColor, &TControl::SetColor)
          .StoredWhen([](TControl* c) { return !c->GetParentColor(); })
          .NamedInteger("Cursor", CursorNames, &TControl::GetCursor, &TControl::SetCursor)
          .Nested("Font", font, &TControl::GetFont, [](TControl* c) { return !c->GetParentFont(); })
          .Boolean("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont)
          .Boolean("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor)
          .Boolean("ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint)
          .Enum("BiDiMode", BiDiModeNames, &TControl::GetBiDiMode, &TControl::SetBiDiMode)
          .StoredWhen([](TControl* c) { return !c->GetParentBiDiMode(); })
          .Boolean("ParentBiDiMode", &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode)
          .Enum("DragKind", {"dkDrag", "dkDock"}, &TControl::GetDragKind, &TControl::SetDragKind)
          .Enum("DragMode", {"dmManual", "dmAutomatic"}, &TControl::GetDragMode,
                &TControl::SetDragMode)
          .Component("PopupMenu", &TControl::GetPopupMenu, &TControl::SetPopupMenu)
          .Component("Action", &TControl::GetAction, &TControl::SetAction)
          .Event("OnClick", &TControl::OnClick)
          .Event("OnDblClick", &TControl::OnDblClick)
          .Event("OnResize", &TControl::OnResize)
          .Event("OnMouseDown", &TControl::OnMouseDown)
          .Event("OnMouseUp", &TControl::OnMouseUp)
          .Event("OnMouseMove", &TControl::OnMouseMove)
          .Event("OnMouseWheel", &TControl::OnMouseWheel)
          .Event("OnStartDrag", &TControl::OnStartDrag)
          .Event("OnDragOver", &TControl::OnDragOver)
          .Event("OnDragDrop", &TControl::OnDragDrop)
          .Event("OnEndDrag", &TControl::OnEndDrag)
          .Event("OnStartDock", &TControl::OnStartDock)
          .Event("OnEndDock", &TControl::OnEndDock)
          .ParentComponent(
              [](TControl* c, TComponent* parent) {
                // The cast yields null both for a null parent and for a component that is not a
                // windowed control. In either case the control keeps the parent it had, so this
                // path never detaches a control.
                if (auto* p = dynamic_cast<TWinControl*>(parent)) c->SetParent(p);
              },
              [](TControl* c) -> TComponent* { return c->GetParent(); })
          .Register(false);

  // Adds what needs a window: keyboard focus, key events and docking sites. Classes built on this
  // description inherit these properties, while TLabel, TImage and TSpeedButton extend the
  // TControl description directly and so publish no TabStop or TabOrder.
  const TClassInfo* winControl =
      TClassBuilder<TWinControl>("TWinControl", control)
          .Boolean("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop)
          .Integer("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder)
          .Boolean("DockSite", &TWinControl::GetDockSite, &TWinControl::SetDockSite)
          .Boolean("UseDockManager", &TWinControl::GetUseDockManager,
                   &TWinControl::SetUseDockManager)
          .Event("OnKeyDown", &TWinControl::OnKeyDown)
          .Event("OnKeyUp", &TWinControl::OnKeyUp)
          .Event("OnKeyPress", &TWinControl::OnKeyPress)
          .Event("OnDockOver", &TWinControl::OnDockOver)
          .Event("OnDockDrop", &TWinControl::OnDockDrop)
          .Event("OnUnDock", &TWinControl::OnUnDock)
          .Event("OnGetSiteInfo", &TWinControl::OnGetSiteInfo)
          .Event("OnEnter", &TWinControl::OnEnter)
          .Event("OnExit", &TWinControl::OnExit)
          .Register(false);

  // Forms publish their client size in addition to the outer Width and Height inherited from
  // TControl. BorderStyle has its own list of six names here; edits and panels use a property of
  // the same name with only bsNone and bsSingle, so the lists must not be merged.
  const TClassInfo* customForm =
      TClassBuilder<TCustomForm>("TCustomForm", winControl)
          .Integer("ClientWidth", &TCustomForm::GetClientWidth, &TCustomForm::SetClientWidth)
          .Integer("ClientHeight", &TCustomForm::GetClientHeight, &TCustomForm::SetClientHeight)
          .Enum("BorderStyle",
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
                &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle)
          .Enum("Position",
                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                 "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
                &TCustomForm::GetPosition, &TCustomForm::SetPosition)
          .Boolean("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview)
          .Boolean("OldCreateOrder", &TCustomForm::OldCreateOrder)
          .Component("ActiveControl", &TCustomForm::GetActiveControl,
                     &TCustomForm::SetActiveControl)
          .Event("OnCreate", &TCustomForm::OnCreate)
          .Event("OnDestroy", &TCustomForm::OnDestroy)
          .Event("OnShow", &TCustomForm::OnShow)
          .Event("OnCloseQuery", &TCustomForm::OnCloseQuery)
          .Register(false);
  // Has neither Creatable nor a true argument, unlike the controls below, so its properties are
  // described without TForm itself being offered for making by name. The returned pointer is
  // dropped because nothing later in this function extends TForm.
  TClassBuilder<TForm>("TForm", customForm)
      .Boolean("AlphaBlend", &TForm::GetAlphaBlend, &TForm::SetAlphaBlend)
      .Integer("AlphaBlendValue", &TForm::GetAlphaBlendValue, &TForm::SetAlphaBlendValue)
      .Boolean("TransparentColor", &TForm::GetTransparentColor, &TForm::SetTransparentColor)
      .NamedInteger("TransparentColorValue", ColorNames, &TForm::GetTransparentColorValue,
                    &TForm::SetTransparentColorValue)
      .Register(false);

  // The result is not kept in a variable, yet TBitBtn extends this class; it finds the description
  // again by type near the end of the function. This chain must therefore stay ahead of that one.
  TClassBuilder<TButton>("TButton", winControl)
      .Creatable()
      .Boolean("Default", &TButton::GetDefault, &TButton::SetDefault)
      .Boolean("Cancel", &TButton::GetCancel, &TButton::SetCancel)
      .Integer("ModalResult", &TButton::ModalResult)
      .Register(true);

  // One description serves the lines of a memo and the items of list and combo boxes. ListItems
  // publishes the strings themselves under the name Strings, so in a form file they sit one level
  // below the owner's property, as in Lines.Strings.
  const TClassInfo* strings =
      TClassBuilder<TStrings>("TStrings", nullptr).ListItems("Strings").Register(false);

  // Holds what single-line and multi-line edits have in common. The content is left to the derived
  // classes, since TEdit publishes it as one Text string and TMemo as a list of Lines.
  const TClassInfo* customEdit =
      TClassBuilder<TCustomEdit>("TCustomEdit", winControl)
          .Boolean("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly)
          .Integer("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength)
          .Enum("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, &TCustomEdit::GetCharCase,
                &TCustomEdit::SetCharCase)
          .Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomEdit::GetBorderStyle,
                &TCustomEdit::SetBorderStyle)
          .Event("OnChange", &TCustomEdit::OnChange)
          .Register(false);
  TClassBuilder<TEdit>("TEdit", customEdit)
      .Creatable()
      .String("Text", &TEdit::GetText, &TEdit::SetText)
      .Register(true);

  // Lines are stored only when there is at least one. An empty memo writes nothing for them, and
  // after reading it has whatever lines its constructor gave it.
  TClassBuilder<TMemo>("TMemo", customEdit)
      .Creatable()
      .Nested("Lines", strings, &TMemo::GetLines,
              [](TMemo* m) { return m->GetLines()->GetCount() > 0; })
      .Enum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, &TMemo::GetScrollBars,
            &TMemo::SetScrollBars)
      .Register(true);

  // A label has no window of its own, hence the plain control base. FocusControl refers to another
  // component and does not contain it, unlike a nested object such as Font. Layout passes the same
  // member twice, as getter and as setter.
  TClassBuilder<TLabel>("TLabel", control)
      .Creatable()
      .Enum("Alignment", AlignmentNames, &TLabel::GetAlignment, &TLabel::SetAlignment)
      .Boolean("AutoSize", &TLabel::GetAutoSize, &TLabel::SetAutoSize)
      .Boolean("WordWrap", &TLabel::GetWordWrap, &TLabel::SetWordWrap)
      .Boolean("ShowAccelChar", &TLabel::ShowAccelChar)
      .Boolean("Transparent", &TLabel::Transparent)
      .Enum("Layout", {"tlTop", "tlCenter", "tlBottom"}, &TLabel::Layout, &TLabel::Layout)
      .Component("FocusControl", &TLabel::FocusControl)
      .Register(true);

  TClassBuilder<TCheckBox>("TCheckBox", winControl)
      .Creatable()
      .Boolean("Checked", &TCheckBox::GetChecked, &TCheckBox::SetChecked)
      .Register(true);

  TClassBuilder<TRadioButton>("TRadioButton", winControl)
      .Creatable()
      .Boolean("Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked)
      .Register(true);

  // The data events OnDataObject and OnDataFind are published here, while OnData and the stored
  // Items are added by TListBox. A class that extended only this description would therefore have
  // no Items in its form file.
  const TClassInfo* customListBox =
      TClassBuilder<TCustomListBox>("TCustomListBox", winControl)
          .Enum("Style", {"lbStandard", "lbOwnerDrawFixed", "lbVirtual", "lbVirtualOwnerDraw"},
                &TCustomListBox::GetStyle, &TCustomListBox::SetStyle)
          .Boolean("MultiSelect", &TCustomListBox::GetMultiSelect, &TCustomListBox::SetMultiSelect)
          .Boolean("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted)
          .Event("OnDrawItem", &TCustomListBox::OnDrawItem)
          .Event("OnDataObject", &TCustomListBox::OnDataObject)
          .Event("OnDataFind", &TCustomListBox::OnDataFind)
          .Register(false);
  TClassBuilder<TListBox>("TListBox", customListBox)
      .Creatable()
      .Nested("Items", strings, &TListBox::GetItems,
              [](TListBox* l) { return l->GetItems()->GetCount() > 0; })
      .Event("OnData", &TListBox::OnData)
      .Register(true);

  const TClassInfo* customComboBox =
      TClassBuilder<TCustomComboBox>("TCustomComboBox", winControl)
          .Enum("Style",
                {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                 "csOwnerDrawVariable"},
                &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle)
          .Boolean("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted)
          .Integer("MaxLength", &TCustomComboBox::GetMaxLength, &TCustomComboBox::SetMaxLength)
          .Event("OnChange", &TCustomComboBox::OnChange)
          .Event("OnSelect", &TCustomComboBox::OnSelect)
          .Event("OnDropDown", &TCustomComboBox::OnDropDown)
          .Event("OnCloseUp", &TCustomComboBox::OnCloseUp)
          .Event("OnDrawItem", &TCustomComboBox::OnDrawItem)
          .Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem)
          .Register(false);
  // Items follow the same rule as in a list box: a count of 0 writes nothing, a count of 3 writes
  // the whole list.
  TClassBuilder<TComboBox>("TComboBox", customComboBox)
      .Creatable()
      .Nested("Items", strings, &TComboBox::GetItems,
              [](TComboBox* c) { return c->GetItems()->GetCount() > 0; })
      .String("Text", &TComboBox::GetText, &TComboBox::SetText)
      .Register(true);

  // Local because only the panel's two bevels use it. Both properties map by position, so bvNone
  // is 0 and bvSpace is 3 for the inner and the outer bevel alike.
  const TIdentNames bevelNames = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  const TClassInfo* customPanel =
      TClassBuilder<TCustomPanel>("TCustomPanel", winControl)
          .Enum("Alignment", AlignmentNames, &TCustomPanel::GetAlignment,
                &TCustomPanel::SetAlignment)
          .Enum("BevelInner", bevelNames, &TCustomPanel::GetBevelInner,
                &TCustomPanel::SetBevelInner)
          .Enum("BevelOuter", bevelNames, &TCustomPanel::GetBevelOuter,
                &TCustomPanel::SetBevelOuter)
          .Integer("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth)
          .Integer("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth)
          .Enum("BorderStyle", {"bsNone", "bsSingle"}, &TCustomPanel::GetBorderStyle,
                &TCustomPanel::SetBorderStyle)
          .Register(false);
  TClassBuilder<TPanel>("TPanel", customPanel).Creatable().Register(true);

  TClassBuilder<TImage>("TImage", control)
      .Creatable()
      .Boolean("AutoSize", &TImage::GetAutoSize, &TImage::SetAutoSize)
      .Boolean("Center", &TImage::GetCenter, &TImage::SetCenter)
      .Boolean("Proportional", &TImage::GetProportional, &TImage::SetProportional)
      .Boolean("Stretch", &TImage::GetStretch, &TImage::SetStretch)
      .Boolean("Transparent", &TImage::Transparent)
      .Nested("Picture", picture, &TImage::GetPicture,
              [](TImage* i) {
                // A picture may have no graphic at all, in which case the pointer is null. The
                // test for null has to come first, because Empty is called through that pointer;
                // without a graphic, or with an empty one, no Picture is stored.
                const TGraphic* graphic = i->GetPicture()->GetGraphic();
                return graphic && !graphic->Empty();
              })
      .Register(true);

  TClassBuilder<TTrackBar>("TTrackBar", winControl)
      .Creatable()
      .Integer("Max", &TTrackBar::GetMax, &TTrackBar::SetMax)
      .Integer("Min", &TTrackBar::GetMin, &TTrackBar::SetMin)
      .Integer("Position", &TTrackBar::GetPosition, &TTrackBar::SetPosition)
      .Integer("PageSize", &TTrackBar::GetPageSize, &TTrackBar::SetPageSize)
      .Integer("Frequency", &TTrackBar::Frequency)
      .Event("OnChange", &TTrackBar::OnChange)
      .Register(true);

  TClassBuilder<TProgressBar>("TProgressBar", winControl)
      .Creatable()
      .Integer("Max", &TProgressBar::GetMax, &TProgressBar::SetMax)
      .Integer("Min", &TProgressBar::GetMin, &TProgressBar::SetMin)
      .Register(true);

  // A status panel is an item of a collection and not a component, so it has no base description.
  // It is described before TStatusBar because the Panels collection needs to know what its items
  // publish.
  const TClassInfo* panel = TClassBuilder<TStatusPanel>("TStatusPanel", nullptr)
                                .Integer("Width", &TStatusPanel::GetWidth, &TStatusPanel::SetWidth)
                                .String("Text", &TStatusPanel::GetText, &TStatusPanel::SetText)
                                .Enum("Alignment", AlignmentNames, &TStatusPanel::GetAlignment,
                                      &TStatusPanel::SetAlignment)
                                .Enum("Style", {"psText", "psOwnerDraw"}, &TStatusPanel::GetStyle,
                                      &TStatusPanel::SetStyle)
                                .Enum("Bevel", {"pbNone", "pbLowered", "pbRaised"},
                                      &TStatusPanel::GetBevel, &TStatusPanel::SetBevel)
                                .Register(false);
  TClassBuilder<TStatusBar>("TStatusBar", winControl)
      .Creatable()
      .Boolean("AutoHint", &TStatusBar::AutoHint)
      .Boolean("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel)
      .String("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText)
      .Boolean("SizeGrip", &TStatusBar::GetSizeGrip, &TStatusBar::SetSizeGrip)
      .Event("OnDrawPanel", &TStatusBar::OnDrawPanel)
      .Event("OnHint", &TStatusBar::OnHint)
      .Collection("Panels", panel,
                  [](TStatusBar* s) {
                    // The collection is fetched once and its raw pointer is copied into the four
                    // functions below. They do not keep it alive, so the returned access object
                    // may be used only while the status bar and its panels exist.
                    TStatusPanels* panels = s->GetPanels();
                    // These four functions are all that the form-file code gets to work with:
                    // count, item by index, append, and clear, in that order. Item and append
                    // state TPersistent as their return type, which hides the concrete panel class
                    // from generic code; the item description supplied above says how to read and
                    // write what they return.
                    return TCollectionAccess{
                        [panels] { return panels->GetCount(); },
                        [panels](int32_t i) -> TPersistent* { return panels->GetItem(i); },
                        [panels]() -> TPersistent* { return panels->Add(); },
                        [panels] { panels->Clear(); }};
                  })
      .Register(true);

  TClassBuilder<TPageControl>("TPageControl", winControl)
      .Creatable()
      .Component("ActivePage", &TPageControl::GetActivePage, &TPageControl::SetActivePage)
      .Register(true);

  // A tab sheet supplies its own pair of parent functions, although it could inherit TControl's.
  // It has to join its page control through SetPageControl and not merely be given a window
  // parent, and it reports that page control as its parent when written.
  TClassBuilder<TTabSheet>("TTabSheet", winControl)
      .Creatable()
      .Event("OnShow", &TTabSheet::OnShow)
      .ParentComponent(
          [](TTabSheet* t, TComponent* parent) {
            // Any other kind of parent, null included, is ignored and the sheet keeps its current
            // page control.
            if (auto* p = dynamic_cast<TPageControl*>(parent)) t->SetPageControl(p);
          },
          [](TTabSheet* t) -> TComponent* { return t->GetPageControl(); })
      .Register(true);

  // Adds no properties of its own; it gives popup and main menus a common base. The items are not
  // published as a property either: each one is a component that attaches itself to its menu
  // through the parent functions of TMenuItem.
  const TClassInfo* menu = TClassBuilder<TMenu>("TMenu", component).Register(false);
  TClassBuilder<TPopupMenu>("TPopupMenu", menu)
      .Creatable()
      .Event("OnPopup", &TPopupMenu::OnPopup)
      .Register(true);
  TClassBuilder<TMainMenu>("TMainMenu", menu).Creatable().Register(true);

  TClassBuilder<TMenuItem>("TMenuItem", component)
      .Creatable()
      .String("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption)
      .String("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint)
      .Boolean("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked)
      .Boolean("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled)
      .Boolean("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible)
      .Event("OnClick", &TMenuItem::OnClick)
      .ParentComponent(
          [](TMenuItem* m, TComponent* parent) {
            // An item can be given two kinds of parent. Under another item it becomes a submenu
            // entry; under a menu it is added to the menu's root item, which GetItems returns. A
            // parent of any other type leaves the item unattached.
            if (auto* item = dynamic_cast<TMenuItem*>(parent))
              item->Add(m);
            else if (auto* owner = dynamic_cast<TMenu*>(parent))
              owner->GetItems()->Add(m);
          },
          [](TMenuItem* m) -> TComponent* {
            // Reverses the mapping above. Suppose a main menu holds File, and File holds Open. The
            // parent of File is the root item, so the menu is reported in its place; the parent of
            // Open is File, which is reported as it is.
            TMenuItem* parent = m->GetParent();
            // An item that has not been added anywhere has no parent to report. The root item of a
            // menu ends here too if it has no parent item.
            if (!parent) return nullptr;
            // Without this step a top-level item would name the menu's root item as its parent,
            // although reading attaches such items by way of the menu itself. The check for a null
            // menu covers items that sit under a parent item belonging to no menu.
            if (TMenu* owner = m->GetMenu(); owner && owner->GetItems() == parent) return owner;
            return parent;
          })
      .Register(true);

  TClassBuilder<TFontDialog>("TFontDialog", component).Creatable().Register(true);

  const TClassInfo* commonDialog = TClassBuilder<TCommonDialog>("TCommonDialog", component)
                                       .Event("OnShow", &TCommonDialog::OnShow)
                                       .Event("OnClose", &TCommonDialog::OnClose)
                                       .Register(false);
  // Options and OptionsEx are two separate flag words with separate name tables, so a name from
  // one is not known in the other. The table for OptionsEx has a single entry and is written in
  // place.
  TClassBuilder<TOpenDialog>("TOpenDialog", commonDialog)
      .Creatable()
      .String("DefaultExt", &TOpenDialog::DefaultExt)
      .String("FileName", &TOpenDialog::FileName)
      .String("Filter", &TOpenDialog::Filter)
      .Integer("FilterIndex", &TOpenDialog::FilterIndex)
      .String("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir)
      .Flags("Options", OpenOptionNames, &TOpenDialog::Options)
      .Flags("OptionsEx", {{"ofExNoPlacesBar", ofExNoPlacesBar}}, &TOpenDialog::OptionsEx)
      .String("Template", &TOpenDialog::Template)
      .String("Title", &TOpenDialog::Title)
      .Event("OnCanClose", &TOpenDialog::OnCanClose)
      .Event("OnFolderChange", &TOpenDialog::OnFolderChange)
      .Event("OnSelectionChange", &TOpenDialog::OnSelectionChange)
      .Event("OnTypeChange", &TOpenDialog::OnTypeChange)
      .Event("OnIncludeItem", &TOpenDialog::OnIncludeItem)
      .Register(true);

  // GlyphButton returns the builder it was given, which lets Register close the chain after the
  // shared glyph properties have been added. With TButton as base, a bit button also publishes
  // Default, Cancel and ModalResult.
  GlyphButton(TClassBuilder<TBitBtn>("TBitBtn", ClassInfoOfType<TButton>())
                  .Creatable()
                  .Enum("Kind", BitBtnKindNames, &TBitBtn::GetKind, &TBitBtn::SetKind),
              bitmap)
      .Register(true);

  // Built on the plain control description and not on TButton, so it has no ModalResult or tab
  // order. Grouping and the pressed state are its own additions; only the glyph part is shared
  // with TBitBtn.
  GlyphButton(TClassBuilder<TSpeedButton>("TSpeedButton", control)
                  .Creatable()
                  .Boolean("AllowAllUp", &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp)
                  .Integer("GroupIndex", &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex)
                  .Boolean("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown)
                  .Boolean("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat),
              bitmap)
      .Register(true);

  const TClassInfo* actionList = TClassBuilder<TCustomActionList>("TCustomActionList", component)
                                     .Event("OnExecute", &TCustomActionList::OnExecute)
                                     .Event("OnUpdate", &TCustomActionList::OnUpdate)
                                     .Register(false);
  TClassBuilder<TActionList>("TActionList", actionList).Creatable().Register(true);
  const TClassInfo* basicAction = TClassBuilder<TBasicAction>("TBasicAction", component)
                                      .Event("OnExecute", &TBasicAction::OnExecute)
                                      .Event("OnUpdate", &TBasicAction::OnUpdate)
                                      .Register(false);
  // Actions belong to an action list in much the same way as sheets belong to a page control, so
  // the parent functions go through SetActionList and GetActionList. The execute and update events
  // come from the basic action description.
  const TClassInfo* customAction =
      TClassBuilder<TCustomAction>("TCustomAction", basicAction)
          .String("Caption", &TCustomAction::GetCaption, &TCustomAction::SetCaption)
          .String("Hint", &TCustomAction::GetHint, &TCustomAction::SetHint)
          .Boolean("Checked", &TCustomAction::GetChecked, &TCustomAction::SetChecked)
          .Boolean("Enabled", &TCustomAction::GetEnabled, &TCustomAction::SetEnabled)
          .Boolean("Visible", &TCustomAction::GetVisible, &TCustomAction::SetVisible)
          .Integer("ShortCut", &TCustomAction::GetShortCut, &TCustomAction::SetShortCut)
          .Integer("ImageIndex", &TCustomAction::GetImageIndex, &TCustomAction::SetImageIndex)
          .ParentComponent(
              [](TCustomAction* a, TComponent* parent) {
                // Accepts any list derived from TCustomActionList, not just TActionList. Other
                // parents, and null, leave the action's list unchanged.
                if (auto* list = dynamic_cast<TCustomActionList*>(parent)) a->SetActionList(list);
              },
              [](TCustomAction* a) -> TComponent* { return a->GetActionList(); })
          .Register(false);
  TClassBuilder<TAction>("TAction", customAction).Creatable().Register(true);
}

} // namespace

// Returns the table itself, not a copy. It has static storage, so the reference stays valid for
// the rest of the program, and it can be read whether or not the classes have been registered. The
// table is filled during static initialisation, so initialisers of other globals should not rely
// on it.
const std::vector<std::pair<std::string, int32_t>>& ColorIdents() {
  return ColorNames;
}

const std::vector<std::pair<std::string, int32_t>>& CursorIdents() {
  return CursorNames;
}

// May be called repeatedly and from several threads. The first call does the registration, and a
// call that arrives meanwhile waits until it has finished, so on return the descriptions are in
// place for every caller.
void RegisterFrameworkClasses() {
  static std::once_flag once;
  // If RegisterComponents throws, the exception reaches the caller and the flag stays unset. The
  // next call then starts again from the first class, including those that were already
  // registered.
  std::call_once(once, RegisterComponents);
}
