// The widget layer's classes in form files.
#include "widgets/UcFormClasses.h"

#include "platform/framework/FormFiles.h"
#include "widgets/UcActnList.h"
#include "widgets/UcButtons.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcComCtrlsProgressBar.h"
#include "widgets/UcDialogs.h"
#include "widgets/UcExtCtrls.h"
#include "widgets/UcExtCtrlsImage.h"
#include "widgets/UcForms.h"
#include "widgets/UcMenus.h"
#include "widgets/UcStdActns.h"
#include "widgets/UcStdCtrls.h"
#include "widgets/UcStdCtrlsGroupBox.h"

#include <mutex>

namespace {

// Describes the layer's classes so that form streams can find them by name and carry their wide
// properties. RegisterUcClasses runs RegisterClasses, which registers the framework's classes and
// then describes the layer's with chains of TClassBuilder calls. WideControl starts the chain for
// controls; menus, actions, dialogs and collection items start their own. Register ends a chain,
// and its result is kept where a later chain needs it as a nested, item or parent class, so those
// statements must stay in that order.
const TIdentNames FileDialogOptionNames = {
    "fdoOverWritePrompt",    "fdoStrictFileTypes",    "fdoNoChangeDir",     "fdoPickFolders",
    "fdoForceFileSystem",    "fdoAllNonStorageItems", "fdoNoValidate",      "fdoAllowMultiSelect",
    "fdoPathMustExist",      "fdoFileMustExist",      "fdoCreatePrompt",    "fdoShareAware",
    "fdoNoReadOnlyReturn",   "fdoNoTestFileCreate",   "fdoHideMRUPlaces",   "fdoHidePinnedPlaces",
    "fdoNoDereferenceLinks", "fdoDontAddToRecent",    "fdoForceShowHidden", "fdoDefaultNoMiniMode",
    "fdoForcePreviewPaneOn"};

// A wide control of class T under parent: its wide Hint, with caption its wide text as
// captionName, and the wide stream properties.
template <class T>
TClassBuilder<T> WideControl(const std::string& name, const TClassInfo* parent,
                             const char* captionName) {
  TClassBuilder<T> builder(name, parent);
  // The property lambdas go through the layer's control functions rather than members of T, so one
  // template serves controls that share no wide base class.
  builder.DefineProperties([](T* c, TFiler* f) { DefineWideProperties(f, c); })
      .WideString(
          "Hint", [](T* c) { return GetControlWideHint(c); },
          [](T* c, const std::u16string& v) { SetControlWideHint(c, v); });
  // The name varies but the accessors don't: TUcEdit passes "Text" and TUcButton "Caption", and
  // both reach GetControlWideText. Controls that pass nullptr get no such property here.
  if (captionName)
    builder.WideString(
        captionName, [](T* c) { return GetControlWideText(c); },
        [](T* c, const std::u16string& v) { SetControlWideText(c, v); });
  // Returned unregistered, so the caller can add Creatable and further properties; the class is
  // not registered until the caller ends the chain with Register.
  return builder;
}

// A wide string list's items in a stream ("Lines.Strings"), stored when there are any.
template <class T>
bool HasItems(T* list) {
  return list->GetCount() > 0;
}

// Register(true) goes with Creatable throughout this list and Register(false) with the classes
// that lack it; keep the two in step when adding a class.
void RegisterClasses() {
  RegisterFrameworkClasses();
  // Kept for the Lines and Items properties below. The AnsiStrings predicate answers false for
  // every list, so that property can be read from a stream but is not stored, while Strings
  // carries the wide items.
  const TClassInfo* wideStrings =
      TClassBuilder<TUcStrings>("TUcStrings", nullptr)
          .ListItems("Strings")
          .Nested("AnsiStrings", ClassInfoOfType<TStrings>(), &TUcStrings::GetAnsiStrings,
                  [](TUcStrings*) { return false; })
          .Register(false);

  // Not creatable by name: a form is constructed in code, and TUcForm::ReadFormResources then
  // reads its resources, naming "TUcForm" as the class at which the reading stops.
  WideControl<TUcForm>("TUcForm", ClassInfoOfType<TForm>(), "Caption").Register(false);
  WideControl<TUcPanel>("TUcPanel", ClassInfoOfType<TCustomPanel>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcEdit>("TUcEdit", ClassInfoOfType<TEdit>(), "Text")
      .Creatable()
      .WideChar("PasswordChar", &TUcEdit::GetPasswordChar, &TUcEdit::SetPasswordChar)
      .Register(true);
  // The memo's text travels as the nested Lines object, so no caption name is passed. With three
  // lines HasItems is true and Lines is stored; with none it is left out.
  WideControl<TUcMemo>("TUcMemo", ClassInfoOfType<TMemo>(), nullptr)
      .Creatable()
      .Nested("Lines", wideStrings, &TUcMemo::GetLines,
              [](TUcMemo* m) { return HasItems(m->GetLines()); })
      .Register(true);
  // Both the edit text and the list are wide here: Text comes from WideControl, Items from the
  // nested wide strings.
  WideControl<TUcComboBox>("TUcComboBox", ClassInfoOfType<TCustomComboBox>(), "Text")
      .Creatable()
      .Nested("Items", wideStrings, &TUcComboBox::GetItems,
              [](TUcComboBox* c) { return HasItems(c->GetItems()); })
      .Boolean("AutoComplete", &TUcComboBox::AutoComplete)
      .Boolean("AutoDropDown", &TUcComboBox::AutoDropDown)
      .Boolean("AutoCloseUp", &TUcComboBox::AutoCloseUp)
      .Register(true);
  WideControl<TUcListBox>("TUcListBox", ClassInfoOfType<TCustomListBox>(), nullptr)
      .Creatable()
      .Nested("Items", wideStrings, &TUcListBox::GetItems,
              [](TUcListBox* l) { return HasItems(l->GetItems()); })
      .Event("OnData", &TUcListBox::OnData)
      .Register(true);
  // Ellipsis positions are stored by these names, so changing one would break forms that already
  // contain it.
  WideControl<TUcLabel>("TUcLabel", ClassInfoOfType<TLabel>(), "Caption")
      .Creatable()
      .Enum("EllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis", "epWordEllipsis"},
            &TUcLabel::GetEllipsisPosition, &TUcLabel::SetEllipsisPosition)
      .Register(true);
  WideControl<TUcButton>("TUcButton", ClassInfoOfType<TButton>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcBitBtn>("TUcBitBtn", ClassInfoOfType<TBitBtn>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcCheckBox>("TUcCheckBox", ClassInfoOfType<TCheckBox>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcRadioButton>("TUcRadioButton", ClassInfoOfType<TRadioButton>(), "Caption")
      .Creatable()
      .Register(true);
  // The parent description is that of TWinControl, not of a framework group box, so Caption and
  // Hint are supplied by WideControl alone.
  WideControl<TUcGroupBox>("TUcGroupBox", ClassInfoOfType<TWinControl>(), "Caption")
      .Creatable()
      .Register(true);
  WideControl<TUcProgressBar>("TUcProgressBar", ClassInfoOfType<TProgressBar>(), nullptr)
      .Creatable()
      .Register(true);
  WideControl<TUcImage>("TUcImage", ClassInfoOfType<TImage>(), nullptr).Creatable().Register(true);
  // A panel is an item of the status bar and not a control, so it starts from TClassBuilder
  // directly and has no Hint or wide stream properties added here.
  TClassBuilder<TUcStatusPanel>("TUcStatusPanel", ClassInfoOfType<TStatusPanel>())
      .WideString("Text", &TUcStatusPanel::GetText, &TUcStatusPanel::SetText)
      .Register(false);
  WideControl<TUcStatusBar>("TUcStatusBar", ClassInfoOfType<TStatusBar>(), nullptr)
      .Creatable()
      .WideString("SimpleText", &TUcStatusBar::GetSimpleText, &TUcStatusBar::SetSimpleText)
      .Register(true);
  WideControl<TUcPageControl>("TUcPageControl", ClassInfoOfType<TPageControl>(), nullptr)
      .Creatable()
      .Register(true);
  WideControl<TUcTabSheet>("TUcTabSheet", ClassInfoOfType<TTabSheet>(), "Caption")
      .Creatable()
      .Register(true);
  // The two menu classes add no wide properties of their own; the wide Caption and Hint belong to
  // the items, described below.
  TClassBuilder<TUcPopupMenu>("TUcPopupMenu", ClassInfoOfType<TPopupMenu>())
      .Creatable()
      .Register(true);
  TClassBuilder<TUcMainMenu>("TUcMainMenu", ClassInfoOfType<TMainMenu>())
      .Creatable()
      .Register(true);
  // A menu item is a component without a window or control base, so WideControl's accessors don't
  // fit. The chain adds the wide stream properties itself and uses the item's own Caption and Hint
  // methods.
  TClassBuilder<TUcMenuItem>("TUcMenuItem", ClassInfoOfType<TMenuItem>())
      .Creatable()
      .DefineProperties([](TUcMenuItem* m, TFiler* f) { DefineWideProperties(f, m); })
      .WideString("Caption", &TUcMenuItem::GetCaption, &TUcMenuItem::SetCaption)
      .WideString("Hint", &TUcMenuItem::GetHint, &TUcMenuItem::SetHint)
      .Register(true);
  TClassBuilder<TUcAction>("TUcAction", ClassInfoOfType<TAction>())
      .Creatable()
      .DefineProperties([](TUcAction* a, TFiler* f) { DefineWideProperties(f, a); })
      .WideString("Caption", &TUcAction::GetCaption, &TUcAction::SetCaption)
      .WideString("Hint", &TUcAction::GetHint, &TUcAction::SetHint)
      .Register(true);
  // Hint is the one wide property added here, in contrast to TUcAction, which also has a Caption.
  TClassBuilder<TUcHintAction>("TUcHintAction", ClassInfoOfType<TCustomAction>())
      .Creatable()
      .DefineProperties([](TUcHintAction* a, TFiler* f) { DefineWideProperties(f, a); })
      .WideString("Hint", &TUcHintAction::GetHint, &TUcHintAction::SetHint)
      .Register(true);

  TClassBuilder<TUcOpenDialog>("TUcOpenDialog", ClassInfoOfType<TOpenDialog>())
      .Creatable()
      .WideString("DefaultExt", &TUcOpenDialog::GetDefaultExt, &TUcOpenDialog::SetDefaultExt)
      .WideString("FileName", &TUcOpenDialog::GetFileName, &TUcOpenDialog::SetFileName)
      .WideString("Filter", &TUcOpenDialog::GetFilter, &TUcOpenDialog::SetFilter)
      .WideString("InitialDir", &TUcOpenDialog::GetInitialDir, &TUcOpenDialog::SetInitialDir)
      .WideString("Title", &TUcOpenDialog::GetTitle, &TUcOpenDialog::SetTitle)
      .Event("OnIncludeItem", &TUcOpenDialog::OnIncludeItem)
      .Register(true);

  // Item classes of the FileTypes and FavoriteLinks collections, registered before the dialog that
  // refers to them. Each property names the same member for reading and for writing.
  const TClassInfo* fileType =
      TClassBuilder<TFileTypeItem>("TFileTypeItem", nullptr)
          .WideString("DisplayName", &TFileTypeItem::DisplayName, &TFileTypeItem::DisplayName)
          .WideString("FileMask", &TFileTypeItem::FileMask, &TFileTypeItem::FileMask)
          .Register(false);
  const TClassInfo* favoriteLink =
      TClassBuilder<TFavoriteLinkItem>("TFavoriteLinkItem", nullptr)
          .WideString("Location", &TFavoriteLinkItem::Location, &TFavoriteLinkItem::Location)
          .Register(false);
  using D = TCustomFileDialog;
  // Common base of the file dialogs: it holds all the properties and events but cannot be created
  // by name. ClientGuid is a plain String while the other texts are wide. The two collections pair
  // an item description with a function that reaches the dialog's own items.
  const TClassInfo* fileDialog =
      TClassBuilder<D>("TCustomFileDialog", ClassInfoOfType<TComponent>())
          .String("ClientGuid", &D::GetClientGuid, &D::SetClientGuid)
          .WideString("DefaultExtension", &D::GetDefaultExtension, &D::SetDefaultExtension)
          .WideString("DefaultFolder", &D::GetDefaultFolder, &D::SetDefaultFolder)
          .Collection("FavoriteLinks", favoriteLink,
                      [](D* d) { return CollectionItems(d->GetFavoriteLinks()); })
          .WideString("FileName", &D::GetFileName, &D::SetFileName)
          .WideString("FileNameLabel", &D::GetFileNameLabel, &D::SetFileNameLabel)
          .Collection("FileTypes", fileType,
                      [](D* d) { return CollectionItems(d->GetFileTypes()); })
          .Integer("FileTypeIndex", &D::GetFileTypeIndex, &D::SetFileTypeIndex)
          .WideString("OkButtonLabel", &D::GetOkButtonLabel, &D::SetOkButtonLabel)
          .Set("Options", FileDialogOptionNames, &D::GetOptions, &D::SetOptions)
          .WideString("Title", &D::GetTitle, &D::SetTitle)
          .Event("OnExecute", &D::OnExecute)
          .Event("OnFileOkClick", &D::OnFileOkClick)
          .Event("OnFolderChange", &D::OnFolderChange)
          .Event("OnFolderChanging", &D::OnFolderChanging)
          .Event("OnSelectionChange", &D::OnSelectionChange)
          .Event("OnShareViolation", &D::OnShareViolation)
          .Event("OnTypeChange", &D::OnTypeChange)
          .Register(false);
  // Adds nothing but creatability; everything it publishes comes from the base description, passed
  // directly as the pointer kept above.
  TClassBuilder<TFileOpenDialog>("TFileOpenDialog", fileDialog).Creatable().Register(true);
}

} // namespace

void RegisterUcClasses() {
  static std::once_flag once;
  // TUcForm::ReadFormResources calls this for each form it reads, so repeated calls must cost
  // little. Threads that arrive during the first run wait until it has finished. If registration
  // throws, the flag stays unset and the next call runs it again from the start.
  std::call_once(once, RegisterClasses);
}
